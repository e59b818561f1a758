#pragma once
// The paragraph engine: a second way to lay out area text, for frames that
// ask for it (data-norv-para-engine="skia"). Each paragraph is shaped as a
// whole and broken at the Unicode line-break opportunities; justified lines
// are really stretched (justifyWidth). It declines frames it cannot serve
// (per-character styles, a first-line indent, no fonts) and the standard
// line breaker takes them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/area/area_layout.h"
#include "scene/text/text_font.h"

namespace svgscene {

// One line as the paragraph module reports it. Indices count UTF-16 code
// units of the paragraph's text; lengths are pixels with the line's left
// edge at `left` and its baseline at `baseline` from the paragraph's top.
struct ParagraphLineMetrics {
  std::size_t endIndex = 0;                // where the next line starts
  std::size_t endExcludingWhitespaces = 0;  // after the last visible character
  double ascent = 0;                       // above the baseline, positive
  double descent = 0;
  double left = 0;
  double width = 0;
  double baseline = 0;
};

struct ParagraphBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

class ShapedParagraph;

struct ParagraphBlock {
  std::shared_ptr<ShapedParagraph> paragraph;
  std::vector<std::uint64_t> indexMap;  // byte offset per UTF-16 unit, then the byte length
  std::vector<ParagraphLineMetrics> lineMetrics;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double layoutWidth = 1;
  AreaParagraphStyle style;
};

struct ParagraphLine {
  std::uint64_t paragraph = 0;
  std::uint64_t line = 0;
  bool first = false;
  bool last = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t visibleEnd = 0;
  double baseline = 0;
  double fontSize = 0;
  double lineHeight = 0;
};

struct ParagraphLayout {
  std::vector<ParagraphBlock> paragraphs;
  std::vector<ParagraphLine> lines;
  double x0 = 0, width = 1, y0 = 0, height = 1;
  double ascent = 0;
  std::uint64_t consumed = 0;
  bool overflow = false;
  bool ok = false;
};

struct ParagraphLinePlacement {
  double x = 0;
  double left = 0;
  std::string anchor;
  double justifyWidth = 0;
};

struct ParagraphRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Makes the engine's fonts and Unicode support on first use; true when both
// exist.
bool paragraph_engine_available();
// Fills (or empties) the replacement engine slot of the area layout.
void install_paragraph_engine();
void uninstall_paragraph_engine();

// Start-up of area text (main thread, once): installs the area layout of
// text editors and, when it is available, the paragraph engine. Returns the
// line to log about the paragraph engine.
std::string install_area_text_engines();

// The replacement engine itself (the measure callback is not used): false,
// leaving the reflow untouched, when it declines.
bool paragraph_engine_layout(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                             const AreaMeasureFn& measure, const AreaStyleHooks* hooks, AreaReflow* out);

ParagraphLayout layout_paragraphs(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                                  const AreaStyleHooks* hooks);
ParagraphLinePlacement paragraph_line_placement(const ParagraphLayout& layout, const ParagraphLine& line);

// The rectangles covering bytes [from, to), or the caret at `from` when both
// are equal, in frame coordinates.
bool paragraph_range_rects(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs, std::uint64_t from,
                           std::uint64_t to, std::vector<ParagraphRect>* out);

bool is_justified_align(std::string_view align);

// Text style pieces, exposed for their tests.
std::vector<std::string> paragraph_font_families(std::string_view family);
int paragraph_font_weight(std::string_view weight);
// The font every paragraph of a frame is shaped with.
TextFont paragraph_text_font(const AreaAttrs& attrs);

}  // namespace svgscene
