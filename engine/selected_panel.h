#pragma once
// SVGSelectedPanel: the selection report the engine hands the document
// manager after every commit and selection change, decoded from the master
// model's panel JSON. The whole dictionary is kept for the palettes; the
// fields below are the ones the document manager and menus read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct SelectedElement {
  std::optional<std::string> tag;
  nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
  // The element's id attribute; empty when it has none.
  std::string elementId() const;
  std::string attribute(const char* name) const;
};

struct SVGSelectedPanel {
  std::optional<std::string> tagName;
  std::int64_t multiselected = 0;
  bool has_selection = false;
  bool fill_mixed = false;
  bool stroke_mixed = false;
  std::optional<SelectedElement> svg_element;
  std::vector<SelectedElement> svgMultiElements;
  nlohmann::ordered_json dictionary;  // everything the model reported

  // From the decoded panel JSON; none unless it is an object.
  static std::optional<SVGSelectedPanel> fromDictionary(const nlohmann::ordered_json& dict);
  // From the panel JSON text; none when it is not a JSON object.
  static std::optional<SVGSelectedPanel> fromJSONText(std::string_view text);

  // The fill (stroke) paint text: the single element's attribute, or empty.
  std::string fillValue() const;
  std::string strokeValue() const;
  bool isMultiselected() const { return multiselected > 0; }
  bool isText() const { return tagName && *tagName == "text"; }
  bool isPath() const { return tagName && *tagName == "path"; }
  bool isEditPath() const { return tagName && *tagName == "edit_path"; }

  friend bool operator==(const SVGSelectedPanel& a, const SVGSelectedPanel& b) { return a.dictionary == b.dictionary; }
};

}  // namespace engine
