// File > Document Setup (and Grid Setup): page size and orientation,
// units, colour mode, page margin, grid and snapping. The grid values are
// application-wide defaults: Preview shows them on this document, Cancel
// puts back what the dialog found, OK applies everything to every open
// document. Also File > Set Page to Selection.
#include <charconv>

#include "docmanager/command_table.h"
#include "docmanager/dialog_models.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"
#include "util/string_ext.h"
#include "util/concat.h"

namespace docmanager {

namespace {

using Cell = NorvDocManager::WeakManagerCell;
using Role = NorvFormButton::Role;

const std::vector<std::string> kUnitTitles = {"Points", "Picas", "Inches", "Millimeters", "Centimeters"};

// The clamp keeps the index within the five unit titles: -1, nothing chosen, becomes 0, Points.
NorvSetupUnits unit_at(int i) { return static_cast<NorvSetupUnits>(std::clamp(i, 0, 4)); }

// Writes the form's values into the model; lengths are shown in the model's
// unit and kept in points.
void read_form(const NorvDialogForm& f, NorvDocumentSetupModel& m) {
  // The factor comes from the model's unit, not from the form's "units" row. The fields must
  // therefore still show lengths in m.units when this runs. At 72 points to the inch, 8.5 in the
  // width field is kept as 612.
  const double per = norv_points_per_unit(m.units);
  m.width = f.value("width") * per;
  m.height = f.value("height") * per;
  m.pageMargin = f.value("pageMargin") * per;
  // The row order is the reverse of the stored values: RGB is row 0 and value 1, CMYK is row 1 and
  // value 0. setup_form makes the opposite conversion, so the two must change together.
  m.colorMode = f.chosen("colorMode") == 0 ? 1 : 0;
  m.pageToSelection = f.checked("pageToSelection");
  m.showGrid = f.checked("showGrid");
  m.snapToGrid = f.checked("snapToGrid");
  // Grid and snap steps are in points whatever the unit, so they are not scaled.
  m.gridSize = f.value("gridSize");
  m.snapStep = f.value("snapStep");
  m.subdivX = static_cast<std::int32_t>(f.value("subdivX"));
  m.subdivY = static_cast<std::int32_t>(f.value("subdivY"));
  m.gridOriginMargin = f.chosen("gridOriginMargin") == 1;
}

// Rewrites only the rows that depend on size, orientation or unit. Grid values, checks and colour
// mode get their start values in setup_form and are left as the user set them.
void show_model(NorvDialogForm& f, const NorvDocumentSetupModel& m) {
  const double per = norv_points_per_unit(m.units);
  const auto& presets = norv_artboard_presets();
  // A negative size means no preset; it selects "Custom", which setup_form adds after the last
  // preset and whose row therefore equals the number of presets.
  f.set("size", m.size < 0 ? static_cast<double>(presets.size()) : m.size);
  f.set("orientation", m.orientation == NorvOrientation::landscape ? 1 : 0);
  f.set("units", static_cast<int>(m.units));
  f.set("width", m.width / per);
  f.set("height", m.height / per);
  f.set("pageMargin", m.pageMargin / per);
  for (const char* k : {"width", "height", "pageMargin"})
    if (NorvFormField* fld = f.field(k)) fld->suffix = kb::concat(" ", norv_units_abbreviation(m.units));
}

// The zeros given to the size, orientation, unit and length rows are placeholders; the show_model
// call at the end fills them from the model. The field keys are shared with read_form, show_model
// and the edit handler, so a renamed key has to change in all of them.
std::shared_ptr<NorvDialogForm> setup_form(const NorvDocumentSetupModel& m) {
  auto f = std::make_shared<NorvDialogForm>();
  f->view = "NorvDocumentSetupView";
  std::vector<std::string> sizes;
  for (const NorvArtboardPreset& p : norv_artboard_presets()) sizes.push_back(p.name);
  sizes.push_back("Custom");
  f->choice("size", "Size:", sizes, 0);
  f->choice("orientation", "Orientation:", {"Portrait", "Landscape"}, 0);
  f->choice("units", "Units:", kUnitTitles, 0);
  f->number("width", "Width:", 0).minimum = 1;
  f->number("height", "Height:", 0).minimum = 1;
  f->check("pageToSelection", "Set page to selection", false).enabled = m.hasSelection;
  f->choice("colorMode", "Color Mode:", {"RGB", "CMYK"}, m.colorMode == 1 ? 0 : 1);
  f->number("pageMargin", "Page Margin:", 0);
  f->check("showGrid", "Show Grid", m.showGrid);
  f->check("snapToGrid", "Snap to Grid", m.snapToGrid);
  f->number("gridSize", "Grid Step:", m.gridSize, " pt");
  f->number("snapStep", "Snap Step:", m.snapStep, " pt");
  f->integer("subdivX", "Subdivisions Across:", m.subdivX);
  f->integer("subdivY", "Subdivisions Down:", m.subdivY);
  f->choice("gridOriginMargin", "Grid Origin:", {"Page Corner", "Page Margin"}, m.gridOriginMargin ? 1 : 0);
  f->button("cancel", "Cancel", Role::reject);
  f->button("preview", "Preview");
  f->button("ok", "OK", Role::accept);
  show_model(*f, m);
  return f;
}

void apply_grid_here(NorvDocManager& m) {
  m.apply_view_preferences();
  m.apply_snap_preferences();
}

}  // namespace

void NorvDocManager::x_document_setup() {
  // A document has at most one setup dialog; asking again raises the open one and keeps what was
  // typed in it.
  if (document_setup_dialog) {
    if (document_setup_dialog->window) document_setup_dialog->window->bring_to_front();
    return;
  }
  if (!dialog_host) return;
  NorvDocumentSetupModel& model = document_setup_model;
  const auto [cw, ch] = svg_bottom_panel_sui_vm.svg_canvas_size.get();
  model.load(cw, ch);
  model.colorMode = static_cast<int>(document_color_mode);
  const auto& report = svg_info_panel_sui_vm.svg_panel.get();
  model.hasSelection = report && (report->has_selection || report->multiselected > 0);
  model.load_grid_defaults();
  // Taken before Preview can store anything, so that closing without OK can put these defaults
  // back.
  const NorvGridSnapshot snapshot = NorvGridSnapshot::read();
  // Shared by the button handler and the close handler: OK sets it, and onClose reads it to decide
  // whether the snapshot is written back.
  auto applied = std::make_shared<bool>(false);

  std::shared_ptr<NorvDialogForm> form = setup_form(model);
  // The handlers hold the manager only through this cell and lock it at each call, so an open
  // dialog does not keep the manager alive.
  Cell cell = weak_cell();
  form->on_edit = [cell](NorvDialogForm& f, const std::string& key) {
    auto m = cell->lock();
    if (!m) return;
    NorvDocumentSetupModel& model = m->document_setup_model;
    if (key == "units") {
      // The order matters: the fields are read in the old unit, then the unit changes, then they
      // are shown again. 2 inches is read as 144 points and shows as 12 picas; switching first
      // would read it as 2 picas.
      read_form(f, model);
      // Shown in the new unit now; the preference changes only on OK.
      model.units = unit_at(f.chosen("units"));
      show_model(f, model);
      f.refresh();
      return;
    }
    if (key == "size") {
      const auto& presets = norv_artboard_presets();
      const int i = f.chosen("size");
      read_form(f, model);
      // "Custom" lies one past the last preset and fails this test, so the typed width and height
      // stay.
      if (i >= 0 && i < static_cast<int>(presets.size())) {
        const bool land = f.chosen("orientation") == 1;
        model.size = i;
        // Landscape swaps the preset's sides: 612 by 792 becomes 792 by 612.
        model.width = land ? presets[i].height : presets[i].width;
        model.height = land ? presets[i].width : presets[i].height;
        show_model(f, model);
        f.refresh();
      }
      return;
    }
    if (key == "orientation") {
      read_form(f, model);
      const bool land = f.chosen("orientation") == 1;
      // Swaps only when the page's shape disagrees with the choice. A page of 792 by 612 stays as
      // it is when Landscape is chosen, and choosing Landscape twice does not turn it back.
      if ((model.width > model.height) != land) std::swap(model.width, model.height);
      model.orientation = land ? NorvOrientation::landscape : NorvOrientation::portrait;
      show_model(f, model);
      f.refresh();
      return;
    }
    read_form(f, model);
  };
  form->on_button = [cell, applied](NorvDialogForm& f, const std::string& b) {
    auto m = cell->lock();
    if (b == "preview") {
      if (!m) return;
      read_form(f, m->document_setup_model);
      // Preview stores the grid values in the application-wide defaults but refreshes only this
      // document. Page size, colour mode and units are not applied until OK.
      m->document_setup_model.store_grid_defaults();
      apply_grid_here(*m);
      return;
    }
    // The flag has to be set before the dialog closes below, because onClose would otherwise
    // restore the old grid defaults over the ones just applied.
    if (b == "ok") {
      *applied = true;
      if (m) {
        read_form(f, m->document_setup_model);
        m->apply_document_setup(m->document_setup_model);
      }
    }
    if ((b == "ok" || b == "cancel") && m && m->document_setup_dialog && !m->document_setup_dialog->didClose) {
      // The local copy keeps the dialog alive while it closes, since onClose resets the manager's
      // own pointer to it.
      std::shared_ptr<NorvFloatingDialog> d = m->document_setup_dialog;
      if (d->window)
        d->window->close();
      else
        d->window_will_close();
    }
  };

  auto dialog = std::make_shared<NorvFloatingDialog>();
  dialog->title = "Document Setup";
  dialog->content = form;
  // Runs for Cancel and for other ways of closing too. Unless OK was pressed it writes the
  // snapshot back, even when the manager is gone, because the defaults belong to the whole
  // application. The manager's pointer is reset first, so the command can open a new dialog.
  dialog->onClose = [cell, applied, snapshot] {
    auto m = cell->lock();
    if (m) m->document_setup_dialog.reset();
    if (*applied) return;
    snapshot.write();
    if (m) apply_grid_here(*m);
  };
  dialog->onCancel = NorvFloatingDialog::closeWeakClosure(dialog);
  document_setup_dialog = dialog;
  dialog->window = dialog_host->present(dialog);
  // Without a window the dialog is closed at once, so that document_setup_dialog does not block
  // the next call.
  if (!dialog->window) dialog->window_will_close();
}

void NorvDocManager::apply_document_setup(const NorvDocumentSetupModel& model) {
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  prefs.settings.units = std::string(norv_units_abbreviation(model.units));
  prefs.save_pref();
  // A value other than RGB counts as CMYK.
  const auto mode = model.colorMode == static_cast<int>(NorvColorMode::rgb) ? NorvColorMode::rgb : NorvColorMode::cmyk;
  if (mode != document_color_mode) {
    document_color_mode = mode;
    sync_window_titles();
    const std::string text = mode == NorvColorMode::rgb ? "rgb" : "cmyk";
    engine_task([text](engine::NorvSkiaEngine& e) { e.setDocumentColorMode(text); });
  }
  // The check box wins over the typed size: the width and height are then ignored and the page
  // takes its size from the selection.
  if (model.pageToSelection) {
    page_to_selection_task();
  } else {
    const double w = model.width, h = model.height;
    engine_task([w, h](engine::NorvSkiaEngine& e) { e.js_set_resolution_a(w, h); });
  }
  // Stored before the loop, because the open documents refresh themselves from these defaults.
  model.store_grid_defaults();
  for (const auto& m : open_documents()) {
    m->apply_view_preferences();
    m->apply_snap_preferences();
  }
  // This document may not be booted into the open list yet (a headless one).
  apply_view_preferences();
  apply_snap_preferences();
}

// ---------------------------------------------------------------------------
// Set Page to Selection
// ---------------------------------------------------------------------------

void NorvDocManager::x_set_page_to_selection() {
  const auto& report = svg_info_panel_sui_vm.svg_panel.get();
  if (!report || !report->has_selection) return;
  page_to_selection_task();
}

void NorvDocManager::page_to_selection_task() {
  // Runs as a manager task and acts only when the Skia engine is the master. If the engine returns
  // no usable size, the canvas size shown in the bottom panel is left alone.
  task([](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    const std::optional<std::pair<double, double>> size =
        page_size_from_text(m.current_skia_engine()->pageToSelection().value_or(""));
    if (size) m.svg_bottom_panel_sui_vm.svg_canvas_size.set(*size);
  });
}

// Reads "612, 792" as 612 by 792. A piece must be a number to its last character, so "612pt" is
// skipped; "612,pt" then leaves one number and gives none. Zero and negative sizes are refused
// too.
std::optional<std::pair<double, double>> page_size_from_text(const std::string& text) {
  std::vector<double> numbers;
  std::size_t start = 0;
  // At the last piece comma equals the text's length, so start moves one past it and the loop
  // ends; a trailing comma only adds an empty piece, which is skipped.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = kb_trim(text.substr(start, comma - start));
    double v = 0;
    const char* e = piece.data() + piece.size();
    if (!piece.empty()) {
      auto r = std::from_chars(piece.data(), e, v);
      if (r.ec == std::errc() && r.ptr == e) numbers.push_back(v);
    }
    start = comma + 1;
  }
  if (numbers.size() == 2 && numbers[0] > 0 && numbers[1] > 0) return std::pair{numbers[0], numbers[1]};
  return std::nullopt;
}

void add_setup_commands(NorvCommandTable& t) {
  t.add({"x_document_setup", [](NorvDocManager& m, const NorvCommand&) { m.x_document_setup(); }, {}});
  // Grid Setup opens the same dialog as Document Setup.
  t.add({"x_grid_setup", [](NorvDocManager& m, const NorvCommand&) { m.x_document_setup(); }, {}});
  t.add({"x_set_page_to_selection", [](NorvDocManager& m, const NorvCommand&) { m.x_set_page_to_selection(); }, {}});
}

}  // namespace docmanager
