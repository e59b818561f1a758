#pragma once
// Brush, pattern and hatch definitions as the palettes exchange them (JSON
// text), shared by the brush operations, the pattern and hatch definitions
// and the freehand pencil: reading a brush definition into the record the
// brush engine stamps with, the box of a piece of art, the form in which a
// definition is stored on the objects it made, and the definition JSON of a
// list of objects. Not for callers outside vectormodel/ and tests/vectormodel/.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/brush_stamp.h"

namespace vectormodel {

// Definitions handed out for "defs" stop growing at this many bytes.
inline constexpr std::size_t kNorvDefsByteLimit = 262144;

// Reads every brush key except "markup", "id", "spacing", "scale", "follow"
// and the box keys into `def`, which keeps its value for a missing key or a
// key of the wrong JSON type; "markups" is appended to what `def` holds.
// Does nothing unless `json` is an object.
void norv_parse_brush_def(const nlohmann::json& json, svgscene::BrushDef& def);

// The box "x", "y", "w", "h" give: only when "w" and "h" are both numbers
// and at least one is above 0 ("x" and "y" count as 0 when absent or not
// numbers); the rectangle spanned by (x, y) and (x + w, y + h). Empty
// otherwise.
svgscene::Rect norv_json_art_box(const nlohmann::json& json);

// The box of the art in a markup text, in the art's own coordinates: every
// shape's geometry mapped through the transforms above it; `use` elements
// count as their width and height or as what they refer to in `scene`.
// Text, images and strokes add nothing; empty when nothing has geometry.
svgscene::Rect norv_markup_bounds(const svgscene::Scene& scene, std::string_view markup);

// The definition as stored on the objects it made: the JSON object with
// "x", "y", "w", "h" set to the box (when the box is not empty), every other
// key kept, written compactly with sorted keys and each "/" escaped as
// "\/". Empty when the text is empty, is not a JSON object or cannot be
// written (text that is not UTF-8).
std::string norv_def_json_with_box(std::string_view json, const svgscene::Rect& box);

// The definition JSON of the nodes, in list order: "markup" (their texts
// without node keys, concatenated), "markups" (each text), "defs" (the
// definitions the markup references), the box "x", "y", "w", "h" (world
// bounds of the nodes, else the markup's own bounds, else zeros) and
// "count" (the number of ids, missing nodes included). None when no node
// yields any text or the JSON cannot be written.
std::optional<std::string> norv_definition_json(const svgscene::Scene& scene, const std::vector<std::uint64_t>& nids);

// Whether the node's class attribute holds `token` as a whole word
// separated by white space.
bool norv_has_class_token(const svgscene::Node& node, std::string_view token);

// A brush stroke: its class holds "norv-brush-stroke" and its spine is not
// empty. Fills `info` when it is one.
bool norv_is_brush_stroke(const svgscene::Node& node, svgscene::BrushSpineInfo& info);

// The drawing speed along a pencil stroke for brushes that follow it:
// positions (arc length over the whole length, first exactly 0 and last
// exactly 1) and speeds (zoom times distance over time between neighbouring
// points, 900 screen units per time unit being the full speed 1, clamped
// to 0..1). Empty with fewer than two timed points or no length.
svgscene::VelocityProfile norv_speed_profile(const std::vector<svgscene::Point>& points,
                                             const std::optional<std::vector<double>>& times, double zoom);

// A JSON object parsed from the text; none for empty text, malformed JSON or
// any other JSON value.
std::optional<nlohmann::json> norv_parse_json_object(std::string_view text);

// The non-empty string under `key`, or none.
std::optional<std::string> norv_json_nonempty_string(const nlohmann::json& json, std::string_view key);

}  // namespace vectormodel
