#pragma once
// Measuring area text that carries per-character styles, the caret and the
// overflow state of an edited area text, and the spacing values the view's
// measure functions add to a measured advance.
//
// The editor-bound operations take the editor as their first argument; they
// read its content, character index and styles and never change it.
#include <cstdint>
#include <optional>

#include "scene/text/area/area_layout.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// Caret geometry in the text element's local coordinates: a vertical line
// from (x, top) to (x, top + height).
struct CaretBox {
  double x = 0;
  double top = 0;
  double height = 0;
};

// The font one character is measured with: `base` with the measuring keys of
// its character style applied (family, weight, style, variation settings,
// size, super/sub scaling, tracking). Decoration, transform, variant and
// fill leave the font alone.
AreaFont apply_char_style(const AreaFont& base, const CharStyle& style);

// Letter and word spacing texts in pixels: "em" scales by the font size, "pt"
// by 4/3, anything else (px, other units, nothing) counts as pixels. A blank
// between number and unit makes the unit count as absent.
double area_letter_spacing_px(const AreaFont& font);
double area_word_spacing_px(const AreaFont& font);

// The character style in force at byte `p` of the editor's content: the
// style of the last unit that starts at or before `p`.
const CharStyle& area_style_at_byte(const TextEditor& editor, std::uint64_t p);

// Per-character measuring callbacks bound to `editor` (which must outlive
// them); empty when the editor has no measurer or no character styles.
AreaStyleHooks areaStyleHooks(const TextEditor& editor);

// Width of content bytes [start, end) with each run of equally styled code
// points measured in one call; 0 without a measurer or for an empty range.
double areaRangeWidth(const TextEditor& editor, std::uint64_t start, std::uint64_t end, const AreaFont& font);
// The largest font size over content bytes [start, end); never below the
// given font's size.
double areaRangeFontSize(const TextEditor& editor, std::uint64_t start, std::uint64_t end, const AreaFont& font);

// The attributes of an area-text frame as the layout consumes them: the
// editor's reading of the element, with the wrap obstacles of the frame
// filled in when the reading carries none.
AreaAttrs area_layout_attrs(const TextEditor& editor, std::uint64_t element_id);

// Lays the editor's content out in its own frame (with its style hooks when
// it has character styles). Nothing without area text, a measurer or the
// element.
std::optional<AreaReflow> area_layout_of(const TextEditor& editor);

// The caret at the editor's focus unit; absent when there is no layout.
std::optional<CaretBox> areaCaret(const TextEditor& editor);
// The same in a layout of the editor's content made before (area_layout_of).
std::optional<CaretBox> areaCaretIn(const TextEditor& editor, const AreaReflow& layout);
// Whether the edited text does not fit its frame.
bool areaOverflows(const TextEditor& editor);

}  // namespace svgscene
