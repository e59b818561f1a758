// Moving every object of a drawing by rewriting must draw exactly the old
// drawing shifted by the offset. Each fixture is drawn 1 user unit = 1 pixel,
// moved by a whole number of units, drawn again and compared pixel by pixel
// with the first drawing shifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/non_rendering.h"
#include "scene/core/vocabulary.h"
#include "scene/path/move_geometry.h"
#include "scene/render/render_prep.h"
#include "tests/scene/path/rewrite_test_util.h"
#include "tests/scene/render/render_test_util.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;

// Side of the picture in pixels. It has to agree with the 48 in the viewBox, width and height of
// drawing(), or a unit would no longer be one pixel.
constexpr int kSide = 48;
// The offsets must be whole numbers, so that edges fall on the same fractions of a pixel before
// and after and antialiasing matches. As they differ, exchanging x and y would show up too.
constexpr int kDx = 3;
constexpr int kDy = 2;

// Wraps the content of a case in an svg element. The xlink namespace is declared here because some
// cases refer to their target with xlink:href.
std::string drawing(const char* inner) {
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "viewBox=\"0 0 48 48\" width=\"48\" height=\"48\">") +
         inner + "</svg>";
}

// Moves the direct children of the svg element in one transaction; what lies deeper moves through
// them. A failed ASSERT returns from this function alone, and the caller then goes on to compare
// an unmoved drawing.
void move_everything(Doc& doc, double dx, double dy) {
  Node* svg = root_svg(doc.root());
  ASSERT_NE(svg, nullptr);
  std::vector<std::uint64_t> ids;
  for (const Node& child : svg->children) {
    // Text between the elements is left out, and so are definitions such as clip paths and
    // patterns. These keep their place, so an object that uses one in user space has to carry it
    // along in some other way than by new coordinates.
    if (child.is_element() && !is_non_rendering(child)) ids.push_back(child.nid);
  }
  // As the move command's callers do: a styled document is moved with its
  // drawing form at hand.
  std::optional<Node> resolved;
  // The prepared tree is built from the unmoved document and has to outlive the move, which
  // receives a pointer into it. It matters where a style overrides an attribute: with rect { x:
  // 4px } the rect is drawn at 4 although its attribute says 20, so changing the attribute would
  // not move it.
  if (needs_render_prep(doc.root())) resolved.emplace(prepare_render_tree(doc.root()));
  Transaction tx(doc.scene(), "Move");
  move_nodes_by_rewriting(doc.root(), tx, ids, dx, dy, resolved ? &*resolved : nullptr);
  tx.commit();
}

// Pixels of the moved drawing that differ from the shifted original by more
// than 24/255 in some channel (the strip the shift uncovers is left out).
int differing_pixels(const test::Rendered& before, const test::Rendered& after) {
  int bad = 0;
  // Starting at the offsets keeps x - kDx and y - kDy from going below zero. That leaves 45
  // columns and 46 rows to compare.
  for (int y = kDy; y < kSide; ++y) {
    for (int x = kDx; x < kSide; ++x) {
      const gfx::Color a = after.image->getColor(x, y);
      const gfx::Color b = before.image->getColor(x - kDx, y - kDy);
      // The channels become int before the subtraction, so that 10 - 20 gives -10 and abs makes it
      // 10; unsigned values would wrap to a huge number. The largest of the three differences
      // counts, and alpha is not compared.
      const int d = std::max({std::abs(static_cast<int>(gfx::ColorGetR(a)) - static_cast<int>(gfx::ColorGetR(b))),
                              std::abs(static_cast<int>(gfx::ColorGetG(a)) - static_cast<int>(gfx::ColorGetG(b))),
                              std::abs(static_cast<int>(gfx::ColorGetB(a)) - static_cast<int>(gfx::ColorGetB(b)))});
      // A difference of exactly 24 still passes, which leaves room for small rounding in the
      // rasterizer.
      if (d > 24) ++bad;
    }
  }
  return bad;
}

// One drawing to move: the name appears in the trace of a failure, and inner is the content of the
// svg element.
struct MovedDrawingCase {
  const char* name;
  const char* inner;
};

// Renders, moves and renders again for each case. It takes a pointer range so that tables of
// different lengths can share it.
void expect_shifted(const MovedDrawingCase* first, const MovedDrawingCase* last) {
  for (const MovedDrawingCase* c = first; c != last; ++c) {
    SCOPED_TRACE(c->name);
    Doc doc(drawing(c->inner));
    // This has to be drawn before the move, which changes the same document in place.
    const test::Rendered before = test::render_doc(doc.scene().document(), kSide, true);
    move_everything(doc, kDx, kDy);
    const test::Rendered after = test::render_doc(doc.scene().document(), kSide, true);
    // A failed rendering leaves the function here, so the remaining cases of the table are not
    // run.
    ASSERT_TRUE(before.image && after.image);
    // A single differing pixel fails the case, and the moved document is printed to show which
    // attributes were written.
    EXPECT_EQ(differing_pixels(before, after), 0) << doc.text();
  }
}

// The cases fall into lengths in various units, references between objects, paint and filters
// placed in user space, positions from styles, and faulty path data. For lengths the unit has to
// be resolved: 10% of the 48 wide view is 4.8, and after the move the edge must be at 7.8.
TEST(MoveFidelity, MovedDrawingIsTheShiftedDrawing) {
  // A use repeats the movement of its target. Where both move, adding the offset to the use as
  // well would shift its copy twice, by 6 instead of 3. In the group scaled by 2, the target's own
  // (3, 2) already shifts the copy by (6, 4), so the use has to go back by (1.5, 1) in its own
  // space: its x of 10 must act as 8.5, since 2 * (8.5 + 5) = 27 is the old 24 plus 3.
  const MovedDrawingCase cases[] = {
      {"absolute units", R"x(<rect x="2mm" y="0.25in" width="5mm" height="12pt" fill="green"/>)x"},
      {"percentages", R"x(<rect x="10%" y="20%" width="30%" height="25%" fill="green"/>
                          <circle cx="50%" cy="60%" r="10%" fill="blue"/>
                          <ellipse cx="25%" cy="70%" rx="10%" ry="5%" fill="red"/>)x"},
      {"font-relative units", R"x(<rect x="1em" y="0.5em" width="2em" height="1em" font-size="8" fill="green"/>)x"},
      {"viewport units", R"x(<rect x="10vw" y="5vh" width="20vmin" height="20vmax" fill="green"/>)x"},
      {"invalid length", R"x(<rect x="5 mm" y="4" width="10" height="10" fill="green"/>)x"},
      {"polyline and polygon",
       R"x(<polyline points="4 4 20 8 10 20" fill="none" stroke="black" stroke-width="2"/>
           <polygon points="24,24 40,26 30,40" fill="green"/>)x"},
      {"use of an object that moves too, before and after it",
       R"x(<use href="#r" x="20"/><rect id="r" x="4" y="4" width="10" height="10" fill="green"/>
           <use xlink:href="#r" y="20"/>)x"},
      {"use of a use", R"x(<rect id="r" x="4" y="4" width="8" height="8" fill="green"/>
                          <use id="u" href="#r" x="12"/><use href="#u" y="14"/>)x"},
      {"clipped use of an object that moves", R"x(<clipPath id="c"><rect x="20" y="4" width="6" height="30"/></clipPath>
           <rect id="r" x="4" y="4" width="10" height="10" fill="green"/>
           <use href="#r" x="16" clip-path="url(#c)"/>)x"},
      {"use in a scaled group of an object that moves",
       R"x(<rect id="r" x="2" y="2" width="6" height="6" fill="green"/>
           <g transform="scale(2)"><use href="#r" x="10" y="10"/></g>)x"},
      {"user-space filter region", R"x(<filter id="f" filterUnits="userSpaceOnUse" x="8" y="8" width="16" height="16">
             <feFlood flood-color="green"/></filter>
           <rect x="4" y="4" width="30" height="30" fill="red" filter="url(#f)"/>)x"},
      {"filter named in style", R"x(<filter id="f" filterUnits="userSpaceOnUse" x="8" y="8" width="16" height="16">
             <feFlood flood-color="green"/></filter>
           <rect x="4" y="4" width="30" height="30" fill="red" style="filter: url(#f)"/>)x"},
      {"user-space pattern on the stroke", R"x(<pattern id="p" patternUnits="userSpaceOnUse" width="6" height="6">
             <rect width="3" height="3" fill="green"/></pattern>
           <rect x="6" y="6" width="30" height="30" fill="none" stroke="url(#p)" stroke-width="6"/>)x"},
      {"pattern units through href", R"x(<pattern id="a" patternUnits="userSpaceOnUse" width="6" height="6">
             <rect width="3" height="3" fill="green"/></pattern>
           <pattern id="b" href="#a"/>
           <rect x="4" y="4" width="30" height="30" fill="url(#b)"/>)x"},
      {"pattern transform inherited from a pattern that moves too",
       R"x(<pattern id="a" patternUnits="userSpaceOnUse" width="6" height="6"
             patternTransform="rotate(10)"><rect width="3" height="3" fill="green"/></pattern>
           <pattern id="b" href="#a"/>
           <rect x="4" y="4" width="20" height="20" fill="url(#a)"/>
           <rect x="24" y="24" width="20" height="20" fill="url(#b)"/>)x"},
      {"user-space gradient named in style", R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" x2="20">
             <stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
           <rect x="4" y="4" width="30" height="30" style="fill:url(#g)"/>)x"},
      {"transform from a style sheet", R"x(<style>#r { transform: scale(2) }</style>
           <rect id="r" x="2" y="2" width="8" height="8" fill="green"/>)x"},
      {"transform from a style sheet on a clipped element",
       R"x(<style>.big { transform: scale(2) }</style><clipPath id="c"><rect width="12" height="12"/></clipPath>
           <rect class="big" x="2" y="2" width="12" height="12" fill="green" clip-path="url(#c)"/>)x"},
      {"position from a style sheet", R"x(<style>rect { x: 4px }</style>
           <rect x="20" y="2" width="8" height="8" fill="green"/>)x"},
      {"transform in the style attribute", R"x(<style>circle { fill: red }</style>
           <rect x="10" y="2" width="8" height="8" fill="green" style="transform: rotate(20)"/>
           <g style="transform: scale(2)"><rect x="2" y="10" width="6" height="6" fill="blue"
             clip-path="url(#c)"/></g><clipPath id="c"><rect width="40" height="40"/></clipPath>)x"},
      {"path data in error", R"x(<path d="M 10 10 h 20 v 20 z M 4 40 h 10 a 5 5 0 -1 0 5 5 z" fill="green"/>)x"},
      {"path data without a moveto", R"x(<path d="L 20 4 L 30 30 z" fill="green"/>)x"},
  };
  expect_shifted(std::begin(cases), std::end(cases));
}

// Text takes its place from position lists, from a path, or from both. Glyphs on a path that moves
// are carried along by it and must not get the offset again, while text on a path inside defs has
// to move although that path stays.
TEST(MoveFidelity, MovedTextIsTheShiftedText) {
  // Without fonts the text could come out blank in both pictures, and two blank pictures would
  // compare equal.
  ASSERT_NE(tavelle::test::test_font_manager(), nullptr);
  // In the partly placed case ab and ef need the offset themselves, whereas cd gets it from the
  // path. Units are resolved here as well: 1.5em at font size 10 is 15, and 80% of the height is
  // 38.4.
  const MovedDrawingCase cases[] = {
      {"position lists", R"x(<text x="4 14 24" y="12 16 20" font-family="DejaVu Sans" font-size="10">abc
           <tspan x="6 16" y="36">de</tspan></text>)x"},
      {"positions in units", R"x(<text x="2mm" y="1.5em" font-family="DejaVu Sans" font-size="10">ab</text>
           <text x="10%" y="80%" font-family="DejaVu Sans" font-size="10">cd</text>)x"},
      {"on a path that moves too", R"x(<path id="p" d="M 4 30 C 14 10 30 10 44 30" fill="none" stroke="gray"/>
           <text font-family="DejaVu Sans" font-size="8"><textPath href="#p">along it</textPath></text>)x"},
      {"partly on a path that moves too", R"x(<path id="p" d="M 4 30 C 14 20 30 20 44 30" fill="none"/>
           <text x="4" y="10" font-family="DejaVu Sans" font-size="8">ab<textPath xlink:href="#p">cd</textPath>
           <tspan x="30" y="44">ef</tspan></text>)x"},
      {"on a path of its own", R"x(<text font-family="DejaVu Sans" font-size="8">
           <textPath path="M 4 30 C 14 10 30 10 44 30">own path</textPath></text>)x"},
      {"on a path that stays", R"x(<defs><path id="p" d="M 4 30 C 14 10 30 10 44 30"/></defs>
           <text font-family="DejaVu Sans" font-size="8"><textPath href="#p">in defs</textPath></text>)x"},
  };
  expect_shifted(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace svgscene
