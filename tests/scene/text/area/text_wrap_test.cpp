// Text wrap: the selection queries and Make / Release Text Wrap, each one undo
// step that undoes to the original bytes. The measurer sets every code point
// half an em wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/text/area/area_lines.h"
#include "scene/text/area/text_wrap.h"
#include "scene/text/area/thread_ops.h"
#include "tests/scene/text/area/area_test_util.h"
#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using area_test::half_em_measure;
using testing::EditFixture;
using testing::find_element;

// Runs the wrap queries straight on a parsed scene, and the Make and Release commands through an
// editor opened on the fixture's area text. A wrap is stored twice: the text lists its targets and
// an offset, and a target carries a link back to the text, so the tests look at both ends. A
// command test reads the scene's bytes first, edits inside the fixture's run helper, and then
// hands the earlier bytes to the undo check. That check expects one history entry, so it fits only
// a scene that had none before the edit.
std::uint64_t text_wrap_nid(const EditFixture& f, const char* id) {
  const Node* n = find_element(f.scene.root(), id, true);
  return n ? n->nid : 0;
}
// Dereferences the lookup result, so the id has to exist in the fixture's markup; the lookup above
// returns 0 for an absent id instead.
const Node& text_wrap_el(const EditFixture& f, const char* id) { return *find_element(f.scene.root(), id, true); }
// The n-th child of the svg element.
std::uint64_t child(const EditFixture& f, std::size_t n) { return f.scene.root().children.at(0).children.at(n).nid; }

class TextWrap : public ::testing::Test {
 protected:
  void SetUp() override { install_area_text_layout(); }
  // Runs after a failed assertion too, so a layouter set for one test does not stay behind for the
  // next.
  void TearDown() override { set_area_thread_layouter(nullptr); }

  // A fresh editor of the area text, measure installed, session committed.
  template <typename Fn>
  bool run(EditFixture& f, Fn&& command) {
    TextEditor ed(f.scene, f.text_id);
    ed.areaMeasure_ = half_em_measure();
    const bool changed = command(ed);
    // Compared before commitSession, so the check sees the session just as the command left it.
    EXPECT_EQ(changed, ed.session_.has_value()) << "a refusal leaves no session, a change leaves one";
    ed.commitSession();
    return changed;
  }

  // ASSERT_EQ returns from the function it stands in, which has to be void. A failure there ends
  // this helper but not the calling test. On success the scene is left in the redone state.
  static void expect_one_step(EditFixture& f, const std::string& original, const char* label) {
    const std::string edited = f.bytes();
    ASSERT_EQ(f.scene.history().size(), 1u);
    EXPECT_EQ(f.scene.undoLabel(), label);
    f.scene.undo();
    EXPECT_EQ(f.bytes(), original);
    f.scene.redo();
    EXPECT_EQ(f.bytes(), edited);
  }
};

// ---------------------------------------------------------------------------
// Queries

TEST_F(TextWrap, ParseTargets) {
  // Commas, spaces, tabs, line feeds and carriage returns all separate names, a run of them yields
  // no empty name, and a leading # is dropped: "\t#c\n\n,, #d" gives c and d.
  EXPECT_EQ(parse_wrap_targets(" a,b\t#c\n\n,, #d\r e"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // A # with no name after it counts as no target.
  EXPECT_TRUE(parse_wrap_targets(" , # \t").empty());
}

TEST_F(TextWrap, CapsTable) {
  const std::string styles = base64_encode(R"([{"s":0,"e":1,"st":{"fw":"bold"}}])");
  // The pairs differ in one point: k and k2 only in the case of the engine value, w and q are the
  // two ends of one wrap, and stray links back to a rect instead of an area text.
  EditFixture f(R"(<svg><text id="a" data-norv-area="50,50"/><text id="b" data-norv-area="50,50"/>)"
                R"(<text id="p">point</text><rect id="r"/><g id="g"/>)"
                R"(<text id="s" data-norv-area="50,50" data-norv-charstyles=")" + styles + R"("/>)"
                R"(<text id="k" data-norv-area="50,50" data-norv-para-engine="skia"/>)"
                R"(<text id="k2" data-norv-area="50,50" data-norv-para-engine="Skia"/>)"
                R"(<text id="w" data-norv-area="50,50" data-norv-wrap-targets="q"/><rect id="q" data-norv-wrap-text="#w"/>)"
                R"(<rect id="stray" data-norv-wrap-text="r"/></svg>)");
  struct Case {
    const char* name;
    std::vector<const char*> ids;
    int make, release;
  };
  // Make needs exactly one eligible area text plus something to wrap around, in whichever order
  // they are selected. Release is offered from either end of an existing wrap.
  const Case cases[] = {
      {"area text and rect", {"a", "r"}, 1, 0},
      {"rect first", {"r", "a", "g"}, 1, 0},
      {"area text alone", {"a"}, 0, 0},
      {"with a point text", {"a", "r", "p"}, 0, 0},
      {"two area texts", {"a", "b", "r"}, 0, 0},
      {"character styles", {"s", "r"}, 0, 0},
      {"paragraph engine", {"k", "r"}, 0, 0},
      {"other engine value", {"k2", "r"}, 1, 0},
      {"wrapped area text", {"w"}, 0, 1},
      {"a target names it", {"q"}, 0, 1},
      {"back-link to a non-frame", {"stray"}, 0, 0},
  };
  for (const Case& c : cases) {
    // The selection starts with a nid no node has. It must be ignored, or the rows that expect 1
    // would fail.
    std::vector<std::uint64_t> sel{999999};
    for (const char* id : c.ids) sel.push_back(text_wrap_nid(f, id));
    const WrapCaps caps = wrap_caps(f.scene, sel);
    EXPECT_EQ(caps.make, c.make) << c.name;
    EXPECT_EQ(caps.release, c.release) << c.name;
  }
  // r belongs to no wrap, so the search has to go on to q, whose back-link leads to w.
  EXPECT_EQ(wrapped_area_text(f.scene, {text_wrap_nid(f, "r"), text_wrap_nid(f, "q")}), text_wrap_nid(f, "w"));
  EXPECT_FALSE(wrap_eligible(f.scene, text_wrap_nid(f, "r")));
}

// ---------------------------------------------------------------------------
// Make

TEST_F(TextWrap, MakeNamesTargetsAndLaysTheTextOutAroundThem) {
  // Characters are 10 units wide here. The rectangle grown by 6 ends at x 46 and leaves 54 units,
  // too few for the 70 of "aaa bbb", so the text breaks into two lines of 30. The circle grown by
  // 6 starts at x 82, which still leaves 36 for the second line.
  EditFixture f(R"(<svg><text font-size="20" data-norv-area="100,50" data-norv-text="aaa bbb"/>)"
                R"(<rect width="40" height="20"/><text>p</text><circle cx="90" cy="40" r="2"/></svg>)");
  const std::string original = f.bytes();
  ASSERT_TRUE(run(f, [&](TextEditor& ed) {
    // None of the elements has an id, so svg_1 goes to the text and svg_2 and svg_3 to the
    // rectangle and the circle. The skipped point text gets none.
    return wrapMake(ed, {0, f.text_id, child(f, 1), child(f, 2), child(f, 3), child(f, 1), 424242});
  }));
  // Texts, the area text itself, repeats and missing nodes are skipped; the
  // first line starts past the rectangle and its offset of 6.
  EXPECT_EQ(f.bytes(),
            R"(<svg><text font-size="20" data-norv-area="100,50" data-norv-text="aaa bbb" id="svg_1" )"
            R"(data-norv-wrap-targets="svg_2 svg_3" data-norv-wrap-offset="6">)"
            R"(<tspan x="46" y="16" xml:space="preserve">aaa</tspan><tspan x="46" y="40" xml:space="preserve">bbb</tspan>)"
            R"(</text><rect width="40" height="20" id="svg_2" data-norv-wrap-text="svg_1"/><text>p</text>)"
            R"(<circle cx="90" cy="40" r="2" id="svg_3" data-norv-wrap-text="svg_1"/></svg>)");
  expect_one_step(f, original, "Make Text Wrap");
}

TEST_F(TextWrap, MakeTwiceIsANoChangeAndKeepsAnEditedOffset) {
  // The rectangle stands at x 200, outside the 100 unit wide area, so this test is about the
  // attributes and not the layout.
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-text="aaa"/>)"
                R"(<rect id="r" x="200" width="4" height="4"/></svg>)");
  ASSERT_TRUE(run(f, [&](TextEditor& ed) { return wrapMake(ed, {text_wrap_nid(f, "r")}); }));
  EXPECT_EQ(get_attr(f.text(), "data-norv-wrap-targets"), "r");
  EXPECT_EQ(get_attr(f.text(), "data-norv-wrap-offset"), "6");
  EXPECT_EQ(get_attr(text_wrap_el(f, "r"), "data-norv-wrap-text"), "t");
  {
    // The block ends the transaction before the next editor opens. Its commit is the second
    // history entry counted below.
    Transaction tx(f.scene, "Offset");
    tx.setAttr(f.text_id, "data-norv-wrap-offset", "2");
    tx.commit();
  }
  const std::string before = f.bytes();
  // The target list and the back-link already match, so there is nothing to write and the offset 2
  // is not put back to 6.
  EXPECT_FALSE(run(f, [&](TextEditor& ed) { return wrapMake(ed, {text_wrap_nid(f, "r")}); }));
  EXPECT_EQ(f.bytes(), before);
  EXPECT_EQ(f.scene.history().size(), 2u);
  // Only texts, the area text itself and missing nodes: nothing to wrap.
  EXPECT_FALSE(run(f, [&](TextEditor& ed) { return wrapMake(ed, {f.text_id, 0, 31337}); }));
}

TEST_F(TextWrap, MakeRefusesIneligibleText) {
  const std::string styles = base64_encode(R"([{"s":0,"e":1,"st":{"fw":"bold"}}])");
  // Either attribute alone must block the command; the rest of the markup is a pair that Make
  // would accept.
  for (const std::string& extra : {R"( data-norv-charstyles=")" + styles + R"(")", std::string(R"( data-norv-para-engine="skia")")}) {
    EditFixture f(R"(<svg><text font-size="20" data-norv-area="100,50" data-norv-text="aaa")" + extra +
                  R"(/><rect id="r"/></svg>)");
    const std::string original = f.bytes();
    EXPECT_FALSE(run(f, [&](TextEditor& ed) { return wrapMake(ed, {text_wrap_nid(f, "r")}); })) << extra;
    // Equal bytes also show that the rect received no back-link before the refusal.
    EXPECT_EQ(f.bytes(), original);
  }
}

TEST_F(TextWrap, MakeDropsBackLinksOfTargetsItLeavesOut) {
  // r and s wrap t; o once wrapped another text u and keeps that link.
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-wrap-targets="r,#s o")"
                R"( data-norv-wrap-offset="6"/>)"
                R"(<rect id="r" data-norv-wrap-text="t"/><rect id="s" data-norv-wrap-text="#t"/>)"
                R"(<rect id="o" data-norv-wrap-text="u"/><text id="u" data-norv-area="9,9"/></svg>)");
  const std::string original = f.bytes();
  // Make replaces the target list instead of adding to it: "r,#s o" becomes "s". Dropped targets
  // lose their back-link only if it names this text, so r loses its link and o keeps the one to u.
  // The link "#t" on s is rewritten as "t".
  ASSERT_TRUE(run(f, [&](TextEditor& ed) { return wrapMake(ed, {text_wrap_nid(f, "s")}); }));
  EXPECT_EQ(get_attr(f.text(), "data-norv-wrap-targets"), "s");
  EXPECT_EQ(find_attr(text_wrap_el(f, "r"), "data-norv-wrap-text"), nullptr);
  EXPECT_EQ(get_attr(text_wrap_el(f, "s"), "data-norv-wrap-text"), "t");
  EXPECT_EQ(get_attr(text_wrap_el(f, "o"), "data-norv-wrap-text"), "u");
  expect_one_step(f, original, "Make Text Wrap");
}

// ---------------------------------------------------------------------------
// Release

TEST_F(TextWrap, ReleaseTable) {
  // The list holds three names, r, s and gone. No element has the id gone, and the back-link of s
  // names a different text.
  const std::string doc =
      R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-text="aaa bbb ccc")"
      R"( data-norv-wrap-targets=" r,#s,,	gone" data-norv-wrap-offset="4"/>)"
      R"(<rect id="r" width="40" height="20" data-norv-wrap-text="t"/><rect id="s" data-norv-wrap-text="other"/>)"
      R"(<rect id="x"/></svg>)";
  struct Case {
    const char* name;
    std::vector<const char*> release;  // empty: the area text itself
    const char* targets;               // nullptr: attribute gone
    const char* offset;
  };
  // Names that remain are written back joined by single spaces and without #. The stranger x is
  // passed over, and a list left with nothing but the dangling gone still counts as a wrap, so its
  // offset stays.
  const Case cases[] = {
      {"everything", {}, nullptr, nullptr},
      {"one of three", {"r"}, "s gone", "4"},
      {"two, with a stranger", {"x", "s", "r"}, "gone", "4"},
  };
  for (const Case& c : cases) {
    EditFixture f(doc);
    const std::string original = f.bytes();
    std::vector<std::uint64_t> nodes;
    for (const char* id : c.release) nodes.push_back(text_wrap_nid(f, id));
    ASSERT_TRUE(run(f, [&](TextEditor& ed) { return wrapRelease(ed, nodes); })) << c.name;
    const Node& t = f.text();
    if (c.targets) {
      EXPECT_EQ(get_attr(t, "data-norv-wrap-targets"), c.targets) << c.name;
    } else {
      EXPECT_EQ(find_attr(t, "data-norv-wrap-targets"), nullptr) << c.name;
    }
    if (c.offset) {
      EXPECT_EQ(get_attr(t, "data-norv-wrap-offset"), c.offset) << c.name;
    } else {
      EXPECT_EQ(find_attr(t, "data-norv-wrap-offset"), nullptr) << c.name;
    }
    EXPECT_EQ(find_attr(text_wrap_el(f, "r"), "data-norv-wrap-text"), nullptr) << c.name;
    // Releasing s removes its back-link although it names "other"; the link survives only in the
    // row where s stays listed. A null targets pointer is swapped for "" because std::string
    // cannot be built from null.
    EXPECT_EQ(find_attr(text_wrap_el(f, "s"), "data-norv-wrap-text") == nullptr, std::string(c.targets ? c.targets : "") != "s gone")
        << c.name;
    expect_one_step(f, original, "Release Text Wrap");
  }
}

TEST_F(TextWrap, ReleaseGolden) {
  // The old tspan shows that the children are rebuilt. Without the wrap "aaa bbb" needs 70 of the
  // 100 units and fits on one line from x 0.
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-text="aaa bbb")"
                R"( data-norv-wrap-targets="r" data-norv-wrap-offset="6"><tspan>old</tspan></text>)"
                R"(<rect id="r" width="40" height="20" data-norv-wrap-text="t"/></svg>)");
  const std::string original = f.bytes();
  ASSERT_TRUE(run(f, [&](TextEditor& ed) { return wrapRelease(ed, {}); }));
  EXPECT_EQ(f.bytes(), R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-text="aaa bbb">)"
                       R"(<tspan x="0" y="16" xml:space="preserve">aaa bbb</tspan></text><rect id="r" width="40" height="20"/></svg>)");
  expect_one_step(f, original, "Release Text Wrap");
}

TEST_F(TextWrap, ReleaseRefusals) {
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-wrap-targets="r"/>)"
                R"(<rect id="r"/><rect id="x"/><rect/><text id="plain" data-norv-area="9,9" data-norv-wrap-targets=" , "/></svg>)");
  const std::string original = f.bytes();
  // x is not among the targets of t, so there is nothing to release. An empty list would have
  // meant the whole wrap.
  EXPECT_FALSE(run(f, [&](TextEditor& ed) { return wrapRelease(ed, {text_wrap_nid(f, "x"), child(f, 2)}); }));
  // The target list " , " holds no names, so this text counts as not wrapped.
  TextEditor plain(f.scene, text_wrap_nid(f, "plain"));
  plain.areaMeasure_ = half_em_measure();
  EXPECT_FALSE(wrapRelease(plain, {}));
  // t does wrap r, so the missing measure alone causes this refusal.
  TextEditor no_measure(f.scene, f.text_id);
  EXPECT_FALSE(wrapRelease(no_measure, {}));
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);
}

}  // namespace
}  // namespace svgscene
