#pragma once
// Element lookups, area-text partners and selectability of the master model
// (model_lookup.cpp).
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "vectormodel/norv_skia_model.h"

namespace svgscene {
class Scene;
}  // namespace svgscene

namespace vectormodel {

// ---------------------------------------------------------------------------
// Element lookups, area-text partners and selectability (model_lookup.cpp)
// ---------------------------------------------------------------------------

// The first element of the subtree (start included, pre-order) whose "id"
// equals `id` byte for byte; null when none. Finds elements inside defs.
const svgscene::Node* norv_element_by_id(const svgscene::Node& start, std::string_view id);
// Node id of the element with that id among the objects a user could select
// (unselectable elements and their subtrees are skipped; `isStart` exempts
// the node the search began at); 0 when not found.
std::uint64_t norv_find_selectable_by_id(const svgscene::Node& node, std::string_view id, bool isStart);
// The partner named by `element`'s link attribute ("data-norv-area-shape" or
// "data-norv-area-text") when the link is accepted; null otherwise.
const svgscene::Node* norv_area_partner(const svgscene::Scene& scene, const svgscene::Node& element,
                                        std::string_view linkAttr);
// The area-text partner of a text or frame rect; null for anything else.
const svgscene::Node* norvAreaPartnerOf(const svgscene::Scene& scene, const svgscene::Node& node);
// The ids widened by their area-text partners, frame before text, no
// duplicates; ids that name no node stay.
NodeIds norv_with_area_partners(const svgscene::Scene& scene, const NodeIds& nids);
// The ids grouped into units that move as one (an object and its partner).
std::vector<NodeIds> norv_area_units(const svgscene::Scene& scene, const NodeIds& nids);
// Whether bulk selections may pick the node.
bool norvIsSelectable(const svgscene::Node& node);

}  // namespace vectormodel
