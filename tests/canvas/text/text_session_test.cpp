// The text edit session on a master-bound canvas: which edits become undo
// steps, what leaving a session keeps, deletes or selects, and how double
// clicks and the type tools start sessions.
#include "canvas/view_tool_states.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

// Opens, edits and leaves text sessions and checks what each leaves behind in the undo history,
// the scene and the selection. On the master-bound rig, typed letters gather in an open burst that
// a caret move or leaving the session seals into one step, so the tests read the undo depth before
// they act and compare it afterwards. The TextSessionProto test uses a view whose host keeps the
// history and receives each edit at once. The tests at the end read drawn pixels and the selection
// signals sent to the host.
constexpr const char* kPointText =
    R"(<text id="t" data-norv-nid="n1" x="20" y="50" font-size="20">abc</text>)";

using TextSession = TextRig;

TEST_F(TextSession, TypingBurstIsOneTextStepAndAStyleASecond) {
  load(kPointText);
  edit("t");
  ASSERT_TRUE(v().textEditOn());
  key(keys::kKeyRight, kModCommand);  // to the end, nothing typed yet
  // Taken after the caret move, so the depth covers only what follows.
  const std::size_t before = s.depth();
  type("xyz");
  EXPECT_EQ(content(), "abcxyz");
  EXPECT_EQ(s.depth(), before) << "the burst stays open while typing";
  key(keys::kKeyLeft);
  EXPECT_EQ(s.depth(), before + 1);
  EXPECT_EQ(label(), "Text");
  EXPECT_EQ(commits, 1) << "the caret move reports the sealed burst once";
  ed().setSelection(0, 3);
  // A style change is a step of its own on top of the sealed typing.
  ASSERT_TRUE(v().textEditApplyCharStyle({{"fw", "700"}}));
  EXPECT_EQ(s.depth(), before + 2);
  v().exitTextEdit();
  // The first undo takes back the weight and the second the typed letters, which must leave the
  // text and its attributes as loaded.
  s.model->undo();
  s.model->undo();
  EXPECT_EQ(s.attr("t", "font-size"), "20");
  const svgscene::Node* t = svgscene::find_node(s.scene().root(), s.id("t"));
  ASSERT_NE(t, nullptr);
  std::string text;
  // The text is gathered from the direct children, because undo may restore it as more than one
  // node.
  for (const auto& c : t->children) text += c.text.str();
  EXPECT_EQ(text, "abc");
}

TEST_F(TextSession, LeavingWithoutChangeCommitsNothing) {
  load(kPointText);
  edit("t");
  const std::size_t before = s.depth();
  // Moving the caret with no burst open has nothing to seal.
  key(keys::kKeyRight);
  v().exitTextEdit();
  EXPECT_EQ(s.depth(), before);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(v().selection(), std::vector<std::uint64_t>{s.id("t")}) << "the edited text stays selected";
}

TEST_F(TextSession, NewPointTextLeftUntypedIsDeletedTypedIsKept) {
  load("");
  v().setActiveTool("text");
  // A click on empty canvas with the type tool creates a text with a placeholder and opens a
  // session on it.
  s.click({100, 100});
  ASSERT_TRUE(v().textEditOn());
  // The id is kept because the session no longer supplies it once Escape has closed it.
  const std::uint64_t made = v().textEditNode();
  EXPECT_EQ(ed().caret_.anchor, 0u);
  EXPECT_EQ(ed().caret_.focus, ed().graphemeCount()) << "the placeholder is selected";
  key(keys::kKeyEscape);
  EXPECT_FALSE(v().textEditOn());
  EXPECT_EQ(label(), "Delete text");
  EXPECT_EQ(svgscene::find_node(s.scene().root(), made), nullptr);
  EXPECT_EQ(selectToolRequests, 1);

  // The rig merely counts the request for the select tool, so the type tool is still active and
  // this click makes a second text.
  s.click({100, 100});
  ASSERT_TRUE(v().textEditOn());
  const std::uint64_t kept = v().textEditNode();
  // The placeholder is selected, so the first letter replaces it and the text now counts as typed.
  type("Hello");
  key(keys::kKeyEscape);
  EXPECT_EQ(label(), "Text");
  ASSERT_NE(svgscene::find_node(s.scene().root(), kept), nullptr);
  EXPECT_EQ(v().selection(), std::vector<std::uint64_t>{kept});
}

TEST_F(TextSession, EmptiedPointTextIsDeletedEmptiedAreaTextKept) {
  load(std::string(kPointText) +
       R"(<rect id="f" x="10" y="100" width="120" height="60" fill="none" data-norv-area-text="a"/>)"
       R"(<text id="a" data-norv-nid="n2" x="10" y="100" data-norv-area="120,60" data-norv-area-shape="f" )"
       R"(font-size="16"><tspan x="10" y="116">area words</tspan></text>)");
  edit("t");
  ed().selectAll();
  key(keys::kKeyDelete);
  v().exitTextEdit();
  // An id of 0 means that no element with this name is left.
  EXPECT_EQ(s.id("t"), 0u);
  EXPECT_EQ(label(), "Delete text");

  edit("a");
  ASSERT_TRUE(v().textEditOn());
  EXPECT_TRUE(v().textEditState().area);
  ed().selectAll();
  // An area text keeps its frame even when empty, so both the text and the shape it refers to must
  // survive the exit.
  key(keys::kKeyDelete);
  v().exitTextEdit();
  EXPECT_NE(s.id("a"), 0u);
  EXPECT_NE(s.id("f"), 0u);
}

TEST_F(TextSession, NewAreaFrameUnderFourByFourIsDiscardedWithItsShape) {
  struct Case {
    svgscene::Point to;
    bool kept;
  };
  // Both sides have to reach 4 units: 3 by 3 fails, 4 by 20 passes exactly at the limit, and 20 by
  // 2 fails on its height alone.
  for (const Case& c : {Case{{103, 103}, false}, Case{{104, 120}, true}, Case{{120, 102}, false}}) {
    SCOPED_TRACE(c.to.x);
    load("");
    v().setActiveTool("textparagraph");
    // Texts and rectangles are counted together, so a frame shape left behind after its text was
    // deleted would show up as one extra.
    auto shapes = [&] {
      return svgscene::count_elements_of_kind(s.scene().root(), svgscene::ElementKind::text) +
             svgscene::count_elements_of_kind(s.scene().root(), svgscene::ElementKind::rect);
    };
    const std::size_t before = shapes();
    s.drag({100, 100}, c.to);
    ASSERT_TRUE(v().textEditOn());
    v().exitTextEdit();
    const std::size_t after = shapes();
    if (c.kept)
      EXPECT_NE(label(), "Delete text");
    else
      EXPECT_EQ(label(), "Delete text");
    EXPECT_EQ(after == before, !c.kept) << "the frame goes with its text";
  }
}

TEST_F(TextSession, DoubleClickEditsAtTheClickedCaretAndRespectsIsolation) {
  load(std::string(kPointText) + R"(<g id="g"><g><text id="deep" x="20" y="150" font-size="20">deep</text></g></g>)");
  v().setActiveTool("select");
  // The last argument is the click count. The point lies one unit right of the text's start,
  // inside the left half of the first letter, so the caret goes before it.
  s.press({21, 45}, 0, 2);
  s.release({21, 45});
  ASSERT_TRUE(v().textEditOn());
  EXPECT_EQ(v().textEditNode(), s.id("t"));
  EXPECT_EQ(ed().caret_.focus, 0u);
  EXPECT_TRUE(v().selection().empty()) << "no object selection while editing";
  v().exitTextEdit();
  // Isolation is set directly on the outer group; the text sits in a further group inside it.
  detail::ViewAccess::isolationGroup(v()) = s.id("g");
  s.press({25, 145}, 0, 2);
  s.release({25, 145});
  EXPECT_FALSE(v().textEditOn()) << "a text one group deeper than the isolated group is not entered";
}

TEST_F(TextSession, CommandPressEndsTheEditingAndMovesTheText) {
  // On the text or beside it, with the type tool or the arrow: the press ends
  // the session and the drag carries the edited text.
  struct Case {
    const char* tool;
    svgscene::Point press;
  };
  // The second case presses far from the text, so the drag must carry the edited text without
  // having hit it.
  for (const Case& c : {Case{"text", {30, 45}}, Case{"text", {300, 250}}, Case{"select", {30, 45}}}) {
    SCOPED_TRACE(std::string(c.tool) + " " + num(c.press.x));
    load(kPointText);
    v().setActiveTool(c.tool);
    edit("t");
    ASSERT_TRUE(v().textEditOn());
    // Read with the session open, so the expected single step is the move alone and leaving the
    // session must add none.
    const std::size_t before = s.depth();
    s.press(c.press, kModCommand);
    EXPECT_FALSE(v().textEditOn());
    EXPECT_EQ(v().selection(), std::vector<std::uint64_t>{s.id("t")});
    EXPECT_TRUE(detail::ViewAccess::pendingMove(v()));
    s.dragTo({c.press.x + 30, c.press.y + 10}, kModCommand);
    s.release({c.press.x + 30, c.press.y + 10}, kModCommand);
    EXPECT_FALSE(v().textEditOn()) << "the release does not start another session";
    EXPECT_EQ(s.depth(), before + 1);
    EXPECT_EQ(label(), "Move");
    // A text that stayed put has no transform and x 20, which joined read "20"; either a transform
    // or a new x makes the joined string differ.
    EXPECT_NE(s.attr("t", "transform") + s.attr("t", "x"), "20") << "the text moved";
  }
}

TEST_F(TextSession, CaretDoesNotBlinkOverASelection) {
  load(kPointText);
  edit("t");
  EXPECT_TRUE(v().caretVisible());
  // 0.61 seconds is long enough to pass from the caret's visible phase into its hidden one.
  s.wait(0.61);
  EXPECT_FALSE(v().caretVisible());
  ed().setSelection(0, 2);
  s.wait(0.61);
  EXPECT_TRUE(v().caretVisible());
  // Two waits in a row would have crossed both phases, so a blink that was still running would be
  // caught by one of the two checks.
  s.wait(0.61);
  EXPECT_TRUE(v().caretVisible());
}

TEST_F(TextSession, UndoingAllOfANodeEndsTheSessionQuietly) {
  load("");
  v().setActiveTool("text");
  s.click({100, 100});
  ASSERT_TRUE(v().textEditOn());
  type("x");
  // The caret move seals the typed letter, which keeps it a step apart from the creation of the
  // text.
  key(keys::kKeyLeft);
  s.model->undo();  // the typing
  s.model->undo();  // the creation
  // The undo ran on the model and not through the view, so the view is told here that its scene
  // changed; the node being edited no longer exists by then.
  v().masterSceneMutated();
  EXPECT_FALSE(v().textEditOn());
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

// Checks a view that has no undo session of its own: for an element with a nid, each key sends the
// host the whole new text and the caret, framed by a begin and an end call. An element without one
// is edited in the same way, but silently.
TEST(TextSessionProto, EveryEditIsWrittenBackAndCommittedAtOnce) {
  ScriptWindow win;
  ViewRig rig;
  rig->setPlatform(&win);
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300">)"
           R"(<text id="t" data-norv-nid="n9" x="20" y="50" font-size="20">ab</text>)"
           R"(<text id="local" x="20" y="150" font-size="20">cd</text></svg>)");
  std::vector<std::string> writes, ends;
  std::vector<std::pair<std::string, std::int64_t>> begins;
  rig->callbacks.onNativeTextEdit = [&](const std::string& nid, const std::string& text, std::int64_t caret) {
    writes.push_back(nid + ":" + text + "@" + std::to_string(caret));
  };
  rig->callbacks.onNativeTextEditBegin = [&](const std::string& nid, std::int64_t caret) {
    begins.emplace_back(nid, caret);
  };
  rig->callbacks.onNativeTextEditEnd = [&](const std::string& nid) { ends.push_back(nid); };
  svgscene::Scene* scene = rig->boundScene();
  ASSERT_NE(scene, nullptr);
  rig->enterTextEditNode(nid_of(scene->root(), "t"), {}, false);
  ASSERT_TRUE(rig->textEditOn());
  // The session begins with the caret before the first letter.
  EXPECT_EQ(begins, (std::vector<std::pair<std::string, std::int64_t>>{{"n9", 0}}));
  KeyEvent k;
  k.characters = k.charactersIgnoringModifiers = "x";
  rig->keyDown(k);
  // The x goes in at caret 0, so the host gets the full text "xab" with the caret after the new
  // letter, at 1.
  EXPECT_EQ(writes, std::vector<std::string>{"n9:xab@1"});
  EXPECT_FALSE(rig->textEditor()->session_) << "the host keeps the history";
  rig->exitTextEdit();
  EXPECT_EQ(ends, std::vector<std::string>{"n9"});
  // An element without a nid is edited locally: nothing reaches the host.
  rig->enterTextEditNode(nid_of(scene->root(), "local"), {}, false);
  ASSERT_TRUE(rig->textEditOn());
  // The same key event is sent again, now to the local text; it changes the editor's content but
  // adds no write.
  rig->keyDown(k);
  EXPECT_EQ(writes.size(), 1u);
  EXPECT_EQ(rig->textEditor()->content_, "xcd");
  rig->exitTextEdit();
  EXPECT_EQ(ends.size(), 1u);
  // The view lets go of the window, which lives on this test's stack, before either is destroyed.
  rig->setPlatform(nullptr);
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

// The frame's pixel at a world point (one device pixel per unit).
std::uint32_t frame_pixel(ScriptRig& s, svgscene::Point world) {
  // Renders first, so that the pixel shows the current caret phase and selection rather than an
  // earlier frame.
  s.view().renderNow();
  const CpuLayer* layer = s.view().cpuLayer();
  if (!layer || !layer->contents) return 0;
  gfx::Surface& surf = *layer->contents;
  const svgscene::Point d = svgscene::map_point(s.view().cameraMatrix(), world);
  const int x = static_cast<int>(d.x), y = static_cast<int>(d.y);
  if (x < 0 || y < 0 || x >= surf.width() || y >= surf.height()) return 0;
  // The row length is given in bytes and a pixel takes four, hence the division before indexing.
  return surf.pixels()[static_cast<std::size_t>(y) * surf.rowBytes() / 4 + static_cast<std::size_t>(x)];
}

TEST_F(TextSession, SelectionIsDrawnInTheAccentAtHalfOpacityAndTheCaretInBlack) {
  load(R"(<text id="t" x="20" y="80" font-size="40">mmmm</text>)");
  edit("t");
  v().setTextAccentColor(0xFF0000FF);
  const double caretX = v().textEditState().metrics.caretX[0];
  // Reads just inside the caret's line, 0.2 units right of its position, with the alpha byte
  // masked off.
  EXPECT_EQ(frame_pixel(s, {caretX + 0.2, 70}) & 0xFFFFFF, 0u) << "the caret is black";
  s.wait(0.61);  // the caret's hidden phase
  // The same pixel must lose its black while the caret is hidden, which shows that the black came
  // from the caret and not from a letter.
  EXPECT_NE(frame_pixel(s, {caretX + 0.2, 70}) & 0xFFFFFF, 0u);
  ed().selectAll();
  // Between the letters' stems: white paper under the selection.
  const auto& carets = v().textEditState().metrics.caretX;
  // Walks along the line one unit at a time and keeps the bluest pixel. Those with a red of 0xC0
  // or more are skipped, so bare white paper, which is just as blue, cannot win.
  std::uint32_t best = 0;
  for (double x = carets[0]; x < carets.back(); x += 1) {
    const std::uint32_t p = frame_pixel(s, {x, 50});
    if ((p & 0xFF) > (best & 0xFF) && ((p >> 16) & 0xFF) < 0xC0) best = p;
  }
  EXPECT_NEAR(static_cast<int>(best & 0xFF), 255, 2) << std::hex << best;
  // Opaque blue at half strength over white leaves blue at 255 and halves red from 255 to about
  // 0x7F.
  EXPECT_NEAR(static_cast<int>((best >> 16) & 0xFF), 0x7F, 3) << "white under half-opaque blue: " << std::hex << best;
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

TEST_F(TextSession, SelectionSignalIsSentOncePerChangeInGraphemes) {
  load(R"(<text id="t" x="20" y="50" font-size="20">a&#xE9;b</text>)");
  std::vector<std::string> sigs;
  // The arguments are whether a range is selected, the length of the text and the two ends of the
  // selection.
  v().callbacks.onNativeTextEditSelChanged = [&](bool has, std::int64_t len, std::int64_t a, std::int64_t b) {
    sigs.push_back(std::string(has ? "range " : "caret ") + std::to_string(len) + " " + std::to_string(a) + "-" +
                   std::to_string(b));
  };
  edit("t");
  v().renderNow();
  key(keys::kKeyRight, kModShift);
  key(keys::kKeyRight, kModShift);
  v().renderNow();
  // Opening the session sends the caret and each extension sends one range, while the two renders
  // add no repeats. The length is 3 although the accented letter takes two bytes, because
  // graphemes are counted.
  EXPECT_EQ(sigs, (std::vector<std::string>{"caret 3 0-0", "range 3 0-1", "range 3 0-2"}));
}

}  // namespace
}  // namespace canvas::test
