/*
 * Readers that turn attribute text and element references into values for drawing. Parsing falls
 * back to defaults instead of failing, and lookups give null or the caller's fallback. The paint
 * server test walks nested tspans, computing each one's style from its parent's.
 */
#include "scene/render/attr_readers.h"

#include <vector>

#include "scene/core/text_chars.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Case matters here: anything but an exact "Min" or "Max", "Mid" included, counts as the middle.
double align_part(std::string_view part) {
  if (part == "Min") return 0.0;
  if (part == "Max") return 1.0;
  return 0.5;
}

}  // namespace

// Splits the text into words and reads them in order: optional defer, alignment, optional slice.
// Missing or unreadable words leave the centred defaults.
AspectRatio parse_preserve_aspect_ratio(std::string_view text) {
  AspectRatio ar;
  const std::string t = trim_whitespace(text);
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && is_ascii_space(t[i])) ++i;
    const std::size_t s = i;
    while (i < t.size() && !is_ascii_space(t[i])) ++i;
    if (i > s) words.push_back(t.substr(s, i - s));
  }
  std::size_t w = 0;
  if (w < words.size() && ascii_lower(words[w]) == "defer") ++w;
  if (w < words.size()) {
    const std::string& align = words[w];
    if (ascii_lower(align) == "none") {
      ar.none = true;
    } else {
      const std::size_t y = align.find('Y');
      if (y != std::string::npos && align.size() >= 4) {
        // The text between the first letter and the Y is the x part, the rest the y part: xMinYMax
        // has Y at 4, so "Min" gives 0 and "Max" gives 1.
        ar.align_x = y >= 1 ? align_part(std::string_view(align).substr(1, y - 1)) : 0.5;
        ar.align_y = align_part(std::string_view(align).substr(y + 1));
      }
    }
    ++w;
  }
  if (w < words.size() && ascii_lower(words[w]) == "slice") ar.slice = true;
  return ar;
}

const Node* find_marker(const Ctx& ctx, std::string_view id) {
  if (id.empty()) return nullptr;
  const Node* n = find_by_id(ctx, id);
  if (!n || ascii_lower(local_name(n->name)) != "marker") return nullptr;
  return n;
}

bool text_uses_paint_server(const Node& text, const ComputedStyle& style) {
  // Iterative over tspan nesting: each entry carries its computed style.
  struct Item {
    const Node* n;
    ComputedStyle s;
  };
  std::vector<Item> stack;
  stack.push_back({&text, style});
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    if (!it.s.fill_url.empty() || !it.s.stroke_url.empty()) return true;
    // Pushing children backwards makes the stack pop them in document order.
    for (std::size_t i = it.n->children.size(); i-- > 0;) {
      const Node& c = it.n->children[i];
      if (!c.is_element()) continue;
      if (c.tag == ElementKind::tspan || ascii_lower(local_name(c.name)) == "tspan")
        stack.push_back({&c, computed_style(it.s, c)});
    }
  }
  return false;
}

std::string map_get_or(const std::unordered_map<std::string, std::string>& map, const std::string& key,
                       const std::string& fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace svgscene
