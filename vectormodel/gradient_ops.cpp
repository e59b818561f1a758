// Gradients of the master model: the Gradient palette and the canvas
// gradient tool apply a gradient fill or stroke (at once, or as a live
// preview while stops or the angle are dragged) and read the gradient of
// the selection back. Writing and reading the definitions is the paint
// commands' work; this file turns palette values into gradient settings and
// frames the commands.
#include "vectormodel/gradient_ops.h"

#include <cstdint>
#include <optional>
#include <string>

#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/gradient_commands.h"
#include "scene/paint/gradient_defs.h"
#include "scene/paint/paint_defs.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Names the open preview only; committing it passes the undo label for fill or stroke instead.
constexpr const char* kPreviewLabel = "gradient-preview";

// Only the exact text "stroke" picks the stroke; texts that are not UTF-8
// count as "fill".
svgscene::PaintTarget gradient_paint_target(const std::string& target) {
  const std::optional<std::string> text = norv_text_result(target);
  return text && *text == "stroke" ? svgscene::PaintTarget::stroke : svgscene::PaintTarget::fill;
}

// The match is exact, so Radial with a capital counts as unknown. Missing and unknown kinds both
// become linear rather than failing the call.
svgscene::GradientKind kind_from_text(const std::optional<std::string>& kind) {
  if (!kind) return svgscene::GradientKind::linear;
  if (*kind == "radial") return svgscene::GradientKind::radial;
  if (*kind == "sweep") return svgscene::GradientKind::sweep;
  if (*kind == "conical") return svgscene::GradientKind::conical;
  return svgscene::GradientKind::linear;
}

// The counterpart of kind_from_text: a type read from the selection can be passed back to set the
// same kind. A new kind has to be added to both, or it turns into linear on the way.
const char* kind_name(svgscene::GradientKind kind) {
  switch (kind) {
    case svgscene::GradientKind::radial:
      return "radial";
    case svgscene::GradientKind::sweep:
      return "sweep";
    case svgscene::GradientKind::conical:
      return "conical";
    default:
      return "linear";
  }
}

// A number member of a dictionary; anything else is missing.
std::optional<double> number_member(const Dict& dict, const char* key) {
  if (!dict.is_object()) return std::nullopt;
  const auto it = dict.find(key);
  // A number written as text, such as "0.5" in quotes, counts as missing too, and the caller then
  // applies its own default.
  if (it == dict.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

// Shared by the immediate and the preview command, so both read the palette's values alike. The
// spec is filled in as far as the input goes even when the result is false, so callers must not
// use it then.
bool norv_gradient_spec_from_args(const std::optional<std::string>& kind, const std::optional<std::string>& spread,
                                  const Dict& stops, const Dict& params, double angle, svgscene::GradientSpec& spec) {
  spec.kind = kind_from_text(kind);
  spec.angle = angle;
  // Radii and focus offset are written only when given; otherwise the spec keeps the values it
  // came with.
  if (const auto v = number_member(params, "startRadius")) spec.start_radius = *v;
  if (const auto v = number_member(params, "endRadius")) spec.end_radius = *v;
  if (const auto v = number_member(params, "focusOffset")) spec.focus_offset = *v;
  // Any other text, pad included, leaves the spread as the spec already has it.
  if (spread && (*spread == "reflect" || *spread == "repeat")) spec.spread = *spread;
  if (stops.is_array()) {
    // Every entry yields a stop, even one that is no object: it becomes opaque black at offset 0
    // and counts towards the two required. A list of a red stop at 0.5 and the bare number 7 thus
    // passes with two stops. Offsets are taken over in the given order, neither sorted nor limited
    // to 0 to 1.
    for (const Dict& entry : stops) {
      svgscene::GradientStop stop;
      stop.offset = number_member(entry, "offset").value_or(0.0);
      stop.color = "#000000";
      if (entry.is_object()) {
        const auto it = entry.find("color");
        if (it != entry.end() && it->is_string()) {
          // A colour that is not valid UTF-8 leaves the black set above.
          if (auto text = norv_text_result(it->get<std::string>())) stop.color = std::move(*text);
        }
      }
      stop.opacity = number_member(entry, "opacity").value_or(1.0);
      spec.stops.push_back(std::move(stop));
    }
  }
  // A gradient needs two colours to run between, so an empty list, a single stop or a value that
  // is no array is refused.
  return spec.stops.size() >= 2;
}

bool NorvSkiaModel::masterSetGradient(const Keys& keys, const std::optional<std::string>& target,
                                      const std::optional<std::string>& kind, double angle,
                                      const std::optional<std::string>& spread, const Dict& stops,
                                      const Dict& params) {
  if (!target) return false;
  return no_throw(false, [&] {
    // Keys and settings are checked before beginEdit, so a call that cannot succeed does not open
    // the scene for editing.
    if (_st->doc.master == nullptr || norv_nids_from_keys(*_st->doc.master, keys).empty()) return false;
    svgscene::GradientSpec spec;
    if (!norv_gradient_spec_from_args(kind, spread, stops, params, angle, spec)) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // The keys are resolved again because the command works on the scene that beginEdit returned,
    // and the node numbers have to belong to that one.
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    const std::string id = svgscene::IdAllocator(*scene).next();
    return norv_command_ok(svgscene::set_gradient(*scene, nids, gradient_paint_target(*target), spec, id));
  });
}

// Works like masterSetGradient but leaves its transaction open on success, so the next drag step
// can replace it. It ends with masterCommitGradientPreview, which keeps the change, or
// masterClearGradientPreview.
bool NorvSkiaModel::masterSetGradientPreview(const Keys& keys, const std::optional<std::string>& target,
                                             const std::optional<std::string>& kind, double angle,
                                             const std::optional<std::string>& spread, const Dict& stops,
                                             const Dict& params) {
  if (!target) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    // A new preview always replaces the old one, even when it then fails.
    endPreview();
    // Keys are resolved, and the new id is drawn further down, only after the old preview has
    // ended, so neither depends on what that preview had put into the scene.
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return false;
    svgscene::GradientSpec spec;
    if (!norv_gradient_spec_from_args(kind, spread, stops, params, angle, spec)) return false;
    const std::string id = svgscene::IdAllocator(*_st->doc.master).next();
    svgscene::Transaction* tx = beginPreview(kPreviewLabel);
    if (tx == nullptr) return false;
    if (norv_command_ok(svgscene::apply_gradient(_st->doc.master->root(), *tx, nids, gradient_paint_target(*target), spec, id)))
      return true;
    // A command that fails may already have recorded changes, so the preview is closed rather than
    // left open half applied.
    endPreview();
    return false;
  });
}

// Returns 0 when no preview is open or the commit fails, 1 when a change was committed, and 2 when
// the commit went through with nothing pending.
std::int64_t NorvSkiaModel::masterCommitGradientPreview(const std::optional<std::string>& target) {
  return no_throw(std::int64_t{0}, [&]() -> std::int64_t {
    if (_st->doc.master == nullptr || !previewOpen()) return 0;
    // The target only picks the undo label here, with fill for a missing one; what gets painted
    // was settled when the preview was applied.
    const bool stroke = target && gradient_paint_target(*target) == svgscene::PaintTarget::stroke;
    // Has to be read before commitPreview, which finishes the transaction this looks into.
    const bool changed = !_st->doc.preview->pending().empty();
    if (!commitPreview(norvUndoLabelForAttr(stroke ? "stroke" : "fill"))) return 0;
    return changed ? 1 : 2;
  });
}

void NorvSkiaModel::masterClearGradientPreview() {
  no_throw_void([&] { endPreview(); });
}

std::optional<Dict> NorvSkiaModel::masterGetGradient(const Keys& keys, const std::optional<std::string>& target) const {
  if (!target) return std::nullopt;
  return no_throw(std::optional<Dict>{}, [&]() -> std::optional<Dict> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return std::nullopt;
    // Only the first of the given objects is read, so with several selected the others have no
    // influence on the result.
    const svgscene::GradientInfo info = svgscene::get_gradient(_st->doc.master->root(), nids.front(), gradient_paint_target(*target));
    if (!info.found) return std::nullopt;
    Dict out = Dict::object();
    out["target"] = norv_text_result(*target).value_or("fill");
    out["type"] = kind_name(info.kind);
    out["spreadMethod"] = norv_text_result(info.spread).value_or("pad");
    Dict stops = Dict::array();
    for (const svgscene::GradientStop& s : info.stops) {
      Dict stop = Dict::object();
      stop["offset"] = s.offset;
      // A stop colour that is not UTF-8 cannot be handed out as text.
      stop["color"] = norv_text_result(s.color).value_or("");
      stop["opacity"] = s.opacity;
      stops.push_back(std::move(stop));
    }
    out["stops"] = std::move(stops);
    // A radial gradient has no direction, so its angle is left out. The radii and the focus offset
    // are reported for conical gradients only, and readers must expect these keys to be absent.
    if (info.kind != svgscene::GradientKind::radial) out["angle"] = info.angle;
    if (info.kind == svgscene::GradientKind::conical) {
      out["startRadius"] = info.start_radius;
      out["endRadius"] = info.end_radius;
      out["focusOffset"] = info.focus_offset;
    }
    return out;
  });
}

}  // namespace vectormodel
