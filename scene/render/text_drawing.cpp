// Drawing of text elements: the content gathered character by character,
// laid out (positions, text paths, length adjustment, anchoring) and drawn
// glyph by glyph.
#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/glyph_outline.h"
#include "scene/core/path_geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/element_effects.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/core/style_values.h"
#include "scene/render/text_content.h"
#include "scene/render/text_layout.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_on_path.h"

namespace svgscene {

namespace {

// Puts the context's non-scaling multiplier back however drawing ends.
class NonScalingScope {
 public:
  explicit NonScalingScope(Ctx& ctx) : ctx_(ctx), saved_(ctx.nonscaling_scale) {}
  ~NonScalingScope() { ctx_.nonscaling_scale = saved_; }
  NonScalingScope(const NonScalingScope&) = delete;
  NonScalingScope& operator=(const NonScalingScope&) = delete;

 private:
  Ctx& ctx_;
  double saved_;
};

// Saves an opacity layer when the element's opacity is below 1 (never in
// outline mode); restores it on destruction.
class OpacityLayer {
 public:
  OpacityLayer(Ctx& ctx, const Node& node) : canvas_(ctx.canvas) {
    const double o = ctx.no_opacity ? 1.0 : element_opacity(node);
    if (!ctx.outline && o < 1 && canvas_) {
      count_ = canvas_->getSaveCount();
      canvas_->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(std::max(o, 0.0) * 255)));
      if (ctx.stats) ++ctx.stats->layers;
    }
  }
  ~OpacityLayer() {
    if (count_ > 0) canvas_->restoreToCount(count_);
  }
  OpacityLayer(const OpacityLayer&) = delete;
  OpacityLayer& operator=(const OpacityLayer&) = delete;

 private:
  gfx::Canvas* canvas_;
  int count_ = 0;
};

// Whether an element below `node` sets visibility itself (a visible tspan
// inside a hidden text is drawn).
bool subtree_sets_visibility(const Node& node, int depth) {
  if (depth > 64) return false;
  for (const Node& c : node.children) {
    if (!c.is_element()) continue;
    if (find_attr(c, "visibility")) return true;
    if (const Attr* s = find_attr(c, "style"); s && s->value.find("visibility") != std::string::npos) return true;
    if (subtree_sets_visibility(c, depth + 1)) return true;
  }
  return false;
}

// Box of the glyph outlines of characters [begin, end).
Rect glyph_box(const PositionedText& content, const PositionedLayout& layout, std::size_t begin, std::size_t end) {
  Rect box;
  gfx::Path glyph;
  for (const PlacedGlyph& g : layout.glyphs) {
    const std::size_t b = content.runs[g.run].begin;
    if (b < begin || b >= end) continue;
    if (!gfx::glyph_path(g.font, g.glyph, &glyph) || glyph.isEmpty()) continue;
    const gfx::Rect r = g.matrix.mapRect(glyph.getBounds());
    box.add_xy(r.left, r.top);
    box.add_xy(r.right, r.bottom);
  }
  return box;
}

// The text outside tspans with effects, then each such tspan as a group
// inside its own clip path, mask and filter.
int draw_text_with_tspan_effects(Ctx& ctx, const PositionedText& content, const PositionedLayout& layout,
                                 const ComputedStyle& style) {
  auto in_effect = [&](std::size_t byte) {
    for (const EffectRange& e : content.effects)
      if (byte >= e.begin && byte < e.end) return true;
    return false;
  };
  const std::function<bool(std::size_t)> plain = [&](std::size_t byte) { return !in_effect(byte); };
  int drawn = draw_positioned_text(*ctx.canvas, content, layout, &plain);
  for (const EffectRange& e : content.effects) {
    const Rect box = glyph_box(content, layout, e.begin, e.end);
    gfx::AutoCanvasRestore guard(ctx.canvas, true);
    apply_clip_ref(ctx, *e.element, box);
    MaskState mask;
    if (!ctx.outline) mask = begin_mask(ctx, *e.element, box);
    const int filter_count = ctx.canvas->getSaveCount();
    if (!ctx.outline) apply_filter(ctx, *e.element, box, &style);
    const std::function<bool(std::size_t)> inside = [&](std::size_t byte) { return byte >= e.begin && byte < e.end; };
    drawn += draw_positioned_text(*ctx.canvas, content, layout, &inside);
    ctx.canvas->restoreToCount(filter_count);
    end_mask(ctx, mask);
  }
  return drawn;
}

// The renderer's text engine, made on first use; null when text cannot be
// laid out (no engine slot, no fonts or no shaper).
TextEngine* td_engine(Ctx& ctx) {
  if (!ctx.text_engine) return nullptr;
  std::shared_ptr<TextEngine>& slot = *ctx.text_engine;
  if (!slot) slot = std::make_shared<TextEngine>();
  TextEngine& engine = *slot;
  engine.set_edging(ctx.quality != 0 ? gfx::Font::Edging::kAntiAlias : gfx::Font::Edging::kAlias);
  if (!engine.font_manager() || !engine.has_shaper()) return nullptr;
  return &engine;
}

}  // namespace

Rect text_element_box(Ctx& ctx, const Node& text, const ComputedStyle& parent_style) {
  TextEngine* engine = td_engine(ctx);
  if (!engine) return {};
  const ComputedStyle style = computed_style(parent_style, text);
  // Measuring counts nothing and paints with no server box.
  RenderStats scratch;
  RenderStats* saved_stats = ctx.stats;
  const Rect* saved_box = ctx.text_bbox;
  ctx.stats = &scratch;
  ctx.text_bbox = nullptr;
  const PositionedText content = collect_positioned_text(ctx, *engine, text, style);
  ctx.stats = saved_stats;
  ctx.text_bbox = saved_box;
  return layout_positioned_text(*engine, content).box;
}

void draw_text_element(Ctx& ctx, const Node& text, const ComputedStyle& parent_style, const Mat3& world) {
  if (!ctx.canvas || !ctx.stats) return;
  RenderStats& stats = *ctx.stats;

  // 1. style
  const ComputedStyle style = computed_style(parent_style, text);
  if (!style.visible && !subtree_sets_visibility(text, 0)) return;

  // 2. non-scaling strokes
  NonScalingScope scope(ctx);
  const bool non_scaling = is_non_scaling_stroke(text);
  double k = 1.0;
  if (non_scaling) {
    k = ctx.stroke_unit / std::sqrt(std::max(std::fabs(world.a * world.d - world.c * world.b), 1e-12));
    if (!(k > 0) || !std::isfinite(k)) k = 1.0;
  }
  ctx.nonscaling_scale = k;
  if (style.visible && !style.stroke_none && non_scaling && style.stroke_width > 0) ++stats.nonscaling_strokes;

  // 3. the renderer's text engine, made on first use
  TextEngine* engine_ptr = td_engine(ctx);
  if (!engine_ptr) {
    note_unresolved(stats, "text");
    return;
  }
  TextEngine& engine = *engine_ptr;

  // 4. the content, character by character: positions, rotations, text
  // paths, length adjustment, baselines and decorations. Text painted with
  // a gradient or pattern is gathered twice: first (counting nothing) to
  // measure the box its paint servers stretch over.
  const bool measure_first = !ctx.outline && text_uses_paint_server(text, style);
  RenderStats scratch;
  if (measure_first) ctx.stats = &scratch;
  PositionedText content = collect_positioned_text(ctx, engine, text, style);
  ctx.stats = &stats;

  // 5. the box a gradient or pattern of the text is stretched over, from a
  // first layout whose paints are thrown away
  Rect box;
  if (measure_first) {
    box = layout_positioned_text(engine, content).box;
    if (!box.empty()) {
      ctx.text_bbox = &box;
      content = collect_positioned_text(ctx, engine, text, style);
      ctx.text_bbox = nullptr;
    }
  }

  // 6. drawing
  const PositionedLayout layout = layout_positioned_text(engine, content);
  if (layout.glyphs.empty() && layout.decorations.empty()) return;
  int drawn = 0;
  {
    // Clip, opacity, mask and filter over the text's box, the filter
    // innermost so the others act on its result.
    gfx::AutoCanvasRestore effects(ctx.canvas, false);
    const Rect tbox = layout.box;
    apply_clip_ref(ctx, text, tbox);
    OpacityLayer layer(ctx, text);
    MaskState mask;
    if (!ctx.outline) mask = begin_mask(ctx, text, tbox);
    const int filter_count = ctx.canvas->getSaveCount();
    if (!ctx.outline) apply_filter(ctx, text, tbox, &style);
    if (content.effects.empty()) {
      drawn = draw_positioned_text(*ctx.canvas, content, layout);
    } else {
      drawn = draw_text_with_tspan_effects(ctx, content, layout, style);
    }
    ctx.canvas->restoreToCount(filter_count);
    end_mask(ctx, mask);
  }
  if (drawn > 0) ++stats.text_runs;
}

}  // namespace svgscene
