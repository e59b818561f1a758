// Creating text through the master model: point text where the text tool
// clicks, the sample text set on an existing path or shape, and pencil text,
// where a freshly drawn stroke carries the typed text in runs that may differ
// in size and colour. Each builds its elements, inserts them as the last
// children of the target layer in one labelled step that selects the text,
// and answers the text's key.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/text/text_pencil.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

constexpr double kDefaultFontSize = 24;


svgscene::Node text_child(const std::string& text) {
  svgscene::Node t;
  t.kind = svgscene::NodeKind::text;
  t.text = text;
  return t;
}

// The key of the last of the new nodes that got one (the text comes after
// the path or frame it belongs to); absent when none did.
std::optional<std::string> key_of_last(svgscene::Scene& scene, const NodeIds& nids) {
  const Keys keys = norv_keys_from_nids(scene, nids);
  if (keys.empty()) return std::nullopt;
  return norv_text_result(keys.size() >= 2 ? keys[1] : keys.back());
}

// Blanks, tabs, line feeds and carriage returns off both ends.
std::string trimmed_copy(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The elements text can be set on: those with an outline of their own.
bool has_path_geometry(const svgscene::Node& node) {
  if (!node.is_element()) return false;
  switch (node.tag) {
    case svgscene::ElementKind::path:
    case svgscene::ElementKind::rect:
    case svgscene::ElementKind::circle:
    case svgscene::ElementKind::ellipse:
    case svgscene::ElementKind::line:
    case svgscene::ElementKind::polyline:
    case svgscene::ElementKind::polygon:
      return !svgscene::shape_path_data(node).segs.empty();
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> NorvSkiaModel::masterCreateTextAtX(double x, double y,
                                                              const std::optional<std::string>& layer) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t layerNid = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    const svgscene::Node* layerNode = svgscene::find_node(scene->root(), layerNid);
    if (layerNid == 0 || layerNode == nullptr) return std::nullopt;
    const std::string id = svgscene::IdAllocator(*scene).next();

    AttrPairList attrs = {{"x", svgscene::format_number_g(x)}, {"y", svgscene::format_number_g(y)}, {"id", id}};
    norv_append_paint_attrs(attrs, _st->paint.textFill, _st->paint.textStroke, "0", false);
    attrs.emplace_back("font-size", svgscene::format_number_g(_st->paint.textFontSize.value_or(kDefaultFontSize)));
    attrs.emplace_back("font-family", _st->paint.textFontFamily.empty() ? std::string("Helvetica") : _st->paint.textFontFamily);
    attrs.emplace_back("text-anchor", "start");
    attrs.emplace_back("xml:space", "preserve");
    attrs.emplace_back("opacity", "1");
    svgscene::Node text = norv_make_container("text", attrs);
    text.children.push_back(text_child(norv_sample_text));

    svgscene::Transaction tx(*scene, "Create text");
    const std::uint64_t nid = tx.insertNode(layerNid, layerNode->children.size(), std::move(text));
    if (nid == 0) return std::nullopt;
    tx.setSelection({nid});
    tx.commit();
    return key_of_last(*scene, {nid});
  });
}

std::optional<std::string> NorvSkiaModel::masterCreateTextOnPathForNid(const std::optional<std::string>& key,
                                                                       const std::optional<std::string>& layer) {
  if (!key || key->empty()) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    // Checked on the committed document first, so a refusal leaves an open
    // preview alone.
    const std::uint64_t probe = norv_nid_for_key(_st->doc.master->root(), *key);
    const svgscene::Node* probeNode = probe == 0 ? nullptr : svgscene::find_node(_st->doc.master->root(), probe);
    if (probeNode == nullptr || !has_path_geometry(*probeNode)) return std::nullopt;

    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t pathNid = norv_nid_for_key(scene->root(), *key);
    const svgscene::Node* path = pathNid == 0 ? nullptr : svgscene::find_node(scene->root(), pathNid);
    if (path == nullptr || !has_path_geometry(*path)) return std::nullopt;
    const std::uint64_t layerNid = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    if (layerNid == 0 || svgscene::find_node(scene->root(), layerNid) == nullptr) return std::nullopt;

    svgscene::IdAllocator ids(*scene);
    const std::string oldPathId = svgscene::get_attr(*path, "id");
    const std::string pathId = oldPathId.empty() ? ids.next() : oldPathId;
    const std::string textId = ids.next();

    svgscene::Node text = norv_make_container("text", {{"id", textId},
                                             {"fill", "#000000"},
                                             {"stroke-width", "0"},
                                             {"font-size", "24"},
                                             {"font-family", "Helvetica"},
                                             {"xml:space", "preserve"},
                                             {"opacity", "1"},
                                             {"data-norv-placeholder", norv_sample_text}});
    svgscene::Node textPath = norv_make_container("textPath", {{"xlink:href", "#" + pathId}});
    textPath.children.push_back(text_child(norv_sample_text));
    text.children.push_back(std::move(textPath));

    svgscene::Transaction tx(*scene, "Type on path");
    if (oldPathId.empty()) tx.setAttr(pathNid, "id", pathId);
    tx.setAttr(pathNid, "fill", "none");
    tx.setAttr(pathNid, "stroke", "none");
    const svgscene::Node* layerNode = svgscene::find_node(scene->root(), layerNid);
    if (layerNode == nullptr) return std::nullopt;
    const std::uint64_t nid = tx.insertNode(layerNid, layerNode->children.size(), std::move(text));
    if (nid == 0) return std::nullopt;
    tx.setSelection({nid});
    tx.commit();
    return key_of_last(*scene, {nid});
  });
}

std::optional<std::string> NorvSkiaModel::masterTextPencilStroke(
    const std::optional<std::string>& pathData, const std::optional<std::string>& text, const Keys& runTexts,
    const std::vector<double>& runScales, const Keys& runFills, const std::optional<std::string>& fontFamily,
    double fontSize, double letterSpacing, const std::optional<std::string>& fill,
    const std::optional<std::string>& layer) {
  const std::string d = pathData.value_or("");
  const std::string whole = text.value_or("");
  if (d.empty() || whole.empty() || !std::isfinite(letterSpacing) || !std::isfinite(fontSize)) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t layerNid = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    const svgscene::Node* layerNode = svgscene::find_node(scene->root(), layerNid);
    if (layerNid == 0 || layerNode == nullptr) return std::nullopt;
    const std::uint64_t index = layerNode->children.size();

    svgscene::TextPencilStyle style;
    style.fill = trimmed_copy(fill.value_or(""));
    if (style.fill.empty()) style.fill = _st->paint.textFill.empty() ? std::string("#000000") : _st->paint.textFill;
    // Pencil text is meant to be seen: an unpainted fill becomes black.
    if (style.fill == "none") style.fill = "#000000";
    style.stroke = _st->paint.textStroke;
    style.fontFamily = fontFamily && !fontFamily->empty() ? *fontFamily : std::string("Helvetica");
    style.fontSize = fontSize > 0 ? fontSize : kDefaultFontSize;
    style.letterSpacing = letterSpacing;

    std::vector<svgscene::TextPencilRun> runs;
    std::string joined;
    const std::size_t n = std::min(runTexts.size(), runScales.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (runTexts[i].empty()) continue;
      svgscene::TextPencilRun run;
      run.text = runTexts[i];
      const double scale = runScales[i];
      run.scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
      if (i < runFills.size()) run.fill = trimmed_copy(runFills[i]);
      joined += run.text;
      runs.push_back(std::move(run));
    }
    // Runs that do not spell out the text exactly would write other text
    // than the caller asked for: the whole text goes in one plain run.
    if (runs.empty() || joined != whole) runs = {svgscene::TextPencilRun{whole, 1.0, ""}};

    const svgscene::TextPencilResult r = svgscene::text_pencil_stroke(*scene, layerNid, index, d, runs, style,
                                                                      norv_id_generator(*scene), true);
    if (!r.ok || r.textNid == 0) return std::nullopt;
    return key_of_last(*scene, {r.pathNid, r.textNid});
  });
}

}  // namespace vectormodel
