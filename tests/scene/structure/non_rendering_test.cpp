// Drawing, picking and alignment bounds skip the same elements: an element
// that draws nothing where it stands adds nothing to what is seen, found or
// measured.
#include "scene/core/non_rendering.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/hit/pick_geometry.h"
#include "scene/structure/align.h"
#include "tests/scene/render/render_test_util.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

// Puts one document per tag through three separate paths: the is_non_rendering predicate, the
// renderer and the alignment bounds. If they disagreed, an element could be measured without being
// seen, or the reverse. Unknown tags count as drawing containers.
TEST(NonRendering, DrawingAndBoundsAgreeOnEveryElement) {
  struct Case {
    const char* tag;
    bool draws;
  };
  const Case cases[] = {
      {"defs", false},     {"clipPath", false}, {"pattern", false},     {"mask", false},
      {"marker", false},   {"symbol", false},   {"title", false},       {"metadata", false},
      {"flowRoot", false}, {"guide", false},    {"perspective", false}, {"sodipodi:namedview", false},
      {"meshgradient", false}, {"style", false}, {"script", false},
      {"g", true},         {"a", true},         {"switch", true},       {"unknownThing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The small rect gives the group a box of its own, up to 10. The rect inside the tested tag
    // covers 50 to 90 and counts only if that tag draws.
    const std::string doc =
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><g id=\"g\">"
                    "<rect width=\"10\" height=\"10\"/><") +
        c.tag + " id=\"x\"><rect x=\"50\" y=\"50\" width=\"40\" height=\"40\"/></" + c.tag + "></g></svg>";
    const Scene s(parse_document(doc));
    EXPECT_EQ(is_non_rendering(test::node_of(s, "x")), !c.draws);
    const test::Rendered r = test::render_text(doc, 100);
    ASSERT_TRUE(r.image);
    // The pixel lies inside the 50 to 90 square: fully opaque when drawn, untouched and
    // transparent otherwise.
    EXPECT_EQ(gfx::ColorGetA(r.image->getColor(70, 70)), c.draws ? 255u : 0u) << "drawing";
    // The right edge tells the cases apart: 90 with the inner rect, 10 without it.
    const Rect b = visual_bounds_of(s, test::nid_of(s, "g"));
    EXPECT_EQ(b.xmax, c.draws ? 90 : 10) << "alignment bounds";
  }
}

}  // namespace
}  // namespace svgscene
