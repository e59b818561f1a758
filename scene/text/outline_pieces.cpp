/*
 * Turns laid-out text chunks into filled outline pieces, each tagged with the chunk and span it
 * came from. Every chunk takes two passes: the first lays out its spans one after another and
 * gathers glyph paths relative to the chunk's start, the second shifts them into place and adds
 * the decoration bars. The split is needed because the anchor shift depends on the total advance,
 * known only after the last span. Without a font manager or shaper the result is empty.
 */
#include "scene/text/outline_pieces.h"

#include <cstdio>

#include "gfx/glyph_color.h"
#include "gfx/glyph_outline.h"
#include "scene/core/number_text.h"
#include "scene/text/span_layout.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_on_path.h"

namespace svgscene {

namespace {

struct PathPiece {
  gfx::Path path;
  std::string fill;
  std::string opacity;
};

// The pieces and decoration data of one span.
struct LineRecord {
  std::int32_t span_index = 0;
  std::vector<PathPiece> pieces;
  double start_x = 0;
  double end_x = 0;
  double shift = 0;
  DecorationMetrics metrics;
  int decoration = 0;
};

void emit(std::vector<GlyphPiece>& out, std::int32_t chunk_index, std::int32_t span_index, gfx::Path path,
          const std::optional<gfx::Matrix>& scale, std::string fill, std::string opacity) {
  // The scale is applied to final coordinates, so the caller must have moved the path to its place
  // first.
  if (scale) path.transform(*scale);
  PathData pd = path_data_from_sk_path(path);
  if (pd.segs.empty()) return;
  out.push_back({chunk_index, span_index, std::move(pd), std::move(fill), std::move(opacity)});
}

}  // namespace

std::string layer_fill_text(gfx::Color color) {
  // Exactly a hash sign, six hex digits and the terminating zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", gfx::ColorGetR(color), gfx::ColorGetG(color),
                gfx::ColorGetB(color));
  return buf;
}

// An opaque colour gives an empty text; an alpha of 128 gives 128 / 255, about 0.502.
std::string layer_opacity_text(gfx::Color color) {
  const unsigned a = gfx::ColorGetA(color);
  if (a == 255) return {};
  return general_text(double(a) / 255.0, 3);
}

std::vector<GlyphPiece> chunk_outline_pieces(TextEngine& engine, const std::vector<TextChunk>& chunks) {
  std::vector<GlyphPiece> out;
  if (!engine.font_manager() || !engine.has_shaper() || chunks.empty()) return out;
  gfx::Path glyph;
  for (std::size_t ci = 0; ci < chunks.size(); ++ci) {
    const TextChunk& chunk = chunks[ci];
    const auto chunk_index = std::int32_t(ci);
    std::vector<LineRecord> lines;
    // This flag and start_x are declared per chunk and passed to each span's layout, so spans
    // continue where the previous one ended.
    bool collapse = true;
    double start_x = 0;
    for (std::size_t si = 0; si < chunk.spans.size(); ++si) {
      const TextSpan& span = chunk.spans[si];
      std::optional<SpanLayout> layout = layout_span(engine, span, start_x, collapse);
      // A span without a layout adds no advance. span_index still matches chunk.spans, since it is
      // taken from the loop counter and not from the number of records.
      if (!layout) continue;
      start_x = layout->end_x;
      LineRecord line;
      line.span_index = std::int32_t(si);
      line.start_x = layout->start_x;
      line.end_x = layout->end_x;
      line.shift = layout->baseline_shift;
      line.decoration = span.decoration;
      for (const SpanGlyphRun& run : layout->runs) {
        const gfx::TypefacePtr& face = run.font.getTypeface();
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
          const gfx::Point p = run.positions[i];
          if (gfx::glyph_path(run.font, run.glyphs[i], &glyph) && !glyph.isEmpty()) {
            glyph.offset(p.x, p.y);
            // The path is copied into the piece, because the next glyph reuses the same buffer.
            line.pieces.push_back({glyph, {}, {}});
            continue;
          }
          if (!face) continue;
          // Reached only for glyphs without an outline of their own. Layers are added in the order
          // given, and a foreground layer gets empty fill and opacity like an ordinary glyph.
          for (const gfx::ColorGlyphLayer& layer : gfx::color_glyph_layers(*face, run.glyphs[i])) {
            if (!gfx::glyph_path(run.font, layer.glyph, &glyph) || glyph.isEmpty()) continue;
            glyph.offset(p.x, p.y);
            if (layer.use_foreground) {
              line.pieces.push_back({glyph, {}, {}});
            } else {
              line.pieces.push_back({glyph, layer_fill_text(layer.color), layer_opacity_text(layer.color)});
            }
          }
        }
      }
      if (span.decoration != 0) line.metrics = decoration_metrics(layout->font, span.font.size);
      // A span with nothing to draw, such as plain blanks, is not recorded, but start_x has
      // already moved on, so its width still counts in the anchor shift.
      if (!line.pieces.empty() || line.decoration != 0) lines.push_back(std::move(line));
    }
    if (lines.empty()) continue;

    const std::optional<gfx::Matrix> scale = chunk_scale_matrix(chunk);
    const double advance = start_x;
    // With chunk.x 50 and an advance of 100, anchor 1 starts the line at 0, anchor 2 at -50 and
    // any other value at 50.
    const double line_start =
        chunk.x + advance * (chunk.anchor == 1 ? -0.5 : chunk.anchor == 2 ? -1.0 : 0.0);
    for (LineRecord& line : lines) {
      for (PathPiece& piece : line.pieces) {
        piece.path.offset(line_start, chunk.y);
        emit(out, chunk_index, line.span_index, std::move(piece.path), scale, std::move(piece.fill),
             std::move(piece.opacity));
      }
      // Bars follow the glyphs of their own span and precede those of the next, and they span the
      // whole width from start_x to end_x, blanks included.
      for (const gfx::Rect& r : decoration_rects(line.decoration, line_start + line.start_x,
                                                 line_start + line.end_x, chunk.y - line.shift, line.metrics)) {
        gfx::Path rect;
        // Narrowing to float first rounds the bar's edges to single precision.
        rect.addRect(double(float(r.left)), double(float(r.top)), double(float(r.right)), double(float(r.bottom)));
        emit(out, chunk_index, line.span_index, std::move(rect), scale, {}, {});
      }
    }
  }
  return out;
}

}  // namespace svgscene
