/*
 * Pins the exact markup text that pattern tiles turn into. A TileSpec goes through
 * pattern_tile_elements, which yields elements together with the tile's width and height, and
 * markup_elements_text flattens those elements into the string being compared. Another route,
 * pattern_tile_markup, starts from optional words and a size and gives nothing at all for input it
 * refuses. The two routes treat odd input differently: the first repairs a bad size or an unknown
 * kind, the second rejects it. Comparisons are by character, so a change in attribute order or
 * number format fails here too.
 */
#include "scene/paint/pattern_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace svgscene {
namespace {

// The ok check does not stop the test, so a failed tile still returns its text and the caller's
// comparison reports as well. There is no way to pass an href, so image tiles need a spec of their
// own.
std::string tile_text(TileKind kind, double size, std::string color = "#000000", std::string background = "") {
  TileSpec spec;
  spec.kind = kind;
  spec.size = size;
  spec.color = std::move(color);
  spec.background = std::move(background);
  const TileMarkup m = pattern_tile_elements(spec);
  EXPECT_TRUE(m.ok);
  return markup_elements_text(m.elements);
}

TEST(PatternTiles, MotifsOfSize12) {
  // Lengths are fractions of the size. For 12 the half is 6, the dot radius 12 / 4 = 3 and the
  // stroke width 12 / 6 = 2. The diagonals add short pieces a quarter tile past two corners, such
  // as M-3 3 L3 -3, so that the line stays whole where tiles meet. The last row is a kind outside
  // the enumeration, which draws dots.
  const std::pair<TileKind, const char*> cases[] = {
      {TileKind::dots, R"~(<circle cx="6" cy="6" r="3" fill="#000000"/>)~"},
      {TileKind::stripes, R"~(<rect x="0" y="0" width="6" height="12" fill="#000000"/>)~"},
      {TileKind::stripes_h, R"~(<rect x="0" y="0" width="12" height="6" fill="#000000"/>)~"},
      {TileKind::stripes_d,
       R"~(<path d="M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9" fill="none" stroke="#000000" stroke-width="2"/>)~"},
      {TileKind::grid, R"~(<path d="M0 1 H12 M1 0 V12" fill="none" stroke="#000000" stroke-width="2"/>)~"},
      {TileKind::crosshatch,
       R"~(<path d="M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9 M0 0 L12 12 M9 -3 L15 3 M-3 9 L3 15" fill="none" )~"
       R"~(stroke="#000000" stroke-width="2"/>)~"},
      {TileKind::checker,
       R"~(<rect x="0" y="0" width="6" height="6" fill="#000000"/><rect x="6" y="6" width="6" height="6" fill="#000000"/>)~"},
      {static_cast<TileKind>(42), R"~(<circle cx="6" cy="6" r="3" fill="#000000"/>)~"},
  };
  for (const auto& [kind, want] : cases) EXPECT_EQ(tile_text(kind, 12), want) << static_cast<int>(kind);
}

TEST(PatternTiles, SizesColoursAndBackgrounds) {
  EXPECT_EQ(tile_text(TileKind::checker, 12, "#ff0000", "#ffffff"),
            R"~(<rect x="0" y="0" width="12" height="12" fill="#ffffff"/>)~"
            R"~(<rect x="0" y="0" width="6" height="6" fill="#ff0000"/><rect x="6" y="6" width="6" height="6" fill="#ff0000"/>)~");
  // A size that does not divide evenly shows the number format: a quarter of 10 is 2.5, and the
  // stroke 10 / 6 is written with four decimals as 1.6667.
  EXPECT_EQ(tile_text(TileKind::stripes_d, 10),
            R"~(<path d="M0 10 L10 0 M-2.5 2.5 L2.5 -2.5 M7.5 12.5 L12.5 7.5" fill="none" stroke="#000000" )~"
            R"~(stroke-width="1.6667"/>)~");
  // Sizes below 1 are raised to 1, so 0.5 gives centre 0.5 and radius 0.25. The grid's stroke
  // would then be 1 / 6 but is held at 1 as well, which puts its lines at half of that, 0.5. NaN
  // ends up at size 1 too.
  EXPECT_EQ(tile_text(TileKind::dots, 0.5), R"~(<circle cx="0.5" cy="0.5" r="0.25" fill="#000000"/>)~");
  EXPECT_EQ(tile_text(TileKind::grid, 0.5), R"~(<path d="M0 0.5 H1 M0.5 0 V1" fill="none" stroke="#000000" stroke-width="1"/>)~");
  EXPECT_EQ(tile_text(TileKind::dots, std::nan("")), R"~(<circle cx="0.5" cy="0.5" r="0.25" fill="#000000"/>)~");
  // An empty colour falls back to black. The background word "none" is matched by exact case, so
  // "None" counts as a colour and does get its rectangle.
  EXPECT_EQ(tile_text(TileKind::dots, 12, "", "none"), R"~(<circle cx="6" cy="6" r="3" fill="#000000"/>)~");
  EXPECT_EQ(tile_text(TileKind::dots, 12, "#000000", "None"),
            R"~(<rect x="0" y="0" width="12" height="12" fill="None"/><circle cx="6" cy="6" r="3" fill="#000000"/>)~");
  // Derived lengths round half up before they are written.
  EXPECT_EQ(tile_text(TileKind::stripes, 0.00006 + 1), R"~(<rect x="0" y="0" width="0.5" height="1.0001" fill="#000000"/>)~");
  TileSpec spec;
  spec.kind = TileKind::grid;
  spec.size = 30;
  const TileMarkup m = pattern_tile_elements(spec);
  EXPECT_EQ(m.width, 30);
  EXPECT_EQ(m.height, 30);
}

TEST(PatternTiles, ImageTiles) {
  TileSpec spec;
  spec.kind = TileKind::image;
  // The size stays 0 up to the successful call below, which shows that image tiles take their
  // measures from image_width and image_height instead. The href is checked before those two.
  spec.size = 0;
  TileMarkup m = pattern_tile_elements(spec);
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.error, "image tile needs href");
  EXPECT_TRUE(m.elements.empty());
  spec.href = "data:image/png;base64,AAA=";
  spec.image_width = 40;
  spec.image_height = 0;
  EXPECT_EQ(pattern_tile_elements(spec).error, "image tile needs width/height > 0");
  // NaN compares false with everything, so the check has to demand "greater than 0"; a test for "0
  // or less" would let it through.
  spec.image_height = std::nan("");
  EXPECT_EQ(pattern_tile_elements(spec).error, "image tile needs width/height > 0");
  spec.image_height = 20.5;
  // Neither colour nor background appears in the expected image markup, so setting them must have
  // no effect. The href is written twice, as xlink:href and as plain href.
  spec.color = "#ff0000";
  spec.background = "#00ff00";
  m = pattern_tile_elements(spec);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.width, 40);
  EXPECT_EQ(m.height, 20.5);
  EXPECT_EQ(markup_elements_text(m.elements),
            R"~(<image x="0" y="0" width="40" height="20.5" xlink:href="data:image/png;base64,AAA=" )~"
            R"~(href="data:image/png;base64,AAA="/>)~");
}

TEST(PatternTiles, Words) {
  // Matching is exact, with no trimming or case folding. The word "image" is refused here because
  // only tile_kind_for_pattern accepts it; that function also turns unknown words into dots rather
  // than reporting them.
  const std::pair<const char*, std::optional<TileKind>> cases[] = {
      {"", TileKind::dots},          {"dots", TileKind::dots},           {"stripes", TileKind::stripes},
      {"stripes-v", TileKind::stripes}, {"stripes-h", TileKind::stripes_h}, {"stripes-d", TileKind::stripes_d},
      {"grid", TileKind::grid},      {"crosshatch", TileKind::crosshatch}, {"checker", TileKind::checker},
      {"image", std::nullopt},       {"Dots", std::nullopt},            {" dots", std::nullopt},
      {"zigzag", std::nullopt},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(tile_kind_from_word(word), want) << word;
  EXPECT_EQ(tile_kind_for_pattern("image"), TileKind::image);
  EXPECT_EQ(tile_kind_for_pattern("zigzag"), TileKind::dots);
  EXPECT_EQ(tile_kind_for_pattern("grid"), TileKind::grid);
}

TEST(PatternTiles, MarkupText) {
  const double inf = std::numeric_limits<double>::infinity();
  // Absent and empty values lead to the same defaults: dots, black and no background.
  EXPECT_EQ(pattern_tile_markup(std::nullopt, std::nullopt, std::nullopt, 12),
            R"~(<circle cx="6" cy="6" r="3" fill="#000000"/>)~");
  EXPECT_EQ(pattern_tile_markup("", "#00f", "", 12), R"~(<circle cx="6" cy="6" r="3" fill="#00f"/>)~");
  // Unlike pattern_tile_elements, which replaces a NaN size by 1, this route returns nothing for a
  // size that is zero, negative or not finite.
  for (double bad : {0.0, -3.0, inf, std::nan("")})
    EXPECT_EQ(pattern_tile_markup("dots", std::nullopt, std::nullopt, bad), std::nullopt) << bad;
  EXPECT_EQ(pattern_tile_markup("image", std::nullopt, std::nullopt, 12), std::nullopt);
  EXPECT_EQ(pattern_tile_markup("hearts", std::nullopt, std::nullopt, 12), std::nullopt);
  // Values are escaped so that odd colour texts cannot break the markup.
  EXPECT_EQ(pattern_tile_markup("stripes", R"~(a"&<b>)~", std::nullopt, 12),
            R"~(<rect x="0" y="0" width="6" height="12" fill="a&quot;&amp;&lt;b&gt;"/>)~");
  // Text content forces a separate closing tag even though self_closing is not touched; an element
  // without content gets one only when self_closing is turned off, as with the g below.
  MarkupElement with_text;
  with_text.tag = "text";
  with_text.text = "a<b";
  EXPECT_EQ(markup_elements_text({with_text}), "<text>a&lt;b</text>");
  MarkupElement open;
  open.tag = "g";
  open.self_closing = false;
  EXPECT_EQ(markup_elements_text({open}), "<g></g>");
}

}  // namespace
}  // namespace svgscene
