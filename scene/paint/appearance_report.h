#pragma once
// The selection appearance report: one JSON text describing the appearance
// and geometry of the selected objects (opacity, blur, blend, knockout,
// stroke settings, paint servers, frames, text), read by the palettes. It
// reads the scene and changes nothing.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/paint/json_text.h"  // write_json_string_utf8

namespace svgscene {

// The report for the objects named by `nids` (ids that name no element are
// skipped). `path_edit` marks that the canvas edits the object's path.
std::string selected_panel_json(const Node& root, const std::vector<std::uint64_t>& nids, bool path_edit);

// {"x":..,"y":..,"width":..,"height":..}; an empty rect has zero size.
void write_rect_json(std::ostream& out, const Rect& r);

const Node* find_element_by_nid(const Node& root, std::uint64_t nid);
std::string attr_trimmed_lower(const Node& node, std::string_view name);
bool attr_mixed(const std::vector<const Node*>& objects, std::string_view name);
Rect transform_rect(const Rect& r, const Mat3& m);
Rect element_frame(const Node& root, const Node& object);
void write_element_json(std::ostream& out, const Node& object);
std::string element_text_content(const Node& object);

double panel_opacity_percent(const Node& object);
double blur_std_deviation(const Node& root, const Node& object);
double first_blur_deviation(const Node& element);
std::string panel_blend_mode(const Node& object);
bool panel_knockout(const Node& object);
std::string panel_stroke_dasharray(const Node& object);
std::string panel_stroke_linecap(const Node& object);
std::string panel_stroke_linejoin(const Node& object);
std::string panel_stroke_align(const Node& object);
bool panel_stroke_closed(const Node& object);
bool text_fill_mixed(const Node& object);

}  // namespace svgscene
