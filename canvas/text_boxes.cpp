/*
 * Measures SVG text elements and returns their boxes in the element's own coordinates.
 * text_local_box tries three sources in order: text on a path, the frame size stored in an
 * attribute, and plain lines. For plain lines, text_lines seeds a first line and a Collector walks
 * the children, adding the width of each run to the last line and opening a new one at positioned
 * tspans. Ascents are negative offsets from the baseline, as y grows downwards. Measuring needs an
 * engine with both a font manager and a shaper.
 */
#include "canvas/text_boxes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "canvas/text/text_fonts.h"
#include "scene/render/computed_style.h"
#include "scene/core/text_codecs.h"

namespace canvas {

using svgscene::ComputedStyle;
using svgscene::ElementKind;
using svgscene::Node;

namespace {

svgscene::TextFont font_of(const ComputedStyle& s) {
  svgscene::TextFont f;
  f.familyList = s.font_family;
  f.size = s.font_size;
  f.cssWeight = s.font_weight;
  f.slant = s.font_style;
  f.letterSpacing = s.letter_spacing;
  f.wordSpacing = s.word_spacing;
  f.kern = s.kerning;
  f.width = s.stretch_class;
  f.stretchPct = s.stretch_pct;
  f.axes = s.variation_axes;
  f.hScale = s.hscale;
  f.vScale = s.vscale;
  return f;
}

// The style of `text` from the root down its ancestor chain.
ComputedStyle style_of(const Node& root, const Node& text) {
  ComputedStyle style = svgscene::default_style();
  std::vector<const Node*> chain;
  if (text.nid != 0 && svgscene::find_path_to(root, text.nid, chain)) {
    for (const Node* n : chain)
      if (n->is_element()) style = svgscene::computed_style(style, *n);
  } else {
    // A text without an id, or not found under `root`, gets only its own style on top of the
    // defaults.
    style = svgscene::computed_style(style, text);
  }
  return style;
}

// White space as a renderer shows it without xml:space: line breaks and tabs
// become spaces and runs of spaces collapse; `collapse` carries across runs.
std::string collapse_space(std::string_view s, bool& collapse) {
  // "a", a space, a line feed and "b" become "a b". Because the flag outlives the call, a run
  // ending in a space also swallows the spaces that open the next run.
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ') {
      if (collapse) continue;
      collapse = true;
    } else {
      collapse = false;
    }
    out.push_back(c);
  }
  return out;
}

// `lines` must hold at least one line before walk is called, since its last entry is the one being
// extended.
struct Collector {
  svgscene::TextEngine& engine;
  std::vector<TextLine>& lines;
  // Starts as true so that white space at the very beginning of the text is dropped.
  bool collapse = true;
  bool failed = false;

  void add_run(const std::string& text, const ComputedStyle& style) {
    if (text.empty() || lines.empty()) return;
    TextLine& line = lines.back();
    const svgscene::MeasuredText m = engine.measure(text, font_of(style));
    line.width += m.advance;
    // The first run sets the extents outright; later ones widen them, with the smaller ascent
    // reaching higher.
    line.ascent = line.runs == 0 ? m.ascent : std::min(line.ascent, m.ascent);
    line.descent = line.runs == 0 ? m.descent : std::max(line.descent, m.descent);
    ++line.runs;
  }

  void walk(const Node& el, const ComputedStyle& style) {
    for (const Node& child : el.children) {
      if (failed) return;
      if (child.kind == svgscene::NodeKind::text) {
        add_run(collapse_space(svgscene::decode_entities(child.text), collapse), style);
        continue;
      }
      if (!child.is_element()) continue;
      const std::string_view local = svgscene::local_name(child.name);
      // Text in these elements cannot be described as straight lines, so the whole walk gives up.
      if (local == "textPath" || local == "tref" || local == "altGlyph") {
        failed = true;
        return;
      }
      if (child.tag != ElementKind::tspan) continue;
      const ComputedStyle cs = svgscene::computed_style(style, child);
      const bool hasX = svgscene::find_attr(child, "x") != nullptr;
      const bool hasY = svgscene::find_attr(child, "y") != nullptr;
      // A tspan with its own x or y starts a new line, which is anchored separately; other tspans
      // continue the current one.
      if (hasX || hasY) {
        TextLine next;
        next.x = hasX ? svgscene::attr_number(child, "x", lines.back().x) : lines.back().x;
        next.y = hasY ? svgscene::attr_number(child, "y", lines.back().y) : lines.back().y;
        next.anchor = cs.text_anchor;
        lines.push_back(next);
        collapse = true;
      }
      walk(child, cs);
    }
  }
};

}  // namespace

// `lines` may be partly filled when the result is false. On success it has at least one line,
// possibly without runs.
bool text_lines(svgscene::TextEngine& engine, const Node& root, const Node& text, std::vector<TextLine>& lines) {
  lines.clear();
  if (!engine.font_manager() || !engine.has_shaper()) return false;
  const ComputedStyle style = style_of(root, text);
  TextLine first;
  first.x = svgscene::attr_number(text, "x", 0);
  first.y = svgscene::attr_number(text, "y", 0);
  first.anchor = style.text_anchor;
  lines.push_back(first);
  Collector c{engine, lines};
  c.walk(text, style);
  return !c.failed;
}

bool text_path_local_box(svgscene::TextEngine& engine, const Node& root, const Node& text, svgscene::Rect& box) {
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;
  svgscene::TextFont font;
  if (!te_text_path_run(root, engine, text, nullptr, geom, chunk, opts, content, font)) return false;
  std::vector<svgscene::TextPathGlyph> glyphs;
  // No canvas is passed: the layout runs only to collect glyph positions.
  svgscene::layout_on_path(engine, nullptr, chunk, geom, opts, &glyphs, nullptr);
  if (glyphs.empty()) return false;
  const svgscene::MeasuredText m = engine.measure(content, font);
  const double offset = svgscene::text_path_baseline_offset(opts.align, m.ascent, m.descent).first;
  const double top = offset + m.ascent, bottom = offset + m.descent;
  svgscene::Rect out;
  for (const svgscene::TextPathGlyph& g : glyphs) {
    // Glyphs that found no place on the path do not count towards the box.
    if (!g.placed) continue;
    // Half the advance, taken to both sides of the glyph's point on the path: an advance of 10
    // reaches 5 each way. The four corners are then turned by the glyph's angle.
    const double h = std::max((g.next_x - g.x) / 2, 0.0);
    const double c = std::cos(g.angle), sn = std::sin(g.angle);
    for (double along : {-h, h})
      for (double across : {top, bottom})
        out.add_xy(g.path_x + along * c - across * sn, g.path_y + along * sn + across * c);
  }
  if (out.empty()) return false;
  box = out;
  return true;
}

// `box` is written only on success.
bool text_local_box(svgscene::TextEngine& engine, const Node& root, const Node& text, svgscene::Rect& box) {
  if (!engine.font_manager() || !engine.has_shaper()) return false;
  if (text_path_local_box(engine, root, text, box)) return true;
  if (const svgscene::Attr* area = svgscene::find_attr(text, "data-norv-area")) {
    double w = 0, h = 0;
    std::string_view v = area->value;
    const std::size_t comma = v.find(',');
    auto read = [](std::string_view s, double& out) {
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      // from_chars does not skip leading spaces, hence the loop above. On unreadable input it
      // leaves `out` at 0, which the minimum of 1 below then covers.
      std::from_chars(s.data(), s.data() + s.size(), out);
    };
    read(v.substr(0, comma), w);
    if (comma != std::string_view::npos) read(v.substr(comma + 1), h);
    const double x = svgscene::attr_number(text, "x", 0), y = svgscene::attr_number(text, "y", 0);
    // With x = 10, y = 20 and "120,80" the box is 10, 20, 130, 100. Each side is at least 1 long.
    box = {x, y, x + std::max(std::max(w, 0.0), 1.0), y + std::max(std::max(h, 0.0), 1.0)};
    return true;
  }
  std::vector<TextLine> lines;
  if (!text_lines(engine, root, text, lines)) return false;
  svgscene::Rect out;
  for (const TextLine& l : lines) {
    // A line without runs would otherwise stretch the box to a spot where nothing is drawn.
    if (l.runs == 0) continue;
    // Anchor 1 centres the line on x and 2 ends it there: for x = 100 and width 40 the left edge
    // is 80 or 60, and otherwise 100.
    const double left = l.anchor == 1 ? l.x - l.width / 2 : l.anchor == 2 ? l.x - l.width : l.x;
    out.add_xy(left, l.y + l.ascent);
    out.add_xy(left + l.width, l.y + l.descent);
  }
  // An empty text still gets a position and a height: a box of zero width, as tall as a measured
  // space.
  if (out.empty()) {
    const svgscene::MeasuredText m = engine.measure(" ", font_of(style_of(root, text)));
    const double x = svgscene::attr_number(text, "x", 0), y = svgscene::attr_number(text, "y", 0);
    out = {x, y + m.ascent, x, y + m.descent};
  }
  box = out;
  return true;
}

}  // namespace canvas
