// Pattern and hatch definitions of the master model, and hatches laid over
// shapes. A pattern definition is made in a scratch copy of the document,
// where symbol instances are expanded and text is turned into outlines, so
// the pattern art stands on its own and the document itself never changes.
// Building and removing hatch groups is the hatch engine's work; this file
// reads the palette's JSON, gathers the outlines and boxes of the targets and
// turns the results into keys.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/effects/motif_hatch.h"
#include "scene/structure/break_link.h"
#include "scene/structure/create_outlines.h"
#include "vectormodel/brush_ops.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using nlohmann::json;
using svgscene::Node;

namespace {

// Symbol instances nested deeper than this many levels stay `use` elements.
constexpr int kSymbolExpansionPasses = 4;

// Appends the node ids of every `use` element of the subtree, the node
// itself first, depth first in document order.
void norv_collect_use_nids(const Node& node, std::vector<std::uint64_t>& out) {
  svgscene::walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element() && svgscene::local_name(n.name) == "use") out.push_back(n.nid);
    return true;
  });
}

// The list after an edit of the scene: the old ids still present, then the
// result ids not inside one of them, sorted into document order without
// repeats.
std::vector<std::uint64_t> norv_merge_in_document_order(const svgscene::Scene& scene,
                                                        const std::vector<std::uint64_t>& old_ids,
                                                        const std::vector<std::uint64_t>& result_ids) {
  const Node& root = scene.root();
  std::unordered_map<std::uint64_t, std::size_t> order;
  std::size_t position = 0;
  for (const Node& top : root.children) {
    svgscene::walk_preorder(top, [&](const Node& n, std::size_t) {
      order.emplace(n.nid, position++);
      return true;
    });
  }
  std::vector<std::uint64_t> list;
  for (const std::uint64_t id : old_ids)
    if (order.count(id) != 0) list.push_back(id);
  for (const std::uint64_t id : result_ids) {
    if (order.count(id) == 0) continue;
    const bool inside = std::any_of(list.begin(), list.end(), [&](std::uint64_t holder) {
      if (holder == id) return false;
      const Node* h = svgscene::find_node(root, holder);
      return h != nullptr && svgscene::find_node(*h, id) != nullptr;
    });
    if (!inside) list.push_back(id);
  }
  std::sort(list.begin(), list.end(), [&](std::uint64_t a, std::uint64_t b) { return order[a] < order[b]; });
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool read_pattern_number(const json& object, const char* key, double& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

// A target for a shape: its outline in its parent's coordinates, or none
// when it has no usable geometry.
std::optional<svgscene::HatchTarget> shape_target(const Node& node, const std::string& hatch_id,
                                                  const std::string& stored) {
  svgscene::PathData geometry;
  const std::string_view name = svgscene::local_name(node.name);
  if (name == "path") {
    geometry = svgscene::parse_path_data(svgscene::get_attr(node, "d"));
  } else if (name == "g" || name == "text" || name == "image" || name == "use") {
    return std::nullopt;
  } else {
    geometry = svgscene::shape_path_data(node);
  }
  const svgscene::Mat3 m = svgscene::node_transform(node);
  if (!svgscene::is_identity(m)) svgscene::transform_path(geometry, m);
  const std::string outline = svgscene::path_data_to_string(geometry);
  if (outline.empty()) return std::nullopt;
  const svgscene::Rect box = svgscene::path_bbox(geometry);
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return std::nullopt;
  const bool even_odd = norv_attr_or_style(node, "fill-rule") == "evenodd";
  svgscene::HatchTarget t;
  t.nid = node.nid;
  t.replace = false;
  t.outline = outline;
  t.rect = {box.xmin, box.ymin, box.xmax - box.xmin, box.ymax - box.ymin};
  t.info = {outline, hatch_id, stored, even_odd, std::string()};
  return t;
}

// A target that renews a hatch group from its stored outline.
std::optional<svgscene::HatchTarget> group_target(const Node& node, const std::string& hatch_id,
                                                  const std::string& stored) {
  svgscene::HatchInfo old;
  if (!svgscene::read_hatch_info(node, old)) return std::nullopt;
  const svgscene::Rect box = svgscene::path_bbox(svgscene::parse_path_data(old.src));
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return std::nullopt;
  svgscene::HatchTarget t;
  t.nid = node.nid;
  t.replace = true;
  t.outline = old.src;
  t.rect = {box.xmin, box.ymin, box.xmax - box.xmin, box.ymax - box.ymin};
  t.info = {old.src, hatch_id, stored, old.even_odd, old.element_id};
  return t;
}

}  // namespace

std::optional<std::string> NorvSkiaModel::masterDefinePatternJSON(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    NodeIds list = norv_nids_from_keys(*_st->doc.master, keys);
    if (list.empty()) list = _st->doc.master->selection_;
    if (list.empty()) return std::nullopt;

    // The copy keeps the node ids, so the list names the same objects there.
    svgscene::Scene scratch{svgscene::Document(_st->doc.master->document())};
    for (int pass = 0; pass < kSymbolExpansionPasses; ++pass) {
      std::vector<std::uint64_t> uses;
      for (const std::uint64_t nid : list)
        if (const Node* node = svgscene::find_node(scratch.root(), nid)) norv_collect_use_nids(*node, uses);
      if (uses.empty()) break;
      const svgscene::CommandResult expanded = svgscene::break_link_to_symbol(scratch, uses);
      if (!expanded.ok || expanded.nids.empty()) break;
      list = norv_merge_in_document_order(scratch, list, expanded.nids);
    }
    const auto ids = std::make_shared<svgscene::IdAllocator>(scratch);
    const svgscene::CommandResult outlined = svgscene::create_outlines(scratch, list, [ids] { return ids->next(); });
    if (outlined.ok && !outlined.nids.empty()) list = norv_merge_in_document_order(scratch, list, outlined.nids);
    if (list.empty()) return std::nullopt;
    return norv_definition_json(scratch, list);
  });
}

std::optional<std::string> NorvSkiaModel::masterDefineHatchJSON(const Keys& keys) const {
  return masterDefineBrushJSON(keys);
}

std::optional<Keys> NorvSkiaModel::masterApplyHatchToSelection(const Keys& keys,
                                                               const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const std::optional<json> object = norv_parse_json_object(*text);
    if (!object) return std::nullopt;
    const std::optional<std::string> markup = norv_json_nonempty_string(*object, "markup");
    if (!markup) return std::nullopt;
    svgscene::HatchDef def;
    def.markup = *markup;
    if (const auto it = object->find("markups"); it != object->end() && it->is_array()) {
      for (const json& item : *it)
        if (item.is_string() && !item.get_ref<const std::string&>().empty())
          def.markups.push_back(item.get<std::string>());
    }
    read_pattern_number(*object, "spacing", def.spacing);
    read_pattern_number(*object, "scale", def.scale);
    read_pattern_number(*object, "angle", def.angle);
    std::string hatch_id;
    if (const auto it = object->find("id"); it != object->end() && it->is_string()) hatch_id = it->get<std::string>();

    svgscene::Rect art = norv_markup_bounds(*_st->doc.master, *markup);
    if (art.empty()) art = norv_json_art_box(*object);
    if (art.empty() || (art.xmax - art.xmin <= 0 && art.ymax - art.ymin <= 0)) return std::nullopt;
    const svgscene::HatchRect motif{art.xmin, art.ymin, art.xmax - art.xmin, art.ymax - art.ymin};
    const std::string stored = norv_def_json_with_box(*text, art);

    // Keys are checked on the committed scene before an open preview ends.
    if (norv_nids_from_keys(*_st->doc.master, keys).empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    std::vector<svgscene::HatchTarget> targets;
    for (const std::uint64_t nid : norv_nids_from_keys(*scene, keys)) {
      const Node* node = svgscene::find_node(scene->root(), nid);
      if (node == nullptr || !node->is_element()) continue;
      // A hatch group whose outline cannot be read counts as an ordinary
      // object (a group, which has no outline of its own).
      svgscene::HatchInfo info;
      const bool renew = svgscene::is_hatch_group(*node) && svgscene::read_hatch_info(*node, info);
      std::optional<svgscene::HatchTarget> target =
          renew ? group_target(*node, hatch_id, stored) : shape_target(*node, hatch_id, stored);
      if (target) targets.push_back(std::move(*target));
    }
    if (targets.empty()) return std::nullopt;
    const svgscene::HatchApplyResult result =
        svgscene::apply_hatch(*scene, targets, motif, def, norv_id_generator(*scene), std::string());
    if (!result.ok || result.nids.empty()) return std::nullopt;
    return norv_keys_from_nids(*scene, result.nids);
  });
}

std::optional<Keys> NorvSkiaModel::masterRemoveHatchFromSelection(const Keys& keys) {
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (_st->doc.master == nullptr) return std::nullopt;
    auto hatch_groups = [&](const svgscene::Scene& scene) {
      NodeIds groups;
      for (const std::uint64_t nid : norv_nids_from_keys(scene, keys)) {
        const Node* node = svgscene::find_node(scene.root(), nid);
        if (node != nullptr && svgscene::is_hatch_group(*node)) groups.push_back(nid);
      }
      return groups;
    };
    if (hatch_groups(*_st->doc.master).empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const NodeIds groups = hatch_groups(*scene);
    if (groups.empty()) return std::nullopt;
    const svgscene::CommandResult removed = svgscene::remove_hatch(*scene, groups, std::string());
    if (!removed.ok) return std::nullopt;
    return norv_keys_from_nids(*scene, removed.nids);
  });
}

std::optional<std::string> NorvSkiaModel::masterHatchDefForSelection(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return std::nullopt;
    std::optional<std::string> common;
    for (const std::uint64_t nid : nids) {
      const Node* node = svgscene::find_node(_st->doc.master->root(), nid);
      svgscene::HatchInfo info;
      if (node == nullptr || !svgscene::is_hatch_group(*node) || !svgscene::read_hatch_info(*node, info) ||
          info.definition.empty())
        return std::nullopt;
      if (!common) common = info.definition;
      else if (*common != info.definition) return std::nullopt;
    }
    return norv_text_result(std::move(*common));
  });
}

}  // namespace vectormodel
