// Document swatches of the master model: the Swatches palette reads and
// writes the library kept on the root element, links objects to swatches,
// recolours linked objects (live while a swatch colour is edited, then for
// good), counts uses and fills the library from the drawing's colours. The
// storage and the reference bookkeeping are the paint commands' own; this
// file only frames them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/set_color.h"
#include "scene/paint/swatch_library.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// The decoded library or tombstone text, "[]" when absent or when it is not
// text the caller can take.
std::string stored_json(const svgscene::Scene* scene, std::string (*read)(const svgscene::Scene&)) {
  if (scene == nullptr) return "[]";
  std::optional<std::string> text = norv_text_result(read(*scene));
  if (!text || text->empty()) return "[]";
  return *text;
}

// Bytes that are not UTF-8 are never stored: they stand for an empty list.
std::string storable_json(const std::string& json) { return norv_text_result(json).value_or("[]"); }

// Every element of the document in pre-order, the root element included (a
// swatch link on the root itself is a link like any other).
std::vector<std::uint64_t> all_elements(const svgscene::Node& document) {
  std::vector<std::uint64_t> out;
  svgscene::walk_preorder(document, [&](const svgscene::Node& n, std::size_t) {
    if (!n.is_element()) return n.kind == svgscene::NodeKind::document;
    out.push_back(n.nid);
    return true;
  });
  return out;
}

}  // namespace

std::string NorvSkiaModel::masterSwatchGetLibrary() const {
  return no_throw(std::string("[]"), [&] { return stored_json(_st->doc.master.get(), &svgscene::swatch_get_library); });
}

std::string NorvSkiaModel::masterSwatchGetTombs() const {
  return no_throw(std::string("[]"), [&] { return stored_json(_st->doc.master.get(), &svgscene::swatch_get_tombs); });
}

bool NorvSkiaModel::masterSwatchSetLibrary(const std::optional<std::string>& json) {
  return masterSwatchSetLibrary(json, true);
}

bool NorvSkiaModel::masterSwatchSetLibrary(const std::optional<std::string>& json, bool undoable) {
  if (!json) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    return svgscene::swatch_set_library(*scene, storable_json(*json), undoable);
  });
}

bool NorvSkiaModel::masterSwatchSetTombs(const std::optional<std::string>& json) {
  if (!json) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    return svgscene::swatch_set_tombs(*scene, storable_json(*json));
  });
}

bool NorvSkiaModel::masterSwatchApply(const Keys& keys, const std::optional<std::string>& target,
                                      const std::optional<std::string>& swatchId,
                                      const std::optional<std::string>& hex) {
  if (!target || !swatchId || !hex) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const svgscene::PaintTarget paint =
        *target == "stroke" ? svgscene::PaintTarget::stroke : svgscene::PaintTarget::fill;
    return svgscene::swatch_apply(scene, nids, paint, *swatchId, *hex);
  });
}

std::int64_t NorvSkiaModel::masterSwatchUpdate(const std::optional<std::string>& swatchId,
                                               const std::optional<std::string>& hex, bool undoable) {
  // An empty id would match every element without a link (a missing link
  // reads as empty), and an empty colour would strip the paints: neither is
  // an update.
  if (!swatchId || !hex || swatchId->empty() || hex->empty()) return 0;
  return no_throw(std::int64_t{0}, [&]() -> std::int64_t {
    if (_st->doc.master == nullptr) return 0;
    if (undoable) {
      svgscene::Scene* scene = beginEdit();
      if (scene == nullptr) return 0;
      return svgscene::swatch_update(*scene, *swatchId, *hex);
    }
    // The live preview: the linked paints change inside the open preview
    // transaction, which stays open until the palette clears it.
    endPreview();
    const std::vector<std::uint64_t> elements = all_elements(_st->doc.master->root());
    svgscene::Transaction* tx = beginPreview("swatch-preview");
    if (tx == nullptr) return 0;
    std::int64_t count = 0;
    for (const svgscene::PaintTarget paint : {svgscene::PaintTarget::fill, svgscene::PaintTarget::stroke}) {
      const std::string attr(svgscene::paint_target_name(paint));
      const std::string link = attr + "-swatch";
      for (const std::uint64_t nid : elements) {
        const svgscene::Node* node = svgscene::find_node(_st->doc.master->root(), nid);
        if (node == nullptr || svgscene::get_attr(*node, link) != *swatchId) continue;
        ++count;
        if (svgscene::get_attr(*node, attr) != *hex) tx->setAttr(nid, attr, *hex);
      }
    }
    return count;
  });
}

bool NorvSkiaModel::masterSwatchDeleteRefs(const std::optional<std::string>& swatchId) {
  if (!swatchId) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    return svgscene::swatch_delete_refs(*scene, *swatchId);
  });
}

Dict NorvSkiaModel::masterSwatchUsage() const {
  return no_throw(Dict::object(), [&] {
    Dict usage = Dict::object();
    if (_st->doc.master == nullptr) return usage;
    for (const auto& [id, uses] : svgscene::swatch_usage(*_st->doc.master)) {
      if (const std::optional<std::string> key = norv_text_result(id)) usage[*key] = uses;
    }
    return usage;
  });
}

std::int64_t NorvSkiaModel::masterSwatchAutocreate() {
  return no_throw(std::int64_t{0}, [&]() -> std::int64_t {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return 0;
    svgscene::SwatchContext context;
    return svgscene::swatch_autocreate(*scene, context).swatches_created;
  });
}

}  // namespace vectormodel
