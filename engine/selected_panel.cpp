#include "engine/selected_panel.h"

namespace engine {
namespace {

SelectedElement element_from(const nlohmann::ordered_json& j) {
  SelectedElement e;
  if (auto it = j.find("tag"); it != j.end() && it->is_string()) e.tag = it->get<std::string>();
  if (auto it = j.find("attributes"); it != j.end() && it->is_object()) e.attributes = *it;
  return e;
}

bool bool_of(const nlohmann::ordered_json& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

}  // namespace

std::string SelectedElement::attribute(const char* name) const {
  auto it = attributes.find(name);
  return it != attributes.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string SelectedElement::elementId() const { return attribute("id"); }

std::optional<SVGSelectedPanel> SVGSelectedPanel::fromDictionary(const nlohmann::ordered_json& dict) {
  if (!dict.is_object()) return std::nullopt;
  SVGSelectedPanel p;
  p.dictionary = dict;
  if (auto it = dict.find("tagName"); it != dict.end() && it->is_string()) p.tagName = it->get<std::string>();
  if (auto it = dict.find("multiselected"); it != dict.end() && it->is_number())
    p.multiselected = it->get<std::int64_t>();
  p.has_selection = bool_of(dict, "has_selection");
  p.fill_mixed = bool_of(dict, "fill_mixed");
  p.stroke_mixed = bool_of(dict, "stroke_mixed");
  if (auto it = dict.find("svg_element"); it != dict.end() && it->is_object()) p.svg_element = element_from(*it);
  if (auto it = dict.find("svgMultiElements"); it != dict.end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_object()) p.svgMultiElements.push_back(element_from(e));
  return p;
}

std::optional<SVGSelectedPanel> SVGSelectedPanel::fromJSONText(std::string_view text) {
  auto j = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return fromDictionary(j);
}

std::string SVGSelectedPanel::fillValue() const { return svg_element ? svg_element->attribute("fill") : std::string(); }
std::string SVGSelectedPanel::strokeValue() const {
  return svg_element ? svg_element->attribute("stroke") : std::string();
}

}  // namespace engine
