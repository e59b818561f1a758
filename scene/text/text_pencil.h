#pragma once
// The text pencil: text written along a freehand stroke. The slice decides
// which graphemes fit on the stroke, their scale and fill from the drawing
// speed, the runs of equal style and the spacing that spreads them over the
// whole length; the command adds an invisible path and a text that follows it
// through a textPath, one undo step "Dizu Vezovu".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"

namespace svgscene {

struct TextPencilOptions {
  bool perWord = false;         // cut only between words
  bool naturalSpacing = false;  // spread the letters over the whole length
  std::uint64_t start = 0;      // start grapheme when the call's own start is out of range
  bool scaleBySpeed = false;
  bool fillBySpeed = false;
  std::vector<double> samplePositions;  // distance along the stroke of each speed sample, increasing
  std::vector<double> sampleSpeeds;     // drawing speed at each sample
  double speedRef = 400;                // speed at which the scale is 1
  double scaleMin = 0.6;
  double scaleMax = 2.5;
  double speedBase = 3;                 // speed ratio that reaches the scale limits
  std::int32_t smoothRadius = 2;        // half-width of the moving average over the samples
  std::string fillSlow;
  std::string fillFast;
};

struct TextPencilRun {
  std::string text;
  double scale = 1;  // 1 = the style's font size
  std::string fill;  // empty: the text element's fill
};

struct TextPencilSlice {
  std::uint64_t first = 0;
  std::uint64_t next = 0;
  std::uint64_t count = 0;
  std::string text;
  double width = 0;
  double extraSpacing = 0;
  std::vector<TextPencilRun> runs;
  std::vector<double> scales;
  std::vector<std::string> fills;
};

struct TextPencilStyle {
  std::string fill;
  std::string stroke;
  std::string fontFamily;
  double fontSize = 24;
  double letterSpacing = 0;
};

struct [[nodiscard]] TextPencilResult : CommandResult {
  std::uint64_t pathNid = 0;
  std::uint64_t textNid = 0;
  std::string pathId;
  std::string textId;
};

// What the speed formula gives for one speed: the scale limited to both
// limits, the scale limited only by the upper limit, and the two limits.
struct TextPencilSpeedScale {
  double scale = 1;
  double scaleUpperOnly = 1;
  double lower = 1;
  double upper = 1;
};

// Hands out a fresh, unused element id on every call.
using TextPencilIdSource = std::function<std::string()>;

TextPencilSpeedScale text_pencil_speed_scale(const TextPencilOptions& options, double speed);
// (mix, 0.5): the mix runs from 0 at the slowest to 1 at the fastest speed.
std::pair<double, double> text_pencil_speed_mix(const TextPencilOptions& options, double speed);

// Grapheme g is text[boundaries[g], boundaries[g + 1]); one advance per
// grapheme. Never fails: unusable input gives an empty slice.
TextPencilSlice text_pencil_slice(std::string_view text, const std::vector<double>& advances,
                                  const std::vector<std::size_t>& boundaries, std::uint64_t start,
                                  const TextPencilOptions& options, double length);

// "#rgb", "#rrggbb" or "#rrggbbaa" (the "#" optional, blanks and tabs around
// allowed; alpha ignored) into 0..255 channels.
bool parse_rgb_code(std::string_view text, int& red, int& green, int& blue);
// "#rrggbb" between a (t = 0) and b (t = 1); empty when either is unreadable.
std::string mix_rgb_colors(std::string_view a, std::string_view b, double t);

// Adds the path (child `index` of `parent`) and the text following it (child
// `index` + 1) in one transaction "Dizu Vezovu", selecting the text when
// `select` is set. Changes nothing (ok false) without path data, parent, text
// or two non-empty ids.
TextPencilResult text_pencil_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                                    std::string_view path_data, const std::vector<TextPencilRun>& runs,
                                    const TextPencilStyle& style, const TextPencilIdSource& next_id, bool select);
// The same with one plain run.
TextPencilResult text_pencil_stroke_plain(Scene& scene, std::uint64_t parent, std::uint64_t index,
                                          std::string_view path_data, std::string_view text,
                                          const TextPencilStyle& style, const TextPencilIdSource& next_id,
                                          bool select);

}  // namespace svgscene
