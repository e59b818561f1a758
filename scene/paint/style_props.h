#pragma once
// Presentation properties read and written where the author put them: a
// declaration in the element's `style` attribute, or the attribute of the
// same name. One element at a time; no style sheets, no cascade.
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

// Blanks here are space, tab, line feed and carriage return only (the
// renderer's trim_lower also strips form feed and vertical tab).
std::string style_trim_lower(std::string_view text);

struct PropertyValue {
  std::string value;
  bool in_style = false;  // found in (and to be written back into) `style`
};

// A non-blank value of the first declaration named `name` in `style` (trimmed,
// case kept); else the attribute `name` (trimmed when `trim_attr`), "" when
// absent.
PropertyValue read_property(const Node& element, std::string_view name, bool trim_attr);

// `style` with the first declaration named `name` given `value`, or the
// declaration appended when there is none.
std::string set_style_declaration(std::string_view style, std::string_view name, std::string_view value);

// For nodes outside the scene: writes the property into `style` or into the
// attribute of that name.
void write_property(Node& element, std::string_view name, std::string_view value, bool in_style);
// For nodes outside the scene: the first attribute with that local name gets
// the value in place; otherwise a new one is appended.
void set_node_attr(Node& element, std::string_view name, std::string_view value);

// True when an element below `root`, other than `except` and outside the
// subtree of `skip` (0: none), refers to `id` through the presentation
// property `property`: its `style` declaration, else its attribute, read as
// url(#id) with optional quotes and blanks around the reference. Commands
// that take away a definition (a clipPath, a filter) ask this first, so that
// another element sharing it keeps drawing with it.
bool id_referenced_elsewhere(const Node& root, std::string_view property, std::string_view id,
                             std::uint64_t except, std::uint64_t skip = 0);

}  // namespace svgscene
