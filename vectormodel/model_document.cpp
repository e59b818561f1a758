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

// The text a save writes: node keys are program state, not document
// content, and path data is written in its compact relative form (a `d`
// that does not read keeps its text). It is written straight from the tree,
// which stays as it is: copying a large drawing to edit it for the save
// would cost more than writing it.
std::string save_text(const Node& root) {
  std::vector<const svgscene::Attr*> path_attrs;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return n.kind == svgscene::NodeKind::document;
    for (const svgscene::Attr& a : n.attrs)
      if (a.has_value && !a.value.empty() && svgscene::local_name(a.name) == "d") path_attrs.push_back(&a);
    return true;
  });
  // Rewriting path data is most of a large drawing's save: each attribute
  // is independent, so they are rewritten across the cores.
  std::vector<std::string> compact(path_attrs.size());
  auto rewrite = [&](std::size_t i) { compact[i] = svgscene::compact_path_d(path_attrs[i]->value); };
  constexpr std::size_t kChunk = 256;
  if (path_attrs.size() <= kChunk) {
    for (std::size_t i = 0; i < path_attrs.size(); ++i) rewrite(i);
  } else {
    kb::parallel_for((path_attrs.size() + kChunk - 1) / kChunk, [&](std::size_t chunk) {
      const std::size_t end = std::min(path_attrs.size(), (chunk + 1) * kChunk);
      for (std::size_t i = chunk * kChunk; i < end; ++i) rewrite(i);
    });
  }
  // The writer sizes, then writes, the attributes in the order the walk
  // above collected them, so the next rewritten `d` is always the next
  // entry; one without a token keeps its text.
  auto rewritten = [&](const svgscene::Attr& a, std::size_t& next) -> const std::string* {
    if (next >= path_attrs.size() || path_attrs[next] != &a) return nullptr;
    const std::string& text = compact[next++];
    return text.empty() ? nullptr : &text;
  };
  std::size_t sized = 0;
  std::size_t written = 0;
  std::string out;
  svgscene::write_node_with(
      root, out,
      [&](const svgscene::Attr& a) -> std::size_t {
        if (a.name == kNidAttr) return 0;
        if (const std::string* text = rewritten(a, sized)) return svgscene::attr_text_size(a, *text);
        return svgscene::attr_text_size(a);
      },
      [&](const svgscene::Attr& a, std::string& o) {
        if (a.name == kNidAttr) return;
        if (const std::string* text = rewritten(a, written)) return svgscene::append_attr_text(a, *text, o);
        svgscene::append_attr_text(a, o);
      });
  return out;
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
    // The lookup indexes are built on the first lookup: make that part of
    // loading, so the first edit costs only what it changes.
    if (!scene->root().children.empty()) scene->findNode(scene->root().children.front().nid);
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
    return norv_text_result(save_text(_master->root()));
  });
}

std::optional<std::string> NorvSkiaModel::masterMeshPreviewsJSON() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_master) return std::nullopt;
    return norv_text_result(svgscene::mesh_previews_json(_master->root(), svgscene::mesh_preview_renderer()));
  });
}

}  // namespace vectormodel
