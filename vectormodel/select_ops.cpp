// Advanced selection of the master model: the Select menu's same-attribute
// picks (same fill, stroke, weight, opacity, blend, fill and stroke, style),
// the inverse, objects with masks and stray points. Only reads the scene,
// except that a match without a node key is given one (outside the history)
// so the canvas can select it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// The properties a same-attribute criterion compares; none for criteria of
// another kind or unknown texts.
std::optional<std::vector<std::string_view>> compared_properties(std::string_view criterion) {
  if (criterion == "fill") return std::vector<std::string_view>{"fill"};
  if (criterion == "stroke") return std::vector<std::string_view>{"stroke"};
  if (criterion == "weight") return std::vector<std::string_view>{"stroke-width"};
  if (criterion == "opacity") return std::vector<std::string_view>{"opacity"};
  if (criterion == "blend") return std::vector<std::string_view>{"mix-blend-mode"};
  if (criterion == "fillstroke") return std::vector<std::string_view>{"fill", "stroke"};
  if (criterion == "style") return std::vector<std::string_view>{"fill", "stroke", "stroke-width", "opacity"};
  return std::nullopt;
}

// Direct selectable children of the visible, unlocked layers (guides layer
// left out), in document order: what bulk selections pick from.
NodeIds candidates_of(svgscene::Scene& scene) {
  NodeIds out;
  for (const svgscene::LayerInfo& layer : svgscene::list_layers(scene)) {
    if (!layer.visible || layer.locked) continue;
    const svgscene::Node* node = scene.findNode(layer.nid);
    if (node == nullptr || svgscene::get_attr(*node, "id") == "norv_guides_layer") continue;
    for (const svgscene::Node& child : node->children)
      if (child.is_element() && norvIsSelectable(child)) out.push_back(child.nid);
  }
  return out;
}

bool has_reference(const svgscene::Node& n, std::string_view property) {
  const std::string v = norv_attr_or_style(n, property);
  return !v.empty() && v != "none";
}

// A path made of one move alone (closing commands allowed): its letters are
// only M, m, Z and z, with exactly one move. Any other letter, an exponent's
// "e" included, makes it a real path.
bool is_stray_point(const svgscene::Node& n) {
  if (svgscene::local_name(n.name) != "path") return false;
  const auto& d = svgscene::get_attr(n, "d");
  if (d.empty()) return false;
  int moves = 0;
  for (const char c : d) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter) continue;
    if (c == 'M' || c == 'm')
      ++moves;
    else if (c != 'Z' && c != 'z')
      return false;
  }
  return moves == 1;
}

}  // namespace

std::optional<Keys> NorvSkiaModel::masterSelectAdvanced(const std::optional<std::string>& criterion,
                                                        const Keys& currentNids) {
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (!criterion || !_st->doc.master) return std::nullopt;
    const std::string kind = *criterion == "paint" ? std::string("fillstroke") : *criterion;
    svgscene::Scene& scene = *_st->doc.master;
    const NodeIds candidates = candidates_of(scene);
    NodeIds current = norv_nids_from_keys(scene, currentNids);
    if (current.empty()) current = scene.selection_;
    const auto is_current = [&](std::uint64_t nid) {
      return std::find(current.begin(), current.end(), nid) != current.end();
    };

    NodeIds matches;
    if (kind == "masks" || kind == "stray") {
      for (const std::uint64_t nid : candidates) {
        const svgscene::Node* n = scene.findNode(nid);
        if (n == nullptr) continue;
        const bool hit = kind == "stray" ? is_stray_point(*n)
                                         : has_reference(*n, "clip-path") || has_reference(*n, "mask");
        if (hit) matches.push_back(nid);
      }
    } else if (kind == "inverse") {
      for (const std::uint64_t nid : candidates)
        if (!is_current(nid)) matches.push_back(nid);
    } else {
      const std::optional<std::vector<std::string_view>> properties = compared_properties(kind);
      if (!properties || current.empty()) return std::nullopt;
      const svgscene::Node* reference = scene.findNode(current.front());
      if (reference == nullptr) return std::nullopt;
      std::vector<std::string> wanted;
      for (const std::string_view p : *properties) wanted.push_back(norv_comparable_style_value(*reference, p));
      for (const std::uint64_t nid : candidates) {
        const svgscene::Node* n = scene.findNode(nid);
        if (n == nullptr) continue;
        bool same = true;
        for (std::size_t i = 0; i < properties->size() && same; ++i)
          same = norv_comparable_style_value(*n, (*properties)[i]) == wanted[i];
        if (same) matches.push_back(nid);
      }
    }
    return norv_keys_from_nids(scene, matches);
  });
}

}  // namespace vectormodel
