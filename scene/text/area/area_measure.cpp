/*
 * Measures content whose characters can differ in font, and derives the caret and the overflow
 * state from a layout of it. A character's byte position leads to its style, apply_char_style
 * merges that style into the base font, and neighbours with the same resulting font are measured
 * together. areaStyleHooks wraps these range functions as callbacks, so the layout and the caret
 * measure by the same rules. area_layout_of gathers frame, attributes and hooks for one layout
 * run, on which areaCaret and areaOverflows build.
 */
#include "scene/text/area/area_measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/core/text_chars.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/char_style_keys.h"
#include "scene/text/char_styles.h"
#include "scene/text/text_writeback.h"

namespace svgscene {

namespace {

// Examples: "0.05em" at size 20 gives 1, "12pt" gives 16 and "3px" gives 3. Text without a leading
// number, or with one that is not finite, gives 0.
double spacing_px(std::string_view text, double font_size) {
  const std::string_view t = trim_space_tab(text);
  if (t.empty() || t == "normal") return 0;
  std::size_t used = 0;
  const double v = leading_number(t, &used).value_or(0.0);
  if (used == 0 || !std::isfinite(v)) return 0;
  // Two characters are compared directly after the number, so in "2 em" the unit reads as " e" and
  // the value stays 2 pixels.
  const std::string_view unit = t.substr(used, 2);
  if (unit == "em") return v * font_size;
  if (unit == "pt") return v * 4 / 3;
  return v;
}

std::string six_decimals(double v) {
  return fixed_text(v, 6);
}

// What makes two neighbouring code points share one measuring call.
std::string run_key(const AreaFont& f) {
  // The separator keeps the fields apart, so that "ab" next to "c" cannot equal "a" next to "bc".
  // Word spacing is left out because apply_char_style never changes it within a range. A new
  // measuring key added there must be added here too, or differing characters would share one
  // call.
  std::string k;
  for (const std::string* part : {&f.family, &f.weight, &f.style, &f.letter_spacing, &f.variation_settings, &f.stretch}) {
    k += *part;
    k += '\x1f';
  }
  k += six_decimals(f.size);
  return k;
}

const CharStyle& empty_style() {
  static const CharStyle empty;
  return empty;
}

const Node* element_of(const TextEditor& editor, std::uint64_t id) {
  return editor.scene_ ? find_node(std::as_const(*editor.scene_).root(), id) : nullptr;
}

}  // namespace

AreaFont apply_char_style(const AreaFont& base, const CharStyle& style) {
  AreaFont f = base;
  auto take = [&](const char* key, std::string& field) {
    if (auto it = style.find(key); it != style.end()) field = it->second;
  };
  take("ff", f.family);
  take("fw", f.weight);
  take("fi", f.style);
  take("vf", f.variation_settings);
  // A size that is unreadable, zero, negative or not finite keeps the base size.
  if (auto it = style.find("fs"); it != style.end()) {
    if (const std::optional<double> v = leading_number(it->second); v && *v > 0 && std::isfinite(*v)) f.size = *v;
  }
  // Runs after the size key so that the scale applies to the character's own size: "20" with
  // "super" gives 20 × 0.583 = 11.66. make_styled_tspan writes the same factor, and the two must
  // agree for drawn and measured widths to match.
  if (auto it = style.find("bs"); it != style.end() && (it->second == "super" || it->second == "sub")) {
    f.size *= 0.583;
  }
  // The tracking is stored in em, so it is later resolved against the size already scaled above. A
  // present but empty value clears the base font's letter spacing.
  if (auto it = style.find("ts"); it != style.end()) f.letter_spacing = tracking_letter_spacing(it->second);
  return f;
}

double area_letter_spacing_px(const AreaFont& font) { return spacing_px(font.letter_spacing, font.size); }
double area_word_spacing_px(const AreaFont& font) { return spacing_px(font.word_spacing, font.size); }

const CharStyle& area_style_at_byte(const TextEditor& editor, std::uint64_t p) {
  const auto& offs = editor.graphemeOffsets_;
  if (offs.empty() || offs.front() > p) {
    return editor.charStyles_.empty() ? empty_style() : editor.charStyles_.front();
  }
  // Last boundary at or before p, at most the last index.
  const auto it = std::upper_bound(offs.begin(), offs.end(), p);
  // The check above guarantees one boundary at or before p, so the subtraction cannot go below 0.
  // With boundaries 0, 1, 4 and p = 2, the search stops at index 2 and the result is 1.
  const std::size_t i = static_cast<std::size_t>(it - offs.begin()) - 1;
  return i < editor.charStyles_.size() ? editor.charStyles_[i] : empty_style();
}

AreaStyleHooks areaStyleHooks(const TextEditor& editor) {
  AreaStyleHooks h;
  if (!editor.areaMeasure_ || !editor.hasCharStyles()) return h;
  const TextEditor* ed = &editor;
  // The callbacks hold a pointer, not a copy, so they read the editor's content and styles as they
  // are when called.
  h.rangeWidth = [ed](std::uint64_t a, std::uint64_t b, const AreaFont& f) { return areaRangeWidth(*ed, a, b, f); };
  h.rangeFontSize = [ed](std::uint64_t a, std::uint64_t b, const AreaFont& f) {
    return areaRangeFontSize(*ed, a, b, f);
  };
  h.offset = 0;
  return h;
}

double areaRangeWidth(const TextEditor& editor, std::uint64_t start, std::uint64_t end, const AreaFont& font) {
  if (!editor.areaMeasure_) return 0;
  const std::string& s = editor.content_;
  end = std::min<std::uint64_t>(end, s.size());
  if (start >= end) return 0;
  if (!editor.hasCharStyles()) return editor.areaMeasure_(s.substr(start, end - start), font);

  double sum = 0;
  std::string run;
  AreaFont run_font;
  std::string key;
  bool pending = false;
  for (std::size_t p = start; p < end;) {
    // The cap keeps a sequence cut by the range's end from adding bytes beyond it.
    const std::size_t len = std::min<std::size_t>(utf8_sequence_length(s, p), end - p);
    const AreaFont f = apply_char_style(font, area_style_at_byte(editor, p));
    std::string k = run_key(f);
    // The font changed, so the collected text is measured with the font it was collected under.
    // Kerning across such a border does not enter the sum.
    if (pending && k != key) {
      sum += editor.areaMeasure_(run, run_font);
      run.clear();
    }
    run.append(s, p, len);
    run_font = f;
    key = std::move(k);
    pending = true;
    p += len;
  }
  if (!run.empty()) sum += editor.areaMeasure_(run, run_font);
  return sum;
}

double areaRangeFontSize(const TextEditor& editor, std::uint64_t start, std::uint64_t end, const AreaFont& font) {
  // Starting from the given size means smaller characters, such as subscripts, never lower the
  // result.
  double best = font.size;
  if (!editor.hasCharStyles()) return best;
  const std::string& s = editor.content_;
  end = std::min<std::uint64_t>(end, s.size());
  for (std::size_t p = start; p < end; p += utf8_sequence_length(s, p)) {
    best = std::max(best, apply_char_style(font, area_style_at_byte(editor, p)).size);
  }
  return best;
}

AreaAttrs area_layout_attrs(const TextEditor& editor, std::uint64_t element_id) {
  AreaAttrs a = editor.areaAttrs(element_id);
  if (a.wrap_shapes.empty()) {
    for (const AreaObstacle& o : wrapObstacles(editor, element_id)) a.wrap_shapes.push_back(area_wrap_shape_of(o));
  }
  return a;
}

std::optional<AreaReflow> area_layout_of(const TextEditor& editor) {
  if (!editor.area_ || !editor.areaMeasure_ || !element_of(editor, editor.elementId_)) return std::nullopt;
  const AreaFrame frame = area_frame_rect(editor, editor.elementId_);
  const AreaAttrs attrs = area_layout_attrs(editor, editor.elementId_);
  const AreaStyleHooks hooks = areaStyleHooks(editor);
  // The hooks live on this stack frame, which is enough because the returned reflow holds no
  // reference to them.
  return layout_area_text(editor.content_, frame, attrs, editor.areaMeasure_, hooks.usable() ? &hooks : nullptr);
}

std::optional<CaretBox> areaCaret(const TextEditor& editor) {
  const std::optional<AreaReflow> r = area_layout_of(editor);
  if (!r) return std::nullopt;
  return areaCaretIn(editor, *r);
}

std::optional<CaretBox> areaCaretIn(const TextEditor& editor, const AreaReflow& layout) {
  const AreaReflow* r = &layout;
  if (r->lines.empty()) return std::nullopt;
  const auto& offs = editor.graphemeOffsets_;
  const std::uint64_t focus = editor.caret_.focus;
  // The focus counts grapheme units, not bytes; one beyond the boundary list stands for the end of
  // the content.
  const std::uint64_t c = focus < offs.size() ? offs[focus] : editor.content_.size();

  const AreaLine* line = &r->lines.front();
  for (const AreaLine& l : r->lines) {
    // The last line starting at or before the caret wins, so a caret exactly on a line break shows
    // at the start of the following line.
    if (l.start <= c) line = &l;
  }
  const AreaFont font = area_font_of(area_layout_attrs(editor, editor.elementId_));
  const std::uint64_t s = line->start;
  const std::uint64_t e = s + line->text.size();
  // Clamping to the line's text puts a caret inside bytes the line does not show at the end of its
  // text.
  const double prefix = areaRangeWidth(editor, s, std::min(std::max(c, s), e), font);
  const double full = areaRangeWidth(editor, s, e, font);
  double x0 = line->x;
  // The line's x is its anchor point, so the left edge is derived from the full width: x = 100 and
  // width 40 give 80 for "middle" and 60 for "end".
  if (line->anchor == "middle") {
    x0 -= full / 2;
  } else if (line->anchor == "end") {
    x0 -= full;
  }
  const double size = areaRangeFontSize(editor, s, e, font);
  // The top lies 0.8 of the size above the line's y: y = 50 and size 20 give a caret from 34 to
  // 54.
  return CaretBox{x0 + prefix, line->y - 0.8 * size, size};
}

bool areaOverflows(const TextEditor& editor) {
  const std::optional<AreaReflow> r = area_layout_of(editor);
  return r && r->overflow;
}

}  // namespace svgscene
