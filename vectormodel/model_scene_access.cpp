// Scene access and selection queries: the master scene for the canvas and
// the script host, the photo paths scene registration, the scene that holds
// a list of keys, the selection's keys and the selection panel report.
#include "scene/paint/appearance_report.h"
#include "util/string_ext.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

bool holds_any_key(const svgscene::Scene& scene, const Keys& keys) {
  for (const std::string& k : keys)
    if (!k.empty() && norv_node_id_for_key(scene.root(), k) != 0) return true;
  return false;
}

}  // namespace

void NorvSkiaModel::setPhotoTextSceneOpaquePtr(std::weak_ptr<svgscene::Scene> scene) {
  _st->doc.photoTextScene = std::move(scene);
}

svgscene::Scene* NorvSkiaModel::norvTextSceneForNids(const Keys& keys) const {
  return no_throw(static_cast<svgscene::Scene*>(nullptr), [&]() -> svgscene::Scene* {
    if (_st->doc.master && holds_any_key(*_st->doc.master, keys)) return _st->doc.master.get();
    // A registration whose scene is gone is as good as none.
    if (const std::shared_ptr<svgscene::Scene> photo = _st->doc.photoTextScene.lock())
      if (holds_any_key(*photo, keys)) return photo.get();
    return _st->doc.master.get();
  });
}

Keys NorvSkiaModel::masterSelectionNids() const {
  return no_throw(Keys{}, [&] {
    Keys out;
    if (!_st->doc.master) return out;
    for (const std::uint64_t nid : _st->doc.master->selection_) {
      const svgscene::Node* n = svgscene::find_node(_st->doc.master->root(), nid);
      if (!n) continue;
      const auto& key = svgscene::get_attr(*n, kNidAttr);
      if (key.empty()) continue;
      out.push_back(kb::is_valid_utf8(key) ? key.str() : std::string{});
    }
    return out;
  });
}

NodeIds NorvSkiaModel::masterNodeIdsForNids(const Keys& keys) const {
  return no_throw(NodeIds{}, [&] {
    if (!_st->doc.master || keys.empty()) return NodeIds{};
    return norv_nids_from_keys(*_st->doc.master, keys);
  });
}

std::optional<std::string> NorvSkiaModel::selectedPanelJSONWithPathEdit(bool pathEdit) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    return svgscene::selected_panel_json(_st->doc.master->root(), _st->doc.master->selection_, pathEdit);
  });
}

std::optional<std::string> NorvSkiaModel::selectedPanelJSONForNids(const Keys& keys, bool pathEdit) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    return svgscene::selected_panel_json(_st->doc.master->root(), norv_nids_from_keys(*_st->doc.master, keys), pathEdit);
  });
}

}  // namespace vectormodel
