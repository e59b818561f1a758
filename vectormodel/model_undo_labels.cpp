// Human undo labels for edits of one attribute ("fill" -> "Fill Color").
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Searched in order; several names share a label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 57> kLabels = {{
    {"fill", "Fill Color"},
    {"stroke", "Stroke Color"},
    {"fill-opacity", "Fill Opacity"},
    {"stroke-opacity", "Stroke Opacity"},
    {"fill-rule", "Fill Rule"},
    {"opacity", "Opacity"},
    {"mix-blend-mode", "Blend Mode"},
    {"stroke-width", "Stroke Weight"},
    {"stroke-dasharray", "Dash Pattern"},
    {"stroke-dashoffset", "Dash Offset"},
    {"stroke-linecap", "Line Cap"},
    {"stroke-linejoin", "Line Join"},
    {"stroke-miterlimit", "Miter Limit"},
    {"data-norv-stroke-align", "Align Stroke"},
    {"marker-start", "Start Marker"},
    {"marker-mid", "Mid Marker"},
    {"marker-end", "End Marker"},
    {"font-family", "Font"},
    {"font-size", "Font Size"},
    {"font-weight", "Font Weight"},
    {"font-style", "Font Style"},
    {"font-variant", "Font Variant"},
    {"font-stretch", "Font Width"},
    {"font-variation-settings", "Font Variation"},
    {"letter-spacing", "Tracking"},
    {"data-norv-tracking", "Tracking"},
    {"word-spacing", "Word Spacing"},
    {"line-height", "Leading"},
    {"data-norv-leading", "Leading"},
    {"text-anchor", "Alignment"},
    {"text-align", "Alignment"},
    {"text-decoration", "Text Decoration"},
    {"text-transform", "Change Case"},
    {"baseline-shift", "Baseline Shift"},
    {"dominant-baseline", "Baseline"},
    {"writing-mode", "Writing Mode"},
    {"direction", "Text Direction"},
    {"x", "Move"},
    {"y", "Move"},
    {"cx", "Move"},
    {"cy", "Move"},
    {"width", "Resize"},
    {"height", "Resize"},
    {"r", "Radius"},
    {"rx", "Radius"},
    {"ry", "Radius"},
    {"d", "Path"},
    {"points", "Path"},
    {"transform", "Transform"},
    {"id", "Rename"},
    {"href", "Link"},
    {"xlink:href", "Link"},
    {"filter", "Filter"},
    {"clip-path", "Clipping Mask"},
    {"mask", "Mask"},
    {"visibility", "Visibility"},
    {"display", "Visibility"},
}};

constexpr std::string_view kPrivatePrefix = "data-norv-";

// ASCII only and independent of the locale: bytes above 127 pass through unchanged, so multi-byte
// UTF-8 characters in a name stay intact.
char lower_c(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper_c(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_separator(char c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }

}  // namespace

// Works in two stages: the trimmed, lower-cased name is looked up whole in kLabels, and only a
// miss has its prefixes cut and its words capitalised. For example " Data-Norv-Corner_Radius "
// misses the table, becomes "corner_radius" and gives "Corner Radius".
std::string norvUndoLabelForAttr(std::string_view name) {
  // Bytes up to 32 (space and every control character) go at both ends.
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
  std::string key(name);
  for (char& c : key) c = lower_c(c);
  if (key.empty()) return "Change";
  // The lookup comes before any prefix is cut, because some entries include one
  // ("data-norv-tracking", "xlink:href"). The shortened name is not looked up again, so
  // "data-norv-fill" gives "Fill", not "Fill Color".
  for (const auto& [attr, label] : kLabels)
    if (attr == key) return std::string(label);

  // A view into `key`, which must stay alive and unmodified until the loop below is done.
  std::string_view rest = key;
  // The strict size comparison keeps a name that is nothing but the prefix: "data-norv-" is not
  // emptied and ends up as "Data Norv".
  if (rest.size() > kPrivatePrefix.size() && rest.substr(0, kPrivatePrefix.size()) == kPrivatePrefix)
    rest.remove_prefix(kPrivatePrefix.size());
  // A namespace prefix goes; a colon in last place stays with the name.
  if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos && colon + 1 < rest.size())
    rest.remove_prefix(colon + 1);

  std::string out;
  // Each input byte yields exactly one output byte, so this one reservation is enough.
  out.reserve(rest.size());
  bool word_start = true;
  for (const char c : rest) {
    if (is_separator(c)) {
      out += ' ';
      word_start = true;
    } else {
      // The rest of a word stays lower case because `key` was lowered as a whole: "viewBox" gives
      // "Viewbox".
      out += word_start ? upper_c(c) : c;
      word_start = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Reached when only separators were left, as with "--" or "data-norv--"; this keeps the result
  // from ever being empty.
  if (out.empty()) return "Change";
  return out;
}

}  // namespace vectormodel
