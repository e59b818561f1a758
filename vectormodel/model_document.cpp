// Document I/O of the master model: loading the master scene, ingesting a
// document for the layers palette, round trips and the two serialisations.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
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
//
// Rewriting path data is most of a large drawing's save. With a good amount
// of it, the attributes are rewritten across the cores first, in chunks,
// each chunk into one text of its own; otherwise each is rewritten in place
// as the writer reaches it, which needs no text besides the output.
// Rewritten path data is letters, digits, signs, points, commas and
// spaces: nothing to escape.
std::string save_text(const Node& root) {
  std::vector<const svgscene::Attr*> path_attrs;
  std::size_t path_bytes = 0;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return n.kind == svgscene::NodeKind::document;
    for (const svgscene::Attr& a : n.attrs)
      if (a.has_value && !a.value.empty() && svgscene::local_name(a.name) == "d") {
        path_attrs.push_back(&a);
        path_bytes += a.value.size();
      }
    return true;
  });
  constexpr std::size_t kChunk = 64;
  constexpr std::size_t kParallelBytes = 1 << 20;
  const std::size_t chunks = path_bytes >= kParallelBytes ? (path_attrs.size() + kChunk - 1) / kChunk : 0;
  // spans[i]: path i's offset and size in its chunk's text.
  std::vector<std::string> chunk_text(chunks);
  std::vector<std::pair<std::size_t, std::size_t>> spans(chunks > 0 ? path_attrs.size() : 0);
  if (chunks > 0) {
    kb::parallel_for(chunks, [&](std::size_t chunk) {
      const std::size_t begin = chunk * kChunk;
      const std::size_t end = std::min(path_attrs.size(), begin + kChunk);
      std::size_t bytes = 0;
      for (std::size_t i = begin; i < end; ++i) bytes += path_attrs[i]->value.size();
      std::string& text = chunk_text[chunk];
      text.reserve(bytes + bytes / 4 + 256);
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t at = text.size();
        svgscene::append_compact_path_d(path_attrs[i]->value, text);
        spans[i] = {at, text.size() - at};
      }
    });
  }
  // The writer sizes, then writes, the attributes in the order the walk
  // above collected them, so the next path attribute is always the next
  // entry.
  auto is_next_path = [&](const svgscene::Attr& a, std::size_t next) {
    return next < path_attrs.size() && path_attrs[next] == &a;
  };
  std::size_t sized = 0;
  std::size_t written = 0;
  std::string out;
  svgscene::write_node_with(
      root, out,
      [&](const svgscene::Attr& a) -> std::size_t {
        if (a.name == kNidAttr) return 0;
        if (!is_next_path(a, sized)) return svgscene::attr_text_size_hint(a);
        const std::size_t i = sized++;
        // Rewritten in place: its size is known once written; H and V
        // steps grow by two bytes.
        if (chunks == 0) return svgscene::attr_text_size_hint(a) + a.value.size() / 8;
        const std::size_t size = spans[i].second;
        return size == 0 ? svgscene::attr_text_size(a) : svgscene::attr_text_size_unescaped(a, {}) + size;
      },
      [&](const svgscene::Attr& a, std::string& o) {
        if (a.name == kNidAttr) return;
        if (!is_next_path(a, written)) return svgscene::append_attr_text(a, o);
        const std::size_t i = written++;
        if (chunks == 0) {
          const std::size_t mark = o.size();
          svgscene::append_attr_open(a, o);
          if (svgscene::append_compact_path_d(a.value, o)) return svgscene::append_attr_close(a, o);
          o.resize(mark);
          return svgscene::append_attr_text(a, o);
        }
        const auto [at, size] = spans[i];
        if (size == 0) return svgscene::append_attr_text(a, o);
        svgscene::append_attr_text_unescaped(a, std::string_view(chunk_text[i / kChunk]).substr(at, size), o);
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
    _st->doc.ingested = std::make_unique<svgscene::Document>(svgscene::parse_document(*text));
    return true;
  });
}

namespace {

// The master scene of a text: read with room for a node key on every
// element (every drawable gets one: adding it then moves no attribute list),
// its layers identified and its lookup indexes built, outside the history.
// The tree copies the few long texts it keeps.
std::unique_ptr<svgscene::Scene> read_master_scene(std::string_view text) {
  svgscene::ReadOptions options;
  options.attr_room = 1;
  return std::make_unique<svgscene::Scene>(svgscene::parse_document(text, options));
}

void finish_master_scene(svgscene::Scene& scene) {
  // The id allocator (a set of every id of the drawing) is built when the
  // first id is asked for, once the layers are formed: building it before
  // would hold it through the move of every loose object into a layer,
  // when memory is fullest. Nothing leaves the drawing in between.
  std::optional<svgscene::IdAllocator> ids;
  svgscene::identify_layers(scene, [&] {
    if (!ids) ids.emplace(scene);
    return ids->next();
  });
  // Layer identification is part of loading, not something to undo.
  scene.resetUndo();
  scene.markClean();
  // The lookup indexes are built on the first lookup: make that part of
  // loading, so the first edit costs only what it changes.
  if (!scene.root().children.empty()) scene.findNode(scene.root().children.front().nid);
}

}  // namespace

// The new scene is built completely before it replaces the old one, so a
// failure part-way leaves the previous master scene as it was.
bool NorvSkiaModel::loadMasterSVG(const std::optional<std::string>& text) {
  return no_throw(false, [&] {
    if (!text) return false;
    endPreview();
    auto scene = read_master_scene(*text);
    finish_master_scene(*scene);
    replaceMaster(std::move(scene));
    return true;
  });
}

// The bytes handed over are let go as soon as they are read: the layers
// and keys that loading adds next cost more than the read, and a tree
// viewing the bytes would hold all of them for as long as one long text
// stays unedited.
bool NorvSkiaModel::loadMasterSVG(std::optional<std::string>&& text) {
  return no_throw(false, [&] {
    if (!text) return false;
    endPreview();
    std::unique_ptr<svgscene::Scene> scene;
    bool large = false;
    {
      const std::string bytes = std::move(*text);
      text.reset();
      scene = read_master_scene(bytes);
      large = bytes.size() >= (std::size_t{1} << 20);
    }
#ifdef __GLIBC__
    // The allocator keeps freed memory for reuse, but what loading adds next
    // (layers, indexes, keys) mostly takes fresh memory: the read bytes of a
    // large file would stay resident through it, as much again as the file.
    if (large) malloc_trim(0);
#endif
    finish_master_scene(*scene);
    replaceMaster(std::move(scene));
    return true;
  });
}

void NorvSkiaModel::discardMaster() {
  no_throw_void([&] { replaceMaster(nullptr); });
}

std::optional<std::string> NorvSkiaModel::serializeMaster() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    return norv_text_result(svgscene::serialize_document(_st->doc.master->document()));
  });
}

// A live preview is not part of the document: it is rolled back before the
// text to save is taken.
std::optional<std::string> NorvSkiaModel::serializeMasterForSave() {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    endPreview();
    if (!_st->doc.master) return std::nullopt;
    return norv_text_result(save_text(_st->doc.master->root()));
  });
}

std::optional<std::string> NorvSkiaModel::masterMeshPreviewsJSON() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    return norv_text_result(svgscene::mesh_previews_json(_st->doc.master->root(), svgscene::mesh_preview_renderer()));
  });
}

}  // namespace vectormodel
