/*
 * Checks the commands that draw eight crop marks round a box, find them again and release them.
 * Each test parses a small SVG into a Scene, runs a command, then reads back the result struct,
 * the node tree, the serialized text and the undo history. The marks live in one group that
 * carries a data-norv-crop-marks attribute, and the lookup, membership and release calls all
 * depend on that marker. Refused input must leave both the text and the history as they were.
 */
#include "scene/structure/crop_marks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using CropMarksIds = std::vector<std::string>;

// The returned function owns the allocator through a shared_ptr, so it may outlive this call, and
// copies of it draw from one sequence instead of repeating ids.
IdGenerator crop_marks_ids_of(Scene& s) {
  auto alloc = std::make_shared<IdAllocator>(s);
  return [alloc] { return alloc->next(); };
}

// L2 is the top-most ordinary layer even though two groups follow it: "plain" has no title, and
// the last one is the guides layer. Its scale(2) lets a test see whether coordinates get converted
// into the layer's own space.
constexpr const char* kLayers =
    R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="L1"><title>1</title><rect id="r"/></g><g id="L2" transform="scale(2)"><title>2</title></g>)~"
    R"~(<g id="plain"/><g id="norv_guides_layer"><title>Guides</title></g></svg>)~";

TEST(CropMarks, CoordinatesAroundTheBox) {
  Scene s(parse_document(kLayers));
  // The selected rect sits in L1 while the marks go to L2, so the selection neither picks the
  // layer nor gets changed by the command.
  s.selection_ = {nid_of(s, "r")};
  const CropMarksResult r = make_crop_marks(s, Rect{10, 20, 110, 70}, crop_marks_ids_of(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.marks, 8);
  EXPECT_FALSE(r.replaced);
  // One entry for the group, which comes first, and then one for each of its eight lines in child
  // order.
  ASSERT_EQ(r.nids.size(), 9u);
  EXPECT_EQ(r.nids[0], r.group_nid);
  EXPECT_EQ(s.undoLabel(), "Make Crop Marks");
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "r")});
  // The top-most layer receives the marks, without regard to its transform.
  EXPECT_EQ(child_ids(s, "L2"), (CropMarksIds{"[title]", "svg_1"}));
  const Node& g = node_of(s, "svg_1");
  // Each mark starts 3 units outside the box and is 18 long, so it spans 21 to 3 units from the
  // edge. For the left edge at x=10 that is 10-21=-11 to 10-3=7, and for the right edge 110+3=113
  // to 110+21=131. Corners run top-left, top-right, bottom-left, bottom-right, with the horizontal
  // line before the vertical one.
  const std::vector<std::array<const char*, 4>> want = {
      {"-11", "20", "7", "20"},   {"10", "-1", "10", "17"},  {"113", "20", "131", "20"}, {"110", "-1", "110", "17"},
      {"-11", "70", "7", "70"},   {"10", "73", "10", "91"},  {"113", "70", "131", "70"}, {"110", "73", "110", "91"},
  };
  std::size_t i = 0;
  for (const Node& c : g.children) {
    // Stops the test before want is indexed past its end if more than eight children turn up.
    ASSERT_LT(i, want.size());
    EXPECT_EQ(find_node(s.root(), r.nids[i + 1]), &c);
    EXPECT_EQ(get_attr(c, "x1"), want[i][0]) << i;
    EXPECT_EQ(get_attr(c, "y1"), want[i][1]) << i;
    EXPECT_EQ(get_attr(c, "x2"), want[i][2]) << i;
    EXPECT_EQ(get_attr(c, "y2"), want[i][3]) << i;
    ++i;
  }
  EXPECT_EQ(i, 8u);
  // The group takes its id before its lines do: it is svg_1, so the first line is svg_2.
  EXPECT_EQ(serialize_node(g.children[0]),
            R"~(<line x1="-11" y1="20" x2="7" y2="20" fill="none" stroke="#000000" stroke-width="0.3" id="svg_2"/>)~");
  EXPECT_TRUE(serialize_node(g).starts_with(R"~(<g id="svg_1" data-norv-crop-marks="1">)~"));
  EXPECT_TRUE(serialize_node(g).ends_with("</g>"));
}

TEST(CropMarks, MakingAgainReplacesTheSetInOneStep) {
  Scene s(parse_document(kLayers));
  ASSERT_TRUE(make_crop_marks(s, Rect{0, 0, 10, 0}, crop_marks_ids_of(s)).ok);  // a flat box is fine
  const std::string once = text_of(s);
  // The box differs from the first one, so the undo below can only match the saved text if the old
  // set really comes back.
  const CropMarksResult r = make_crop_marks(s, Rect{0, 0, 5, 5}, crop_marks_ids_of(s));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.replaced);
  EXPECT_EQ(child_ids(s, "L2"), (CropMarksIds{"[title]", get_attr(*find_node(s.root(), r.group_nid), "id")}));
  // Removing the old set and adding the new one share a single history entry, so two calls give
  // two entries and one undo swaps the sets back.
  EXPECT_EQ(s.history().size(), 2u);
  s.undo();
  EXPECT_EQ(text_of(s), once);
}

TEST(CropMarks, ReceiverIsTheRootWithoutAnOrdinaryLayer) {
  Scene s(parse_document(
      R"~(<svg><g id="norv_guides_layer"><title>G</title></g><g data-norv-guides-layer="1"><title>G</title></g><g data-norv-crop-marks="1"><title>old</title></g></svg>)~"));
  // None of the three titled groups counts as a layer: the first is a guides layer by id, the
  // second by attribute, and the third is an old set of marks. The new group therefore lands
  // directly under the svg element, and three children remain because the old set is gone.
  const CropMarksResult r = make_crop_marks(s, Rect{0, 0, 1, 1}, {});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.replaced);
  const Node& svg = *scene_svg_root(s);
  ASSERT_EQ(svg.children.size(), 3u);
  EXPECT_EQ(svg.children.back().nid, r.group_nid);
  // No generator: no ids anywhere, the marker comes first.
  EXPECT_TRUE(serialize_node(svg.children.back()).starts_with(R"~(<g data-norv-crop-marks="1"><line x1="-21")~"));
  EXPECT_EQ(get_attr(svg.children.back().children[0], "id"), "");
}

TEST(CropMarks, RefusedBoxesChangeNothing) {
  Scene s(parse_document(kLayers));
  const double nan = std::nan("");
  // A maximum below its minimum, a NaN and an infinite edge are all refused. A box of zero height
  // is not, as the replacement test shows.
  for (const Rect& box : {Rect{}, Rect{0, 0, -1, 5}, Rect{0, nan, 1, 1}, Rect{0, 0, HUGE_VAL, 1}}) {
    const CropMarksResult r = make_crop_marks(s, box, crop_marks_ids_of(s));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.group_nid, 0u);
    EXPECT_TRUE(r.nids.empty());
  }
  EXPECT_EQ(text_of(s), std::string(kLayers));
  EXPECT_FALSE(s.canUndo());
  // The document's root element is a g, so there is no svg element to receive the marks even
  // though the box is valid.
  Scene no_svg(parse_document("<g><title>x</title></g>"));
  EXPECT_FALSE(make_crop_marks(no_svg, Rect{0, 0, 1, 1}, {}).ok);
}

TEST(CropMarks, ReleaseRemovesOneSetPerCall) {
  // The marker value "yes" counts as well as "1". The sets are found in document order, so m1 goes
  // first and m2 needs a second call.
  const std::string doc =
      R"~(<svg><g id="L"><title>1</title><g id="m1" data-norv-crop-marks="yes"><line id="in1"/></g><rect id="r"/><g id="m2" data-norv-crop-marks="1"/></g></svg>)~";
  Scene s(parse_document(doc));
  EXPECT_EQ(crop_marks_group_nid(s), nid_of(s, "m1"));
  EXPECT_TRUE(release_crop_marks(s));
  EXPECT_EQ(s.undoLabel(), "Release Crop Marks");
  EXPECT_EQ(crop_marks_group_nid(s), nid_of(s, "m2"));
  EXPECT_TRUE(release_crop_marks(s));
  EXPECT_FALSE(release_crop_marks(s));
  // The third release found nothing and added no step, so exactly two undos lead back to the
  // starting text.
  EXPECT_EQ(s.history().size(), 2u);
  s.undo();
  s.undo();
  EXPECT_EQ(text_of(s), doc);
}

TEST(CropMarks, MembershipAndExclusion) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><g id="m" data-norv-crop-marks="1"><g id="deep"><line id="in"/></g></g><rect id="r"/><path id="p" data-norv-crop-marks="1"/></g></svg>)~"));
  const Node& root = s.root();
  EXPECT_TRUE(is_crop_marks_group(node_of(s, "m")));
  // The marker alone is not enough: p carries it but is a path, so it is no crop marks group and
  // also survives the exclusion below.
  EXPECT_FALSE(is_crop_marks_group(node_of(s, "p")));
  EXPECT_TRUE(in_crop_marks(root, nid_of(s, "m")));
  EXPECT_TRUE(in_crop_marks(root, nid_of(s, "in")));
  EXPECT_FALSE(in_crop_marks(root, nid_of(s, "r")));
  EXPECT_FALSE(in_crop_marks(root, 987654));
  // Drops the group itself and a line two levels down inside it, and keeps the remaining ids in
  // the order they were given.
  EXPECT_EQ(exclude_crop_marks(root, {nid_of(s, "in"), nid_of(s, "r"), nid_of(s, "m"), nid_of(s, "p")}),
            (std::vector<std::uint64_t>{nid_of(s, "r"), nid_of(s, "p")}));
  // The search includes the node it starts from, not just its descendants.
  EXPECT_EQ(find_crop_marks_group(node_of(s, "m")), &node_of(s, "m"));
  EXPECT_EQ(find_crop_marks_group(node_of(s, "r")), nullptr);
}

}  // namespace
}  // namespace svgscene
