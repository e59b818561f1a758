/*
 * Makes detached attributes and elements for freehand strokes and settles which paint colour such
 * a stroke gets. new_attr gives the one attribute form used here: new_element calls it per pair,
 * new_empty_element turns that result into a self-closing tag, and apply_attributes falls back to
 * it for names the element lacks. The two colour functions work on text alone and touch no node.
 */
#include "scene/path/stroke_builders.h"
#include "util/concat.h"

namespace svgscene {

Attr new_attr(std::string_view name, std::string_view value) {
  Attr a;
  a.set_lead(" ");
  a.name = std::string(name);
  a.has_value = true;
  a.quote = '"';
  a.value = std::string(value);
  a.clear_raw();
  a.dirty = true;
  return a;
}

Node new_element(std::string_view tag, const AttrPairs& attrs) {
  Node n;
  n.kind = NodeKind::element;
  n.name = std::string(tag);
  n.tag = element_kind(tag);
  n.attrs.reserve(attrs.size());
  for (const auto& [name, value] : attrs) n.attrs.push_back(new_attr(name, value));
  n.tail = '>';
  n.close_text = kb::concat("</", tag, ">");
  n.self_closing = false;
  return n;
}

Node new_empty_element(std::string_view tag, const AttrPairs& attrs) {
  Node n = new_element(tag, attrs);
  // Tail, closing text and flag change together, or the node would mix the two tag forms.
  n.tail = "/>";
  n.close_text.clear();
  n.self_closing = true;
  return n;
}

// The lookup starts afresh for each pair, so a name appended by one pair is found by a later pair
// of the same name and the last value wins, where new_element would keep both.
void apply_attributes(Node& element, const AttrPairs& attrs) {
  for (const auto& [name, value] : attrs) {
    Attr* found = nullptr;
    for (Attr& a : element.attrs)
      if (a.name == name) {
        found = &a;
        break;
      }
    if (found) {
      found->has_value = true;
      found->value = value;
      found->clear_raw();
      found->dirty = true;
    } else {
      element.attrs.push_back(new_attr(name, value));
    }
  }
}

bool is_no_paint(std::string_view colour) {
  auto trimmed = [](char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; };
  while (!colour.empty() && trimmed(colour.front())) colour.remove_prefix(1);
  while (!colour.empty() && trimmed(colour.back())) colour.remove_suffix(1);
  if (colour.empty()) return true;
  std::string lowered(colour);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered == "none" || lowered == "transparent";
}

std::string pick_spray_fill(std::string_view primary, std::string_view fallback) {
  std::string_view pick = primary;
  if (pick.empty() || pick == "none") pick = fallback;
  if (pick.empty() || pick == "none") return "#000000";
  return std::string(pick);
}

}  // namespace svgscene
