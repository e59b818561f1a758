/*
 * Covers the commands that make, adjust and release a blend, plus the queries and the move helper
 * related to them. Making a blend gathers key shapes into a new group and fills in steps; setting
 * the count rebuilds those steps; releasing drops the steps and puts the keys back in the group's
 * place. A key that changes parent gets a rewritten transform so that it stays where it was drawn.
 * Successful commands set the selection and an undo label, while refused ones leave the text,
 * history and selection as they were.
 */
#include "scene/structure/blend.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "scene/structure/blend_interpolation.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using BlendIds = std::vector<std::string>;
using Nids = std::vector<std::uint64_t>;

// Copies of the generator share one allocator, so the group and its steps draw from a single run
// of ids: the group takes svg_1 and the first step svg_2.
IdGenerator blend_ids_of(Scene& s) {
  auto alloc = std::make_shared<IdAllocator>(s);
  return [alloc] { return alloc->next(); };
}

// Element children of a node: ids, "step" for steps.
BlendIds blend_layout(const Scene& s, std::string_view id) {
  BlendIds out;
  for (const Node& c : node_of(s, id).children)
    if (c.is_element()) out.push_back(is_blend_step(c) ? "step" : get_attr(c, "id"));
  return out;
}

// "below" has no size and so cannot be a key. "far" has no offset of its own and is drawn at x 100
// only because of its layer, which makes a lost parent transform visible.
constexpr const char* kTwoLayers =
    R"~(<svg><g id="L1"><title>1</title><rect id="below"/><circle id="c" cx="5" cy="5" r="5" transform="rotate(45)"/><rect id="r" x="20" width="10" height="10"/></g>)~"
    R"~(<g id="L2" transform="translate(100,0)"><title>2</title><rect id="far" width="10" height="10"/></g></svg>)~";

// The keys are passed as r, c but ordered as in the document, so c comes first and the group takes
// c's place, right after "below".
TEST(BlendMake, KeysInDocumentOrderTakeTheFirstKeysPlace) {
  Scene s(parse_document(kTwoLayers));
  const BlendResult r = blend_make(s, {nid_of(s, "r"), nid_of(s, "c")}, blend_ids_of(s), 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.steps, 2);
  // `steps` is the number per pair and `count` the total made; they agree here because two keys
  // form a single pair.
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.nids, Nids{r.group});
  EXPECT_EQ(s.selection_, Nids{r.group});
  EXPECT_EQ(s.undoLabel(), "Make Blend");
  EXPECT_EQ(child_ids(s, "L1"), (BlendIds{"[title]", "below", "svg_1"}));
  EXPECT_EQ(blend_layout(s, "svg_1"), (BlendIds{"c", "step", "step", "r"}));
  const Node& g = node_of(s, "svg_1");
  // The match runs up to the closing bracket, so it also shows that the new group has no transform
  // of its own.
  EXPECT_TRUE(serialize_node(g).starts_with(R"~(<g id="svg_1" data-norv-blendobj="1" data-norv-blendobj-steps="2">)~"))
      << serialize_node(g);
  // Keys that share a parent keep their transform text.
  EXPECT_EQ(get_attr(node_of(s, "c"), "transform"), "rotate(45)");
  EXPECT_EQ(get_attr(g.children[1], "id"), "svg_2");
}

TEST(BlendMake, ThreeKeysTwoSteps) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="a" width="10" height="10"/><rect id="b" x="20" width="10" height="10"/><rect id="c" x="40" width="10" height="10"/></g></svg>)~"));
  const BlendResult r = blend_make(s, {nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")}, blend_ids_of(s), 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(blend_layout(s, "svg_1"), (BlendIds{"a", "step", "step", "b", "step", "step", "c"}));
}

// The group is created in the first layer, where r is. Moving "far" there loses the second layer's
// shift of 100, so the shift is written into its own transform, while r stays in its layer and
// needs none.
TEST(BlendMake, KeyFromAnotherLayerKeepsItsPlaceOnTheCanvas) {
  Scene s(parse_document(kTwoLayers));
  const std::string far_before = get_attr(node_of(s, "far"), "transform");
  ASSERT_TRUE(blend_make(s, {nid_of(s, "far"), nid_of(s, "r")}, blend_ids_of(s), 1).ok);
  EXPECT_EQ(blend_layout(s, "svg_1"), (BlendIds{"r", "step", "far"}));
  EXPECT_EQ(far_before, "");
  EXPECT_EQ(get_attr(node_of(s, "far"), "transform"), "matrix(1,0,0,1,100,0)");
  EXPECT_EQ(get_attr(node_of(s, "r"), "transform"), "");
  // The step sits between the keys as drawn: x from 20 to 100 at t = 0.5.
  const Node& step = node_of(s, "svg_1").children[1];
  EXPECT_EQ(get_attr(step, "d"), "M 60 0 L 70 0 L 70 10 L 60 10 Z");
  // Creating the group, moving both keys and adding the step must form one undo step, since a
  // single undo has to bring back the original text.
  s.undo();
  EXPECT_EQ(text_of(s), std::string(kTwoLayers));
}

// The count is limited to 1 through 256, so 0 and -5 become 1 and 1000 becomes 256. The attribute
// stores the limited value, so a later read agrees with the steps really present.
TEST(BlendMake, StepCountIsClamped) {
  for (auto [asked, used] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {1000, 256}, {7, 7}}) {
    Scene s(parse_document(kTwoLayers));
    const BlendResult r = blend_make(s, {nid_of(s, "r"), nid_of(s, "below"), nid_of(s, "c")}, blend_ids_of(s), asked);
    ASSERT_TRUE(r.ok) << asked;
    EXPECT_EQ(r.steps, used);
    // "below" has no size: not blendable, left where it was.
    EXPECT_EQ(r.count, used);
    EXPECT_EQ(get_attr(node_of(s, "svg_1"), "data-norv-blendobj-steps"), std::to_string(used));
  }
}

// Covers two kinds of refusal: too few usable keys, where the rectangle inside the group "g" does
// not count, and a failure found only while building the steps. In both the group id stays 0 and
// the earlier selection survives.
TEST(BlendMake, Refusals) {
  const std::string doc =
      R"~(<svg><g id="L"><title>1</title><rect id="a" width="10" height="10"/><g id="g"><rect width="1" height="1"/></g><path id="dot" d="M5 5"/><text id="t">x</text></g></svg>)~";
  Scene s(parse_document(doc));
  s.selection_ = {nid_of(s, "a")};
  // One blendable key with a group, a text, an unknown id.
  EXPECT_FALSE(blend_make(s, {nid_of(s, "a"), nid_of(s, "g"), nid_of(s, "t"), 987654}, blend_ids_of(s), 3).ok);
  // Two keys, but a lone move cannot be interpolated: rolled back.
  const BlendResult r = blend_make(s, {nid_of(s, "a"), nid_of(s, "dot")}, blend_ids_of(s), 3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.group, 0u);
  EXPECT_TRUE(r.nids.empty());
  EXPECT_EQ(text_of(s), doc);
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(s.selection_, Nids{nid_of(s, "a")});
}

// b1 carries a transform, a scaled key and an existing step, while b2 has none of these and no
// stored step count. "top" is an unsized plain rectangle used as a selected object that is not a
// blend.
constexpr const char* kTwoBlends =
    R"~(<svg><g id="L"><title>1</title>)~"
    R"~(<g id="b1" data-norv-blendobj="1" data-norv-blendobj-steps="1" transform="translate(10,20)"><rect id="a" width="10" height="10"/><path d="M0 0" data-norv-blendobj-step="1"/><rect id="b" x="20" width="10" height="10" transform="scale(2)"/></g>)~"
    R"~(<g id="b2" data-norv-blendobj="1"><rect id="c" width="10" height="10"/><rect id="d" x="20" width="10" height="10"/></g>)~"
    R"~(<rect id="top"/></g></svg>)~";

// First means first in the selection, not in the document: b2 is listed before b1 and is changed,
// although b1 comes earlier in the markup. "top" is passed over.
TEST(BlendSetSteps, ChangesOnlyTheFirstSelectedBlend) {
  Scene s(parse_document(kTwoBlends));
  const BlendResult r = blend_set_steps(s, {nid_of(s, "top"), nid_of(s, "b2"), nid_of(s, "b1")}, blend_ids_of(s), 3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.group, nid_of(s, "b2"));
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(s.undoLabel(), "Blend Options");
  EXPECT_EQ(blend_layout(s, "b2"), (BlendIds{"c", "step", "step", "step", "d"}));
  EXPECT_EQ(get_attr(node_of(s, "b2"), "data-norv-blendobj-steps"), "3");
  EXPECT_EQ(blend_layout(s, "b1"), (BlendIds{"a", "step", "b"}));
  EXPECT_FALSE(blend_set_steps(s, {nid_of(s, "top")}, blend_ids_of(s), 3).ok);
}

// Unlike making a blend, changing the count does not need two keys. The blend exists, so the call
// succeeds with a count of 0 and clears the leftover step.
TEST(BlendSetSteps, OneKeyLeftRemovesTheStepsAndSucceeds) {
  Scene s(parse_document(
      R"~(<svg><g id="b" data-norv-blendobj="1"><rect id="a" width="1" height="1"/><path data-norv-blendobj-step="1" d="M0 0"/></g></svg>)~"));
  const BlendResult r = blend_set_steps(s, {nid_of(s, "b")}, blend_ids_of(s), 5);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(blend_layout(s, "b"), BlendIds{"a"});
}

TEST(BlendRelease, KeysTakeTheGroupsPlaceAndItsTransform) {
  Scene s(parse_document(kTwoBlends));
  const BlendResult r = blend_release(s, {nid_of(s, "b2"), nid_of(s, "top"), nid_of(s, "b1")});
  ASSERT_TRUE(r.ok);
  // The count covers released keys, two from each blend; the step in b1 is deleted and not
  // counted.
  EXPECT_EQ(r.count, 4);
  const Nids keys{nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c"), nid_of(s, "d")};
  // The keys come back in document order even though b2 was selected before b1, and the selection
  // follows the same order.
  EXPECT_EQ(r.nids, keys);
  EXPECT_EQ(s.selection_, keys);
  EXPECT_EQ(s.undoLabel(), "Release Blend");
  EXPECT_EQ(child_ids(s, "L"), (BlendIds{"[title]", "a", "b", "c", "d", "top"}));
  EXPECT_EQ(get_attr(node_of(s, "a"), "transform"), "matrix(1,0,0,1,10,20)");
  // The group's matrix is applied outside the key's own: translate(10,20) after scale(2) keeps the
  // offset at 10,20 and does not double it.
  EXPECT_EQ(get_attr(node_of(s, "b"), "transform"), "matrix(2,0,0,2,10,20)");
  EXPECT_EQ(get_attr(node_of(s, "c"), "transform"), "");
  s.undo();
  EXPECT_EQ(text_of(s), std::string(kTwoBlends));
}

// A plain rectangle is refused at once. A blend without keys would disappear completely if
// released, so that attempt must leave the document text intact.
TEST(BlendRelease, NothingToRelease) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="r"/><g id="b" data-norv-blendobj="1"><path data-norv-blendobj-step="1" d="M0 0"/></g></g></svg>)~"));
  const std::string before = text_of(s);
  EXPECT_FALSE(blend_release(s, {nid_of(s, "r")}).ok);
  // A blend holding only steps releases no key: rolled back.
  EXPECT_FALSE(blend_release(s, {nid_of(s, "b")}).ok);
  EXPECT_EQ(text_of(s), before);
  EXPECT_FALSE(s.canUndo());
}

// A missing or unreadable count means 8, fractions are cut off so 12.7 gives 12, and the result is
// held to 1 through 256. The answer -1 means the element is not a blend: it needs a non-empty
// marker and must be a group.
TEST(BlendQueries, StepsOfAndCaps) {
  const std::vector<std::pair<const char*, int>> cases = {
      {R"~(<g id="x" data-norv-blendobj="1"/>)~", 8},
      {R"~(<g id="x" data-norv-blendobj="1" data-norv-blendobj-steps="12.7"/>)~", 12},
      {R"~(<g id="x" data-norv-blendobj="1" data-norv-blendobj-steps="0"/>)~", 1},
      {R"~(<g id="x" data-norv-blendobj="1" data-norv-blendobj-steps=" 999"/>)~", 256},
      {R"~(<g id="x" data-norv-blendobj="1" data-norv-blendobj-steps="abc"/>)~", 8},
      {R"~(<g id="x" data-norv-blendobj="1" data-norv-blendobj-steps="-3"/>)~", 1},
      {R"~(<g id="x" data-norv-blendobj="" data-norv-blendobj-steps="3"/>)~", -1},
      {R"~(<path id="x" data-norv-blendobj="1"/>)~", -1},
  };
  for (const auto& [markup, want] : cases) {
    Scene s(parse_document(std::string("<svg>") + markup + "</svg>"));
    EXPECT_EQ(blend_steps_of(node_of(s, "x")), want) << markup;
  }
  Scene s(parse_document(kTwoBlends));
  // Shapes already inside blends still count as keys, so a and d are enough. In the next call just
  // a remains, because "top" has no size and b1 is a group.
  EXPECT_TRUE(blend_can_make(s, {nid_of(s, "a"), nid_of(s, "top"), nid_of(s, "d")}));
  EXPECT_FALSE(blend_can_make(s, {nid_of(s, "a"), nid_of(s, "top"), nid_of(s, "b1")}));
  // The first blend in selection order is returned, and 0 stands for none.
  EXPECT_EQ(find_selected_blend(s, {nid_of(s, "a"), nid_of(s, "b2"), nid_of(s, "b1")}), nid_of(s, "b2"));
  EXPECT_EQ(find_selected_blend(s, {nid_of(s, "a")}), 0u);
}

// For "back" the drawn offset is 0.1 + 10 = 10.1 and 20, exactly what C supplies, so nothing is
// left to write and the attribute is removed rather than left empty. A and B differ by about
// 1e-13, too little to justify rewriting rotate(10). An unknown node id is ignored.
TEST(MoveNodeKeepAppearance, RewritesOnlyWhatIsNeeded) {
  Scene s(parse_document(
      R"~(<svg><g id="A" transform="translate(0.1,0)"><rect id="same" transform="rotate(10)"/><rect id="back" transform="translate(10,20)"/><rect id="flat"/></g>)~"
      R"~(<g id="B" transform="translate(0.1000000000001,0)"/><g id="C" transform="translate(10.1,20)"/><g id="Z" transform="scale(0)"/></svg>)~"));
  Transaction tx(s, "Move");
  // Rounding noise between the two spaces keeps the text as written.
  move_node_keep_appearance(s, tx, nid_of(s, "same"), nid_of(s, "B"), 0);
  // The new space cancels the old matrix: the transform goes.
  move_node_keep_appearance(s, tx, nid_of(s, "back"), nid_of(s, "C"), 0);
  // A space that cannot be inverted: moved as it is.
  move_node_keep_appearance(s, tx, nid_of(s, "flat"), nid_of(s, "Z"), 0);
  move_node_keep_appearance(s, tx, 987654, nid_of(s, "Z"), 0);
  tx.commit();
  EXPECT_EQ(child_ids(s, "B"), BlendIds{"same"});
  EXPECT_EQ(get_attr(node_of(s, "same"), "transform"), "rotate(10)");
  EXPECT_EQ(child_ids(s, "C"), BlendIds{"back"});
  EXPECT_EQ(find_attr(node_of(s, "back"), "transform"), nullptr);
  EXPECT_EQ(child_ids(s, "Z"), BlendIds{"flat"});
  EXPECT_EQ(find_attr(node_of(s, "flat"), "transform"), nullptr);
}

}  // namespace
}  // namespace svgscene
