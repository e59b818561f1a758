/*
 * Builds the blend-mode pop-up's items and looks up swatch and label colours. The pop-up model
 * keeps no list of its own: each query or menu event that needs one rebuilds it from the flags and
 * the current selection. An index is therefore only meaningful while those inputs stay as they
 * were when the menu was filled. Keys identify modes everywhere, and titles are derived from them
 * for display.
 */
#include "ui/framework/popup_items.h"

#include <algorithm>
#include <map>

namespace ui {

const std::vector<std::string>& standardBlendModeKeys() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> k{"normal",      "multiply",   "screen",     "overlay",
                                          "darken",      "lighten",    "color-dodge", "color-burn",
                                          "hard-light",  "soft-light", "difference", "exclusion",
                                          "hue",         "saturation", "color",      "luminosity"};
  return k;
}

const std::vector<std::string>& extendedBlendModeKeys() {
  static const std::vector<std::string> k{
      "normal",      "multiply",    "screen",     "overlay",    "darken",    "lighten",
      "color-dodge", "linear-dodge", "color-burn", "linear-burn", "hard-light", "soft-light",
      "vivid-light", "linear-light", "pin-light",  "hard-mix",   "difference", "exclusion",
      "hue",         "saturation",  "color",      "luminosity"};
  return k;
}

std::string blendName(std::string_view key) {
  // The views point at string literals, which outlive the map. Every key of the extended list
  // needs a row here, as does "pass-through", or its item would read "Normal".
  static const std::map<std::string_view, std::string_view> kNames{
      {"normal", "Normal"},        {"multiply", "Multiply"},
      {"screen", "Screen"},        {"overlay", "Overlay"},
      {"darken", "Darken"},        {"lighten", "Lighten"},
      {"color-dodge", "Color Dodge"}, {"linear-dodge", "Linear Dodge (Add)"},
      {"color-burn", "Color Burn"}, {"linear-burn", "Linear Burn"},
      {"hard-light", "Hard Light"}, {"soft-light", "Soft Light"},
      {"vivid-light", "Vivid Light"}, {"linear-light", "Linear Light"},
      {"pin-light", "Pin Light"},  {"hard-mix", "Hard Mix"},
      {"difference", "Difference"}, {"exclusion", "Exclusion"},
      {"hue", "Hue"},              {"saturation", "Saturation"},
      {"color", "Color"},          {"luminosity", "Luminosity"},
      {"pass-through", "Pass Through"}};
  auto it = kNames.find(key);
  // An unlisted selection appended to the pop-up can read "Normal" too, so titles are not unique
  // and an item must be told apart by its index or key.
  return std::string(it == kNames.end() ? "Normal" : it->second);
}

std::vector<std::string> blendModePopupKeys(bool isGroup, bool photoshopModes, const std::string& selection) {
  // A copy, because the insertions below must not reach the shared static list.
  std::vector<std::string> keys = photoshopModes ? extendedBlendModeKeys() : standardBlendModeKeys();
  if (isGroup) keys.insert(keys.begin(), "pass-through");
  // Checked after the group insertion, so a group's "pass-through" is not added twice. With the
  // standard list and no group, the selection "linear-burn" lands at index 16, after the 16 listed
  // keys.
  if (!selection.empty() && std::find(keys.begin(), keys.end(), selection) == keys.end()) keys.push_back(selection);
  return keys;
}

std::vector<std::string> NorvBlendModePopupModel::keys() const {
  // A missing getter counts as an empty selection, which adds no item.
  return blendModePopupKeys(isGroup, photoshopModes, get ? get() : std::string());
}

std::vector<std::string> NorvBlendModePopupModel::titles() const {
  std::vector<std::string> out;
  for (const std::string& k : keys()) out.push_back(blendName(k));
  return out;
}

std::optional<std::size_t> NorvBlendModePopupModel::selectedIndex() const {
  const std::string sel = get ? get() : std::string();
  // keys() already contains any non-empty selection, provided the getter answers the same both
  // times, so none comes back mainly for an empty one.
  const std::vector<std::string> k = keys();
  auto it = std::find(k.begin(), k.end(), sel);
  if (it == k.end()) return std::nullopt;
  return static_cast<std::size_t>(it - k.begin());
}

void NorvBlendModePopupModel::picked(std::size_t index) {
  const std::vector<std::string> k = keys();
  // An index past the end is ignored, for instance one from a menu filled when the list was
  // longer.
  if (index >= k.size()) return;
  // Picking the mode already in use does not call the setter, so it causes no write.
  if (get && get() == k[index]) return;
  if (set) set(k[index]);
}

void NorvBlendModePopupModel::highlighted(std::optional<std::size_t> index) {
  if (!onHighlight) return;
  const std::vector<std::string> k = keys();
  // Both no index and an index past the end report none, so a listener drops its preview instead
  // of keeping the last one.
  if (index && *index < k.size())
    onHighlight(k[*index]);
  else
    onHighlight(std::nullopt);
}

void NorvBlendModePopupModel::menuClosed() {
  if (onHighlight) onHighlight(std::nullopt);
}

// Works on bytes and ASCII letters only, whatever the locale; other UTF-8 bytes pass through
// unchanged. " Reds\n" becomes "reds".
std::string normalizedChannelTitle(std::string_view t) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<NorvSwatchColor> channelSwatchStripes(std::string_view title) {
  constexpr NorvSwatchColor red{0.85, 0.16, 0.13}, green{0.22, 0.64, 0.24}, blue{0.18, 0.44, 0.86},
      cyan{0.27, 0.76, 0.90}, magenta{0.84, 0.25, 0.71}, yellow{0.95, 0.83, 0.19}, black{0.10, 0.10, 0.10},
      white{0.98, 0.98, 0.98}, gray{0.55, 0.55, 0.55};
  // The lookup is exact after normalizing, so singular and plural titles each need their own row,
  // keyed in lower case.
  static const std::map<std::string, std::vector<NorvSwatchColor>, std::less<>> kStripes{
      {"red", {red}},         {"reds", {red}},           {"green", {green}},
      {"greens", {green}},    {"blue", {blue}},          {"blues", {blue}},
      {"cyan", {cyan}},       {"cyans", {cyan}},         {"magenta", {magenta}},
      {"magentas", {magenta}}, {"yellow", {yellow}},     {"yellows", {yellow}},
      {"black", {black}},     {"blacks", {black}},       {"white", {white}},
      {"whites", {white}},    {"gray", {gray}},          {"grey", {gray}},
      {"neutrals", {gray}},   {"rgb", {red, green, blue}}, {"master", {red, green, blue}},
      {"cmyk", {cyan, magenta, yellow, black}},          {"lightness", {white, gray, black}},
      {"a", {green, magenta}}, {"b", {blue, yellow}}};
  // " CMYK " normalizes to "cmyk" and yields four stripes, cyan first.
  auto it = kStripes.find(normalizedChannelTitle(title));
  return it == kStripes.end() ? std::vector<NorvSwatchColor>{} : it->second;
}

const std::vector<NorvLayerLabelColor>& layerLabelColors() {
  static const std::vector<NorvLayerLabelColor> k{{"None", ""},          {"Red", "#E03B3B"},   {"Orange", "#E06A00"},
                                                  {"Yellow", "#E0C000"}, {"Green", "#3BA84F"}, {"Blue", "#4F80FF"},
                                                  {"Violet", "#8A4FD8"}, {"Gray", "#8E8E8E"}};
  return k;
}

}  // namespace ui
