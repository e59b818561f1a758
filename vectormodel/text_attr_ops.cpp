// Text attribute setters of the master model and what every text operation
// shares: the character palette, the control palette and scripts set one
// attribute of the selected text objects (font, size, weight, tracking,
// leading, alignment or any other). Text keeps its place when its anchor
// changes, element-wide values replace per-character overrides of the same
// property, and multi-line and area text is laid out again in the same step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/appearance_commands.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/text/text_editor.h"
#include "vectormodel/area_measure.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

namespace {


bool has_attr(const svgscene::Node& node, std::string_view name) { return svgscene::find_attr(node, name) != nullptr; }

// The share of its width a text extends to the left of x for an anchor.
double anchor_factor(std::string_view anchor) {
  if (anchor == "end") return 1;
  if (anchor == "middle") return 0.5;
  return 0;
}

// Attribute -> the per-character style key an element-wide value replaces
// ("" for the character attributes that have no key).
struct CharAttr {
  std::string_view name;
  std::string_view key;
};
constexpr CharAttr kCharAttrs[] = {
    {"font-family", "ff"},  {"font-weight", "fw"},    {"font-style", "fi"},
    {"font-size", "fs"},    {"letter-spacing", "ts"}, {"font-variation-settings", "vf"},
    {"word-spacing", ""},   {"font-stretch", ""},
};

// Sets or removes the attribute on every node of `nids` that still exists,
// dropping same-named inline style declarations.
void set_on_nodes(svgscene::Transaction& tx, const svgscene::Scene& scene, const NodeIds& nids, std::string_view name,
                  std::optional<std::string_view> value) {
  for (const std::uint64_t nid : nids) {
    const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
    if (node != nullptr) svgscene::set_presentation_attribute(tx, *node, name, value);
  }
}

// One step labelled for the attribute that sets it on the nodes, replaces
// the runs' own values of it on the text objects and lays them out again.
bool set_char_attr(svgscene::Scene& scene, const NorvTextTargets& targets, const NodeIds& nodes, const std::string& name,
                   std::optional<std::string_view> value) {
  svgscene::Transaction tx(scene, norvUndoLabelForAttr(name));
  set_on_nodes(tx, scene, nodes, name, value);
  norv_clear_char_style_keys(scene, tx, targets.texts, norv_char_style_keys_for_attr(name));
  const bool changed = !tx.pending().empty();
  if (changed) norv_relayout_text(scene, tx, targets.texts);
  tx.commit();
  return changed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared by the text operations
// ---------------------------------------------------------------------------

bool norv_is_text_element(const svgscene::Node& node) {
  return node.is_element() && svgscene::local_name(node.name) == "text";
}

NorvTextTargets norv_collect_text_targets(const svgscene::Scene& scene, const Keys& keys) {
  NorvTextTargets targets;
  targets.resolved = norv_nids_from_keys(scene, keys);
  for (const std::uint64_t nid : targets.resolved) {
    const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
    if (node != nullptr && norv_is_text_element(*node)) targets.texts.push_back(nid);
  }
  targets.found = !targets.texts.empty();
  return targets;
}

svgscene::Scene* norv_text_scene_for_edit(NorvSkiaModel& model, const Keys& keys, NorvTextTargets& targets) {
  svgscene::Scene* scene = model.norvTextSceneForNids(keys);
  if (scene == nullptr) return nullptr;
  targets = norv_collect_text_targets(*scene, keys);
  if (!targets.found) return nullptr;
  if (scene == detail::ModelFrame::master(model) && detail::ModelFrame::previewOpen(model)) {
    // Rolling the preview back may take away nodes it had made.
    scene = detail::ModelFrame::beginEdit(model);
    if (scene == nullptr) return nullptr;
    targets = norv_collect_text_targets(*scene, keys);
    if (!targets.found) return nullptr;
  }
  return scene;
}

svgscene::AreaFont norv_point_text_font(const svgscene::Node& node) {
  svgscene::AreaFont font;
  const auto& family = svgscene::get_attr(node, "font-family");
  font.family = family.empty() ? std::string("sans-serif") : family.str();
  font.size = svgscene::attr_number(node, "font-size", 16);
  font.weight = svgscene::get_attr(node, "font-weight");
  font.style = svgscene::get_attr(node, "font-style");
  font.letter_spacing = svgscene::get_attr(node, "letter-spacing");
  font.word_spacing = svgscene::get_attr(node, "word-spacing");
  font.variation_settings = svgscene::get_attr(node, "font-variation-settings");
  font.stretch = svgscene::get_attr(node, "font-stretch");
  const double hscale = svgscene::attr_number(node, "data-norv-hscale", 0);
  font.hscale = hscale > 0 ? hscale / 100 : 1;
  font.kerning = svgscene::get_attr(node, "data-norv-kerning") != "off";
  return font;
}

void norv_keep_anchor_position(svgscene::Transaction& tx, svgscene::Scene& scene, std::uint64_t nid,
                               std::string_view newAnchor) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr || !node->is_element() || has_attr(*node, svgscene::vocab::data_norv_area)) return;
  const svgscene::Attr* old = svgscene::find_attr(*node, "text-anchor");
  const double delta = anchor_factor(newAnchor) - anchor_factor(old != nullptr ? std::string_view(old->value) : "start");
  if (delta == 0) return;

  const svgscene::AreaFont font = norv_point_text_font(*node);
  const NorvAreaMeasure measure = norv_area_measure();
  double width = 0;
  if (has_attr(*node, "data-norv-text")) {
    // Lines kept as tspans: the widest line decides.
    for (const svgscene::Node& child : node->children) {
      if (child.is_element() && svgscene::local_name(child.name) == "tspan")
        width = std::max(width, measure(norv_node_text_content(child), font));
    }
  } else {
    width = measure(norv_node_text_content(*node), font);
  }
  if (!(width > 0) || !std::isfinite(width)) return;
  double x = svgscene::attr_number(*node, "x", 0);
  if (!std::isfinite(x)) x = 0;
  tx.setAttr(nid, "x", svgscene::format_number_g(x + delta * width));
}

void norv_relayout_text(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids) {
  for (const std::uint64_t nid : nids) {
    svgscene::TextEditor editor(scene, nid);
    if (!editor.editable_) continue;
    if (editor.area_) editor.areaMeasure_ = norv_area_measure();
    editor.writeBackWith(tx);
  }
}

void norv_clear_char_style_keys(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids,
                                const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  for (const std::uint64_t nid : nids) {
    svgscene::TextEditor editor(scene, nid);
    if (!editor.editable_ || !editor.hasCharStyles()) continue;
    if (editor.area_) editor.areaMeasure_ = norv_area_measure();
    editor.clearCharStyleKeys(keys, tx);
  }
}

bool norv_is_char_style_attr(std::string_view name) {
  return std::any_of(std::begin(kCharAttrs), std::end(kCharAttrs), [&](const CharAttr& a) { return a.name == name; });
}

std::vector<std::string> norv_char_style_keys_for_attr(std::string_view name) {
  for (const CharAttr& a : kCharAttrs)
    if (a.name == name) return a.key.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(a.key)};
  return {};
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterSetTextAttr(const Keys& keys, const std::optional<std::string>& attr,
                                      const std::optional<std::string>& value, bool textOnly) {
  if (!attr || !norv_is_xml_name(*attr)) return false;
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = norv_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;
    const NodeIds& nodes = textOnly ? targets.texts : targets.resolved;
    const std::string& name = *attr;
    std::optional<std::string_view> v;
    if (value) v = *value;

    if (name == "text-anchor") {
      svgscene::Transaction tx(*scene, norvUndoLabelForAttr(name));
      NodeIds moved;
      for (const std::uint64_t nid : nodes) {
        const svgscene::Node* node = svgscene::find_node(scene->root(), nid);
        if (node == nullptr) continue;
        if (v && !has_attr(*node, svgscene::vocab::data_norv_area)) {
          norv_keep_anchor_position(tx, *scene, nid, *v);
          node = svgscene::find_node(scene->root(), nid);  // the move may have reallocated it
          if (node == nullptr) continue;
          moved.push_back(nid);
        }
        svgscene::set_presentation_attribute(tx, *node, name, v);
      }
      const bool changed = !tx.pending().empty();
      if (changed && !moved.empty()) norv_relayout_text(*scene, tx, moved);
      tx.commit();
      return changed;
    }
    if (norv_is_char_style_attr(name)) return set_char_attr(*scene, targets, nodes, name, v);

    svgscene::Transaction tx(*scene, norvUndoLabelForAttr(name));
    set_on_nodes(tx, *scene, nodes, name, v);
    const bool changed = !tx.pending().empty();
    tx.commit();
    return changed;
  });
}

bool NorvSkiaModel::masterSetTextAttrNum(const Keys& keys, const std::optional<std::string>& attr, double number,
                                         bool textOnly) {
  if (!attr || !norv_is_xml_name(*attr)) return false;
  // "inf" or "nan" would be written into the document as the value.
  if (!std::isfinite(number)) return false;
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = norv_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;
    const NodeIds& nodes = textOnly ? targets.texts : targets.resolved;
    const std::string& name = *attr;
    const std::string text = svgscene::format_number_g(number);

    if (name == "font-size" || name == "data-norv-leading") return set_char_attr(*scene, targets, nodes, name, text);

    // Any other name: the plain attribute, inline style left alone.
    NodeIds kept;
    for (const std::uint64_t nid : nodes)
      if (svgscene::find_node(scene->root(), nid) != nullptr) kept.push_back(nid);
    if (kept.empty()) return false;
    if (name == "opacity") {
      bool all_equal = true;
      for (const std::uint64_t nid : kept)
        if (!(svgscene::node_opacity(*svgscene::find_node(scene->root(), nid)) == number)) all_equal = false;
      if (all_equal) return false;
    }
    svgscene::Transaction tx(*scene, norvUndoLabelForAttr(name));
    for (const std::uint64_t nid : kept) tx.setAttr(nid, name, text);
    const bool changed = !tx.pending().empty();
    tx.commit();
    return changed;
  });
}

}  // namespace vectormodel
