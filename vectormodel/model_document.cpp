// Document I/O of the master model: loading the master scene, ingesting a
// document for the layers palette, round trips and the two serialisations.
#include <memory>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/paint/mesh_previews.h"
#include "scene/path/edit_path.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;

namespace {

// Prepares a copy of the tree for writing to a file: node keys are program
// state, not document content, and path data is written in its compact
// relative form. A `d` that does not read keeps its text.
void prepare_for_save(Node& root) {
  svgscene::walk_preorder(root, [](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    std::erase_if(n.attrs, [](const svgscene::Attr& a) { return a.name == kNidAttr; });
    for (svgscene::Attr& a : n.attrs) {
      if (svgscene::local_name(a.name) != "d" || !a.has_value || a.value.empty()) continue;
      std::string rel = svgscene::compact_path_d(a.value);
      if (rel.empty()) continue;
      a.value = std::move(rel);
      a.raw.clear();
      a.dirty = true;
    }
    return true;
  });
}

}  // namespace

std::optional<std::string> NorvSkiaModel::roundTripSVG(const std::optional<std::string>& text) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!text) return std::nullopt;
    const svgscene::Document doc = svgscene::parse_document(*text);
    return norv_text_result(svgscene::serialize_document(doc));
  });
}

bool NorvSkiaModel::ingestSVG(const std::optional<std::string>& text) {
  return no_throw(false, [&] {
    if (!text) return false;
    _doc = std::make_unique<svgscene::Document>(svgscene::parse_document(*text));
    return true;
  });
}

// The new scene is built completely before it replaces the old one, so a
// failure part-way leaves the previous master scene as it was.
bool NorvSkiaModel::loadMasterSVG(const std::optional<std::string>& text) {
  return no_throw(false, [&] {
    if (!text) return false;
    endPreview();
    auto scene = std::make_unique<svgscene::Scene>(svgscene::parse_document(*text));
    svgscene::identify_layers(*scene, norv_id_generator(*scene));
    // Layer identification is part of loading, not something to undo.
    scene->resetUndo();
    scene->markClean();
    replaceMaster(std::move(scene));
    return true;
  });
}

void NorvSkiaModel::discardMaster() {
  no_throw_void([&] { replaceMaster(nullptr); });
}

std::optional<std::string> NorvSkiaModel::serializeMaster() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_master) return std::nullopt;
    return norv_text_result(svgscene::serialize_document(_master->document()));
  });
}

// A live preview is not part of the document: it is rolled back before the
// text to save is taken.
std::optional<std::string> NorvSkiaModel::serializeMasterForSave() {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    endPreview();
    if (!_master) return std::nullopt;
    svgscene::Document copy = _master->document();
    prepare_for_save(copy.root);
    return norv_text_result(svgscene::serialize_document(copy));
  });
}

std::optional<std::string> NorvSkiaModel::masterMeshPreviewsJSON() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_master) return std::nullopt;
    return norv_text_result(svgscene::mesh_previews_json(_master->root(), svgscene::mesh_preview_renderer()));
  });
}

}  // namespace vectormodel
