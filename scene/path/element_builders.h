#pragma once
// Detached element building for the shape-rebuilding commands, and the
// helpers they share for rewriting a copied node before it is inserted
// through a transaction. Nothing here records undo.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/path/stroke_builders.h"  // AttrPairs

namespace svgscene {

// Hands out a fresh element id no element of the document uses yet.
using IdGenerator = std::function<std::string()>;

// The text without leading and trailing space, tab, line feed, vertical tab,
// form feed and carriage return, ASCII letters lowered.
std::string trim_ws(std::string_view text);

// lead " ", the name, the value in double quotes, no raw text, dirty.
Attr make_attr(std::string_view name, std::string_view value);

// A self-closing `path` element ("/>") with one attribute per pair.
Node new_path_element(const AttrPairs& attrs);

// A `g` element with an end tag "</g>" and one attribute per pair; the caller
// adds the children.
Node new_group_element(const AttrPairs& attrs);

// The value of `property` (given lower-case) in the node's inline `style`:
// the first declaration whose trimmed, lowered name equals it, the value
// stripped of blanks, tabs, line feeds and carriage returns. Empty otherwise.
std::string style_declaration(const Node& node, std::string_view property);

// ---------------------------------------------------------------------------
// Rewriting detached copies

// The ids sorted by their position in a pre-order walk of the document; ids
// not in the document come last.
std::vector<std::uint64_t> sort_by_document_order(const Scene& scene, const std::vector<std::uint64_t>& nids);

// Turns the node into a bare self-closing `path`: geometry attributes of the
// basic shapes removed, tag "path" (prefix dropped), children deleted.
void make_path_element(Node& node);

// Removes every attribute whose qualified name equals `name` exactly.
void remove_attr(Node& node, std::string_view name);

// Sets the first attribute with exactly this qualified name (double quotes,
// dirty), or appends make_attr(name, value).
void set_attr_value(Node& node, std::string_view name, std::string_view value);

// Sets the node id of the node and of every node below it to 0.
void clear_nids(Node& node);

// The parent's node id and the node's index among all of the parent's
// children; false when the node is not in the scene (or is the root).
bool parent_and_index(Scene& scene, std::uint64_t nid, std::uint64_t& parent, std::size_t& index);

}  // namespace svgscene
