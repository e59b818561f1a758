#pragma once
// Computed style: the inherited presentation properties of one element,
// derived from its parent's record and its own `style` declarations and
// presentation attributes (inline declarations win). Also the value parsers
// for inline styles, colours, paints, lengths and number lists.
#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/style_values.h"

namespace svgscene {

struct ComputedStyle {
  bool fill_none = false;
  std::uint32_t fill_color = 0xFF000000u;  // unpremultiplied ARGB
  std::string fill_url;                     // paint server id, no '#'
  double fill_opacity = 1.0;
  bool fill_evenodd = false;
  bool stroke_none = true;
  std::uint32_t stroke_color = 0xFF000000u;
  std::string stroke_url;
  double stroke_opacity = 1.0;
  double stroke_width = 1.0;
  std::int32_t linecap = 0;   // 0 butt, 1 round, 2 square
  std::int32_t linejoin = 0;  // 0 miter, 1 round, 2 bevel
  double miter_limit = 4.0;
  std::vector<float> dash_array;  // even count, non-negative, not all zero; empty = solid
  double dash_offset = 0.0;
  std::string marker_start;
  std::string marker_mid;
  std::string marker_end;
  std::string font_family = "Sans";
  double font_size = 24.0;
  // font-size-adjust: the x-height wanted as a fraction of font_size; 0 for none.
  double font_size_adjust = 0.0;
  std::int32_t font_weight = 400;
  std::int32_t font_style = 0;  // 0 normal, 1 italic, 2 oblique
  std::int32_t stretch_class = 5;
  double stretch_pct = 100.0;
  std::vector<FontVarAxis> variation_axes;
  std::int32_t text_anchor = 0;  // 0 start, 1 middle, 2 end
  bool space_preserve = false;
  std::int32_t decoration = 0;  // 1 underline, 2 overline, 4 line-through
  std::int32_t text_transform = 0;  // 0 none, 1 uppercase, 2 lowercase
  bool small_caps = false;
  std::int32_t baseline_shift_kind = 0;  // 0 none, 1 super, 2 sub, 3 length (not inherited)
  // alignment-baseline as specified (lower case; empty for auto). Not
  // inherited, but "inherit" takes the parent's value, which may come from
  // outside the text element.
  std::string alignment_baseline;
  double baseline_shift = 0.0;
  double letter_spacing = 0.0;
  double word_spacing = 0.0;
  bool kerning = true;
  double hscale = 1.0;
  double vscale = 1.0;
  bool vertical_text = false;  // writing-mode tb, tb-rl, vertical-rl or vertical-lr
  bool legacy_vertical = false;  // tb or tb-rl, the SVG 1.1 spellings
  std::int8_t text_orientation = 0;  // in a column: 0 mixed, 1 upright, 2 sideways
  bool direction_rtl = false;  // direction: rtl
  std::uint32_t color = 0xFF000000u;
  bool visible = true;
  // The nearest viewport's size in user units, for percentages; set by the
  // renderer where a viewport starts and inherited from there.
  double viewport_w = 0;
  double viewport_h = 0;
  bool pixelated = false;
  // fill / stroke given as context-fill (1) or context-stroke (2): the
  // paint comes from the context element at drawing time.
  std::int8_t fill_context = 0;
  std::int8_t stroke_context = 0;
  // paint-order: 0 fill, 1 stroke, 2 markers, in drawing order.
  std::array<std::int8_t, 3> paint_order{0, 1, 2};  // image-rendering asks for nearest-neighbour scaling
};

// The style above the root: every field at its default.
const ComputedStyle& default_style();

// Result of parse_paint.
struct PaintSpec {
  bool none = false;
  bool current_color = false;
  std::string url;  // referenced id without '#'
  bool has_color = false;
  std::uint32_t color = 0xFF000000u;
};

// Inline style map: lower-cased property name -> trimmed value.
using StyleMap = std::unordered_map<std::string, std::string>;

ComputedStyle computed_style(const ComputedStyle& parent, const Node& node);

StyleMap parse_style(std::string_view style_text);
// The inline declaration when the map has it, else the node's attribute of
// that local name when it has a value, else null.
std::optional<std::string_view> style_value(const StyleMap& map, const Node& node, std::string_view name);

// Writes `out` only on success.
bool parse_color(std::string_view text, std::uint32_t& out);
PaintSpec parse_paint(std::string_view text);
// px at 96 per inch; percentages give 0.
double parse_length(std::string_view text, double font_size);
// A font-size value: a length (em and ex of the parent's size), a
// percentage of the parent's size, an absolute keyword (medium is 16) or
// larger / smaller; negative or unreadable values keep the parent's size.
double font_size_value(std::string_view value, double parent_size);
std::vector<double> parse_number_list(std::string_view text);
int xdigit_value(char ch);

}  // namespace svgscene
