#pragma once
// Building blocks of the text editor's write-back: the tspan of one styled
// run and the run collector of a line. TextEditor::writeBack itself is
// declared with the editor (text_editor.h).
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// A detached tspan holding one run of equally styled text. `escaped_text`
// must already be escaped for XML; an empty one gives a tspan without
// children. `fill` and `fsw` become the `fill` and `se:fill-swatch`
// attributes, every other key a declaration of one `style` attribute: with
// `point_order` in the order text-decoration, baseline-shift, font-size,
// font-variant, text-transform, font-family, font-weight, font-style,
// letter-spacing, font-variation-settings; otherwise family, weight and style
// first (font-family, font-weight, font-style, text-decoration,
// text-transform, font-variant, baseline-shift, font-size, letter-spacing,
// font-variation-settings). Super- and subscript text is written at 0.583 of
// its size (of `base_font_size` when the style has none).
Node styled_tspan(const CharStyle& style, std::string_view escaped_text, bool point_order, double base_font_size);

// "ts" (tracking in thousandths of an em) as a letter-spacing value in em;
// empty for an empty or unreadable tracking.
std::string letter_spacing_from_tracking(std::string_view tracking);

// The run being collected while a line is written: its text (not escaped)
// and the style of its graphemes.
struct LineRun {
  bool active = false;
  std::string text;
  CharStyle style;
};

// Appends a pending run to `line`: a styled tspan when the run's style has a
// non-empty signature, else a text node; then empties the run. Nothing when
// no run is active.
void flush_line_run(LineRun& run, Node& line, double base_font_size);

// Inserts a detached node built by the writers above (a run, a line) as
// child `index` of `parent` and returns its id (0 when the parent is gone).
// When the subtree carries an "se:" attribute, the prefix is declared on the
// document element as well, so the written file stays well-formed.
std::uint64_t insert_written_node(Transaction& tx, Scene& scene, std::uint64_t parent, std::uint64_t index, Node node);

// A detached text node holding already escaped text.
Node escaped_text_node(std::string_view escaped_text);

}  // namespace svgscene
