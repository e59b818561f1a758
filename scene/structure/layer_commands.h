#pragma once
// Layer commands: each one undo step under its own label. Preconditions that
// do not hold give false (or 0) before anything is changed.
//
// The guides layer is a layer like any other for listing, but merging all
// layers, reversing them and the "keep one layer" rule of deleting leave it
// alone: it stays where it is, on top of the drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

// A new top layer; its id is the name with blanks as "_", made unique with a
// "_2", "_3", ... suffix when an element already uses it. Returns its node id.
std::uint64_t create_layer(Scene& scene, std::string_view name);
// Refused when no other layer than the guides layer would remain.
bool delete_layer(Scene& scene, std::uint64_t layer);
bool rename_layer(Scene& scene, std::uint64_t layer, std::string_view name);
bool set_layer_visible(Scene& scene, std::uint64_t layer, bool visible);
bool set_layer_locked(Scene& scene, std::uint64_t layer, bool locked);
// Restacks the layer to list position `position` (0 = bottom).
bool move_layer(Scene& scene, std::uint64_t layer, std::size_t position);
bool move_elements_to_layer(Scene& scene, const std::vector<std::uint64_t>& nids, std::uint64_t layer);
bool set_layer_color(Scene& scene, std::uint64_t layer, std::string_view color);
bool set_layer_options(Scene& scene, std::uint64_t layer, std::string_view name, std::string_view color,
                       bool visible, std::optional<bool> locked);
// Element nodes in the layer's content (its title excluded).
std::size_t count_layer_elements(const Scene& scene, std::uint64_t layer);
// A copy of the layer's element content in a new plain layer directly above
// it; copies take `fresh_ids` in post-order. Returns the new layer's node id.
std::uint64_t duplicate_layer(Scene& scene, std::uint64_t layer, std::string_view name,
                              const std::vector<std::string>& fresh_ids);
bool merge_layer_down(Scene& scene, std::uint64_t layer);
bool merge_all_layers(Scene& scene);
bool reverse_layers(Scene& scene);

// Post-order re-identification of a copied subtree: node ids cleared,
// data-norv-pivot dropped, element `id`s taken from `fresh_ids[k++]` while
// they last.
void reassign_copy_ids(Node& copy, const std::vector<std::string>& fresh_ids, std::size_t& k);

// Searches `start`'s subtree for `nid`; the parent and the child's position.
Node* find_parent_with_index(Node& start, std::uint64_t nid, std::size_t& index);

}  // namespace svgscene
