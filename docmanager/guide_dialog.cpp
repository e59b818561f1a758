// Guides placed by typing their position: a click on a ruler (a new guide)
// or a double-click on a guide (moving it) opens the Guide dialog, which
// shows the position from the ruler origin in the preferred unit.
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"
#include "util/string_ext.h"

namespace docmanager {

void NorvDocManager::open_guide_dialog(const std::string& kind, double coord, double /*second*/) {
  if (kind.rfind("guide:", 0) != 0) return;  // the web editor's area-type and shape requests
  const bool vertical = (kind.size() >= 2 && kind.compare(kind.size() - 2, 2, "-v") == 0) || kind.find(":v:") != std::string::npos;
  NorvDocManager* active = palette_registry().activeDoc();
  const std::pair<double, double> origin = active ? active->ruler_origin() : std::pair<double, double>{0, 0};
  const double o = vertical ? origin.first : origin.second;
  std::string orientation, guideId;
  bool isNew = false;
  if (kind == "guide:new-h" || kind == "guide:new-v") {
    isNew = true;
    orientation = kind == "guide:new-v" ? "v" : "h";
  } else {
    // "guide:" orientation ":" id; the id may hold colons itself.
    const std::string rest = kind.substr(6);
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return;
    orientation = rest.substr(0, colon);
    guideId = rest.substr(colon + 1);
  }
  const std::string axis = orientation == "v" ? "X" : "Y";
  const NorvSetupUnits unit =
      norv_units_from_abbreviation(LmPrefUIObj::shared().settings.units).value_or(NorvSetupUnits::points);
  const double per = norv_points_per_unit(unit);
  if (raise_aux_dialog()) return;

  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvGuideDialog";
  form->number("value", axis + ":", (coord - o) / per, " " + std::string(norv_units_abbreviation(unit)));
  form->button("cancel", "Cancel", NorvFormButton::Role::reject);
  form->button("ok", "OK", NorvFormButton::Role::accept);
  WeakManagerCell cell = weak_cell();
  form->on_button = [cell, isNew, orientation, guideId, o, per](NorvDialogForm& f, const std::string& b) {
    if (b == "ok") {
      const double at = f.value("value") * per + o;
      if (auto m = cell->lock()) {
        if (isNew)
          m->create_guide(orientation, at);
        else
          m->engine_task([guideId, at](engine::NorvSkiaEngine& e) { e.js_set_guide_position_a(guideId, at); });
      }
    }
    if (b == "ok" || b == "cancel") close_aux_dialog(cell);
  };
  present_aux_dialog(form, "Guide");
}

}  // namespace docmanager
