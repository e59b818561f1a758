/*
 * Checks caret movement, typing, deletion, hit testing and borrowed transactions of TextEditor. A
 * test parses a small SVG through EditFixture, builds an editor on its text element, sets a caret
 * or selection, runs operations and reads the editor's fields. Positions count characters, not
 * bytes, and a line feed counts as one. An edit opens a session that stays out of the undo history
 * until a caret operation or commitSession closes it, so the order of calls decides what the
 * history holds. Line and character boxes are passed in as hand-made metrics, which makes the
 * expected positions plain arithmetic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/text/area/area_measure.h"
#include "tests/scene/text/editing_fixture.h"
#include "scene/core/text_codecs.h"
#include "tests/scene/text/area/area_test_util.h"
#include "scene/text/text_editor.h"

namespace svgscene {
namespace {

using testing::EditFixture;

// Key presses of the view as editor calls.
enum class Key { Left, Right, WordLeft, WordRight, ShiftLeft, ShiftRight, Home, End, Backspace, Delete };

// The first argument of moveCaret picks the move: 0 back, 1 forward, 2 line start, 3 line end. The
// second is 1 to extend the selection and 2 to go by words.
void press(TextEditor& ed, Key k) {
  switch (k) {
    case Key::Left: ed.moveCaret(0, 0); break;
    case Key::Right: ed.moveCaret(1, 0); break;
    case Key::WordLeft: ed.moveCaret(0, 2); break;
    case Key::WordRight: ed.moveCaret(1, 2); break;
    case Key::ShiftLeft: ed.moveCaret(0, 1); break;
    case Key::ShiftRight: ed.moveCaret(1, 1); break;
    case Key::Home: ed.moveCaret(2, 0); break;
    case Key::End: ed.moveCaret(3, 0); break;
    case Key::Backspace: ed.deleteBackward(); break;
    case Key::Delete: ed.deleteForward(); break;
  }
}

struct KeyCase {
  const char* name;
  const char* content;  // SVG-escaped text of one <text>
  // The anchor stays put while an extending move shifts the focus; equal values mean a plain
  // caret. A row such as 3, 1 is a selection made backwards.
  std::uint64_t anchor, focus;
  std::vector<Key> keys;
  const char* expect_content;
  std::uint64_t expect_anchor, expect_focus;
};

// Word moves stop at changes between word characters and punctuation: from 7 in foo.bar, word left
// gives 4, 3, 0. Word right also crosses the blanks after a word, so foo followed by two blanks
// goes from 0 to 5. Backspace removes one code point, leaving the e when a combining accent is
// deleted.
TEST(TextEditingOps, KeyScenarios) {
  const KeyCase cases[] = {
      {"word left over foo.bar, first", "foo.bar", 7, 7, {Key::WordLeft}, "foo.bar", 4, 4},
      {"word left over foo.bar, second", "foo.bar", 7, 7, {Key::WordLeft, Key::WordLeft}, "foo.bar", 3, 3},
      {"word left over foo.bar, third", "foo.bar", 7, 7, {Key::WordLeft, Key::WordLeft, Key::WordLeft}, "foo.bar",
       0, 0},
      {"word right over foo.bar", "foo.bar", 0, 0, {Key::WordRight}, "foo.bar", 3, 3},
      {"word right over the full stop", "foo.bar", 3, 3, {Key::WordRight}, "foo.bar", 4, 4},
      {"word right skips blanks", "foo  bar", 0, 0, {Key::WordRight}, "foo  bar", 5, 5},
      {"word left over leading blanks only", "  foo", 2, 2, {Key::WordLeft}, "  foo", 0, 0},
      {"word right at the end stays", "foo", 3, 3, {Key::WordRight}, "foo", 3, 3},
      {"accents and CJK are word characters", "\xC3\xA9\xE6\xBC\xA2 x", 0, 0, {Key::WordRight}, "\xC3\xA9\xE6\xBC\xA2 x",
       3, 3},
      {"backspace after e and combining accent", "e\xCC\x81", 2, 2, {Key::Backspace}, "e", 1, 1},
      {"backspace at 0 does nothing", "ab", 0, 0, {Key::Backspace}, "ab", 0, 0},
      {"delete forward at the end does nothing", "ab", 2, 2, {Key::Delete}, "ab", 2, 2},
      {"delete forward keeps the caret", "abc", 1, 1, {Key::Delete}, "ac", 1, 1},
      {"backspace removes the selection", "abcd", 3, 1, {Key::Backspace}, "ad", 1, 1},
      {"left collapses a selection to its start", "abcd", 3, 1, {Key::Left}, "abcd", 1, 1},
      {"right collapses a selection to its end", "abcd", 1, 3, {Key::Right}, "abcd", 3, 3},
      {"shift extends from the anchor", "abcd", 1, 1, {Key::ShiftRight, Key::ShiftRight}, "abcd", 1, 3},
      {"left at 0 stays", "ab", 0, 0, {Key::Left}, "ab", 0, 0},
      {"right at the end stays", "ab", 2, 2, {Key::Right}, "ab", 2, 2},
      {"empty text", "", 0, 0, {Key::Right, Key::WordLeft, Key::End, Key::Backspace, Key::Delete}, "", 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(std::string("<svg><text x=\"0\" y=\"10\">") + c.content + "</text></svg>");
    TextEditor ed(f.scene, f.text_id);
    ASSERT_TRUE(ed.editable_);
    ed.setSelection(c.anchor, c.focus);
    for (Key k : c.keys) press(ed, k);
    EXPECT_EQ(ed.content_, c.expect_content);
    EXPECT_EQ(ed.caret_.anchor, c.expect_anchor);
    EXPECT_EQ(ed.caret_.focus, c.expect_focus);
  }
}

TEST(TextEditingOps, LineMovesOnMultiLineText) {
  EditFixture f(
      "<svg><text><tspan x=\"0\" y=\"0\">ab</tspan><tspan x=\"0\" y=\"9\">cde</tspan></text></svg>");
  TextEditor ed(f.scene, f.text_id);
  // Each positioned tspan becomes a line and the lines are joined by a line feed, so the second
  // line runs from 3 to 6.
  ASSERT_EQ(ed.content_, "ab\ncde");
  ed.setCaret(4);
  ed.moveCaret(2, 0);
  EXPECT_EQ(ed.caret_.focus, 3u);
  ed.moveCaret(3, 0);
  EXPECT_EQ(ed.caret_.focus, 6u);
  ed.setCaret(0);
  ed.moveCaret(3, 0);
  EXPECT_EQ(ed.caret_.focus, 2u) << "line end stops before the line feed";
}

TEST(TextEditingOps, TypingIsOneTextUndoStepEndedByACaretMove) {
  EditFixture f("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    ed.setCaret(2);
    ed.insertText("x");
    ed.insertText("y");
    ed.insertText("z");
    EXPECT_TRUE(ed.session_.has_value());
    EXPECT_EQ(f.scene.history().size(), 0u) << "the burst is still open";
    ed.setCaret(0);
    EXPECT_FALSE(ed.session_.has_value()) << "a caret move commits the session";
    EXPECT_EQ(ed.caret_.focus, 0u);
    EXPECT_NE(f.text_markup().find("abxyz"), std::string::npos) << f.text_markup();
  }
  f.expect_one_text_step(original);
}

TEST(TextEditingOps, EveryCaretOperationCommitsTheSession) {
  // Lambdas without captures convert to plain function pointers, which lets the table hold them.
  // The vertical move gets empty metrics: the session must close even when there is no line to
  // move to.
  const std::vector<std::pair<const char*, void (*)(TextEditor&)>> moves = {
      {"setCaret", [](TextEditor& e) { e.setCaret(1); }},
      {"setSelection", [](TextEditor& e) { e.setSelection(0, 1); }},
      {"selectAll", [](TextEditor& e) { e.selectAll(); }},
      {"moveCaret", [](TextEditor& e) { e.moveCaret(0, 0); }},
      {"moveCaretVertical", [](TextEditor& e) { e.moveCaretVertical(true, 0, MultiLineMetrics{}); }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    EditFixture f("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
    TextEditor ed(f.scene, f.text_id);
    ed.setCaret(2);
    ed.insertText("c");
    move(ed);
    EXPECT_FALSE(ed.session_.has_value());
    ASSERT_EQ(f.scene.history().size(), 1u);
    EXPECT_EQ(f.scene.undoLabel(), "Text");
  }
}

TEST(TextEditingOps, TypingOverASelectionAndNoOpEditsOpenNoSession) {
  EditFixture f("<svg><text x=\"0\" y=\"10\">hello</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  // The selection runs backwards and covers "ell". Two typed characters replace it, so the caret
  // lands at 1 + 2 = 3, although five bytes lie before it.
  ed.setSelection(4, 1);
  ed.insertText("\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ed.content_, "h\xC3\xA9\xC3\xA9o");
  EXPECT_EQ(ed.caret_.anchor, 3u);
  EXPECT_EQ(ed.caret_.focus, 3u);
  ed.commitSession();

  EditFixture g("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
  TextEditor e2(g.scene, g.text_id);
  // Each call below has nothing to change: empty text, backspace at 0, no selection, delete at the
  // end. None may open a session, or an empty step could enter the history.
  e2.setCaret(0);
  e2.insertText("");
  e2.deleteBackward();
  e2.deleteSelection();
  e2.setCaret(2);
  e2.deleteForward();
  EXPECT_FALSE(e2.session_.has_value());
  EXPECT_EQ(g.scene.history().size(), 0u);
}

TEST(TextEditingOps, TypedTextTakesTheStyleBefore) {
  EditFixture f("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  // One map per character. The x typed at 1 copies the map of the character before it; at 0 there
  // is none before, so the y takes the map of the first character.
  ed.charStyles_ = {{{"fw", "bold"}}, {}};
  ed.setCaret(1);
  ed.insertText("x");
  ASSERT_EQ(ed.charStyles_.size(), 3u);
  EXPECT_EQ(ed.charStyles_[1].at("fw"), "bold");
  ed.setCaret(0);
  ed.insertText("y");
  ASSERT_EQ(ed.charStyles_.size(), 4u);
  EXPECT_EQ(ed.charStyles_[0].at("fw"), "bold");

  EditFixture g("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
  TextEditor plain(g.scene, g.text_id);
  plain.setCaret(1);
  plain.insertText("x");
  EXPECT_TRUE(plain.charStyles_.empty());
}

TEST(TextEditingOps, HitTestsAndGeometry) {
  EditFixture f("<svg><text x=\"0\" y=\"10\">abc</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  // Three characters need four edges: character i spans edge i to edge i + 1.
  const TextMetrics m{0, 12, {0, 10, 20, 30}};
  EXPECT_EQ(ed.hitCaret(m, -5), 0u);
  EXPECT_EQ(ed.hitCaret(m, 5), 0u) << "the midpoint lands before";
  EXPECT_EQ(ed.hitCaret(m, 5.1), 1u);
  EXPECT_EQ(ed.hitCaret(m, 99), 3u);
  EXPECT_EQ(ed.hitCaret(TextMetrics{}, 4), 0u);
  // The anchor is 2 and the focus 1: the caret box follows the focus at x 10, while the selection
  // box is put in order and spans 10 to 20.
  ed.setSelection(2, 1);
  const CaretBox cb = ed.caretBox(m);
  EXPECT_EQ(cb.x, 10);
  EXPECT_EQ(cb.height, 12);
  const auto sb = ed.selectionBox(m);
  ASSERT_TRUE(sb.has_value());
  EXPECT_EQ(sb->x, 10);
  EXPECT_EQ(sb->width, 10);
  ed.setCaret(1);
  EXPECT_FALSE(ed.selectionBox(m).has_value());
}

TEST(TextEditingOps, MultiLineHitSelectionAndVerticalMoves) {
  EditFixture f(
      "<svg><text><tspan x=\"0\" y=\"0\">abcd</tspan><tspan x=\"0\" y=\"9\">e</tspan>"
      "<tspan x=\"0\" y=\"18\">fghi</tspan></text></svg>");
  TextEditor ed(f.scene, f.text_id);
  ASSERT_EQ(ed.content_, "abcd\ne\nfghi");
  MultiLineMetrics ml;
  // The lines start at positions 0, 5 and 7. A hit at x 12, y 14 is past the end of the middle
  // line, hence 5 + 1 = 6.
  ml.lines = {TextMetrics{0, 10, {0, 10, 20, 30, 40}}, TextMetrics{10, 10, {0, 10}},
              TextMetrics{20, 10, {0, 10, 20, 30, 40}}};
  EXPECT_EQ(ed.hitCaretMultiLine(ml, 99, 5), 4u) << "right of a line end stops before its line feed";
  EXPECT_EQ(ed.hitCaretMultiLine(ml, 12, 14), 6u);
  EXPECT_EQ(ed.hitCaretMultiLine(ml, 0, 99), 7u) << "below all lines: the nearest";

  // The caret's x of 30 is remembered through the run of vertical moves: the short line stops it
  // at 6, then the last line puts it back at 7 + 3 = 10.
  ed.setCaret(3);
  ed.moveCaretVertical(true, 0, ml);
  EXPECT_EQ(ed.caret_.focus, 6u) << "short line: its end";
  ed.moveCaretVertical(true, 0, ml);
  EXPECT_EQ(ed.caret_.focus, 10u) << "the column comes back";
  ed.moveCaretVertical(true, 0, ml);
  EXPECT_EQ(ed.caret_.focus, 11u) << "down on the last line: the end";
  ed.moveCaretVertical(false, 1, ml);
  EXPECT_EQ(ed.caret_.anchor, 11u);
  const CaretBox cb = ed.caretBoxMultiLine(ml);
  EXPECT_EQ(cb.top, 10);

  // Positions 2 to 8 split into 2 to 4, 5 to 6 and 7 to 8; the line feeds add no width.
  ed.setSelection(2, 8);
  const auto boxes = ed.selectionBoxesMultiLine(ml);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].x, 20);
  EXPECT_EQ(boxes[0].width, 20);
  EXPECT_EQ(boxes[1].width, 10);
  EXPECT_EQ(boxes[2].width, 10);
}

// With a borrowed transaction the caller keeps ownership: the editor writes into it but neither
// commits it nor opens a session, so the step carries the caller's label.
TEST(TextEditingOps, BorrowedTransactionWrites) {
  EditFixture f("<svg><text x=\"0\" y=\"10\">ab</text></svg>");
  {
    TextEditor ed(f.scene, f.text_id);
    Transaction tx(f.scene, "Caller");
    EXPECT_FALSE(ed.writeBackWith(tx)) << "single-line point text is not rewritten";
    ed.charStyles_ = {{{"fw", "bold"}}, {{"fw", "bold"}}};
    EXPECT_FALSE(ed.clearCharStyleKeys({"ff"}, tx));
    EXPECT_TRUE(ed.clearCharStyleKeys({"fw"}, tx));
    EXPECT_TRUE(ed.charStyles_.empty());
    EXPECT_FALSE(ed.session_.has_value());
    EXPECT_TRUE(tx.isOpen());
    tx.commit();
    ASSERT_EQ(f.scene.history().size(), 1u);
    EXPECT_EQ(f.scene.undoLabel(), "Caller");

    ed.setCaret(0);
    ed.insertText("q");
    Transaction tx2(f.scene, "Other");
    ed.charStyles_ = {{{"fw", "bold"}}, {}, {}};
    EXPECT_FALSE(ed.clearCharStyleKeys({"fw"}, tx2)) << "refused while a session is open";
    tx2.rollback();
  }
}

TEST(TextEditingOps, MultiLineWriteBackWith) {
  EditFixture f("<svg><text><tspan x=\"0\" y=\"0\">ab</tspan><tspan x=\"0\" y=\"9\">c</tspan></text></svg>");
  TextEditor ed(f.scene, f.text_id);
  Transaction tx(f.scene, "Caller");
  EXPECT_TRUE(ed.writeBackWith(tx));
  EXPECT_TRUE(tx.isOpen());
  EXPECT_FALSE(ed.session_.has_value());
  tx.commit();
}

TEST(TextEditingOps, AreaHitSelectionAndVerticalMoves) {
  // One centred line "ab cd", 10 per character, from x 35 to 85.
  EditFixture f(
      R"(<svg><text x="10" y="20" font-size="20" data-norv-align="c" data-norv-area="100,100" data-norv-text="ab cd"/></svg>)");
  // The line is 5 * 10 = 50 wide in a 100 wide frame at x 10, so centring starts it at 10 + 25 =
  // 35.
  TextEditor ed(f.scene, f.text_id);
  ed.setCaret(2);
  EXPECT_EQ(ed.hitCaretArea(0, 0), 2u) << "no measurer: the focus";
  EXPECT_TRUE(ed.selectionBoxesArea().empty());
  ed.areaMeasure_ = area_test::half_em_measure();
  EXPECT_EQ(ed.hitCaretArea(0, 20), 0u) << "left of the centred line";
  EXPECT_EQ(ed.hitCaretArea(999, 20), 5u) << "right of it";
  EXPECT_EQ(ed.hitCaretArea(51, 20), 2u);
  ed.setSelection(1, 3);
  const auto boxes = ed.selectionBoxesArea();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].x, 45);
  EXPECT_DOUBLE_EQ(boxes[0].width, 20);
  // With a single line, down goes to its end and up to its start, and no goal column is kept after
  // the move down.
  ed.moveCaretVerticalArea(true, 0);
  EXPECT_EQ(ed.caret_.focus, 5u);
  EXPECT_FALSE(ed.goalXValid_);
  ed.moveCaretVerticalArea(false, 1);
  EXPECT_EQ(ed.caret_.focus, 0u);
  EXPECT_EQ(ed.caret_.anchor, 5u);
}

}  // namespace
}  // namespace svgscene
