// Value parsers and the computed style.
#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/render/attr_readers.h"
#include "scene/render/computed_style.h"
#include "scene/core/style_values.h"

namespace svgscene {
namespace {

// Computed style of the innermost element of a chain of nested elements.
ComputedStyle style_of(const std::string& markup) {
  static Document doc;  // keeps nodes alive for the duration of a call
  doc = parse_document(markup);
  ComputedStyle s = default_style();
  const Node* n = &doc.root;
  // Each pass steps down to the first element child and skips text, so siblings after the first
  // element play no part. The search starts among the children of doc.root and the root itself is
  // never styled, so a bare rect counts as the first level.
  while (true) {
    const Node* next = nullptr;
    for (const Node& c : n->children)
      if (c.is_element()) {
        next = &c;
        break;
      }
    if (!next) break;
    // The style gathered so far serves as the parent style, so elements must be taken from the
    // outermost inwards for inheritance to work. Markup without any element yields the default
    // style.
    s = computed_style(s, *next);
    n = next;
  }
  return s;
}

// Results are packed as ARGB while hex text puts alpha last, so #11223344 becomes 0x44112233. An
// alpha of 50% is 127.5 and rounds up to 0x80. Channels are clamped, which turns rgb(300, -5, 10)
// into FF, 00, 0A, and hues wrap by whole turns: 480 and -240 both mean 120.
TEST(ParseColor, Table) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t argb;
  } cases[] = {
      {" RED ", true, 0xFFFF0000},
      {"DarkSlateGrey", true, 0xFF2F4F4F},
      {"rebeccapurple", false, 0},  // added after CSS Color Level 3
      {"transparent", true, 0},
      {"#abc", true, 0xFFAABBCC},
      {"#abcd", true, 0xDDAABBCC},
      {"#abcde", false, 0},
      {"#12345g", false, 0},
      {"#11223344", true, 0x44112233},
      {"rgba(255, 0, 0, 50%)", true, 0x80FF0000},
      {"rgb(100%, 0, 0)", true, 0xFFFF0000},
      {"rgb(1 2 3)", true, 0xFF010203},
      {"rgb(255 0 0 / 0.5)", true, 0x80FF0000},
      {"rgb(1, 2, 3) x", false, 0},
      {"hsl(120, 100%, 25%)", true, 0xFF008000},
      {"hsl(120 200% 25%)", true, 0xFF008000},
      {"hsla(480deg, 100%, 25%, 0.5)", true, 0x80008000},
      {"hsl(-240, 100%, 50%)", true, 0xFF00FF00},
      {"rgb(300, -5, 10)", true, 0xFFFF000A},
      {"rgb(1,2)", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // An arbitrary starting value shows that a failed parse leaves the output untouched, so a
    // caller can keep its earlier colour.
    std::uint32_t out = 0x12345678;
    EXPECT_EQ(parse_color(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.argb : 0x12345678u) << c.text;
  }
}

// The word after url() is a fallback and is recorded beside the reference: "url(#g) none" leaves
// none false because g may still paint. When no colour is read, color stays opaque black and
// has_color tells the two apart. The url keyword ignores case but the id keeps it, and a missing
// closing bracket is accepted.
TEST(ParsePaint, Table) {
  struct Case {
    const char* text;
    bool none, current;
    const char* url;
    bool has_color;
    std::uint32_t color;
  } cases[] = {
      {"url(#g) red", false, false, "g", true, 0xFFFF0000},
      {"url(#g) none", false, false, "g", false, 0xFF000000},  // g paints; nothing if it cannot
      {"url(#g) currentColor", false, true, "g", false, 0xFF000000},
      {"url('g')", false, false, "g", false, 0xFF000000},
      {"url(\"#g\")", false, false, "g", false, 0xFF000000},
      {"URL(#G", false, false, "G", false, 0xFF000000},
      {" None ", true, false, "", false, 0xFF000000},
      {"currentColor", false, true, "", false, 0xFF000000},
      {"blue", false, false, "", true, 0xFF0000FF},
      {"bogus", false, false, "", false, 0xFF000000},
  };
  for (const Case& c : cases) {
    const PaintSpec p = parse_paint(c.text);
    EXPECT_EQ(p.none, c.none) << c.text;
    EXPECT_EQ(p.current_color, c.current) << c.text;
    EXPECT_EQ(p.url, c.url) << c.text;
    EXPECT_EQ(p.has_color, c.has_color) << c.text;
    EXPECT_EQ(p.color, c.color) << c.text;
  }
}

TEST(ParseStyle, SplitsAndLowerCasesNames) {
  // Four pieces leave two keys. The empty piece and "b", which has no colon, are dropped, and
  // "A:3" is lower-cased to a, where it replaces the earlier 1.
  const StyleMap m = parse_style("a:1;;b ; c: 2 ;A:3");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at("a"), "3");
  EXPECT_EQ(m.at("c"), "2");
}

// The second argument is the font size that em and ex are measured against: 2 em of 10 is 20, and
// an ex counts as half an em. Absolute units use 96 pixels to the inch, so 12pt is 12 * 96 / 72 =
// 16. A percentage has no reference length here and gives 0.
TEST(ParseLength, Units) {
  EXPECT_DOUBLE_EQ(parse_length("12pt", 10), 16);
  EXPECT_DOUBLE_EQ(parse_length("1in", 10), 96);
  EXPECT_DOUBLE_EQ(parse_length(" 2 em", 10), 20);
  EXPECT_DOUBLE_EQ(parse_length("50%", 10), 0);
  EXPECT_DOUBLE_EQ(parse_length("2.54cm", 10), 96);
  EXPECT_DOUBLE_EQ(parse_length("1ex", 10), 5);
  EXPECT_DOUBLE_EQ(parse_length("7", 10), 7);
}

TEST(NumberParsers, Table) {
  EXPECT_EQ(parse_number_or_percent("50%", 1), 0.5);
  // A trailing unit is ignored, whereas text with no leading number returns the fallback passed as
  // second argument.
  EXPECT_EQ(parse_number_or_percent("12px", 1), 12);
  EXPECT_EQ(parse_number_or_percent("", 7), 7);
  EXPECT_EQ(parse_number_or_percent("abc", 7), 7);
  // Repeated commas and spaces count as one separator, but reading stops for good at the first
  // other character, here the semicolon, so 4 and 5 are lost.
  EXPECT_EQ(parse_leading_numbers("1,,2  3;4 5"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(parse_leading_numbers("0.5, 0.5 90 x 2"), (std::vector<double>{0.5, 0.5, 90}));
  // Unlike parse_leading_numbers, this parser steps over characters it cannot read: the x after
  // 100 does not end the list. An exponent without digits is left out of the number, so "1e" reads
  // as 1.
  EXPECT_EQ(parse_number_list("0 0,100x 50"), (std::vector<double>{0, 0, 100, 50}));
  EXPECT_EQ(parse_number_list("1e"), (std::vector<double>{1}));
  EXPECT_TRUE(ends_with("12px", "px"));
  EXPECT_FALSE(ends_with("12PX", "px"));
}

TEST(NoteUnresolved, CountsPerKey) {
  RenderStats s;
  note_unresolved(s, "mesh");
  note_unresolved(s, "mesh");
  // Repeats of one key share a single entry whose count grows, while unresolved_total adds up the
  // notes themselves.
  EXPECT_EQ(s.unresolved.size(), 1u);
  EXPECT_EQ(s.unresolved.at("mesh"), 2);
  EXPECT_EQ(s.unresolved_total, 2);
}

TEST(FontValues, VariationSettingsAndStretch) {
  auto axes = parse_font_variation_settings("'wght' 700, 'wdth' 80");
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[0].tag, font_tag_from_text("wght"));
  EXPECT_EQ(axes[1].value, 80.f);
  // A repeated tag keeps one entry with the last value. The comma between settings may be missing,
  // and either kind of quote works.
  axes = parse_font_variation_settings("'wght' 300 \"wght\" 500");
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].value, 500.f);
  EXPECT_TRUE(parse_font_variation_settings("  NONE ").empty());
  EXPECT_TRUE(parse_font_variation_settings(" normal ").empty());
  EXPECT_TRUE(parse_font_variation_settings("'wgh' 700").empty());
  EXPECT_TRUE(parse_font_variation_settings("'wght' bold").empty());
  // Tags keep their case, so WGHT and wght are different axes; the unit after the number is
  // ignored.
  EXPECT_EQ(parse_font_variation_settings("'WGHT' 700px").at(0).tag, font_tag_from_text("WGHT"));
  EXPECT_EQ(font_tag_to_text(0), "");
  EXPECT_EQ(font_tag_from_text("abc"), 0u);
  // The literal is split because a hex escape takes in every hex digit that follows, and c is one.
  // The result is four characters with a control character among them, which is refused with 0,
  // the same answer as for a tag of the wrong length.
  EXPECT_EQ(font_tag_from_text("ab\x01" "c"), 0u);

  int cls = 0;
  double pct = 0;
  EXPECT_TRUE(parse_font_stretch("Semi Condensed", cls, pct));
  EXPECT_EQ(cls, 4);
  EXPECT_EQ(pct, 87.5);
  EXPECT_TRUE(parse_font_stretch("150%", cls, pct));
  EXPECT_EQ(cls, 8);
  // 56.25 lies exactly halfway between 50% (class 1) and 62.5% (class 2), and the tie goes to the
  // narrower class.
  EXPECT_TRUE(parse_font_stretch("56.25%", cls, pct));
  EXPECT_EQ(cls, 1);
  EXPECT_FALSE(parse_font_stretch("100", cls, pct));
  EXPECT_FALSE(parse_font_stretch("-5%", cls, pct));
  // The two refused values before this, a number without a percent sign and a negative one, must
  // leave the earlier result in place.
  EXPECT_EQ(pct, 56.25);
}

TEST(ComputedStyle, InheritanceAndSteps) {
  EXPECT_EQ(style_of("<rect style=\"fill:RED\" fill=\"blue\"/>").fill_color, 0xFFFF0000u);
  const ComputedStyle g = style_of("<rect fill=\"url(#g) red\"/>");
  EXPECT_EQ(g.fill_url, "g");
  EXPECT_EQ(g.fill_color, 0xFFFF0000u);
  const ComputedStyle inh = style_of("<g fill=\"none\"><rect fill=\"inherit\"/></g>");
  EXPECT_FALSE(inh.fill_none);
  EXPECT_EQ(inh.fill_color, 0xFF000000u);
  EXPECT_EQ(style_of("<rect color=\"red\" fill=\"currentColor\"/>").fill_color, 0xFFFF0000u);
  // A list with an odd number of entries is repeated once, so that dashes and gaps pair up.
  EXPECT_EQ(style_of("<rect stroke-dasharray=\"5,3,2\"/>").dash_array, (std::vector<float>{5, 3, 2, 5, 3, 2}));
  EXPECT_TRUE(style_of("<rect stroke-dasharray=\"0 0\"/>").dash_array.empty());
  // A negative entry empties the list instead of letting the parent's 4 4 through.
  EXPECT_TRUE(style_of("<g stroke-dasharray=\"4 4\"><rect stroke-dasharray=\"5 -1\"/></g>").dash_array.empty());
  // bolder and lighter step along the CSS table of relative weights.
  const struct {
    int parent;
    const char* value;
    int weight;
  } relative[] = {{100, "bolder", 400}, {349, "bolder", 400}, {350, "bolder", 700}, {500, "bolder", 700},
                  {550, "bolder", 900}, {950, "bolder", 950}, {50, "lighter", 50},  {100, "lighter", 100},
                  {400, "lighter", 100}, {549, "lighter", 100}, {550, "lighter", 400}, {700, "lighter", 400},
                  {750, "lighter", 700}, {900, "lighter", 700}};
  // The rows sit on the edges of the weight ranges: bolder gives 400 up to 349, 700 from 350 and
  // 900 from 550, while lighter gives 100 up to 549, 400 from 550 and 700 from 750. Weights
  // already beyond the last step, such as 950 for bolder or 50 for lighter, stay as they are.
  for (const auto& c : relative) {
    const std::string doc = "<g font-weight=\"" + std::to_string(c.parent) + "\"><rect font-weight=\"" +
                            c.value + "\"/></g>";
    EXPECT_EQ(style_of(doc.c_str()).font_weight, c.weight) << c.parent << " " << c.value;
  }
  // A weight of 0 is invalid and leaves the inherited 300, whereas one that is too large is
  // clamped to 1000 and a fraction is rounded.
  EXPECT_EQ(style_of("<g font-weight=\"300\"><rect font-weight=\"0\"/></g>").font_weight, 300);
  EXPECT_EQ(style_of("<rect font-weight=\"2000\"/>").font_weight, 1000);
  EXPECT_EQ(style_of("<rect font-weight=\"650.6\"/>").font_weight, 651);
  EXPECT_EQ(style_of("<rect font-size=\"10\" letter-spacing=\"2em\"/>").letter_spacing, 20);
  EXPECT_EQ(style_of("<rect letter-spacing=\"12pt\"/>").letter_spacing, 16);
  // A percentage leaves this field at 0, although the text rendering tests expect
  // letter-spacing='10%' to spread characters by a share of the viewport. Do not take 0 here to
  // mean that no spacing was asked for.
  EXPECT_EQ(style_of("<rect letter-spacing=\"50%\"/>").letter_spacing, 0);
  // font-size: units, em and percentages of the parent's size, keywords.
  const struct {
    const char* doc;
    double size;
  } sizes[] = {
      {"<rect font-size=\"12pt\"/>", 16},
      {"<g font-size=\"20\"><rect font-size=\"150%\"/></g>", 30},
      {"<g font-size=\"20\"><rect font-size=\"2em\"/></g>", 40},
      {"<g font-size=\"20\"><g font-size=\"3em\"><rect font-size=\"50%\"/></g></g>", 30},
      {"<rect font-size=\"medium\"/>", 16},
      {"<rect font-size=\"xx-large\"/>", 32},
      {"<rect font-size=\"x-small\"/>", 12},
      {"<g font-size=\"12\"><rect font-size=\"larger\"/></g>", 14.4},
      {"<g font-size=\"12\"><rect font-size=\"smaller\"/></g>", 10},
      {"<g font-size=\"12\"><rect font-size=\"-5\"/></g>", 12},
      {"<g font-size=\"12\"><rect font-size=\"huge\"/></g>", 12},
  };
  // The tolerance is for larger and smaller, which scale the parent's size by 1.2: 12 becomes 14.4
  // or 10. Relative sizes compound, so 20 * 3 * 50% is 30, and unusable values keep the parent's
  // 12.
  for (const auto& c : sizes) EXPECT_NEAR(style_of(c.doc).font_size, c.size, 1e-9) << c.doc;
  const ComputedStyle bs = style_of("<g font-size=\"20\" baseline-shift=\"50%\"><rect/></g>");
  EXPECT_EQ(bs.baseline_shift_kind, 0);  // never inherited
  const ComputedStyle bs2 = style_of("<rect font-size=\"20\" baseline-shift=\"50%\"/>");
  // Kind 3 goes with a percentage, already resolved here against the element's font size: 50% of
  // 20 is 10.
  EXPECT_EQ(bs2.baseline_shift_kind, 3);
  EXPECT_EQ(bs2.baseline_shift, 10);
  // Decorations are bits: 1 for underline, 2 for overline and 4 for line-through, so this pair
  // makes 5. A none anywhere in the list clears them all.
  EXPECT_EQ(style_of("<rect text-decoration=\"underline line-through\"/>").decoration, 5);
  EXPECT_EQ(style_of("<rect text-decoration=\"underline none\"/>").decoration, 0);
  // Lines are separated by spaces only: a comma list is not a valid value.
  EXPECT_EQ(style_of("<g text-decoration=\"overline\"><rect text-decoration=\"underline,line-through\"/></g>")
                .decoration,
            2);
  EXPECT_TRUE(style_of("<g writing-mode=\"tb\"><rect/></g>").vertical_text);
  EXPECT_FALSE(style_of("<g writing-mode=\"tb\"><rect writing-mode=\"lr\"/></g>").vertical_text);
  EXPECT_TRUE(style_of("<g direction=\"rtl\"><rect/></g>").direction_rtl);
  EXPECT_EQ(style_of("<g font-style=\"italic\"><rect font-style=\"inherit\"/></g>").font_style, 1);
  EXPECT_TRUE(style_of("<g font-variant=\"small-caps\"><rect font-variant=\"inherit\"/></g>").small_caps);
  // The font shorthand sets what it names and resets the rest.
  const ComputedStyle font = style_of(
      "<g font-kerning=\"none\" font-weight=\"bold\" font-size=\"10\"><rect style=\"font: italic 2em 'A B', serif\"/></g>");
  // Only italic, the size and the family are named, so the inherited bold falls back to 400 and
  // kerning is switched on again. The 2em is taken from the parent's 10, since the element has no
  // other size yet.
  EXPECT_EQ(font.font_style, 1);
  EXPECT_EQ(font.font_weight, 400);
  EXPECT_EQ(font.font_size, 20);
  EXPECT_EQ(font.font_family, "'A B', serif");
  EXPECT_TRUE(font.kerning);
  const ComputedStyle longhand = style_of("<rect style=\"font: bold 12px serif; font-weight: 300\"/>");
  EXPECT_EQ(longhand.font_weight, 300);
  EXPECT_EQ(style_of("<g font-size=\"10\"><rect style=\"font: 30px\"/></g>").font_size, 10);  // no family: invalid
  EXPECT_EQ(style_of("<rect data-norv-hscale=\"150\"/>").hscale, 1.5);
  // The value is a percentage stored as a factor; one that is not positive is ignored and the
  // inherited 0.5 remains.
  EXPECT_EQ(style_of("<g data-norv-hscale=\"50\"><rect data-norv-hscale=\"-50\"/></g>").hscale, 0.5);
  EXPECT_EQ(style_of("<rect data-norv-hscale=\"abc\"/>").hscale, 1);
  EXPECT_EQ(style_of("<rect fill-opacity=\"150%\"/>").fill_opacity, 1);
  EXPECT_TRUE(style_of("<rect fill-rule=\" EvenOdd \"/>").fill_evenodd);
  // The shorthand sets the markers first, then marker-mid replaces its own with none, which is
  // stored as an empty id.
  EXPECT_EQ(style_of("<rect marker=\"url(#m)\" marker-mid=\"none\"/>").marker_start, "m");
  EXPECT_EQ(style_of("<rect marker=\"url(#m)\" marker-mid=\"none\"/>").marker_mid, "");
  EXPECT_FALSE(style_of("<rect visibility=\"collapse\"/>").visible);
  EXPECT_TRUE(style_of("<rect xml:space=\" Preserve\"/>").space_preserve);
  EXPECT_FALSE(style_of("<rect font-kerning=\"none\"/>").kerning);
  EXPECT_FALSE(style_of("<rect data-norv-kerning=\"off\"/>").kerning);
}

// Properties are applied in a fixed order in which later ones read what
// earlier ones set: a shorthand before its longhands, the colour before the
// paints, the element's own font size before any length in em.
TEST(ComputedStyle, PropertiesReadWhatEarlierOnesSet) {
  const ComputedStyle font = style_of("<rect style=\"font-weight:300; font:bold 20px Serif\"/>");
  EXPECT_EQ(font.font_weight, 300) << "the longhand overrides the shorthand, whatever the order written";
  EXPECT_EQ(font.font_size, 20);
  const ComputedStyle paint = style_of("<rect stroke=\"currentColor\" style=\"color:#00ff00\"/>");
  EXPECT_EQ(paint.stroke_color, 0xFF00FF00u);
  const ComputedStyle em = style_of(
      "<g font-size=\"10\"><rect font-size=\"40\" stroke-width=\"0.5em\" stroke-dashoffset=\"1em\" "
      "stroke-dasharray=\"1em 2em\" word-spacing=\"1em\"/></g>");
  // With the parent's size of 10 this would be 5; the element's own 40 gives 20. The other lengths
  // below use the same 40.
  EXPECT_EQ(em.stroke_width, 20);
  EXPECT_EQ(em.dash_offset, 40);
  EXPECT_EQ(em.dash_array, (std::vector<float>{40, 80}));
  EXPECT_EQ(em.word_spacing, 40);
}

// The first two fields place the content along x and y, with 0 for Min, 0.5 for Mid and 1 for Max;
// the flags after them are none and slice. Keywords are case-sensitive, and a misspelt one falls
// back to centred without slice. A leading defer is skipped.
TEST(AspectRatio, Table) {
  struct Case {
    const char* text;
    AspectRatio ar;
  } cases[] = {
      {"", {0.5, 0.5, false, false}},
      {"   ", {0.5, 0.5, false, false}},
      {"xMinYMax slice", {0, 1, false, true}},
      {"defer xMaxYMin", {1, 0, false, false}},
      {"none slice", {0.5, 0.5, true, true}},
      {"xminymax", {0.5, 0.5, false, false}},
      {"xMINYMAX", {0.5, 0.5, false, false}},
      {"xMidYMax meet", {0.5, 1, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_preserve_aspect_ratio(c.text), c.ar) << c.text;
}

TEST(AttrReaders, FindMarkerAndPaintServerText) {
  const Document doc = parse_document(
      "<svg><marker id=\"m\"/><symbol id=\"s\"/>"
      "<text id=\"t\" fill=\"red\"><tspan><tspan stroke=\"url(#g)\">x</tspan></tspan></text>"
      "<text id=\"u\" fill=\"red\"><textPath stroke=\"url(#g)\"/></text></svg>");
  IdIndex ids;
  build_id_index(doc.root, ids);
  Ctx ctx;
  // The context only points at the index, and the index points at nodes inside doc, so both must
  // outlive the lookups below.
  ctx.ids = &ids;
  EXPECT_EQ(find_marker(ctx, "m"), ids.at("m"));
  // The id exists but belongs to a symbol, so the element's type is checked as well as its name.
  EXPECT_EQ(find_marker(ctx, "s"), nullptr);
  EXPECT_EQ(find_marker(ctx, ""), nullptr);
  const ComputedStyle base = default_style();
  // The text itself is plain red; the url stroke sits two tspans down, so the search has to go
  // through nested tspans. The same stroke on a textPath, in the next check, does not count.
  EXPECT_TRUE(text_uses_paint_server(*ids.at("t"), computed_style(base, *ids.at("t"))));
  EXPECT_FALSE(text_uses_paint_server(*ids.at("u"), computed_style(base, *ids.at("u"))));
  EXPECT_EQ(map_get_or({{"a", "1"}}, "a", "x"), "1");
  EXPECT_EQ(map_get_or({{"a", "1"}}, "b", "x"), "x");
}

}  // namespace
}  // namespace svgscene
