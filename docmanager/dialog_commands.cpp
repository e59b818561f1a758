// Object > Transform: the Move, Transform (scale, rotate, reflect, shear)
// and Transform Each dialogs. Each lives on the auxiliary dialog route; its
// buttons start main-queue tasks and close the dialog at once, so the
// dialog's previews are ended before any task moves anything.
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "docmanager/command_table.h"
#include "docmanager/dialog_models.h"
#include "docmanager/norv_doc_manager.h"
#include "util/defaults.h"

namespace docmanager {

namespace {

using Role = NorvFormButton::Role;
using Cell = NorvDocManager::WeakManagerCell;

constexpr const char* kScaleStrokesKey = "norv_scale_strokes";

// The shortest text that reads back as the same double, ".0" on whole
// numbers (the form a page statement takes).
std::string page_number(double v) {
  char buf[64];
  // The shortest form of a double needs at most 24 characters, so the 64-byte buffer cannot run
  // out and the error code needs no check.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // 12 comes out as "12" and becomes "12.0", while 3.5 and 1e+30 already hold a "." or an "e" and
  // stay as they are. Infinity and NaN get no suffix.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void standard_buttons(NorvDialogForm& f, bool copy) {
  f.button("cancel", "Cancel", Role::reject);
  if (copy) f.button("copy", "Copy");
  f.button("ok", "OK", Role::accept);
}

// The two lists run in parallel: the index chosen among the titles picks the value that goes into
// the specification. The order must match in both, and the shear form's own two titles rely on the
// first two places as well.
const std::vector<std::string> kAxisTitles = {"Horizontal", "Vertical", "Angle"};
const std::vector<std::string> kAxisValues = {"horizontal", "vertical", "free"};

}  // namespace

// ---------------------------------------------------------------------------
// Move
// ---------------------------------------------------------------------------

void NorvDocManager::x_move() {
  task([](NorvDocManager& m) {
    auto model = std::make_shared<NorvMoveModel>();
    // Under the skia engine the dialog opens with the offsets of the last move or duplicate move.
    // After another kind of transform, or none, it opens with zeros.
    if (m.engine_master == NorvRenderMaster::skia) {
      const auto& last = m.current_skia_engine()->last_transform;
      if (last && (last->kind == "move" || last->kind == "duplicate_move")) {
        model->horizontal = last->dx;
        model->vertical = last->dy;
        // Distance and angle must be derived here, before the fields below take their starting
        // values from the model.
        model->syncFromOffsets();
      }
    }
    auto form = std::make_shared<NorvDialogForm>();
    form->view = "NorvMoveDialogView";
    form->number("horizontal", "Horizontal:", model->horizontal, " pt");
    form->number("vertical", "Vertical:", model->vertical, " pt");
    form->number("distance", "Distance:", model->distance, " pt").minimum = 0;
    NorvFormField& angle = form->number("angle", "Angle:", model->angle, "\u00B0");
    angle.minimum = -360;
    angle.maximum = 360;
    form->check("preview", "Preview", false);
    standard_buttons(*form, true);
    Cell cell = m.weak_cell();
    // The pair that was edited drives the other pair. Offsets 3 and -4 give distance 5 and an
    // angle of about 53.13, as vertical offsets count downwards while angles count upwards. A
    // toggle of the preview box converts nothing and leaves the model as it was.
    form->on_edit = [model, cell](NorvDialogForm& f, const std::string& key) {
      if (key == "horizontal" || key == "vertical") {
        model->horizontal = f.value("horizontal");
        model->vertical = f.value("vertical");
        model->syncFromOffsets();
      } else if (key == "distance" || key == "angle") {
        model->distance = f.value("distance");
        model->angle = f.value("angle");
        model->syncFromPolar();
      }
      // All four fields are written back from the model. An angle typed as 270 stays 270, because
      // the conversion from polar values leaves the angle alone; a later edit of an offset brings
      // it back into -180 to 180.
      f.set("horizontal", model->horizontal);
      f.set("vertical", model->vertical);
      f.set("distance", model->distance);
      f.set("angle", model->angle);
      f.refresh();
      // The form holds the manager only through a weak cell, so the model and the fields are
      // brought up to date first and the preview is skipped when the manager is gone.
      auto mm = cell->lock();
      if (!mm) return;
      if (f.checked("preview"))
        mm->move_preview_task(model->horizontal, model->vertical);
      else if (key == "preview")
        mm->transform_preview_task({}, -1);
    };
    // Both OK and Copy take the offsets from the model, which on_edit keeps current. They are
    // passed by value, so the queued task does not depend on the dialog that closes right after.
    // Other button names are ignored.
    form->on_button = [model, cell, cancel = closeAuxDialogForwarder(m.weak_cell())](NorvDialogForm&,
                                                                                     const std::string& b) {
      if (b == "cancel") return cancel();
      if (b != "ok" && b != "copy") return;
      if (auto mm = cell->lock()) mm->move_ok_task(b == "copy", model->horizontal, model->vertical);
      close_aux_dialog(cell);
    };
    m.present_aux_dialog(form, "Move");
  });
}

// The engine kind and the selection are read when the task runs, not when the edit was made. The
// repaint hook is optional.
void NorvDocManager::move_preview_task(double dx, double dy) {
  task([dx, dy](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    vectormodel::NorvSkiaModel& model = *e->native_model;
    model.masterMovePreview(model.masterSelectionNids(), dx, dy);
    if (e->onTransformPreviewRepaint) e->onTransformPreviewRepaint();
  });
}

// Commits the move after taking down the preview. The order of the branches matters: Copy comes
// first, even when path points are selected, then selected path points, then the selected objects.
// Only the last branch records a last transform here.
void NorvDocManager::move_ok_task(bool copy, double dx, double dy) {
  task([copy, dx, dy](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    e->native_model->masterTransformClearPreview();
    if (e->onTransformPreviewRepaint) e->onTransformPreviewRepaint();
    if (copy) {
      e->js_duplicate_move_a(dx, dy);
      return;
    }
    // Points selected in path editing move on their own.
    if (e->pathEditSelectedCount && e->pathEditSelectedCount() > 0) {
      if (e->pathEditMovePoints) e->pathEditMovePoints(dx, dy);
      return;
    }
    // The undo cursor tells whether the move was recorded. If it has not changed, the stored last
    // transform is left alone; otherwise offsets 12 and -3.5 are stored as dx:12.0 and dy:-3.5.
    const std::int64_t before = e->native_model->undoCursor();
    e->js_move_selected_a(dx, dy);
    if (e->native_model->undoCursor() != before)
      m.run_js("window.norv_last_transform={kind:'move',dx:" + page_number(dx) + ",dy:" + page_number(dy) + "}");
  });
}

// ---------------------------------------------------------------------------
// Transform: scale, rotate, reflect, shear with a live preview
// ---------------------------------------------------------------------------

void NorvDocManager::transform_preview_routine(const std::optional<nlohmann::ordered_json>& spec, std::int64_t anchor,
                                               bool freshAnchor) {
  // Edits keep the anchor caught when the dialog opened; Cancel asks for the current one, and the
  // anchor it passes is then ignored.
  if (freshAnchor) anchor = reference_anchor();
  // Without a specification the values stay at their defaults and are still sent on, which is how
  // the callers switch the preview off.
  TransformValues v;
  if (spec) {
    const NorvTransformSpec s = read_transform_spec(*spec);
    v.kind = s.kind;
    v.sx = s.sx;
    v.sy = s.sy;
    v.angle = s.angle;
    v.axis = s.axis;
  }
  transform_preview_task(std::move(v), anchor);
}

void NorvDocManager::x_transform_dialog(const std::string& kind) {
  // Nothing is read or built when this returns true, so the engine's stroke setting is not touched
  // either.
  if (raise_aux_dialog()) return;
  // Caught once, so that the previews and the commit of this dialog work from the same anchor.
  const std::int64_t anchor = reference_anchor();
  auto d = kb::Defaults::standard();
  const bool scaleStrokes = d ? d->boolOr(kScaleStrokesKey, true) : true;
  // Gives the engine the stored setting, so that it agrees with the checkbox the form is about to
  // show.
  if (kind == "scale") engine_task([scaleStrokes](engine::NorvSkiaEngine& e) { e.js_set_scale_strokes_a(scaleStrokes); });

  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvTransformPreviewDialog";
  // The kind decides which fields exist, and the closures below test for fields rather than for
  // the kind. Anything other than scale, rotate or reflect gets the shear form.
  if (kind == "scale") {
    form->check("uniform", "Uniform", true);
    form->number("sx", "Horizontal:", 100, " %").minimum = -100000;
    // Disabled because Uniform starts checked; on_edit turns it on and off from then on.
    form->number("sy", "Vertical:", 100, " %").enabled = false;
    form->check("scaleStrokes", "Scale Strokes & Effects", scaleStrokes);
  } else if (kind == "rotate") {
    NorvFormField& a = form->number("angle", "Angle:", 0, "\u00B0");
    a.minimum = -360;
    a.maximum = 360;
  } else if (kind == "reflect") {
    // Starts on Vertical, so the angle field below is disabled until Angle, the third choice, is
    // picked.
    form->choice("axis", "Axis:", kAxisTitles, 1);
    NorvFormField& a = form->number("angle", "Angle:", 90, "\u00B0");
    a.minimum = -360;
    a.maximum = 360;
    a.enabled = false;
  } else {
    NorvFormField& a = form->number("angle", "Shear Angle:", 0, "\u00B0");
    // The limits stop short of 90 degrees, where the slope of a shear grows without bound.
    a.minimum = -89.9;
    a.maximum = 89.9;
    form->choice("axis", "Axis:", {"Horizontal", "Vertical"}, 0);
  }
  form->check("preview", "Preview", false);
  standard_buttons(*form, true);

  // The specification the view hands over; "sy" is left out while the
  // scale is uniform.
  auto spec_of = [kind](const NorvDialogForm& f) {
    nlohmann::ordered_json s = {{"kind", kind}};
    if (f.field("sx")) s["sx"] = f.value("sx");
    if (f.field("sy") && !f.checked("uniform")) s["sy"] = f.value("sy");
    if (f.field("angle")) s["angle"] = f.value("angle");
    if (const NorvFormField* axis = f.field("axis")) {
      // The clamp keeps the index inside the value list: -1 would give "horizontal" and 7 "free".
      // A form without an axis field leaves the entry out, and the reader then falls back to
      // "vertical".
      const auto i = static_cast<std::size_t>(std::clamp(static_cast<int>(axis->value), 0, 2));
      s["axis"] = kAxisValues[i];
    }
    return s;
  };
  Cell cell = weak_cell();
  // First brings dependent fields into line, which needs no manager, then deals with the stroke
  // setting, and last with the preview, which therefore sees the adjusted values.
  form->on_edit = [cell, anchor, spec_of](NorvDialogForm& f, const std::string& key) {
    if (key == "uniform") {
      f.set_enabled("sy", !f.checked("uniform"));
      // With 150 and 80 in the fields, checking Uniform turns the second into 150. Unchecking
      // keeps the value and only enables the field.
      if (f.checked("uniform")) f.set("sy", f.value("sx"));
      f.refresh();
    } else if (key == "sx" && f.checked("uniform")) {
      f.set("sy", f.value("sx"));
      // The count of three choices singles out the reflect form; the shear form has two, and its
      // angle must stay enabled.
      f.refresh();
    } else if (key == "axis" && f.field("angle") && f.field("axis")->choices.size() == 3) {
      f.set_enabled("angle", f.chosen("axis") == 2);
      f.refresh();
    }
    auto m = cell->lock();
    if (!m) return;
    // This setting is stored and sent to the engine at the moment of the click, not at OK, and
    // Cancel does not put it back. It returns before the preview code.
    if (key == "scaleStrokes") {
      const bool on = f.checked("scaleStrokes");
      if (auto d = kb::Defaults::standard()) (void)d->setBool(kScaleStrokesKey, on);
      m->engine_task([on](engine::NorvSkiaEngine& e) { e.js_set_scale_strokes_a(on); });
      return;
    }
    // While the box is off, edits send nothing; only the click that unchecks it sends the empty
    // specification.
    if (f.checked("preview"))
      m->transform_preview_routine(spec_of(f), anchor, false);
    else if (key == "preview")
      m->transform_preview_routine(std::nullopt, anchor, false);
  };
  // The dialog closes on Cancel, Copy and OK even when the manager is gone; only the work on the
  // document is skipped.
  form->on_button = [cell, anchor, spec_of](NorvDialogForm& f, const std::string& b) {
    auto m = cell->lock();
    if (b == "cancel") {
      if (m) m->transform_preview_routine(std::nullopt, anchor, true);
      close_aux_dialog(cell);
      return;
    }
    if (b != "ok" && b != "copy") return;
    if (m) {
      // Goes through the same specification and reader as the preview, so both see the same
      // values: a uniform 150 has no "sy" entry and is read as 150 by 150.
      const NorvTransformSpec s = read_transform_spec(spec_of(f));
      m->transform_commit_task({s.kind, s.sx, s.sy, s.angle, s.axis}, anchor, b == "copy");
    }
    close_aux_dialog(cell);
  };
  present_aux_dialog(form, "Transform");
}

// ---------------------------------------------------------------------------
// Transform Each
// ---------------------------------------------------------------------------

void NorvDocManager::x_transform_each() {
  auto model = std::make_shared<NorvTransformEachModel>();
  if (raise_aux_dialog()) return;
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvTransformEachDialogView";
  form->number("scaleH", "Scale Horizontal:", model->scaleH, " %").minimum = 0;
  form->number("scaleV", "Scale Vertical:", model->scaleV, " %").minimum = 0;
  form->number("moveH", "Move Horizontal:", model->moveH, " pt");
  form->number("moveV", "Move Vertical:", model->moveV, " pt");
  NorvFormField& a = form->number("angle", "Rotate Angle:", model->angle, "\u00B0");
  a.minimum = -360;
  a.maximum = 360;
  form->check("random", "Random", false);
  form->check("preview", "Preview", false);
  standard_buttons(*form, true);
  // Every edit copies all the fields, whichever key changed, so the model is complete whenever a
  // button is pressed.
  form->on_edit = [model](NorvDialogForm& f, const std::string&) {
    model->scaleH = f.value("scaleH");
    model->scaleV = f.value("scaleV");
    model->moveH = f.value("moveH");
    model->moveV = f.value("moveV");
    model->angle = f.value("angle");
    model->random = f.checked("random");
    model->preview = f.checked("preview");
  };
  // The task shares the model instead of copying its values, so the model outlives the closed form
  // until the task has run.
  form->on_button = [model, cell = weak_cell(), cancel = closeAuxDialogForwarder(weak_cell())](
                        NorvDialogForm&, const std::string& b) {
    if (b == "cancel") return cancel();
    if (b != "ok" && b != "copy") return;
    if (auto m = cell->lock()) m->transform_each_task(model, b == "copy");
    close_aux_dialog(cell);
  };
  present_aux_dialog(form, "Transform Each");
}

void NorvDocManager::transform_each_task(std::shared_ptr<const NorvTransformEachModel> model, bool copy) {
  task([model = std::move(model), copy](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    vectormodel::NorvSkiaModel& master = *e->native_model;
    // A missing master is given one chance to be recovered; without it there is nothing to
    // transform.
    if (!master.hasMaster() && !e->recoverMasterIfMissing()) return;
    const engine::Keys sel = master.masterSelectionNids();
    if (sel.empty()) return;
    const engine::Keys done = master.masterTransformEach(sel, model->scaleH, model->scaleV, model->moveH, model->moveV,
                                                         model->angle, model->random, copy);
    // The keys returned by the transform are what the web mirror is synced with; an empty result
    // skips the sync.
    if (!done.empty()) e->syncWebMirrorAfterCommit(done);
  });
}

void NorvDocManager::x_transform_again() {
  engine_task([](engine::NorvSkiaEngine& e) { e.js_transform_again_a(); });
}

void NorvDocManager::x_transform_again_copy() {
  engine_task([](engine::NorvSkiaEngine& e) { e.js_transform_again_copy_a(); });
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

void add_dialog_commands(NorvCommandTable& t) {
  t.add({"x_move", [](NorvDocManager& m, const NorvCommand&) { m.x_move(); }, {}});
  t.add({"x_transform_dialog",
         [](NorvDocManager& m, const NorvCommand& c) {
           // The kind of transform travels in the command's represented text. A command without
           // it, or with an empty one, does nothing.
           if (c.represented && !c.represented->empty()) m.x_transform_dialog(*c.represented);
         },
         {}});
  t.add({"x_transform_each", [](NorvDocManager& m, const NorvCommand&) { m.x_transform_each(); }, {}});
  t.add({"x_transform_again", [](NorvDocManager& m, const NorvCommand&) { m.x_transform_again(); }, {}});
  t.add({"x_transform_again_copy", [](NorvDocManager& m, const NorvCommand&) { m.x_transform_again_copy(); }, {}});
}

}  // namespace docmanager
