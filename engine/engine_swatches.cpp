// The Swatches palette's edits of the document swatch library: the library
// and its tombs as JSON text, swatch paint on the characters being typed or
// the selection, live and undoable swatch edits, gradient swatches, swatches
// for the colours without one, and how often each swatch is used.
#include <algorithm>
#include <cmath>

#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// A number member of a JSON object, when it is a finite number.
std::optional<double> swatch_number(const Payload& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::string swatch_text(const Payload& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The focus offset of a radial or conical gradient swatch: "focus" when
// given, else the distance from the centre to the focal point.
double focus_offset(const Payload& coords) {
  if (coords.is_object() && coords.contains("focus")) {
    const std::optional<double> f = swatch_number(coords, "focus");
    return f ? std::clamp(*f, 0.0, 2.0) : 0.0;
  }
  auto coord = [&](const char* key, double fallback) {
    return std::clamp(swatch_number(coords, key).value_or(fallback), -10.0, 10.0);
  };
  const double cx = coord("cx", 0.5), cy = coord("cy", 0.5);
  const double fx = coord("fx", cx), fy = coord("fy", cy);
  return std::clamp(std::hypot(fx - cx, fy - cy), 0.0, 2.0);
}

}  // namespace

std::string NorvSkiaEngine::normalisedSwatchColour(const std::string& colour) {
  std::string lower = colour;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (lower == "none") return "none";
  if (!colour.empty() && colour.front() == '#') return colour;
  return "#" + colour;
}

NorvSkiaEngine::SwatchGradient NorvSkiaEngine::swatchGradient(const Payload& gradient) {
  SwatchGradient out;
  const std::string type = swatch_text(gradient, "type");
  out.kind = type == "conical"                               ? "conical"
             : (type == "radial" || type == "radialGradient") ? "radial"
             : type == "sweep"                               ? "sweep"
                                                             : "linear";
  out.stops = Dict::array();
  if (gradient.is_object())
    if (auto stops = gradient.find("stops"); stops != gradient.end() && stops->is_array())
      for (const Payload& stop : *stops)
        out.stops.push_back(Dict{{"offset", swatch_number(stop, "offset").value_or(0)},
                                 {"color", swatch_text(stop, "color")},
                                 {"opacity", swatch_number(stop, "opacity").value_or(1.0)}});
  out.angle = swatch_number(gradient, "angle").value_or(0);
  if (type == "conical") {
    const Payload coords = gradient.is_object() && gradient.contains("coords") ? gradient["coords"] : Payload();
    out.params = Dict{{"startRadius", std::clamp(swatch_number(coords, "r0").value_or(0), 0.0, 2.0)},
                      {"endRadius", std::clamp(swatch_number(coords, "r").value_or(0.5), 0.01, 2.0)},
                      {"focusOffset", focus_offset(coords)}};
  }
  return out;
}

void NorvSkiaEngine::js_swatch_get_library_a(std::function<void(std::string)> done) {
  std::string library = native_model->hasMaster() ? native_model->masterSwatchGetLibrary() : std::string();
  if (done) done(std::move(library));
}

void NorvSkiaEngine::js_swatch_get_tombs_a(std::function<void(std::string)> done) {
  std::string tombs = native_model->hasMaster() ? native_model->masterSwatchGetTombs() : std::string();
  if (done) done(std::move(tombs));
}

void NorvSkiaEngine::js_swatch_usage_a(std::function<void(NorvSwatchUsage)> done) {
  NorvSwatchUsage usage;
  if (native_model->hasMaster()) {
    const Dict counts = native_model->masterSwatchUsage();
    if (counts.is_object())
      for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->is_number()) usage[it.key()] = it->get<std::int64_t>();
  }
  if (done) done(std::move(usage));
}

void NorvSkiaEngine::js_swatch_set_library_a(const std::string& json, bool undoable, Done done) {
  // Without undo the library is written as it is, with no step to commit.
  if (native_model->hasMaster() && native_model->masterSwatchSetLibrary(json, undoable) && undoable)
    commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_swatch_set_tombs_a(const std::string& json, Done done) {
  if (native_model->hasMaster() && native_model->masterSwatchSetTombs(json)) commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_swatch_update_a(const std::string& swatchId, const std::string& colour, bool undoable,
                                        Done done) {
  if (native_model->hasMaster()) {
    const std::int64_t repainted = native_model->masterSwatchUpdate(swatchId, colour, undoable);
    if (undoable) {
      if (repainted >= 1) commitAndSync("commit");
    } else if (onTransformPreviewRepaint) {
      // A live preview: no step, only the canvas repaints.
      onTransformPreviewRepaint();
    }
  }
  if (done) done();
}

void NorvSkiaEngine::js_swatch_delete_refs_a(const std::string& swatchId, Done done) {
  if (native_model->hasMaster() && native_model->masterSwatchDeleteRefs(swatchId)) commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_swatch_autocreate_a(Count done) {
  std::int64_t added = 0;
  if (native_model->hasMaster()) {
    added = native_model->masterSwatchAutocreate();
    if (added >= 1) commitAndSync("commit");
  }
  if (done) done(std::max<std::int64_t>(added, 0));
}

void NorvSkiaEngine::js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId,
                                                    const std::string& colour, Done done) {
  const std::string paint = normalisedSwatchColour(colour);
  // The characters being typed take a fill swatch first (an area text's
  // frame is painted through the selection instead).
  if (target == "fill" && !paintTargetsAreaTextFrame() && textEditCharStyle &&
      textEditCharStyle(StringMap{{"fill", paint}, {"fsw", swatchId}})) {
    rememberCurrentPaint(target, paint, false);
    if (done) done();
    return;
  }
  bool applied = false;
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    const Keys targets = native_model->masterPaintTargetNids(sel, gpu_paint_family);
    if (native_model->masterSwatchApply(targets, target, swatchId, colour)) {
      syncWebMirrorAfterCommit(sel);
      applied = true;
    }
  }
  // Nothing painted: the colour is the current paint for new objects, and
  // the document manager hears of it.
  rememberCurrentPaint(target, paint, !applied);
  if (!applied) applySwatchToEditedText(target, swatchId, colour);
  if (done) done();
}

void NorvSkiaEngine::js_swatch_apply_gradient_a(const Payload& gradient, const std::string& target, Done done) {
  if (native_model->hasMaster()) {
    const SwatchGradient g = swatchGradient(gradient);
    const Keys sel = native_model->masterSelectionNids();
    if (!sel.empty() &&
        native_model->masterSetGradient(sel, target, g.kind, g.angle, std::string("pad"), g.stops, g.params))
      syncWebMirrorAfterCommit(sel);
  }
  if (done) done();
}

}  // namespace engine
