// Outline pieces of a text element, for converting text to paths.
#include "scene/render/text_outlines.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "scene/render/text_layout.h"
#include "scene/text/outline_pieces.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_on_path.h"
#include "scene/core/tree_search.h"

namespace svgscene {

namespace {

// One engine for the whole process, made on first use and kept (never
// destroyed, so no exit-time ordering matters).
TextEngine& outline_engine() {
  static TextEngine* engine = new TextEngine();
  return *engine;
}

// The elements strictly between `svg` and `target` (outermost first); false
// when `target` is not below `svg`. Element children only, iterative.
bool element_chain(const Node& svg, const Node& target, std::vector<const Node*>& chain) {
  std::vector<const Node*> path;
  bool found = false;
  search_preorder_depth(svg, [&](const Node& n, std::size_t depth) {
    if (!n.is_element()) return Visit::skip_children;
    path.resize(depth);
    if (&n == &target) {
      found = true;
      return Visit::stop;
    }
    path.push_back(&n);
    return Visit::descend;
  });
  if (!found || path.empty()) return false;
  chain.assign(path.begin() + 1, path.end());  // path[0] is the svg root itself
  return true;
}

// The glyph pieces of `text` laid out with `text_style` (its computed style),
// each with the index of its source span in `sources` (filled by the layout
// through ctx.run_nodes) or -1. Empty for an unresolved textPath reference
// or a path of zero length.
struct SourcedPiece {
  GlyphPiece piece;
  std::int64_t source = -1;
};

std::vector<SourcedPiece> text_glyph_pieces(Ctx& ctx, TextEngine& engine, const Node& text,
                                            const ComputedStyle& text_style) {
  std::vector<SourcedPiece> out;
  if (const Node* tp = first_textpath_child(text)) {
    std::string_view ref = href(*tp);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    if (ref.empty()) return out;
    const Node* target = find_by_id(ctx, ref);
    if (!target) return out;
    const TextPathGeom geom = text_path_geometry(*target);
    if (!(geom.total_length > 0)) return out;
    const ComputedStyle tp_style = computed_style(text_style, *tp);
    std::vector<TextChunk> chunks;
    std::int32_t index = -1;
    double x = 0, y = 0;
    layout_text_chunks(ctx, *tp, tp_style, chunks, index, x, y);
    const TextChunk joined = join_chunk_spans(std::move(chunks), tp_style.text_anchor);
    const TextPathOpts opts = text_path_opts(*tp, tp_style.text_anchor, geom.total_length);
    for (GlyphPiece& piece : text_on_path_pieces(engine, joined, geom, opts)) {
      const std::int64_t src = piece.span_index >= 0 ? piece.span_index : -1;
      out.push_back({std::move(piece), src});
    }
    return out;
  }

  std::vector<TextChunk> chunks;
  std::int32_t index = -1;
  double x = attr_number(text, "x", 0), y = attr_number(text, "y", 0);
  layout_text_chunks(ctx, text, text_style, chunks, index, x, y);
  // Sources numbered per chunk and span, in the order the spans were made.
  std::vector<std::size_t> first_of_chunk(chunks.size());
  std::size_t next = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    first_of_chunk[c] = next;
    next += chunks[c].spans.size();
  }
  for (GlyphPiece& piece : chunk_outline_pieces(engine, chunks)) {
    std::int64_t src = -1;
    if (piece.chunk_index >= 0 && static_cast<std::size_t>(piece.chunk_index) < chunks.size()) {
      const auto c = static_cast<std::size_t>(piece.chunk_index);
      if (piece.span_index >= 0 && static_cast<std::size_t>(piece.span_index) < chunks[c].spans.size())
        src = static_cast<std::int64_t>(first_of_chunk[c] + static_cast<std::size_t>(piece.span_index));
    }
    out.push_back({std::move(piece), src});
  }
  return out;
}

}  // namespace

std::vector<OutlinePiece> text_outline_pieces(const Node& root, const Node& text) {
  std::vector<OutlinePiece> out;
  if (!text.is_element()) return out;
  TextEngine& engine = outline_engine();
  if (!engine.font_manager() || !engine.has_shaper()) return out;
  const Node* svg = findSvgRoot(root);
  if (!svg || svg == &text) return out;
  std::vector<const Node*> chain;
  if (!element_chain(*svg, text, chain)) return out;

  // A drawing context as a pass makes one, without a canvas.
  RenderStats scratch;
  IdIndex ids;
  build_id_index(root, ids);
  Ctx ctx;
  ctx.root = &root;
  ctx.stats = &scratch;
  ctx.ids = &ids;
  ctx.outline_width = 1;
  ctx.stroke_unit = 1;
  ctx.nonscaling_scale = 1;
  ctx.quality = 1;

  ComputedStyle style = computed_style(default_style(), *svg);
  for (const Node* n : chain) style = computed_style(style, *n);
  const ComputedStyle text_style = computed_style(style, text);
  if (!text_style.visible) return out;

  std::vector<const Node*> sources;
  ctx.run_nodes = &sources;
  for (SourcedPiece& sp : text_glyph_pieces(ctx, engine, text, text_style)) {
    std::string d = path_data_to_string(sp.piece.outline);
    if (d.empty()) continue;
    const Node* src = sp.source >= 0 && static_cast<std::size_t>(sp.source) < sources.size()
                          ? sources[static_cast<std::size_t>(sp.source)]
                          : nullptr;
    out.push_back({src, std::move(d), std::move(sp.piece.fill), std::move(sp.piece.opacity)});
  }
  return out;
}

PathData text_glyph_outline(Ctx& ctx, const Node& text, const ComputedStyle& text_style) {
  PathData out;
  if (!text.is_element() || !text_style.visible) return out;
  TextEngine* engine = nullptr;
  if (ctx.text_engine) {
    std::shared_ptr<TextEngine>& slot = *ctx.text_engine;
    if (!slot) slot = std::make_shared<TextEngine>();
    engine = slot.get();
  } else {
    engine = &outline_engine();
  }
  if (!engine->font_manager() || !engine->has_shaper()) return out;
  // The layout counts nothing and names no sources for the caller's pass.
  RenderStats scratch;
  RenderStats* const stats = ctx.stats;
  std::vector<const Node*>* const run_nodes = ctx.run_nodes;
  ctx.stats = &scratch;
  ctx.run_nodes = nullptr;
  for (SourcedPiece& sp : text_glyph_pieces(ctx, *engine, text, text_style))
    out.segs.insert(out.segs.end(), sp.piece.outline.segs.begin(), sp.piece.outline.segs.end());
  ctx.stats = stats;
  ctx.run_nodes = run_nodes;
  return out;
}

}  // namespace svgscene
