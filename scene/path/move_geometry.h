#pragma once
// Moving objects by rewriting their own geometry attributes (x, y, cx, cy,
// x1..y2, points, d) instead of stacking `transform` attributes.
//
// The move is one offset in world units (the coordinates of the document's
// root). Every element converts it into its own coordinates through its
// accumulated transform, so content inside rotated, scaled or skewed groups
// moves by exactly the world offset. What cannot be rewritten is handed back
// in `fallback` for the caller to translate through `transform`: positions
// in units that depend on context (percentages, em, vw ...) or unreadable,
// path data in error, filtered, clipped and masked content, geometry that a
// style declaration gives, a text on a path that does not move with it.
// Content that draws another element (a `use`, a textPath) whose source moves
// in the same call is not moved a second time.
//
// Everything writes through the caller's open transaction; nothing here opens,
// labels or commits one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/text_chars.h"
#include "scene/core/transaction.h"
#include "scene/path/rewrite_result.h"

namespace svgscene {

// Rewrites the geometry of the node with `id` (and, for a group, of its
// children) so that it moves by the world offset (dx, dy).
RewriteResult translate_node(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy);

// Fallback for nodes that could not be rewritten: puts translate(tx,ty) in
// front of the node's `transform`, with the offset converted into the parent's
// coordinates. Nothing happens for a zero offset or an unknown node.
void prepend_world_translate(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy);

// The whole move command on a selection, in the order the callers follow:
// translate each node; translate the nodes that nothing could be rewritten for
// through `transform`; let user-space paint servers of the rewritten elements
// follow. Returns the rewritten ids and the nodes moved by `transform`.
// `resolved`, when given, is the drawing form of the same tree (style sheets
// cascaded onto attributes, node ids kept, as the renderer prepares it): the
// move then sees transforms and positions that sheets give, and translates a
// transform a sheet gives through the element's `style`. Without it only
// `style` attributes are looked at.
RewriteResult move_nodes_by_rewriting(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids,
                                      double dx, double dy, const Node* resolved = nullptr);

// True when the node or an element below it is clipped or masked through a
// url(#id) reference that names an element of the tree.
bool has_clip_or_mask_ref(const Node& root, const Node& node);
bool node_has_clip_or_mask_ref(const Node& root, std::uint64_t id);

// How shift_number_attr treats an attribute: a position moves by the offset
// (absent counts as 0), each length in its own unit (px, in, cm, mm, Q, pt,
// pc; for text and tspan every item of a list); a position in another unit or
// unreadable is left as it is (callers check first and move such elements
// through `transform`). A size is only written back when it is a plain
// number, in number form.
enum class ShiftAttr { position, size };

void shift_number_attr(Transaction& tx, const Node& element, std::uint64_t id, std::string_view name,
                       double offset, ShiftAttr role = ShiftAttr::position);

// Shifts x / y (every item of a list) of the tspan and tref children of
// `text`, recursively; absent positions stay absent, and positions inside a
// textPath (distances along its path) stay as they are.
void shift_tspans(Transaction& tx, const Node& text, double u, double v);

// The value of the last declaration of `property` (lower case) in a `style`
// attribute's text, trimmed; empty when there is none.
std::string_view style_declaration(std::string_view style, std::string_view property);

// fn(name, value) for each "name: value" declaration of a style attribute in
// order, both trimmed of blanks; pieces without a colon are skipped.
template <class Fn>
void for_each_style_declaration(std::string_view style, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < style.size()) {
    std::size_t end = style.find(';', pos);
    if (end == std::string_view::npos) end = style.size();
    std::string_view decl = style.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = decl.substr(0, colon);
    std::string_view value = decl.substr(colon + 1);
    while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    fn(name, value);
  }
}

// A declared property name (any case) against a lower-case property.
inline bool same_property(std::string_view name, std::string_view property) {
  if (name.size() != property.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != property[i]) return false;
  }
  return true;
}

// True when the text is exactly one number between optional blanks and commas.
bool is_single_number(std::string_view text);

std::string path_d_attr(const Node& element);
std::string points_attr(const Node& element);

// The first element at or below `node` (pre-order) with an attribute of local
// name "id" whose value equals `id` exactly.
const Node* find_element_by_id(const Node& node, std::string_view id);
Node* find_element_by_id(Node& node, std::string_view id);

// The id named by the first "url(" of a clip-path or mask value ("url(#c)",
// "url( '#c' )"); empty when there is none.
std::string clip_reference_id(std::string_view value);

}  // namespace svgscene
