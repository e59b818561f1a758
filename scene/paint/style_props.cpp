/*
 * Reads and writes single presentation properties, either inside the `style` text or as plain
 * attributes. One scanner finds a declaration for both reading and replacing, so the two agree on
 * which one counts. The in_style flag from a read tells a later write where the value belongs.
 */
#include "scene/paint/style_props.h"

#include <optional>

#include "scene/core/text_chars.h"
#include "scene/core/tree_search.h"
#include "scene/path/move_geometry.h"  // clip_reference_id
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// The positions and the view refer to the scanned text, which must stay alive and unchanged while
// they are used.
struct StyleDeclaration {
  std::size_t colon;      // position of its ':'
  std::size_t value_end;  // position of its ';' or the end of the text
  std::string_view value;
};

// The first declaration whose lower-cased, trimmed name is `name`. A
// declaration's name runs from the scan position to the next ':', so text
// without a ':' before the next ';' swallows that ';' into the name.
std::optional<StyleDeclaration> scan(std::string_view style, std::string_view name) {
  std::size_t pos = 0;
  while (pos <= style.size()) {
    const std::size_t colon = style.find(':', pos);
    if (colon == std::string_view::npos) return std::nullopt;
    const std::size_t semi = style.find(';', colon + 1);
    const std::size_t end = semi == std::string_view::npos ? style.size() : semi;
    // Only the declared name is lower-cased, so `name` has to be passed in lower case. Looking for
    // "stroke" in "fill:red;stroke:blue" finds colon 15 and end 20, with the value "blue".
    if (style_trim_lower(style.substr(pos, colon - pos)) == name)
      return StyleDeclaration{colon, end, style.substr(colon + 1, end - colon - 1)};
    if (semi == std::string_view::npos) return std::nullopt;
    pos = semi + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string style_trim_lower(std::string_view text) {
  std::string out(trim_blank(text));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

PropertyValue read_property(const Node& element, std::string_view name, bool trim_attr) {
  const auto& style = get_attr(element, "style");
  if (auto d = scan(style, name)) {
    const std::string_view v = trim_blank(d->value);
    // A blank declaration falls through to the attribute: style "fill: ;" with fill="red" gives
    // "red" and in_style false.
    if (!v.empty()) return {std::string(v), true};
  }
  const auto& attr = get_attr(element, name);
  return {std::string(trim_attr ? trim_blank(attr) : std::string_view(attr)), false};
}

std::string set_style_declaration(std::string_view style, std::string_view name, std::string_view value) {
  if (auto d = scan(style, name)) {
    // Everything up to the colon and from the semicolon on is kept as written: "fill:
    // red;stroke:blue" set to green gives "fill:green;stroke:blue".
    std::string out(style.substr(0, d->colon + 1));
    out += value;
    if (d->value_end < style.size()) out += style.substr(d->value_end);
    return out;
  }
  std::string out(style);
  // Closes an unterminated last declaration, so "fill:red" becomes "fill:red;stroke:blue;" and not
  // one run-on value.
  if (!out.empty() && out.back() != ';') out += ';';
  out += name;
  out += ':';
  out += value;
  out += ';';
  return out;
}

void write_property(Node& element, std::string_view name, std::string_view value, bool in_style) {
  if (!in_style) {
    set_node_attr(element, name, value);
    return;
  }
  const std::string style = set_style_declaration(get_attr(element, "style"), name, value);
  set_node_attr(element, "style", style);
}

// Changes the Attr directly, with no Transaction involved, which is why it is meant for nodes
// outside the scene.
void set_node_attr(Node& element, std::string_view name, std::string_view value) {
  for (Attr& a : element.attrs)
    if (local_name(a.name) == name) {
      a.has_value = true;
      a.value = std::string(value);
      a.dirty = true;
      a.clear_raw();
      if (a.lead_size() == 0) a.set_lead(" ");
      if (a.quote == 0) a.quote = '"';
      return;
    }
  element.attrs.push_back(new_attr(name, value));
}

bool id_referenced_elsewhere(const Node& root, std::string_view property, std::string_view id,
                             std::uint64_t except, std::uint64_t skip) {
  if (id.empty()) return false;
  return search_preorder(root, [&](const Node& n, const Node*) {
    // `skip` prunes a whole subtree, whereas `except` leaves out one element and still searches
    // its children.
    if (skip != 0 && n.nid == skip) return Visit::skip_children;
    if (!n.is_element() || (except != 0 && n.nid == except)) return Visit::descend;
    if (clip_reference_id(read_property(n, property, true).value) == id) return Visit::stop;
    return Visit::descend;
  });
}

}  // namespace svgscene
