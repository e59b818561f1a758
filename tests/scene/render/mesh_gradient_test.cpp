/*
 * Checks how meshgradient elements become grids of Bezier points and corner colours, and how those
 * grids are painted into RGBA pixels. The tests parse a short SVG string, take its first element
 * and pass it with a target box to build_mesh or mesh_patches for geometry, or to rasterize_mesh,
 * mesh_image or mesh_preview_data_uri for pixels. Grid colours are stored row by row while patch
 * colours run clockwise, so the same corner can have a different index in each. Refusals are
 * tested beside the successes: a false return, or an empty string from the preview.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/codec.h"
#include "scene/core/reader.h"
#include "scene/render/image_loading.h"
#include "scene/render/mesh_gradient.h"
#include "scene/render/render_parts.h"

namespace svgscene {
namespace {

// The arguments are two opposite corners, not a corner and a size: 10, 10, 110, 110 is a box 100
// wide and 100 high.
Rect mesh_gradient_box_of(double x0, double y0, double x1, double y1) { return Rect{x0, y0, x1, y1}; }

// The result refers into doc, so the document must outlive it. With no element present the test is
// marked failed but runs on, and the root is returned to keep the reference valid.
const Node& mesh_gradient_first_element(const Document& doc) {
  for (const Node& n : doc.root.children)
    if (n.is_element()) return n;
  ADD_FAILURE() << "no element";
  return doc.root;
}

// One square patch of four relative lines with the given corner colours.
std::string square_mesh(const std::string& c0, const std::string& c1, const std::string& c2, const std::string& c3,
                        const std::string& extra = "") {
  // The outline runs clockwise from the top-left corner. A stop's colour belongs to the point
  // where its edge starts, so c0 to c3 land on top-left, top-right, bottom-right and bottom-left.
  return "<meshgradient x='0' y='0' " + extra + "><meshrow><meshpatch>" +
         "<stop path='l 100,0' stop-color='" + c0 + "'/>" + "<stop path='l 0,100' stop-color='" + c1 + "'/>" +
         "<stop path='l -100,0' stop-color='" + c2 + "'/>" + "<stop path='l 0,-100' stop-color='" + c3 + "'/>" +
         "</meshpatch></meshrow></meshgradient>";
}

// Alpha runs from 0 to 255 like the colour channels. The tests compare these doubles exactly, so
// parsed colours must come out as whole numbers.
std::array<double, 4> rgba(double r, double g, double b, double a) { return {r, g, b, a}; }

TEST(MeshGradient, SquarePatchSpansTheBoxAndStretches) {
  const Document doc = parse_document(square_mesh("#f00", "#0f0", "#00f", "#fff"));
  MeshGrid g;
  ASSERT_TRUE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(10, 10, 110, 110), g));
  ASSERT_EQ(g.points.size(), 16u);
  // The box starts at 10, yet the first point is at 0: grid points are measured from the box's own
  // corner.
  EXPECT_NEAR(g.points[0].x, 0, 1e-9);
  EXPECT_NEAR(g.points[15].x, 100, 1e-9);
  EXPECT_NEAR(g.points[15].y, 100, 1e-9);
  EXPECT_EQ(g.colors[0], rgba(255, 0, 0, 255));   // top-left: edge 0 start
  EXPECT_EQ(g.colors[1], rgba(0, 255, 0, 255));   // top-right: edge 1 start
  EXPECT_EQ(g.colors[3], rgba(0, 0, 255, 255));   // bottom-right: edge 2 start
  EXPECT_EQ(g.colors[2], rgba(255, 255, 255, 255));  // bottom-left: edge 3 start

  std::vector<MeshPatch> patches;
  // The 100 x 100 outline is stretched by 2 across and by 0.5 down to fill this 200 x 50 box.
  ASSERT_TRUE(mesh_patches(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 200, 50), patches));
  ASSERT_EQ(patches.size(), 1u);
  // Patch points follow the outline, three steps to an edge, so index 6 is two edges on from the
  // top-left corner.
  EXPECT_NEAR(patches[0].points[6].x, 200, 1e-9);  // bottom-right corner P33
  EXPECT_NEAR(patches[0].points[6].y, 50, 1e-9);
  EXPECT_NEAR(patches[0].points[1].x, 200.0 / 3, 1e-9);  // line controls at thirds
  EXPECT_EQ(patches[0].colors[2], rgba(0, 0, 255, 255));  // bottom-right
}

TEST(MeshGradient, StopColourForms) {
  struct Case {
    const char* color;
    std::array<double, 4> want;
  } cases[] = {
      {"#f00", rgba(255, 0, 0, 255)},
      {"#FF0000", rgba(255, 0, 0, 255)},
      {" rgb(255, 0, 0) ", rgba(255, 0, 0, 255)},
      {"RGBA(255,0,0,0.5)", rgba(255, 0, 0, 255)},
      {"red", rgba(0, 0, 0, 0)},       // named colours set nothing
      {"inherit", rgba(0, 0, 0, 0)},
      {"rgb(1,2)", rgba(0, 0, 0, 0)},  // ")" before the third number
      {"#ff00", rgba(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    const Document doc = parse_document(square_mesh(c.color, "#000", "#000", "#000"));
    MeshGrid g;
    // An unreadable colour does not fail the build; the corner stays all zero, alpha included. The
    // alpha written inside rgba() is not used, so 0.5 there still gives 255.
    ASSERT_TRUE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 10, 10), g)) << c.color;
    EXPECT_EQ(g.colors[0], c.want) << c.color;
  }
}

TEST(MeshGradient, StopOpacityRoundsHalfUpAndStyleWins) {
  const Document doc = parse_document(
      "<meshgradient><meshrow><meshpatch>"
      "<stop path='l 10,0' stop-color='#fff' stop-opacity='0.5'/>"
      "<stop path='l 0,10' style='stop-color:#00f;stop-opacity:0' stop-color='#f00'/>"
      "<stop path='l -10,0' stop-color='#fff' stop-opacity='x'/>"
      "<stop path='l 0,-10' stop-color='#fff' stop-opacity='7'/>"
      "</meshpatch></meshrow></meshgradient>");
  MeshGrid g;
  ASSERT_TRUE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 10, 10), g));
  // 0.5 x 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(g.colors[0][3], 128);
  // Both the blue and the zero opacity come from the style; the red attribute on the same stop
  // loses.
  EXPECT_EQ(g.colors[1], rgba(0, 0, 255, 0));
  EXPECT_EQ(g.colors[3][3], 255);  // not a number: 1
  EXPECT_EQ(g.colors[2][3], 255);  // clamped
}

TEST(MeshGradient, SecondColumnSharesLeftEdgeAndFirstColour) {
  const Document doc = parse_document(
      "<meshgradient><meshrow>"
      "<meshpatch><stop path='l 10,0' stop-color='#f00'/><stop path='l 0,10' stop-color='#0f0'/>"
      "<stop path='l -10,0' stop-color='#00f'/><stop path='l 0,-10' stop-color='#fff'/></meshpatch>"
      "<meshpatch><stop path='l 10,0' stop-color='#123456'/><stop path='l 0,10' stop-color='#ff0'/>"
      "<stop path='c -3,2 -7,2' stop-color='#0ff'/></meshpatch>"
      "</meshrow></meshgradient>");
  MeshGrid g;
  ASSERT_TRUE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 20, 10), g));
  // Neighbouring patches share a column, so two of them have 3 corner colours and 3 * 2 + 1 = 7
  // points in each row.
  ASSERT_EQ(g.cols, 2);
  // The second patch's first stop says #123456, but that corner already belongs to its left
  // neighbour.
  EXPECT_EQ(g.colors[1], rgba(0, 255, 0, 255));  // kept from the first patch
  EXPECT_EQ(g.colors[2], rgba(255, 255, 0, 255));
  EXPECT_EQ(g.colors[5], rgba(0, 255, 255, 255));  // second patch's bottom-right
  // The bottom cubic of two points ends at the shared corner.
  const int nc = 7;
  // The bottom edge is drawn from right to left, starting at x 20, so its first control is at 20 -
  // 3 = 17 and sits next to the right corner in the row.
  EXPECT_NEAR(g.points[3 * nc + 5].x, 17, 1e-9);  // second control of the bottom edge
  EXPECT_NEAR(g.points[3 * nc + 3].x, 10, 1e-9);

  // The same two-point bottom cubic in the first column fails the build.
  const Document bad = parse_document(
      "<meshgradient><meshrow><meshpatch><stop path='l 10,0'/><stop path='l 0,10'/>"
      "<stop path='c -3,2 -7,2'/><stop path='l 0,-10'/></meshpatch></meshrow></meshgradient>");
  // The first patch has no left neighbour whose corner could serve as the missing end point.
  EXPECT_FALSE(build_mesh(mesh_gradient_first_element(bad), mesh_gradient_box_of(0, 0, 10, 10), g));
}

TEST(MeshGradient, ObjectBoundingBoxUnitsAndFailures) {
  const Document doc = parse_document(
      "<meshgradient gradientUnits='objectBoundingBox'><meshrow><meshpatch>"
      "<stop path='l 1,0'/><stop path='l 0,1'/><stop path='l -1,0'/><stop path='l 0,-1'/>"
      "</meshpatch></meshrow></meshgradient>");
  MeshGrid g;
  // The unit patch is scaled by the box's 300 x 200 size, and its position of 50, 50 does not show
  // in the points.
  ASSERT_TRUE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(50, 50, 350, 250), g));
  EXPECT_NEAR(g.points[15].x, 300, 1e-9);
  EXPECT_NEAR(g.points[15].y, 200, 1e-9);

  EXPECT_FALSE(build_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 0, 10), g));  // empty box
  const Document empty = parse_document("<meshgradient><meshrow/></meshgradient>");
  EXPECT_FALSE(build_mesh(mesh_gradient_first_element(empty), mesh_gradient_box_of(0, 0, 10, 10), g));
  const Document junk = parse_document(
      "<meshgradient><meshrow><meshpatch><stop path='l 1,zz'/></meshpatch></meshrow></meshgradient>");
  EXPECT_FALSE(build_mesh(mesh_gradient_first_element(junk), mesh_gradient_box_of(0, 0, 10, 10), g));
  EXPECT_EQ(mesh_preview_data_uri(mesh_gradient_first_element(junk), mesh_gradient_box_of(0, 0, 10, 10)), "");
}

TEST(MeshRasteriser, CornerPixelIsCornerColourAndCentreIsAverage) {
  const Document doc = parse_document(square_mesh("#ff0000", "#00ff00", "#0000ff", "#ffffff"));
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(rasterize_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 100, 100), px, w, h));
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 100);
  auto at = [&](int x, int y) {
    // Pixels are four bytes each, in RGBA order, in rows of w with no padding.
    const std::uint8_t* p = &px[4 * (x + w * y)];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  // Corners: top-left red, top-right green, bottom-right blue, bottom-left white.
  const auto centre = at(50, 50);
  EXPECT_NEAR(centre[0], (255 + 0 + 0 + 255) / 4.0, 6);
  EXPECT_NEAR(centre[1], (0 + 255 + 0 + 255) / 4.0, 6);
  EXPECT_NEAR(centre[2], (0 + 0 + 255 + 255) / 4.0, 6);
  EXPECT_EQ(centre[3], 255);
  EXPECT_NEAR(at(99, 0)[1], 255, 8);
  // Every pixel has to be covered, since sampling the patch too coarsely would leave transparent
  // gaps.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y)[3], 255) << "hole at " << x << "," << y;

  const MeshImage img = mesh_image(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 100, 100));
  ASSERT_TRUE(img.image);
  EXPECT_EQ(img.image->getColor(0, 0), 0xFFFF0000u);
}

TEST(MeshRasteriser, TinyBoxesAndTinyPatches) {
  const Document doc = parse_document(square_mesh("#102030", "#fff", "#fff", "#fff"));
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(rasterize_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 0.5, 0.5), px, w, h));
  // Half a unit still yields one whole pixel, which takes the top-left colour and not an average.
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255}));

  // A patch smaller than a third of a pixel writes one pixel.
  std::vector<std::uint8_t> buf(4 * 4 * 4, 0);
  Point P[4][4];
  // The points span only 0.03 in each direction, all inside pixel (1, 2).
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) P[r][c] = {1 + c * 0.01, 2 + r * 0.01};
  fill_tensor_patch(buf, 4, 4, P, rgba(1, 2, 3, 4), rgba(9, 9, 9, 9), rgba(9, 9, 9, 9), rgba(9, 9, 9, 9));
  int written = 0;
  for (std::size_t i = 0; i < buf.size(); i += 4) written += buf[i + 3] != 0;
  EXPECT_EQ(written, 1);
  // Alpha 4 shows that the first corner's colour was the one written.
  EXPECT_EQ(buf[4 * (1 + 4 * 2) + 3], 4);
}

TEST(MeshRasteriser, HostileGeometryIsBounded) {
  // A transform that blows the patch up far beyond the buffer, and one that
  // feeds NaN, must finish quickly and not crash.
  const Document big = parse_document(square_mesh("#f00", "#0f0", "#00f", "#fff", "gradientTransform='scale(1e30)'"));
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(rasterize_mesh(mesh_gradient_first_element(big), mesh_gradient_box_of(0, 0, 50, 50), px, w, h));
  const Document nan = parse_document(square_mesh("#f00", "#0f0", "#00f", "#fff", "gradientTransform='scale(nan)'"));
  EXPECT_TRUE(rasterize_mesh(mesh_gradient_first_element(nan), mesh_gradient_box_of(0, 0, 50, 50), px, w, h));
  // One pixel per unit: an enormous box is refused instead of allocated.
  const Document doc = parse_document(square_mesh("#f00", "#0f0", "#00f", "#fff"));
  // This box would need 10^12 pixels of four bytes each.
  EXPECT_FALSE(rasterize_mesh(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 1e6, 1e6), px, w, h));
}

TEST(MeshRasteriser, PreviewIsAPngDataUri) {
  const Document doc = parse_document(square_mesh("#f00", "#0f0", "#00f", "#fff"));
  const std::string uri = mesh_preview_data_uri(mesh_gradient_first_element(doc), mesh_gradient_box_of(0, 0, 30, 20));
  const std::string prefix = "data:image/png;base64,";
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  ASSERT_EQ(uri.rfind(prefix, 0), 0u);
  const std::string png = decode_base64_lenient(uri.substr(prefix.size()));
  auto img = gfx::DecodeImage(std::string_view(png));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.value()->width(), 30);
  EXPECT_EQ(img.value()->height(), 20);
  EXPECT_EQ(img.value()->getColor(0, 0), 0xFFFF0000u);
}

}  // namespace
}  // namespace svgscene
