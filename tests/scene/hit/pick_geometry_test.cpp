/*
 * These tests exercise the geometry beneath picking, without an index. Small documents are parsed,
 * paint is resolved from an element and its inherited values, and that paint is passed with a
 * matrix to build the entry whose box, scale and inverse are checked. Points are then tested
 * against the entry in document units, with zoom turning a pixel tolerance into a distance. Every
 * test parses its own markup or needs none, so the order of the tests does not matter.
 */
#include "scene/hit/pick_geometry.h"

#include <gtest/gtest.h>

#include "scene/core/geometry.h"
#include "tests/scene/hit/hit_test_util.h"

namespace svgscene {
namespace {

using hit_test::Doc;
using hit_test::svg;

TEST(PickGeometry, PaintResolution) {
  struct Case {
    const char* element;  // attributes of a rect with id "e"
    hit::Paint inherited;
    bool fillNone, evenOdd, stroked;
    double strokeWidth;
    bool nonScaling;
  };
  const hit::Paint def;
  // Differs from the default in both stroke fields, so a row that starts from it shows whether an
  // inherited value was kept or replaced.
  hit::Paint wide;
  wide.strokeWidth = 7;
  wide.stroked = true;
  // The first row also shows style beating the presentation attribute: fill is none although the
  // attribute says blue. In the two rows that clear the stroke, the inherited width of 7 survives,
  // since presence and width are resolved separately.
  const Case cases[] = {
      {R"x(style="fill: none ; stroke:red" fill="blue")x", def, true, false, true, 1, false},
      {R"x(style="FILL:none")x", def, true, false, false, 1, false},         // names are lower-cased
      {R"x(style="fill:NONE")x", def, false, false, false, 1, false},        // values keep their case
      {R"x(style="fill:none !important")x", def, false, false, false, 1, false},
      {R"x(fill)x", def, false, false, false, 1, false},                      // a bare name is ignored
      {R"x(fill=none)x", def, true, false, false, 1, false},                  // unquoted counts
      {R"x(fill="inherit" fill-rule="evenodd")x", def, false, true, false, 1, false},
      {R"x(stroke-width="2.5px")x", def, false, false, false, 2.5, false},
      {R"x(stroke-width="inherit")x", wide, false, false, true, 7, false},    // unreadable keeps inherited
      {R"x(stroke="none")x", wide, false, false, false, 7, false},
      {R"x(stroke="")x", wide, false, false, false, 7, false},
      {R"x(style="stroke-width:3;stroke-width:4")x", def, false, false, false, 4, false},  // later wins
      {R"x(style="vector-effect: x non-scaling-stroke")x", def, false, false, false, 1, true},
      {R"x(style=";;: red; stroke")x", wide, false, false, true, 7, false},  // malformed pieces ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // The row's text is spliced into the tag unescaped, which lets it carry bare names and
    // unquoted values as well as ordinary attributes.
    Doc doc(svg(std::string("<rect id=\"e\" ") + c.element + "/>"));
    const hit::Paint p = hit::resolve_paint(c.inherited, doc.el("e"));
    EXPECT_EQ(p.fillNone, c.fillNone);
    EXPECT_EQ(p.evenOdd, c.evenOdd);
    EXPECT_EQ(p.stroked, c.stroked);
    EXPECT_EQ(p.strokeWidth, c.strokeWidth);
    EXPECT_EQ(p.nonScalingStroke, c.nonScaling);
  }
}

TEST(PickGeometry, HiddenLockedAndNonRendering) {
  Doc doc(svg(R"x(<rect id="a" display="none"/><rect id="b" style="display:none"/><rect id="c" visibility="Hidden"/>)x"
              R"x(<rect id="d" visibility="collapse"/><rect id="e" display=" none"/>)x"
              R"x(<rect id="l1" se:locked="1"/><rect id="l2" se:locked="true"/><rect id="l3" data-locked="true"/>)x"
              R"x(<rect id="l4" data-norv-locked="true"/>)x"
              R"x(<x:NamedView id="n1"/><sodipodi:namedview id="n2"/><foreignObject id="n3"/><symbol id="n4"/>)x"
              R"x(<feFlood id="n5"/><Title id="n6"/><a id="n7"/><clipPath id="n8"/>)x"));
  // Only the attributes count here, and they are matched exactly: display:none in a style, a
  // capitalised "Hidden" and a leading space all leave the element visible.
  EXPECT_TRUE(hit::is_hidden(doc.el("a")));
  EXPECT_FALSE(hit::is_hidden(doc.el("b")));
  EXPECT_FALSE(hit::is_hidden(doc.el("c")));
  EXPECT_TRUE(hit::is_hidden(doc.el("d")));
  EXPECT_FALSE(hit::is_hidden(doc.el("e")));

  // The two lock checks accept different spellings. se:locked="1" locks an object but not a layer,
  // and "true" is no substitute for "1" there, while data-locked="true" satisfies both.
  EXPECT_TRUE(hit::is_locked(doc.el("l1")));
  EXPECT_FALSE(hit::is_layer_locked(doc.el("l1")));
  EXPECT_FALSE(hit::is_locked(doc.el("l2")));
  EXPECT_TRUE(hit::is_locked(doc.el("l3")));
  EXPECT_TRUE(hit::is_layer_locked(doc.el("l3")));
  EXPECT_TRUE(hit::is_layer_locked(doc.el("l4")));

  // Matching ignores the namespace prefix and letter case, as x:NamedView and Title show. Filter
  // primitives such as feFlood count as non-rendering too, but foreignObject and a do not.
  EXPECT_TRUE(is_non_rendering(doc.el("n1")));
  EXPECT_TRUE(is_non_rendering(doc.el("n2")));
  EXPECT_FALSE(is_non_rendering(doc.el("n3")));
  EXPECT_TRUE(is_non_rendering(doc.el("n4")));
  EXPECT_TRUE(is_non_rendering(doc.el("n5")));
  EXPECT_TRUE(is_non_rendering(doc.el("n6")));
  EXPECT_FALSE(is_non_rendering(doc.el("n7")));
  EXPECT_TRUE(is_non_rendering(doc.el("n8")));
}

TEST(PickGeometry, PointInPolylines) {
  // An open polyline is filled as if closed.
  const std::vector<std::vector<Point>> open = {{{0, 0}, {10, 0}, {10, 10}}};
  // The implied closing edge is the diagonal y = x, so (8, 2) lies inside the triangle and (2, 8)
  // on the other side of it.
  EXPECT_TRUE(hit::point_in_polylines(open, {8, 2}, false));
  EXPECT_FALSE(hit::point_in_polylines(open, {2, 8}, false));
  // Two overlapping squares in the same direction.
  const std::vector<std::vector<Point>> two = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                               {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
  // (7, 7) lies in both squares, giving a winding number of 2: nonzero fills it, even-odd leaves a
  // hole. (2, 2) lies in one square only and is filled under even-odd as well.
  EXPECT_TRUE(hit::point_in_polylines(two, {7, 7}, false));
  EXPECT_FALSE(hit::point_in_polylines(two, {7, 7}, true));
  EXPECT_TRUE(hit::point_in_polylines(two, {2, 2}, true));
  // A single point encloses nothing, not even itself.
  EXPECT_FALSE(hit::point_in_polylines({{{0, 0}}}, {0, 0}, false));
}

TEST(PickGeometry, StrokeReachAndMatrices) {
  Doc doc(svg(R"x(<line id="l" x1="0" y1="0" x2="10" y2="0" stroke="red" fill="none"/>)x"
              R"x(<rect id="ns" width="10" height="10" stroke="red" vector-effect="non-scaling-stroke" stroke-width="2"/>)x"));
  hit::Paint stroked;
  stroked.stroked = true;
  stroked.fillNone = true;
  const auto g = hit::shape_geometry(doc.el("l"), Mat3{}, stroked);
  // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(g.has_value());
  EXPECT_FALSE(g->box);
  EXPECT_FALSE(g->closed);
  EXPECT_EQ(g->halfWidth, 0.5);
  // The line's box is grown by the half width 0.5 plus a margin of 4, hence 4.5 on each side.
  EXPECT_EQ(g->worldBox, (Rect{-4.5, -4.5, 14.5, 4.5}));
  // Width 1 at zoom 2 with a 3 pixel tolerance: the reach is 1.5 units.
  EXPECT_EQ(hit::hit_test_entry(*g, {5, 1.5}, 2, 3, true), hit_stroke);
  // The reach is the larger of the half width and the tolerance, not their sum; 0.5 + 1.5 would
  // reach 2 and turn this miss into a hit.
  EXPECT_EQ(hit::hit_test_entry(*g, {5, 1.6}, 2, 3, true), hit_none);
  EXPECT_EQ(hit::hit_test_entry(*g, {5, 0.4}, 2, 0, true), hit_stroke);  // the half width wins
  EXPECT_EQ(hit::hit_test_entry(*g, {5, 0.4}, 2, 3, false), hit_none);   // strokes off

  // A non-scaling stroke under a scale of 4 keeps its width in document units.
  hit::Paint p = hit::resolve_paint(hit::Paint{}, doc.el("ns"));
  // Width 2 under scale 4 is 0.5 in local units, so the half width is 0.25. In the document that
  // is 1 unit, and with the margin of 4 the 0 to 40 square grows by 5 on each side.
  const auto n = hit::shape_geometry(doc.el("ns"), Mat3{4, 0, 0, 4, 0, 0}, p);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->scale, 4);
  EXPECT_EQ(n->halfWidth, 0.25);
  EXPECT_EQ(n->worldBox, (Rect{-5, -5, 45, 45}));
  EXPECT_EQ(n->inverse, (Mat3{0.25, 0, 0, 0.25, 0, 0}));

  // A singular transform: identity inverse, scale 1e-6.
  const auto s = hit::shape_geometry(doc.el("l"), Mat3{1, 1, 1, 1, 0, 0}, stroked);
  // The determinant is 1*1 - 1*1 = 0, so no inverse exists, yet the shape still gets an entry. The
  // small positive scale keeps divisions by it finite.
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->inverse, Mat3{});
  EXPECT_DOUBLE_EQ(s->scale, 1e-6);
}

TEST(PickGeometry, EmptyGeometryGivesNone) {
  Doc doc(svg(R"x(<path id="p"/><path id="q" d="M"/><circle id="c" r="0"/><image id="i" width="5"/>)x"
              R"x(<image id="j" x="1" y="2" width="3" height="4"/>)x"));
  // Each of these lacks something needed for an outline or box: path data, coordinates after the
  // M, a radius, or the image's height.
  EXPECT_FALSE(hit::shape_geometry(doc.el("p"), Mat3{}, {}).has_value());
  EXPECT_FALSE(hit::shape_geometry(doc.el("q"), Mat3{}, {}).has_value());
  EXPECT_FALSE(hit::shape_geometry(doc.el("c"), Mat3{}, {}).has_value());
  EXPECT_FALSE(hit::image_geometry(doc.el("i"), Mat3{}).has_value());
  const auto img = hit::image_geometry(doc.el("j"), Mat3{1, 0, 0, 1, 10, 0});
  ASSERT_TRUE(img.has_value());
  EXPECT_TRUE(img->box);
  // The image's box is moved by 10 in x and, unlike a shape's, gets no margin.
  EXPECT_EQ(img->worldBox, (Rect{11, 2, 14, 6}));
  // A box entry is hit even with strokes switched off.
  EXPECT_EQ(hit::hit_test_entry(*img, {12, 3}, 1, 3, false), hit_bbox);
  EXPECT_TRUE(hit::map_box(Rect{}, Mat3{}).empty());
}

TEST(PickGeometry, AreaHit) {
  Doc doc(svg(R"x(<rect id="r" width="10" height="10" fill="none" stroke="red"/>)x"
              R"x(<polyline id="o" points="0,0 10,0 10,10" fill="none" stroke="red"/>)x"));
  const auto r = hit::shape_geometry(doc.el("r"), Mat3{}, hit::resolve_paint({}, doc.el("r")));
  const auto o = hit::shape_geometry(doc.el("o"), Mat3{}, hit::resolve_paint({}, doc.el("o")));
  ASSERT_TRUE(r && o);
  // The centre is 5 units from every edge, beyond the reach of 3, and the fill is none, so the
  // ordinary test misses. area_hit ignores paint and takes it.
  EXPECT_EQ(hit::hit_test_entry(*r, {5, 5}, 1, 3, true), hit_none);
  EXPECT_TRUE(hit::area_hit(*r, {5, 5}));
  // With these same points the fill test above treats (8, 2) as inside; the area test refuses
  // because the polyline is not closed.
  EXPECT_FALSE(hit::area_hit(*o, {8, 2}));  // not closed
}

TEST(PickGeometry, KindNames) {
  // Positions are the numeric kinds, so renumbering the hit constants must keep this table in
  // step. Values outside 0 to 4, negative ones included, give "?".
  const char* names[] = {"none", "fill", "stroke", "bbox", "area", "?"};
  for (int k = 0; k <= 5; ++k) EXPECT_STREQ(hit_kind_name(k), names[k]);
  EXPECT_STREQ(hit_kind_name(7), "?");
  EXPECT_STREQ(hit_kind_name(-1), "?");
}

}  // namespace
}  // namespace svgscene
