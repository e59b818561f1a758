/*
 * Turns a styled span into positioned glyph runs, and supplies the decoration boxes, anchor
 * offsets and scaling that go with them. layout_span() derives the display text, applies the case
 * transform, cuts it into segments for small capitals and shapes these with one continuing pen. A
 * second pass over the collected runs then adds letter and word spacing and the baseline shift,
 * which the shaper knows nothing of. The functions after it are independent helpers that work from
 * font metrics, an advance or a chunk.
 */
#include "scene/text/span_layout.h"

#include <algorithm>
#include <cmath>

#include "scene/text/text_engine.h"

namespace svgscene {

namespace {

// Collects the shaped runs of a span: each run's font and its glyphs with
// their positions and clusters, the pen continuing from run to run.
class CollectRunHandler final : public gfx::Shaper::RunHandler {
 public:
  struct Run {
    gfx::Font font;
    std::vector<std::uint16_t> glyphs;
    std::vector<gfx::Point> positions;
    std::vector<std::uint32_t> clusters;
  };

  explicit CollectRunHandler(gfx::Point pen) : pen_(pen) {}

  void beginLine() override {}
  void runInfo(const RunInfo&) override {}
  void commitRunInfo() override {}
  Buffer runBuffer(const RunInfo& info) override {
    // No offsets buffer is given, so each position already includes the glyph's own offset and is
    // absolute from the current pen.
    return SizedBuffer(info.glyphCount, pen_, glyphs_, positions_, nullptr, &clusters_);
  }
  void commitRunBuffer(const RunInfo& info) override {
    Run& run = runs_.emplace_back();
    run.font = info.fFont;
    run.glyphs = std::move(glyphs_);
    run.positions = std::move(positions_);
    run.clusters = std::move(clusters_);
    glyphs_.clear();
    positions_.clear();
    clusters_.clear();
    // Advance only after the run is stored, so the next runBuffer starts where this run ended,
    // even across separate shaping calls.
    pen_ += info.fAdvance;
  }
  void commitLine() override {}

  std::vector<Run>& runs() { return runs_; }
  gfx::Point pen() const { return pen_; }

 private:
  std::vector<Run> runs_;
  std::vector<std::uint16_t> glyphs_;
  std::vector<gfx::Point> positions_;
  std::vector<std::uint32_t> clusters_;
  gfx::Point pen_;
};

// Bytes of multi-byte UTF-8 characters are never in this range, so non-ASCII letters count as not
// lower case.
bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

double finite_positive_or_1(double v) { return std::isfinite(v) && v > 0 ? v : 1.0; }

}  // namespace

std::size_t SpanLayout::glyph_count() const {
  std::size_t n = 0;
  for (const auto& r : runs) n += r.glyphs.size();
  return n;
}

// 1 makes ASCII letters upper case, 2 lower case, and other values leave the text alone. The byte
// length never changes, so offsets into the text stay valid.
std::string apply_text_transform(std::string_view text, int transform) {
  std::string out(text);
  if (transform == 1) {
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
  } else if (transform == 2) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
  }
  return out;
}

// Cuts the text where lower case starts or stops and capitalises the lower-case pieces, marking
// them small: "Ab1c" gives "A", small "B", "1", small "C". A cut never falls inside a multi-byte
// character.
std::vector<SpanSegment> small_caps_segments(std::string_view text, bool small_caps) {
  std::vector<SpanSegment> out;
  if (text.empty()) return out;
  if (!small_caps) {
    out.push_back({std::string(text), false});
    return out;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const bool lower = is_lower_ascii(text[i]);
    std::size_t j = i;
    while (j < text.size() && is_lower_ascii(text[j]) == lower) ++j;
    SpanSegment seg{std::string(text.substr(i, j - i)), lower};
    if (lower) seg.text = apply_text_transform(seg.text, 1);
    out.push_back(std::move(seg));
    i = j;
  }
  return out;
}

// The result is positive upwards. Ascent is negative, so descent minus ascent is the full height:
// with ascent -9 and descent 3, mode 1 gives 6 and mode 2 gives -6.
double span_baseline_shift(const TextSpan& span, const gfx::Font& font) {
  switch (span.baselineShiftMode) {
    case 1:
    case 2: {
      const gfx::FontMetrics m = font.getMetrics();
      const double half = (double(m.descent) - double(m.ascent)) * 0.5;
      return span.baselineShiftMode == 1 ? half : -half;
    }
    case 3:
      return span.baselineShift;
    default:
      return 0;
  }
}

std::optional<SpanLayout> layout_span(TextEngine& engine, const TextSpan& span, double start_x, bool& collapse) {
  const std::string display = span_display_text(span, span.preserveSpace, collapse);
  if (display.empty()) return std::nullopt;

  SpanLayout out;
  // The transform comes before the split, so text made upper case here leaves no ASCII letters to
  // be set small.
  out.text = apply_text_transform(display, span.textTransform);
  out.start_x = start_x;
  out.font = engine.make_font(span.font);
  out.segments = small_caps_segments(out.text, span.smallCaps);
  gfx::Font small_font;
  if (span.smallCaps) {
    TextFont small_request = span.font;
    // Small capitals are full capitals at 0.7 of the size, so a 20 unit font uses 14.
    small_request.size = span.font.size * 0.7;
    small_font = engine.make_font(small_request);
  }

  // Shape every segment with one continuing pen, noting which segment each
  // run came from.
  CollectRunHandler handler(gfx::Point(start_x, 0));
  std::vector<std::size_t> run_segment;
  for (std::size_t s = 0; s < out.segments.size(); ++s) {
    const SpanSegment& seg = out.segments[s];
    engine.shape_run(seg.text.data(), seg.text.size(), seg.small ? small_font : out.font, &handler, span.font.kern);
    // resize() fills only the new slots with s: two runs from segment 0 and one from segment 1
    // give {0, 0, 1}, and a segment without runs adds nothing.
    run_segment.resize(handler.runs().size(), s);
  }

  const double g = span_baseline_shift(span, out.font);
  out.baseline_shift = g;

  // Spacing: every new cluster adds the letter spacing, and the word
  // spacing too when the cluster before it is a space. A glyph from another
  // segment always starts a new cluster: byte offsets restart in each
  // segment, so equal offsets there do not mean one cluster.
  double e = 0;
  // Spacing accumulates in e. For "a b" with letter spacing 1 and word spacing 5, one cluster per
  // character, the glyphs move by 0, 1 and 7.
  bool space = false;
  bool first = true;
  std::size_t prev_segment = 0;
  std::uint32_t prev_cluster = 0;
  const double ls = span.letterSpacing;
  const double ws = span.wordSpacing;
  out.runs.reserve(handler.runs().size());
  for (std::size_t r = 0; r < handler.runs().size(); ++r) {
    CollectRunHandler::Run& run = handler.runs()[r];
    const std::size_t segment = run_segment[r];
    const std::string& seg_text = out.segments[segment].text;
    SpanGlyphRun& dst = out.runs.emplace_back();
    dst.font = run.font;
    dst.segment = segment;
    dst.glyphs = std::move(run.glyphs);
    dst.clusters = std::move(run.clusters);
    dst.positions = std::move(run.positions);
    for (std::size_t i = 0; i < dst.glyphs.size(); ++i) {
      const std::uint32_t cluster = dst.clusters[i];
      // Glyphs of one cluster, such as a base and its mark, share the same e and so are not pulled
      // apart.
      const bool new_cluster = !first && (segment != prev_segment || cluster != prev_cluster);
      if (new_cluster) {
        e += ls;
        if (space) e += ws;
      }
      if (first || new_cluster) {
        // Decided once, at the cluster's first glyph, and used when the next cluster starts. The
        // bounds test guards the lookup in the segment's text.
        space = ws != 0 && cluster < seg_text.size() && seg_text[cluster] == ' ';
      }
      first = false;
      prev_segment = segment;
      prev_cluster = cluster;
      // y points down, so an upward shift is subtracted.
      dst.positions[i] = gfx::Point(dst.positions[i].x + e, dst.positions[i].y - g);
    }
  }
  // Adds the spacing due after the last cluster, so a span started at end_x continues as if the
  // text were one: "a " then "b" puts the b 7 further, as in the example above.
  out.end_x = handler.pen().x + e + ls + (space ? ws : 0.0);
  return out;
}

DecorationMetrics decoration_metrics(const gfx::Font& font, double size) {
  const gfx::FontMetrics m = font.getMetrics();
  DecorationMetrics d;
  d.underline_position = (m.flags & gfx::FontMetrics::kUnderlinePositionIsValid) ? m.underlinePosition
                                                                                   : float(0.1 * size);
  d.underline_thickness = (m.flags & gfx::FontMetrics::kUnderlineThicknessIsValid) ? m.underlineThickness
                                                                                     : float(size / 16.0);
  d.strikeout_position = (m.flags & gfx::FontMetrics::kStrikeoutPositionIsValid) ? m.strikeoutPosition
                                                                                   : float(0.35 * m.ascent);
  d.strikeout_thickness = (m.flags & gfx::FontMetrics::kStrikeoutThicknessIsValid) ? m.strikeoutThickness
                                                                                     : float(size / 16.0);
  d.ascent = m.ascent;
  return d;
}

std::vector<gfx::Rect> decoration_rects(int bits, double x0, double x1, double base, const DecorationMetrics& m) {
  std::vector<gfx::Rect> out;
  // A zero or negative thickness would make the line vanish, so it becomes 1.
  auto height = [](float t) { return t > 0 ? double(t) : 1.0; };
  // Sorting keeps the rectangle valid when x1 lies left of x0.
  auto add = [&](double top, double h) { out.push_back(gfx::Rect::MakeLTRB(x0, top, x1, top + h).makeSorted()); };
  if (bits & 1) add(base + m.underline_position, height(m.underline_thickness));
  // The strikeout position is the bottom edge: base 100, position -4 and thickness 1 cover 95 to
  // 96.
  if (bits & 4) add(base + m.strikeout_position - m.strikeout_thickness, height(m.strikeout_thickness));
  // The overline hangs down from the ascent and borrows the underline's thickness.
  if (bits & 2) add(base + m.ascent, height(m.underline_thickness));
  return out;
}

// The shift that puts the anchor point at the middle (1) or end (2) of the text: an advance of 50
// gives -25 or -50. The arithmetic is in float, so the result has float precision.
double chunk_anchor_offset(int anchor, double advance) {
  const float a = float(advance);
  if (anchor == 1) return double(a * -0.5f);
  if (anchor == 2) return double(-a);
  return 0;
}

// The first span's font sets the scale for the whole chunk. Each axis falls back to 1 by itself if
// it is zero, negative or not finite.
gfx::Point chunk_scales(const TextChunk& chunk) {
  if (chunk.spans.empty()) return {1, 1};
  const TextFont& f = chunk.spans.front().font;
  return {finite_positive_or_1(f.hScale), finite_positive_or_1(f.vScale)};
}

std::optional<gfx::Matrix> chunk_scale_matrix(const TextChunk& chunk) {
  const gfx::Point s = chunk_scales(chunk);
  if (s.x == 1 && s.y == 1) return std::nullopt;
  // Scales about the chunk's origin, which stays fixed: with chunk.x 100 and a scale of 2, x 110
  // maps to 120. The rightmost translation acts first.
  return gfx::Matrix::Translate(chunk.x, chunk.y)
      .preConcat(gfx::Matrix::Scale(s.x, s.y))
      .preConcat(gfx::Matrix::Translate(-chunk.x, -chunk.y));
}

}  // namespace svgscene
