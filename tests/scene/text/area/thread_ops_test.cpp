// Threaded area text: the link queries and the four thread commands, each one
// undo step that undoes to the original bytes. Frames are 30 by 30 boxes set
// in a 20 unit font; the measurer sets every code point half an em (10 units) wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/text/area/area_lines.h"
#include "scene/text/area/thread_ops.h"
#include "tests/scene/text/area/area_test_util.h"
#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using area_test::half_em_measure;
using testing::EditFixture;
using testing::find_element;

// Checks how area text frames are chained through their next links, and how creating, releasing,
// removing and extending a chain moves the text between them. In the chains laid out here a frame
// stores the text from its own start to the end of the thread, so the head holds the whole text
// and later frames hold shrinking tails. Command tests read the bytes, run one command on a fresh
// editor, look at links, stored text and laid out tspans, and finish with the undo check. That
// check needs a history with one entry, so refused commands may come before it but a second edit
// may not.
std::uint64_t thread_ops_nid(const EditFixture& f, const char* id) {
  const Node* n = find_element(f.scene.root(), id, true);
  return n ? n->nid : 0;
}
// The id has to exist in the fixture, since the result is dereferenced without a check.
const Node& thread_ops_el(const EditFixture& f, const char* id) { return *find_element(f.scene.root(), id, true); }

// Runs `command` on a fresh editor of `frame` as the canvas does: measure
// installed, session committed by the editor's end.
template <typename Fn>
bool thread_ops_run(EditFixture& f, std::uint64_t frame, Fn&& command) {
  TextEditor ed(f.scene, frame);
  ed.areaMeasure_ = half_em_measure();
  const bool changed = command(ed);
  // Has to come before commitSession, to compare the command's answer with the session it left
  // behind.
  EXPECT_EQ(changed, ed.session_.has_value()) << "a refusal leaves no session, a change leaves one";
  ed.commitSession();
  return changed;
}

// One undo step with `label`; undo gives back `original`, redo the edit.
void expect_one_step(EditFixture& f, const std::string& original, const char* label) {
  // Taken before the undo, as the redo is compared with it.
  const std::string edited = f.bytes();
  // A failed ASSERT_EQ leaves this helper only; the calling test goes on. After a pass the edit is
  // in place again, so a test that wants the original state has to undo once more.
  ASSERT_EQ(f.scene.history().size(), 1u);
  EXPECT_EQ(f.scene.undoLabel(), label);
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
  f.scene.redo();
  EXPECT_EQ(f.bytes(), edited);
}

// Three 30x30 frames side by side; each holds one line of three characters.
std::string three_frames(const std::string& a, const std::string& b, const std::string& c) {
  // The arguments are pasted in as raw markup ahead of "/>", so they need a leading space and
  // their own escaping.
  return R"(<svg><text id="a" font-size="20" data-norv-area="30,30")" + a + "/>" +
         R"(<text id="b" x="100" font-size="20" data-norv-area="30,30")" + b + "/>" +
         R"(<text id="c" x="200" font-size="20" data-norv-area="30,30")" + c + "/></svg>";
}

// ---------------------------------------------------------------------------
// Queries

TEST(ThreadQueries, ReferencesResolveByFirstIdInDocumentOrder) {
  // The id x occurs twice, first on the group and then on a rect. Both spellings of the link, "#x"
  // and "x", must reach the group because it comes first in the document.
  EditFixture f(R"(<svg><g id="x"><text id="t" data-norv-area="10,10" data-norv-thread-next="#x"/></g>)"
                R"(<rect id="x"/><text id="u" data-norv-area="10,10" data-norv-thread-next="x"/>)"
                R"(<text id="v" data-norv-area="10,10" data-norv-thread-next="#"/><rect id="w"/></svg>)");
  const Scene& s = f.scene;
  // The group's id is x, so it is looked up by its tag here, unlike the id lookups that pass true.
  const std::uint64_t g = find_element(s.root(), "g")->nid;
  EXPECT_EQ(thread_next_of(s, thread_ops_nid(f, "t")), g);
  EXPECT_EQ(thread_next_of(s, thread_ops_nid(f, "u")), g);
  EXPECT_EQ(thread_next_of(s, thread_ops_nid(f, "v")), 0u);
  EXPECT_EQ(thread_next_of(s, thread_ops_nid(f, "w")), 0u);
  // The previous element is the first linking one other than the node.
  EXPECT_EQ(thread_head_of(s, g), thread_ops_nid(f, "t"));
  EXPECT_TRUE(is_area_text(s, thread_ops_nid(f, "t")));
  EXPECT_FALSE(is_area_text(s, g));
  EXPECT_FALSE(is_area_text(s, 0));
  EXPECT_EQ(element_id_of(s, thread_ops_nid(f, "w")), "w");
  // A nid without a node gives an empty id, not a failure.
  EXPECT_EQ(element_id_of(s, 12345), "");
  // "#" alone links nowhere but still counts as threaded.
  EXPECT_TRUE(is_threaded(s, thread_ops_nid(f, "v")));
  EXPECT_FALSE(is_threaded(s, thread_ops_nid(f, "w")));
  // The group has no link of its own; being linked to is enough to count as threaded.
  EXPECT_TRUE(is_threaded(s, g));
}

TEST(ThreadQueries, HeadOfALoopIsTheFirstFrameMetTwice) {
  // The links run a, b, c and back to a. Walking backwards from a meets c, b and then a again, so
  // the walk has to stop there instead of circling, and the start is the answer.
  EditFixture f(three_frames(R"( data-norv-thread-next="b")", R"( data-norv-thread-next="c")",
                             R"( data-norv-thread-next="a")"));
  const std::uint64_t a = thread_ops_nid(f, "a");
  EXPECT_EQ(thread_head_of(f.scene, a), a);
  EXPECT_EQ(thread_head_of(f.scene, thread_ops_nid(f, "b")), thread_ops_nid(f, "b"));
}

TEST(ThreadQueries, CapsTable) {
  EditFixture f(three_frames(R"( data-norv-thread-next="b")", "", ""));  // a -> b; c free
  // The link of d names no element, so d is threaded by its attribute alone.
  EditFixture g(R"(<svg><text id="a" data-norv-area="9,9"/><text id="b" data-norv-area="9,9"/>)"
                R"(<text id="p"/><rect id="r"/><text id="d" data-norv-area="9,9" data-norv-thread-next="gone"/></svg>)");
  // fx points at one of the two fixtures above, so one table can cover both documents.
  struct Case {
    const char* name;
    const EditFixture* fx;
    std::vector<const char*> ids;
    int create, release;
  };
  // Create wants at least two area texts, none of them threaded. Release is offered for a lone
  // threaded frame, wherever it stands in its thread, and a free frame beside it turns the offer
  // off.
  const Case cases[] = {
      {"two free frames", &g, {"a", "b"}, 1, 0},
      {"one free frame", &g, {"a"}, 0, 0},
      {"a point text", &g, {"a", "p"}, 0, 0},
      {"a rect", &g, {"a", "r"}, 0, 0},
      {"dangling link counts", &g, {"a", "d"}, 0, 0},
      {"dangling link alone", &g, {"d"}, 0, 1},
      {"threaded head", &f, {"a"}, 0, 1},
      {"threaded tail", &f, {"b"}, 0, 1},
      {"threaded with free", &f, {"b", "c"}, 0, 0},
  };
  for (const Case& c : cases) {
    // The 0 stands for no node and must not count as part of the selection, or the rows that
    // expect 1 would fail.
    std::vector<std::uint64_t> sel{0};
    for (const char* id : c.ids) sel.push_back(thread_ops_nid(*c.fx, id));
    const ThreadCaps caps = thread_caps(c.fx->scene, sel);
    EXPECT_EQ(caps.create, c.create) << c.name;
    EXPECT_EQ(caps.release, c.release) << c.name;
    // Remove is offered in the same cases as Release, so both share one expected column.
    EXPECT_EQ(caps.remove, c.release) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Create

TEST(ThreadCreate, JoinsNonEmptyTextsAndNamesFramesWithoutIds) {
  EditFixture f(R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-text="ab&amp;"/>)"
                R"(<text x="100" font-size="20" data-norv-area="30,30"/>)"
                R"(<text id="c" x="200" font-size="20" data-norv-area="30,30" data-norv-text="xyz"/></svg>)");
  const std::string original = f.bytes();
  // Used only to read the nid, before the command changes the tree.
  const Node* middle = &f.scene.root().children[0].children[1];
  // The order of this list becomes the order of the thread, and its first entry must be the frame
  // being edited.
  const std::vector<std::uint64_t> frames{thread_ops_nid(f, "a"), middle->nid, thread_ops_nid(f, "c")};
  ASSERT_TRUE(thread_ops_run(f, frames[0], [&](TextEditor& ed) { return threadCreate(ed, frames); }));
  // The texts "ab&" and "xyz" are joined by one line feed, and the empty middle frame adds none.
  // Stored text is itself escaped markup, so "&" is kept as "&amp;" and serialized as "&amp;amp;".
  // The first frame shows its paragraph of 30 units, the second takes "xyz", and the third is left
  // with an empty text and an empty tspan.
  EXPECT_EQ(f.bytes(),
            R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-text="ab&amp;amp;)" "\n" R"(xyz" )"
            R"(data-norv-thread-next="svg_1"><tspan x="0" y="16" xml:space="preserve">ab&amp;</tspan></text>)"
            R"(<text x="100" font-size="20" data-norv-area="30,30" id="svg_1" data-norv-thread-next="c" )"
            R"(data-norv-text="xyz"><tspan x="100" y="16" xml:space="preserve">xyz</tspan></text>)"
            R"(<text id="c" x="200" font-size="20" data-norv-area="30,30" data-norv-text="">)"
            R"(<tspan x="200" y="16" xml:space="preserve"></tspan></text></svg>)");
  expect_one_step(f, original, "Create Threaded Text");
}

TEST(ThreadCreate, RefusalsChangeNothing) {
  EditFixture f(R"(<svg><text id="a" data-norv-area="9,9" data-norv-text="x"/><text id="b" data-norv-area="9,9"/>)"
                R"(<text id="t" data-norv-area="9,9" data-norv-thread-next="u"/><text id="u" data-norv-area="9,9"/>)"
                R"(<rect id="r"/></svg>)");
  const std::string original = f.bytes();
  const std::uint64_t a = thread_ops_nid(f, "a"), b = thread_ops_nid(f, "b");
  struct Case {
    const char* name;
    std::vector<std::uint64_t> frames;
  };
  // u has no link of its own but follows t, which already makes it threaded. The editor sits on a
  // in all rows, so a list starting with b is refused for its order alone.
  const Case cases[] = {
      {"single frame", {a}},
      {"first is not the edited frame", {b, a}},
      {"already threaded", {a, thread_ops_nid(f, "u")}},
      {"not a frame", {a, thread_ops_nid(f, "r")}},
      {"same frame twice", {a, b, b}},
      {"missing node", {a, 999999}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(thread_ops_run(f, a, [&](TextEditor& ed) { return threadCreate(ed, c.frames); })) << c.name;
  }
  TextEditor no_measure(f.scene, a);
  // a and b would make a valid thread, so it is the missing measure that stops this call.
  EXPECT_FALSE(threadCreate(no_measure, {a, b}));
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);
}

// ---------------------------------------------------------------------------
// Release

TEST(ThreadRelease, HeadHandsItsStoredTextOnAndDropsItsStyles) {
  const std::string runs = base64_encode(R"([{"s":0,"e":1,"st":{"fw":"bold"}}])");
  // The stored text breaks as "a&a", "bbb", "ccc", one word of 30 units to a frame. Releasing a
  // frame therefore moves the words along by one.
  EditFixture f(three_frames(R"( data-norv-thread-next="b" data-norv-charstyles=")" + runs +
                                 R"(" data-norv-text="a&amp;a bbb ccc")",
                             R"( data-norv-thread-next="c")", ""));
  const std::string original = f.bytes();
  ASSERT_TRUE(thread_ops_run(f, thread_ops_nid(f, "a"), [](TextEditor& ed) { return threadRelease(ed); }));
  const Node& a = thread_ops_el(f, "a");
  EXPECT_EQ(find_attr(a, "data-norv-thread-next"), nullptr);
  EXPECT_EQ(get_attr(a, "data-norv-text"), "");
  // The empty text has to be written out, not left missing, so the attribute itself is looked up
  // as well as its value.
  ASSERT_NE(find_attr(a, "data-norv-text"), nullptr);
  EXPECT_EQ(find_attr(a, "data-norv-charstyles"), nullptr) << "the emptied frame keeps no styles";
  EXPECT_EQ(serialize_node(a), R"(<text id="a" font-size="20" data-norv-area="30,30" data-norv-text="">)"
                               R"(<tspan x="0" y="16" xml:space="preserve"></tspan></text>)");
  // b becomes the head and takes over the whole text, now in the escaped form.
  EXPECT_EQ(get_attr(thread_ops_el(f, "b"), "data-norv-text"), "a&amp;a bbb ccc");
  // b shows "a&a" and uses up the space after it, so the tail for c starts at "bbb".
  EXPECT_EQ(get_attr(thread_ops_el(f, "c"), "data-norv-text"), "bbb ccc");
  // The frames behind the released one stay linked to each other.
  EXPECT_EQ(thread_head_of(f.scene, thread_ops_nid(f, "c")), thread_ops_nid(f, "b"));
  EXPECT_EQ(serialize_node(thread_ops_el(f, "b").children.at(0)), R"(<tspan x="100" y="16" xml:space="preserve">a&amp;a</tspan>)");
  expect_one_step(f, original, "Release Threaded Text");
}

TEST(ThreadRelease, MiddleAndLastFramesCloseTheGap) {
  struct Case {
    const char* name;
    const char* released;
    const char* a_next;
  };
  // Releasing b makes a point past it to c. Releasing c leaves a pointing to b, and b becomes the
  // tail.
  const Case cases[] = {
      {"middle", "b", "c"},
      {"last", "c", "b"},
  };
  for (const Case& c : cases) {
    EditFixture f(three_frames(R"( data-norv-thread-next="b" data-norv-text="aaa bbb ccc")",
                               R"( data-norv-thread-next="c")", ""));
    const std::string original = f.bytes();
    ASSERT_TRUE(thread_ops_run(f, thread_ops_nid(f, c.released), [](TextEditor& ed) { return threadRelease(ed); })) << c.name;
    const Node& a = thread_ops_el(f, "a");
    EXPECT_EQ(get_attr(a, "data-norv-thread-next"), c.a_next) << c.name;
    EXPECT_EQ(get_attr(a, "data-norv-text"), "aaa bbb ccc") << c.name;
    const Node& r = thread_ops_el(f, c.released);
    EXPECT_EQ(find_attr(r, "data-norv-thread-next"), nullptr) << c.name;
    EXPECT_EQ(get_attr(r, "data-norv-text"), "") << c.name;
    // The released frame keeps a single tspan without content.
    ASSERT_EQ(r.children.size(), 1u) << c.name;
    EXPECT_TRUE(r.children[0].children.empty()) << c.name;
    // Picks the frame that still follows a. In both rows a keeps showing "aaa", so whichever frame
    // comes second stores "bbb ccc".
    const Node& other = thread_ops_el(f, std::string(c.released) == "b" ? "c" : "b");
    EXPECT_EQ(get_attr(other, "data-norv-text"), "bbb ccc") << c.name;
    expect_one_step(f, original, "Release Threaded Text");
  }
}

TEST(ThreadRelease, DanglingLinkIsRemovedAndTheTextStays) {
  // No element has the id gone, so this is a thread of one frame. There is nobody to hand the text
  // to, and it stays where it is.
  EditFixture f(R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-thread-next="gone" )"
                R"(data-norv-text="abc"/></svg>)");
  const std::string original = f.bytes();
  ASSERT_TRUE(thread_ops_run(f, f.text_id, [](TextEditor& ed) { return threadRelease(ed); }));
  EXPECT_EQ(f.text_markup(), R"(<text id="a" font-size="20" data-norv-area="30,30" data-norv-text="abc">)"
                             R"(<tspan x="0" y="16" xml:space="preserve">abc</tspan></text>)");
  expect_one_step(f, original, "Release Threaded Text");
  // The undo check left the edit redone. Undoing again brings the dangling link back, so the frame
  // could be released once more and the refusal below comes from the missing measure.
  f.scene.undo();
  EXPECT_FALSE(thread_ops_run(f, thread_ops_nid(f, "a"), [](TextEditor& ed) {
    // Takes away the measure that the run helper has just installed.
    ed.areaMeasure_ = nullptr;
    return threadRelease(ed);
  }));
}

TEST(ThreadRelease, UnthreadedFrameIsRefused) {
  EditFixture f(R"(<svg><text id="a" data-norv-area="30,30" data-norv-text="abc"/></svg>)");
  EXPECT_FALSE(thread_ops_run(f, f.text_id, [](TextEditor& ed) { return threadRelease(ed); }));
  EXPECT_EQ(f.scene.history().size(), 0u);
}

// ---------------------------------------------------------------------------
// Remove

TEST(ThreadRemove, EachFrameKeepsWhatItShowedAndTheLastTheOverflow) {
  // Frame a stores the whole text, b the part after "aaa " and c the part after that, which is
  // what a thread laid out in these frames holds.
  EditFixture f(three_frames(R"( data-norv-thread-next="b" data-norv-text="aaa b&lt;b ccc ddd eee")",
                             R"( data-norv-thread-next="c" data-norv-text="b&lt;b ccc ddd eee")",
                             R"( data-norv-text="ccc ddd eee")"));
  const std::string original = f.bytes();
  // Started from the last frame: the command works on the whole thread.
  ASSERT_TRUE(thread_ops_run(f, thread_ops_nid(f, "c"), [](TextEditor& ed) { return threadRemove(ed); }));
  // The text is cut where one frame ends and the next begins, and the space at a break stays with
  // the earlier frame: "aaa ", "b<b ", "ccc ddd eee". Put together, the pieces give the full text
  // again. The last frame has room for "ccc" alone but still stores the rest, so nothing is lost.
  EXPECT_EQ(f.bytes(),
            R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-text="aaa ">)"
            R"(<tspan x="0" y="16" xml:space="preserve">aaa </tspan></text>)"
            R"(<text id="b" x="100" font-size="20" data-norv-area="30,30" data-norv-text="b&amp;lt;b ">)"
            R"(<tspan x="100" y="16" xml:space="preserve">b&lt;b </tspan></text>)"
            R"(<text id="c" x="200" font-size="20" data-norv-area="30,30" data-norv-text="ccc ddd eee">)"
            R"(<tspan x="200" y="16" xml:space="preserve">ccc</tspan></text></svg>)");
  // is_threaded looks at links in both directions, so this also shows that no frame is still
  // linked to.
  for (const char* id : {"a", "b", "c"}) EXPECT_FALSE(is_threaded(f.scene, thread_ops_nid(f, id))) << id;
  expect_one_step(f, original, "Remove Threading");
}

TEST(ThreadRemove, HeadLinkedToANonFrameIsCleanedUpAndAFreeFrameRefused) {
  EditFixture f(R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-thread-next="r" )"
                R"(data-norv-text="abc"/><rect id="r"/><text id="z" data-norv-area="30,30"/></svg>)");
  const std::string original = f.bytes();
  // Refused because z has no link and nothing links to it. It leaves no history entry, so the undo
  // check at the end still finds just one.
  EXPECT_FALSE(thread_ops_run(f, thread_ops_nid(f, "z"), [](TextEditor& ed) { return threadRemove(ed); }));
  // The link leads to a rect, so the thread is a alone. The link goes and the text stays.
  ASSERT_TRUE(thread_ops_run(f, thread_ops_nid(f, "a"), [](TextEditor& ed) { return threadRemove(ed); }));
  EXPECT_EQ(find_attr(thread_ops_el(f, "a"), "data-norv-thread-next"), nullptr);
  EXPECT_EQ(get_attr(thread_ops_el(f, "a"), "data-norv-text"), "abc");
  expect_one_step(f, original, "Remove Threading");
}

// ---------------------------------------------------------------------------
// Link

TEST(ThreadLink, AppendsTheTargetAndItsTextAsAParagraph) {
  EditFixture f(three_frames(R"( data-norv-thread-next="b" data-norv-text="aaa bbb")", "",
                             R"( data-norv-text="ccc")"));
  const std::string original = f.bytes();
  // Started from the tail b, yet the joined text must also reach the head a.
  ASSERT_TRUE(thread_ops_run(f, thread_ops_nid(f, "b"), [&](TextEditor& ed) { return threadLink(ed, thread_ops_nid(f, "c")); }));
  // The text of c is appended after a line feed: "aaa bbb" and "ccc" become "aaa bbb\nccc". Laid
  // out again, the three words fall into a, b and c, so c shows and stores its own word as before.
  EXPECT_EQ(get_attr(thread_ops_el(f, "a"), "data-norv-text"), "aaa bbb\nccc");
  EXPECT_EQ(get_attr(thread_ops_el(f, "b"), "data-norv-thread-next"), "c");
  EXPECT_EQ(get_attr(thread_ops_el(f, "c"), "data-norv-text"), "ccc");
  EXPECT_EQ(serialize_node(thread_ops_el(f, "c").children.at(0)), R"(<tspan x="200" y="16" xml:space="preserve">ccc</tspan>)");
  expect_one_step(f, original, "Link Threaded Text");
}

TEST(ThreadLink, OneWordIntoAnEmptyThreadHasNoLeadingLineFeed) {
  // A free frame can start a link as a thread of one. Its text is empty, so the target's word is
  // taken over without a separator.
  EditFixture f(R"(<svg><text id="a" font-size="20" data-norv-area="30,30"/>)"
                R"(<text x="100" font-size="20" data-norv-area="30,30" data-norv-text="word"/></svg>)");
  const std::string original = f.bytes();
  const std::uint64_t target = f.scene.root().children[0].children[1].nid;
  ASSERT_TRUE(thread_ops_run(f, f.text_id, [&](TextEditor& ed) { return threadLink(ed, target); }));
  EXPECT_EQ(get_attr(f.text(), "data-norv-text"), "word");
  // The target has no id to link to, so the command gives it one, svg_1, within the same undo
  // step.
  EXPECT_EQ(get_attr(f.text(), "data-norv-thread-next"), "svg_1");
  EXPECT_EQ(element_id_of(f.scene, target), "svg_1");
  expect_one_step(f, original, "Link Threaded Text");
}

TEST(ThreadLink, RefusalsLeaveNoUndoStep) {
  // a -> b -> c; d follows x; e is free.
  EditFixture f(R"(<svg><text id="a" data-norv-area="9,9" data-norv-thread-next="b"/>)"
                R"(<text id="b" data-norv-area="9,9" data-norv-thread-next="c"/><text id="c" data-norv-area="9,9"/>)"
                R"(<text id="x" data-norv-area="9,9" data-norv-thread-next="d"/><text id="d" data-norv-area="9,9"/>)"
                R"(<text id="e" data-norv-area="9,9"/><rect id="r"/></svg>)");
  const std::string original = f.bytes();
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  // Linking c to a would close the thread into a loop, and d already follows x, so a second link
  // would give it two previous frames.
  const Case cases[] = {
      {"itself", "c", "c"},
      {"already following", "a", "b"},
      {"has another previous frame", "c", "d"},
      {"upstream in its own thread", "c", "a"},
      {"not a frame", "c", "r"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(thread_ops_run(f, thread_ops_nid(f, c.from), [&](TextEditor& ed) { return threadLink(ed, thread_ops_nid(f, c.to)); })) << c.name;
  }
  // 0 stands for no node and is refused as a target.
  EXPECT_FALSE(thread_ops_run(f, thread_ops_nid(f, "c"), [&](TextEditor& ed) { return threadLink(ed, 0); }));
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);

  // An editor already holding a session is refused and keeps it.
  TextEditor busy(f.scene, thread_ops_nid(f, "c"));
  busy.areaMeasure_ = half_em_measure();
  busy.ensureSession();
  // e is a free frame that c could take on, so the open session is the reason for the refusal. The
  // label read below shows that the session was neither closed nor replaced.
  EXPECT_FALSE(threadLink(busy, thread_ops_nid(f, "e")));
  EXPECT_EQ(busy.session_->label(), "Text");
}

TEST(ThreadLink, IntoTheCallersTransaction) {
  EditFixture f(three_frames(R"( data-norv-text="aaa bbb")", "", ""));
  const std::string original = f.bytes();
  TextEditor ed(f.scene, thread_ops_nid(f, "a"));
  ed.areaMeasure_ = half_em_measure();
  {
    // The link is written into this transaction, so the undo step carries the caller's label and
    // the editor opens no session of its own. The commit has to come before the undo check, which
    // counts the history entry.
    Transaction tx(f.scene, "New Area Box");
    ASSERT_TRUE(threadLinkInto(ed, thread_ops_nid(f, "b"), tx));
    EXPECT_FALSE(ed.session_);
    tx.commit();
  }
  // The empty b adds no paragraph to the text. "aaa " fills the first frame and "bbb" flows on
  // into the new one.
  EXPECT_EQ(get_attr(thread_ops_el(f, "b"), "data-norv-text"), "bbb");
  expect_one_step(f, original, "New Area Box");
}

}  // namespace
}  // namespace svgscene
