// Edge cases of editing across the kinds of text: carets on a path past its
// end, Return on a path, the input-method
// client's filtering and ranges, and where the type tools put new text.
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

using TextEdges = TextRig;

// Runs editing sessions on small documents, opened either by the rig's edit call or by a gesture
// with a type tool. Keys, input-client calls and commands then act on the open session, and the
// checks read its content, its carets or whether it is still open. Steps within a test build on
// each other, because the text and the caret carry over from call to call.
TEST_F(TextEdges, CaretsOnAPathPastItsEndSitThere) {
  load(R"(<path id="p" d="M10 100 L110 100"/><text id="t" font-size="10">)"
       R"(<textPath href="#p" startOffset="500">abc</textPath></text>)");
  edit("t");
  ASSERT_TRUE(v().textEditOn());
  ASSERT_TRUE(v().textEditState().textPath);
  const auto& carets = v().textEditState().tpCaret;
  // Three letters have four caret positions. The start offset of 500 lies far beyond the path's
  // length of 100, so all four collapse onto its end at (110,100).
  ASSERT_EQ(carets.size(), 4u);
  for (const auto& c : carets) {
    EXPECT_NEAR(c.baseX, 110, 1e-6);
    EXPECT_NEAR(c.baseY, 100, 1e-6);
  }
}

TEST_F(TextEdges, ReturnOnAPathOrWithCommandEndsTheSession) {
  load(R"(<path id="p" d="M10 100 L300 100"/><text id="t" font-size="10"><textPath href="#p">abc</textPath></text>)"
       R"(<text id="u" x="10" y="200" font-size="10">def</text>)");
  edit("t");
  key(keys::kKeyReturn);
  EXPECT_FALSE(v().textEditOn());
  EXPECT_EQ(selectToolRequests, 1);
  edit("u");
  key(keys::kKeyReturn, kModCommand);
  EXPECT_FALSE(v().textEditOn());
  EXPECT_EQ(selectToolRequests, 2);
  edit("u");
  key(keys::kKeyReturn);
  EXPECT_TRUE(v().textEditOn());
  // In an ordinary text Return is input. The line feed comes before the old words because the
  // session opened with its caret at the start.
  EXPECT_EQ(content(), "\ndef");
}

TEST_F(TextEdges, InputClientFiltersAndCountsUtf16) {
  load(R"(<text id="t" x="10" y="40" font-size="20">a&#xE9;</text>)");
  edit("t");
  ed().selectAll();
  EXPECT_EQ(v().selectedRange().location, 0);
  EXPECT_EQ(v().selectedRange().length, 2) << "three UTF-8 bytes, two UTF-16 units";
  ed().setCaret(2);
  v().insertText("\t");
  EXPECT_EQ(content(), "a\xC3\xA9") << "a tab inserts nothing";
  v().insertText("x\ny");
  EXPECT_EQ(content(), "a\xC3\xA9x\ny") << "a line feed stays";
  EXPECT_EQ(v().characterIndexForPoint({1, 1}), NorvSkiaView::kNotFound);
  NorvSkiaView::TextRange actual;
  EXPECT_EQ(v().attributedSubstringForProposedRange({1, 2}, &actual).value_or(""), "\xC3\xA9x");
  // The text now has five UTF-16 units. A range starting at 99 yields no string, and the reported
  // location is pulled back to the end, 5.
  EXPECT_FALSE(v().attributedSubstringForProposedRange({99, 1}, &actual));
  EXPECT_EQ(actual.location, 5);
  v().doCommandBySelector("deleteBackward:");
  EXPECT_EQ(content(), "a\xC3\xA9x\n");
  v().setMarkedText("zz", {NorvSkiaView::kNotFound, 0});
  v().doCommandBySelector("cancelOperation:");
  EXPECT_TRUE(v().textEditOn()) << "the input method cancels its own composition";
  // Ending the composition keeps its letters, so "zz" becomes ordinary text.
  v().unmarkText();
  EXPECT_EQ(content(), "a\xC3\xA9x\nzz");
}

TEST_F(TextEdges, AreaToolFramesFromAnyDragDirectionAndAClickMakes200By100) {
  struct Case {
    svgscene::Point from, to;
    double x, y, w, h;
  };
  // Dragging up and left gives the same frame as dragging down and right: the smaller coordinates
  // become the corner and the distances the size. The click has no distance and gets the fixed
  // size, with its corner at the click.
  for (const Case& c : {Case{{300, 250}, {100, 150}, 100, 150, 200, 100},
                        Case{{100, 150}, {300, 250}, 100, 150, 200, 100},
                        Case{{50, 60}, {50, 60}, 50, 60, 200, 100}}) {
    load("");
    v().setActiveTool("textparagraph");
    s.drag(c.from, c.to);
    ASSERT_TRUE(v().textEditOn());
    const svgscene::Node* n = svgscene::find_node(s.scene().root(), v().textEditNode());
    double w = 0, h = 0;
    ASSERT_TRUE(norv_area_frame_size(*n, w, h));
    EXPECT_DOUBLE_EQ(svgscene::attr_number(*n, "x", -1), c.x);
    EXPECT_DOUBLE_EQ(svgscene::attr_number(*n, "y", -1), c.y);
    EXPECT_DOUBLE_EQ(w, c.w);
    EXPECT_DOUBLE_EQ(h, c.h);
    // The session is closed before the next case loads a new document.
    v().exitTextEdit();
  }
}

TEST_F(TextEdges, TypeOnAPathClickOnACarryingPathEditsItsText) {
  load(R"(<path id="p" data-norv-nid="np" d="M20 150 L380 150" fill="none" stroke="#000" stroke-width="2"/>)"
       R"(<text id="t" data-norv-nid="nt" font-size="20"><textPath href="#p">on the path</textPath></text>)");
  v().setActiveTool("textpath");
  const std::size_t before = s.depth();
  // Near the path's right end, well past the short text, so the click meets the path and not the
  // letters.
  s.click({370, 150});
  ASSERT_TRUE(v().textEditOn());
  EXPECT_EQ(v().textEditNode(), s.id("t"));
  EXPECT_EQ(s.depth(), before) << "no second text is made";
}

}  // namespace
}  // namespace canvas::test
