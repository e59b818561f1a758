// Gradient shader inputs, marker vertices and angles, and viewport fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/core/path_data.h"
#include "scene/core/reader.h"
#include "scene/render/attr_readers.h"
#include "scene/render/gradient_shaders.h"
#include "scene/render/markers.h"
#include "scene/render/render_parts.h"
#include "scene/render/viewport_fit.h"
#include "tests/scene/render/render_test_util.h"

namespace svgscene {
namespace {

// Keeps a parsed document together with the context that the shader functions read. ctx points at
// the ids and stats members of the same object, so a DocCtx has to stay where it was built: a
// copy's ctx would still point into the original.
struct DocCtx {
  Document doc;
  IdIndex ids;
  RenderStats stats;
  Ctx ctx;
  explicit DocCtx(std::string_view text) : doc(parse_document(text)) {
    build_id_index(doc.root, ids);
    ctx.ids = &ids;
    ctx.stats = &stats;
  }
  // The id has to occur in the test's markup, because the node is handed back by reference.
  const Node& byId(std::string_view id) const {
    const Node* n = find_by_id(ctx, id);
    EXPECT_TRUE(n) << id;
    return *n;
  }
};

// Takes two opposite corners, not a corner and a size.
Rect paint_refs_unit_box(double x0, double y0, double x1, double y1) { return Rect{x0, y0, x1, y1}; }

// ---------------------------------------------------------------------------
// Gradients

TEST(GradientShader, HrefInheritsStopsAndKeepsOwnAttributes) {
  DocCtx d(
      "<svg><linearGradient id='a' x2='0.5' spreadMethod='repeat'><stop offset='0.8' stop-color='#f00'/>"
      "<stop offset='0.3' stop-color='#00f' stop-opacity='50%'/></linearGradient>"
      "<linearGradient id='b' href='#a' x2='0.25'/>"
      "<linearGradient id='c' href='#a'><stop style='stop-color:#0f0' stop-color='#f00'/></linearGradient></svg>");
  // Gradient b has no stops or spreadMethod of its own and takes both from a through href, while
  // its own x2 stays.
  auto s = make_gradient_shader(d.ctx, d.byId("b"), paint_refs_unit_box(0, 0, 100, 50), 1.0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind(), gfx::Shader::Kind::kLinear);
  EXPECT_EQ(s->tileMode(), gfx::TileMode::kRepeat);
  // Offsets made non-decreasing: 0.8 then 0.8.
  bool saw_half_blue = false;
  // 50% opacity on blue gives alpha 0x80. Only the first such stop is checked, so the shader may
  // repeat the colour at a later position.
  for (const auto& st : s->stops()) {
    if (st.color == 0x800000FFu && !saw_half_blue) {
      saw_half_blue = true;
      EXPECT_NEAR(st.pos, 0.8, 1e-6);
    }
  }
  EXPECT_TRUE(saw_half_blue);
  // Bounding-box units: translate(box) * scale(box).
  EXPECT_DOUBLE_EQ(s->localMatrix().sx, 100);
  // The box is 100 x 50 at the origin, so the unit square of the gradient grows by exactly those
  // factors.
  EXPECT_DOUBLE_EQ(s->localMatrix().sy, 50);

  // Own stops win; the style declaration beats the attribute; one stop
  // paints its colour everywhere.
  auto c = make_gradient_shader(d.ctx, d.byId("c"), paint_refs_unit_box(0, 0, 10, 10), 1.0);
  ASSERT_TRUE(c);
  // The inherited red and blue must not appear. The loop accepts whatever number of stops the
  // shader uses to express one flat colour.
  for (const auto& st : c->stops()) EXPECT_EQ(st.color, 0xFF00FF00u);
}

TEST(GradientShader, KindsAndRefusals) {
  DocCtx d(
      "<svg>"
      "<radialGradient id='r0' r='0'><stop/></radialGradient>"
      "<radialGradient id='rneg' r='-1'><stop/></radialGradient>"
      "<radialGradient id='rf' fx='0.5000000000001'><stop/></radialGradient>"
      "<radialGradient id='rc' fx='0.2'><stop/></radialGradient>"
      "<linearGradient id='sw' data-norv-gradient-type=' Sweep ' data-norv-sweep='0.5 0.5 90 90'><stop/></linearGradient>"
      "<linearGradient id='cn' data-norv-gradient-type='conical' data-norv-conical='0.5,0.5,0,0.5,0.5,0'><stop/></linearGradient>"
      "<linearGradient id='cn2' data-norv-gradient-type='CONICAL' data-norv-conical='0.2 0.2 0.1'><stop/></linearGradient>"
      "<radialGradient id='unk' data-norv-gradient-type='spiral'><stop/></radialGradient>"
      "<linearGradient id='empty'/>"
      "<linearGradient id='cur'><stop stop-color='currentColor'/><stop stop-color='bogus'/></linearGradient>"
      "</svg>");
  const Rect b = paint_refs_unit_box(0, 0, 10, 10);
  // A zero radius paints the last stop's colour everywhere.
  auto zero = make_gradient_shader(d.ctx, d.byId("r0"), b, 1);
  ASSERT_TRUE(zero);
  for (const auto& st : zero->stops()) EXPECT_EQ(st.color, 0xFF000000u);
  // A negative radius is refused, unlike the zero radius above, which still paints.
  EXPECT_FALSE(make_gradient_shader(d.ctx, d.byId("rneg"), b, 1));
  EXPECT_FALSE(make_gradient_shader(d.ctx, d.byId("empty"), b, 1));
  // The two triples are identical, so there is no span between the circles for the colours to run
  // across.
  EXPECT_FALSE(make_gradient_shader(d.ctx, d.byId("cn"), b, 1));
  // The focus is only 1e-13 away from the default centre of 0.5. That counts as concentric and
  // gives a plain radial shader, while 0.2 in the next case is a real offset.
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("rf"), b, 1)->kind(), gfx::Shader::Kind::kRadial);
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("rc"), b, 1)->kind(), gfx::Shader::Kind::kTwoPointConical);
  // The type attribute overrides the element name, and it is matched without regard to surrounding
  // spaces or capitals.
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("sw"), b, 1)->kind(), gfx::Shader::Kind::kSweep);
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("cn2"), b, 1)->kind(), gfx::Shader::Kind::kTwoPointConical);
  // An unknown type is ignored and the element name decides, here radial.
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("unk"), b, 1)->kind(), gfx::Shader::Kind::kRadial);
  // The last argument is an opacity folded into the stops: 0.5 x 255 rounds to 0x80. Both
  // currentColor, with no colour set in the markup, and the unreadable name come out black.
  auto cur = make_gradient_shader(d.ctx, d.byId("cur"), b, 0.5);
  ASSERT_TRUE(cur);
  for (const auto& st : cur->stops()) EXPECT_EQ(st.color, 0x80000000u);  // opaque black, alpha folded
}

TEST(GradientShader, BoundingBoxUnitsNeedABoxWithArea) {
  // A horizontal line has no height to measure bounding-box units against:
  // the gradient cannot paint it (the fallback does); user space still can.
  DocCtx d("<svg><linearGradient id='g'><stop/></linearGradient>"
           "<linearGradient id='u' gradientUnits='userSpaceOnUse'><stop/></linearGradient></svg>");
  EXPECT_FALSE(make_gradient_shader(d.ctx, d.byId("g"), paint_refs_unit_box(5, 7, 105, 7), 1));
  EXPECT_TRUE(make_gradient_shader(d.ctx, d.byId("u"), paint_refs_unit_box(5, 7, 105, 7), 1));
}

TEST(GradientShader, ExportBakesRepeatingGradients) {
  DocCtx d(
      "<svg><linearGradient id='pad'><stop/><stop offset='1' stop-color='#fff'/></linearGradient>"
      "<linearGradient id='rep' spreadMethod='repeat'><stop/><stop offset='1' stop-color='#fff'/></linearGradient></svg>");
  d.ctx.export_mode = true;
  const Rect b = paint_refs_unit_box(0, 0, 100, 50);
  // Export mode leaves a padded gradient as a vector shader; only the repeating one below becomes
  // an image.
  EXPECT_EQ(make_gradient_shader(d.ctx, d.byId("pad"), b, 1)->kind(), gfx::Shader::Kind::kLinear);
  auto baked = make_gradient_shader(d.ctx, d.byId("rep"), b, 1);
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked->kind(), gfx::Shader::Kind::kImage);
  // Margin 23 units, 2 pixels per unit: the image sits at (-23, -23) in half-unit pixels.
  EXPECT_DOUBLE_EQ(baked->localMatrix().tx, -23);
  // At 2 pixels per unit, one image pixel covers half a unit, hence the scale of 0.5.
  EXPECT_DOUBLE_EQ(baked->localMatrix().sx, 0.5);
}

TEST(GradientShader, TextGradientNotesUnknownIds) {
  DocCtx d("<svg><linearGradient id='g'><stop/></linearGradient><rect id='r'/></svg>");
  // An empty id is refused without being counted as unresolved.
  EXPECT_FALSE(make_text_paint_shader(d.ctx, ""));
  EXPECT_TRUE(d.stats.unresolved.empty());
  EXPECT_FALSE(make_text_paint_shader(d.ctx, "r"));
  EXPECT_FALSE(make_text_paint_shader(d.ctx, "nope"));
  // One count is for r, which exists but is a rect, and the other for nope, which does not exist.
  EXPECT_EQ(d.stats.unresolved["text-gradient"], 2);
  EXPECT_FALSE(make_text_paint_shader(d.ctx, "g"));  // no text box
  const Rect tb = paint_refs_unit_box(0, 0, 20, 10);
  // The context keeps a pointer to the box, so tb has to live until the shader has been made.
  d.ctx.text_bbox = &tb;
  EXPECT_TRUE(make_text_paint_shader(d.ctx, "g"));
}

TEST(PatternShader, TileFromUnitsAndRefusals) {
  DocCtx d(
      "<svg><pattern id='content' width='0.25' height='0.25'><rect width='1' height='1'/></pattern>"
      "<pattern id='user' href='#content' patternUnits='userSpaceOnUse' width='10%' height='5'/>"
      "<pattern id='bare'/></svg>");
  // Bounding-box units make the tile 0.25 x 100 = 25 wide and 0.25 x 40 = 10 high.
  EXPECT_TRUE(make_pattern_shader(d.ctx, d.byId("content"), paint_refs_unit_box(0, 0, 100, 40)));
  EXPECT_FALSE(make_pattern_shader(d.ctx, d.byId("content"), paint_refs_unit_box(0, 0, 100, 0)));  // zero-height tile
  // The pattern has no children of its own; its rect comes from content through href, while its
  // own units and size replace the inherited ones.
  EXPECT_TRUE(make_pattern_shader(d.ctx, d.byId("user"), paint_refs_unit_box(0, 0, 100, 40)));
  // This pattern gives neither a size nor anything to draw.
  EXPECT_FALSE(make_pattern_shader(d.ctx, d.byId("bare"), paint_refs_unit_box(0, 0, 100, 40)));
}

// ---------------------------------------------------------------------------
// Markers

TEST(MarkerVertices, ClosedTriangleAndAngles) {
  const auto v = marker_vertices(parse_path_data("M0 0 L10 0 L0 10 Z"));
  // Z adds a fourth vertex back at the start point. It has an incoming direction but no outgoing
  // one.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FALSE(v[0].has_in);
  EXPECT_TRUE(v[0].has_out);
  EXPECT_FALSE(v[3].has_out);
  EXPECT_DOUBLE_EQ(v[3].x, 0);
  // The closing line runs from (0, 10) up to (0, 0). With y pointing down, up is a negative angle.
  EXPECT_NEAR(v[3].in_angle, -kPi / 2, 1e-12);

  const auto single = marker_vertices(parse_path_data("M5 5"));
  // A lone move still yields a vertex, so a marker can sit on it.
  ASSERT_EQ(single.size(), 1u);

  // Right angle between a rightward and a downward line: 45 degrees.
  const auto corner = marker_vertices(parse_path_data("M0 0 L10 0 L10 10"));
  EXPECT_NEAR(marker_angle(corner[1], "auto", false), kPi / 4, 1e-12);
  // The last argument says whether the vertex is the start of the path. Only there does
  // auto-start-reverse add a half turn, from 0 to pi; the next check shows the end vertex keeping
  // its incoming direction.
  EXPECT_NEAR(marker_angle(corner[0], "auto-start-reverse", true), kPi, 1e-12);
  EXPECT_NEAR(marker_angle(corner[2], "auto-start-reverse", false), kPi / 2, 1e-12);
  // A plain number is a fixed angle in degrees, converted to radians and independent of the path;
  // text that is not a number gives 0.
  EXPECT_NEAR(marker_angle(corner[1], "90", false), kPi / 2, 1e-12);
  EXPECT_NEAR(marker_angle(corner[1], "bogus", false), 0, 1e-12);

  // Curves take their tangents from the control points.
  const auto cubic = marker_vertices(parse_path_data("M0 0 C0 0 10 10 10 0 Q10 -5 20 0 A5 5 0 0 1 30 0"));
  ASSERT_EQ(cubic.size(), 4u);
  EXPECT_NEAR(cubic[0].out_angle, std::atan2(10, 10), 1e-12);  // C1 equals the start: C2 is used
  // The curve arrives from its second control (10, 10) at (10, 0), straight up. The quadratic then
  // leaves towards (10, -5), also up.
  EXPECT_NEAR(cubic[1].in_angle, -kPi / 2, 1e-12);
  EXPECT_NEAR(cubic[1].out_angle, -kPi / 2, 1e-12);
  EXPECT_NEAR(cubic[3].in_angle, kPi / 2, 1e-9);  // clockwise half circle ends going down
}

TEST(Markers, CountsEveryResolvedVertexEvenWhenZeroSized) {
  const auto r = test::render_text(
      "<svg width='50' height='50'><marker id='m' markerWidth='0'><rect width='5' height='5'/></marker>"
      "<marker id='n'><rect width='3' height='3'/></marker><rect id='notmarker'/>"
      "<polyline points='5,5 25,25 45,5' marker-start='url(#m)' marker-mid='url(#notmarker)' marker-end='url(#n)'/>"
      "</svg>",
      50);
  // The zero-width marker at the start and the normal one at the end count. The middle reference
  // resolves to a rect, which is not a marker, and does not.
  EXPECT_EQ(r.stats.markers, 2);
}

// Marker sizes and reference points are lengths (percentages of the shape's
// viewport); overflow inherit takes the parent's overflow. Each marker holds a
// red square filling its 20 x 20 box and a blue one beside it, outside the box.
TEST(Markers, PercentLengthsAndInheritedOverflow) {
  // Builds one document per case, with the marker placed inside an optional wrapper whose overflow
  // it can inherit. The line has no stroke, so only the marker leaves pixels.
  auto doc = [](const char* marker_attrs, const char* wrap_open, const char* wrap_close) {
    return std::string("<svg width='200' height='100'>") + wrap_open + "<marker id='m' markerUnits='userSpaceOnUse' " +
           marker_attrs +
           "><rect width='20' height='20' fill='#f00'/><rect x='20' width='20' height='20' fill='#00f'/></marker>" +
           wrap_close + "<line x1='50' y1='50' x2='150' y2='50' marker-end='url(#m)'/></svg>";
  };
  // Without an overflow attribute the marker clips to its box. With inherit, a plain g passes on
  // visible, whereas a nested svg clips by default and passes on hidden.
  struct Case {
    std::string svg;
    bool outside_shows;
  } cases[] = {
      // 10% and 20% of 200 x 100 are 20 x 20; the reference point 5%, 10% is (10, 10).
      {doc("markerWidth='10%' markerHeight='20%' refX='5%' refY='10%'", "", ""), false},
      {doc("markerWidth='20' markerHeight='20' refX='10' refY='10'", "", ""), false},
      {doc("markerWidth='20' markerHeight='20' refX='10' refY='10' overflow='inherit'", "<g overflow='visible'>", "</g>"),
       true},
      {doc("markerWidth='20' markerHeight='20' refX='10' refY='10' overflow='inherit'", "<g>", "</g>"), true},
      {doc("markerWidth='20' markerHeight='20' refX='10' refY='10' overflow='inherit'", "<g style='overflow:hidden'>",
           "</g>"),
       false},
      {doc("markerWidth='20' markerHeight='20' refX='10' refY='10' overflow='inherit'", "<svg>", "</svg>"), false},
  };
  for (const Case& c : cases) {
    const auto r = test::render_text(c.svg, 200);
    ASSERT_TRUE(r.image) << c.svg;
    // The box sits from (140, 40) to (160, 60) around the line's end.
    EXPECT_EQ(r.image->getColor(142, 42), 0xFFFF0000u) << c.svg;
    EXPECT_EQ(r.image->getColor(158, 58), 0xFFFF0000u) << c.svg;
    // x 170 lies 10 units past the box's right edge, inside the blue square that spans 160 to 180.
    EXPECT_EQ(r.image->getColor(170, 50), c.outside_shows ? 0xFF0000FFu : 0u) << c.svg;
  }
}

// ---------------------------------------------------------------------------
// Viewports

TEST(ViewportFit, EveryAlignmentMeetSliceAndNone) {
  struct Case {
    const char* par;
    double sx, sy, tx, ty;
  } cases[] = {
      {"", 2, 2, 0, 10},  // 10 x 10 content into 20 x 40
      {"xMinYMin", 2, 2, 0, 0},
      {"xMaxYMax meet", 2, 2, 0, 20},
      {"xMidYMid slice", 4, 4, -10, 0},
      {"xMinYMax slice", 4, 4, 0, 0},
      {"xMaxYMin slice", 4, 4, -20, 0},
      {"none", 2, 4, 0, 0},
  };
  for (const auto& c : cases) {
    // The two axis ratios are 20 / 10 = 2 and 40 / 10 = 4. Meet takes 2, leaving 20 units of spare
    // height: offset 0, 10 or 20 for min, mid or max. Slice takes 4, overflowing the width by 20:
    // offset 0, -10 or -20. An empty string acts as xMidYMid meet.
    const ViewFit f = fit_view_box(20, 40, 10, 10, parse_preserve_aspect_ratio(c.par));
    EXPECT_DOUBLE_EQ(f.sx, c.sx) << c.par;
    EXPECT_DOUBLE_EQ(f.sy, c.sy) << c.par;
    EXPECT_DOUBLE_EQ(f.tx, c.tx) << c.par;
    EXPECT_DOUBLE_EQ(f.ty, c.ty) << c.par;
  }
}

TEST(ViewportTransform, NestedSvg) {
  const Document doc = parse_document(
      "<svg x='5' y='7' width='20' height='40' viewBox='10 0 10 10'/>"
      "<svg x='5' width='20' height='40' viewBox='0 0 0 10'/>");
  const Node& a = doc.root.children[0];
  const Node& b = doc.root.children[1];
  // The scale is the smaller ratio, 2. The viewBox starts at x 10, which moves the content left by
  // 10 x 2 = 20, and the 20 units of spare height are split to give 10 above.
  EXPECT_EQ(viewport_transform(a), (Mat3{2, 0, 0, 2, 5 - 20, 7 + 10}));
  EXPECT_EQ(viewport_transform(b), (Mat3{1, 0, 0, 1, 5, 0}));  // zero-width viewBox ignored
}

TEST(UseElement, SymbolScalingAndUnresolved) {
  // A symbol of viewBox 10 x 10 used at 20 x 40: scaled by 2, centred (offset 10).
  const auto r = test::render_text(
      "<svg width='40' height='60'><symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10' fill='#f00'/></symbol>"
      "<use href='#s' width='20' height='40'/><use href=''/><use href='#missing'/></svg>",
      40);
  // The scaled symbol is 20 x 20 and covers y 10 to 30, so rows 5 and 31 stay empty while 15 and
  // 29 are red.
  EXPECT_EQ(r.image->getColor(10, 5), 0u);
  EXPECT_EQ(r.image->getColor(10, 15), 0xFFFF0000u);
  EXPECT_EQ(r.image->getColor(10, 29), 0xFFFF0000u);
  EXPECT_EQ(r.image->getColor(10, 31), 0u);
  // An empty href and an unknown id are both counted as unresolved, and neither adds to uses.
  EXPECT_EQ(r.stats.unresolved.at("use-unresolved"), 2);
  EXPECT_EQ(r.stats.uses, 1);
}

}  // namespace
}  // namespace svgscene
