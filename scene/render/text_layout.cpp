// Text content as anchored chunks of styled spans.
#include "scene/render/text_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/core/style_values.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Colour or text gradient of a fill or stroke paint.
void choose_paint(Ctx& ctx, const std::string& url, std::uint32_t color, double opacity, gfx::Paint& paint) {
  // A paint server that yields no shader falls through to the plain colour below, so a broken
  // reference still paints. The early return keeps shader paints out of the recolouring at the
  // end.
  if (!url.empty()) {
    if (gfx::ShaderPtr shader = make_text_paint_shader(ctx, url)) {
      paint.setShader(std::move(shader));
      // The colour goes in before the alpha because setting a colour replaces the alpha too; with
      // the shader supplying the colours, what remains of the paint's own colour is the opacity.
      paint.setColor(0xFF000000u);
      paint.setAlphaf(opacity);
      if (ctx.stats) {
        const Node* server = find_by_id(ctx, url);
        ++(server && server->tag == ElementKind::pattern ? ctx.stats->patterns : ctx.stats->gradients);
      }
      return;
    }
  }
  paint.setColor(with_alpha(color, opacity));
  apply_recolor(ctx, paint);
}

// An attribute written without a value counts as absent, so it neither moves the text nor opens a
// chunk.
bool has_value(const Node& node, std::string_view name) {
  const Attr* a = find_attr(node, name);
  return a && a->has_value;
}

}  // namespace

// Outside outline mode the fill and stroke flags are raised but not cleared here, so the span
// passed in should be a fresh one.
void style_text_span(Ctx& ctx, const ComputedStyle& style, TextSpan& span) {
  TextFont& f = span.font;
  f.familyList = style.font_family;
  f.size = style.font_size;
  f.cssWeight = style.font_weight;
  f.slant = style.font_style;
  // Spacing travels on the span, set at the end of this function, and the font request keeps zero.
  f.letterSpacing = 0;
  f.wordSpacing = 0;
  f.kern = style.kerning;
  f.width = style.stretch_class;
  f.stretchPct = style.stretch_pct;
  f.axes = style.variation_axes;
  f.hScale = style.hscale;
  f.vScale = style.vscale;
  {
    const auto& order = style.paint_order;
    // Compares the positions of stroke (1) and fill (0) in the paint order: {1, 0, 2} gives 0 < 1,
    // stroke first; {0, 1, 2} gives 1 < 0, fill first. With neither listed both searches reach the
    // end and fill stays first.
    span.strokeFirst = std::find(order.begin(), order.end(), 1) < std::find(order.begin(), order.end(), 0);
  }

  const bool aa = ctx.quality != 0;
  // Outline mode ignores the style's paints: opaque black fill, no stroke, smoothing on whatever
  // the quality, and no paint server looked up or counted.
  if (ctx.outline) {
    span.hasFill = true;
    span.fill.setAntiAlias(true);
    span.fill.setStyle(gfx::Paint::Style::kFill);
    span.fill.setColor(0xFF000000u);
    span.hasStroke = false;
  } else {
    if (!style.fill_none) {
      span.hasFill = true;
      span.fill.setAntiAlias(aa);
      span.fill.setStyle(gfx::Paint::Style::kFill);
      choose_paint(ctx, style.fill_url, style.fill_color, style.fill_opacity, span.fill);
    }
    if (!style.stroke_none && style.stroke_width > 0) {
      // The multiplier has to reach width, dash lengths and dash offset alike, or the dash pattern
      // would drift against the stroke. With k = 0.5, width 2 and dashes 4 2 become width 1 and
      // dashes 2 1.
      const double k = ctx.nonscaling_scale;
      gfx::Paint& p = span.stroke;
      span.hasStroke = true;
      p.setAntiAlias(aa);
      p.setStyle(gfx::Paint::Style::kStroke);
      p.setStrokeWidth(style.stroke_width * k);
      p.setStrokeCap(style.linecap == 1   ? gfx::Paint::Cap::kRound
                     : style.linecap == 2 ? gfx::Paint::Cap::kSquare
                                          : gfx::Paint::Cap::kButt);
      p.setStrokeJoin(style.linejoin == 1   ? gfx::Paint::Join::kRound
                      : style.linejoin == 2 ? gfx::Paint::Join::kBevel
                                            : gfx::Paint::Join::kMiter);
      p.setStrokeMiter(style.miter_limit);
      if (!style.dash_array.empty()) {
        std::vector<double> intervals;
        intervals.reserve(style.dash_array.size());
        for (float v : style.dash_array) intervals.push_back(k != 1 ? v * k : v);
        p.setDash(gfx::DashEffect::Make(intervals, style.dash_offset * k));
      }
      choose_paint(ctx, style.stroke_url, style.stroke_color, style.stroke_opacity, p);
    }
  }
  span.preserveSpace = style.space_preserve;
  span.decoration = style.decoration;
  span.textTransform = style.text_transform;
  span.smallCaps = style.small_caps;
  span.baselineShiftMode = style.baseline_shift_kind;
  span.baselineShift = style.baseline_shift;
  span.letterSpacing = style.letter_spacing;
  span.wordSpacing = style.word_spacing;
}

namespace {

void add_span(Ctx& ctx, const Node& text_node, const ComputedStyle& style,
              std::vector<TextChunk>& chunks, std::int32_t& chunk_index, double x, double y) {
  // Covers a caller's index that lies past the end of the chunks, which the negative check in
  // layout_element does not catch.
  if (chunk_index < 0 || static_cast<std::size_t>(chunk_index) >= chunks.size()) {
    chunks.push_back(TextChunk{x, y, style.text_anchor, {}});
    chunk_index = static_cast<std::int32_t>(chunks.size() - 1);
  }
  TextSpan span;
  span.text = decode_entities(text_node.text);
  style_text_span(ctx, style, span);
  chunks[static_cast<std::size_t>(chunk_index)].spans.push_back(std::move(span));
  // One entry per span, in creation order: text_outline_pieces finds a glyph's source node by
  // running span number, so a missed or extra entry would shift all later sources.
  if (ctx.run_nodes) ctx.run_nodes->push_back(&text_node);
}

// Position and chunk index are shared by reference through the recursion, so what a tspan sets
// outlives it. For A, a tspan at x=50 holding B, then C, inside a text at x=10, chunk 0 holds A at
// 10 and chunk 1 holds B and C at 50.
void layout_element(Ctx& ctx, const Node& node, const ComputedStyle& style, std::vector<TextChunk>& chunks,
                    std::int32_t& chunk_index, double& x, double& y, int depth) {
  RenderStats* stats = ctx.stats;
  // 1. positioning that is not laid out
  if (stats) {
    if (attr_has_number_list(node, "x") || attr_has_number_list(node, "y")) note_unresolved(*stats, "text-advanced");
    if (find_attr(node, "dx") || find_attr(node, "dy") || find_attr(node, "rotate") || find_attr(node, "textLength"))
      note_unresolved(*stats, "text-advanced");
  }
  // 2. absolute position
  const bool has_x = has_value(node, "x");
  const bool has_y = has_value(node, "y");
  if (has_x) x = attr_number(node, "x", x);
  if (has_y) y = attr_number(node, "y", y);
  // 3. a new chunk
  if (has_x || has_y || chunk_index < 0) {
    // The chunk takes its anchor from the element that opens it; a nested tspan without x or y
    // adds spans but cannot change that anchor.
    chunks.push_back(TextChunk{x, y, style.text_anchor, {}});
    chunk_index = static_cast<std::int32_t>(chunks.size() - 1);
  }
  // 4. content
  for (const Node& c : node.children) {
    if (c.kind == NodeKind::text) {
      add_span(ctx, c, style, chunks, chunk_index, x, y);
      continue;
    }
    if (!c.is_element()) continue;
    const std::string name = ascii_lower(local_name(c.name));
    // The lower-cased local name is accepted beside the tag, so prefixed or oddly cased tspans are
    // laid out too.
    if (c.tag == ElementKind::tspan || name == "tspan") {
      // Hostile nesting must not exhaust the stack.
      if (depth + 1 >= kMaxDrawDepth) {
        if (stats) note_unresolved(*stats, "depth-limit");
        continue;
      }
      const ComputedStyle child_style = computed_style(style, c);
      layout_element(ctx, c, child_style, chunks, chunk_index, x, y, depth + 1);
    } else if (name == "textpath" || name == "tref" || name == "altglyph") {
      // Content of these children is left out of the chunks. For a textPath, text_glyph_pieces
      // calls layout_text_chunks on that element itself.
      if (stats) note_unresolved(*stats, "text-advanced");
    }
  }
}

}  // namespace

void layout_text_chunks(Ctx& ctx, const Node& node, const ComputedStyle& style, std::vector<TextChunk>& chunks,
                        std::int32_t& chunk_index, double& x, double& y) {
  layout_element(ctx, node, style, chunks, chunk_index, x, y, 0);
}

// Chunk positions and anchors are dropped. Span order must hold, because text_glyph_pieces uses an
// index into the joined spans directly as the source index. The spans are moved out, so the
// caller's chunks are spent afterwards.
TextChunk join_chunk_spans(std::vector<TextChunk>&& chunks, int anchor) {
  TextChunk out;
  out.anchor = anchor;
  for (TextChunk& c : chunks)
    for (TextSpan& s : c.spans) out.spans.push_back(std::move(s));
  return out;
}

}  // namespace svgscene
