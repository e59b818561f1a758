// Filter > Colors and Filter > Stylize of a vector document: Adjust Colors
// and Saturate with a live recolour preview, Invert and Grayscale, the
// three Blend rows, Drop Shadow, Add Arrowheads and Image Effects. Each
// applied filter is remembered as the last filter.
#include <nlohmann/json.hpp>

#include "canvas/norv_skia_view.h"
#include "docmanager/command_table.h"
#include "docmanager/dialog_models.h"
#include "docmanager/last_filter.h"
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

namespace {

using Role = NorvFormButton::Role;
using Cell = NorvDocManager::WeakManagerCell;

// Shared by the Blend command and its repetition in x_last_filter, so a refusal reads the same
// from both.
const char* const kBlendMessage = "Blend Colors: select at least three objects with a solid fill or stroke colour.";

// Sets the bounds that the form clamps later edits to, and returns the same field so that a
// builder call can be wrapped in it. The starting value is not clamped here, so it should already
// lie in the range.
NorvFormField& ranged(NorvFormField& f, double lo, double hi) {
  f.minimum = lo;
  f.maximum = hi;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

void NorvDocManager::x_filter_colors(const std::string& kind) {
  // Only adjust and saturate take settings. Any other kind goes to the engine by its name, without
  // a dialog, and is remembered under that name so that x_last_filter can send the same string
  // again.
  if (kind != "adjust" && kind != "saturate") {
    engine_task([kind](engine::NorvSkiaEngine& e) { e.js_filter_colors_a(kind); });
    record_last_filter({NorvLastFilter::Kind::colorsKind, {{"kind", kind}}});
    return;
  }
  const bool saturateOnly = kind == "saturate";
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvAdjustColorsDialogView";
  // Saturate uses the same form without the hue and brightness fields. Reading a missing field
  // gives 0, so the handlers can ask for all three values in both cases: a saturation of 40 is
  // applied as hue 0, saturation 40, brightness 0.
  if (!saturateOnly) ranged(form->number("hue", "Hue:", 0, "\u00B0", 0), -180, 180);
  ranged(form->number("saturation", "Saturation:", 0, " %", 0), -100, 100);
  if (!saturateOnly) ranged(form->number("brightness", "Brightness:", 0, " %", 0), -100, 100);
  form->check("preview", "Preview", true);
  form->button("cancel", "Cancel", Role::reject);
  form->button("ok", "OK", Role::accept);
  // The handlers reach the manager through this weak cell and lock it on each call, so an open
  // dialog does not keep the manager alive.
  Cell cell = weak_cell();
  form->on_edit = [cell](NorvDialogForm& f, const std::string&) {
    auto m = cell->lock();
    auto view = m ? m->canvas() : nullptr;
    if (!view) return;
    // Edits of the Preview box arrive here too: clearing it takes the preview away, and ticking it
    // shows the current values again.
    if (f.checked("preview"))
      view->setRecolorPreviewHue(f.value("hue"), f.value("saturation"), f.value("brightness"));
    else
      view->clearRecolorPreview();
  };
  form->on_button = [cell, saturateOnly](NorvDialogForm& f, const std::string& b) {
    auto m = cell->lock();
    // The preview comes down on every button, before the real change is queued, so the two are not
    // shown on top of each other and Cancel leaves no trace on the canvas.
    if (m)
      if (auto view = m->canvas()) view->clearRecolorPreview();
    if (b == "ok" && m) {
      // The numbers are copied out of the form, so the engine task does not depend on the dialog,
      // which closes below.
      const double h = f.value("hue"), s = f.value("saturation"), l = f.value("brightness");
      m->engine_task([h, s, l](engine::NorvSkiaEngine& e) { e.js_adjust_colors_a(h, s, l); });
      record_last_filter({NorvLastFilter::Kind::adjustColors,
                          {{"saturateOnly", saturateOnly}, {"hue", h}, {"saturation", s}, {"brightness", l}}});
    }
    if (b == "ok" || b == "cancel") close_aux_dialog(cell);
  };
  present_aux_dialog(form, saturateOnly ? "Saturate" : "Adjust Colors");
}

void NorvDocManager::x_filter_blend_colors(const std::string& axis) {
  task([axis](NorvDocManager& m) {
    // With another render master the command ends here, without a message and without touching the
    // last filter.
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    bool blended = false;
    // The result is read right after the call, so the engine has to call back before it returns.
    // Only a blend that succeeded is remembered; a refused one leaves the earlier last filter in
    // place.
    e->js_blend_colors_a(axis, [&](bool ok) { blended = ok; });
    if (blended)
      record_last_filter({NorvLastFilter::Kind::blendColors, {{"axis", axis}}});
    else
      m.present_error(kBlendMessage);
  });
}

// ---------------------------------------------------------------------------
// Drop Shadow
// ---------------------------------------------------------------------------

void NorvDocManager::x_filter_drop_shadow() {
  // When raise_aux_dialog returns true the method stops here, before it builds another form.
  if (raise_aux_dialog()) return;
  // The edit handler, the colour callbacks and the engine task share this model, so the settings
  // outlive the form. Its starting values fill the fields, and each edit copies all the fields
  // back into it.
  auto model = std::make_shared<NorvDropShadowModel>();
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvDropShadowDialogView";
  form->number("dx", "X Offset:", model->dx, " pt");
  form->number("dy", "Y Offset:", model->dy, " pt");
  ranged(form->number("blur", "Blur:", model->blur, " pt"), 0, 1000);
  ranged(form->number("opacity", "Opacity:", model->opacity, " %", 0), 0, 100);
  form->text("color", "Color:", model->colorHex);
  form->button("pickColor", "Color…");
  form->button("cancel", "Cancel", Role::reject);
  form->button("remove", "Remove");
  form->button("ok", "OK", Role::accept);
  form->on_edit = [model](NorvDialogForm& f, const std::string&) {
    model->dx = f.value("dx");
    model->dy = f.value("dy");
    model->blur = f.value("blur");
    model->opacity = f.value("opacity");
    model->colorHex = f.string("color");
  };
  Cell cell = weak_cell();
  // The form owns the button handler, so a strong pointer to the form inside that handler would be
  // a cycle that keeps the form from being freed. The colour callbacks use the weak pointer too
  // and skip the field once the form is gone.
  std::weak_ptr<NorvDialogForm> weak_form = form;
  form->on_button = [cell, model, weak_form](NorvDialogForm&, const std::string& b) {
    if (b == "cancel") return close_aux_dialog(cell);
    if (b == "pickColor") {
      // The shadow colour from the colour window: each applied colour shows
      // in the field; without OK the colour the dialog had comes back.
      std::shared_ptr<NorvDocManager> m = cell->lock();
      if (!m) return;
      auto show = [weak_form](const std::string& hex) {
        if (std::shared_ptr<NorvDialogForm> f = weak_form.lock()) {
          f->set_text("color", hex);
          f->refresh();
        }
      };
      // A copy, because each applied colour overwrites the model. If the dialog had black and red
      // is applied in the colour window, leaving that window without OK puts black back in both
      // the model and the field.
      const std::string before = model->colorHex;
      m->showColorPicker(
          model->colorHex, "Shadow Color", std::nullopt,
          [model, before, show](bool committed) {
            if (committed) return;
            model->colorHex = before;
            show(before);
          },
          [model, show](const KBColorRGBA& c) {
            // set_text does not run on_edit, so the model has to be set here as well as the field.
            model->colorHex = color_to_hex(c);
            show(model->colorHex);
          });
      // Picking a colour leaves the dialog open; only the other three buttons close it.
      return;
    }
    if (b != "ok" && b != "remove") return;
    const bool remove = b == "remove";
    if (auto m = cell->lock()) {
      m->engine_task([model, remove](engine::NorvSkiaEngine& e) {
        e.dropShadow(model->dx, model->dy, model->blur, model->colorHex, model->opacity, remove);
      });
      // A removal is not remembered, so Apply Last Filter still repeats the filter that was last
      // applied.
      if (!remove)
        record_last_filter({NorvLastFilter::Kind::dropShadow,
                            {{"dx", model->dx},
                             {"dy", model->dy},
                             {"blur", model->blur},
                             {"color", model->colorHex},
                             {"opacity", model->opacity}}});
    }
    close_aux_dialog(cell);
  };
  present_aux_dialog(form, "Drop Shadow");
}

// ---------------------------------------------------------------------------
// Add Arrowheads
// ---------------------------------------------------------------------------

void NorvDocManager::x_filter_arrowheads() {
  // The first text of each pair is shown and the second goes to the engine. The list is static, so
  // the button handler can still read it after this method has returned.
  static const std::vector<std::pair<std::string, std::string>> kOptions = {
      {"None", "none"}, {"Arrow", "arrow"}, {"Circle", "circle"}};
  std::vector<std::string> titles;
  for (const auto& o : kOptions) titles.push_back(o.first);
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvArrowheadsDialogView";
  form->choice("start", "Start:", titles, 0);
  // Index 1 is Arrow, so the dialog opens with no head at the start and an arrow at the end.
  form->choice("end", "End:", titles, 1);
  form->button("cancel", "Cancel", Role::reject);
  form->button("ok", "OK", Role::accept);
  Cell cell = weak_cell();
  form->on_button = [cell](NorvDialogForm& f, const std::string& b) {
    if (b == "cancel") return close_aux_dialog(cell);
    if (b != "ok") return;
    auto value = [&](const char* key) {
      // chosen gives -1 for a missing field, which becomes 0, "none". With three options the
      // highest index is 2, so the lookup stays inside the list.
      const int i = std::clamp(f.chosen(key), 0, static_cast<int>(kOptions.size()) - 1);
      return kOptions[static_cast<std::size_t>(i)].second;
    };
    const std::string start = value("start"), end = value("end");
    if (auto m = cell->lock()) {
      m->engine_task([start, end](engine::NorvSkiaEngine& e) {
        bool ok = false;
        // The end marker is set only when the engine accepted the start marker. ok is read right
        // after the call, so this callback too must run before the call returns.
        e.js_set_marker_a("start", start, [&](bool v) { ok = v; });
        if (ok) e.js_set_marker_a("end", end);
      });
      record_last_filter({NorvLastFilter::Kind::arrowheads, {{"start", start}, {"end", end}}});
    }
    close_aux_dialog(cell);
  };
  present_aux_dialog(form, "Add Arrowheads");
}

// ---------------------------------------------------------------------------
// Image Effects
// ---------------------------------------------------------------------------

void NorvDocManager::x_filter_image_effects() {
  // The whole dialog is built inside the task because its opening values come from the engine's
  // current image filter.
  task([](NorvDocManager& m) {
    nlohmann::ordered_json current = nlohmann::ordered_json::object();
    // With another render master current stays an empty object, and every field below opens as off
    // or 0.
    if (m.engine_master == NorvRenderMaster::skia)
      m.current_skia_engine()->js_get_image_filter_a([&](engine::Dict d) { current = std::move(d); });
    auto flag = [&](const char* key) {
      // A missing key or a value of another type counts as off. Numbers are taken as well as
      // booleans, so 1 reads as on and 0 as off.
      auto it = current.find(key);
      if (it == current.end()) return false;
      if (it->is_boolean()) return it->get<bool>();
      return it->is_number() && it->get<double>() != 0;
    };
    auto number = [&](const char* key) {
      auto it = current.find(key);
      return it != current.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    auto model = std::make_shared<NorvImageEffectsModel>();
    model->grayscale = flag("grayscale");
    model->sepia = flag("sepia");
    model->invert = flag("invert");
    // The engine's settings are fractions and the dialog shows percent: 0.25 opens as 25, and
    // image_effects_task divides by 100 to send 0.25 again. Blur is passed through unscaled in
    // both directions.
    model->brightness = number("brightness") * 100;
    model->contrast = number("contrast") * 100;
    model->saturation = number("saturation") * 100;
    model->blur = number("blur");

    auto form = std::make_shared<NorvDialogForm>();
    form->view = "NorvImageEffectsDialogView";
    form->check("grayscale", "Grayscale", model->grayscale);
    form->check("sepia", "Sepia", model->sepia);
    form->check("invert", "Invert", model->invert);
    ranged(form->number("brightness", "Brightness:", model->brightness, " %", 0), -100, 100);
    ranged(form->number("contrast", "Contrast:", model->contrast, " %", 0), -100, 100);
    ranged(form->number("saturation", "Saturation:", model->saturation, " %", 0), -100, 100);
    ranged(form->number("blur", "Blur:", model->blur, " pt", 1), 0, 100);
    form->button("cancel", "Cancel", Role::reject);
    form->button("remove", "Remove Effects");
    form->button("ok", "OK", Role::accept);
    form->on_edit = [model](NorvDialogForm& f, const std::string&) {
      model->grayscale = f.checked("grayscale");
      model->sepia = f.checked("sepia");
      model->invert = f.checked("invert");
      model->brightness = f.value("brightness");
      model->contrast = f.value("contrast");
      model->saturation = f.value("saturation");
      model->blur = f.value("blur");
    };
    Cell cell = m.weak_cell();
    form->on_button = [cell, model](NorvDialogForm&, const std::string& b) {
      if (b == "cancel") return close_aux_dialog(cell);
      if (b != "ok" && b != "remove") return;
      const bool remove = b == "remove";
      if (auto mm = cell->lock()) mm->image_effects_task(model, remove);
      close_aux_dialog(cell);
    };
    m.present_aux_dialog(form, "Image Effects");
  });
}

void NorvDocManager::image_effects_task(std::shared_ptr<const NorvImageEffectsModel> model, bool remove) {
  // The task holds its own share of the model and reads it when it runs, so the dialog may already
  // be closed by then.
  task([model = std::move(model), remove](NorvDocManager& m) {
    nlohmann::ordered_json settings = {{"grayscale", model->grayscale},   {"sepia", model->sepia},
                                       {"invert", model->invert},         {"brightness", model->brightness / 100},
                                       {"contrast", model->contrast / 100}, {"saturation", model->saturation / 100},
                                       {"blur", model->blur},             {"remove", remove}};
    if (m.engine_master == NorvRenderMaster::skia) m.current_skia_engine()->js_set_image_filter_a(settings);
    // Remembered in the engine's units, after the division, and with "remove" false. x_last_filter
    // can therefore pass the object on as it is; scaling it again would weaken the effect a
    // hundredfold.
    if (!remove) record_last_filter({NorvLastFilter::Kind::imageEffects, settings});
  });
}

// ---------------------------------------------------------------------------
// Apply Last Filter: the remembered filter again, without a dialog
// ---------------------------------------------------------------------------

void NorvDocManager::x_last_filter() {
  const std::optional<NorvLastFilter>& remembered = last_filter();
  if (!remembered) return;
  // The task gets a copy of the remembered filter, so it does not depend on the stored one staying
  // unchanged until it runs.
  task([f = *remembered](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    const nlohmann::ordered_json& v = f.values;
    // The keys must match those written by the record_last_filter calls above. A key that is
    // absent does not fail: it reads as 0 or as an empty string.
    auto num = [&](const char* key) { return v.value(key, 0.0); };
    auto text = [&](const char* key) { return v.value(key, std::string()); };
    switch (f.kind) {
      case NorvLastFilter::Kind::adjustColors:
        // Saturate is replayed here as well, since it was recorded with hue 0 and brightness 0.
        e->js_adjust_colors_a(num("hue"), num("saturation"), num("brightness"));
        break;
      case NorvLastFilter::Kind::colorsKind: e->js_filter_colors_a(text("kind")); break;
      case NorvLastFilter::Kind::blendColors: {
        bool blended = false;
        e->js_blend_colors_a(text("axis"), [&](bool ok) { blended = ok; });
        if (!blended) m.present_error(kBlendMessage);
        break;
      }
      case NorvLastFilter::Kind::arrowheads:
        e->js_set_marker_a("start", text("start"));
        e->js_set_marker_a("end", text("end"));
        break;
      case NorvLastFilter::Kind::dropShadow:
        // The last argument is the remove flag. Removals are not recorded, so a replay applies the
        // shadow.
        e->dropShadow(num("dx"), num("dy"), num("blur"), text("color"), num("opacity"), false);
        break;
      case NorvLastFilter::Kind::imageEffects: e->js_set_image_filter_a(v); break;
    }
  });
}

NorvMenuValidation NorvDocManager::validate_last_filter_item() const {
  const std::optional<NorvLastFilter>& remembered = last_filter();
  // Before any filter has been remembered the item is disabled and carries a neutral title.
  if (!remembered) return NorvMenuValidation(false, std::string("Last Filter"));
  // Enabled exactly when the command it repeats would be.
  const NorvCommand probe(remembered->validatedAction(), remembered->probeRepresentedObject());
  // Only the enabled state is taken from the probe's validation; the title is built from the
  // remembered filter.
  return NorvMenuValidation(validate(probe).enabled, "Apply " + remembered->title());
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

void add_filter_commands(NorvCommandTable& t) {
  // The one row here with its own validator, because its title changes with the remembered filter
  // as well as its enabled state.
  t.add({"x_last_filter", [](NorvDocManager& m, const NorvCommand&) { m.x_last_filter(); },
         [](const NorvDocManager& m, const NorvCommand&) { return m.validate_last_filter_item(); }});
  t.add({"x_filter_colors",
         [](NorvDocManager& m, const NorvCommand& c) {
           // The represented string selects the kind of colour filter; a command without one is
           // ignored.
           if (c.represented) m.x_filter_colors(*c.represented);
         },
         {}});
  t.add({"x_filter_blend_colors",
         [](NorvDocManager& m, const NorvCommand& c) {
           // Here the string is the blend axis, handed to the engine unchanged.
           if (c.represented) m.x_filter_blend_colors(*c.represented);
         },
         {}});
  t.add({"x_filter_drop_shadow", [](NorvDocManager& m, const NorvCommand&) { m.x_filter_drop_shadow(); }, {}});
  t.add({"x_filter_arrowheads", [](NorvDocManager& m, const NorvCommand&) { m.x_filter_arrowheads(); }, {}});
  t.add({"x_filter_image_effects", [](NorvDocManager& m, const NorvCommand&) { m.x_filter_image_effects(); }, {}});
}

}  // namespace docmanager
