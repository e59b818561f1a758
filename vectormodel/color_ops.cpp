// Edit Colors and the Stroke palette's marker and constant-width controls of
// the master model: colour adjustments, inversion and grayscale, colour
// blends across objects, arrowheads and non-scaling strokes. Each runs one
// paint command (one labelled undo step, none when nothing changed), except
// the non-scaling stroke, which writes its attribute here.
#include <cstdint>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_commands.h"
#include "scene/paint/stroke_markers.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// The blend axis a menu text names; exact texts only.
std::optional<svgscene::BlendAxis> blend_axis(const std::string& text) {
  if (text == "frontback") return svgscene::BlendAxis::front_to_back;
  if (text == "horizontal") return svgscene::BlendAxis::horizontal;
  if (text == "vertical") return svgscene::BlendAxis::vertical;
  return std::nullopt;
}

// Holds the same three keys as a full answer of masterBlendColorsCaps, so a caller can read each
// flag without checking that it exists.
Dict no_blends() { return Dict{{"frontback", false}, {"horizontal", false}, {"vertical", false}}; }

}  // namespace

bool NorvSkiaModel::masterAdjustColors(const Keys& keys, double hue, double saturation, double lightness) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::adjust_colors(scene, nids, svgscene::AdjustParams{hue, saturation, lightness}));
  });
}

bool NorvSkiaModel::masterFilterColors(const Keys& keys, bool invert) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    // There is no neutral choice: false for `invert` means grayscale, not unchanged colours.
    return svgscene::filter_colors(scene, nids, invert ? svgscene::ColorFilter::invert : svgscene::ColorFilter::grayscale)
        .ok;
  });
}

bool NorvSkiaModel::masterBlendColors(const Keys& keys, const std::optional<std::string>& axis) {
  if (!axis) return false;
  const std::optional<svgscene::BlendAxis> value = blend_axis(*axis);
  if (!value) return false;
  return no_throw(false, [&] {
    // Counted on the current master first, so a selection that resolves to fewer than three
    // objects returns before beginEdit is called.
    if (_st->doc.master == nullptr || norv_nids_from_keys(*_st->doc.master, keys).size() < 3) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Resolved again, since the ids must belong to the scene beginEdit returned; the count is
    // tested again because this list, not the first, goes to the blend.
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.size() < 3) return false;
    return norv_command_ok(svgscene::blend_colors(*scene, nids, *value));
  });
}

Dict NorvSkiaModel::masterBlendColorsCaps(const Keys& keys) {
  return no_throw(no_blends(), [&] {
    if (_st->doc.master == nullptr) return no_blends();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.size() < 3) return no_blends();
    Dict caps = Dict::object();
    // One axis can be open while another is not, so each is asked separately. The keys are the
    // texts blend_axis accepts, so a key can be passed back to masterBlendColors as the axis;
    // rename them only together.
    caps["frontback"] = svgscene::can_blend_colors(*_st->doc.master, nids, svgscene::BlendAxis::front_to_back);
    caps["horizontal"] = svgscene::can_blend_colors(*_st->doc.master, nids, svgscene::BlendAxis::horizontal);
    caps["vertical"] = svgscene::can_blend_colors(*_st->doc.master, nids, svgscene::BlendAxis::vertical);
    return caps;
  });
}

bool NorvSkiaModel::masterSetMarker(const Keys& keys, const std::optional<std::string>& position,
                                    const std::optional<std::string>& type, double scale) {
  if (!position || !type) return false;
  const svgscene::MarkerPosition pos = *position == "start" ? svgscene::MarkerPosition::start
                                       : *position == "mid" ? svgscene::MarkerPosition::mid
                                                            : svgscene::MarkerPosition::end;
  // An unset spec stands for "none", and the scale is then dropped. Type "circle" with scale 2
  // gives a circle of scale 2, while a text not compared here, such as "square", gives an arrow.
  std::optional<svgscene::MarkerSpec> spec;
  if (*type != "none") {
    spec.emplace();
    spec->shape = *type == "circle" ? svgscene::MarkerShape::circle : svgscene::MarkerShape::arrow;
    spec->scale = scale;
  }
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::set_marker(scene, nids, pos, spec));
  });
}

bool NorvSkiaModel::masterSetMarkerScale(const Keys& keys, double percent) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::set_marker_scale(scene, nids, percent));
  });
}

bool NorvSkiaModel::masterSetNonScalingStroke(const Keys& keys, bool on) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    // Ids without a node are dropped, which lets the loop below dereference find_node unchecked
    // and keeps them out of the selection.
    NodeIds kept;
    for (const std::uint64_t nid : nids)
      if (svgscene::find_node(scene.root(), nid) != nullptr) kept.push_back(nid);
    if (kept.empty()) return false;
    // Switching off stops here when no kept object has a vector-effect, as writing "none" would
    // only add attributes. With one such object among three, "none" is set on all three; an
    // attribute already reading "none" counts as present.
    if (!on) {
      bool any = false;
      for (const std::uint64_t nid : kept)
        if (!svgscene::get_attr(*svgscene::find_node(scene.root(), nid), "vector-effect").empty()) any = true;
      if (!any) return false;
    }
    svgscene::Transaction tx(scene, norvUndoLabelForAttr("vector-effect"));
    // Off writes "none", the property's initial value in SVG, instead of removing the attribute.
    for (const std::uint64_t nid : kept) tx.setAttr(nid, "vector-effect", on ? "non-scaling-stroke" : "none");
    // Nothing pending means there is no change to record, so the transaction is rolled back and
    // the caller gets false.
    if (tx.pending().empty()) {
      tx.rollback();
      return false;
    }
    tx.setSelection(kept);
    tx.commit();
    return true;
  });
}

}  // namespace vectormodel
