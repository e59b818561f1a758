#pragma once
// Align and distribute: moving objects so that an edge or centre lines up
// with a reference box, or so that three or more are evenly spaced. Objects
// are measured by their visual bounds, the world-space box of what they
// paint, stroke included. Each command is one undo step labelled "position".
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/core/stroke_ink.h"
#include "scene/core/transaction.h"

namespace svgscene {

// One unit that moves as a whole, measured by the union of its members'
// bounds (members without bounds included in the move).
struct BoundsGroup {
  std::vector<std::uint64_t> members;
  Rect bounds;
};

// Align codes: which edge or centre lines up.
inline constexpr int align_left = 0;
inline constexpr int align_center = 1;
inline constexpr int align_right = 2;
inline constexpr int align_top = 3;
inline constexpr int align_middle = 4;
inline constexpr int align_bottom = 5;

// Reference kinds: the box everything aligns to.
inline constexpr int align_to_selection = 0;
inline constexpr int align_to_page = 1;
inline constexpr int align_to_smallest = 2;
inline constexpr int align_to_largest = 3;

// Distribute types: 0 to 5 space the keys xmin, x centre, xmax, ymin,
// y centre, ymax evenly; 6 and 7 make equal horizontal / vertical gaps.
inline constexpr int distribute_h_gap = 6;
inline constexpr int distribute_v_gap = 7;

// "l" "c" "r" "t" "m" "b"; none for any other text.
std::optional<int> align_code_from_letter(std::string_view letter);
// "page" 1, "smallest" 2, "largest" 3, anything else (absent, "selected") 0.
int reference_kind_from_word(std::string_view word);
// "hl" "hc" "hr" "vt" "vm" "vb" "hg" "vg"; none for any other word.
std::optional<int> distribute_type_from_word(std::string_view word);

// The page box of the root svg: its viewBox when that reads as four numbers
// with positive width and height, else (0, 0, width, height); all zero
// without a root svg.
Rect page_rect(const Scene& scene);

// norvStrokeInkOutset (how far a stroke paints beyond the geometry) comes
// from scene/core/stroke_ink.h.

// World box of what the node paints, stroke included, children united in;
// definitions (defs, gradients, patterns, clipPath, filters) paint nothing.
Rect visual_bounds(const Scene& scene, const Node& node);
Rect visual_bounds_of(const Scene& scene, std::uint64_t nid);
// World box of the node's own geometry: no stroke, no text, no children.
Rect world_shape_bounds(const Scene& scene, std::uint64_t nid);

// One group per id.
std::vector<std::vector<std::uint64_t>> singleton_groups(const std::vector<std::uint64_t>& nids);
// Groups that keep area texts with their frames: each id, in order, with its
// partner (the frame named by a text's data-norv-area-shape, or the text
// named by a frame's data-norv-area-text); an id already placed starts no
// group of its own.
std::vector<std::vector<std::uint64_t>> area_text_groups(const Scene& scene, const std::vector<std::uint64_t>& nids);

// Moves one node by the world offset: its geometry rewritten where it can
// be, through `transform` where it cannot.
void move_node_by(Scene& scene, Transaction& tx, std::uint64_t nid, double dx, double dy);

// True when something moved (one undo step "position"); false and no step
// when there is nothing to measure or everything is already in place.
bool align_groups(Scene& scene, const std::vector<std::vector<std::uint64_t>>& groups, int code, int reference,
                  double page_xmin, double page_ymin, double page_xmax, double page_ymax);
bool align_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, int code, int reference, double page_xmin,
                 double page_ymin, double page_xmax, double page_ymax);
// Needs three or more measurable groups; the outermost two stay.
bool distribute_groups(Scene& scene, const std::vector<std::vector<std::uint64_t>>& groups, int type);
bool distribute_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, int type);

}  // namespace svgscene
