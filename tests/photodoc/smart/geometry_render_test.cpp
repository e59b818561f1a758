// Smart-object SVG geometry, placement, drawing and the raster cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "photodoc/composite/hooks.h"
#include "photodoc/smart_object/smart_object.h"
#include "tests/photodoc/smart/pdf_fixture.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace photodoc;
using namespace photodoc::smart_object;

// Exercises the smart-object code from in-memory sources, following a layer from its SVG geometry
// through placement to drawn pixels and the raster cache. The helper wraps SVG text in a layer,
// which the drawing tests hand to the rasterizers and the cache tests to RasterCache. Sizes are in
// points, so at 72 dpi one point is one pixel and expected values can be read straight off the
// markup. Rectangles run top, left, bottom, right: a 200 by 100 drawing has bounds {0, 0, 100,
// 200}. The compositor hook is shared state, so the test that installs it also clears it.
std::unique_ptr<SmartObjectLayer> svg_layer(const std::string& text) {
  auto l = std::make_unique<SmartObjectLayer>();
  l->source.assign(text.begin(), text.end());
  l->source_name = "art.svg";
  l->source_kind = svg;
  return l;
}

TEST(SmartGeometry, Lengths) {
  struct Case {
    const char* text;
    double pt;
  };
  // A result of -1 means no usable length: percentages, font- and viewport-relative units, zero,
  // negatives and non-numbers all give it. Pixels and bare numbers count as points, so "7px" is 7,
  // while 3pc is 3 * 12 = 36. Leading blanks and a plus sign are accepted.
  const Case cases[] = {{"2in", 144},   {"10cm", 72 * 10 / 2.54}, {" 5 mm", 72 * 5 / 25.4}, {"3pc", 36},
                        {"7px", 7},     {"7pt", 7},               {"12", 12},               {"50%", -1},
                        {"2em", -1},    {"2ex", -1},              {"1rem", -1},             {"3vw", -1},
                        {"3vh", -1},    {"0", -1},                {"-4", -1},               {"", -1},
                        {"abc", -1},    {"+8", 8}};
  for (const Case& c : cases) EXPECT_NEAR(parse_length_pt(c.text), c.pt, 1e-9) << c.text;
}

TEST(SmartGeometry, SizeMappingAndTitle) {
  SvgGeometry g;
  std::string err;
  ASSERT_TRUE(parse_svg_geometry("<svg width=\"200\" height=\"300\" viewBox=\"0 0 400 300\"/>", g, &err));
  // The scale is uniform and takes the tighter axis: min(200/400, 300/300) = 0.5. The content is
  // then 150 high in a 300 high box, and the spare 150 is split evenly, giving the vertical offset
  // of 75.
  EXPECT_DOUBLE_EQ(g.scale, 0.5);
  EXPECT_DOUBLE_EQ(g.offset[0], 0);
  EXPECT_DOUBLE_EQ(g.offset[1], 75);
  // A percentage is no usable size, so the viewBox supplies it. The attribute is also accepted in
  // lower case and with commas between its numbers.
  ASSERT_TRUE(parse_svg_geometry("<svg width=\"50%\" viewbox=\"0,0,400,300\"/>", g, &err));
  EXPECT_DOUBLE_EQ(g.size_pt[0], 400);
  EXPECT_DOUBLE_EQ(g.size_pt[1], 300);

  // No usable size or viewBox: the content box, defs / masks / hidden
  // groups left out.
  ASSERT_TRUE(parse_svg_geometry(
      "<svg><defs><rect width=\"500\" height=\"500\"/></defs><mask><rect width=\"900\" height=\"9\"/></mask>"
      "<g display=\"none\"><rect width=\"700\" height=\"7\"/></g><rect x=\"10.5\" y=\"0\" width=\"20\" height=\"10\"/></svg>",
      g, &err));
  EXPECT_TRUE(g.has_view_box);
  // The box grows outward to whole units: the visible rect spans 10.5 to 30.5, which becomes 10 to
  // 31, hence the width of 21.
  EXPECT_DOUBLE_EQ(g.view_box[0], 10);
  EXPECT_DOUBLE_EQ(g.view_box[1], 0);
  EXPECT_DOUBLE_EQ(g.view_box[2], 21);
  EXPECT_DOUBLE_EQ(g.view_box[3], 10);
  EXPECT_DOUBLE_EQ(g.size_pt[0], 21);

  ASSERT_TRUE(parse_svg_geometry("<svg><g transform=\"scale(2)\"><rect width=\"10\" height=\"10\"/></g>"
                                 "<rect x=\"100\" y=\"100\" width=\"10\" height=\"10\" stroke=\"red\" stroke-width=\"4\"/></svg>",
                                 g, &err));
  // Transforms and strokes both count. The scaled rect covers 0 to 20, and the stroked one ends at
  // 110 plus half its stroke of 4, so the box runs from 0 to 112.
  EXPECT_DOUBLE_EQ(g.view_box[0], 0);
  EXPECT_DOUBLE_EQ(g.view_box[2], 112);

  // Too few numbers, too many, or a zero width each void the viewBox. With no content to measure
  // either, the size falls back to 612 by 792. The same g held a valid viewBox before, so the
  // false flag also shows that a parse resets it.
  for (const char* vb : {"0 0 400", "0 0 400 300 5", "0 0 0 300"}) {
    ASSERT_TRUE(parse_svg_geometry(std::string("<svg viewBox=\"") + vb + "\"/>", g, &err));
    EXPECT_FALSE(g.has_view_box) << vb;
    EXPECT_DOUBLE_EQ(g.size_pt[0], 612);
    EXPECT_DOUBLE_EQ(g.size_pt[1], 792);
  }

  ASSERT_TRUE(parse_svg_geometry("<html><body><svg width=\"5\" height=\"6\"><title> A </title><title>B</title>"
                                 "<g><title>C</title></g></svg></body></html>",
                                 g, &err));
  // The svg element is found below other elements. Of several titles the first is used, with its
  // surrounding blanks trimmed.
  EXPECT_DOUBLE_EQ(g.size_pt[0], 5);
  EXPECT_EQ(g.title, "A");
  EXPECT_FALSE(parse_svg_geometry("<html/>", g, &err));
  EXPECT_EQ(err, "no <svg> root element");
}

TEST(SmartPlacement, DefaultPlacementAndBounds) {
  SourceInfo info;
  info.width_pt = 1200;
  info.height_pt = 800;
  double p[6];
  // The canvas height comes before its width. A source of 1200 by 800 points must shrink to fit
  // 600 columns by 400 rows, and 600/1200 and 400/800 both give 0.5, so no offset is left.
  ASSERT_TRUE(default_placement(info, 400, 600, p, 72));
  EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{0.5, 0, 0, 0.5, 0, 0}));
  info.width_pt = info.height_pt = 100;
  // A source smaller than the canvas is centred and not enlarged: (1000 - 100) / 2 = 450 on each
  // axis.
  ASSERT_TRUE(default_placement(info, 1000, 1000, p, 72));
  EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{1, 0, 0, 1, 450, 450}));
  // A canvas with a zero side or a dpi that is not a number is refused.
  EXPECT_FALSE(default_placement(info, 0, 10, p, 72));
  EXPECT_FALSE(default_placement(info, 10, 10, p, NAN));

  const double id[6] = {1, 0, 0, 1, 0, 0};
  double box[4];
  // The size is in points and the box in pixels, so 10 points at 144 dpi become 10 * 144 / 72 =
  // 20.
  ASSERT_TRUE(smart_object_matrix_at_dpi(id, box, 10, 10, 144));
  EXPECT_EQ(pixel_bounds(box), (IRect{0, 0, 20, 20}));
  const double near[4] = {0, 0, 9.9999996, 9.9999996};
  EXPECT_EQ(pixel_bounds(near), (IRect{0, 0, 10, 10}));
  // The height works out at 10 * 0.03 = 0.3 pixels, but the bounds keep at least one row so that a
  // squashed object does not vanish.
  const double squeezed[6] = {1, 0, 0, 0.03, 0, 0};
  ASSERT_TRUE(smart_object_matrix_at_dpi(squeezed, box, 10, 10, 72));
  EXPECT_EQ(pixel_bounds(box).height(), 1);
  // 10 * 1e9 pixels is more than a 32-bit coordinate can hold, so the matrix call fails before any
  // bounds are formed.
  const double far[6] = {1e9, 0, 0, 1, 0, 0};
  EXPECT_FALSE(smart_object_matrix_at_dpi(far, box, 10, 10, 72));
  // The root is its own parent, and a bare file name yields the current directory.
  EXPECT_EQ(parent_directory("/a/b/c.svg"), "/a/b");
  EXPECT_EQ(parent_directory("/c.svg"), "/");
  EXPECT_EQ(parent_directory("c.svg"), ".");
}

TEST(SmartRender, ViewBoxScaleClipAndPremultiplication) {
  // Half-transparent red filling the viewBox, and content outside it.
  auto l = svg_layer("<svg width=\"200\" height=\"100\" viewBox=\"0 0 100 50\">"
                     "<rect width=\"100\" height=\"50\" fill=\"red\" fill-opacity=\"0.5\"/>"
                     "<rect x=\"100\" width=\"100\" height=\"50\" fill=\"blue\"/></svg>");
  std::vector<std::uint8_t> px;
  IRect bounds;
  std::string err;
  // The empty rectangle asks for the whole object, and the flag before the dpi asks for
  // premultiplied colour. The viewBox is drawn at twice its size, so the blue rect would start at
  // column 200, just past the right edge.
  ASSERT_TRUE(rasterize_rgba(*l, 0, {}, px, bounds, &err, true, 72)) << err;
  EXPECT_EQ(bounds, (IRect{0, 0, 100, 200}));
  ASSERT_EQ(px.size(), 200u * 100 * 4);
  // Byte offset of row 50, column 100 in a buffer 200 pixels wide with four bytes per pixel.
  const std::size_t mid = (50 * 200 + 100) * 4;
  // Premultiplied red is 255 * 0.5, about 128, the same as the alpha. The tolerance of 1 leaves
  // room for rounding.
  EXPECT_NEAR(px[mid], 128, 1);
  EXPECT_EQ(px[mid + 2], 0);  // no blue: clipped to the viewBox
  EXPECT_NEAR(px[mid + 3], 128, 1);
  ASSERT_TRUE(rasterize_rgba(*l, 0, {}, px, bounds, &err, false, 72));
  // Without premultiplication the colour stays at full strength and the alpha alone carries the
  // opacity.
  EXPECT_EQ(px[mid], 255);

  std::vector<Plane8> planes;
  Plane8 alpha;
  // The clip is 10 rows by 20 columns. Row 0, column 0 of the planes is therefore pixel (10, 10)
  // of the object, and the three colour planes are not premultiplied.
  ASSERT_TRUE(rasterize_planes(*l, 0, {10, 10, 20, 30}, planes, alpha, bounds, &err, 72));
  EXPECT_EQ(bounds, (IRect{10, 10, 20, 30}));
  ASSERT_EQ(planes.size(), 3u);
  EXPECT_EQ(planes[0].row(0)[0], 255);
  EXPECT_EQ(planes[1].row(0)[0], 0);
  EXPECT_NEAR(alpha.row(0)[0], 128, 1);

  // A clip that misses: success, nothing drawn.
  ASSERT_TRUE(rasterize_rgba(*l, 0, {500, 500, 510, 510}, px, bounds, &err, true, 72));
  // The buffer still held pixels from the earlier call, so this also shows that a miss clears the
  // outputs.
  EXPECT_TRUE(px.empty());
  EXPECT_EQ(bounds, IRect{});
}

TEST(SmartRender, RelativeImagesLoadBesideTheLinkedFileOnly) {
  // mkdtemp writes the unique name over the X characters, so the template has to be a writable
  // array and not a pointer to a literal.
  char dir_template[] = "/tmp/tavelle-smart-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;
  fixtures::PngSpec red;
  red.width = red.height = 2;
  red.color_type = 6;
  // Four opaque red pixels; PNG colour type 6 stores red, green, blue and alpha for each.
  red.samples = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  const std::vector<std::uint8_t> png = fixtures::make_png(red);
  {
    // The enclosing block closes the stream, so the file is fully written before the renderer
    // looks for it.
    std::ofstream f(dir + "/pixel.png", std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  auto l = svg_layer("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "width=\"4\" height=\"4\"><image xlink:href=\"pixel.png\" width=\"4\" height=\"4\"/></svg>");
  std::vector<std::uint8_t> px;
  IRect bounds;
  std::string err;
  // Without a linked file nothing relative loads, even from the working
  // directory that holds the image.
  char old_cwd[4096];
  ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The result is kept and checked after the working directory is restored. Asserting here would
  // leave the function on failure and strand later tests in the temporary directory.
  const bool drawn = rasterize_rgba(*l, 0, {}, px, bounds, &err, false, 72);
  ASSERT_EQ(chdir(old_cwd), 0);
  ASSERT_TRUE(drawn) << err;
  // An image that cannot be loaded does not fail the drawing; its pixels stay transparent.
  EXPECT_EQ(px[3], 0);
  // No file of this name is written: the path supplies just the directory in which "pixel.png" is
  // looked up.
  l->linked_temp_path = dir + "/Smart Object.svg";
  ASSERT_TRUE(rasterize_rgba(*l, 0, {}, px, bounds, &err, false, 72)) << err;
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
  // rmdir removes an empty directory only, so the image has to go first.
  std::remove((dir + "/pixel.png").c_str());
  rmdir(dir.c_str());
}

TEST(SmartRender, Failures) {
  auto l = svg_layer("<svg width=\"10\" height=\"10\"/>");
  std::vector<std::uint8_t> px;
  IRect bounds;
  std::string err;
  // Zero, negative and infinite values share one check and one message.
  for (double dpi : {0.0, -3.0, static_cast<double>(INFINITY)}) {
    EXPECT_FALSE(rasterize_rgba(*l, 0, {}, px, bounds, &err, true, dpi));
    EXPECT_EQ(err, "dpi must be > 0");
  }
  // The first placement entry scales the width: 10 points * 4000 = 40000 pixels, over the limit of
  // 30720 columns.
  l->placement[0] = 4000;
  EXPECT_FALSE(rasterize_rgba(*l, 0, {}, px, bounds, &err, true, 72));
  EXPECT_EQ(err, "placed object is wider than a plane can be (40000 > 30720 px)");
  // Tall and narrow is drawn (clipped here to keep the test small).
  l->placement[0] = 1;
  // The object is now 10 * 10000 = 100000 rows high, far beyond the limit on columns, and still
  // draws because only the clipped part is asked for.
  l->placement[3] = 10000;
  EXPECT_TRUE(rasterize_rgba(*l, 0, {0, 0, 50, 10}, px, bounds, &err, true, 72)) << err;
}

TEST(SmartRender, PdfSourceIntrinsicSizeAndDrawing) {
  auto l = std::make_unique<SmartObjectLayer>();
  const std::string pdf_bytes = fixtures::make_pdf({"0 1 0 rg 0 0 10 20 re f"});
  l->source.assign(pdf_bytes.begin(), pdf_bytes.end());
  l->source_name = "page.pdf";
  l->source_kind = pdf;
  double w = 0, h = 0;
  std::string err;
  ASSERT_TRUE(intrinsic_size_pt(*l, 0, w, h, &err)) << err;
  // The size comes from the fixture's default MediaBox of 0 0 100 200.
  EXPECT_DOUBLE_EQ(w, 100);
  EXPECT_DOUBLE_EQ(h, 200);
  std::vector<std::uint8_t> px;
  IRect bounds;
  ASSERT_TRUE(rasterize_rgba(*l, 0, {}, px, bounds, &err, false, 72)) << err;
  EXPECT_EQ(bounds, (IRect{0, 0, 200, 100}));
  // The green box sits at the page's bottom-left corner.
  const std::size_t inside = (195 * 100 + 5) * 4, outside = (5 * 100 + 50) * 4;
  // PDF measures y upward, so the 20 point high box fills rows 180 to 199 of the 200. The inside
  // sample is row 195, column 5; the outside one is row 5, column 50, which must remain
  // transparent.
  EXPECT_EQ(px[inside + 1], 255);
  EXPECT_EQ(px[inside + 3], 255);
  EXPECT_EQ(px[outside + 3], 0);
}

TEST(SmartRender, CompositorHookForwardsPremultiplied) {
  install_compositor_rasterizer();
  ASSERT_TRUE(has_smart_object_rasterizer());
  auto l = svg_layer("<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\" fill=\"red\" fill-opacity=\"0.5\"/></svg>");
  std::vector<std::uint8_t> px;
  IRect r;
  // The hook takes the dpi before the page index, unlike rasterize_rgba, which has the dpi last.
  ASSERT_TRUE(smart_object_rasterizer()(*l, 72, 0, IRect{}, px, r));
  EXPECT_EQ(r, (IRect{0, 0, 4, 4}));
  EXPECT_NEAR(px[0], 128, 1);
  // Clears the hook again, so that tests run later in the same process do not inherit it.
  set_smart_object_rasterizer({});
}

TEST(SmartCache, BudgetRecencyAndKeys) {
  RasterCache cache(1000);
  auto entry = [](std::size_t n) {
    auto e = std::make_shared<RasterCache::Entry>();
    e->rgba.resize(n);
    return e;
  };
  RasterCache::Key k1, k2, k3;
  k1.source_hash = 1;
  k2.source_hash = 2;
  k3.source_hash = 3;
  cache.put(k1, entry(400));
  // Each entry is charged 40 bytes on top of its pixels: 400 + 40 = 440.
  EXPECT_EQ(cache.bytes(), 440u);
  cache.put(k2, entry(600));
  // Both entries would need 440 + 640 = 1080 bytes against a budget of 1000, so the older one is
  // dropped.
  EXPECT_EQ(cache.bytes(), 640u);
  EXPECT_FALSE(cache.find(k1));
  EXPECT_EQ(cache.count(), 1u);

  cache.set_budget(10000);
  cache.put(k1, entry(100));
  cache.put(k3, entry(100));
  EXPECT_TRUE(cache.find(k2));  // k2 to the front; k1 is now the oldest
  // The entries total 640 + 140 + 140 = 920 bytes. A budget one byte lower forces out exactly one,
  // the least recently used, which shows that a find counts as use.
  cache.set_budget(cache.bytes() - 1);
  EXPECT_FALSE(cache.find(k1));
  EXPECT_TRUE(cache.find(k3));
  cache.put(k3, entry(10));  // replaced with its cost
  // Replacing a key takes off its old cost of 140 and adds 10 + 40 = 50, so nothing is counted
  // twice.
  EXPECT_EQ(cache.bytes(), 640u + 50u);

  RasterCache::Key nan_key = k3;
  // With a plain less-than, NaN is neither below nor above a number, so this key could pass for
  // k3. Finding both shows that the ordering keeps them apart.
  nan_key.dpi = NAN;
  cache.put(nan_key, entry(0));
  EXPECT_TRUE(cache.find(nan_key));  // a NaN member still orders
  EXPECT_TRUE(cache.find(k3));

  k2.e = 5;
  cache.put(k2, entry(0));
  // Erasing goes by source hash alone, so both k2 entries go, whatever their placement. The two
  // that stay share hash 3.
  cache.erase_source(2);
  EXPECT_EQ(cache.count(), 2u);
  // Entries are shared: the caller's pointer keeps the pixels alive after a zero budget has
  // emptied the cache.
  auto held = cache.find(k3);
  cache.set_budget(0);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(held->rgba.size(), 10u);
}

TEST(SmartCache, GetOrRenderHitsAndMisses) {
  RasterCache cache(1 << 20);
  auto l = svg_layer("<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
  std::string err;
  auto a = cache.get_or_render(*l, 0, {}, &err, 72);
  ASSERT_TRUE(a) << err;
  // Comparing pointers proves that the stored entry came back and not an equal new rendering.
  EXPECT_EQ(cache.get_or_render(*l, 0, {}, &err, 72), a);
  EXPECT_EQ(cache.hits(), 1u);
  // The dpi and the clip are both part of the key, so each change causes a rendering of its own.
  // With the first call that makes three misses.
  EXPECT_NE(cache.get_or_render(*l, 0, {}, &err, 144), a);
  EXPECT_NE(cache.get_or_render(*l, 0, {0, 0, 2, 2}, &err, 72), a);
  EXPECT_EQ(cache.misses(), 3u);
  auto none = cache.get_or_render(*l, 0, {100, 100, 110, 110}, &err, 72);
  // A clip that misses the object gives an entry without pixels; a null result is kept for
  // failure, as with the zero dpi below.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rgba.empty());
  EXPECT_EQ(none->bounds, IRect{});
  EXPECT_FALSE(cache.get_or_render(*l, 0, {}, &err, 0));
  EXPECT_EQ(err, "dpi must be > 0");
}

}  // namespace
