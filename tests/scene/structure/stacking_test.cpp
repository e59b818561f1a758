/*
 * Checks the commands that change painting order among siblings, where a later child is painted on
 * top. The one-step moves treat the selection as a set, while move_to_top and send_to_back follow
 * the order of the given list. Results are read through child_ids, which leaves out white space
 * and comments, and the history shows whether a step was recorded.
 */
#include "scene/structure/stacking.h"

#include <gtest/gtest.h>

#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::text_of;

using StackingIds = std::vector<std::string>;

using test::nids;

// White space between the rects makes sure that a step passes the next element and not merely the
// next node.
constexpr const char* kFour = R"~(<svg><g id="p"> <rect id="a"/> <rect id="b"/> <rect id="c"/> <rect id="d"/> </g></svg>)~";

TEST(Stacking, StepsMoveSelectedRunsAsBlocks) {
  struct Case {
    bool up;
    std::initializer_list<const char*> sel;
    StackingIds want;
  };
  // Moving b and c up lets d pass beneath both, so the pair stays together. The third row gives
  // the ids reversed with the same result.
  const Case cases[] = {
      {true, {"b", "c"}, {"a", "d", "b", "c"}},
      {false, {"b", "c"}, {"b", "c", "a", "d"}},
      {true, {"c", "b"}, {"a", "d", "b", "c"}},
      {true, {"d", "b"}, {"a", "c", "b", "d"}},  // d already on top: only b moves
      {false, {"a"}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(kFour));
    const bool changed = move_one_step(s, nids(s, c.sel), c.up);
    EXPECT_EQ(child_ids(s, "p"), c.want);
    // The return value and the history have to agree with the visible order: no move, no undo
    // step.
    EXPECT_EQ(changed, c.want != StackingIds({"a", "b", "c", "d"}));
    EXPECT_EQ(s.canUndo(), changed);
  }
}

TEST(Stacking, FixedChildrenAreNeverPassed) {
  Scene s(parse_document(R"~(<svg><g id="p"><title/><!--c--><defs id="df"/><rect id="a"/><rect id="b"/></g></svg>)~"));
  EXPECT_TRUE(send_to_back(s, nids(s, {"b"})));
  // The title, the comment and the defs form a fixed front, so the back is the place just after
  // them.
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"[title]", "df", "b", "a"}));
  // Already the lowest movable child, b has nowhere to go. The label below is therefore still that
  // of the earlier command.
  EXPECT_FALSE(move_down(s, nids(s, {"b"})));
  EXPECT_EQ(s.undoLabel(), "Send to Back");
}

TEST(Stacking, MoveToTopRecordsEvenWithoutChange) {
  Scene last(parse_document(R"~(<svg><g><rect id="a"/> <rect id="d"/></g></svg>)~"));
  const std::string before = text_of(last);
  EXPECT_TRUE(move_to_top(last, nids(last, {"d"})));
  EXPECT_EQ(text_of(last), before);
  EXPECT_TRUE(last.canUndo());

  Scene s(parse_document(kFour));
  EXPECT_TRUE(move_to_top(s, nids(s, {"d"})));  // past the trailing white space
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"a", "b", "c", "d"}));
  // The list order decides: the first id ends on top.
  EXPECT_TRUE(move_to_top(s, nids(s, {"b", "a"})));
  // b goes to the top first and a is placed under it, giving c, d, a, b.
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"c", "d", "a", "b"}));
  EXPECT_EQ(s.undoLabel(), "Move to top");
  EXPECT_FALSE(move_to_top(s, {123456}));
  // Two steps, for d and for b with a; the unknown nid recorded none.
  EXPECT_EQ(s.history().size(), 2u);
}

TEST(Stacking, SendToBackKeepsListOrder) {
  Scene s(parse_document(kFour));
  EXPECT_TRUE(send_to_back(s, nids(s, {"c", "d"})));
  // The first listed id ends lowest, so c and d keep their list order.
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"c", "d", "a", "b"}));
}

TEST(Stacking, ReorderStopsWhenNothingMoves) {
  Scene s(parse_document(kFour));
  // Three steps bring a past b, c and d; the remaining two find nothing to pass. The whole run is
  // one history entry.
  EXPECT_TRUE(reorder_steps(s, nids(s, {"a"}), true, 5));
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"b", "c", "d", "a"}));
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(s.undoLabel(), "Reorder");
  EXPECT_FALSE(reorder_steps(s, nids(s, {"a"}), true, 0));
  EXPECT_FALSE(reorder_steps(s, {}, true, 3));
  EXPECT_FALSE(move_up(s, {}));
  EXPECT_EQ(s.history().size(), 1u);
}

TEST(Stacking, EachNodeMovesWithinItsOwnParent) {
  Scene s(parse_document(R"~(<svg><g id="p"><rect id="a"/><rect id="b"/></g><g id="q"><rect id="x"/><rect id="y"/></g></svg>)~"));
  EXPECT_TRUE(move_up(s, nids(s, {"a", "x"})));
  EXPECT_EQ(child_ids(s, "p"), (StackingIds{"b", "a"}));
  EXPECT_EQ(child_ids(s, "q"), (StackingIds{"y", "x"}));
  // The index numbers nodes in document order from the root at 0, so b, now before a, has the
  // smaller number.
  const auto index = document_order_index(s);
  EXPECT_EQ(index.at(s.root().nid), 0u);
  EXPECT_LT(index.at(nid_of(s, "b")), index.at(nid_of(s, "a")));
}

}  // namespace
}  // namespace svgscene
