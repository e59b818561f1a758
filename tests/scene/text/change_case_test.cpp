/*
 * Checks case conversion at three levels: the plain string function, the command on an open
 * TextEditor, and the command on scene nodes chosen by id. The editor tests set caret_ by hand,
 * run the command and look at content_, the caret and the open session, which commitSession turns
 * into an undo step. The scene tests parse a small SVG, run the command and compare serialized
 * markup, then whole-document bytes across undo and redo. Refusals have to return false, leave the
 * bytes alone and add no history.
 */
#include "scene/text/change_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using testing::EditFixture;
using testing::find_element;

struct CaseRow {
  const char* text;
  const char* mode;
  const char* want;
};

// ß, é and À pass through unchanged in either direction. A title word starts after white space
// only, so "(note)" keeps its small n because "(" already took the word's first place, and "3d"
// keeps its d. A sentence starts after an end mark followed by white space: "one.two" has no space
// and becomes "One.two", while in "é. x" the x is raised.
TEST(ChangeCase, ConvertsAsciiLettersOnlyInEveryMode) {
  const CaseRow rows[] = {
      {"straße café", "upper", "STRAßE CAFé"},
      {"ÀB Cd", "lower", "Àb cd"},
      {"hello wORLD 3d", "title", "Hello World 3d"},
      {"(note) text", "title", "(note) Text"},
      {"a\tb\nc", "title", "A\tB\nC"},
      {"HELLO. how ARE you?  fine!", "sentence", "Hello. How are you?  Fine!"},
      {"one.two", "sentence", "One.two"},
      {"  leading", "sentence", "  Leading"},
      {"   ", "sentence", "   "},
      {"end.   ", "sentence", "End.   "},
      {"é. x", "sentence", "é. X"},
      {"", "upper", ""},
  };
  for (const CaseRow& r : rows) {
    EXPECT_EQ(convert_case(r.text, r.mode), r.want) << r.text << " / " << r.mode;
  }
  // Callers only let the four modes through; anything else is sentence case.
  EXPECT_EQ(convert_case("ABC. DEF", "bogus"), "Abc. Def");
  // Mode names match exactly: a capital letter or a trailing space is enough to fail.
  EXPECT_TRUE(is_case_mode("title"));
  EXPECT_FALSE(is_case_mode("Title"));
  EXPECT_FALSE(is_case_mode("upper "));
}

// Eleven characters with the space at 5, so "world" is the range 6 to 11. The caret values in the
// tests below depend on this.
constexpr const char* kPoint = R"(<svg xmlns="http://www.w3.org/2000/svg"><text x="1" y="2">hello world</text></svg>)";

TEST(ChangeCaseEditor, WholeTextWithoutSelectionIsOneStepAndSelectsAll) {
  EditFixture f(kPoint);
  // Taken before the editor opens, so the comparison after undo covers everything done to the
  // document since.
  const std::string original = f.bytes();
  {
    // The editor has its own scope so that it is destroyed before undo changes the scene under it.
    TextEditor ed(f.scene, f.text_id);
    // Equal anchor and focus mean a bare caret. It stands inside "hello", so converting just the
    // word at the caret would fail the next check.
    ed.caret_ = {3, 3};
    ASSERT_TRUE(change_case_in_editor(ed, "upper"));
    EXPECT_EQ(ed.content_, "HELLO WORLD");
    // The converted range is left selected, from 0 to the text's length of 11.
    EXPECT_EQ(ed.caret_.anchor, 0u);
    EXPECT_EQ(ed.caret_.focus, 11u);
    ASSERT_TRUE(ed.session_.has_value());
    EXPECT_EQ(ed.session_->label(), "Change Case");
    ed.commitSession();
  }
  // The leading ">" makes sure the text sits directly in one piece before the end tag, with no
  // span around it.
  EXPECT_NE(f.text_markup().find(">HELLO WORLD</text>"), std::string::npos) << f.text_markup();
  ASSERT_EQ(f.scene.history().size(), 1u);
  EXPECT_EQ(f.scene.undoLabel(), "Change Case");
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
}

// The range is taken from the smaller to the larger offset, whichever end is the anchor. "hello"
// stays lower case, which shows that title mode touched the selection alone.
TEST(ChangeCaseEditor, BackwardSelectionIsConvertedAndTurnedForward) {
  EditFixture f(kPoint);
  TextEditor ed(f.scene, f.text_id);
  ed.caret_ = {11, 6};  // "world", selected backwards
  ASSERT_TRUE(change_case_in_editor(ed, "title"));
  EXPECT_EQ(ed.content_, "hello World");
  EXPECT_EQ(ed.caret_.anchor, 6u);
  EXPECT_EQ(ed.caret_.focus, 11u);
}

TEST(ChangeCaseEditor, RefusalsChangeNothingAndOpenNoSession) {
  EditFixture f(kPoint);
  const std::string original = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  EXPECT_FALSE(change_case_in_editor(ed, "lower"));  // already lower case
  EXPECT_FALSE(change_case_in_editor(ed, "UPPER"));  // not a mode
  // Read before editable_ is cleared, so it covers the two refusals above: neither may leave a
  // session open behind it.
  EXPECT_FALSE(ed.session_.has_value());
  // "upper" would change this text, so the flag is the sole reason for the next refusal.
  ed.editable_ = false;
  EXPECT_FALSE(change_case_in_editor(ed, "upper"));
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);
}

TEST(ChangeCaseEditor, JoinsAnOpenTypingSession) {
  EditFixture f(kPoint);
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    // The typing makes the content "ok hello world" and leaves a session open. The range 0 to 2
    // then covers "ok", and the single commit below has to take in both edits.
    testing::type_text(ed, 0, "ok ");
    ed.caret_ = {0, 2};
    ASSERT_TRUE(change_case_in_editor(ed, "upper"));
    EXPECT_EQ(ed.content_, "OK hello world");
    ed.commitSession();
  }
  f.expect_one_text_step(original);
}

// The scene form: the ids of `names` looked up by id attribute.
std::vector<std::uint64_t> change_case_ids_of(const EditFixture& f, std::initializer_list<const char*> names) {
  std::vector<std::uint64_t> out;
  for (const char* n : names) {
    const Node* e = find_element(f.scene.root(), n, true);
    // A name that is not found gives 99999, an id the tests treat as belonging to no node, so the
    // result keeps one entry per name.
    out.push_back(e ? e->nid : 99999);
  }
  return out;
}

struct SceneRow {
  const char* name;
  const char* text;  // the text element's markup, id "t"
  const char* mode;
  const char* want;  // the text element's markup after the command
};

// Word state runs on across span boundaries: "hel", "lo wor" and "ld" read as "hello world", so
// only h and w are raised. Positioned lines start afresh, which gives both "One" and "Two" in
// sentence mode. In the multi-line row the &#10; of the attribute is written back as a bare line
// feed, so the expected value needs an ordinary literal with \n.
TEST(ChangeCaseScene, ConvertsTextInPlaceKeepingStructureAndUndoesToTheBytes) {
  const SceneRow rows[] = {
      {"single text child", R"(<text id="t">hello world</text>)", "upper", R"(<text id="t">HELLO WORLD</text>)"},
      {"entities decoded and escaped again", R"(<text id="t">a &amp; b &lt;c&gt;</text>)", "upper",
       R"(<text id="t">A &amp; B &lt;C&gt;</text>)"},
      {"multi-line: attribute and each line",
       R"(<text id="t" data-norv-text="one two&#10;three"><tspan x="0" dy="0">one two</tspan><tspan x="0" dy="1em">three</tspan></text>)",
       "title",
       "<text id=\"t\" data-norv-text=\"One Two\nThree\">"
       R"(<tspan x="0" dy="0">One Two</tspan><tspan x="0" dy="1em">Three</tspan></text>)"},
      // Text beside runs is converted too, and a word split over a run
      // boundary stays one word.
      {"plain text beside a run", R"(<text id="t">hel<tspan fill="red">lo wor</tspan>ld</text>)", "title",
       R"(<text id="t">Hel<tspan fill="red">lo Wor</tspan>ld</text>)"},
      {"nested runs kept", R"(<text id="t"><tspan fill="red">ab <tspan font-weight="bold">cd</tspan></tspan></text>)",
       "upper", R"(<text id="t"><tspan fill="red">AB <tspan font-weight="bold">CD</tspan></tspan></text>)"},
      {"text path kept", R"(<text id="t"><textPath href="#p">on a path</textPath></text>)", "sentence",
       R"(<text id="t"><textPath href="#p">On a path</textPath></text>)"},
      {"positioned lines each on their own", R"(<text id="t"><tspan x="0" y="1">one</tspan><tspan x="0" y="2">two</tspan></text>)",
       "sentence", R"(<text id="t"><tspan x="0" y="1">One</tspan><tspan x="0" y="2">Two</tspan></text>)"},
      {"title child untouched", R"(<text id="t"><title>tip</title>go</text>)", "upper",
       R"(<text id="t"><title>tip</title>GO</text>)"},
  };
  for (const SceneRow& r : rows) {
    SCOPED_TRACE(r.name);
    EditFixture f(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg">)") + r.text + "</svg>");
    const std::string original = f.bytes();
    ASSERT_TRUE(change_case(f.scene, change_case_ids_of(f, {"t"}), r.mode));
    EXPECT_EQ(serialize_node(*find_element(f.scene.root(), "t", true)), r.want);
    ASSERT_EQ(f.scene.history().size(), 1u);
    EXPECT_EQ(f.scene.undoLabel(), "Change Case");
    // The whole document as edited, kept so that redo is compared with more than the one element.
    const std::string edited = f.bytes();
    f.scene.undo();
    EXPECT_EQ(f.bytes(), original);
    f.scene.redo();
    EXPECT_EQ(f.bytes(), edited);
  }
}

TEST(ChangeCaseScene, ListsChangedElementsOnlyAndRefusesWithoutEffect) {
  EditFixture f(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="r"/><text id="a">abc</text>)"
                R"(<text id="b">ABC</text><text id="c" data-norv-text="x"><tspan>x</tspan></text></svg>)");
  const std::string original = f.bytes();
  {
    // change_case_nodes works inside the caller's transaction, so the caller decides how it ends.
    // The rollback below must bring the bytes back and leave the history empty.
    Transaction tx(f.scene, "Change Case");
    std::vector<std::uint64_t> changed;
    EXPECT_TRUE(change_case_nodes(f.scene, change_case_ids_of(f, {"r", "a", "b", "c"}), "upper", tx, &changed));
    // The rect has no text and "b" is already upper case, so both are passed over without failing
    // the call. The ids that did change keep the order in which they were given.
    EXPECT_EQ(changed, change_case_ids_of(f, {"a", "c"}));
    tx.rollback();
  }
  EXPECT_EQ(f.bytes(), original);

  // Each id is tried alone, because one element that changes is enough for the command to succeed
  // on a list.
  EXPECT_FALSE(change_case(f.scene, change_case_ids_of(f, {"b"}), "upper"));      // already upper
  EXPECT_FALSE(change_case(f.scene, change_case_ids_of(f, {"a"}), "Upper"));      // not a mode
  EXPECT_FALSE(change_case(f.scene, change_case_ids_of(f, {"r"}), "upper"));      // no text element
  EXPECT_FALSE(change_case(f.scene, {}, "upper"));
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);
}

TEST(ChangeCaseScene, SetNodeTextReplacesAllChildren) {
  EditFixture f(R"(<svg xmlns="http://www.w3.org/2000/svg"><text id="t">a<tspan>b</tspan></text></svg>)");
  // The id stays valid while the children are replaced, so the node is looked up by it each time
  // instead of being held by pointer.
  const std::uint64_t t = change_case_ids_of(f, {"t"})[0];
  Transaction tx(f.scene, "x");
  // The text is passed unescaped; the "<" becomes an entity when the node is serialized.
  set_node_text(f.scene, tx, t, "1 < 2");
  EXPECT_EQ(serialize_node(*find_node(f.scene.root(), t)), R"(<text id="t">1 &lt; 2</text>)");
  set_node_text(f.scene, tx, t, "");
  EXPECT_EQ(serialize_node(*find_node(f.scene.root(), t)), R"(<text id="t"></text>)");
  set_node_text(f.scene, tx, 99999, "z");  // missing node: nothing
  std::string raw;
  collect_text(*find_node(f.scene.root(), t), raw);
  EXPECT_EQ(raw, "");
  tx.rollback();
  // Emptied so that the second reading stands alone. After the rollback the text is gathered from
  // the element and its span: "a" and "b" give "ab".
  raw.clear();
  collect_text(*find_node(f.scene.root(), t), raw);
  EXPECT_EQ(raw, "ab");
}

}  // namespace
}  // namespace svgscene
