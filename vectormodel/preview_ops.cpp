// Live colour previews of the colour panel and the eyedropper options. A
// preview lives in the model's preview transaction: a new one replaces it,
// clearing rolls it back, and the final colour is then set by the undoable
// colour command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// "none" (and the truncated "one") stay "none"; a value without a leading
// "#" gets one.
std::string preview_colour(const std::string& text) {
  if (text == "none" || text == "one") return "none";
  if (text.rfind('#', 0) == 0) return text;
  return "#" + text;
}

// Paints the element, or through a "g" (at any depth) its element
// children; lines never take a fill.
void paint_for_preview(const svgscene::Node& start, bool fill, const std::string& colour,
                       svgscene::Transaction& tx) {
  // Explicit stack: groups nested arbitrarily deep in a foreign file stay safe.
  std::vector<const svgscene::Node*> stack{&start};
  std::vector<std::uint64_t> painted;
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    const std::string_view local = svgscene::local_name(n->name);
    if (local == "g") {
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
      continue;
    }
    if (fill && (local == "line" || local == "polyline")) continue;
    painted.push_back(n->nid);
  }
  for (const std::uint64_t nid : painted) tx.setAttr(nid, fill ? "fill" : "stroke", colour);
}

}  // namespace

void NorvSkiaModel::masterSetEyedropperOptionsFill(bool fill, bool stroke, bool strokeWeight, bool opacity) {
  _st->eyedropper.fill = fill;
  _st->eyedropper.stroke = stroke;
  _st->eyedropper.strokeWeight = strokeWeight;
  _st->eyedropper.opacity = opacity;
}

bool NorvSkiaModel::masterSetColorPreview(const Keys& keys, const std::optional<std::string>& target,
                                          const std::optional<std::string>& value) {
  if (!target || !value) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    endPreview();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return false;
    const std::string colour = preview_colour(*value);
    const bool fill = *target != "stroke";
    svgscene::Transaction* tx = beginPreview("paint-preview");
    if (tx == nullptr) return false;
    for (const std::uint64_t nid : nids) {
      const svgscene::Node* n = svgscene::find_node(_st->doc.master->root(), nid);
      if (n != nullptr) paint_for_preview(*n, fill, colour, *tx);
    }
    return true;
  });
}

void NorvSkiaModel::masterClearColorPreview() {
  no_throw_void([&] { endPreview(); });
}

void NorvSkiaModel::masterClearTextPreview() {
  no_throw_void([&] { endPreview(); });
}

}  // namespace vectormodel
