#pragma once
// Per-paragraph style overrides of area text, kept in the private attribute
// `data-norv-para` as the Base64 text of a small JSON array: entry i holds the
// overrides of paragraph i, `null` for none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// Every field is optional: an absent one means the paragraph follows the
// element's own paragraph attributes.
struct ParaStyle {
  std::optional<std::string> alignment;  // "align", stored as written
  std::optional<double> indent_left;     // "il"
  std::optional<double> indent_right;    // "ir"
  std::optional<double> first_indent;    // "ifi"
  std::optional<double> space_before;    // "sb"
  std::optional<double> space_after;     // "sa"
  std::optional<bool> hyphenate;         // "hy", written as 1 or 0
  std::optional<double> leading;         // "lead"
  std::optional<bool> auto_leading;      // "lead" with the value "auto"

  bool empty() const {
    return !alignment && !indent_left && !indent_right && !first_indent && !space_before && !space_after &&
           !hyphenate && !leading && !auto_leading;
  }
  bool operator==(const ParaStyle&) const = default;
};

// The paragraph list of an attribute value. All or nothing: malformed Base64
// or JSON gives an empty list, so no value lands on the wrong paragraph.
// Trailing empty records are dropped.
std::vector<ParaStyle> parse_para_styles(std::string_view value);

// The attribute value of a paragraph list; empty when no non-empty record
// remains.
std::string write_para_styles(const std::vector<ParaStyle>& styles);

// Removes the alignment of every paragraph. True, with the new value in
// `out`, when at least one paragraph had one; false and `out` untouched
// otherwise.
bool clear_para_align(std::string_view value, std::string& out);

}  // namespace svgscene
