// The brackets of a text on a path: dragging the end past the text's end,
// the centre across the path, and a drag that ends where it began.
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

class TextPathBrackets : public TextRig {
 protected:
  void loadOnPath(const std::string& tpAttrs) {
    load(R"(<path id="p" data-norv-nid="np" d="M20 150 L380 150" fill="none" stroke="#000"/>)"
         R"(<text id="t" data-norv-nid="nt" font-size="20"><textPath href="#p" )" +
         tpAttrs + R"(>on the path</textPath></text>)");
    v().setActiveTool("select");
    detail::ViewAccess::setSelection(v(), {s.id("t")});
    ASSERT_EQ(v().textPathBracketSelection(), s.id("t"));
    gfx::Point tip[3];
    ASSERT_TRUE(v().textPathBracketDeviceGeom(s.id("t"), root, tip));
  }
  // The world point of a bracket's root (one device pixel per unit).
  svgscene::Point bracket(int i) {
    const svgscene::Point d{root[i].x, root[i].y};
    return v().worldFromView({d.x / v().backingScale(), d.y / v().backingScale()});
  }
  std::string tp(const std::string& a) {
    const svgscene::Node* t = svgscene::find_node(s.scene().root(), s.id("t"));
    for (const auto& c : t->children)
      if (c.is_element()) return svgscene::find_attr(c, a) ? svgscene::get_attr(c, a).str() : std::string("<none>");
    return "<no textPath>";
  }
  gfx::Point root[3];
};

TEST_F(TextPathBrackets, EndDraggedPastTheTextsEndRemovesTheEnd) {
  loadOnPath(R"(data-norv-tp-end="60")");
  const svgscene::Point end = bracket(2);
  s.press(end);
  ASSERT_TRUE(v().textPathDragActive());
  EXPECT_EQ(v().textPathDrag().kind, 2);
  s.dragTo({370, 150});
  EXPECT_EQ(tp("data-norv-tp-end"), "<none>") << "the preview drops it";
  s.release({370, 150});
  EXPECT_EQ(label(), "Type on a Path End");
  EXPECT_EQ(tp("data-norv-tp-end"), "<none>");
  EXPECT_EQ(commits, 1);
}

TEST_F(TextPathBrackets, CentreAcrossThePathFlipsUnlessCommandIsHeld) {
  loadOnPath("");
  const svgscene::Point mid = bracket(1);
  s.press(mid);
  ASSERT_TRUE(v().textPathDragActive());
  ASSERT_EQ(v().textPathDrag().kind, 1);
  s.dragTo({mid.x, mid.y + 30}, kModCommand);
  EXPECT_EQ(tp("data-norv-tp-flip"), "<none>");
  s.dragTo({mid.x, mid.y + 30});
  EXPECT_EQ(tp("data-norv-tp-flip"), "1");
  s.release({mid.x, mid.y + 30});
  EXPECT_EQ(label(), "Flip Type on a Path");
}

TEST_F(TextPathBrackets, ADragBackToItsStartLeavesNoStep) {
  loadOnPath(R"(startOffset="40")");
  const std::size_t before = s.depth();
  const svgscene::Point start = bracket(0);
  s.press(start);
  ASSERT_TRUE(v().textPathDragActive());
  s.dragTo({start.x + 50, start.y});
  EXPECT_NE(tp("startOffset"), "40");
  s.dragTo(start);
  s.release(start);
  EXPECT_EQ(s.depth(), before);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(tp("startOffset"), "40");
}

}  // namespace
}  // namespace canvas::test
