// Geometry reports of the master model: the box of the given objects in
// document coordinates, how far their strokes reach beyond their geometry,
// the rounded box of every element with an id (which the engine reads as a
// map from id to x, y, w, h), and the variation axes of a font family. None
// of them changes anything.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "scene/text/text_engine.h"
#include "vectormodel/model_helpers.h"
#include "util/caught_failure.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Members in the order the reports list them.
using Json = nlohmann::ordered_json;

// The element's geometry (or text) box carried into document coordinates,
// without the stroke: what the ink box is widened from.
svgscene::Rect world_geometry_box(const svgscene::Node& root, const svgscene::Node& element) {
  svgscene::Rect local;
  const svgscene::PathData pd = svgscene::shape_path_data(element);
  if (!pd.segs.empty()) local = svgscene::path_bbox(pd);
  if (local.empty()) {
    svgscene::Rect text_box;
    if (svgscene::text_bbox_by_provider(root, element, text_box)) local = text_box;
  }
  if (local.empty()) return {};
  const svgscene::Mat3 m = svgscene::accumulated_transform(root, element.nid);
  svgscene::Rect box;
  box.add_point(svgscene::map_point(m, {local.xmin, local.ymin}));
  box.add_point(svgscene::map_point(m, {local.xmax, local.ymin}));
  box.add_point(svgscene::map_point(m, {local.xmin, local.ymax}));
  box.add_point(svgscene::map_point(m, {local.xmax, local.ymax}));
  return box;
}

// Hundredths, halves away from zero.
// Compact JSON text; none when it cannot be written (invalid UTF-8).
std::optional<std::string> json_text(const Json& j) {
  try {
    return j.dump();
  } catch (const Json::exception&) {
    kb::log_caught_failure("writing a geometry report as JSON");
    return std::nullopt;
  }
}

// The four tag bytes, most significant first; NUL bytes are no characters.
std::string tag_text(std::uint32_t tag) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c != '\0') out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> NorvSkiaModel::masterSelectionPageBox(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    svgscene::Rect box;
    for (const std::uint64_t nid : norv_nids_from_keys(*_st->doc.master, keys))
      if (const svgscene::Node* n = _st->doc.master->findNode(nid)) box.add_rect(norv_element_world_bounds(_st->doc.master->root(), *n));
    if (box.empty()) return std::nullopt;
    Json j = Json::object();
    j["x"] = box.xmin;
    j["y"] = box.ymin;
    j["w"] = box.xmax - box.xmin;
    j["h"] = box.ymax - box.ymin;
    return json_text(j);
  });
}

std::optional<std::string> NorvSkiaModel::masterSelectionInkHalo(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    svgscene::Rect ink;
    svgscene::Rect geometry;
    for (const std::uint64_t nid : norv_nids_from_keys(*_st->doc.master, keys)) {
      const svgscene::Node* n = _st->doc.master->findNode(nid);
      if (n == nullptr) continue;
      ink.add_rect(norv_element_world_bounds(_st->doc.master->root(), *n));
      geometry.add_rect(world_geometry_box(_st->doc.master->root(), *n));
    }
    if (ink.empty() || geometry.empty()) return std::nullopt;
    Json j = Json::object();
    j["l"] = std::max(geometry.xmin - ink.xmin, 0.0);
    j["t"] = std::max(geometry.ymin - ink.ymin, 0.0);
    j["r"] = std::max(ink.xmax - geometry.xmax, 0.0);
    j["b"] = std::max(ink.ymax - geometry.ymax, 0.0);
    return json_text(j);
  });
}

std::optional<std::string> NorvSkiaModel::masterLayerBBoxesJSON() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    const svgscene::Scene& scene = *_st->doc.master;
    Json boxes = Json::object();
    // Pre-order over the whole tree; the guides layer and its guides are
    // no objects and are left out with everything inside.
    svgscene::search_preorder(scene.root(), [&](const svgscene::Node& n, const svgscene::Node*) {
      if (!n.is_element()) return svgscene::Visit::descend;
      const auto& id = svgscene::get_attr(n, "id");
      if (id == "norv_guides_layer") return svgscene::Visit::skip_children;
      if (!id.empty()) {
        const svgscene::Rect b = norv_subtree_world_bounds(scene, n);
        if (b.xmax > b.xmin && b.ymax > b.ymin)
          boxes[id] = Json::array({norv_round2(b.xmin), norv_round2(b.ymin), norv_round2(b.xmax - b.xmin), norv_round2(b.ymax - b.ymin)});
      }
      return svgscene::Visit::descend;
    });
    return json_text(boxes).value_or("{}");
  });
}

std::vector<Dict> NorvSkiaModel::fontVariationAxes(const std::optional<std::string>& family) {
  return no_throw(std::vector<Dict>{}, [&] {
    std::vector<Dict> out;
    if (!family || family->empty()) return out;
    std::lock_guard lock(norv_font_axes_mutex());
    svgscene::TextEngine& engine = norv_font_axes_engine();
    if (!engine.font_manager() || !engine.has_shaper()) return out;
    for (const svgscene::FontAxisInfo& axis : engine.variation_axes(*family, 400, 0)) {
      const std::string tag = tag_text(axis.tag);
      if (tag.size() != 4) continue;
      Dict record = Dict::object();
      record["tag"] = tag;
      record["min"] = axis.minimum;
      record["def"] = axis.def;
      record["max"] = axis.maximum;
      record["hidden"] = axis.hidden;
      out.push_back(std::move(record));
    }
    return out;
  });
}

}  // namespace vectormodel
