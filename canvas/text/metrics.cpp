// Measuring the edited text: the resolved font, the caret positions of
// single-line, multi-line and on-path text, the grapheme boundaries, the
// point-to-caret hit and the index conversions (graphemes, UTF-8 bytes,
// UTF-16 units).
#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "canvas/text/text_units.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_engine.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;
using svgscene::TextFont;
using svgscene::TextMetrics;

namespace {

std::vector<std::size_t> to_sizes(const std::vector<std::uint64_t>& v) { return {v.begin(), v.end()}; }

}  // namespace

// The anchor decides where the line starts from x: advances 10 and 20 at x 100 start at 100 for
// anchor 0, at 85 for 1 and at 70 for 2. Ascent is added to the baseline, so it is negative above
// it: y 50, ascent -8 and descent 2 give a top of 42 and a height of 10.
TextMetrics te_line_metrics(const std::vector<double>& adv, double x, int anchor, double y, double ascent,
                            double descent) {
  double width = 0;
  for (double a : adv) width += a;
  const double start = anchor == 1 ? x - width / 2 : anchor == 2 ? x - width : x;
  return svgscene::metrics_from_advances(adv, start, y + ascent, descent - ascent);
}

// Both outputs are reset first, so without a scene the caller gets a default font and anchor 0
// instead of its old values.
void NorvSkiaView::resolveTextFontFor(std::uint64_t node, TextFont& font, int& anchor) {
  font = TextFont{};
  anchor = 0;
  if (scene_) te_resolve_font(scene_->root(), node, font, anchor);
}

// Needs an open editor. The offsets must hold at least two entries, start at 0 and end at the
// content size; otherwise code point bounds replace them. The view and the editor receive the same
// table, so a grapheme index means the same byte to both.
void NorvSkiaView::teAdoptGraphemeBytes(std::vector<std::size_t> offsets) {
  const std::string& c = te_.editor->content_;
  if (offsets.size() < 2 || offsets.front() != 0 || offsets.back() != c.size()) offsets = utf8_code_point_bounds(c);
  te_.graphemeBytes = offsets;
  te_.editor->setGraphemeOffsets(std::move(offsets));
}

// Everything derived from the text is cleared before the first early return, so a text that can't
// be measured leaves no stale carets. Then the kinds are told apart in order: on-path text,
// multi-line point text, and last single-line and area text, which share the measuring below.
void NorvSkiaView::rebuildTextMetrics() {
  ++te_.metricsGeneration;
  te_.areaLayout.reset();
  te_.areaLayoutContent.clear();
  if (te_.area && te_.editor) {
    te_.areaLayout = svgscene::area_layout_of(*te_.editor);
    // Kept beside the layout as the content it was made for.
    te_.areaLayoutContent = te_.editor->content_;
  }
  te_.areaOverflow = te_.areaLayout && te_.areaLayout->overflow;
  te_.metrics = TextMetrics{};
  te_.ml = svgscene::MultiLineMetrics{};
  te_.mlBaseline.clear();
  te_.graphemeBytes.clear();
  te_.multi = false;
  if (!te_.editor || !te_.editor->editable_) return;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return;
  if (te_.textPath) {
    rebuildTextPathMetrics();
    return;
  }
  if (!te_.area) {
    te_.multi = te_.editor->multiline_;
    if (te_.multi) {
      rebuildPointLineMetrics();
      return;
    }
  }
  const std::string& content = te_.editor->content_;
  // An empty text is measured as one space to get a line height. Its advances stay empty, so the
  // width of that space never reaches the caret positions.
  svgscene::MeasuredText m = engine->measure(content.empty() ? std::string_view(" ") : std::string_view(content),
                                             te_.font);
  std::vector<double> adv = content.empty() ? std::vector<double>{} : svgscene::measured_advances(m);
  std::vector<std::uint64_t> bounds = content.empty() ? std::vector<std::uint64_t>{0}
                                                      : svgscene::measured_boundaries(m);
  double ascent = m.ascent, descent = m.descent;
  // Styled characters: each run of one font measured on its own.
  if (te_.editor->hasCharStyles() && adv.size() + 1 == bounds.size() && !adv.empty()) {
    std::vector<double> runAdv;
    double runAscent = ascent, runDescent = descent;
    bool ok = true;
    std::size_t i = 0;
    const std::size_t n = adv.size();
    while (i < n && ok) {
      // A run reaches as far as the styled fonts group as equal: fonts A A B give the runs 0 to 2
      // and 2 to 3.
      const TextFont f = te_styled_font(te_.font, te_.editor->charStyleAt(i));
      std::size_t j = i + 1;
      while (j < n && te_fonts_group_equal(te_styled_font(te_.font, te_.editor->charStyleAt(j)), f)) ++j;
      const svgscene::MeasuredText rm = engine->measure(
          std::string_view(content).substr(bounds[i], bounds[j] - bounds[i]), f);
      const std::vector<double> a = svgscene::measured_advances(rm);
      // A run measured alone has to give one advance for each of its graphemes. If one run
      // doesn't, the whole styled result is dropped and the advances of the unstyled measure stay,
      // because a partial list would shift the carets after it.
      if (a.size() != j - i) {
        ok = false;
        break;
      }
      runAdv.insert(runAdv.end(), a.begin(), a.end());
      // Ascent is negative above the baseline, so the smallest one is the tallest run. The line
      // takes the extremes of all its runs, starting from the base font.
      runAscent = std::min(runAscent, rm.ascent);
      runDescent = std::max(runDescent, rm.descent);
      i = j;
    }
    if (ok) {
      adv = std::move(runAdv);
      ascent = runAscent;
      descent = runDescent;
    }
  }
  te_.metrics = te_line_metrics(adv, te_.elemX, te_.anchor, te_.elemY, ascent, descent);
  teAdoptGraphemeBytes(to_sizes(bounds));
}

// Builds one metrics entry, one baseline and the byte offsets for each line, empty lines included,
// so that a line index fits all of them.
void NorvSkiaView::rebuildPointLineMetrics() {
  te_.ml = svgscene::MultiLineMetrics{};
  te_.mlBaseline.clear();
  te_.graphemeBytes.clear();
  if (!te_.editor || !scene_) return;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return;
  const std::string& content = te_.editor->content_;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= content.size(); ++i)
    if (i == content.size() || content[i] == '\n') {
      lines.emplace_back(start, i);
      start = i + 1;
    }
  // Where a line takes its font, anchor and position from: its own tspan, or the values of the
  // whole text.
  struct Source {
    TextFont font;
    int anchor = 0;
    double x = 0, y = 0;
    const Node* tspan = nullptr;
  };
  std::vector<Source> sources;
  const Node* text = svgscene::find_node(scene_->root(), te_.node);
  if (text)
    for (const Node& c : text->children) {
      if (!c.is_element()) continue;
      // Only the leading tspans with both x and y count as lines. The first other element ends the
      // search, while children that are no elements are passed over.
      if (c.tag != svgscene::ElementKind::tspan || !svgscene::find_attr(c, "x") || !svgscene::find_attr(c, "y")) break;
      Source s;
      s.font = te_.font;
      s.anchor = te_.anchor;
      te_apply_font_props(c, s.font, &s.anchor);
      s.x = svgscene::attr_number(c, "x", 0);
      s.y = svgscene::attr_number(c, "y", 0);
      s.tspan = &c;
      sources.push_back(std::move(s));
    }
  // The tspans are used only if there is one for each line. Otherwise all lines are placed by the
  // leading: elemY 20 and a leading of 12 put the baselines at 20, 32 and 44.
  if (sources.size() != lines.size()) {
    sources.clear();
    const double lead = te_.editor->leading();
    for (std::size_t i = 0; i < lines.size(); ++i)
      sources.push_back({te_.font, te_.anchor, te_.elemX, te_.elemY + static_cast<double>(i) * lead, nullptr});
  }
  std::vector<std::size_t> bytes;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const auto [b0, b1] = lines[li];
    const std::string_view line = std::string_view(content).substr(b0, b1 - b0);
    const Source& src = sources[li];
    const svgscene::MeasuredText m = engine->measure(line.empty() ? std::string_view(" ") : line, src.font);
    std::vector<double> adv;
    std::vector<std::size_t> lb{0};
    double ascent = m.ascent, descent = m.descent;
    if (!line.empty()) {
      adv = svgscene::measured_advances(m);
      lb = to_sizes(svgscene::measured_boundaries(m));
      // The bounds must span the whole line and pair up with the advances. If not, each code point
      // is measured on its own, which keeps the carets and the byte offsets at the same count.
      if (lb.size() < 2 || lb.front() != 0 || lb.back() != line.size() || lb.size() != adv.size() + 1) {
        adv.clear();
        lb = utf8_code_point_bounds(line);
        for (std::size_t k = 0; k + 1 < lb.size(); ++k)
          adv.push_back(engine->measure(line.substr(lb[k], lb[k + 1] - lb[k]), src.font).advance);
      }
    }
    te_.ml.lines.push_back(te_line_metrics(adv, src.x, src.anchor, src.y, ascent, descent));
    te_.mlBaseline.push_back(src.y);
    // Offsets in the line become offsets in the content, and the newline is a grapheme of its own.
    // "ab\nc" gives 0, 1, then 2 for the newline, 3 for the second line, and 4 as the closing end.
    for (std::size_t k = 0; k + 1 < lb.size(); ++k) bytes.push_back(b0 + lb[k]);
    if (li + 1 < lines.size()) bytes.push_back(b1);
  }
  bytes.push_back(content.size());
  teAdoptGraphemeBytes(std::move(bytes));
  // Readers of the single-line metrics get the first line.
  if (!te_.ml.lines.empty()) te_.metrics = te_.ml.lines.front();
}

// Returns false without a scene, an engine or the node; otherwise the result of te_text_path_run,
// which is handed all the outputs.
bool NorvSkiaView::textPathRunFor(std::uint64_t text, const Node** tp, svgscene::TextPathGeom& geom,
                                  svgscene::TextChunk& chunk, svgscene::TextPathOpts& opts, std::string& content,
                                  TextFont& font) {
  if (!scene_) return false;
  svgscene::TextEngine* engine = textMeasureEngine();
  const Node* n = svgscene::find_node(scene_->root(), text);
  if (!engine || !n) return false;
  return te_text_path_run(scene_->root(), *engine, *n, tp, geom, chunk, opts, content, font);
}

// Fills tpCaret with a caret before each grapheme and one after the last, and reduces the first of
// them to te_.metrics.
void NorvSkiaView::rebuildTextPathMetrics() {
  te_.metrics = TextMetrics{};
  te_.tpCaret.clear();
  te_.graphemeBytes.clear();
  if (!te_.editor || !scene_) return;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return;
  // On a path the graphemes are plain code points. They are adopted before the run is looked up,
  // so the index conversions work even when it can't be built.
  teAdoptGraphemeBytes(utf8_code_point_bounds(te_.editor->content_));
  const Node* tp = nullptr;
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;
  TextFont font;
  if (!textPathRunFor(te_.node, &tp, geom, chunk, opts, content, font)) return;
  std::vector<svgscene::TextPathGlyph> glyphs;
  svgscene::layout_on_path(*engine, nullptr, chunk, geom, opts, &glyphs, nullptr);
  const svgscene::MeasuredText m = engine->measure(content.empty() ? std::string_view(" ") : content, font);
  double offset = 0;
  // Moves the text across the path. With ascent -8 and descent 2, case 1 gives offset 8 and a span
  // of 0 to 10, case 2 gives -2 and -10 to 0, case 3 gives 3 and -5 to 5.
  switch (opts.align) {
    case 1: offset = -m.ascent; break;
    case 2: offset = -m.descent; break;
    case 3: offset = -(m.ascent + m.descent) / 2; break;
    default: break;
  }
  const double topOff = offset + m.ascent, botOff = offset + m.descent;
  const double sign = opts.flip ? -1 : 1;
  const std::size_t n = te_.editor->graphemeCount();
  for (std::size_t i = 0; i <= n; ++i) {
    double dist = std::max(opts.start_offset, 0.0), angle = 0;
    if (!glyphs.empty()) {
      const svgscene::TextPathGlyph& g = i < glyphs.size() ? glyphs[i] : glyphs.back();
      // arc_pos is taken as the middle of the glyph, so half the advance leads to its edges. With
      // x 10, next_x 16 and arc_pos 13 the caret before it is at 10 and the one after it at 16; a
      // flip swaps the two.
      const double half = (g.next_x - g.x) / 2;
      dist = i < glyphs.size() ? g.arc_pos - sign * half : g.arc_pos + sign * half;
      angle = g.angle;
    }
    svgscene::TextPathPoint p = svgscene::text_path_point_at(geom, dist);
    // A caret beyond either end of the path is moved to that end and takes the angle of the path
    // there, not that of the glyph.
    if (!p.ok || dist < 0 || dist > geom.total_length) {
      p = svgscene::text_path_point_at(geom, std::clamp(dist, 0.0, geom.total_length));
      if (p.ok) angle = p.angle;
    }
    textedit::TPCaret c;
    if (!p.ok) {
      // With no point on the path the last caret is repeated, so later indices don't shift. Before
      // the first caret there is nothing to repeat.
      if (te_.tpCaret.empty()) continue;
      c = te_.tpCaret.back();
    } else {
      c.baseX = p.x;
      c.baseY = p.y;
      // The offsets run at right angles to the path: at angle 0 the top is straight above or below
      // the base point.
      c.topX = p.x - topOff * std::sin(angle);
      c.topY = p.y + topOff * std::cos(angle);
      c.botX = p.x - botOff * std::sin(angle);
      c.botY = p.y + botOff * std::cos(angle);
    }
    te_.tpCaret.push_back(c);
  }
  if (!te_.tpCaret.empty()) {
    te_.metrics.caretX = {te_.tpCaret[0].baseX};
    te_.metrics.top = te_.tpCaret[0].topY;
    te_.metrics.height = std::max(botOff - topOff, 1.0);
  }
}

// ---------------------------------------------------------------------------
// Focus line and carets

namespace {

// Both the focus and the line are clamped, as the editor and the measured lines can differ in
// count. With no lines it returns 0, so callers check for empty lists before indexing.
std::size_t focus_line_index(const svgscene::TextEditor& ed, std::size_t lines) {
  if (lines == 0) return 0;
  return std::min(ed.lineOfGrapheme(std::min<std::size_t>(ed.caret_.focus, ed.graphemeCount())), lines - 1);
}

}  // namespace

// The pointer leads into te_, so don't keep it across a rebuild of the metrics.
const TextMetrics* NorvSkiaView::teFocusLineMetrics() const {
  if (te_.multi && te_.editor && !te_.ml.lines.empty())
    return &te_.ml.lines[focus_line_index(*te_.editor, te_.ml.lines.size())];
  return &te_.metrics;
}

double NorvSkiaView::teFocusLineBaselineY() const {
  if (te_.multi && te_.editor && !te_.mlBaseline.empty())
    return te_.mlBaseline[focus_line_index(*te_.editor, te_.mlBaseline.size())];
  return te_.elemY;
}

double NorvSkiaView::teFocusCaretLocalX() const {
  if (!te_.editor) return te_.elemX;
  if (te_.multi && !te_.ml.lines.empty()) {
    const std::size_t li = focus_line_index(*te_.editor, te_.ml.lines.size());
    const auto& carets = te_.ml.lines[li].caretX;
    if (carets.empty()) return te_.elemX;
    const std::size_t start = te_.editor->lineRange(li).first;
    // The column counts from the start of the line: focus 6 in a line starting at 4 is column 2.
    // It is clamped to the last caret of the line.
    const std::size_t col = te_.editor->caret_.focus > start ? te_.editor->caret_.focus - start : 0;
    return carets[std::min(col, carets.size() - 1)];
  }
  const auto& carets = te_.metrics.caretX;
  if (carets.empty()) return te_.elemX;
  return carets[std::min<std::size_t>(te_.editor->caret_.focus, carets.size() - 1)];
}

// Returns false for an index without a caret instead of clamping it, unlike teFocusCaretLocalX. In
// area text the editor's caret is moved to g to find the position and stays there.
bool NorvSkiaView::teCaretLocalX(double* out, std::uint64_t g) {
  if (!out || !te_.editor) return false;
  if (te_.area) {
    te_.editor->setCaret(g);
    const auto c = svgscene::areaCaret(*te_.editor);
    if (!c) return false;
    *out = c->x;
    return true;
  }
  if (te_.multi && !te_.ml.lines.empty()) {
    const std::size_t li = te_.editor->lineOfGrapheme(g);
    if (li >= te_.ml.lines.size()) return false;
    const std::size_t col = g - te_.editor->lineRange(li).first;
    if (col >= te_.ml.lines[li].caretX.size()) return false;
    *out = te_.ml.lines[li].caretX[col];
    return true;
  }
  if (g >= te_.metrics.caretX.size()) return false;
  *out = te_.metrics.caretX[g];
  return true;
}

// Expects the carets in rising order and picks the nearer edge; the exact middle goes to the left.
// With carets 0, 10 and 30, x 5 gives 0, x 6 gives 1 and x 21 gives 2. Positions outside give the
// first or last caret.
std::uint64_t te_hit_on_carets(const std::vector<double>& c, double x) {
  if (c.empty()) return 0;
  if (x <= c.front()) return 0;
  if (x >= c.back()) return c.size() - 1;
  for (std::size_t i = 0; i + 1 < c.size(); ++i)
    if (c[i] <= x && x < c[i + 1]) return x > (c[i] + c[i + 1]) / 2 ? i + 1 : i;
  return c.size() - 1;
}

// Takes a point in the text's own coordinates, so callers map world points through te_.inv first,
// and returns a grapheme index in the whole text.
std::uint64_t NorvSkiaView::teHitToCaretAtLocal(Point p) {
  if (!te_.editor) return 0;
  if (te_.area) return te_.editor->hitCaretArea(p.x, p.y);
  if (te_.textPath) {
    std::uint64_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < te_.tpCaret.size(); ++i) {
      const double dx = te_.tpCaret[i].baseX - p.x, dy = te_.tpCaret[i].baseY - p.y;
      // Squared distances are enough to compare. Of carets at the same place, such as repeated
      // ones, the first wins.
      if (dx * dx + dy * dy < bestD) {
        bestD = dx * dx + dy * dy;
        best = i;
      }
    }
    return best;
  }
  if (te_.multi && !te_.ml.lines.empty()) {
    std::size_t line = 0;
    bool inside = false;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < te_.ml.lines.size(); ++i) {
      const TextMetrics& m = te_.ml.lines[i];
      // The first line whose band holds the point wins at once; above, below or between the bands
      // it is the nearest one.
      if (p.y >= m.top && p.y < m.top + m.height) {
        line = i;
        inside = true;
        break;
      }
      const double d = p.y < m.top ? m.top - p.y : p.y - (m.top + m.height);
      if (d < bestD) {
        bestD = d;
        line = i;
      }
    }
    (void)inside;
    const std::size_t start = te_.editor->lineRange(line).first;
    const std::size_t n = te_.editor->graphemeCount();
    // A line ends before its newline. In "ab\ncd" the second line starts at 3, so the first ends
    // at 2, and a click far to its right stays at 2 instead of jumping to the next line.
    std::size_t end = n;
    if (line + 1 < te_.ml.lines.size() && line + 1 < te_.editor->lineStarts_.size())
      end = te_.editor->lineStarts_[line + 1] - 1;
    const std::uint64_t col = te_hit_on_carets(te_.ml.lines[line].caretX, p.x);
    return start + std::min<std::uint64_t>(col, end >= start ? end - start : 0);
  }
  return te_hit_on_carets(te_.metrics.caretX, p.x);
}

// Goes from grapheme to byte to UTF-16 units. For a two-byte letter followed by a four-byte emoji
// the table is 0, 2, 6, and index 2 gives 3 units. An index past the end counts as the end, and
// without a table the result is that of an empty prefix.
std::int64_t NorvSkiaView::utf16IndexForGrapheme(std::uint64_t g) const {
  if (!te_.editor) return 0;
  const std::string& c = te_.editor->content_;
  std::size_t bytes = 0;
  if (!te_.graphemeBytes.empty()) bytes = g < te_.graphemeBytes.size() ? te_.graphemeBytes[g] : te_.graphemeBytes.back();
  bytes = std::min(bytes, c.size());
  return utf16_length_of_prefix(c, bytes);
}

std::int64_t NorvSkiaView::caretJSIndex() const {
  if (!te_.editor) return 0;
  return utf16IndexForGrapheme(te_.editor->caret_.focus);
}

}  // namespace canvas
