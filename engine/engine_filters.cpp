// Stroke, marker, blend and colour-filter operations on the selection: one
// master call, one labelled step, then the commit sequence.
#include <nlohmann/json.hpp>

#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// A filter setting may arrive as a boolean or as a number, and any number except 0 switches it on.
// A missing key or another type leaves it off.
bool read_flag(const Dict& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

// A missing or non-numeric entry reads as 0, so the model cannot tell a setting that was left out
// from one set to 0.
double read_number(const Dict& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return 0;
  return it->get<double>();
}

}  // namespace

void NorvSkiaEngine::js_change_stroke_style_a(const std::string& dash, Done done) {
  // The callback is moved into the general setter, which runs it once, so it must not be called
  // here again.
  js_set_stroke_attr_a("stroke-dasharray", dash, std::move(done));
}

void NorvSkiaEngine::js_set_stroke_attr_a(const std::string& name, const std::string& value, Done done) {
  const Keys sel = selectionForEdit();
  bool changed = false;
  if (!sel.empty()) {
    // Knockout has a master call of its own that takes a flag, so it is picked out by name before
    // the generic attribute path.
    if (name == "knockout")
      changed = native_model->masterSetKnockout(sel, value == "on" || value == "1" || value == "true");
    else
      changed = native_model->masterSetStrokeAttr(sel, name, value);
  }
  // Both branches share this one sync, which is skipped when the selection was empty or the model
  // changed nothing.
  if (changed) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_set_stroke_align_a(const std::string& mode, Done done) {
  const Keys sel = selectionForEdit();
  // The order in this condition matters: the empty test comes first, then the edit, and the sync
  // follows only an edit that took effect.
  if (!sel.empty() && native_model->masterSetStrokeAlign(sel, mode)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_set_marker_a(const std::string& position, const std::string& type,
                                     std::function<void(bool)> done) {
  const Keys sel = selectionForEdit();
  // The result is kept because the caller is told whether the marker was set, unlike with the
  // scale below.
  const bool changed = !sel.empty() && native_model->masterSetMarker(sel, position, type, -1);
  if (changed) syncWebMirrorAfterCommit(sel);
  if (done) done(changed);
}

void NorvSkiaEngine::js_set_marker_scale_a(double percent, Done done) {
  const Keys sel = selectionForEdit();
  // An empty selection or an unchanged scale skips the sync, and the callback runs in either case
  // without saying which it was.
  if (!sel.empty() && native_model->masterSetMarkerScale(sel, percent)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_set_nonscaling_stroke_a(bool on, Done done) {
  const Keys sel = selectionForEdit();
  // The flag is applied to the whole selection in one call, so a single sync covers all its
  // objects.
  if (!sel.empty() && native_model->masterSetNonScalingStroke(sel, on)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_set_blend_mode_a(const std::string& mode, Done done) {
  const Keys sel = selectionForEdit();
  // The mode name is passed on as given; the model's answer decides whether anything is synced.
  if (!sel.empty() && native_model->masterSetBlendMode(sel, mode)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_adjust_colors_a(double hue, double saturation, double lightness, Done done) {
  const Keys sel = selectionForEdit();
  // All three adjustments travel in one master call, so a change of hue and lightness together is
  // one edit with one sync.
  if (!sel.empty() && native_model->masterAdjustColors(sel, hue, saturation, lightness)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_filter_colors_a(const std::string& mode, Done done) {
  const Keys sel = selectionForEdit();
  // The mode shrinks to a flag: "invert" passes true and any other text passes false.
  if (!sel.empty() && native_model->masterFilterColors(sel, mode == "invert")) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_blend_colors_a(const std::string& axis, std::function<void(bool)> done) {
  const Keys sel = selectionForEdit();
  // An empty selection is stopped here. The minimum of three objects is tested by
  // js_blend_colors_caps_a, not repeated in this edit.
  const bool blended = !sel.empty() && native_model->masterBlendColors(sel, axis);
  if (blended) syncWebMirrorAfterCommit(sel);
  if (done) done(blended);
}

void NorvSkiaEngine::js_set_image_filter_a(const Dict& settings, std::function<void(bool)> done) {
  // Settings are read by name, each with its own default. With "sepia" as 1 and "blur" as 4, sepia
  // is true, blur is 4, the other flags are false and the other numbers 0.
  const bool grayscale = read_flag(settings, "grayscale"), sepia = read_flag(settings, "sepia"),
             invert = read_flag(settings, "invert"), remove = read_flag(settings, "remove");
  const double brightness = read_number(settings, "brightness"), contrast = read_number(settings, "contrast"),
               saturation = read_number(settings, "saturation"), blur = read_number(settings, "blur");
  const Keys sel = selectionForEdit();
  // The arguments are given by position and several share a type, so a swapped pair would still
  // compile; keep them in the order of the declaration.
  const bool applied = !sel.empty() && native_model->masterImageFilter(sel, grayscale, sepia, invert, brightness,
                                                                       contrast, saturation, blur, remove);
  if (applied) syncWebMirrorAfterCommit(sel);
  if (done) done(applied);
}

void NorvSkiaEngine::js_get_image_filter_a(std::function<void(Dict)> done) {
  // Starts as an empty object rather than null, so without a master the caller still gets
  // something it can look keys up in.
  Dict answer = Dict::object();
  if (haveMasterAfterRecovery()) answer = native_model->masterGetImageFilter(native_model->masterSelectionNids());
  if (done) done(std::move(answer));
}

bool NorvSkiaEngine::dropShadow(double dx, double dy, double blur, const std::string& color, double opacity,
                                bool remove) {
  const Keys sel = selectionForEdit();
  // The tests run from left to right, so the model is not called for an empty selection. Either
  // failure returns false before the sync.
  if (sel.empty() || !native_model->masterDropShadow(sel, dx, dy, blur, color, opacity, remove)) return false;
  syncWebMirrorAfterCommit(sel);
  return true;
}

}  // namespace engine
