// The text pencil: the configured text measured once per text, family and
// size; the slice of it that fits a stroke (sizes and colours following the
// drawing speed when asked); the glyph preview along the stroke while
// drawing; and the commit that hands the fitted path and the slice to the
// host.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "scene/core/path_data.h"
#include "scene/path/curve_fitter.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_on_path.h"

namespace canvas {

using svgscene::Point;

namespace {

// The shared whitespace trim, so that a blank colour field counts as unset in the profile and fill
// code below.
std::string trimmed(const std::string& s) { return svgscene::trim_whitespace(s); }

// Returns -1 for a character that is not a hex digit; callers must test the sign before casting to
// unsigned.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" (7 or more characters) or "#rgb" (4 to 6), opaque; `fallback`
// for anything else.
std::uint32_t colour_of(const std::string& t, std::uint32_t fallback) {
  // Characters after the seventh are ignored, so "#11223344" reads as 0xFF112233.
  if (t.size() >= 7 && t[0] == '#') {
    std::uint32_t v = 0;
    for (int i = 1; i <= 6; ++i) {
      const int d = hex_value(t[i]);
      if (d < 0) return fallback;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return 0xFF000000u | v;
  }
  if (t.size() >= 4 && t.size() <= 6 && t[0] == '#') {
    std::uint32_t v = 0;
    for (int i = 1; i <= 3; ++i) {
      const int d = hex_value(t[i]);
      if (d < 0) return fallback;
      // Multiplying by 17 doubles the digit: f becomes 0xFF and 8 becomes 0x88, so "#f80" gives
      // 0xFFFF8800.
      v = v * 256 + static_cast<std::uint32_t>(d * 17);
    }
    return 0xFF000000u | v;
  }
  return fallback;
}

double polyline_length(const std::vector<Point>& pts) {
  double L = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) L += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  return L;
}

}  // namespace

// A missing text and an empty one are the same here. Sending the same text again returns early and
// keeps the cursor where the last stroke left it; a different text rewinds the cursor and drops
// the metrics measured for the old one.
void NorvSkiaView::setTextPencilText(const std::optional<std::string>& text) {
  const std::string t = text.value_or(std::string());
  if (t == tpen_.text) return;
  tpen_.text = t;
  tpenState_.cursor = static_cast<std::uint64_t>(std::max<std::int64_t>(tpen_.start, 0));
  tpenState_.cacheKey.clear();
  tpenState_.advances.clear();
  tpenState_.boundaries.clear();
}

// Negative starts are clamped to 0 before the comparison. The cached metrics stay, because they do
// not depend on where reading starts.
void NorvSkiaView::setTextPencilStart(std::int64_t start) {
  start = std::max<std::int64_t>(start, 0);
  if (start == tpen_.start) return;
  tpen_.start = start;
  tpenState_.cursor = static_cast<std::uint64_t>(start);
}

void NorvSkiaView::resetTextPencilCursor() {
  tpenState_.cursor = static_cast<std::uint64_t>(std::max<std::int64_t>(tpen_.start, 0));
}

// An empty family falls back to Helvetica and a size that is not positive to 24. Measuring,
// preview and commit all go through here, so they agree on the font.
svgscene::TextFont NorvSkiaView::textPencilFont() const {
  svgscene::TextFont f;
  f.familyList = tpen_.fontFamily.empty() ? std::string("Helvetica") : tpen_.fontFamily;
  f.size = tpen_.fontSize > 0 ? tpen_.fontSize : 24;
  return f;
}

// Fills the advances and boundaries that the slicing needs, or reuses them when the key still
// matches. On failure the old arrays and key stay in place, so callers must not read them after a
// false result.
bool NorvSkiaView::textPencilEnsureMetrics() {
  if (tpen_.text.empty()) return false;
  const svgscene::TextFont font = textPencilFont();
  char size[64];
  std::snprintf(size, sizeof size, "%.6f", font.size);
  // The separator keeps the fields apart, so text "ab" with family "c" cannot match text "a" with
  // family "bc".
  const std::string key = tpen_.text + '\x1F' + font.familyList + '\x1F' + size;
  if (key == tpenState_.cacheKey && !tpenState_.advances.empty()) return true;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return false;
  const svgscene::MeasuredText m = engine->measure(tpen_.text, font);
  if (m.graphemes.empty()) return false;
  tpenState_.advances.clear();
  // Boundaries hold a leading 0 and then the end of each grapheme, one more entry than the
  // advances: ends 1, 3 and 4 give 0, 1, 3, 4. Grapheme i lies between entries i and i + 1.
  tpenState_.boundaries.assign(1, 0);
  for (const svgscene::GraphemeBox& g : m.graphemes) {
    tpenState_.advances.push_back(g.x1 - g.x0);
    tpenState_.boundaries.push_back(static_cast<std::size_t>(g.end));
  }
  tpenState_.cacheKey = key;
  return !tpenState_.advances.empty() && tpenState_.boundaries.size() == tpenState_.advances.size() + 1;
}

// Builds running distances and speeds, one per captured point. With both speed options off, or
// fewer than two timed points, the options come back with no samples.
svgscene::TextPencilOptions NorvSkiaView::textPencilSpeedProfileForZoom(double z) const {
  svgscene::TextPencilOptions o;
  // Written as a negation so that NaN is replaced as well.
  if (!(z > 0)) z = 1;
  const std::vector<Point>& P = stroke_.points;
  const std::vector<double>& T = stroke_.times;
  const std::size_t n = std::min(P.size(), T.size());
  if ((!tpen_.sizeBySpeed && !tpen_.colorBySpeed) || n < 2) return o;
  o.samplePositions.assign(n, 0);
  o.sampleSpeeds.assign(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    const double d = std::hypot(P[i].x - P[i - 1].x, P[i].y - P[i - 1].y);
    o.samplePositions[i] = o.samplePositions[i - 1] + d;
    const double dt = T[i] - T[i - 1];
    // Multiplying by z measures speed as seen on screen, so the same hand movement gives the same
    // speed at any zoom: 10 units in 0.05 of time at z = 2 is 400. A step without elapsed time
    // repeats the previous speed instead of dividing by zero.
    o.sampleSpeeds[i] = dt > 0 ? z * d / dt : (i > 1 ? o.sampleSpeeds[i - 1] : 0);
  }
  // The first point has no segment before it and borrows the speed of the first segment; n is at
  // least 2 here, so index 1 exists.
  o.sampleSpeeds[0] = o.sampleSpeeds[1];
  o.speedRef = tpen_.speedRef > 0 ? tpen_.speedRef : 400;
  o.scaleMin = tpen_.speedMinScale > 0 ? tpen_.speedMinScale : 0.6;
  // The upper scale is raised to the lower one when set below it: 0.5 against a minimum of 0.6
  // becomes 0.6.
  o.scaleMax = std::max(tpen_.speedMaxScale, o.scaleMin);
  o.scaleBySpeed = tpen_.sizeBySpeed;
  o.fillBySpeed = tpen_.colorBySpeed;
  if (tpen_.colorBySpeed) {
    std::string slow = trimmed(tpen_.slowColorHex);
    if (slow.empty()) slow = textPencilFillToken().value_or("#000000");
    std::string fast = trimmed(tpen_.fastColorHex);
    if (fast.empty()) fast = "#FF3B30";
    o.fillSlow = slow;
    o.fillFast = fast;
  }
  return o;
}

// Picks the part of the text that fits length L. It only reads the cursor, so the preview can call
// it repeatedly without using up text. `out` may already be overwritten when the result is false.
bool NorvSkiaView::textPencilSliceForLength(double L, double zoom, svgscene::TextPencilSlice* out) {
  if (!(L > 0) || !out || !textPencilEnsureMetrics()) return false;
  svgscene::TextPencilOptions o = textPencilSpeedProfileForZoom(zoom);
  o.perWord = tpen_.perWord;
  o.naturalSpacing = tpen_.naturalSpacing;
  o.start = static_cast<std::uint64_t>(std::max<std::int64_t>(tpen_.start, 0));
  // With auto-advance each stroke continues where the last committed one ended; otherwise every
  // stroke begins at the configured start.
  const std::uint64_t start = tpen_.autoAdvance ? tpenState_.cursor : o.start;
  *out = svgscene::text_pencil_slice(tpen_.text, tpenState_.advances, tpenState_.boundaries, start, o, L);
  return out->count > 0 && !out->text.empty();
}

double NorvSkiaView::textPencilCaptureLength() const {
  return stroke_.points.size() < 2 ? 0 : polyline_length(stroke_.points);
}

std::optional<std::string> NorvSkiaView::textPencilFillToken() const {
  if (!tpen_.fillHex) return std::nullopt;
  std::string t = trimmed(*tpen_.fillHex);
  if (t.empty()) return std::nullopt;
  return t;
}

// A fill that is not a hex colour, such as a named one, previews as black.
std::uint32_t NorvSkiaView::textPencilPreviewColor() const {
  const std::optional<std::string> tok = textPencilFillToken();
  return tok ? colour_of(*tok, 0xFF000000) : 0xFF000000;
}

// Works on the raw captured points, without the reversal and curve fitting of the commit, so the
// committed slice can differ slightly from the preview.
void NorvSkiaView::drawTextPencilPreview(gfx::Canvas* c, const svgscene::Mat3& M, double s) {
  if (stroke_.points.size() < 2) return;
  const double L = textPencilCaptureLength();
  // `a` is the horizontal scale of M. A zero, as under a quarter turn, becomes 1 so that the sizes
  // below do not vanish.
  const double a = std::fabs(M.a) > 0 ? std::fabs(M.a) : 1;
  svgscene::TextPencilSlice slice;
  if (!textPencilSliceForLength(L, a / (s > 0 ? s : 1), &slice)) return;
  std::string d;
  char buf[96];
  for (std::size_t i = 0; i < stroke_.points.size(); ++i) {
    // The path is built in device coordinates, while the slice was chosen by document length; font
    // size and spacing are therefore multiplied by `a` below.
    const gfx::Point p = map_dev(M, stroke_.points[i].x, stroke_.points[i].y);
    std::snprintf(buf, sizeof buf, "%s%.6f,%.6f ", i == 0 ? "M" : "L", p.x, p.y);
    d += buf;
  }
  const svgscene::TextPathGeom geom = svgscene::build_text_path_geom(svgscene::parse_path_data(d), 0.05);
  if (!(geom.total_length > 0)) return;
  const svgscene::TextFont font = textPencilFont();
  const std::uint32_t colour = textPencilPreviewColor();
  svgscene::TextChunk chunk;
  for (const svgscene::TextPencilRun& run : slice.runs) {
    if (run.text.empty()) continue;
    svgscene::TextSpan span;
    span.text = run.text;
    span.font = font;
    // For example, size 24 at a = 2 with a run scale of 0.6 is drawn at 28.8.
    span.font.size = font.size * a * (run.scale > 0 ? run.scale : 1);
    span.font.letterSpacing = a * slice.extraSpacing;
    span.letterSpacing = span.font.letterSpacing;
    span.hasFill = true;
    span.fill = fill_paint(run.fill.empty() ? colour : colour_of(run.fill, colour), true);
    span.preserveSpace = true;
    chunk.spans.push_back(std::move(span));
  }
  svgscene::TextEngine* engine = textMeasureEngine();
  if (chunk.spans.empty() || !engine || !engine->font_manager() || !engine->has_shaper()) return;
  svgscene::layout_on_path(*engine, c, chunk, geom, svgscene::TextPathOpts{}, nullptr, nullptr);
}

// The cursor moves only at the very end, so a stroke dropped by one of the early returns uses up
// no text.
void NorvSkiaView::textPencilCommitStrokeWithZoom(double z) {
  if (z == 0) z = 1;
  std::vector<Point>& P = stroke_.points;
  std::vector<double>& T = stroke_.times;
  if (P.size() < 2 || !callbacks.onNativeTextPencilStroke) return;
  // Text reads left to right: a mostly horizontal stroke drawn leftwards is
  // taken the other way round.
  const double dx = P.back().x - P.front().x, dy = P.back().y - P.front().y;
  // A stroke with dx = -100 and dy = 40 is reversed; one with dx = -40 and dy = 100 is mostly
  // vertical and keeps its direction.
  if (dx < 0 && std::fabs(dx) > std::fabs(dy)) {
    std::reverse(P.begin(), P.end());
    if (T.size() == P.size()) {
      const double last = T.back();
      std::vector<double> r;
      // Times are mirrored so that they still increase and each interval stays with its segment:
      // 0, 1, 3 becomes 0, 2, 3.
      for (std::size_t k = T.size(); k-- > 0;) r.push_back(last - T[k]);
      T = std::move(r);
    }
  }
  const std::string d = svgscene::pencil_path_d(P, 2.5 / z);
  if (d.empty()) return;
  const svgscene::TextPathGeom geom = svgscene::build_text_path_geom(svgscene::parse_path_data(d), 0.05);
  if (!(geom.total_length > 0)) return;
  svgscene::TextPencilSlice slice;
  // The length is that of the fitted path, since the text will run along it and not along the raw
  // points.
  if (!textPencilSliceForLength(geom.total_length, z, &slice) || slice.text.empty()) return;
  std::vector<std::string> texts, colours;
  std::vector<double> scales;
  for (const svgscene::TextPencilRun& r : slice.runs) {
    // Skipping an empty run in all three lists at once keeps them parallel: entry i of each
    // describes the same run.
    if (r.text.empty()) continue;
    texts.push_back(r.text);
    scales.push_back(r.scale);
    colours.push_back(r.fill);
  }
  const svgscene::TextFont font = textPencilFont();
  callbacks.onNativeTextPencilStroke(d, slice.text, texts, scales, colours, font.familyList, font.size,
                                     slice.extraSpacing, textPencilFillToken().value_or(std::string()));
  if (tpen_.autoAdvance) tpenState_.cursor = slice.next;
}

}  // namespace canvas
