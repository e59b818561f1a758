/*
 * Builds small SVG documents in memory, clips or releases parts of them, and compares the
 * resulting tree, attribute text, selection and undo label with fixed expectations. Making a mask
 * moves the topmost chosen element into a clipPath under defs and wraps the rest in a group that
 * refers to it. Releasing runs the other way and puts the shapes back where the group stood. Tests
 * that edit take a text snapshot first, since an undo has to reproduce it exactly, and refused
 * calls must leave nothing to undo.
 */
#include "scene/structure/clipping_mask.h"

#include <gtest/gtest.h>

#include "scene/core/geometry.h"
#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using ClippingMaskIds = std::vector<std::string>;

using test::nids;

TEST(ClipMake, CircleClipsTwoRects) {
  // The odd spacing in rotate( 5 ) is deliberate: the attribute has to come through the move
  // unchanged, not parsed and rewritten.
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="a" width="5" height="5"/><rect id="x"/><rect id="b" transform="rotate( 5 )"/><circle id="c" r="3" fill="red"/></g></svg>)~"));
  const std::string before = text_of(s);
  // The nids are passed top to bottom, yet the result follows document order: c, the last in the
  // document, becomes the clip shape, and the group takes the place of a, the bottom one. The
  // unselected x sat between a and b and so ends up above the group.
  const ClipMakeResult r = make_clip_mask(s, nids(s, {"c", "b", "a"}), "grp", "clip");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s), (ClippingMaskIds{"[defs]", "L"}));
  EXPECT_EQ(child_ids(s, "L"), (ClippingMaskIds{"[title]", "grp", "x"}));
  EXPECT_EQ(serialize_node(node_of(s, "grp")),
            R"~(<g id="grp" clip-path="url(#clip)" data-norv-mask="clip"><rect id="a" width="5" height="5"/><rect id="b" transform="rotate( 5 )"/></g>)~");
  EXPECT_EQ(serialize_node(node_of(s, "clip")),
            R"~(<clipPath id="clip" clipPathUnits="userSpaceOnUse"><circle id="c" r="3" fill="red"/></clipPath>)~");
  // The selection holds the new group alone; the clipPath is reported through r.clip but not
  // selected.
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{r.group});
  EXPECT_EQ(r.clip, nid_of(s, "clip"));
  EXPECT_EQ(s.undoLabel(), "Make mask");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(ClipMake, ExistingDefsAndElementsFromTransformedLayers) {
  Scene s(parse_document(
      R"~(<svg><defs id="d"><linearGradient id="lg"/></defs><g id="L1" transform="translate(10,0)"><title>1</title><rect id="a" width="5" height="5"/></g>)~"
      R"~(<g id="L2" transform="scale(2)"><title>2</title><rect id="b" width="5" height="5"/><circle id="c" r="3"/></g></svg>)~"));
  const std::string before = text_of(s);
  // Both page transforms must be read before the call, because it moves b and c to other parents.
  const Mat3 world_b = accumulated_transform(s.root(), nid_of(s, "b"));
  const Mat3 world_c = accumulated_transform(s.root(), nid_of(s, "c"));
  const ClipMakeResult r = make_clip_mask(s, nids(s, {"a", "b", "c"}), "grp", "clip");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "d"), (ClippingMaskIds{"lg", "clip"}));
  EXPECT_EQ(child_ids(s, "L1"), (ClippingMaskIds{"[title]", "grp"}));
  EXPECT_EQ(child_ids(s, "L2"), (ClippingMaskIds{"[title]"}));
  // b left a scaled layer for a translated one; c is drawn in the group's
  // space: both keep their place on the page.
  EXPECT_EQ(accumulated_transform(s.root(), nid_of(s, "b")), world_b);
  // The new value is the inverse of the new parent's transform times the old page transform:
  // translate(-10,0) times scale(2) gives matrix(2,0,0,2,-10,0).
  EXPECT_EQ(get_attr(node_of(s, "b"), "transform"), "matrix(2,0,0,2,-10,0)");
  // Walking up from c now passes through defs, which says nothing about where the shape is drawn.
  // With userSpaceOnUse it is drawn in the space of the group that refers to it, so the group's
  // transform is combined with c's own.
  EXPECT_EQ(mat_mul(accumulated_transform(s.root(), r.group), node_transform(node_of(s, "c"))), world_c);
  // Element a stays within L1, so it needs no compensation and gains no transform attribute.
  EXPECT_FALSE(find_attr_value(node_of(s, "a"), "transform").has_value());
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(ClipMake, LoneGroupMasksItsContentByItsTopChild) {
  Scene s(parse_document(
      R"~(<svg><g id="grp"><title>t</title><rect id="a"/><rect id="b"/><circle id="c"/></g><g id="one"><rect id="z"/></g></svg>)~"));
  // A single selected group stands for its children. The title is not counted and stays first, c
  // on top becomes the clip shape, and the new group is nested inside the selected one, which
  // keeps its id.
  const ClipMakeResult r = make_clip_mask(s, {nid_of(s, "grp")}, "m", "k");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "grp"), (ClippingMaskIds{"[title]", "m"}));
  EXPECT_EQ(child_ids(s, "m"), (ClippingMaskIds{"a", "b"}));
  EXPECT_EQ(child_ids(s, "k"), (ClippingMaskIds{"c"}));
  EXPECT_EQ(make_clip_mask(s, {nid_of(s, "one")}, "m2", "k2").error, "need >=2 selected elements");
  // Group m does hold two rectangles, but it already carries a clip-path and is refused with the
  // same message as a selection that is too short.
  EXPECT_EQ(make_clip_mask(s, {nid_of(s, "m")}, "m2", "k2").error, "need >=2 selected elements");
}

TEST(ClipMake, Refusals) {
  Scene s(parse_document(R"~(<svg><rect id="a"/></svg>)~"));
  EXPECT_EQ(make_clip_mask(s, {}, "g", "c").error, "need >=2 selected elements");
  // An nid that matches no node does not count, so this selection amounts to one element.
  EXPECT_EQ(make_clip_mask(s, {nid_of(s, "a"), 999}, "g", "c").error, "need >=2 selected elements");
  Scene top(parse_document(R"~(<svg id="root"><rect id="a"/></svg>)~"));
  // The root svg as bottom element has only the document above it.
  EXPECT_EQ(make_clip_mask(top, nids(top, {"root", "a"}), "g", "c").error, "no parent");
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(top.canUndo());
}

TEST(ClipRelease, BakesGroupTransformAndOrdersClipShapesFirst) {
  // The group has a transform, a title and a clipPath that also contains an XML comment, to show
  // what is carried out of the mask and what is left behind.
  Scene s(parse_document(
      R"~(<svg><defs><clipPath id="c1"><!--k--><circle id="c" r="3"/></clipPath></defs><g id="L"><title>1</title><rect id="before"/>)~"
      R"~(<g id="grp" transform="translate(5,5)" clip-path="url(#c1)"><title>t</title><rect id="r"/><path id="p" transform="scale(2)"/></g><rect id="after"/></g></svg>)~"));
  const std::string before = text_of(s);
  const CommandResult r = release_clip_mask(s, nid_of(s, "grp"));
  ASSERT_TRUE(r.ok) << r.error;
  // The released nodes fill the group's old slot between before and after. The clip shape comes
  // first and is therefore painted beneath the content; the group's title goes away with the
  // group.
  EXPECT_EQ(child_ids(s, "L"), (ClippingMaskIds{"[title]", "before", "c", "r", "p", "after"}));
  EXPECT_EQ(get_attr(node_of(s, "r"), "transform"), "matrix(1,0,0,1,5,5)");
  EXPECT_EQ(get_attr(node_of(s, "c"), "transform"), "matrix(1,0,0,1,5,5)");
  // The group's matrix is applied on the left of the child's own: translate(5,5) times scale(2)
  // gives matrix(2,0,0,2,5,5). The opposite order would double the offset to 10,10.
  EXPECT_EQ(get_attr(node_of(s, "p"), "transform"), "matrix(2,0,0,2,5,5)");
  // An nid of 0 means that no element has this id. The group was the one user of c1, so the
  // clipPath is removed with it.
  EXPECT_EQ(nid_of(s, "c1"), 0u);
  EXPECT_EQ(r.nids, nids(s, {"c", "r", "p"}));
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Release mask");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(ClipRelease, UntransformedGroupAndMissingClipPath) {
  Scene s(parse_document(
      R"~(<svg><g id="grp" clip-path="url(#nothing)"><rect id="r" transform="rotate( 3 )"/></g></svg>)~"));
  const CommandResult r = release_clip_mask(s, nid_of(s, "grp"));
  ASSERT_TRUE(r.ok) << r.error;
  // A reference that leads nowhere is no error: the content is still released. Without a group
  // transform there is nothing to bake in, so the rectangle's transform text stays as written.
  EXPECT_EQ(text_of(s), R"~(<svg><rect id="r" transform="rotate( 3 )"/></svg>)~");
}

TEST(ClipRelease, SharedClipPathStaysAndCopiesAreReleased) {
  Scene s(parse_document(
      R"~(<svg><defs><clipPath id="c1"><circle id="c" r="3"/></clipPath></defs>)~"
      R"~(<g id="grp" clip-path="url(#c1)"><rect id="r"/></g><rect id="other" style="clip-path: url(#c1)"/></svg>)~"));
  const std::string before = text_of(s);
  int n = 0;
  // Shapes of a clipPath that is still in use have to be copied, and the copies need new ids,
  // which this generator supplies. The remaining user refers to c1 from a style property rather
  // than an attribute, and that counts as a use too.
  const CommandResult r = release_clip_mask(s, nid_of(s, "grp"), [&] { return "fresh" + std::to_string(++n); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "c1"), (ClippingMaskIds{"c"}));
  EXPECT_EQ(child_ids(s), (ClippingMaskIds{"[defs]", "fresh1", "r", "other"}));
  EXPECT_EQ(serialize_node(node_of(s, "fresh1")), R"~(<circle id="fresh1" r="3"/>)~");
  EXPECT_EQ(r.nids, nids(s, {"fresh1", "r"}));
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(ClipRelease, ClipPathSharedByTwoMaskedGroupsStaysUntilTheLastRelease) {
  Scene s(parse_document(
      R"~(<svg><defs><clipPath id="c1"><circle id="c" r="3"/></clipPath></defs>)~"
      R"~(<g id="g1" clip-path="url(#c1)"><rect id="r1"/></g><g id="g2" clip-path="url(#c1)"><rect id="r2"/></g></svg>)~"));
  const std::string before = text_of(s);
  // While g2 still refers to c1, this release hands out a copy and leaves the original circle in
  // place.
  ASSERT_TRUE(release_clip_mask(s, nid_of(s, "g1"), [] { return std::string("copy"); }).ok);
  EXPECT_EQ(child_ids(s, "c1"), (ClippingMaskIds{"c"}));
  const std::string after_first = text_of(s);
  // The second group was the last user: its release takes the clipPath away.
  const CommandResult r = release_clip_mask(s, nid_of(s, "g2"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(nid_of(s, "c1"), 0u);
  // This time the original circle is moved out under its own id, so no id generator is passed.
  EXPECT_EQ(r.nids, nids(s, {"c", "r2"}));
  s.undo();
  EXPECT_EQ(text_of(s), after_first);
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(ClipRelease, Refusals) {
  Scene s(parse_document(R"~(<svg><rect id="r"/><g id="plain"/><g id="top" clip-path="url(#x)"/></svg>)~"));
  EXPECT_EQ(release_clip_mask(s, nid_of(s, "r")).error, "not a <g>");
  EXPECT_EQ(release_clip_mask(s, 999).error, "not a <g>");
  EXPECT_EQ(release_clip_mask(s, nid_of(s, "plain")).error, "no clip-path");
  // Here the group is the document element, so there is no parent element to receive the released
  // shapes.
  Scene top(parse_document(R"~(<g id="top" clip-path="url(#x)"><rect/></g>)~"));
  EXPECT_EQ(release_clip_mask(top, nid_of(top, "top")).error, "no parent");
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(top.canUndo());
}

TEST(ClipCaps, Table) {
  Scene s(parse_document(
      R"~(<svg><path id="p"/><rect id="r"/><g id="masked" clip-path="url(#c)"/><g id="titled"><title>t</title><path/></g>)~"
      R"~(<g id="two"><path/><path/></g></svg>)~"));
  struct Case {
    std::vector<std::uint64_t> sel;
    bool make;
    bool release;
  };
  // A masked group can be released but not masked again. The titled group has one drawable child
  // once its title is set aside, and 999 matches nothing, so both fall short of the two elements
  // that making a mask needs.
  const Case cases[] = {
      {nids(s, {"p", "r"}), true, false},     {nids(s, {"masked"}), false, true},
      {nids(s, {"titled"}), false, false},    {nids(s, {"p"}), false, false},
      {nids(s, {"two"}), true, false},        {{nid_of(s, "p"), 999}, false, false},
  };
  for (const Case& k : cases) {
    const ClipCaps c = clip_mask_caps(s, k.sel);
    EXPECT_EQ(c.make, k.make);
    EXPECT_EQ(c.release, k.release);
  }
}

}  // namespace
}  // namespace svgscene
