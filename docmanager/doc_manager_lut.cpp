// The colour-lookup preview: an application-wide preference (on or off, and
// the file) that every canvas of every open document shows.
#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"

namespace docmanager {

// Applies the stored preview preference to one view, flips it on request and asks the user for a
// file. Switching on with no stored path goes through the chooser first; otherwise the flag is
// flipped, saved and pushed to the documents. The saved settings are the shared state between
// these steps. When a view refuses the file while the preview is on, the preference is switched
// off and saved before the error is shown.
void NorvDocManager::apply_lut_preview(canvas::NorvSkiaView& view) {
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  std::optional<std::string> path = prefs.settings.lut_preview_path;
  if (path && path->empty()) path.reset();
  const bool enabled = prefs.settings.lut_preview.value_or(false);
  std::string error;
  // A failed load counts only while the preview is on; with it off, a bad path stays stored and
  // nothing is reported.
  if (view.setLUTPreviewPath(path, enabled, &error) || !enabled) return;
  prefs.settings.lut_preview = false;
  prefs.save_pref();
  present_error(error.empty() ? std::string("The preview LUT could not be loaded.") : error);
}

void NorvDocManager::x_toggle_lut_preview() {
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  const bool on = prefs.settings.lut_preview.value_or(false);
  const bool known = prefs.settings.lut_preview_path && !prefs.settings.lut_preview_path->empty();
  if (!on && !known) {
    choose_lut_file([](bool chosen) {
      if (!chosen) return;
      LmPrefUIObj& p = LmPrefUIObj::shared();
      p.settings.lut_preview = true;
      p.save_pref();
      apply_view_preferences_to_all_documents(true);
    });
    return;
  }
  prefs.settings.lut_preview = !on;
  prefs.save_pref();
  apply_view_preferences_to_all_documents(true);
}

void NorvDocManager::choose_lut_file(std::function<void(bool)> done) {
  if (!ui_host) {
    if (done) done(false);
    return;
  }
  PaletteRegistry& reg = palettes ? *palettes : PaletteRegistry::shared();
  reg.beginOpenPanelHide();
  ui_host->choose_file(kLutChooserMessage, {"cube", "3dl"},
                       [done = std::move(done), &reg](std::optional<std::string> path) {
                         // Ends the hide begun before the chooser opened, on cancel as well, and
                         // does so before done can run.
                         reg.endOpenPanelHide();
                         const bool chosen = path && !path->empty();
                         if (chosen) {
                           LmPrefUIObj& prefs = LmPrefUIObj::shared();
                           prefs.settings.lut_preview_path = *path;
                           prefs.save_pref();
                         }
                         if (done) done(chosen);
                       });
}

}  // namespace docmanager
