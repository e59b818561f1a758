// Attribute setters of the master model: the fill, stroke and transparency
// palettes, the control palette and scripts change plain attributes of the
// selected objects here. Each call is one appearance command, so one undo
// step named after the attribute.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/paint/appearance_commands.h"
#include "scene/paint/color_value.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// An XML name (ASCII rules; bytes from 0x80 up pass, as in names of other
// scripts). The writer copies attribute names verbatim, so anything else —
// an empty name, blanks, quotes, "=" or "<" — would break the markup or
// smuggle further attributes into it.
bool is_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  auto start_char = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  };
  if (!start_char(static_cast<unsigned char>(name.front()))) return false;
  for (const char ch : name.substr(1)) {
    const auto c = static_cast<unsigned char>(ch);
    if (!start_char(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

NodeIds existing_nodes(const svgscene::Scene& scene, const NodeIds& nids) {
  NodeIds kept;
  for (const std::uint64_t nid : nids)
    if (svgscene::find_node(scene.root(), nid) != nullptr) kept.push_back(nid);
  return kept;
}

}  // namespace

bool NorvSkiaModel::masterChangeAttribute(const Keys& keys, const std::optional<std::string>& name, double number) {
  if (!name || !is_attribute_name(*name)) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const NodeIds kept = existing_nodes(scene, nids);
    if (kept.empty()) return false;
    // Setting the opacity every object already shows is no edit, whether it
    // comes from the attribute or the inline style.
    if (*name == "opacity") {
      bool all_equal = true;
      for (const std::uint64_t nid : kept)
        if (!(svgscene::node_opacity(*svgscene::find_node(scene.root(), nid)) == number)) all_equal = false;
      if (all_equal) return false;
    }
    const std::string value = svgscene::format_number_g(number);
    return svgscene::set_attribute_on_nodes(scene, kept, *name, value, norvUndoLabelForAttr(*name)).changed > 0;
  });
}

bool NorvSkiaModel::masterSetOpacity(const Keys& keys, double percent) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return svgscene::set_opacity(scene, nids, percent).changed > 0;
  });
}

bool NorvSkiaModel::masterSetStrokeAttr(const Keys& keys, const std::optional<std::string>& attr,
                                        const std::optional<std::string>& value) {
  if (!attr || !value || !is_attribute_name(*attr)) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    // A group stands for every non-group element inside it.
    NodeIds targets;
    for (const std::uint64_t nid : nids) {
      const svgscene::Node* n = svgscene::find_node(scene.root(), nid);
      if (n == nullptr) continue;
      if (n->is_element() && svgscene::local_name(n->name) == "g")
        svgscene::collect_stroke_targets(*n, targets);
      else
        targets.push_back(nid);
    }
    if (targets.empty()) return false;
    return svgscene::set_attribute_on_nodes(scene, targets, *attr, *value, norvUndoLabelForAttr(*attr)).changed > 0;
  });
}

bool NorvSkiaModel::masterSetStrokeAlign(const Keys& keys, const std::optional<std::string>& mode) {
  if (!mode) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::set_stroke_align(scene, nids, *mode));
  });
}

bool NorvSkiaModel::masterSetBlendMode(const Keys& keys, const std::optional<std::string>& mode) {
  if (!mode) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return svgscene::set_blend_mode(scene, nids, *mode).changed > 0;
  });
}

bool NorvSkiaModel::masterSetKnockout(const Keys& keys, bool on) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::set_knockout(scene, nids, on));
  });
}

}  // namespace vectormodel
