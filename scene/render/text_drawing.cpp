// Drawing of text elements: straight text through the chunk layout and the
// text engine, text on a path through the path layout.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/path_geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/element_effects.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/render/style_values.h"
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

bool accepted_writing_mode(const std::string& mode) {
  return mode.empty() || mode == "lr" || mode == "lr-tb" || mode == "horizontal-tb";
}

// The box of the whole laid-out text in local units: each chunk's measured
// advance placed by its anchor, from the tallest ascent to the deepest descent.
Rect measured_text_box(TextEngine& engine, const std::vector<TextChunk>& chunks) {
  Rect box;
  for (const TextChunk& c : chunks) {
    double sum = 0, top = 0, bottom = 0;
    for (const TextSpan& s : c.spans) {
      if (s.text.empty()) continue;
      const MeasuredText m = engine.measure(s.text, s.font);
      sum += m.advance;
      top = std::min(top, m.ascent);
      bottom = std::max(bottom, m.descent);
    }
    const double start = c.anchor == 1 ? c.x - sum / 2 : c.anchor == 2 ? c.x - sum : c.x;
    box.add_xy(start, c.y + top);
    box.add_xy(start + sum, c.y + bottom);
  }
  return box;
}

// Draws the text along its textPath; false when the reference or the path
// cannot be used, so the caller draws the text straight instead.
bool draw_text_on_path(Ctx& ctx, TextEngine& engine, const Node& text, const ComputedStyle& style) {
  const Node* tp = first_textpath_child(text);
  if (!tp) return false;
  std::string_view ref = href(*tp);
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  if (ref.empty()) return false;
  const Node* target = find_by_id(ctx, ref);
  if (!target) return false;
  const TextPathGeom geom = text_path_geometry(*target);
  if (!(geom.total_length > 0)) return false;

  const ComputedStyle tp_style = computed_style(style, *tp);
  Rect box;
  if (!ctx.outline) {
    box = path_bbox(shape_path_data(*target));
    if (!box.empty()) ctx.text_bbox = &box;
  }
  std::vector<TextChunk> chunks;
  std::int32_t index = -1;
  double x = 0, y = 0;
  layout_text_chunks(ctx, *tp, tp_style, chunks, index, x, y);
  ctx.text_bbox = nullptr;

  const TextChunk joined = join_chunk_spans(std::move(chunks), tp_style.text_anchor);
  if (joined.spans.empty()) return true;
  const TextPathOpts opts = text_path_opts(*tp, tp_style.text_anchor, geom.total_length);
  int drawn = 0;
  {
    OpacityLayer layer(ctx, text);
    drawn = layout_on_path(engine, ctx.canvas, joined, geom, opts, nullptr, nullptr);
  }
  if (drawn > 0) ++ctx.stats->text_runs;
  return true;
}

}  // namespace

void draw_text_element(Ctx& ctx, const Node& text, const ComputedStyle& parent_style, const Mat3& world) {
  if (!ctx.canvas || !ctx.stats) return;
  RenderStats& stats = *ctx.stats;

  // 1. style
  const ComputedStyle style = computed_style(parent_style, text);
  if (!style.visible) return;

  // 2. non-scaling strokes
  NonScalingScope scope(ctx);
  const bool non_scaling = is_non_scaling_stroke(text);
  double k = 1.0;
  if (non_scaling) {
    k = ctx.stroke_unit / std::sqrt(std::max(std::fabs(world.a * world.d - world.c * world.b), 1e-12));
    if (!(k > 0) || !std::isfinite(k)) k = 1.0;
  }
  ctx.nonscaling_scale = k;
  if (!style.stroke_none && non_scaling && style.stroke_width > 0) ++stats.nonscaling_strokes;

  // 3. the renderer's text engine, made on first use
  if (!ctx.text_engine) {
    note_unresolved(stats, "text");
    return;
  }
  std::shared_ptr<TextEngine>& slot = *ctx.text_engine;
  if (!slot) slot = std::make_shared<TextEngine>();
  TextEngine& engine = *slot;
  engine.set_edging(ctx.quality != 0 ? gfx::Font::Edging::kAntiAlias : gfx::Font::Edging::kAlias);
  if (!engine.font_manager() || !engine.has_shaper()) {
    note_unresolved(stats, "text");
    return;
  }

  // 4. text on a path
  if (draw_text_on_path(ctx, engine, text, style)) return;

  // 5. writing modes other than horizontal are drawn horizontally
  if (!accepted_writing_mode(trim_lower(get_attr(text, "writing-mode")))) note_unresolved(stats, "text-advanced");

  const double start_x = attr_number(text, "x", 0);
  const double start_y = attr_number(text, "y", 0);

  // 6. the box a gradient or pattern of the text is stretched over, measured
  // on a layout pass that counts nothing
  Rect box;
  if (!ctx.outline && text_uses_paint_server(text, style)) {
    RenderStats scratch;
    ctx.stats = &scratch;
    std::vector<TextChunk> measuring;
    std::int32_t index = -1;
    double x = start_x, y = start_y;
    layout_text_chunks(ctx, text, style, measuring, index, x, y);
    ctx.stats = &stats;
    box = measured_text_box(engine, measuring);
    if (!box.empty()) ctx.text_bbox = &box;
  }

  // 7. layout
  std::vector<TextChunk> chunks;
  std::int32_t index = -1;
  double x = start_x, y = start_y;
  layout_text_chunks(ctx, text, style, chunks, index, x, y);
  ctx.text_bbox = nullptr;

  // 8. drawing
  if (chunks.empty()) return;
  int blobs = 0;
  {
    OpacityLayer layer(ctx, text);
    blobs = engine.draw_chunks(ctx.canvas, chunks);
  }
  if (blobs > 0) ++stats.text_runs;
}

}  // namespace svgscene
