/*
 * Reads and rewrites the fill and stroke texts of node trees, letting a non-empty `style`
 * declaration win over the attribute of the same name. paint_property reports which of the two
 * places it read, and recolor_artwork passes that flag on to set_paint_property so that the write
 * lands where the value came from. recolor_brush_artworks works on top of both: it first gathers
 * the distinct colours of all artworks and repaints only when there are fewer than two. Nodes are
 * changed in place, without a transaction.
 */
#include "scene/effects/brush_paint.h"

#include <deque>

#include "scene/effects/node_build.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// The first declaration of `style` whose name (trimmed, lower-cased) is
// `property`: the position of its ':' and of its end (the terminating ';' or
// the end of the text). Declarations without a ':' are passed over.
struct BrushDeclaration {
  // The two offsets mean something only when `found` is true.
  bool found = false;
  std::size_t colon = 0;
  std::size_t end = 0;
};

// Both offsets count from the start of the whole style text, not of the declaration. For
// "fill:red;stroke:blue" and "stroke" the second piece starts at 9, so the result is colon 15 and
// end 20.
BrushDeclaration find_declaration(std::string_view style, std::string_view property) {
  std::size_t start = 0;
  while (start <= style.size()) {
    std::size_t end = style.find(';', start);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view decl = style.substr(start, end - start);
    const std::size_t colon = decl.find(':');
    if (colon != std::string_view::npos && trim_lower(decl.substr(0, colon)) == property) {
      return {true, start + colon, end};
    }
    // After a trailing ';' `start` equals style.size(), which substr still accepts; that last
    // piece is empty, has no ':' and the loop ends here.
    if (end == style.size()) break;
    start = end + 1;
  }
  return {};
}

// The pointer leads into node.attrs, so it must not be kept across a change to that list.
Attr* first_valued_style(Node& node) {
  for (Attr& a : node.attrs) {
    if (local_name(a.name) == "style" && a.has_value) return &a;
  }
  return nullptr;
}

// The value, its presence flag, the raw form and the dirty mark change together so that they agree
// on the new text.
void replace_value(Attr& a, std::string value) {
  a.value = std::move(value);
  a.has_value = true;
  a.clear_raw();
  a.dirty = true;
}

}  // namespace

bool is_concrete_paint(std::string_view paint) {
  const std::string p = trim_lower(paint);
  if (p.empty() || p == "none" || p == "inherit" || p == "transparent" || p == "currentcolor") return false;
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  return p.rfind("url(", 0) != 0;
}

std::string paint_property(const Node& node, std::string_view property, bool* from_style) {
  const auto& style = get_attr(node, "style");
  if (!style.empty()) {
    const BrushDeclaration d = find_declaration(style, property);
    if (d.found) {
      std::string value = trim_blanks(std::string_view(style).substr(d.colon + 1, d.end - d.colon - 1));
      // An empty declaration ends the search in the style; the attribute
      // decides then.
      if (!value.empty()) {
        if (from_style) *from_style = true;
        return value;
      }
    }
  }
  // The flag is written on both outcomes, so a caller can reuse one variable for several reads.
  if (from_style) *from_style = false;
  return get_attr(node, property);
}

void set_paint_property(Node& node, std::string_view property, std::string_view value, bool from_style) {
  if (from_style) {
    Attr* style = first_valued_style(node);
    if (!style) return;
    const BrushDeclaration d = find_declaration(style->value, property);
    if (!d.found) return;
    // The blanks after the ':' belong to the old value and go with it.
    std::string text = style->value.substr(0, d.colon + 1);
    text += value;
    // The tail begins at the ';', so later declarations survive: setting fill to "#00f" in "fill:
    // red;stroke:blue" gives "fill:#00f;stroke:blue".
    text += style->value.substr(d.end);
    replace_value(*style, std::move(text));
    return;
  }
  for (Attr& a : node.attrs) {
    if (local_name(a.name) == property) {
      replace_value(a, std::string(value));
      return;
    }
  }
  node.attrs.push_back(attr_from_pair(property, value));
}

// Fill and stroke are searched independently and may come from different elements. Breadth first
// means that an outer element's paint is preferred to that of its descendants.
BrushPaint brush_paint_of(const Node& node) {
  BrushPaint paint;
  std::deque<const Node*> queue{&node};
  while (!queue.empty()) {
    const Node* n = queue.front();
    queue.pop_front();
    if (n->is_element()) {
      if (paint.fill.empty()) {
        std::string f = paint_property(*n, "fill");
        if (is_concrete_paint(f)) paint.fill = std::move(f);
      }
      if (paint.stroke.empty()) {
        std::string s = paint_property(*n, "stroke");
        if (is_concrete_paint(s)) paint.stroke = std::move(s);
      }
      if (!paint.fill.empty() && !paint.stroke.empty()) break;
    }
    for (const Node& c : n->children) queue.push_back(&c);
  }
  return paint;
}

void collect_artwork_colors(const Node& node, std::set<std::string>& colors) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element()) {
      for (std::string_view prop : {"fill", "stroke"}) {
        const std::string v = paint_property(n, prop);
        // Normalising first keeps different spellings of one colour from counting as several when
        // the caller looks at the set's size.
        if (is_concrete_paint(v)) colors.insert(normalize_color_text(v));
      }
    }
    return true;
  });
}

void recolor_artwork(Node& node, std::string_view fill, std::string_view stroke) {
  walk_preorder(node, [&](Node& n, std::size_t) {
    if (n.is_element()) {
      bool in_style = false;
      // paint_property sets `in_style` while the condition is evaluated, before the write uses it.
      // Values such as "none" fail the test and stay, so an unfilled outline remains unfilled.
      if (is_concrete_paint(paint_property(n, "fill", &in_style))) set_paint_property(n, "fill", fill, in_style);
      if (is_concrete_paint(paint_property(n, "stroke", &in_style))) {
        set_paint_property(n, "stroke", stroke, in_style);
      }
    }
    return true;
  });
}

void recolor_brush_artworks(std::vector<std::vector<Node>>& artworks, const BrushPaint& paint) {
  if (paint.fill.empty() && paint.stroke.empty()) return;
  std::set<std::string> colors;
  for (const std::vector<Node>& art : artworks) {
    // One set serves all artworks: two artworks of one colour each, but different ones, already
    // count as two colours.
    for (const Node& n : art) collect_artwork_colors(n, colors);
  }
  // Artwork drawn in several colours keeps them.
  if (colors.size() >= 2) return;

  const bool fill_ok = is_concrete_paint(paint.fill);
  const bool stroke_ok = is_concrete_paint(paint.stroke);
  // Each side falls back to the other and then to black. A target with fill "none" and stroke
  // "#f00" gives "#f00" for both; with no concrete side both become "#000000".
  const std::string fill = fill_ok ? paint.fill : stroke_ok ? paint.stroke : "#000000";
  const std::string stroke = stroke_ok ? paint.stroke : fill_ok ? paint.fill : "#000000";
  for (std::vector<Node>& art : artworks) {
    for (Node& n : art) {
      recolor_artwork(n, fill, stroke);
      // `colors` still describes the artwork before repainting. When it is empty, recolor_artwork
      // found nothing to replace, and without this step the artwork would ignore the target; an
      // explicit "none" is not empty and is respected.
      if (colors.empty() && n.is_element() && paint_property(n, "fill").empty() &&
          paint_property(n, "stroke").empty()) {
        set_paint_property(n, "fill", fill, false);
      }
    }
  }
}

}  // namespace svgscene
