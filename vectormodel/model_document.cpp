// Document I/O of the master model: loading the master scene, ingesting a
// document for the layers palette, round trips and the two serialisations.
#include <algorithm>
#include <memory>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/paint/mesh_previews.h"
#include "scene/path/edit_path.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "util/serial_queue.h"

namespace vectormodel {

using svgscene::Node;

namespace {

// Prepares a copy of the tree for writing to a file: node keys are program
// state, not document content, and path data is written in its compact
// relative form. A `d` that does not read keeps its text.
void prepare_for_save(Node& root) {
  std::vector<svgscene::Attr*> paths;
  svgscene::walk_preorder(root, [&](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    std::erase_if(n.attrs, [](const svgscene::Attr& a) { return a.name == kNidAttr; });
    for (svgscene::Attr& a : n.attrs)
      if (svgscene::local_name(a.name) == "d" && a.has_value && !a.value.empty()) paths.push_back(&a);
    return true;
  });
  // Rewriting path data is most of a large drawing's save: each attribute
  // is independent, so they are rewritten across the cores.
  auto compact = [&](std::size_t i) {
    svgscene::Attr& a = *paths[i];
    std::string rel = svgscene::compact_path_d(a.value);
    if (rel.empty()) return;
    a.value = std::move(rel);
    a.raw.clear();
    a.dirty = true;
  };
  constexpr std::size_t kChunk = 256;
  if (paths.size() <= kChunk) {
    for (std::size_t i = 0; i < paths.size(); ++i) compact(i);
    return;
  }
  kb::parallel_for((paths.size() + kChunk - 1) / kChunk, [&](std::size_t chunk) {
    const std::size_t end = std::min(paths.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk; i < end; ++i) compact(i);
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
