// Shapes made to typed measurements: a click with a shape tool opens the
// shape dialog, whose OK makes the shape at the clicked point; the toolbox's
// variant makes it at the centre of the page.
#include "docmanager/norv_doc_manager.h"
#include "docmanager/shape_dialog_model.h"
#include "engine/lm_settings.h"

namespace docmanager {

namespace {

using Cell = NorvDocManager::WeakManagerCell;

double option_or_zero(const ShapeOptions& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? 0 : it->second;
}

// The form of the dialog for one kind, over its model (lengths in the
// model's unit, counts as they are).
std::shared_ptr<NorvDialogForm> shape_form(const std::shared_ptr<NorvShapeDialogModel>& model) {
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvShapeDialogView";
  const std::string unit = " " + std::string(norv_units_abbreviation(model->units()));
  // The minimum still lets 0 be entered; it is the model's confirm that refuses a required length
  // of 0.
  auto length = [&](const char* key, const char* label, double v) {
    NorvFormField& f = form->number(key, label, v, unit);
    f.minimum = 0;
  };
  auto count = [&](const char* key, const char* label, std::int64_t v) {
    NorvFormField& f = form->integer(key, label, static_cast<double>(v));
    f.minimum = 3;
    f.maximum = 1000;
  };
  const std::string& kind = model->kind();
  if (kind == "polygon") {
    length("r", "Radius:", model->radius);
    count("sides", "Sides:", model->sides);
  } else if (kind == "star") {
    length("r", "Radius 1:", model->radius);
    length("r2", "Radius 2:", model->radius2);
    count("points", "Points:", model->points);
  } else {
    length("w", "Width:", model->width);
    length("h", "Height:", model->height);
    if (kind == "rect") length("rx", "Corner Radius:", model->corner);
    if (kind == "roundedrect") length("rx", "Corner:", model->corner);
  }
  form->button("cancel", "Cancel", NorvFormButton::Role::reject);
  form->button("ok", "OK", NorvFormButton::Role::accept);
  // The handler shares ownership of the model, so the model lives as long as the form does. Values
  // are stored in the dialog's unit and converted to points only by confirm; counts lose any
  // fraction. The keys must match those given to the fields above.
  form->on_edit = [model](NorvDialogForm& f, const std::string& key) {
    const double v = f.value(key);
    if (key == "w") model->width = v;
    if (key == "h") model->height = v;
    if (key == "rx") model->corner = v;
    if (key == "r") model->radius = v;
    if (key == "r2") model->radius2 = v;
    if (key == "sides") model->sides = static_cast<std::int64_t>(v);
    if (key == "points") model->points = static_cast<std::int64_t>(v);
  };
  return form;
}

}  // namespace

const char* shape_dialog_title(const std::string& kind) {
  if (kind == "ellipse") return "Ellipse";
  if (kind == "rect") return "Rectangle";
  if (kind == "roundedrect") return "Rounded Rectangle";
  if (kind == "polygon") return "Polygon";
  if (kind == "star") return "Star";
  return "Shape";
}

void NorvDocManager::present_shape_dialog(const std::string& kind,
                                          std::function<void(NorvDocManager&, const ShapeOptions&)> onOK) {
  // When a dialog is already up and gets raised, no second one is made and onOK is dropped.
  if (raise_aux_dialog()) return;
  // An abbreviation in the settings that is not recognised falls back to points.
  const NorvSetupUnits units =
      norv_units_from_abbreviation(LmPrefUIObj::shared().settings.units).value_or(NorvSetupUnits::points);
  auto model = std::make_shared<NorvShapeDialogModel>(kind, units);
  std::shared_ptr<NorvDialogForm> form = shape_form(model);
  // The manager is held through a weak cell, so the open dialog does not keep it alive. If it is
  // gone when OK is pressed, confirm still remembers the values but no shape is made.
  form->on_button = [model, cell = weak_cell(), onOK = std::move(onOK)](NorvDialogForm&, const std::string& b) {
    if (b == "ok") {
      // A length not above 0 makes nothing: the dialog just closes.
      std::optional<ShapeOptions> options = model->confirm();
      if (auto m = cell->lock(); m && options) onOK(*m, *options);
    }
    if (b == "ok" || b == "cancel") close_aux_dialog(cell);
  };
  present_aux_dialog(form, shape_dialog_title(kind));
}

void NorvDocManager::open_shape_dialog(const std::string& kind, double x, double y) {
  present_shape_dialog(kind, [kind, x, y](NorvDocManager& m, const ShapeOptions& options) {
    // The shape is made in a queued task, not inside the button handler. The options are captured
    // by copy because the reference is valid only during this callback.
    m.task([kind, options, x, y](NorvDocManager& self) { self.create_shape_at_point(kind, options, x, y); });
  });
}

void NorvDocManager::open_shape_dialog_on_page(const std::string& kind) {
  // The page size is read when the dialog opens, so the shape is centred on the page as it was
  // then, even if the size changes before OK.
  const auto [w, h] = svg_bottom_panel_sui_vm.svg_canvas_size.get();
  present_shape_dialog(kind, [kind, w = w, h = h](NorvDocManager& m, const ShapeOptions& options) {
    m.task([kind, options, w, h](NorvDocManager& self) { self.create_shape_on_page(kind, options, w, h); });
  });
}

void NorvDocManager::create_shape_at_point(const std::string& kind, const ShapeOptions& options, double x, double y) {
  if (engine_master != NorvRenderMaster::skia) return;
  const std::shared_ptr<engine::NorvSkiaEngine> e = current_skia_engine();
  const double up = -svgscene::kPi / 2;  // the first vertex straight above the centre
  auto parametric = [&](const std::string& k, double px, double py) {
    // Recovery is tried only when the model has no master; if that fails too, nothing is created.
    if (!e->native_model->hasMaster() && !e->recoverMasterIfMissing()) return;
    auto id = e->createParametricShape(k, options, px, py, up);
    // Only a non-empty id is committed, so a shape that could not be made leaves no commit behind.
    if (id && !id->empty()) e->commitAndSync("commit");
  };
  // A rectangle with a corner radius is built as a rounded one: "rect" with "rx" 5 goes to
  // "roundedrect". Without "rx" the lookup gives 0 and the plain path is taken.
  if (kind == "rect" && option_or_zero(options, "rx") > 0)
    parametric("roundedrect", x, y);
  else if (kind == "rect" || kind == "ellipse")
    e->js_create_shape_nid_a(kind, x, y, option_or_zero(options, "w"), option_or_zero(options, "h"));
  else
    parametric(kind, x, y);
}

void NorvDocManager::create_shape_on_page(const std::string& kind, const ShapeOptions& options, double pageWidth,
                                          double pageHeight) {
  if (engine_master != NorvRenderMaster::skia) return;
  const std::shared_ptr<engine::NorvSkiaEngine> e = current_skia_engine();
  // Each side falls back by itself, so a page with a width but no height keeps its width and takes
  // 792 for the height.
  const double W = pageWidth > 0 ? pageWidth : 612, H = pageHeight > 0 ? pageHeight : 792;
  const double w = option_or_zero(options, "w"), h = option_or_zero(options, "h");
  const double up = -svgscene::kPi / 2;
  auto parametric = [&](const std::string& k, double px, double py) {
    if (!e->native_model->hasMaster() && !e->recoverMasterIfMissing()) return;
    auto id = e->createParametricShape(k, options, px, py, up);
    if (id && !id->empty()) e->commitAndSync("commit");
  };
  // Boxes are placed by their corner, so half their size is taken off the page's centre: 100 by
  // 100 on a 612 by 792 page starts at (256, 346). Rounded rectangles are named here because the
  // last branch passes the centre itself, (306, 396), which suits only polygons and stars.
  if ((kind == "rect" && option_or_zero(options, "rx") > 0) || kind == "roundedrect")
    parametric("roundedrect", W / 2 - w / 2, H / 2 - h / 2);
  else if (kind == "rect" || kind == "ellipse")
    e->js_create_shape_nid_a(kind, W / 2 - w / 2, H / 2 - h / 2, w, h);
  else
    parametric(kind, W / 2, H / 2);
}

}  // namespace docmanager
