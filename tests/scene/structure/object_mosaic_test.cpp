/*
 * Exercises the mosaic in its two steps: mosaic_tile_colors samples the picture into one colour
 * per tile, row by row, and object_mosaic turns such a list into a group of rects beside the
 * image. Both steps need the same grid, because the list length has to match the tile count. Tests
 * about geometry and refusals pass literal colours and skip the sampling.
 */
#include "scene/structure/object_mosaic.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/structure/image/raster_sampling.h"
#include "tests/scene/structure/image/image_test_util.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::images_folder;
using test::nid_of;
using test::node_of;
using ObjectMosaicIds = std::vector<std::string>;

// Hands out the listed ids in order and then empty strings. The list and the position are shared,
// so a copy of the returned function continues the count instead of starting again.
IdGenerator ids(std::vector<std::string> list) {
  auto shared = std::make_shared<std::vector<std::string>>(std::move(list));
  auto next = std::make_shared<std::size_t>(0);
  return [shared, next] { return *next < shared->size() ? (*shared)[(*next)++] : std::string(); };
}

// The image stands between two rects so that the child order shows exactly where the group lands.
std::string object_mosaic_doc_with(const std::string& image_attrs) {
  return R"(<svg><g id="L"><rect id="below"/><image id="img" )" + image_attrs + R"(/><rect id="above"/></g></svg>)";
}

MosaicParams grid(int wide, int high, double gx = 0, double gy = 0, bool del = false) {
  MosaicParams p;
  p.tiles_wide = wide;
  p.tiles_high = high;
  p.spacing_x = gx;
  p.spacing_y = gy;
  p.delete_raster = del;
  return p;
}

// Three gaps of 4 leave 88 of the width 100 for four columns, 22 each; one gap of 2 leaves 48 of
// the height 50 for two rows, 24 each.
TEST(ObjectMosaic, TilesOf22By24WithGaps) {
  const std::string text = object_mosaic_doc_with(R"~(x="0" y="0" width="100" height="50" href="tiles_4x2.png")~");
  Scene s(parse_document(text));
  const std::uint64_t img = nid_of(s, "img");
  const auto colors = mosaic_tile_colors(s, img, grid(4, 2, 4, 2), false, images_folder());
  ASSERT_TRUE(colors);
  // The empty seventh entry means a tile without colour. It keeps its place in the list, but no
  // rect is made for it, hence 7 tiles out of 8.
  EXPECT_EQ(*colors, (std::vector<std::string>{"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#000000", "#ffffff", "",
                                               "#6496c8"}));
  const MosaicResult r = object_mosaic(s, img, grid(4, 2, 4, 2), *colors, ids({"svg_7"}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.tiles, 7);
  // The group's own nid is counted along with its seven rects.
  EXPECT_EQ(r.nids.size(), 8u);
  EXPECT_FALSE(r.raster_deleted);
  // The group comes just before the image in child order, so it is painted beneath it.
  EXPECT_EQ(child_ids(s, "L"), (ObjectMosaicIds{"below", "svg_7", "img", "above"}));
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{r.group_nid});
  EXPECT_EQ(s.undoLabel(), "Object Mosaic");
  const Node& g = node_of(s, "svg_7");
  ASSERT_EQ(g.children.size(), 7u);
  EXPECT_EQ(serialize_node(g.children[0]),
            R"~(<rect x="0" y="0" width="22" height="24" fill="#ff0000" stroke="none"/>)~");
  // Column 3 starts at 3 * (22 + 4) = 78.
  EXPECT_EQ(serialize_node(g.children[3]),
            R"~(<rect x="78" y="0" width="22" height="24" fill="#ffff00" stroke="none"/>)~");
  // Child 6 is the eighth tile, since the seventh was left out. Its row starts at 24 + 2 = 26.
  EXPECT_EQ(serialize_node(g.children[6]),
            R"~(<rect x="78" y="26" width="22" height="24" fill="#6496c8" stroke="none"/>)~");
  EXPECT_EQ(serialize_node(g).rfind(R"~(<g id="svg_7"><rect )~", 0), 0u);
  // One undo removes the group and its rects together, down to the exact source text.
  s.undo();
  EXPECT_EQ(serialize_document(s.document()), text);
}

TEST(ObjectMosaic, ClampsCountsAndGaps) {
  Scene s(parse_document(object_mosaic_doc_with(R"~(width="100" height="50" href="tiles_4x2.png")~")));
  const std::uint64_t img = nid_of(s, "img");
  struct Case {
    MosaicParams p;
    // Counts are held between 1 and 100: 0 and -5 give one column, 250 gives 100. Negative gaps
    // are accepted and leave the three columns in place.
    std::size_t tiles;
  } cases[] = {{grid(0, 1), 1}, {grid(-5, 1), 1}, {grid(250, 1), 100}, {grid(3, 1, -4, -1), 3}};
  for (const Case& c : cases) {
    const MosaicResult r = object_mosaic(s, img, c.p, std::vector<std::string>(c.tiles, "#123456"), ids({}));
    ASSERT_TRUE(r.ok) << c.tiles;
    EXPECT_EQ(static_cast<std::size_t>(r.tiles), c.tiles);
    // Takes the group away again so that the next case starts from the same document.
    s.undo();
  }
  // Three columns without gaps cover the width exactly: shortest round-trip text.
  const MosaicResult r = object_mosaic(s, img, grid(3, 1), {"red", "red", "red"}, ids({""}));
  ASSERT_TRUE(r.ok);
  const Node& g = *find_node(s.root(), r.group_nid);
  EXPECT_EQ(get_attr(g, "id"), "");  // an empty id is left out
  EXPECT_EQ(get_attr(g.children[1], "x"), "33.333333333333336");
  EXPECT_EQ(get_attr(g.children[1], "width"), "33.333333333333336");
}

TEST(ObjectMosaic, Refusals) {
  const std::string text = object_mosaic_doc_with(R"~(width="100" height="50" href="tiles_4x2.png")~");
  Scene s(parse_document(text));
  const std::uint64_t img = nid_of(s, "img");
  // Two columns need one gap, and a gap of 100 uses up the whole width of 100, leaving nothing for
  // the tiles.
  EXPECT_FALSE(object_mosaic(s, img, grid(2, 1, 100), {"red", "red"}, ids({"g"})).ok);  // gaps eat the box
  EXPECT_FALSE(object_mosaic(s, img, grid(2, 1), {"red"}, ids({"g"})).ok);             // wrong colour count
  EXPECT_FALSE(object_mosaic(s, img, grid(2, 1), {"", ""}, ids({"g"})).ok);            // no tile at all
  EXPECT_FALSE(object_mosaic(s, 99999, grid(1, 1), {"red"}, ids({"g"})).ok);
  EXPECT_FALSE(object_mosaic(s, nid_of(s, "below"), grid(1, 1), {"red"}, ids({"g"})).ok);  // no box
  // One check covers all the refusals above, since any recorded step would show here.
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(serialize_document(s.document()), text);
  // Tile colours need a readable picture.
  Scene broken(parse_document(object_mosaic_doc_with(R"~(width="100" height="50" href="missing.png")~")));
  EXPECT_FALSE(mosaic_tile_colors(broken, nid_of(broken, "img"), grid(2, 2), false, images_folder()));
}

TEST(ObjectMosaic, KeepsTransformAndCanDeleteTheImage) {
  Scene s(parse_document(object_mosaic_doc_with(R"~(width="4" height="2" transform="rotate(30)" href="tiles_4x2.png")~")));
  const std::uint64_t img = nid_of(s, "img");
  // The fifth argument asks for grey: each colour is replaced by its luma in all three channels.
  const auto colors = mosaic_tile_colors(s, img, grid(2, 1), true, images_folder());
  ASSERT_TRUE(colors);
  // Two samples per axis over the rotated tile's pixel box (three columns
  // wide) visit columns 0 and 2; only column 0 lies in the left tile, so red
  // and black average to (128, 0, 0), luma 27.2.
  EXPECT_EQ((*colors)[0], "#1b1b1b");
  const MosaicResult r = object_mosaic(s, img, grid(2, 1, 0, 0, true), *colors, ids({"m"}));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.raster_deleted);
  EXPECT_EQ(child_ids(s, "L"), (ObjectMosaicIds{"below", "m", "above"}));
  // The rects are laid out in the image's own coordinates, so the group needs the same transform
  // to cover the picture.
  EXPECT_EQ(get_attr(node_of(s, "m"), "transform"), "rotate(30)");
  // Adding the group and deleting the image form one step, so a single undo reverts both.
  s.undo();
  EXPECT_EQ(child_ids(s, "L"), (ObjectMosaicIds{"below", "img", "above"}));
}

TEST(ObjectMosaic, GreyOfPureRed) {
  Scene s(parse_document(object_mosaic_doc_with(R"~(width="100" height="50" preserveAspectRatio="none" href="tiles_4x2.png")~")));
  const auto colors = mosaic_tile_colors(s, nid_of(s, "img"), grid(4, 2), true, images_folder());
  ASSERT_TRUE(colors);
  // 0.2126 * 255 = 54.2: #363636.
  EXPECT_EQ((*colors)[0], "#363636");
  EXPECT_TRUE(is_mosaic_target(s, nid_of(s, "img")));
  EXPECT_FALSE(is_mosaic_target(s, nid_of(s, "below")));
}

TEST(ImageBox, NeedsPositiveSize) {
  Scene s(parse_document(R"~(<svg><image id="a" x="1" y="2" width="3" height="4"/><image id="b" width="0" height="4"/><rect id="c" width="5" height="5"/></svg>)~"));
  // The box holds edges, not sizes: 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(image_box(node_of(s, "a")), (Rect{1, 2, 4, 6}));
  EXPECT_TRUE(image_box(node_of(s, "b")).empty());
  // Missing x and y count as 0, and the tag is not checked: a plain rect with a size has a box
  // too.
  EXPECT_EQ(image_box(node_of(s, "c")), (Rect{0, 0, 5, 5}));
}

}  // namespace
}  // namespace svgscene
