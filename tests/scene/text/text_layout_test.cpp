// Text content as anchored chunks of styled spans, and entity decoding.
#include "scene/render/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "scene/core/text_codecs.h"

namespace svgscene {
namespace {

// A document with one text element (the first `text` below the root), laid
// out as the renderer does.
struct Laid {
  // The node pointers in sources lead into this document, so it has to live as long as they are
  // read.
  Document doc;
  RenderStats stats;
  IdIndex ids;
  std::vector<TextChunk> chunks;
  std::vector<const Node*> sources;

  explicit Laid(const std::string& body, bool outline = false, double nonscaling = 1.0,
                const Rect* text_box = nullptr)
      : doc(parse_document("<svg xmlns='http://www.w3.org/2000/svg'>" + body + "</svg>")) {
    // The index must be filled before layout, which looks up url(#...) paints through ctx.ids.
    build_id_index(doc.root, ids);
    const Node* svg = findSvgRoot(doc.root);
    const Node* text = nullptr;
    for (const Node& c : svg->children)
      if (c.is_element() && c.name == "text") text = &c;
    Ctx ctx;
    ctx.stats = &stats;
    ctx.ids = &ids;
    ctx.outline = outline;
    ctx.nonscaling_scale = nonscaling;
    ctx.text_bbox = text_box;
    ctx.run_nodes = &sources;
    // Styles are computed from the outside in, defaults to root to text, so that values set on the
    // root are inherited. The body must hold a text element directly under the root, since it is
    // dereferenced here.
    const ComputedStyle style = computed_style(computed_style(default_style(), *svg), *text);
    std::int32_t index = -1;
    // Layout starts at the element's own x and y, each 0 when absent.
    double x = attr_number(*text, "x", 0), y = attr_number(*text, "y", 0);
    layout_text_chunks(ctx, *text, style, chunks, index, x, y);
  }
  // A reason that was never recorded has no entry, which is read as zero; find also leaves the map
  // unchanged.
  int advanced() const {
    auto it = stats.unresolved.find("text-advanced");
    return it == stats.unresolved.end() ? 0 : it->second;
  }
  std::vector<std::string> texts(std::size_t chunk) const {
    std::vector<std::string> out;
    for (const TextSpan& s : chunks.at(chunk).spans) out.push_back(s.text);
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST(TextChunkLayout, AbsolutePositionsStartChunksThatLaterSiblingsContinue) {
  // The tspan sets just y, so the second chunk keeps x = 10 and moves to y = 20. C comes after the
  // tspan closes but stays in its chunk rather than returning to the first.
  const Laid l("<text x='10' text-anchor='middle'>A<tspan y='20'>B</tspan>C<tspan>D</tspan></text>");
  ASSERT_EQ(l.chunks.size(), 2u);
  EXPECT_EQ(l.chunks[0].x, 10);
  EXPECT_EQ(l.chunks[0].y, 0);
  EXPECT_EQ(l.chunks[0].anchor, 1);
  EXPECT_EQ(l.texts(0), Texts({"A"}));
  EXPECT_EQ(l.chunks[1].x, 10);
  EXPECT_EQ(l.chunks[1].y, 20);
  EXPECT_EQ(l.texts(1), Texts({"B", "C", "D"}));
  EXPECT_EQ(l.advanced(), 0);
  // One source per span, in span order.
  ASSERT_EQ(l.sources.size(), 4u);
  EXPECT_EQ(l.sources[0]->text, "A");
  EXPECT_EQ(l.sources[3]->text, "D");
}

TEST(TextChunkLayout, TspanWithoutPositionContinuesItsChunkAndOwnAnchorStartsNext) {
  // An empty text starts a chunk even without spans; a tspan with x starts one
  // with its own anchor.
  const Laid l("<text><tspan x='5' y='6' text-anchor='end'>E</tspan></text>");
  ASSERT_EQ(l.chunks.size(), 2u);
  EXPECT_TRUE(l.chunks[0].spans.empty());
  EXPECT_EQ(l.chunks[1].x, 5);
  EXPECT_EQ(l.chunks[1].y, 6);
  // Anchors are stored as numbers: end is 2, and middle was 1 in the test above.
  EXPECT_EQ(l.chunks[1].anchor, 2);
}

TEST(TextChunkLayout, UnsupportedPositioningIsCounted) {
  struct Case {
    const char* body;
    int advanced;
    double first_x;
  };
  // Counting is not per attribute: dx and rotate on one element add one together, while a list of
  // values in y adds its own, giving 2 in the third row. From a list, the first number is used as
  // the position.
  const Case cases[] = {
      {"<text><tspan x='10 20 30'>A</tspan></text>", 1, 10},
      {"<text dx='1' rotate='5'>A</text>", 1, 0},
      {"<text y='1 2' dx='3'>A</text>", 2, 0},
      {"<text textLength='40' x='4'>A</text>", 1, 4},
      {"<text dy=''>A</text>", 1, 0},  // present without a number still counts
      {"<text x='7'>A</text>", 0, 7},
  };
  for (const Case& c : cases) {
    const Laid l(c.body);
    EXPECT_EQ(l.advanced(), c.advanced) << c.body;
    ASSERT_FALSE(l.chunks.empty());
    // The last chunk is checked because in the first row the outer text opens an empty chunk
    // before the tspan opens its own.
    EXPECT_EQ(l.chunks.back().x, c.first_x) << c.body;
  }
}

TEST(TextChunkLayout, TextPathTrefAndAltGlyphContentIsSkipped) {
  const Laid l(
      "<text>A<tspan>B<textPath href='#p'>P</textPath></tspan><tref href='#t'>T</tref>"
      "<altGlyph>G</altGlyph><title>N</title>C</text>");
  ASSERT_EQ(l.chunks.size(), 1u);
  EXPECT_EQ(l.texts(0), Texts({"A", "B", "C"}));
  // One each for textPath, tref and altGlyph; the title is left out without being counted. Text
  // after a skipped element still joins the same chunk.
  EXPECT_EQ(l.advanced(), 3);
}

TEST(TextChunkLayout, SpanTextDecodesReferencesAndKeepsWhiteSpace) {
  const Laid l("<text xml:space='preserve'>  &lt;A&#x42;&#67;&amp;amp; &#0; </text>");
  ASSERT_EQ(l.chunks.size(), 1u);
  // References are decoded once, so &amp;amp; yields &amp; and not a bare ampersand. The reference
  // to character 0 stays as written.
  EXPECT_EQ(l.texts(0), Texts({"  <ABC&amp; &#0; "}));
  EXPECT_TRUE(l.chunks[0].spans[0].preserveSpace);
}

TEST(TextChunkLayout, SpanFieldsComeFromTheComputedStyle) {
  // Keywords arrive as numbers on the span: bold as 700, condensed as width 3, and underline,
  // italic and uppercase as 1 each. The horizontal scale is a percentage, so 150 becomes 1.5.
  const Laid l(
      "<text font-family='serif' font-size='30' font-weight='bold' font-style='italic' "
      "style='text-decoration:underline; text-transform:uppercase; font-variant:small-caps; "
      "letter-spacing:2; word-spacing:3; font-stretch:condensed; font-kerning:none' "
      "data-norv-hscale='150'>A<tspan baseline-shift='super'>B</tspan></text>");
  ASSERT_EQ(l.chunks.size(), 1u);
  const TextSpan& a = l.chunks[0].spans[0];
  EXPECT_EQ(a.font.familyList, "serif");
  EXPECT_EQ(a.font.size, 30);
  EXPECT_EQ(a.font.cssWeight, 700);
  EXPECT_EQ(a.font.slant, 1);
  EXPECT_EQ(a.font.letterSpacing, 0);  // spacing lives on the span, not the font
  EXPECT_EQ(a.font.wordSpacing, 0);
  EXPECT_FALSE(a.font.kern);
  EXPECT_EQ(a.font.width, 3);
  EXPECT_EQ(a.font.hScale, 1.5);
  EXPECT_EQ(a.decoration, 1);
  EXPECT_EQ(a.textTransform, 1);
  EXPECT_TRUE(a.smallCaps);
  EXPECT_EQ(a.letterSpacing, 2);
  EXPECT_EQ(a.wordSpacing, 3);
  EXPECT_EQ(a.baselineShiftMode, 0);
  // The shift applies to the inner span alone: super is stored as 1, and 0 on the outer span means
  // none.
  EXPECT_EQ(l.chunks[0].spans[1].baselineShiftMode, 1);
}

TEST(TextChunkLayout, PaintsFromFillAndStroke) {
  const Laid l(
      "<text fill='#336699' fill-opacity='0.5' stroke='red' stroke-width='2' stroke-linecap='round' "
      "stroke-linejoin='bevel' stroke-miterlimit='7' stroke-dasharray='4 2' stroke-dashoffset='1'>A"
      "<tspan fill='none' stroke-width='0'>B</tspan><tspan fill='url(#nothing)'>C</tspan></text>");
  const auto& spans = l.chunks.at(0).spans;
  ASSERT_EQ(spans.size(), 3u);
  ASSERT_TRUE(spans[0].hasFill);
  // 255 x 0.5 = 127.5, which rounds up to 128, or 0x80 in the top byte.
  EXPECT_EQ(spans[0].fill.getColor(), 0x80336699u);  // alpha 255 x 0.5, rounded
  EXPECT_EQ(spans[0].fill.getStyle(), gfx::Paint::Style::kFill);
  EXPECT_TRUE(spans[0].fill.isAntiAlias());
  ASSERT_TRUE(spans[0].hasStroke);
  const gfx::Paint& s = spans[0].stroke;
  EXPECT_EQ(s.getStyle(), gfx::Paint::Style::kStroke);
  EXPECT_EQ(s.getColor(), 0xFFFF0000u);
  EXPECT_EQ(s.getStrokeWidth(), 2);
  EXPECT_EQ(s.getStrokeCap(), gfx::Paint::Cap::kRound);
  EXPECT_EQ(s.getStrokeJoin(), gfx::Paint::Join::kBevel);
  EXPECT_EQ(s.getStrokeMiter(), 7);
  ASSERT_TRUE(s.getDash().has_value());
  EXPECT_EQ(s.getDash()->intervals, (std::vector<double>{4, 2}));
  EXPECT_EQ(s.getDash()->phase, 1);
  // none and a zero stroke width give no paints
  EXPECT_FALSE(spans[1].hasFill);
  // The red stroke is inherited from the outer text; the zero width alone removes it.
  EXPECT_FALSE(spans[1].hasStroke);
  // a url that names nothing and has no fallback colour paints nothing
  if (spans[2].hasFill) {
    EXPECT_EQ(spans[2].fill.getShader(), nullptr);
    EXPECT_EQ(gfx::ColorGetA(spans[2].fill.getColor()), 0u);
  }
}

TEST(TextChunkLayout, NonScalingStrokeScalesWidthDashesAndPhase) {
  const Laid l("<text stroke='red' stroke-width='2' stroke-dasharray='4 2' stroke-dashoffset='1'>A</text>",
               false, 0.5);
  const gfx::Paint& s = l.chunks.at(0).spans.at(0).stroke;
  // Width, dashes and phase all take the same factor of 0.5, so the dash pattern keeps its
  // proportions to the line: 2 becomes 1, 4 2 becomes 2 1, and phase 1 becomes 0.5.
  EXPECT_EQ(s.getStrokeWidth(), 1);
  ASSERT_TRUE(s.getDash().has_value());
  EXPECT_EQ(s.getDash()->intervals, (std::vector<double>{2, 1}));
  EXPECT_EQ(s.getDash()->phase, 0.5);
}

TEST(TextChunkLayout, OutlineModeFillsOpaqueBlackAndNeverStrokes) {
  const Laid l("<text fill='none' stroke='red' opacity='0.3'>A<tspan fill='blue' fill-opacity='0.2'>B</tspan></text>",
               true);
  // Outline mode overrides the style in both spans: the first is filled despite fill='none', and
  // the second loses its blue and its opacity.
  for (const TextSpan& s : l.chunks.at(0).spans) {
    EXPECT_TRUE(s.hasFill);
    EXPECT_EQ(s.fill.getColor(), 0xFF000000u);
    EXPECT_TRUE(s.fill.isAntiAlias());
    EXPECT_FALSE(s.hasStroke);
  }
}

TEST(TextChunkLayout, GradientFillUsesTheTextBox) {
  const std::string body =
      "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient><pattern id='p' width='2' height='2'/></defs>"
      "<text fill='url(#g)' fill-opacity='0.5'>A<tspan fill='url(#p)'>B</tspan></text>";
  const Rect box{0, -10, 40, 2};
  const Laid with_box(body, false, 1, &box);
  const auto& spans = with_box.chunks.at(0).spans;
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NE(spans[0].fill.getShader(), nullptr);
  // Fill opacity stays on the paint as alpha 128 even though the shader supplies the colours.
  EXPECT_EQ(spans[0].fill.getAlpha(), 128u);
  // a pattern is not a text paint: plain colour
  EXPECT_EQ(spans[1].fill.getShader(), nullptr);
  // Two spans use url fills, but just the gradient one is counted.
  EXPECT_EQ(with_box.stats.gradients, 1);

  const Laid without_box(body);  // nothing to stretch over: plain colour
  EXPECT_EQ(without_box.chunks.at(0).spans.at(0).fill.getShader(), nullptr);
  EXPECT_EQ(without_box.stats.gradients, 0);
}

TEST(TextChunkLayout, DeepTspanNestingIsCutOffNotOverflowed) {
  std::string body = "<text>";
  for (int i = 0; i < 5000; ++i) body += "<tspan>";
  body += "X";
  for (int i = 0; i < 5000; ++i) body += "</tspan>";
  body += "</text>";
  const Laid l(body);
  // The text element itself still opens chunk 0, so at(0) succeeds; the X lies below the depth
  // limit and is dropped.
  EXPECT_TRUE(l.chunks.at(0).spans.empty());
  // count tells whether the reason was recorded, not how many times.
  EXPECT_EQ(l.stats.unresolved.count("depth-limit"), 1u);
}

TEST(DecodeEntities, ReferencesAndPredefinedEntities) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Anything that is not a complete, known reference is copied unchanged: character 0, missing or
  // wrong digits, an unknown name, or a missing semicolon. 0x110000 is one past the last Unicode
  // code point, 0x10FFFF. The length limit counts the bytes between & and the semicolon, with #
  // included, so ten digits pass and eleven do not.
  const Case cases[] = {
      {"plain", "plain"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xe9;&#8364;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#0;&#x;&#;&#1a;", "&#0;&#x;&#;&#1a;"},
      {"&nbsp;&amp", "&nbsp;&amp"},
      {"&#x110000;", "&#x110000;"},
      {"&#0000000065;", "A"},       // 11 bytes of name: still a reference
      {"&#00000000065;", "&#00000000065;"},  // 12 bytes: too long
      {"a & b; c", "a & b; c"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace svgscene
