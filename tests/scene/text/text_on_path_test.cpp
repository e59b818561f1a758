// Text on a path: measuring, options, glyph placement, pieces and brackets.
#include "scene/text/text_on_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/text/text_engine.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

// The first element named `name` in a parsed fragment.
struct Fragment {
  // Owns the parsed tree; the references handed out by first() point into it, so a Fragment has to
  // outlive them.
  Document doc;
  explicit Fragment(const std::string& text) : doc(parse_document(text)) {}
  // Walks the tree in document order and keeps the first match. The `!found` test in the condition
  // keeps a later match from replacing it, even if more nodes are visited after the callback has
  // returned false.
  const Node& first(std::string_view name) const {
    const Node* found = nullptr;
    walk_preorder(doc.root, [&](const Node& n, std::size_t) {
      if (!found && n.is_element() && n.name == name) found = &n;
      return !found;
    });
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
};

// A horizontal line from (0, 100) to (length, 100). Because it starts at x = 0, the distance along
// it equals the x coordinate, which lets the layout tests compare path_x with arc_pos directly.
TextPathGeom line_geom(double length) { return build_text_path_geom(parse_path_data("M0 100 L" + std::to_string(length) + " 100"), 0); }

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

TEST(TextPathGeometry, LengthOfShapesWithTheirOwnTransform) {
  // A fragment holding one element, and the length expected once that element's own transform has
  // been applied.
  struct Case {
    const char* element;
    double length;
  };
  // Scaling counts: 300 units under scale(2) measure 600. Translation does not: the 3-4-5 line
  // stays 5. The rect gives its perimeter, 2 * (10 + 20) = 60. With two contours the lengths add
  // up to 10 + 20 = 30, and the jump between them is not measured. An empty path, a lone move and
  // an element without a shape measure 0 rather than fail.
  const Case cases[] = {
      {"<path d='M0 0 L300 0'/>", 300},
      {"<path d='M0 0 L300 0' transform='scale(2)'/>", 600},
      {"<rect width='10' height='20'/>", 60},
      {"<circle r='10'/>", 2 * kPi * 10},
      {"<line x1='0' y1='0' x2='3' y2='4' transform='translate(50 50)'/>", 5},
      {"<path d='M0 0 L10 0 M0 10 L0 30'/>", 30},
      {"<path d=''/>", 0},
      {"<path d='M5 5'/>", 0},
      {"<g/>", 0},
  };
  for (const Case& c : cases) {
    Fragment f(c.element);
    const Node* el = nullptr;
    // The parsed element is a child of the document root, so the root's children are searched
    // directly and text nodes are passed over.
    for (const Node& n : f.doc.root.children)
      if (n.is_element()) el = &n;
    ASSERT_NE(el, nullptr);
    EXPECT_NEAR(text_path_geometry(*el).total_length, c.length, 1e-3) << c.element;
  }
}

TEST(TextPathGeometry, TransformMovesThePointsToo) {
  // The rightmost transform acts first: rotate(90) takes the end (10, 0) to (0, 10), then
  // translate(5 7) takes it to (5, 17). The line now runs towards +y, hence an angle of pi / 2.
  Fragment f("<path d='M0 0 L10 0' transform='translate(5 7) rotate(90)'/>");
  const TextPathGeom g = text_path_geometry(f.first("path"));
  const TextPathPoint p = text_path_point_at(g, 10);
  ASSERT_TRUE(p.ok);
  EXPECT_NEAR(p.x, 5, 1e-6);
  EXPECT_NEAR(p.y, 17, 1e-6);
  EXPECT_NEAR(p.angle, kPi / 2, 1e-6);
}

TEST(TextPathGeometry, PointAtChecksItsRange) {
  // The first contour covers distances 0 to 10 and the second 10 to 30, so distance 15 is 5 units
  // into the second one, at (0, 15).
  const TextPathGeom g = build_text_path_geom(parse_path_data("M0 0 L10 0 M0 10 L0 30"), 0);
  ASSERT_NEAR(g.total_length, 30, 1e-9);
  struct Case {
    double s;
    bool ok;
    double x, y, angle;
  };
  // Both ends of the range are included, and a distance outside it is refused rather than clamped.
  // NaN has a row of its own because it compares false with either bound, so a plain range test
  // could let it through.
  const Case cases[] = {
      {0, true, 0, 0, 0},
      {9.5, true, 9.5, 0, 0},
      {10, true, 0, 10, kPi / 2},  // a distance shared by two contours belongs to the later one
      {15, true, 0, 15, kPi / 2},
      {30, true, 0, 30, kPi / 2},
      {30.001, false, 0, 0, 0},
      {-0.001, false, 0, 0, 0},
      {std::nan(""), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TextPathPoint p = text_path_point_at(g, c.s);
    EXPECT_EQ(p.ok, c.ok) << c.s;
    // For a refused distance only the ok flag is part of the contract; the coordinates are not
    // looked at.
    if (!c.ok) continue;
    EXPECT_NEAR(p.x, c.x, 1e-6) << c.s;
    EXPECT_NEAR(p.y, c.y, 1e-6) << c.s;
    EXPECT_NEAR(p.angle, c.angle, 1e-6) << c.s;
  }
  // Without any contour even distance 0 has no point.
  EXPECT_FALSE(text_path_point_at(TextPathGeom{}, 0).ok);
}

TEST(TextPathGeometry, NearestLength) {
  const TextPathGeom line = line_geom(300);
  // The query lies 40 units above the line, so the nearest point is straight below it, at (123.4,
  // 100).
  TextPathNearest n = text_path_nearest_length(line, 123.4, 60);
  ASSERT_TRUE(n.ok);
  EXPECT_NEAR(n.length, 123.4, 1e-3);
  EXPECT_NEAR(n.y, 100, 1e-9);
  n = text_path_nearest_length(line, -50, 100);  // before the start: the start
  ASSERT_TRUE(n.ok);
  EXPECT_NEAR(n.length, 0, 1e-3);

  // A circle of radius 50 centred at the origin starts at (50, 0) and runs
  // towards +y: the point nearest to (0, 80) is a quarter of the way round.
  const TextPathGeom circle = build_text_path_geom(circle_path(0, 0, 50), 0);
  // The query lies 30 units outside the circle on the +y axis. The answer is (0, 50), at about
  // 78.54 of a circumference of about 314.16.
  n = text_path_nearest_length(circle, 0, 80);
  ASSERT_TRUE(n.ok);
  EXPECT_NEAR(n.length, circle.total_length / 4, 0.01);
  EXPECT_NEAR(n.x, 0, 0.01);
  EXPECT_NEAR(n.y, 50, 0.01);

  // A NaN coordinate and a geometry without contours both report failure through the ok flag.
  EXPECT_FALSE(text_path_nearest_length(line, std::nan(""), 0).ok);
  EXPECT_FALSE(text_path_nearest_length(TextPathGeom{}, 0, 0).ok);
}

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

TEST(TextPathOptions, Lengths) {
  // The raw attribute text, whether a length is recognised in it, and its value in px. Percentages
  // refer to the 300 passed to the parser in the loop below.
  struct Case {
    const char* text;
    bool present;
    double value;
  };
  // 50% of 300 is 150. Absolute units use 96 px to the inch: 12pt is 12 * 96 / 72 = 16, and 2pc is
  // 2 * 16 = 32. Units ignore case and may follow a space. What is not a known unit is ignored and
  // the number is kept, so 7em gives 7, and "5 0 %" gives 5 rather than 5% of 300, which would be
  // 15. A number too large for a double counts as absent.
  const Case cases[] = {
      {"50%", true, 150},   {" 1in ", true, 96},   {"12pt", true, 16},  {"2pc", true, 32},
      {"25.4mm", true, 96}, {"2.54 CM", true, 96}, {"7px", true, 7},    {"7", true, 7},
      {"7em", true, 7},     {"-20", true, -20},    {"abc", false, 0},   {"", false, 0},
      {" \t", false, 0},    {"% 5", false, 0},     {"1e400", false, 0}, {"5 0 %", true, 5},
  };
  for (const Case& c : cases) {
    const TextPathLength l = parse_text_path_length(c.text, 300);
    // An absent length also has to carry the value 0, which the table gives for those rows.
    EXPECT_EQ(l.present, c.present) << c.text;
    EXPECT_NEAR(l.value, c.value, 1e-9) << c.text;
  }
}

TEST(TextPathOptions, AttributesOfTheTextPath) {
  // Attributes placed on a textPath and the options expected from them. In align, 0 is the
  // baseline, 1 the ascender, 2 the descender and 3 the centre; an end of -1 means no limit.
  struct Case {
    const char* attrs;
    double start;
    double end;
    int align;
    bool flip;
  };
  // When the two alignment attributes disagree, the lower nonzero number wins whichever attribute
  // it comes from: ascender beats central, text-before-edge beats descender, and text-after-edge
  // beats center. An unreadable start falls back to 0 and a negative end to -1. Either
  // side='right' or a flip value of exactly 1 turns flipping on, so side='left' does not cancel
  // the flip attribute.
  const Case cases[] = {
      {"", 0, -1, 0, false},
      {"startOffset='50%' data-norv-tp-end='250'", 150, 250, 0, false},
      {"startOffset='x' data-norv-tp-end='-3'", 0, -1, 0, false},
      {"data-norv-tp-align=' Ascender ' dominant-baseline='central'", 0, -1, 1, false},
      {"dominant-baseline='hanging'", 0, -1, 1, false},
      {"data-norv-tp-align='descender' dominant-baseline='text-before-edge'", 0, -1, 1, false},
      {"data-norv-tp-align='descender'", 0, -1, 2, false},
      {"dominant-baseline='ideographic'", 0, -1, 2, false},
      {"data-norv-tp-align='center' dominant-baseline='text-after-edge'", 0, -1, 2, false},
      {"dominant-baseline='middle'", 0, -1, 3, false},
      {"data-norv-tp-align='center'", 0, -1, 3, false},
      {"side='RIGHT'", 0, -1, 0, true},
      {"data-norv-tp-flip=' 1 '", 0, -1, 0, true},
      {"data-norv-tp-flip='yes'", 0, -1, 0, false},
      {"side='left' data-norv-tp-flip='1'", 0, -1, 0, true},
  };
  for (const Case& c : cases) {
    Fragment f(std::string("<textPath ") + c.attrs + "/>");
    const TextPathOpts o = text_path_opts(f.first("textPath"), 2, 300);
    // The anchor is not read from the element; the 2 passed in comes back unchanged.
    EXPECT_EQ(o.anchor, 2) << c.attrs;
    EXPECT_NEAR(o.start_offset, c.start, 1e-9) << c.attrs;
    EXPECT_NEAR(o.end_limit, c.end, 1e-9) << c.attrs;
    EXPECT_EQ(o.align, c.align) << c.attrs;
    EXPECT_EQ(o.flip, c.flip) << c.attrs;
  }
}

TEST(TextPathOptions, BaselineOffsets) {
  // The arguments are align, ascent and descent, with the ascent negative because y grows
  // downwards. The first result is the shift across the path: 0, -ascent = 8, -descent = -2, or
  // -(-8 + 2) / 2 = 3. The second is -descent whatever the alignment. An unknown alignment such as
  // 9 behaves like the baseline.
  EXPECT_EQ(text_path_baseline_offset(0, -8, 2), std::make_pair(0.0, -2.0));
  EXPECT_EQ(text_path_baseline_offset(1, -8, 2), std::make_pair(8.0, -2.0));
  EXPECT_EQ(text_path_baseline_offset(2, -8, 2), std::make_pair(-2.0, -2.0));
  EXPECT_EQ(text_path_baseline_offset(3, -8, 2), std::make_pair(3.0, -2.0));
  EXPECT_EQ(text_path_baseline_offset(9, -8, 2), std::make_pair(0.0, -2.0));
}

// ---------------------------------------------------------------------------
// gfx paths to PathData
// ---------------------------------------------------------------------------

TEST(PathDataFromSkPath, KeepsVerbsAndSplitsConics) {
  gfx::Path p;
  p.moveTo(0, 0).lineTo(10, 0).quadTo(15, 5, 10, 10).cubicTo(8, 12, 2, 12, 0, 10).close();
  // A quarter circle from (20, 0) to (30, 10): the weight is the cosine of half its 90 degree
  // turn.
  p.moveTo(20, 0).conicTo(30, 0, 30, 10, std::sqrt(0.5));
  const PathData pd = path_data_from_sk_path(p);
  std::vector<SegType> types;
  for (const PathSeg& s : pd.segs) types.push_back(s.type);
  std::vector<SegType> want = {SegType::move, SegType::line, SegType::quad, SegType::cubic, SegType::close,
                               SegType::move};
  // The conic is expected as eight quads in a row, so its own move is followed directly by them.
  for (int i = 0; i < 8; ++i) want.push_back(SegType::quad);
  EXPECT_EQ(types, want);
  // A quad keeps its control point in p1 and its end in p2; a cubic has its end in p3.
  EXPECT_EQ(pd.segs[2].p1.x, 15);
  EXPECT_EQ(pd.segs[2].p2.y, 10);
  EXPECT_EQ(pd.segs[3].p3.x, 0);
  // The last quad has to finish where the conic ends, at (30, 10), or a following segment would
  // start from the wrong place.
  EXPECT_NEAR(pd.segs.back().p2.x, 30, 1e-9);
  EXPECT_NEAR(pd.segs.back().p2.y, 10, 1e-9);
  EXPECT_TRUE(path_data_from_sk_path(gfx::Path{}).segs.empty());
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

class TextOnPathLayout : public ::testing::Test {
 protected:
  // The fatal assertion here keeps the test body from running when there is no font manager, so
  // the tests can dereference engine without checking it.
  void SetUp() override {
    auto mgr = tavelle::test::test_font_manager();
    ASSERT_NE(mgr, nullptr);
    engine = std::make_unique<TextEngine>(mgr);
  }
  // Names a fixed family and sets an opaque black fill. The fill matters when a canvas is given: a
  // glyph with neither fill nor stroke is laid out but not drawn.
  static TextSpan span(const std::string& text, double size = 20) {
    TextSpan s;
    s.text = text;
    s.font.familyList = "DejaVu Sans";
    s.font.size = size;
    s.hasFill = true;
    s.fill.setColor(0xFF000000u);
    return s;
  }
  // The anchor is 0 for start, 1 for middle and 2 for end.
  static TextChunk chunk(std::vector<TextSpan> spans, int anchor = 0) {
    TextChunk c;
    c.anchor = anchor;
    c.spans = std::move(spans);
    return c;
  }
  // Lays out with no canvas and no piece list, so only the placements are computed and nothing is
  // painted.
  std::vector<TextPathGlyph> place(const TextChunk& c, const TextPathGeom& g, const TextPathOpts& o) {
    std::vector<TextPathGlyph> out;
    layout_on_path(*engine, nullptr, c, g, o, &out, nullptr);
    return out;
  }
  // The centre of the glyph's advance. This is the point that is put on the path, and it alone
  // decides whether the glyph is placed.
  static double middle(const TextPathGlyph& g) { return g.x + (g.next_x - g.x) / 2; }
  std::unique_ptr<TextEngine> engine;
};

TEST_F(TextOnPathLayout, GlyphMiddlesSitAtTheStartOffset) {
  const TextPathGeom g = line_geom(300);
  TextPathOpts o;
  o.start_offset = 50;
  const auto p = place(chunk({span("AB"), span("C")}), g, o);
  ASSERT_EQ(p.size(), 3u);
  // x and next_x count from the start of the text, without the start offset; the offset only
  // enters arc_pos. They run on across spans, so C continues where B ends.
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].next_x, p[1].x);
  EXPECT_EQ(p[2].span_index, 1);
  for (const auto& gl : p) {
    EXPECT_TRUE(gl.placed);
    EXPECT_FALSE(gl.drawn);  // no canvas
    EXPECT_NEAR(gl.arc_pos, 50 + middle(gl), 1e-9);
    EXPECT_NEAR(gl.path_x, gl.arc_pos, 1e-6);
    EXPECT_NEAR(gl.path_y, 100, 1e-6);
    EXPECT_NEAR(gl.angle, 0, 1e-9);
  }
}

TEST_F(TextOnPathLayout, AnchorMiddleCentresTheTextOnTheStartOffset) {
  const TextPathGeom g = line_geom(300);
  TextPathOpts o;
  o.start_offset = 150;
  const TextChunk c = chunk({span("Middle")}, 1);
  const auto p = place(c, g, o);
  ASSERT_FALSE(p.empty());
  // The last glyph's next_x is the width of the whole text.
  const double advance = p.back().next_x;
  // Centring moves the text back by half its advance. With an advance of 60 it would run from 120
  // to 180 around the offset of 150.
  EXPECT_NEAR(p.front().arc_pos, 150 - advance / 2 + middle(p.front()), 1e-9);
  const TextPathBrackets b = text_path_brackets(*engine, c, g, o);
  ASSERT_TRUE(b.valid);
  EXPECT_NEAR(b.advance, advance, 1e-9);
  EXPECT_NEAR(b.anchor_shift, -advance / 2, 1e-9);
  EXPECT_NEAR(b.middle_arc, 150, 1e-9);
  EXPECT_NEAR(b.start_arc, 150 - advance / 2, 1e-9);
  EXPECT_NEAR(b.end_arc, 150 + advance / 2, 1e-9);
  // Half the distance between start_arc and end_arc; here nothing is cut off, so it is half the
  // full advance.
  EXPECT_NEAR(b.half_visible, advance / 2, 1e-9);
  EXPECT_NEAR(b.middle_x, 150, 1e-6);
  EXPECT_NEAR(b.middle_y, 100, 1e-6);
  EXPECT_EQ(b.end_limit, -1);
  EXPECT_FALSE(b.flip);

  // anchor end puts the end of the text there
  const auto e = place(chunk({span("Middle")}, 2), g, o);
  // An end anchor moves the text back by the whole advance, so its last edge meets the offset.
  EXPECT_NEAR(e.back().arc_pos, 150 - advance + middle(e.back()), 1e-9);
}

TEST_F(TextOnPathLayout, EndLimitAndPathEndsLeaveGlyphsUnplaced) {
  const TextPathGeom g = line_geom(100);
  TextPathOpts o;
  o.start_offset = 0;
  const TextChunk c = chunk({span("WWWWWWWW")});  // wider than the path
  auto p = place(c, g, o);
  ASSERT_EQ(p.size(), 8u);
  // Only the middle has to be on the path. A glyph whose right edge runs past 100 is still placed
  // as long as its middle does not.
  for (const auto& gl : p) EXPECT_EQ(gl.placed, middle(gl) <= 100) << gl.x;
  EXPECT_FALSE(p.back().placed);
  // An unplaced glyph stays in the list, so indices still match the text, but its path position
  // and angle remain 0.
  EXPECT_EQ(p.back().path_x, 0);
  EXPECT_EQ(p.back().angle, 0);

  // The limit is a distance along the path and acts like an earlier path end, again tested against
  // the glyph middles.
  o.end_limit = 30;
  p = place(c, g, o);
  for (const auto& gl : p) EXPECT_EQ(gl.placed, middle(gl) <= 30) << gl.x;
  TextPathBrackets b = text_path_brackets(*engine, c, g, o);
  EXPECT_NEAR(b.end_arc, 30, 1e-9);
  // The visible part now runs from 0 to 30, so its half is 15, although the text itself is wider.
  EXPECT_NEAR(b.half_visible, 15, 1e-9);
  // Clears the limit so that the next case depends on the start of the path alone.
  o.end_limit = -1;

  // For a W of width w the middles fall at w / 2 - 15 and 1.5 * w - 15. The first is negative and
  // the second is not for any w from 10 up to 30.
  o.start_offset = -15;  // the first glyph's middle falls before the start
  p = place(c, g, o);
  EXPECT_FALSE(p.front().placed);
  EXPECT_TRUE(p[1].placed);
  b = text_path_brackets(*engine, c, g, o);
  EXPECT_EQ(b.start_arc, 0);  // clamped onto the path
}

TEST_F(TextOnPathLayout, FlipRunsBackwardsAndTurnsTheGlyphs) {
  const TextPathGeom g = line_geom(300);
  TextPathOpts o;
  o.start_offset = 20;
  o.flip = true;
  const TextChunk c = chunk({span("AB")});
  const auto p = place(c, g, o);
  ASSERT_EQ(p.size(), 2u);
  for (const auto& gl : p) {
    ASSERT_TRUE(gl.placed);
    // Distances are measured from the far end: a glyph whose middle is 6 into the text would sit
    // at 300 - (20 + 6) = 274.
    EXPECT_NEAR(gl.arc_pos, 300 - (20 + middle(gl)), 1e-9);
    EXPECT_NEAR(gl.angle, kPi, 1e-6);
  }
  // Reading order runs towards smaller x, so A lies to the right of B.
  EXPECT_GT(p[0].path_x, p[1].path_x);
  const TextPathBrackets b = text_path_brackets(*engine, c, g, o);
  EXPECT_TRUE(b.flip);
  // The start bracket is mirrored too, 300 - 20 = 280, while start_offset below still reports the
  // unflipped 20.
  EXPECT_NEAR(b.start_arc, 280, 1e-9);
  EXPECT_NEAR(b.start_angle, kPi, 1e-6);
  EXPECT_NEAR(b.start_offset, 20, 1e-9);
  EXPECT_NEAR(b.anchor_shift, 0, 1e-9);

  // The flipped glyphs hang below the path (their tops point down).
  const auto pieces = text_on_path_pieces(*engine, c, g, o);
  ASSERT_EQ(pieces.size(), 2u);
  const Rect r = path_bbox(pieces[0].outline);
  // Upright, the letter would stand on y = 100 and reach upwards. Turned by pi it starts at the
  // path and reaches more than 10 units below it; the 99 leaves a little slack at the baseline.
  EXPECT_GT(r.ymax, 110);
  EXPECT_GT(r.ymin, 99);
}

TEST_F(TextOnPathLayout, LetterAndWordSpacing) {
  const TextPathGeom g = line_geom(300);
  const TextPathOpts o;
  const auto plain = place(chunk({span("AB")}), g, o);
  TextSpan spaced = span("AB");
  spaced.letterSpacing = 2;
  const auto wide = place(chunk({spaced}), g, o);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(wide.size(), 2u);
  // The spacing is added after each glyph, the last one included: B starts 2 later, and its end
  // moves by 2 + 2 = 4.
  EXPECT_NEAR(wide[1].x, plain[1].x + 2, 1e-6);
  EXPECT_NEAR(wide[1].next_x, plain[1].next_x + 4, 1e-6);

  TextSpan words = span("a b");
  words.wordSpacing = 10;
  const auto base = place(chunk({span("a b")}), g, o);
  const auto spread = place(chunk({words}), g, o);
  ASSERT_EQ(spread.size(), 3u);
  EXPECT_NEAR(spread[1].x, base[1].x, 1e-6);  // the blank itself does not move
  // Word spacing widens the blank, so only what follows it moves.
  EXPECT_NEAR(spread[2].x, base[2].x + 10, 1e-6);
}

TEST_F(TextOnPathLayout, DecorationsAndGlyphScalesDoNotApply) {
  const TextPathGeom g = line_geom(300);
  const TextPathOpts o;
  const auto plain = text_on_path_pieces(*engine, chunk({span("Ab")}), g, o);
  TextSpan styled = span("Ab");
  // Sets three decoration bits at once, together with glyph scales that would visibly change an
  // outline if they were applied.
  styled.decoration = 1 | 2 | 4;
  styled.font.hScale = 2;
  styled.font.vScale = 3;
  const auto decorated = text_on_path_pieces(*engine, chunk({styled}), g, o);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(decorated.size(), plain.size());
  // Compares whole outlines exactly, so an extra decoration shape, a stretch or a shift would show
  // up.
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(decorated[i].outline, plain[i].outline);
}

TEST_F(TextOnPathLayout, SmallCapsShapeLowerCaseAsSmallCapitals) {
  const TextPathGeom g = line_geom(300);
  TextSpan s = span("Ab1c", 40);
  // Lower case letters are shaped as capitals at 0.7 of the size, here 40 * 0.7 = 28, which the
  // height ratios below check.
  s.smallCaps = true;
  const auto pieces = text_on_path_pieces(*engine, chunk({s}), g, TextPathOpts{});
  ASSERT_EQ(pieces.size(), 4u);
  auto height = [&](int i) {
    const Rect r = path_bbox(pieces[static_cast<std::size_t>(i)].outline);
    return r.ymax - r.ymin;
  };
  // A and B have the same cap height in DejaVu Sans; the digit keeps the full size.
  EXPECT_NEAR(height(1) / height(0), 0.7, 0.02);
  EXPECT_NEAR(height(3) / height(0), 0.7, 0.05);  // C has a little overshoot
  // Had the digit been reduced as well, it would be about as tall as the small B and fail this
  // margin.
  EXPECT_GT(height(2), height(1) * 1.2);
}

TEST_F(TextOnPathLayout, AlignmentMovesGlyphsAcrossThePath) {
  const TextPathGeom g = line_geom(300);
  TextPathOpts o;
  const TextChunk c = chunk({span("H")});
  // Changes only the alignment in the shared options and returns the bounds of the single H. The
  // check for an empty list is needed because EXPECT_EQ does not stop the lambda before it reads
  // pieces[0].
  auto box_for = [&](int align) {
    o.align = align;
    const auto pieces = text_on_path_pieces(*engine, c, g, o);
    EXPECT_EQ(pieces.size(), 1u);
    return pieces.empty() ? Rect{} : path_bbox(pieces[0].outline);
  };
  // The ascent is negative and the descent positive, so subtracting the ascent moves the glyph
  // down and subtracting the descent moves it up.
  const gfx::FontMetrics m = engine->make_font(c.spans[0].font).getMetrics();
  const Rect baseline = box_for(0), ascender = box_for(1), descender = box_for(2), centre = box_for(3);
  EXPECT_NEAR(baseline.ymax, 100, 0.01);  // H sits on the path
  // H has a flat foot on its baseline, so ymax shows the shift directly. With an ascent of -8 and
  // a descent of 2, the ascender, descender and centre cases would give 108, 98 and 103.
  EXPECT_NEAR(ascender.ymax, 100 - m.ascent, 0.01);
  EXPECT_GT(ascender.ymin, 100);  // hangs below the path
  EXPECT_NEAR(descender.ymax, 100 - m.descent, 0.01);
  EXPECT_NEAR(centre.ymax, 100 - (m.ascent + m.descent) / 2, 0.01);
}

TEST_F(TextOnPathLayout, DrawsPlacedGlyphsWithTheirSpanPaints) {
  auto surface = gfx::Surface::MakeRaster(200, 200);
  ASSERT_NE(surface, nullptr);
  const TextPathGeom g = line_geom(300);
  // The spans give five glyphs: A, a blank and B from span 0, C from span 1 and D from span 3.
  TextSpan blank = span("A B");
  TextSpan invisible = span("C");
  invisible.hasFill = false;
  TextSpan stroked = span("D");
  stroked.hasFill = false;
  stroked.hasStroke = true;
  stroked.stroke.setStyle(gfx::Paint::Style::kStroke);
  TextSpan empty = span("");
  std::vector<TextPathGlyph> placements;
  // Starts with a stale entry; the count of 4 below holds only if the function clears the list.
  std::vector<GlyphPiece> pieces = {GlyphPiece{}};  // cleared first
  const int drawn = layout_on_path(*engine, surface->getCanvas(), chunk({blank, invisible, empty, stroked}), g,
                                   TextPathOpts{}, &placements, &pieces);
  EXPECT_EQ(drawn, 3);  // A, B and D; the blank has no outline, C no paint
  ASSERT_EQ(placements.size(), 5u);
  // The blank takes up room on the path and counts as placed even though there is nothing to draw.
  EXPECT_TRUE(placements[1].placed);
  EXPECT_FALSE(placements[1].drawn);
  EXPECT_FALSE(placements[3].drawn);
  EXPECT_EQ(placements[3].span_index, 1);
  EXPECT_EQ(placements[4].span_index, 3);  // the empty span keeps its index
  EXPECT_TRUE(placements[4].drawn);
  ASSERT_EQ(pieces.size(), 4u);  // every outline, painted or not
  // Pieces skip the blank, so their indices differ from those of the placements: A, B, C and D are
  // 0 to 3, which makes C number 2 here but number 3 above.
  EXPECT_EQ(pieces[2].span_index, 1);
  EXPECT_EQ(pieces[3].span_index, 3);
  for (const GlyphPiece& p : pieces) {
    EXPECT_EQ(p.chunk_index, 0);
    // The layout leaves the paint strings of a piece empty, even for spans that have a fill.
    EXPECT_TRUE(p.fill.empty());
    EXPECT_TRUE(p.opacity.empty());
  }
}

TEST_F(TextOnPathLayout, NothingWithoutPathOrFonts) {
  const TextChunk c = chunk({span("AB")});
  const TextPathGeom empty = build_text_path_geom(PathData{}, 0);
  EXPECT_EQ(empty.total_length, 0);
  // Prefilled so that the test can tell a cleared list from an untouched one: the output is
  // emptied even when there is no path to lay out on.
  std::vector<TextPathGlyph> placements = {TextPathGlyph{}};
  auto surface = gfx::Surface::MakeRaster(10, 10);
  EXPECT_EQ(layout_on_path(*engine, surface->getCanvas(), c, empty, TextPathOpts{}, &placements, nullptr), 0);
  EXPECT_TRUE(placements.empty());
  EXPECT_TRUE(text_on_path_pieces(*engine, c, empty, TextPathOpts{}).empty());
  const TextPathBrackets b = text_path_brackets(*engine, c, empty, TextPathOpts{});
  EXPECT_FALSE(b.valid);
  // An invalid result still reports no end limit as -1, not 0.
  EXPECT_EQ(b.end_limit, -1);

  // An engine can be built without a font manager; it then produces no glyphs, even on a usable
  // path.
  TextEngine no_fonts(nullptr);
  EXPECT_TRUE(text_on_path_pieces(no_fonts, c, line_geom(300), TextPathOpts{}).empty());
  EXPECT_FALSE(text_path_brackets(no_fonts, c, line_geom(300), TextPathOpts{}).valid);
}

}  // namespace
}  // namespace svgscene
