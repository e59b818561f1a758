#pragma once
// Guides: straight reference lines kept in the document as `line` elements
// marked by data-norv-guide ("v": constant x, "h": constant y) inside one
// locked layer, the guides layer. Every command is one undo step; none
// produces an error text (failure is false or 0).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

// Adds a guide at `coord` to the guides layer (created above all layers when
// missing, in the same step). Returns the guide's node id; 0 for a code other
// than "v" or "h" or without a root svg.
std::uint64_t create_guide(Scene& scene, std::string_view code, const IdGenerator& next_id, double coord, double width,
                           double height);

// Moves the guide to `coord` rounded to a whole number (halves away from
// zero). False when the node is no guide or already there.
bool move_guide(Scene& scene, std::uint64_t nid, double coord);

// Turns lines, rectangles and shapes with geometry into guides along their
// edges and removes them; returns how many objects became guides.
std::uint32_t make_guides(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                          double width, double height);

// Removes every guide anywhere in the document; the guides layer stays.
bool guide_clear(Scene& scene);

// The orientation code and position of a guide; false for any other node.
bool guide_info(const Scene& scene, std::uint64_t nid, std::string& code, double& position);

Node* find_guides_layer(Scene& scene);
const Node* find_guides_layer(const Scene& scene);

// A detached guides layer (id norv_guides_layer, locked, titled "Guides").
Node make_guides_layer();
// A detached guide line reaching 100000 units beyond the page both ways.
Node make_guide_line(std::string_view code, std::string_view id, double coord, double width, double height);

}  // namespace svgscene
