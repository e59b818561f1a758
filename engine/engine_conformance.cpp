// The requirements of the editor-engine interface whose whole behaviour is
// the engine's own small operation, document replacement, the brush sizes
// and the user's current defaults; and the one instantiation of the
// native engine's conformance.
#include <cmath>

#include "engine/editor_conformance_impl.h"
#include "engine/error_report.h"
#include "engine/lm_settings.h"
#include "engine/norv_skia_engine.h"
#include "util/defaults.h"
#include "util/klogger.h"

namespace engine {

// The explicit instantiation makes the compiler emit the template's members here, where the
// implementation header is included. Other source files can then link to them without including
// that header.
template class NorvEditorConformance<NorvSkiaEngine>;

// The name itself is ignored. The call is only reported and completed, so a caller waiting on done
// still goes on.
void NorvSkiaEngine::js_set_host_name_a(const std::string&, Done done) {
  reportDeadPathIfDiagnostics("skia:js_set_host_name_a(_:)");
  if (done) done();
}

void NorvSkiaEngine::js_set_diagnostics_enabled_a(bool enabled, Done done) {
  reportDeadPathIfDiagnostics("skia:js_set_diagnostics_enabled_a(_:)", enabled);
  if (done) done();
}

// The flag has no effect in this engine; only the callback is honoured.
void NorvSkiaEngine::js_set_pixel_perfect_a(bool, Done done) {
  if (done) done();
}

void NorvSkiaEngine::js_install_swatch_guard_a(Done done) {
  if (done) done();
}

// The setting goes straight to the model, with no selection, recovery or mirror sync around it.
void NorvSkiaEngine::js_set_transform_pattern_tiles_a(bool on, Done done) {
  native_model->masterSetTransformPatternTiles(on);
  if (done) done();
}

void NorvSkiaEngine::js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, Done done) {
  native_model->masterSetEyedropperOptionsFill(fill, stroke, strokeWeight, opacity);
  if (done) done();
}

// js_set_paint_none_a reads this string to choose which paint to clear, and it treats whatever is
// not exactly "stroke" as fill.
void NorvSkiaEngine::js_set_active_paint_target(bool stroke) { gpu_active_paint_target = stroke ? "stroke" : "fill"; }

void NorvSkiaEngine::js_font_preview_begin_now() {
  if (!native_model->hasMaster()) reportDeadPathIfDiagnostics("skia:js_font_preview_begin_now()");
}

void NorvSkiaEngine::js_list_symbols_a(std::function<void(std::vector<NorvSymbolDef>)> done) {
  std::vector<NorvSymbolDef> symbols;
  // The symbols are read from the serialized text of the master. When there is no text the list
  // stays empty, and the callback receives that empty list.
  if (const std::optional<std::string> text = native_model->serializeMaster()) symbols = listDocumentSymbols(*text);
  if (done) done(std::move(symbols));
}

void NorvSkiaEngine::js_set_svgstring_a(const std::string& svg, Done done) {
  // Empty text leaves the current document in place. Otherwise the hook runs after bootMaster, so
  // its listeners are told once the replacement has been made.
  if (!svg.empty()) {
    bootMaster(svg);
    if (onMasterReloaded) onMasterReloaded();
  }
  if (done) done();
}

void NorvSkiaEngine::js_brush_size_a(bool spray, std::function<void(std::optional<double>)> done) {
  const double width = stored_brush_width(spray ? "NorvSpraySize" : "NorvEraserSize");
  // A stored width of 0 or below means no size: 12 is answered as 12, while 0 becomes nullopt.
  if (done) done(width > 0 ? std::optional<double>(width) : std::nullopt);
}

std::optional<double> NorvSkiaEngine::defaultShapeStrokeWidth() const {
  const std::optional<double>& w = LmPrefUIObj::shared().settings.stroke_width_shape;
  // Zero is a valid stroke width, so the test is >= 0. NaN, infinity and negative values count as
  // unset.
  if (w && std::isfinite(*w) && *w >= 0) return w;
  return std::nullopt;
}

std::optional<std::string> NorvSkiaEngine::defaultTextFontFamily() const {
  const std::optional<std::string>& f = LmPrefUIObj::shared().settings.font_family_text;
  if (f && !f->empty()) return f;
  return std::nullopt;
}

std::optional<double> NorvSkiaEngine::defaultTextFontSize() const {
  const std::optional<double>& s = LmPrefUIObj::shared().settings.font_size_text;
  // Unlike the stroke width, a font size of 0 is refused, because text needs a size above 0.
  if (s && std::isfinite(*s) && *s > 0) return s;
  return std::nullopt;
}

}  // namespace engine
