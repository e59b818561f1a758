#pragma once
// File-level helpers shared by the master model's operations: text content,
// stroke and filter outsets, markup escaping, comparable style values, the
// ordered unique id list, the builders and lookups of the operations that
// create, place or copy elements, and two process-wide values.
//
// Apart from norv_set_node_attr and norv_clear_nids, which change a node that
// is not in a scene yet, nothing here changes the nodes it is given or opens
// a transaction.
#include <cmath>
#include <cstdint>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"
#include "scene/path/element_builders.h"     // svgscene::make_attr
#include "scene/structure/align.h"           // svgscene::norvStrokeInkOutset
#include "scene/structure/structure_helpers.h"  // svgscene::find_parent_nid

namespace svgscene {
class TextEngine;
class Transaction;
}

namespace vectormodel {

// Ordered (name, value) attribute pairs of a new element.
using AttrPairList = std::vector<std::pair<std::string, std::string>>;

// "The quick brown fox jumps over the lazy dog": the text of new text objects.
extern const std::string norv_sample_text;

// The text engine of the font-axis query, created on first use and kept for
// the life of the process. The main thread and the background font work
// both ask it: hold norv_font_axes_mutex() while using it.
svgscene::TextEngine& norv_font_axes_engine();
std::mutex& norv_font_axes_mutex();

// The text of the node's text descendants in document order (comments,
// CDATA sections and the like add nothing), entities decoded. The node
// itself is not tested, so a text node passed directly gives "".
std::string norv_node_text_content(const svgscene::Node& node);

// Where the stroke lies against the outline: 0 inside, 1 outside, 0.5
// centred (the default), from data-norv-stroke-align trimmed and lower-cased.
double norvStrokeAlignFactor(const svgscene::Node& node);

// How far the node's own stroke reaches beyond its geometric box at `scale`:
// 0 without a stroke attribute or with "none"; scale × align factor ×
// stroke-width (1 when absent) otherwise. One definition for every ink box
// of the program.
using svgscene::norvStrokeInkOutset;

// Adds to rx and ry how far the primitives of the filter element (its
// element descendants, not the filter itself) reach beyond the filtered box:
// feOffset by |dx|, |dy|; feGaussianBlur by 3σ; feDropShadow by both (its
// defaults dx = dy = 2, σ = 2). Other primitives add nothing.
void norv_filter_reach(const svgscene::Node& filter, double& rx, double& ry);

// The attribute read as a number ("12px" gives 12), divided by 100 when its
// trimmed text ends in "%"; `fallback` when absent or not a number.
double norv_attr_number_or_percent(const svgscene::Node& node, std::string_view name, double fallback);

// Commits the transaction when it changed the document; otherwise rolls it
// back, so no empty undo step is recorded. True when committed.
bool norv_commit_if_changed(svgscene::Transaction& tx);

// A new element that is written with a start and an end tag (text content,
// groups of lines), not self-closed.
svgscene::Node norv_make_container(std::string_view tag, const AttrPairList& attrs);

// An element whose local name (prefix dropped) is `local`.
bool norv_is_named(const svgscene::Node& n, std::string_view local);

// "stroke" names the stroke; any other text the fill.
svgscene::PaintTarget norv_paint_target(const std::string& text);

// A palette option that is a number / a string; none when absent or of
// another type.
std::optional<double> norv_opt_number(const nlohmann::ordered_json& opts, const char* key);
std::optional<std::string> norv_opt_text(const nlohmann::ordered_json& opts, const char* key);

// Rounded to hundredths (halves away from zero), as reports show sizes.
inline double norv_round2(double v) { return std::round(v * 100.0) / 100.0; }

// The double quote, ampersand, less-than and greater-than signs as entity
// references; every other byte, the apostrophe included, unchanged.
std::string norv_xml_escape(std::string_view text);

// The property's value (attribute, else inline style), its default when
// neither sets it (fill #000000, stroke none, stroke-width 1, opacity 1,
// mix-blend-mode normal), with all white space removed and ASCII letters
// lowered, for equality tests between elements.
std::string norv_comparable_style_value(const svgscene::Node& node, std::string_view property);

// The value of the property's declaration in the inline style (the name at
// the start or after ";" or a blank, then optional blanks and ":"; the value
// up to the next ";", trimmed of blanks and tabs); none without one.
std::optional<std::string> norv_style_declaration(const svgscene::Node& node, std::string_view property);

// The attribute of that name when not empty, else the declaration of the
// property in the inline style (trimmed of blanks and tabs), else "".
std::string norv_style_or_attr(const svgscene::Node& node, std::string_view property);

// Appends `id` to the ordered list unless it is 0 or already there.
void norv_push_unique_nid(std::vector<std::uint64_t>& ids, std::unordered_set<std::uint64_t>& seen,
                          std::uint64_t id);

// A new self-closing element (not in any tree, node id 0) with one attribute
// per pair in order, each in the new-attribute form of svgscene::make_attr.
svgscene::Node norv_make_element(std::string_view tag, const AttrPairList& pairs);

// On a node outside the scene: the first attribute whose local name equals
// `name` takes the value (rewritten from its parts by the writer); otherwise
// a new attribute is appended. Records nothing for undo.
void norv_set_node_attr(svgscene::Node& node, std::string_view name, std::string_view value);

// True when the paint text is empty, "none" or "transparent" (exact, not
// trimmed, case-sensitive).
bool norv_is_no_paint(std::string_view paint);

// fill always; stroke unless it is no paint; stroke-width always; with
// `round` and a stroke, stroke-linejoin and stroke-linecap "round".
void norv_append_paint_attrs(AttrPairList& list, const std::string& fill, const std::string& stroke,
                             const std::string& width_text, bool round);

// The value written by svgscene::format_number_g, or the default text.
std::string norv_stroke_width_text(std::optional<double> value, const std::string& default_text);

// Node id of the first element in pre-order whose id equals `id` exactly; 0
// when none (elements inside defs are found too).
std::uint64_t norv_nid_for_id(const svgscene::Node& node, std::string_view id);

// World box of what the node's subtree paints, strokes included; definitions
// (defs, gradients, stops, patterns, clip paths, filters) contribute nothing.
svgscene::Rect norv_subtree_world_bounds(const svgscene::Scene& scene, const svgscene::Node& node);

// World box of one element: the box of its shape geometry, or of its text
// when it has no geometry, with the four corners mapped through its
// accumulated transform, grown on every side by the stroke's ink outset at
// that transform's scale. Children are not included; empty when the element
// has neither geometry nor text.
svgscene::Rect norv_element_world_bounds(const svgscene::Node& root, const svgscene::Node& element);

// The box an element and its descendants cover once their filters have run:
// each element's world box (its subtree's when its own is empty), widened to
// the region and the blur/offset reach of a referenced filter element, united
// over the element children. Effect boxes with a non-finite coordinate are
// dropped.
svgscene::Rect norv_filter_world_bounds(const svgscene::Scene& scene, const svgscene::Node& element);

// Node id 0 on the node and every descendant, so insertion gives fresh ids.
void norv_clear_nids(svgscene::Node& node);

// Removes every data-norv-nid attribute from the node and all descendants.
void norv_strip_nid_attrs(svgscene::Node& node);

// ---------------------------------------------------------------------------
// Layers (layers.cpp)
// ---------------------------------------------------------------------------

// The guides layer: the layer whose id is exactly "norv_guides_layer". The
// layers list and the choice of a target layer skip it.
bool norv_is_guides_layer(const svgscene::Node& layer);
// Node id of the first listed layer (bottom first) named exactly `name`; 0
// when none.
std::uint64_t norv_layer_nid_by_name(const svgscene::Scene& scene, std::string_view name);
// The layer new objects go into: the one named `preferred`, else the one
// named `current` (each only when not empty and found; hidden and locked
// layers count), else the topmost layer other than the guides layer; 0 when
// the document has none.
std::uint64_t norv_target_layer(const svgscene::Scene& scene, std::string_view preferred, std::string_view current);

}  // namespace vectormodel
