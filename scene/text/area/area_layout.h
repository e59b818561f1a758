#pragma once
// Area text layout: breaks a text into lines inside a frame rectangle, with
// paragraph indents and spacing, optional hyphenation, wrap obstacles,
// vertical alignment, and over the frames of a thread. Pure computation: it
// reads no scene and writes none.
//
// All positions are byte offsets into the UTF-8 text being laid out. Every
// width is measured on a whole prefix from a line's start, never summed from
// parts, so kerning and shaping across the prefix are respected.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/text/text_editor.h"

namespace svgscene {

// The names the layout uses for the frame records of the text editor.
using AreaFrame = AreaRect;
using AreaInsets = AreaInset;
using AreaParagraphStyle = EffectiveParaStyle;

// Width of a whole text set in a font.
using AreaMeasureFn = std::function<double(const std::string&, const AreaFont&)>;

// Per-character measuring of text with character styles. `offset` is the
// byte position of the laid-out text inside the measured content; it is added
// to both positions before either callback is called.
struct AreaStyleHooks {
  std::function<double(std::uint64_t, std::uint64_t, const AreaFont&)> rangeWidth;
  std::function<double(std::uint64_t, std::uint64_t, const AreaFont&)> rangeFontSize;
  std::uint64_t offset = 0;

  bool usable() const { return rangeWidth && rangeFontSize; }
};

// A rectangle the lines keep clear of, in frame coordinates.
struct AreaObstacle {
  double x = 0, y = 0, width = 0, height = 0;
};

struct AreaLine {
  double x = 0;           // anchor point
  double y = 0;           // baseline minus the frame's baseline shift
  std::string anchor;     // "", "middle" or "end"
  std::string text;       // the line's bytes, plus "-" when hyphenated
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // where the next line starts
  double fontSize = 0;
  double lineHeight = 0;
  double justifyWidth = 0;  // > 0: stretch the line to this width
  bool hyphenated = false;
};

struct AreaReflow {
  std::vector<AreaLine> lines;
  std::uint64_t consumed = 0;  // bytes the frame holds
  bool overflow = false;
  bool placeholder = false;  // not even the first line fitted
};

struct AreaFrameLayout {
  std::string text;  // the thread's text from this frame's start on
  std::vector<AreaLine> lines;
  std::uint64_t consumed = 0;
  bool overflow = false;
  bool placeholder = false;
};

struct AreaThreadLayout {
  std::vector<AreaFrameLayout> frames;
  bool overflow = false;  // text is left after the last frame
};

// A replacement layout engine: fills the reflow and answers true, or
// declines with false (the standard layout then runs).
using AreaLayoutEngine = std::function<bool(const std::string&, const AreaFrame&, const AreaAttrs&,
                                            const AreaMeasureFn&, const AreaStyleHooks*, AreaReflow*)>;

// Fills (or, with an empty engine, empties) the process-wide engine slot.
// Written once at start-up on the main thread; read without a lock.
void set_area_layout_engine(AreaLayoutEngine engine);
bool area_layout_engine_installed();

// The base font of a frame's attributes.
AreaFont area_font_of(const AreaAttrs& attrs);

// The resolved style of paragraph `index`: the frame's values with that
// paragraph's overrides applied.
AreaParagraphStyle area_paragraph_style(const AreaAttrs& attrs, std::size_t index);

// The obstacle rectangles carried by the attributes' wrap shapes: each
// shape's bounding box grown by its offset; empty boxes are dropped.
std::vector<AreaObstacle> area_obstacles_of(const AreaAttrs& attrs);
// A wrap shape that stands for exactly one obstacle rectangle.
AreaWrapShape area_wrap_shape_of(const AreaObstacle& obstacle);

// What the width and hyphenation helpers measure with.
struct AreaMeasureContext {
  const std::string* text = nullptr;
  AreaFont font;
  const AreaMeasureFn* measure = nullptr;
  const AreaStyleHooks* hooks = nullptr;  // only when usable
};

// Width of bytes [start, end) of the context's text; 0 when start >= end.
double area_range_width(const AreaMeasureContext& ctx, std::uint64_t start, std::uint64_t end);

struct AreaHyphenContext {
  AreaMeasureContext measure;
  double hyphenWidth = 0;
};

// The rightmost break inside the word [wordStart, wordEnd) that keeps two
// code points on each side, falls between letters and fits with a hyphen
// into `available`; 0 for none.
std::uint64_t area_hyphenate(const AreaHyphenContext& ctx, std::uint64_t lineStart, std::uint64_t wordStart,
                             std::uint64_t wordEnd, double available);

AreaReflow layout_area_text(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                            const AreaMeasureFn& measure, const AreaStyleHooks* hooks);

// The lists are parallel (the shorter one counts); hooks apply to the first
// frame only.
AreaThreadLayout layout_area_thread(const std::string& text, const std::vector<AreaFrame>& frames,
                                    const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                    const AreaStyleHooks* hooks);

}  // namespace svgscene
