// Ruler guides of the master model: guides are `line` elements in the
// locked guides layer, so they are saved with the document and undone like
// any edit. Each operation runs one guide command of the scene engine, which
// labels and commits its own step.
#include <cstdint>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/guides.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Page size new guides reach beyond: the root's numeric width and height,
// 640 by 480 where one is absent or not a number.
void guide_page_size(const svgscene::Node& svg, double& width, double& height) {
  width = svgscene::attr_number(svg, "width", 640);
  height = svgscene::attr_number(svg, "height", 480);
}

}  // namespace

bool NorvSkiaModel::masterCreateGuide(const std::optional<std::string>& orientation, double coord) {
  // Only "v" and "h" make guides; anything else leaves an open preview alone.
  if (!orientation || (*orientation != "v" && *orientation != "h")) return false;
  return no_throw(false, [&] {
    if (!_st->doc.master || svgscene::scene_svg_root(*_st->doc.master) == nullptr) return false;
    svgscene::Scene* scene = beginEdit();
    const svgscene::Node* svg = scene == nullptr ? nullptr : svgscene::scene_svg_root(*scene);
    if (svg == nullptr) return false;
    double width = 0;
    double height = 0;
    guide_page_size(*svg, width, height);
    return svgscene::create_guide(*scene, *orientation, norv_id_generator(*scene), coord, width, height) != 0;
  });
}

bool NorvSkiaModel::masterMoveGuideId(const std::optional<std::string>& elementId, double coord) {
  if (!elementId) return false;
  return no_throw(false, [&] {
    if (!_st->doc.master || norv_nid_for_id(_st->doc.master->root(), *elementId) == 0) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // The first element in document order with that id; found again, since
    // ending a preview may have removed what it had made.
    const std::uint64_t nid = norv_nid_for_id(scene->root(), *elementId);
    return nid != 0 && svgscene::move_guide(*scene, nid, coord);
  });
}

std::int64_t NorvSkiaModel::masterMakeGuidesFromSelection(const Keys& keys) {
  return no_throw(std::int64_t{0}, [&]() -> std::int64_t {
    if (!_st->doc.master || norv_nids_from_keys(*_st->doc.master, keys).empty()) return 0;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return 0;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    const svgscene::Node* svg = svgscene::scene_svg_root(*scene);
    if (nids.empty() || svg == nullptr) return 0;
    double width = 0;
    double height = 0;
    guide_page_size(*svg, width, height);
    return svgscene::make_guides(*scene, nids, norv_id_generator(*scene), width, height);
  });
}

bool NorvSkiaModel::masterClearGuides() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    return scene != nullptr && svgscene::guide_clear(*scene);
  });
}

}  // namespace vectormodel
