// Paragraph formatting of the master model: alignment and the paragraph
// options (indents, space before and after, hyphenation) of whole text
// objects, as the paragraph palette sets them. The alignment code is kept
// for the text engine's area layout and mirrored as the SVG anchor of point
// text, which keeps its place.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/text/para_styles.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

namespace {


// The SVG anchor of an alignment code.
std::string_view anchor_for_code(std::string_view code) {
  if (code == "c" || code == "jc") return "middle";
  if (code == "r" || code == "jr") return "end";
  return "start";
}

// Per-paragraph alignment of area text would override the element-wide code.
void norv_clear_para_align(svgscene::Transaction& tx, const svgscene::Scene& scene, std::uint64_t nid) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;
  const auto& para = svgscene::get_attr(*node, "data-norv-para");
  if (para.empty()) return;
  std::string cleared;
  if (!svgscene::clear_para_align(para, cleared)) return;
  if (cleared.empty())
    tx.setAttr(nid, "data-norv-para", std::nullopt);
  else
    tx.setAttr(nid, "data-norv-para", cleared);
}

// Area text lays each line out by its code; an anchor other than "start"
// would shift the lines again.
void norv_force_start_anchor(svgscene::Transaction& tx, const svgscene::Scene& scene, std::uint64_t nid) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;
  const svgscene::Attr* anchor = svgscene::find_attr(*node, "text-anchor");
  if (anchor != nullptr && anchor->value != "start") tx.setAttr(nid, "text-anchor", "start");
}

void write_align(svgscene::Transaction& tx, svgscene::Scene& scene, std::uint64_t nid, const std::string& code) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;
  const bool area = svgscene::find_attr(*node, svgscene::vocab::data_norv_area) != nullptr;
  tx.setAttr(nid, "data-norv-align", code);
  if (area) {
    norv_clear_para_align(tx, scene, nid);
    norv_force_start_anchor(tx, scene, nid);
    return;
  }
  const std::string_view anchor = anchor_for_code(code);
  norv_keep_anchor_position(tx, scene, nid, anchor);
  tx.setAttr(nid, "text-anchor", anchor);
}

// A boolean given as a number or as true/false.
std::optional<bool> flag_value(const Dict& opts, const char* key) {
  const auto it = opts.find(key);
  if (it == opts.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return std::nullopt;
}

std::optional<double> number_value(const Dict& opts, const char* key) {
  const auto it = opts.find(key);
  if (it == opts.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

bool NorvSkiaModel::masterSetTextParaAlign(const Keys& keys, const std::optional<std::string>& code) {
  if (!code || code->empty()) return false;
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = norv_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;
    svgscene::Transaction tx(*scene, "Alignment");
    for (const std::uint64_t nid : targets.texts) write_align(tx, *scene, nid, *code);
    if (!tx.pending().empty()) norv_relayout_text(*scene, tx, targets.texts);
    tx.commit();
    return true;
  });
}

bool NorvSkiaModel::masterSetTextPara(const Keys& keys, const Dict& opts) {
  if (!opts.is_object() || opts.empty()) return false;
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = norv_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;

    std::optional<std::string> align;
    if (const auto it = opts.find("align"); it != opts.end() && it->is_string()) align = it->get<std::string>();
    struct NumberOption {
      const char* key;
      const char* attr;
      std::optional<double> value;
    };
    NumberOption numbers[] = {
        {"indentLeft", "data-norv-indent-left", {}},   {"indentRight", "data-norv-indent-right", {}},
        {"indentFirst", "data-norv-indent-first", {}}, {"spaceBefore", "data-norv-space-before", {}},
        {"spaceAfter", "data-norv-space-after", {}},
    };
    bool given = align.has_value();
    for (NumberOption& n : numbers) {
      n.value = number_value(opts, n.key);
      given = given || n.value.has_value();
    }
    const std::optional<bool> hyphenate = flag_value(opts, "hyphenate");
    given = given || hyphenate.has_value();

    svgscene::Transaction tx(*scene, "Text paragraph");
    for (const std::uint64_t nid : targets.texts) {
      if (align) write_align(tx, *scene, nid, *align);
      if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
      for (const NumberOption& n : numbers)
        if (n.value) tx.setAttr(nid, n.attr, svgscene::format_number_g(*n.value));
      if (hyphenate) tx.setAttr(nid, "data-norv-hyphenate", *hyphenate ? "1" : "0");
    }
    if (!tx.pending().empty() && given) norv_relayout_text(*scene, tx, targets.texts);
    tx.commit();
    return true;
  });
}

}  // namespace vectormodel
