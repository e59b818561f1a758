// The selection report for the panels, the paint family of the current tool
// and the current paint that new objects receive.
#include <algorithm>
#include <cmath>

#include "engine/debug_log.h"
#include "engine/lm_settings.h"
#include "engine/norv_skia_engine.h"
#include "engine/payload.h"

namespace engine {

// One static index serves all engine instances, and both the stop setter and the stop reader below
// use it. It may be negative or past the last stop of a given gradient, so a reader has to clamp
// it before indexing.
std::int64_t NorvSkiaEngine::selectedGradientStopIndex = 0;

namespace {

// A mixed flag wins over the stored value, so a selection with differing paints reports the word
// mixed and not the paint of one of its objects.
std::string paint_text_of(const SVGSelectedPanel& p, bool fill) {
  if (fill ? p.fill_mixed : p.stroke_mixed) return "mixed";
  return fill ? p.fillValue() : p.strokeValue();
}

std::optional<std::string> normal_paint(const std::optional<std::string>& s) { return normalizeColorText(s); }

}  // namespace

// The result is nullopt when the model has no JSON for these keys, so callers test it before
// reading a paint from it.
std::optional<SVGSelectedPanel> NorvSkiaEngine::panelFor(const Keys& nids) const {
  auto json = native_model->selectedPanelJSONForNids(nids, false);
  if (!json) return std::nullopt;
  return SVGSelectedPanel::fromJSONText(*json);
}

// Reports in two passes. The first describes the selection itself and reaches the delegate even
// when it is empty or has no panel. The second runs only when the paint family points at other
// objects than the selected ones, and then replaces just the fill and stroke; it comes last so
// that the paints of those objects are the ones left showing.
void NorvSkiaEngine::fetchSelectedPanel(const Keys& nids) {
  std::optional<SVGSelectedPanel> panel = panelFor(nids);
  // The keys are compared with the last logged ones, so refreshing the same selection again
  // updates the panels without adding a log line.
  if (nids != lastLoggedSelectionNids) {
    lastLoggedSelectionNids = nids;
    std::string line;
    if (nids.size() == 1) {
      // A question mark stands in when there is no panel or it carries no tag name, so the log
      // line is still written.
      std::string tag = panel && panel->tagName ? *panel->tagName : std::string("?");
      line = "<" + tag + ">";
      if (panel && !panel->elementId().empty())
        line += " #" + panel->elementId();
    } else if (nids.empty()) {
      line = "none";
    } else {
      line = std::to_string(nids.size()) + " elements";
    }
    norv_debug_log("select", line);
  }
  auto dm = gui_delegatex();
  if (dm) dm->update_selected_panel(panel);
  if (nids.empty()) return;
  Keys targets = native_model->masterPaintTargetNids(nids, gpu_paint_family);
  // When the paint targets are the selection itself, the first report already holds their paints.
  if (targets == nids) return;
  auto second = panelFor(targets);
  // The delegate is asked for again after the update call above, and the refresh ends if there is
  // none now.
  if (!second || !(dm = gui_delegatex())) return;
  dm->refreshPaintPanels(paint_text_of(*second, true), paint_text_of(*second, false));
}

// Any family other than text is stored as shape, so the rest of the engine can compare against
// these two words. Each way out goes through finish, which calls done when it is set.
void NorvSkiaEngine::js_set_paint_family_a(const std::string& family, Done done) {
  const std::string f = family == "text" ? "text" : "shape";
  const bool changed = f != gpu_paint_family;
  gpu_paint_family = f;
  auto finish = [&] {
    if (done) done();
  };
  // The new family is already stored here, so it holds even when there is no master to read paints
  // from.
  if (!changed || !native_model->hasMaster()) return finish();
  const Keys sel = native_model->masterSelectionNids();
  auto dm = gui_delegatex();
  if (!sel.empty()) {
    Keys targets = native_model->masterPaintTargetNids(sel, f);
    if (targets == sel) return finish();
    auto panel = panelFor(targets);
    if (panel && dm) dm->refreshPaintPanels(paint_text_of(*panel, true), paint_text_of(*panel, false));
    return finish();
  }
  // With nothing selected the panels show the paint that new objects of this family would get.
  const Dict current = native_model->currentPaintForFamily(f);
  const LmSettings& s = LmPrefUIObj::shared().settings;
  auto from_dict = [&](const char* key) -> std::optional<std::string> {
    auto it = current.find(key);
    return it != current.end() && it->is_string() ? normal_paint(it->get<std::string>()) : std::nullopt;
  };
  // Saved settings come first and the model's current paint only fills the gaps, separately for
  // fill and stroke. With a usable saved fill and no usable saved stroke, the fill comes from the
  // settings and the stroke from the model.
  std::optional<std::string> fill = normal_paint(f == "text" ? s.paint_fill_text : s.paint_fill_shape);
  std::optional<std::string> stroke = normal_paint(f == "text" ? s.paint_stroke_text : s.paint_stroke_shape);
  if (!fill) fill = from_dict("fill");
  if (!stroke) stroke = from_dict("stroke");
  if (dm) dm->refreshPaintPanels(fill, stroke);
  finish();
}

// Stores one paint of the current family in the settings, the model and, on request, the panels.
// An unknown target or an empty paint changes nothing.
void NorvSkiaEngine::rememberCurrentPaint(const std::string& target, const std::string& paint, bool refresh) {
  if ((target != "fill" && target != "stroke") || paint.empty()) return;
  const bool fill = target == "fill";
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  // This must stay a reference: the assignment below writes through it into the shared settings.
  // Family text with target stroke, for example, picks paint_stroke_text.
  auto& slot = gpu_paint_family == "text" ? (fill ? prefs.settings.paint_fill_text : prefs.settings.paint_stroke_text)
                                          : (fill ? prefs.settings.paint_fill_shape : prefs.settings.paint_stroke_shape);
  // Settings are saved only on a real change, while the model is told every time, since its value
  // may differ from the saved one.
  if (slot != paint) {
    slot = paint;
    prefs.save_pref();
  }
  // Exactly one of the two holds a value. For target fill and paint #ff0000, f is #ff0000 and s is
  // nullopt.
  const std::optional<std::string> f = fill ? std::optional<std::string>(paint) : std::nullopt;
  const std::optional<std::string> s = fill ? std::nullopt : std::optional<std::string>(paint);
  if (gpu_paint_family == "text")
    native_model->setCurrentTextPaintFill(f, s);
  else
    native_model->setCurrentShapePaintFill(f, s);
  if (refresh)
    if (auto dm = gui_delegatex()) dm->refreshPaintPanels(f, s);
}

void NorvSkiaEngine::rememberCurrentShapeStrokeWidth(double width) {
  // A width of 0 is accepted; negative, infinite and NaN widths are refused before they reach the
  // model or the settings. NaN would also compare unequal to any saved width and cause a save on
  // every call.
  if (!std::isfinite(width) || width < 0) return;
  native_model->setCurrentShapeStrokeWidth(width);
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  if (prefs.settings.stroke_width_shape != width) {
    prefs.settings.stroke_width_shape = width;
    prefs.save_pref();
  }
}

void NorvSkiaEngine::rememberCurrentTextFontFamily(const std::string& name) {
  if (name.empty()) return;
  native_model->setCurrentTextFontFamily(name);
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  if (prefs.settings.font_family_text != name) {
    prefs.settings.font_family_text = name;
    prefs.save_pref();
  }
}

void NorvSkiaEngine::rememberCurrentTextFontSize(double size) {
  // Unlike a stroke width, a font size of 0 is refused.
  if (!std::isfinite(size) || size <= 0) return;
  native_model->setCurrentTextFontSize(size);
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  if (prefs.settings.font_size_text != size) {
    prefs.settings.font_size_text = size;
    prefs.save_pref();
  }
}

// Carries the saved settings into the model, the opposite direction to the remember methods, and
// writes no settings itself.
void NorvSkiaEngine::applySavedCurrentPaint() {
  const LmSettings& s = LmPrefUIObj::shared().settings;
  auto sf = normal_paint(s.paint_fill_shape), ss = normal_paint(s.paint_stroke_shape);
  // One usable paint is enough for the call; the other is then passed as nullopt. With neither,
  // the model keeps what it has.
  if (sf || ss) native_model->setCurrentShapePaintFill(sf, ss);
  auto tf = normal_paint(s.paint_fill_text), ts = normal_paint(s.paint_stroke_text);
  if (tf || ts) native_model->setCurrentTextPaintFill(tf, ts);
  // Through the readers of the defaults: a width, family or size the
  // settings file holds but no editor could have stored (a negative width,
  // a size of 0, a number that is not finite) is not applied.
  if (auto w = defaultShapeStrokeWidth()) native_model->setCurrentShapeStrokeWidth(*w);
  if (auto f = defaultTextFontFamily()) native_model->setCurrentTextFontFamily(*f);
  if (auto z = defaultTextFontSize()) native_model->setCurrentTextFontSize(*z);
}

// True only while the shape family is current and the text being edited is an area text with a
// frame. Applying a fill swatch asks this to decide whether the paint goes to the typed characters
// or to the selection. The hook may be unset, so it is tested before the call.
bool NorvSkiaEngine::paintTargetsAreaTextFrame() const {
  if (gpu_paint_family != "shape" || !textEditTargetNid) return false;
  auto nid = textEditTargetNid();
  return nid && !nid->empty() && native_model->masterIsAreaTextWithFrame(*nid);
}

bool NorvSkiaEngine::setSelectedGradientStopColor(const std::string& target, const std::string& colour,
                                                  bool preview) {
  if ((target != "fill" && target != "stroke") || gpu_active_tool != "gradienttool") return false;
  Keys targets = native_model->masterPaintTargetNids(native_model->masterSelectionNids(), gpu_paint_family);
  // The targets must already have a gradient on this paint; a plain colour is not turned into one
  // here.
  if (targets.empty() || !native_model->masterGetGradient(targets, target)) return false;
  const std::int64_t index = std::max<std::int64_t>(0, selectedGradientStopIndex);
  // Both calls take the same arguments, so a preview and the final edit address the same stop.
  return preview ? native_model->masterSetGradientStopColorPreview(targets, target, index, colour)
                 : native_model->masterSetGradientStopColor(targets, target, index, colour);
}

std::optional<std::string> NorvSkiaEngine::selectedGradientStopColor(const std::string& target) const {
  if ((target != "fill" && target != "stroke") || gpu_active_tool != "gradienttool") return std::nullopt;
  Keys targets = native_model->masterPaintTargetNids(native_model->masterSelectionNids(), gpu_paint_family);
  if (targets.empty()) return std::nullopt;
  auto gradient = native_model->masterGetGradient(targets, target);
  if (!gradient) return std::nullopt;
  auto it = gradient->find("stops");
  if (it == gradient->end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<Payload> stops(it->begin(), it->end());
  // The index counts stops by offset, not in the order the document lists them, so sorting has to
  // come before the lookup.
  sortStopsByOffset(stops);
  // The index is clamped at both ends: with 3 stops, 5 becomes 2 and -1 becomes 0. The empty check
  // above is needed, since size minus 1 would wrap around for no stops.
  const std::size_t index =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(0, selectedGradientStopIndex)), stops.size() - 1);
  // A stop that is not an object yields the end iterator, which the next test treats like a
  // missing colour.
  auto c = stops[index].is_object() ? stops[index].find("color") : stops[index].end();
  if (c == stops[index].end() || !c->is_string() || c->get<std::string>().empty()) return std::nullopt;
  std::string colour = c->get<std::string>();
  // The text is known not to be empty here, as front requires. A colour of ff0000 is returned as
  // #ff0000.
  return colour.front() == '#' ? colour : "#" + colour;
}

}  // namespace engine
