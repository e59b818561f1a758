// The brackets of a text on a path: dragging the end past the text's end,
// the centre across the path, and a drag that ends where it began.
#include <optional>

#include "canvas/view_tool_states.h"
#include "canvas/cursor_factories.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

// Loads a straight path with a text set on it, selects the text and keeps the device positions of
// its three brackets: 0 at the start, 1 at the centre and 2 at the end. The tests turn a position
// into a world point with bracket(), press and drag there, and read the textPath's attributes with
// tp(), both while the preview shows and after the release. The positions are taken once in
// loadOnPath(), so it has to run before bracket(), and a later drag does not update them.
class TextPathBrackets : public TextRig {
 protected:
  // Type large enough that the selection cage's grips stand clear of the
  // brackets' roots, unless a test asks for small type.
  void loadOnPath(const std::string& tpAttrs, int fontSize = 80, const std::string& text = "path") {
    load(R"(<path id="p" data-norv-nid="np" d="M20 150 L380 150" fill="none" stroke="#000"/>)"
         R"(<text id="t" data-norv-nid="nt" font-size=")" +
         std::to_string(fontSize) + R"("><textPath href="#p" )" + tpAttrs + ">" + text + "</textPath></text>");
    v().setActiveTool("select");
    detail::ViewAccess::setSelection(v(), {s.id("t")});
    // A failed assertion here leaves only this helper, not the calling test; the checks make sure
    // that the brackets exist before a test presses on one.
    ASSERT_EQ(v().textPathBracketSelection(), s.id("t"));
    gfx::Point tip[3];
    ASSERT_TRUE(v().textPathBracketDeviceGeom(s.id("t"), root, tip));
  }
  // The world point of a bracket's root (one device pixel per unit).
  svgscene::Point bracket(int i) {
    // Device pixels are divided by the backing scale to get view points, which the camera then
    // maps to the world.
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
  // The drag runs along the path to x 370, beyond the last letter, where an explicit end would no
  // longer limit anything.
  s.dragTo({370, 150});
  EXPECT_EQ(tp("data-norv-tp-end"), "<none>") << "the preview drops it";
  s.release({370, 150});
  // The release turns the preview into a single named step, reported to the host once.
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
  // The same point is dragged to twice, 30 units off the path, first with Command and then
  // without. Only the second flips the text, so the modifier is read on each move and not just at
  // the press.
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
  // This proves that the drag did change the offset; without it, the unchanged undo depth below
  // would also fit a drag that did nothing.
  EXPECT_NE(tp("startOffset"), "40");
  s.dragTo(start);
  s.release(start);
  EXPECT_EQ(s.depth(), before);
  EXPECT_EQ(commits, 0);
  // The attribute has to return to its original spelling, not merely to a value close to it.
  EXPECT_EQ(tp("startOffset"), "40");
}

TEST_F(TextPathBrackets, CageGripsWinOverABracketBeneathThem) {
  loadOnPath("", 20, "on the path");
  // A view point near a bracket that a resize grip of the cage also covers.
  std::optional<svgscene::Point> both;
  for (int i = 0; i < 3 && !both; ++i) {
    const svgscene::Point b = s.viewOf(bracket(i));
    // The search steps one view unit at a time around each bracket's root, from 20 above to 8
    // below and 8 to either side, and stops at the first point that both hit tests claim.
    for (double dy = -20; dy <= 8 && !both; dy += 1)
      for (double dx = -8; dx <= 8 && !both; dx += 1) {
        const svgscene::Point p{b.x + dx, b.y + dy};
        if (v().textPathBracketHitAtView(p) >= 0 && v().gripHitAtView(p, nullptr) == 1) both = p;
      }
  }
  ASSERT_TRUE(both) << "the fixture puts a bracket under a grip";
  ASSERT_TRUE(v().selCageGripsVisible());
  std::string dir;
  // The second call fetches the grip's direction, which the expected resize cursor is built from.
  ASSERT_EQ(v().gripHitAtView(*both, &dir), 1);
  EXPECT_EQ(v().desiredCursorAtView(*both, 0), cursors::handleResize(dir)) << "the pointer tells what the press does";
  // The point was found in view units, but the rig's press takes world units.
  s.press(v().worldFromView(*both));
  EXPECT_FALSE(v().textPathDragActive());
  EXPECT_TRUE(v().resizeState().resizing) << "the press resizes the text";
  s.release(v().worldFromView(*both));
}

TEST_F(TextPathBrackets, TextOnAPathIsBoxedAlongItsGlyphs) {
  struct Case {
    const char* d;
    bool vertical;
  };
  // The same text runs once rightward and once downward, so the box's long side must follow the
  // path rather than stay horizontal.
  for (const Case& c : {Case{"M20 150 L380 150", false}, Case{"M200 20 L200 280", true}}) {
    SCOPED_TRACE(c.d);
    load(std::string(R"(<path id="p" d=")") + c.d + R"(" fill="none"/>)" +
         R"(<text id="t" font-size="20"><textPath href="#p">on the path</textPath></text>)");
    v().setActiveTool("select");
    detail::ViewAccess::setSelection(v(), {s.id("t")});
    const svgscene::Rect box = v().selectionCageBoxWorld();
    ASSERT_FALSE(box.empty());
    const double along = c.vertical ? box.ymax - box.ymin : box.xmax - box.xmin;
    const double across = c.vertical ? box.xmax - box.xmin : box.ymax - box.ymin;
    EXPECT_GT(along, 60) << "eleven characters along the path";
    EXPECT_LT(across, 30) << "one line of 20-pt type across it";
    EXPECT_NEAR(c.vertical ? box.ymin : box.xmin, 20, 1e-6) << "the text starts where the path does";
    // The point lies 50 units along the axis and 2 units inside the box edge nearest the path,
    // where a hit on the box must find the text.
    const svgscene::Point inside = c.vertical ? svgscene::Point{box.xmin + 2, 50} : svgscene::Point{50, box.ymax - 2};
    EXPECT_EQ(v().textHitAtWorld(inside), s.id("t"));
  }
  // The reference names an element that the document does not have.
  load(R"(<text id="t" font-size="20"><textPath href="#nowhere">lost</textPath></text>)");
  detail::ViewAccess::setSelection(v(), {s.id("t")});
  EXPECT_TRUE(v().selectionCageBoxWorld().empty()) << "no path, no glyphs, no box";
}

}  // namespace
}  // namespace canvas::test
