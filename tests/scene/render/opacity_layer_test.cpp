// A translucent shape draws through a layer limited to the area it can
// paint: the pixels must be those of an unbounded layer (a one-child group
// with the same opacity), at every scale and turn, whatever the stroke's
// joins and caps reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/render/render_test_util.h"

namespace svgscene {
namespace {

std::vector<std::uint32_t> opacity_layer_pixels(const test::Rendered& r) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < r.image->height(); ++y) {
    const std::uint32_t* row = r.image->row(y);
    out.insert(out.end(), row, row + r.image->width());
  }
  return out;
}

std::string opacity_layer_svg(const std::string& transform, const std::string& shape) {
  // Opaque and translucent content beneath, so the layer composites onto
  // something that shows any cut.
  return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
         "<rect x='5' y='5' width='90' height='40' fill='#2a6'/>"
         "<circle cx='50' cy='70' r='25' fill='#c33' fill-opacity='0.6'/>"
         "<g transform='" + transform + "'>" + shape + "</g></svg>";
}

TEST(OpacityLayer, BoundedLayerGivesTheUnboundedPixels) {
  struct Shape {
    const char* name;
    std::string attrs;  // an element without its opacity, written <tag ... OPACITY/>
    std::string tag;
  };
  const std::vector<Shape> shapes = {
      {"thick miter joins", "points='20,20 80,25 22,30' fill='none' stroke='#00f' stroke-width='6' stroke-miterlimit='10'",
       "polyline"},
      {"square caps", "x1='10' y1='50' x2='90' y2='52' stroke='#808' stroke-width='9' stroke-linecap='square'", "line"},
      {"filled and stroked", "x='30' y='30' width='40' height='25' fill='#fc0' stroke='#000' stroke-width='4'", "rect"},
      {"thin ellipse", "cx='50' cy='50' rx='30' ry='0.4' fill='#09f'", "ellipse"},
      {"non-scaling stroke", "d='M20 80 L50 20 L80 80' fill='none' stroke='#f60' stroke-width='3' "
                             "vector-effect='non-scaling-stroke'", "path"},
      {"outside stroke", "x='40' y='40' width='20' height='20' fill='#6cf' stroke='#036' stroke-width='8' "
                         "data-norv-stroke-align='outside'", "rect"},
  };
  const std::vector<std::string> transforms = {"", "rotate(30 50 50)", "translate(50 50) scale(0.3) translate(-50 -50)",
                                               "translate(0.37 0.61)"};
  for (const Shape& s : shapes) {
    for (const std::string& t : transforms) {
      const std::string own = "<" + s.tag + " " + s.attrs + " opacity='0.55'/>";
      const std::string grouped = "<g opacity='0.55'><" + s.tag + " " + s.attrs + "/></g>";
      for (int width : {25, 100, 317}) {
        const test::Rendered a = test::render_text(opacity_layer_svg(t, own), width);
        const test::Rendered b = test::render_text(opacity_layer_svg(t, grouped), width);
        ASSERT_TRUE(a.image && b.image);
        EXPECT_EQ(opacity_layer_pixels(a), opacity_layer_pixels(b)) << s.name << ", transform '" << t << "', width "
                                                                      << width;
      }
    }
  }
}

}  // namespace
}  // namespace svgscene
