/*
 * Exercises the work done inside a commit to keep linked elements in step. An area text puts its
 * frame rectangle on its own position and size, and a text that wraps around shapes is handed to a
 * reflow hook when one of them is touched or something is deleted. The resulting edits join the
 * step being committed, so one undo takes back both. Undo and redo replay the records without
 * running this work again. The hook is set globally, not per scene, so tests that install one must
 * clear it.
 */
#include "scene/core/upkeep.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

// Builds a text and a frame that name each other inside one group. The frame starts at 0, 0 with
// size 5 by 5, which matches no valid area used here, so a rewrite always shows. The element
// "other" stands outside the pair.
std::string area_doc(const std::string& area, const std::string& frame_tag = "rect",
                     const std::string& back = "t", const std::string& extra_text_attrs = "") {
  return R"(<svg><g id="layer"><text id="t" x="10" y="20" data-norv-area=")" + area +
         R"(" data-norv-area-shape="#frame")" + extra_text_attrs + R"(>Hi</text><)" + frame_tag +
         R"( id="frame" data-norv-area-text=")" + back + R"(" x="0" y="0" width="5" height="5"/></g><rect id="other"/></svg>)";
}

// Sets one attribute in one committed transaction.
void edit(Scene& s, std::string_view id, std::string_view name, std::optional<std::string_view> value) {
  Transaction tx(s, "Edit");
  tx.setAttr(nid_of(s, id), name, value);
  // The linked frame or wrapping text is brought up to date during this call, not by setAttr.
  tx.commit();
}

// Kept as attribute text, so comparisons also check how the numbers are written.
struct Frame {
  std::string x, y, w, h;
};
Frame frame_of(const Scene& s) {
  const Node& f = node_of(s, "frame");
  return {get_attr(f, "x"), get_attr(f, "y"), get_attr(f, "width"), get_attr(f, "height")};
}

TEST(AreaUpkeep, MovingTheTextPutsTheFrameOnItsAreaInTheSameStep) {
  const std::string doc = area_doc("200,100");
  Scene s(parse_document(doc));
  edit(s, "t", "x", "30");
  const Frame f = frame_of(s);
  // The frame sits half a unit inside the area on each side: 30 + 0.5, 20 + 0.5, 200 - 1 and 100 -
  // 1.
  EXPECT_EQ(f.x, "30.5");
  EXPECT_EQ(f.y, "20.5");
  EXPECT_EQ(f.w, "199");
  EXPECT_EQ(f.h, "99");
  EXPECT_EQ(s.history().size(), 1u);
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  s.redo();
  EXPECT_EQ(frame_of(s).x, "30.5");
}

TEST(AreaUpkeep, AreaValues) {
  struct Case {
    const char* area;
    bool updates;
    const char* w;
    const char* h;
  };
  // A comma must follow the first number directly. Space before a number is accepted, and so is
  // text after the second: 1e1x reads as 10 and gives 9. Sizes never drop below 1, so 0.5 - 1
  // becomes 1. Negative, infinite and NaN sizes are refused.
  const Case cases[] = {
      {"200,100", true, "199", "99"},   {"0.5,0.5", true, "1", "1"},  {" 12.5, 7", true, "11.5", "6"},
      {"200 100", false, "", ""},       {"200,", false, "", ""},      {"-5,10", false, "", ""},
      {"200 ,100", false, "", ""},      {"inf,5", false, "", ""},     {"nan,5", false, "", ""},
      {"1e2,1e1x", true, "99", "9"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(area_doc(c.area)));
    edit(s, "t", "x", "30");
    const Frame f = frame_of(s);
    if (c.updates) {
      EXPECT_EQ(f.w, c.w) << c.area;
      EXPECT_EQ(f.h, c.h) << c.area;
    } else {
      // A refused area leaves the whole frame alone: even x, which could be worked out from the
      // text, keeps its old value.
      EXPECT_EQ(f.x, "0") << c.area;
      EXPECT_EQ(f.w, "5") << c.area;
    }
  }
}

TEST(AreaUpkeep, FramesThatDoNotQualifyAreLeftAlone) {
  struct Case {
    const char* what;
    std::string doc;
  };
  // Each document breaks one condition: the frame is no rect, it names another text, or it has a
  // different parent.
  const Case cases[] = {
      {"path frame", area_doc("200,100", "path")},
      {"back-reference to another text", area_doc("200,100", "rect", "other-text")},
      {"frame in another group",
       R"(<svg><g><text id="t" x="10" data-norv-area="200,100" data-norv-area-shape="frame">a</text></g><rect id="frame" x="0" y="0" width="5" height="5"/></svg>)"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(c.doc));
    edit(s, "t", "x", "30");
    EXPECT_EQ(frame_of(s).x, "0") << c.what;
  }
  // An empty back-reference names no other text, so the frame still qualifies.
  Scene empty_back(parse_document(area_doc("200,100", "rect", "")));
  edit(empty_back, "t", "x", "30");
  EXPECT_EQ(frame_of(empty_back).x, "30.5");
}

TEST(AreaUpkeep, UntouchedPairsStayAsTheyAre) {
  const std::string doc = area_doc("200,100");
  Scene s(parse_document(doc));
  edit(s, "other", "x", "3");
  EXPECT_EQ(frame_of(s).x, "0");
  // Touching the frame itself brings it back.
  edit(s, "frame", "fill", "none");
  // The text is still at 10, so the frame goes to 10.5 although only its fill was edited.
  EXPECT_EQ(frame_of(s).x, "10.5");
  EXPECT_EQ(s.history().size(), 2u);
}

TEST(AreaUpkeep, TransformFollowsTheText) {
  Scene s(parse_document(area_doc("200,100", "rect", "t", R"x( transform="rotate(5)")x")));
  // The edit concerns x alone, yet the frame gets the transform too. Removing it from the text
  // later removes it from the frame instead of leaving an empty value.
  edit(s, "t", "x", "30");
  EXPECT_EQ(get_attr(node_of(s, "frame"), "transform"), "rotate(5)");
  edit(s, "t", "transform", std::nullopt);
  EXPECT_EQ(find_attr(node_of(s, "frame"), "transform"), nullptr);
}

TEST(AreaUpkeep, NearlyEqualNumbersAreNotRewritten) {
  // The frame's x is 0.0000001 away from 30 + 0.5. Rewriting it would add a second record to a
  // step that only changes a colour.
  const std::string doc =
      R"(<svg><text id="t" x="30" y="20" data-norv-area="200,100" data-norv-area-shape="frame">a</text><rect id="frame" x="30.5000001" y="20.5" width="199" height="99"/></svg>)";
  Scene s(parse_document(doc));
  Transaction tx(s, "Touch");
  tx.setAttr(nid_of(s, "t"), "fill", "red");
  tx.commit();
  ASSERT_EQ(s.history().size(), 1u);
  EXPECT_EQ(s.history().step(0).size(), 1u);  // only the fill
  EXPECT_EQ(get_attr(node_of(s, "frame"), "x"), "30.5000001");
}

// The scene skips the passes once it knows no text is linked; every way a
// linked text can appear again must end that.
TEST(AreaUpkeep, TextsThatBecomeLinkedAreNoticed) {
  Scene s(parse_document(
      R"(<svg><g id="layer"><text id="t" x="10" y="20">a</text><rect id="frame" x="0" y="0" width="5" height="5"/></g></svg>)"));
  // This commit looks for linked texts, finds none and lets the scene remember that.
  edit(s, "t", "fill", "red");
  EXPECT_TRUE(s.linkedTextsAbsent());
  {
    Transaction tx(s, "Make area text");
    tx.setAttr(nid_of(s, "t"), "data-norv-area", "50,40");
    tx.setAttr(nid_of(s, "t"), "data-norv-area-shape", "frame");
    tx.commit();
  }
  // Setting the attributes must cancel the remembered absence within the same commit: 50 - 1 = 49.
  EXPECT_EQ(frame_of(s).w, "49");

  // Removed, then brought back by undo: still kept in step.
  {
    Transaction tx(s, "Delete");
    tx.removeNode(nid_of(s, "t"));
    tx.commit();
  }
  edit(s, "frame", "fill", "blue");
  EXPECT_TRUE(s.linkedTextsAbsent());
  // The first undo takes back the blue fill, the second brings the text back. The replay must also
  // cancel the remembered absence, or the next edit would leave the frame behind.
  s.undo();
  s.undo();
  edit(s, "t", "x", "100");
  EXPECT_EQ(frame_of(s).x, "100.5");

  // Inserted as a new node.
  Scene fresh(parse_document(R"(<svg id="root"><rect id="frame" x="0" y="0" width="5" height="5"/></svg>)"));
  // Makes the scene note that it has no linked text before one is pasted in.
  edit(fresh, "frame", "fill", "red");
  Transaction tx(fresh, "Paste");
  tx.insertNode(nid_of(fresh, "root"), 0,
                test::fragment(R"(<text id="t" x="1" y="2" data-norv-area="10,10" data-norv-area-shape="frame"/>)"));
  tx.commit();
  EXPECT_EQ(get_attr(node_of(fresh, "frame"), "x"), "1.5");
}

TEST(AreaUpkeep, IsAreaTextNeedsBothAttributesOnAText) {
  Scene s(parse_document(
      R"(<svg><text id="a" data-norv-area="" data-norv-area-shape=""/><text id="b" data-norv-area="1,1"/><g id="c" data-norv-area="1,1" data-norv-area-shape="x"/></svg>)"));
  // Presence decides, not content: both attributes are empty here and still count.
  EXPECT_TRUE(is_area_text(node_of(s, "a")));
  EXPECT_FALSE(is_area_text(node_of(s, "b")));
  EXPECT_FALSE(is_area_text(node_of(s, "c")));
}

// ---------------------------------------------------------------------------
// Wrap pass
// ---------------------------------------------------------------------------

class WrapUpkeep : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook holds a pointer to this fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    set_area_wrap_reflow([this](Scene&, Transaction&, std::uint64_t nid) {
      calls_.push_back(nid);
      return true;
    });
  }
  void TearDown() override { set_area_wrap_reflow({}); }
  std::vector<std::uint64_t> calls_;
};

// The target list allows commas with or without spaces and an optional #. The target of w2 does
// not exist, and w3 lacks the area attribute, so it must never be reflowed.
constexpr const char* kWrapDoc =
    R"(<svg><g id="grp"><rect id="r1"/></g><circle id="c2"/><path id="p3"/><rect id="lonely"/>)"
    R"(<text id="w1" data-norv-area="100,50" data-norv-wrap-targets="r1, c2,#p3">a</text>)"
    R"(<text id="w2" data-norv-area="100,50" data-norv-wrap-targets="gone">b</text>)"
    R"(<text id="w3" data-norv-wrap-targets="r1">not an area text</text></svg>)";

TEST_F(WrapUpkeep, MovingATargetOrItsGroupReflowsEachWrappingTextOnce) {
  Scene s(parse_document(kWrapDoc));
  const auto w1 = nid_of(s, "w1");
  // p3 and r1 are named as targets; grp is not, but it contains r1 and so moves it.
  for (const char* id : {"p3", "grp", "r1"}) {
    calls_.clear();
    Transaction tx(s, "Move");
    tx.setAttr(nid_of(s, id), "x", "1");
    tx.setAttr(nid_of(s, "c2"), "x", "2");  // a second target of the same text
    tx.commit();
    EXPECT_EQ(calls_, std::vector<std::uint64_t>{w1}) << id;
  }
  calls_.clear();
  edit(s, "lonely", "x", "3");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(WrapUpkeep, DeletingAnythingReflowsTextsWithUnresolvedTargets) {
  Scene s(parse_document(kWrapDoc));
  {
    Transaction tx(s, "Delete");
    tx.removeNode(nid_of(s, "c2"));
    tx.commit();
  }
  // w1 has just lost c2, and the target of w2 was missing all along; both are called, in document
  // order. w3 is left out.
  EXPECT_EQ(calls_, (std::vector<std::uint64_t>{nid_of(s, "w1"), nid_of(s, "w2")}));
  calls_.clear();
  s.undo();
  s.redo();
  EXPECT_TRUE(calls_.empty());  // replay never runs the passes
}

TEST_F(WrapUpkeep, HookEditsJoinTheSameStep) {
  set_area_wrap_reflow([](Scene& scene, Transaction& tx, std::uint64_t nid) {
    tx.setAttr(nid, "data-lines", std::to_string(scene.history().size()));
    return true;
  });
  Scene s(parse_document(kWrapDoc));
  edit(s, "r1", "x", "5");
  EXPECT_EQ(s.history().size(), 1u);
  // The hook ran before the step entered the history, so it saw a size of 0.
  EXPECT_EQ(get_attr(node_of(s, "w1"), "data-lines"), "0");
  s.undo();
  EXPECT_EQ(text_of(s), kWrapDoc);
}

TEST(WrapUpkeepHook, WithoutHookNothingIsCalled) {
  set_area_wrap_reflow({});
  EXPECT_FALSE(has_area_wrap_reflow());
  int calls = 0;
  set_area_wrap_reflow([&](Scene&, Transaction&, std::uint64_t) { return ++calls > 0; });
  EXPECT_TRUE(has_area_wrap_reflow());
  // An empty function counts as no hook. The one removed refers to the local counter, so it must
  // not outlive this test.
  set_area_wrap_reflow({});
  Scene s(parse_document(kWrapDoc));
  edit(s, "r1", "x", "5");
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace svgscene
