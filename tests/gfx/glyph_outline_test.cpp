// Glyph outlines, COLR colour-glyph layers and text blobs.
#include "gfx/glyph_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/glyph_color.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "gfx/text_blob.h"
#include "tests/gfx/draw_helpers.h"
#include "tests/support/test_fonts.h"

namespace {

using gfx::ColorGlyphLayer;

constexpr std::uint32_t kWght = gfx::FourByteTag('w', 'g', 'h', 't');

gfx::TypefacePtr colr_face() {
  static gfx::TypefacePtr face =
      gfx::Typeface::MakeFromFile(tavelle::test::data_path("fonts/colr/TavelleColrTest.ttf").string());
  return face;
}
gfx::TypefacePtr bare_face() {
  static gfx::TypefacePtr face =
      gfx::Typeface::MakeFromFile(tavelle::test::data_path("fonts/colr/TavelleBareTest.ttf").string());
  return face;
}
gfx::TypefacePtr family(const char* name) {
  return tavelle::test::test_font_manager()->matchFamilyStyle(name, gfx::FontStyle{});
}

void expect_rect_near(const gfx::Rect& r, double l, double t, double rr, double b) {
  EXPECT_NEAR(r.left, l, 1e-9);
  EXPECT_NEAR(r.top, t, 1e-9);
  EXPECT_NEAR(r.right, rr, 1e-9);
  EXPECT_NEAR(r.bottom, b, 1e-9);
}

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

TEST(GlyphPath, ScalesFontUnitsWithYDown) {
  ASSERT_NE(colr_face(), nullptr);
  gfx::Font font(colr_face(), 100);  // 0.1 px per font unit
  gfx::Path p;
  ASSERT_TRUE(gfx::glyph_path(font, font.unicharToGlyph('A'), &p));
  expect_rect_near(p.getBounds(), 10, -70, 60, 0);
  EXPECT_EQ(p.countContours(), 1);

  // A blank glyph has an empty outline but is still an outline.
  ASSERT_TRUE(gfx::glyph_path(font, font.unicharToGlyph(' '), &p));
  EXPECT_TRUE(p.isEmpty());
}

TEST(GlyphPath, FailsWithoutTypefaceOrForUnknownGlyphs) {
  gfx::Path p;
  p.moveTo(1, 1).lineTo(2, 2);
  EXPECT_FALSE(gfx::glyph_path(gfx::Font(nullptr, 12), 3, &p));
  EXPECT_TRUE(p.isEmpty());
  EXPECT_FALSE(gfx::glyph_path(gfx::Font(colr_face(), 12), 60000, &p));
  EXPECT_FALSE(gfx::glyph_path(gfx::Font(colr_face(), 12), 1, nullptr));
}

TEST(GlyphPath, RealFontCurvesAndHoles) {
  auto face = family("DejaVu Sans");
  ASSERT_NE(face, nullptr);
  gfx::Font font(face, 40);
  gfx::Path o;
  ASSERT_TRUE(gfx::glyph_path(font, font.unicharToGlyph('o'), &o));
  EXPECT_EQ(o.countContours(), 2);  // outer ring and counter
  const gfx::Rect b = o.getBounds();
  EXPECT_GT(b.width(), 10);
  EXPECT_LT(b.right, font.glyphAdvance(font.unicharToGlyph('o')) + 1);
  EXPECT_LT(b.top, -15);  // x-height above the baseline
  EXPECT_NEAR(b.bottom, 0, 1);
}

TEST(GlyphPath, FollowsTheVariationPosition) {
  auto face = family("Inter");
  ASSERT_NE(face, nullptr);
  const gfx::VariationCoordinate thin[] = {{kWght, 100}};
  const gfx::VariationCoordinate black[] = {{kWght, 900}};
  auto light = face->makeClone(thin);
  auto heavy = face->makeClone(black);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(heavy, nullptr);
  gfx::Path a, b;
  ASSERT_TRUE(gfx::glyph_path(gfx::Font(light, 100), light->unicharToGlyph('l'), &a));
  ASSERT_TRUE(gfx::glyph_path(gfx::Font(heavy, 100), heavy->unicharToGlyph('l'), &b));
  // The stem of a black l is several times wider than that of a thin one.
  EXPECT_GT(b.getBounds().width(), 2 * a.getBounds().width());
}

TEST(GlyphPath, RunPathPlacesEveryGlyph) {
  gfx::Font font(colr_face(), 10);
  const std::uint16_t a = font.unicharToGlyph('A');
  const std::uint16_t sp = font.unicharToGlyph(' ');
  const std::vector<std::uint16_t> glyphs = {a, sp, a};
  const std::vector<gfx::Point> pos = {{0, 0}, {7, 0}, {12, 3}};
  gfx::Path p;
  gfx::append_glyph_run_path(font, glyphs, pos, gfx::Point(100, 50), &p);
  EXPECT_EQ(p.countContours(), 2);
  expect_rect_near(p.getBounds(), 101, 43, 118, 53);
  EXPECT_GT(gfx::glyph_outline_cache_size(), 0u);
}

// ---------------------------------------------------------------------------
// COLR layers
// ---------------------------------------------------------------------------

TEST(ColorGlyphLayers, ReadsLayersAndFirstPaletteColours) {
  auto face = colr_face();
  ASSERT_TRUE(gfx::has_color_layers(*face));
  gfx::Font font(face, 10);
  const auto b = gfx::color_glyph_layers(*face, font.unicharToGlyph('B'));
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], (ColorGlyphLayer{6, false, gfx::ColorSetARGB(255, 255, 0, 0)}));
  EXPECT_EQ(b[1], (ColorGlyphLayer{7, false, gfx::ColorSetARGB(128, 0, 0, 255)}));
  EXPECT_TRUE(b[2].use_foreground);  // palette entry 0xFFFF
  EXPECT_EQ(b[2].glyph, 8);
  // An entry the palette lacks takes the text's colour.
  const auto d = gfx::color_glyph_layers(*face, font.unicharToGlyph('D'));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].use_foreground);
  // Glyphs without a base record have no layers.
  EXPECT_TRUE(gfx::color_glyph_layers(*face, font.unicharToGlyph('A')).empty());
}

TEST(ColorGlyphLayers, FontsWithoutColrHaveNone) {
  for (const auto& face : {bare_face(), family("DejaVu Sans")}) {
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(gfx::has_color_layers(*face));
    EXPECT_TRUE(gfx::color_glyph_layers(*face, 5).empty());
  }
  EXPECT_TRUE(gfx::copy_table_data(*bare_face(), gfx::FourByteTag('C', 'O', 'L', 'R')).empty());
  EXPECT_FALSE(gfx::copy_table_data(*colr_face(), gfx::FourByteTag('C', 'P', 'A', 'L')).empty());
}

// Small table writers for the malformed-table cases.
struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& u16(unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
    return *this;
  }
  Bytes& u32(std::uint32_t x) { return u16(x >> 16).u16(x & 0xFFFF); }
};

// COLR: one base glyph 5 with `layers` layers from `first`; `layer_count`
// layer records, each (glyph 10 + k, palette entry `entry`).
std::vector<std::uint8_t> colr_table(unsigned first, unsigned layers, unsigned layer_count, unsigned entry) {
  Bytes b;
  b.u16(0).u16(1).u32(14).u32(20).u16(layer_count);
  b.u16(5).u16(first).u16(layers);
  for (unsigned k = 0; k < layer_count; ++k) b.u16(10 + k).u16(entry);
  return b.v;
}
// CPAL: `entries` entries per palette, `palettes` palettes, colour records
// BGRA (0x10, 0x20, 0x30, alpha) with the given first index.
std::vector<std::uint8_t> cpal_table(unsigned entries, unsigned palettes, unsigned records, unsigned first,
                                     unsigned alpha = 255) {
  Bytes b;
  b.u16(0).u16(entries).u16(palettes).u16(records).u32(14);
  b.u16(first);
  for (unsigned i = 0; i < records; ++i) {
    b.v.insert(b.v.end(), {0x10, 0x20, 0x30, std::uint8_t(alpha)});
  }
  return b.v;
}

TEST(ColorGlyphLayers, MalformedTablesGiveNoLayersOrTheTextColour) {
  const auto good_colr = colr_table(0, 2, 2, 0);
  const auto good_cpal = cpal_table(1, 1, 1, 0);
  auto layers = gfx::parse_color_glyph_layers(good_colr, good_cpal, 5);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0], (ColorGlyphLayer{10, false, gfx::ColorSetARGB(255, 0x30, 0x20, 0x10)}));
  EXPECT_EQ(layers[1].glyph, 11);

  struct NoLayers {
    const char* name;
    std::vector<std::uint8_t> colr;
    std::uint16_t glyph;
  };
  auto truncated = good_colr;
  truncated.resize(truncated.size() - 1);
  const NoLayers none[] = {
      {"shorter than a header", {0, 0, 0, 1, 0, 0, 0, 14}, 5},
      {"layer records cut short", truncated, 5},
      {"no base glyph record", Bytes().u16(0).u16(0).u32(14).u32(14).u16(0).v, 5},
      {"glyph not in the table", good_colr, 6},
      {"zero layers", colr_table(0, 0, 2, 0), 5},
      {"layers beyond the layer records", colr_table(1, 2, 2, 0), 5},
  };
  for (const auto& c : none) {
    EXPECT_TRUE(gfx::parse_color_glyph_layers(c.colr, good_cpal, c.glyph).empty()) << c.name;
  }

  struct Foreground {
    const char* name;
    std::vector<std::uint8_t> colr;
    std::vector<std::uint8_t> cpal;
  };
  auto short_cpal = good_cpal;
  short_cpal.resize(13);
  auto cut_record = good_cpal;
  cut_record.resize(cut_record.size() - 1);
  const Foreground fg[] = {
      {"entry 0xFFFF", colr_table(0, 1, 1, 0xFFFF), good_cpal},
      {"no CPAL", good_colr, {}},
      {"CPAL shorter than its header", good_colr, short_cpal},
      {"no palettes", good_colr, cpal_table(1, 0, 1, 0)},
      {"entry beyond the palette", colr_table(0, 1, 1, 1), good_cpal},
      {"first index plus entry beyond the records", good_colr, cpal_table(1, 1, 1, 1)},
      {"colour record beyond the table", good_colr, cut_record},
  };
  for (const auto& c : fg) {
    auto l = gfx::parse_color_glyph_layers(c.colr, c.cpal, 5);
    ASSERT_FALSE(l.empty()) << c.name;
    EXPECT_TRUE(l[0].use_foreground) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Text blobs
// ---------------------------------------------------------------------------

TEST(TextBlob, BuilderWithoutGlyphsMakesNothing) {
  gfx::TextBlobBuilder builder;
  EXPECT_EQ(builder.make(), nullptr);
  builder.allocRunPos(gfx::Font(colr_face(), 10), 0);
  EXPECT_EQ(builder.make(), nullptr);
  auto buf = builder.allocRunPos(gfx::Font(colr_face(), 10), 2);
  buf.glyphs[0] = 3;
  buf.glyphs[1] = 3;
  buf.points[1] = {7, 0};
  auto blob = builder.make();
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->glyphCount(), 2u);
  EXPECT_EQ(builder.make(), nullptr);  // the builder starts afresh
}

TEST(TextBlob, DrawsPlainAndColourGlyphs) {
  gfx::Font font(colr_face(), 100);
  gfx::TextBlobBuilder builder;
  auto buf = builder.allocRunPos(font, 2);
  buf.glyphs[0] = font.unicharToGlyph('A');
  buf.glyphs[1] = font.unicharToGlyph('B');
  buf.points[0] = {0, 0};
  buf.points[1] = {80, 0};
  auto blob = builder.make();
  ASSERT_NE(blob, nullptr);

  auto surface = gfx::Surface::MakeRaster(200, 100);
  const gfx::Color green = gfx::ColorSetARGB(255, 0, 200, 0);
  gfx::draw_text_blob(*surface->getCanvas(), *blob, 10, 90, gfx::Paint(green));
  // Plain A: 10..60 across, 20..90 down from the origin (10, 90).
  EXPECT_EQ(surface->getColor(45, 60), green);
  EXPECT_EQ(surface->getColor(15, 60), gfx::kColorTransparent);
  // Colour B at x 90: red base layer, half-transparent blue over it, and the
  // innermost layer in the paint's colour.
  EXPECT_EQ(surface->getColor(93, 60), gfx::ColorSetARGB(255, 255, 0, 0));
  const gfx::Color mixed = surface->getColor(103, 60);
  EXPECT_NEAR(int(gfx::ColorGetR(mixed)), 127, 2);
  EXPECT_NEAR(int(gfx::ColorGetB(mixed)), 128, 2);
  EXPECT_EQ(surface->getColor(125, 55), green);

  // The outline of the blob holds the A and the three layers of B.
  EXPECT_EQ(blob->outline().countContours(), 4);
}

// ---------------------------------------------------------------------------
// Drawing outlines with stem darkening
// ---------------------------------------------------------------------------

using gfxtest::Fill;
using gfxtest::Stroke;

// A "glyph" 10 pixels wide on pixel edges (x 5..15) drawn with a quarter
// pixel of darkening: its edge pixels gain a quarter of coverage on each
// side, the inside keeps the paint as it is.
TEST(GlyphOutlineDrawing, DarkensOnRasters) {
  gfx::Path glyph;
  glyph.addRect(gfx::Rect::MakeLTRB(5, 0, 15, 20));
  auto alpha_at = [](gfx::Surface& s, int x) { return static_cast<int>(gfx::ColorGetA(s.getColor(x, 10))); };

  auto s = gfx::Surface::MakeRaster(20, 20);
  gfx::draw_glyph_outline(*s->getCanvas(), glyph, Fill(0xFF000000), 0.25);
  EXPECT_NEAR(alpha_at(*s, 4), 64, 3);
  EXPECT_NEAR(alpha_at(*s, 15), 64, 3);
  EXPECT_EQ(alpha_at(*s, 10), 255);
  EXPECT_EQ(alpha_at(*s, 3), 0);

  // Translucent: the band where the fill and its edge overlap is painted once.
  auto t = gfx::Surface::MakeRaster(20, 20);
  gfx::draw_glyph_outline(*t->getCanvas(), glyph, Fill(0x80000000), 0.25);
  EXPECT_NEAR(alpha_at(*t, 5), 128, 1);
  EXPECT_NEAR(alpha_at(*t, 10), 128, 1);
  EXPECT_NEAR(alpha_at(*t, 4), 32, 3);

  // The darkening is in device pixels: a scaled canvas pushes the edges out
  // by the same quarter pixel.
  auto u = gfx::Surface::MakeRaster(20, 20);
  u->getCanvas()->scale(4, 4);
  gfx::Path small;
  small.addRect(gfx::Rect::MakeLTRB(1.25, 0, 3.75, 5));
  gfx::draw_glyph_outline(*u->getCanvas(), small, Fill(0xFF000000), 0.25);
  EXPECT_NEAR(alpha_at(*u, 4), 64, 3);

  // Aliased paints, strokes and a zero amount draw the outline as it is.
  for (const gfx::Paint& p : {Fill(0xFF000000, false), Stroke(0xFF000000, 0.5)}) {
    auto v = gfx::Surface::MakeRaster(20, 20);
    gfx::draw_glyph_outline(*v->getCanvas(), glyph, p, 0.25);
    auto w = gfx::Surface::MakeRaster(20, 20);
    w->getCanvas()->drawPath(glyph, p);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(v->getColor(x, 10), w->getColor(x, 10)) << x;
  }
  auto z = gfx::Surface::MakeRaster(20, 20);
  gfx::draw_glyph_outline(*z->getCanvas(), glyph, Fill(0xFF000000), 0);
  EXPECT_EQ(alpha_at(*z, 4), 0);
}

// Edges move out by the distance whichever way the outline runs; holes
// shrink; curves keep their shape at a larger radius; spikes stay bounded.
TEST(GlyphOutlineDrawing, EmboldenMovesEveryEdgeOut) {
  const double d = 0.25;
  for (const gfx::Path::Direction dir : {gfx::Path::Direction::cw, gfx::Path::Direction::ccw}) {
    gfx::Path rect;
    rect.addRect(gfx::Rect::MakeLTRB(5, 0, 15, 20), dir);
    const gfx::Rect b = gfx::embolden_outline(rect, d).getBounds();
    EXPECT_NEAR(b.left, 4.75, 1e-9);
    EXPECT_NEAR(b.top, -0.25, 1e-9);
    EXPECT_NEAR(b.right, 15.25, 1e-9);
    EXPECT_NEAR(b.bottom, 20.25, 1e-9);
  }

  // A frame: the outer square grows, the hole (running the other way) shrinks.
  gfx::Path ring;
  ring.addRect(gfx::Rect::MakeLTRB(0, 0, 20, 20), gfx::Path::Direction::cw);
  ring.addRect(gfx::Rect::MakeLTRB(5, 5, 15, 15), gfx::Path::Direction::ccw);
  const gfx::Path bold = gfx::embolden_outline(ring, d);
  ASSERT_EQ(bold.countPoints(), ring.countPoints());
  for (int i = 0; i < 4; ++i) {
    const gfx::Point outer = bold.getPoint(i), hole = bold.getPoint(ring.countPoints() / 2 + i);
    EXPECT_NEAR(std::fabs(outer.x - 10), 10.25, 1e-9) << i;
    EXPECT_NEAR(std::fabs(hole.x - 10), 4.75, 1e-9) << i;
  }

  // A circle of radius 10 comes out as one of radius 10.25 (its curve at
  // the quarter points, where the on-curve points are).
  gfx::Path circle;
  circle.addCircle(50, 50, 10);
  const gfx::Rect cb = gfx::embolden_outline(circle, d).computeTightBounds();
  EXPECT_NEAR(cb.width(), 20.5, 0.01);
  EXPECT_NEAR(cb.height(), 20.5, 0.01);

  // A needle-sharp spike moves by at most four times the distance.
  gfx::Path spike;
  spike.moveTo(0, 0).lineTo(100, 1).lineTo(0, 2).close();
  const gfx::Point tip = gfx::embolden_outline(spike, d).getPoint(1);
  EXPECT_GT(tip.x, 100);
  EXPECT_LE(std::hypot(tip.x - 100, tip.y - 1), 4 * d + 1e-9);

  // Nothing to do: no distance, a bad one, no area.
  gfx::Path line;
  line.moveTo(0, 0).lineTo(10, 0);
  for (const double bad : {0.0, -1.0, std::nan("")}) EXPECT_EQ(gfx::embolden_outline(ring, bad), ring);
  EXPECT_EQ(gfx::embolden_outline(line, d), line);
  EXPECT_TRUE(gfx::embolden_outline(gfx::Path(), d).isEmpty());
}

// A recorded outline darkens when it is replayed onto a raster.
TEST(GlyphOutlineDrawing, RecordingsDarkenWhenReplayed) {
  gfx::PictureRecorder rec;
  gfx::Path glyph;
  glyph.addRect(gfx::Rect::MakeLTRB(5, 0, 15, 20));
  gfx::draw_glyph_outline(*rec.beginRecording(gfx::Rect::MakeWH(20, 20)), glyph, Fill(0xFF000000), 0.25);
  auto pic = rec.finishRecordingAsPicture();
  ASSERT_TRUE(pic);
  auto s = gfx::Surface::MakeRaster(20, 20);
  s->getCanvas()->drawPicture(pic);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetA(s->getColor(4, 10))), 64, 3);
}

}  // namespace
