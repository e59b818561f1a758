// Layer operations of the master model: the layers palette, the edit engine
// and scripts name layers by their title text; each edit is one structure
// command (one undo step), and the model keeps its current-layer name in step
// with what the command did.
#include <algorithm>
#include <array>
#include <unordered_set>

#include "scene/core/id_allocator.h"
#include "scene/core/vocabulary.h"
#include "scene/structure/layer_commands.h"
#include "scene/structure/layers.h"
#include "util/string_ext.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::LayerInfo;
using svgscene::Node;

namespace {

// The palette's colours for layers that carry none, by list position.
constexpr std::array<std::string_view, 9> kDefaultLayerColors = {
    "#4F80FF", "#E03B3B", "#3BA84F", "#E0A800", "#B83BE0", "#00B3B3", "#E06A00", "#1E40AF", "#777777"};

// A layer's facts paired with its element. `node` points into the tree that was walked, so an
// entry must not be used once an edit may have removed or moved that element; `info` is what later
// steps keep names and ids from.
struct LayerEntry {
  const Node* node = nullptr;
  LayerInfo info;
};

// The layers of any tree (the master scene's or the ingested document's),
// bottom first: titled `g` children of the first top-level svg element.
std::vector<LayerEntry> layer_entries(const Node& root) {
  std::vector<LayerEntry> out;
  const Node* svg = nullptr;
  // Only direct children of the root are searched and the first svg wins, so svg elements nested
  // deeper never supply layers. A tree without one gives an empty list.
  for (const Node& c : root.children)
    if (c.is_element() && c.tag == svgscene::ElementKind::svg) {
      svg = &c;
      break;
    }
  if (svg == nullptr) return out;
  for (const Node& c : svg->children) {
    // Comparing the local name lets a prefixed group such as `svg:g` count as well.
    if (!c.is_element() || svgscene::local_name(c.name) != "g") continue;
    const Node* title = svgscene::layer_title(c);
    // A group without a title is ordinary artwork, not a layer, so it takes no place in the list
    // and does not shift the positions of the layers above it.
    if (title == nullptr) continue;
    out.push_back({&c, {c.nid, svgscene::layer_title_text(*title), svgscene::layer_visible(c),
                        svgscene::layer_locked(c)}});
  }
  return out;
}

// Builds the palette's list as JSON text, top layer first, by walking the bottom-first entries
// backwards. Shared by the master and the ingested document, which differ only in the root passed
// in.
std::optional<std::string> layers_json(const Node& root, const std::string& current) {
  const std::vector<LayerEntry> layers = layer_entries(root);
  Dict list = Dict::array();
  // The index is tested before it is decremented, so the unsigned counter stops cleanly: three
  // layers visit 2, 1, 0, and an empty list visits nothing.
  for (std::size_t i = layers.size(); i-- > 0;) {
    const LayerEntry& e = layers[i];
    if (norv_is_guides_layer(*e.node)) continue;
    const auto& color = svgscene::get_attr(*e.node, svgscene::vocab::data_norv_color);
    Dict entry = Dict::object();
    // A name that is not valid UTF-8 would make the whole dump throw, so it is replaced by an
    // empty one and the other layers are still reported.
    entry["name"] = kb::is_valid_utf8(e.info.name) ? e.info.name : std::string();
    entry["visible"] = e.info.visible;
    entry["locked"] = e.info.locked;
    // An empty `current` marks no layer, even one whose title is empty.
    entry["current"] = !current.empty() && current == e.info.name;
    // The default colour follows the position counted from the bottom, with the guides layer
    // included in the count, and wraps after nine: position 2 gives "#3BA84F" and position 9 gives
    // "#4F80FF" again. Moving an uncoloured layer can therefore change the colour shown for it.
    entry["color"] = color.empty() ? std::string(kDefaultLayerColors[i % kDefaultLayerColors.size()]) : color.str();
    list.push_back(std::move(entry));
  }
  // A colour that is not valid UTF-8 cannot be encoded: dump throws and the
  // caller's guard reports the list as absent.
  return list.dump();
}

// "Layer N" for the smallest N no listed layer is named (the guides layer
// counts).
std::string free_layer_name(const std::vector<LayerInfo>& layers) {
  std::unordered_set<std::string> names;
  for (const LayerInfo& l : layers) names.insert(l.name);
  // Counting starts at 1 and ends at the first gap: with layers 1 and 3 taken the result uses 2.
  // The set of names is finite, so the search ends after at most one try more than there are
  // names.
  std::uint64_t n = 1;
  while (names.count(svgscene::default_layer_name(n)) != 0) ++n;
  return svgscene::default_layer_name(n);
}

// Position of the first listed layer named `name`; the list size when none.
std::size_t layer_position(const std::vector<LayerInfo>& layers, std::string_view name) {
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return i;
  return layers.size();
}

}  // namespace

// The guides layer is known by its id, not its title, so an ordinary layer that happens to carry
// the same title is not mistaken for it.
bool norv_is_guides_layer(const Node& layer) {
  return svgscene::get_attr(layer, "id") == svgscene::vocab::guides_layer_id;
}

// Titles need not be unique; the first match in list order is used. Zero stands for "no such
// layer", and the operations below test for it before running a command.
std::uint64_t norv_layer_nid_by_name(const svgscene::Scene& scene, std::string_view name) {
  for (const LayerInfo& l : svgscene::list_layers(scene))
    if (l.name == name) return l.nid;
  return 0;
}

// Picks the layer to work in: the one named `preferred`, else the one named `current`, else the
// topmost layer that is not the guides layer. A name that matches nothing simply falls through to
// the next choice, so a stale current name does no harm. Zero when no choice is left.
std::uint64_t norv_target_layer(const svgscene::Scene& scene, std::string_view preferred,
                                std::string_view current) {
  const std::vector<LayerEntry> layers = layer_entries(scene.root());
  for (std::string_view wanted : {preferred, current}) {
    if (wanted.empty()) continue;
    for (const LayerEntry& e : layers)
      if (e.info.name == wanted) return e.info.nid;
  }
  // Entries run bottom first, so the reverse walk meets the topmost layer first.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if (!norv_is_guides_layer(*it->node)) return it->info.nid;
  return 0;
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterLayerCreate(const std::optional<std::string>& name) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    std::string use = name.value_or(std::string());
    // The free name is worked out after beginEdit, because ending an open preview may change which
    // layers exist.
    if (use.empty()) use = free_layer_name(svgscene::list_layers(*scene));
    if (svgscene::create_layer(*scene, use) == 0) return false;
    // The current name changes only once the command has succeeded, so a failed create leaves it
    // as it was. The other operations that update it keep the same order.
    _st->doc.currentLayer = std::move(use);
    return true;
  });
}

bool NorvSkiaModel::masterLayerDelete(const std::optional<std::string>& name) {
  return no_throw(false, [&] {
    if (!name) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Looked up after beginEdit, since the end of a preview may remove elements and an id found
    // earlier could be stale.
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    if (nid == 0 || !svgscene::delete_layer(*scene, nid)) return false;
    // The top layer left becomes current; never the guides layer, or new
    // objects would be drawn into it.
    _st->doc.currentLayer.clear();
    // Read afresh from the scene after the deletion. If only the guides layer is left, the loop
    // finds nothing and the current name stays empty.
    const std::vector<LayerEntry> left = layer_entries(scene->root());
    for (auto it = left.rbegin(); it != left.rend(); ++it)
      if (!norv_is_guides_layer(*it->node)) {
        _st->doc.currentLayer = it->info.name;
        break;
      }
    return true;
  });
}

bool NorvSkiaModel::masterLayerRename(const std::optional<std::string>& oldName,
                                      const std::optional<std::string>& newName) {
  return no_throw(false, [&] {
    if (!oldName || !newName) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *oldName);
    if (nid == 0 || !svgscene::rename_layer(*scene, nid, *newName)) return false;
    // Layers are remembered by name, so renaming the current one must carry the stored name along
    // or it would no longer match.
    if (_st->doc.currentLayer == *oldName) _st->doc.currentLayer = *newName;
    return true;
  });
}

bool NorvSkiaModel::masterLayerSetVisible(const std::optional<std::string>& name, bool visible) {
  return no_throw(false, [&] {
    if (!name) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    return nid != 0 && svgscene::set_layer_visible(*scene, nid, visible);
  });
}

bool NorvSkiaModel::masterLayerSetLocked(const std::optional<std::string>& name, bool locked) {
  return no_throw(false, [&] {
    if (!name) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    return nid != 0 && svgscene::set_layer_locked(*scene, nid, locked);
  });
}

bool NorvSkiaModel::masterLayerMove(const std::optional<std::string>& name, std::int64_t delta) {
  return no_throw(false, [&] {
    // A zero step is turned away before beginEdit, so it neither ends an open preview nor runs a
    // command.
    if (!name || delta == 0) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::vector<LayerInfo> layers = svgscene::list_layers(*scene);
    const std::size_t k = layer_position(layers, *name);
    // This also covers an empty list, so `last` below is at least 0.
    if (k == layers.size()) return false;
    // k + delta clamped to the list, without overflowing on huge steps.
    const auto pos = static_cast<std::int64_t>(k);
    const auto last = static_cast<std::int64_t>(layers.size()) - 1;
    // With five layers and the moved one at position 1, `last` is 4: a step of 10 reaches 4, a
    // step of 2 gives 3, and a step of -3 stops at 0. Comparing against the remaining distance
    // first means the sum is formed only when it lies inside the list.
    const std::int64_t target = delta > 0 ? (delta >= last - pos ? last : pos + delta)
                                          : (delta <= -pos ? 0 : pos + delta);
    // A layer already at the end it is pushed towards reports false without running a command.
    if (target == pos) return false;
    return svgscene::move_layer(*scene, layers[k].nid, static_cast<std::size_t>(target));
  });
}

// Changes only the model's stored name, not the scene, so it does not call beginEdit. An unknown
// name is refused and the previous choice stays.
bool NorvSkiaModel::masterSetCurrentLayer(const std::optional<std::string>& name) {
  return no_throw(false, [&] {
    if (!name || !_st->doc.master) return false;
    if (norv_layer_nid_by_name(*_st->doc.master, *name) == 0) return false;
    _st->doc.currentLayer = *name;
    return true;
  });
}

std::optional<std::string> NorvSkiaModel::masterCurrentLayerName() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    // The stored name is resolved through the same fallback as drawing targets, so an empty or
    // outdated one reports the topmost ordinary layer.
    const std::uint64_t nid = norv_target_layer(*_st->doc.master, {}, _st->doc.currentLayer);
    if (nid == 0) return std::nullopt;
    for (const LayerInfo& l : svgscene::list_layers(*_st->doc.master))
      if (l.nid == nid) return norv_text_result(l.name);
    return std::nullopt;
  });
}

bool NorvSkiaModel::masterLayerSetColor(const std::optional<std::string>& name, const std::optional<std::string>& hex) {
  return no_throw(false, [&] {
    if (!name || !hex) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    return nid != 0 && svgscene::set_layer_color(*scene, nid, *hex);
  });
}

bool NorvSkiaModel::masterLayerSetOptions(const std::optional<std::string>& name,
                                          const std::optional<std::string>& newName,
                                          const std::optional<std::string>& hex, bool visible, bool locked) {
  return no_throw(false, [&] {
    if (!name) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    if (nid == 0) return false;
    const std::string renamed = newName.value_or(std::string());
    if (!svgscene::set_layer_options(*scene, nid, renamed, hex.value_or(std::string()), visible, locked))
      return false;
    // An empty new name is no rename here, so the stored current name must not be replaced by it.
    if (!renamed.empty() && renamed != *name && _st->doc.currentLayer == *name) _st->doc.currentLayer = renamed;
    return true;
  });
}

bool NorvSkiaModel::masterLayerClone(const std::optional<std::string>& name, const std::optional<std::string>& as) {
  return no_throw(false, [&] {
    if (!name || !as) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_layer_nid_by_name(*scene, *name);
    if (nid == 0) return false;
    // One new id is prepared for each element the command counts in the layer, all from a single
    // allocator, before the copy is made.
    const std::size_t count = svgscene::count_layer_elements(*scene, nid);
    svgscene::IdAllocator ids(*scene);
    std::vector<std::string> fresh;
    fresh.reserve(count);
    for (std::size_t i = 0; i < count; ++i) fresh.push_back(ids.next());
    if (svgscene::duplicate_layer(*scene, nid, *as, fresh) == 0) return false;
    _st->doc.currentLayer = *as;
    return true;
  });
}

bool NorvSkiaModel::masterLayerMergeDown(const std::optional<std::string>& name) {
  return no_throw(false, [&] {
    if (!name) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Taken before the merge, because the name of the layer below is needed afterwards and
    // positions shift once two layers become one.
    const std::vector<LayerInfo> layers = svgscene::list_layers(*scene);
    const std::size_t i = layer_position(layers, *name);
    if (i == layers.size()) return false;
    if (!svgscene::merge_layer_down(*scene, layers[i].nid)) return false;
    // The current layer becomes the next lower entry of the earlier list. The test also keeps `i -
    // 1` from wrapping round at position 0.
    if (i > 0) _st->doc.currentLayer = layers[i - 1].name;
    return true;
  });
}

bool NorvSkiaModel::masterLayerMergeAll() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // The command merges into the bottom layer other than the guides layer,
    // which it leaves alone.
    std::string bottom;
    // The name is copied out before the merge, since the elements the entries point to may not
    // outlive it.
    for (const LayerEntry& e : layer_entries(scene->root()))
      if (!svgscene::is_guides_layer(*e.node)) {
        bottom = e.info.name;
        break;
      }
    if (!svgscene::merge_all_layers(*scene)) return false;
    if (!bottom.empty()) _st->doc.currentLayer = std::move(bottom);
    return true;
  });
}

bool NorvSkiaModel::masterLayersReverse() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    return scene != nullptr && svgscene::reverse_layers(*scene);
  });
}

std::optional<std::string> NorvSkiaModel::masterLayersJSONWithCurrentLayer(
    const std::optional<std::string>& current) const {
  // Reads the scene as it stands without beginEdit, so refreshing the palette leaves an open
  // preview running. Absent when there is no master.
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    return layers_json(_st->doc.master->root(), current.value_or(std::string()));
  });
}

std::optional<std::string> NorvSkiaModel::layersJSONWithCurrentLayer(const std::optional<std::string>& current) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.ingested) return std::nullopt;
    return layers_json(_st->doc.ingested->root, current.value_or(std::string()));
  });
}

}  // namespace vectormodel
