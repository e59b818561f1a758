#pragma once
// The per-span steps of straight text, shared by chunk drawing, text on a
// path and outline pieces: white space, case transform, small-caps segments,
// shaping, letter and word spacing and baseline shift, then the decoration
// geometry of a span and the anchor and scale of a chunk.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/path.h"
#include "gfx/typeface.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

class TextEngine;

// One piece of a span's text shaped with one font: small caps split a span
// into runs of lower-case letters (shown upper-case in a smaller font) and
// runs of everything else.
struct SpanSegment {
  std::string text;
  bool small = false;  // shaped with the small-caps font
};

// One shaped run of a span with its glyphs in their final place: x includes
// the spacing offset, y the baseline shift (positions are relative to the
// chunk's origin on its baseline, before anchoring and scaling).
struct SpanGlyphRun {
  gfx::Font font;
  std::size_t segment = 0;  // index into SpanLayout::segments
  std::vector<std::uint16_t> glyphs;
  std::vector<gfx::Point> positions;
  std::vector<std::uint32_t> clusters;  // byte offsets into the segment's text
};

struct SpanLayout {
  std::string text;  // display text after the case transform
  std::vector<SpanSegment> segments;
  std::vector<SpanGlyphRun> runs;  // visual order within each segment
  gfx::Font font;                  // the span's own font (not the small-caps one)
  double start_x = 0;
  double end_x = 0;           // where the next span starts
  double baseline_shift = 0;  // g: positive raises the glyphs
  std::size_t glyph_count() const;
};

// ASCII case transform: 1 upper-case, 2 lower-case, anything else unchanged.
std::string apply_text_transform(std::string_view text, int transform);

// Small-caps segments of a (case-transformed) text; one segment of the whole
// text without small caps. Empty for an empty text.
std::vector<SpanSegment> small_caps_segments(std::string_view text, bool small_caps);

// The baseline shift g of a span in its font: half of (descent - ascent) for
// mode 1, minus that for mode 2, `baselineShift` for mode 3, else 0.
double span_baseline_shift(const TextSpan& span, const gfx::Font& font);

// Lays out one span starting at `start_x`. `collapse` is the white-space
// state running across the chunk (see span_display_text). Returns nullopt
// when the display text is empty: such a span is skipped and the next one
// starts at the same x.
std::optional<SpanLayout> layout_span(TextEngine& engine, const TextSpan& span, double start_x, bool& collapse);

// Decoration metrics of a span's font, single precision as the font gives
// them: each from the font when valid, else the fallbacks (underline 0.1 x
// size below the baseline, thicknesses size / 16, strike-out 0.35 x ascent).
struct DecorationMetrics {
  float underline_position = 0;
  float underline_thickness = 0;
  float strikeout_position = 0;
  float strikeout_thickness = 0;
  float ascent = 0;
};
DecorationMetrics decoration_metrics(const gfx::Font& font, double size);

// The decoration rectangles of one span from x0 to x1 on baseline `base`
// (already moved by the baseline shift), in drawing order: underline (bit 1),
// line-through (bit 4), overline (bit 2). A thickness that is not positive
// gives a height of 1.
std::vector<gfx::Rect> decoration_rects(int bits, double x0, double x1, double base, const DecorationMetrics& m);

// The x offset of a chunk's anchor: -advance / 2 for middle (1), -advance
// for end (2), else 0 (computed in single precision).
double chunk_anchor_offset(int anchor, double advance);

// The scales of a chunk: its first span's hScale and vScale, each 1 unless
// a finite number greater than 0.
gfx::Point chunk_scales(const TextChunk& chunk);
// translate(x, y) scale(hs, vs) translate(-x, -y) when a scale differs from
// 1, else nullopt.
std::optional<gfx::Matrix> chunk_scale_matrix(const TextChunk& chunk);

}  // namespace svgscene
