#pragma once
// The program's own markup vocabulary: namespaces, the new-document skeleton,
// layers, the private data-norv-* attributes, the se: attributes of the web
// editor's namespace, and the node keys (data-norv-nid).
//
// The reader and writer treat none of these specially; the subsystems that own
// a feature interpret them. Values are strings and are compared as strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Namespaces and document skeleton
// ---------------------------------------------------------------------------

inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// The namespace the open-source web editor defined for its se: attributes.
inline constexpr std::string_view kEditorNamespace = "http://svg-edit.googlecode.com";

// " xmlns=... xmlns:se=... xmlns:xlink=..." with a leading blank.
std::string namespace_declarations();

// The markup of a new document: an svg start tag declaring the three
// namespaces (plus `extra_attributes`, written verbatim after them, e.g.
// ` width="800" height="600"`), holding one layer "Layer 1".
std::string new_document_markup(std::string_view extra_attributes = {});

// The wrapper for clipboard markup: `inner` inside an svg element declaring
// the three namespaces.
std::string wrap_clipboard_markup(std::string_view inner);

// The first svg element among the children of the document root, or null.
const Node* root_svg(const Node& document_root);
Node* root_svg(Node& document_root);

// A layer is a g child of the root svg element that contains a title element
// (local name "title"). `candidate` must be a child of the root svg element.
bool is_layer(const Node& candidate);
// The layer's name: the text of its first title child (entity text as written).
std::string layer_name(const Node& layer);

// True when the root svg element carries an attribute named exactly "xmlns:se"
// (what setting an se: attribute makes sure of first).
bool has_editor_namespace(const Node& document_root);
bool is_editor_attribute(std::string_view name);  // begins with "se:"

// A new attribute for `element`, as edits add them: lead " ", a value, the
// quote of the element's first quoted attribute (double when none), dirty.
Attr make_new_attr(const Node& element, std::string_view name, std::string_view value);
// Sets `name` (exact name) to `value` on a tree outside any transaction: an
// existing attribute keeps its lead, name and quote and becomes dirty; a
// missing one is appended as make_new_attr builds it.
void set_attr_direct(Node& element, std::string_view name, std::string_view value);

// ---------------------------------------------------------------------------
// Attribute names
// ---------------------------------------------------------------------------

namespace vocab {

// Node key.
inline constexpr std::string_view data_norv_nid = "data-norv-nid";

// Locking and structure.
inline constexpr std::string_view data_norv_locked = "data-norv-locked";
inline constexpr std::string_view data_locked = "data-locked";  // older name of the lock
inline constexpr std::string_view se_locked = "se:locked";
inline constexpr std::string_view data_norv_guide = "data-norv-guide";
inline constexpr std::string_view data_norv_guides_layer = "data-norv-guides-layer";
inline constexpr std::string_view guides_layer_id = "norv_guides_layer";
inline constexpr std::string_view data_norv_color = "data-norv-color";
inline constexpr std::string_view data_norv_nonprint = "data-norv-nonprint";
inline constexpr std::string_view data_norv_ruler_origin = "data-norv-ruler-origin";
inline constexpr std::string_view data_norv_grid_origin = "data-norv-grid-origin";
inline constexpr std::string_view data_norv_grid_subdiv_x = "data-norv-grid-subdiv-x";
inline constexpr std::string_view data_norv_grid_subdiv_y = "data-norv-grid-subdiv-y";
inline constexpr std::string_view data_norv_color_mode = "data-norv-color-mode";
inline constexpr std::string_view data_norv_crop_marks = "data-norv-crop-marks";
inline constexpr std::string_view data_norv_pivot = "data-norv-pivot";
inline constexpr std::string_view data_norv_type_layer = "data-norv-type-layer";
inline constexpr std::string_view data_norv_placeholder = "data-norv-placeholder";

// Text.
inline constexpr std::string_view data_norv_area = "data-norv-area";
inline constexpr std::string_view data_norv_area_text = "data-norv-area-text";
inline constexpr std::string_view data_norv_area_shape = "data-norv-area-shape";
inline constexpr std::string_view data_norv_text = "data-norv-text";
inline constexpr std::string_view data_norv_para = "data-norv-para";
inline constexpr std::string_view data_norv_para_engine = "data-norv-para-engine";
inline constexpr std::string_view data_norv_charstyles = "data-norv-charstyles";
inline constexpr std::string_view data_norv_align = "data-norv-align";
inline constexpr std::string_view data_norv_indent_left = "data-norv-indent-left";
inline constexpr std::string_view data_norv_indent_right = "data-norv-indent-right";
inline constexpr std::string_view data_norv_indent_first = "data-norv-indent-first";
inline constexpr std::string_view data_norv_space_before = "data-norv-space-before";
inline constexpr std::string_view data_norv_space_after = "data-norv-space-after";
inline constexpr std::string_view data_norv_hyphenate = "data-norv-hyphenate";
inline constexpr std::string_view data_norv_leading = "data-norv-leading";
inline constexpr std::string_view data_norv_tracking = "data-norv-tracking";
inline constexpr std::string_view data_norv_kerning = "data-norv-kerning";
inline constexpr std::string_view data_norv_baseline = "data-norv-baseline";
inline constexpr std::string_view data_norv_hscale = "data-norv-hscale";
inline constexpr std::string_view data_norv_vscale = "data-norv-vscale";
inline constexpr std::string_view data_norv_valign = "data-norv-valign";
inline constexpr std::string_view data_norv_inset = "data-norv-inset";
inline constexpr std::string_view data_norv_rows = "data-norv-rows";
inline constexpr std::string_view data_norv_rowspan = "data-norv-rowspan";
inline constexpr std::string_view data_norv_firstbaseline = "data-norv-firstbaseline";
inline constexpr std::string_view data_norv_thread_next = "data-norv-thread-next";
inline constexpr std::string_view data_norv_wrap_targets = "data-norv-wrap-targets";
inline constexpr std::string_view data_norv_wrap_text = "data-norv-wrap-text";
inline constexpr std::string_view data_norv_wrap_offset = "data-norv-wrap-offset";
inline constexpr std::string_view data_norv_tp_align = "data-norv-tp-align";
inline constexpr std::string_view data_norv_tp_effect = "data-norv-tp-effect";
inline constexpr std::string_view data_norv_tp_end = "data-norv-tp-end";
inline constexpr std::string_view data_norv_tp_flip = "data-norv-tp-flip";

// Paint and effects.
inline constexpr std::string_view data_norv_gradient_type = "data-norv-gradient-type";
inline constexpr std::string_view data_norv_conical = "data-norv-conical";
inline constexpr std::string_view data_norv_sweep = "data-norv-sweep";
inline constexpr std::string_view data_norv_mesh = "data-norv-mesh";
inline constexpr std::string_view data_norv_mesh_shape = "data-norv-mesh-shape";
inline constexpr std::string_view data_norv_blend = "data-norv-blend";
inline constexpr std::string_view data_norv_knockout = "data-norv-knockout";
inline constexpr std::string_view data_knockout = "data-knockout";  // older name
inline constexpr std::string_view data_norv_stroke_align = "data-norv-stroke-align";
inline constexpr std::string_view data_norv_marker_scale = "data-norv-marker-scale";
inline constexpr std::string_view data_norv_mask = "data-norv-mask";
inline constexpr std::string_view data_norv_imgfx = "data-norv-imgfx";
inline constexpr std::string_view data_norv_sksl = "data-norv-sksl";
inline constexpr std::string_view data_norv_sksl_shadow = "data-norv-sksl-shadow";
inline constexpr std::string_view data_norv_sksl_highlight = "data-norv-sksl-highlight";
inline constexpr std::string_view data_norv_sksl_ink = "data-norv-sksl-ink";
inline constexpr std::string_view data_norv_sksl_amount = "data-norv-sksl-amount";
inline constexpr std::string_view data_norv_sksl_seed = "data-norv-sksl-seed";
inline constexpr std::string_view data_norv_sksl_cell = "data-norv-sksl-cell";
inline constexpr std::string_view data_norv_sksl_angle = "data-norv-sksl-angle";

// Brushes, hatches and blends.
inline constexpr std::string_view data_norv_brush_spine = "data-norv-brush-spine";
inline constexpr std::string_view data_norv_brush_id = "data-norv-brush-id";
inline constexpr std::string_view data_norv_brush_def = "data-norv-brush-def";
inline constexpr std::string_view data_norv_hatch_src = "data-norv-hatch-src";
inline constexpr std::string_view data_norv_hatch_id = "data-norv-hatch-id";
inline constexpr std::string_view data_norv_hatch_def = "data-norv-hatch-def";
inline constexpr std::string_view data_norv_hatch_eo = "data-norv-hatch-eo";
inline constexpr std::string_view data_norv_blendobj = "data-norv-blendobj";
inline constexpr std::string_view data_norv_blendobj_step = "data-norv-blendobj-step";
inline constexpr std::string_view data_norv_blendobj_steps = "data-norv-blendobj-steps";

// se: attributes and elements of the web editor's namespace.
inline constexpr std::string_view se_title = "se:title";
inline constexpr std::string_view se_swatches = "se:swatches";
inline constexpr std::string_view se_swatch_tombs = "se:swatch-tombs";
inline constexpr std::string_view se_fill_swatch = "se:fill-swatch";
inline constexpr std::string_view se_stroke_swatch = "se:stroke-swatch";
inline constexpr std::string_view se_link_href = "se:link-href";
inline constexpr std::string_view se_link_name = "se:link-name";
inline constexpr std::string_view se_orig_href = "se:orig-href";
inline constexpr std::string_view se_preview_scaled = "se:preview-scaled";
inline constexpr std::string_view xmlns_se = "xmlns:se";

}  // namespace vocab

// ---------------------------------------------------------------------------
// Node keys (data-norv-nid)
// ---------------------------------------------------------------------------
//
// A node key names an element across the native tree and the mirrored copy
// other components keep. It is a decimal integer in the markup, unrelated to
// the in-memory `Node::nid`, and it never reaches saved files.

// The element's key, when it has a data-norv-nid attribute holding a plain
// decimal number (no sign, no blanks, fits in 64 bits).
std::optional<std::uint64_t> node_key(const Node& element);
// Largest key in the subtree (0 when none); a seeding counter starts above it.
std::uint64_t max_node_key(const Node& root);

// Whether the seeding pass gives a key to an element without one: any element
// with a non-empty "id"; outside defs also the drawable and grouping kinds
// (path, rect, circle, ellipse, line, polyline, polygon, text, tspan, image,
// use, g, a).
bool wants_node_key(const Node& element, bool inside_defs);

// Seeding pass: gives every element that wants a key and has none the value
// `next_key` (then increments it), as a new dirty attribute. Returns the
// number of keys assigned.
std::size_t seed_node_keys(Node& root, std::uint64_t& next_key);
// Deduplication pass: an element whose key text repeats one seen earlier in
// document order gets `next_key` (then incremented), written dirty. Returns
// the number of keys rewritten.
std::size_t dedupe_node_keys(Node& root, std::uint64_t& next_key);
// Removes every data-norv-nid attribute of the subtree (for the copy that is
// saved). Returns the number removed.
std::size_t strip_node_keys(Node& root);

}  // namespace svgscene
