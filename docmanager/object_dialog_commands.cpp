// The Object menu commands that ask for values before they act: Expand,
// Rasterize, Average, Blend Options, Offset Path, Flatten Transparency,
// Create Gradient Mesh and Object Mosaic. Each shows its dialog's model
// (object_dialogs.h) as a form in the document's one auxiliary dialog; OK
// reads the form into the model, starts the command with what the model
// hands back and closes the dialog; Cancel, Escape and the close box only
// close it. A second dialog command while one is open brings that one to the
// front.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "docmanager/command_table.h"
#include "docmanager/library_stores.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/object_dialogs.h"
#include "engine/lm_settings.h"

namespace docmanager {

namespace {

using Form = NorvDialogForm;
using Apply = std::function<void(NorvDocManager&, const Form&)>;

// A form with OK and Cancel, presented as the auxiliary dialog. OK applies
// while the manager lives, then closes; the dialog closes before the
// command's engine step runs.
bool present_object_dialog(NorvDocManager& m, std::shared_ptr<Form> form, const std::string& title, Apply apply) {
  form->button("cancel", "Cancel", NorvFormButton::Role::reject);
  form->button("ok", "OK", NorvFormButton::Role::accept);
  // The handler holds the weak cell, not the manager, because the form can still be open when the
  // manager goes away. lock() also keeps the manager alive for the length of apply().
  const NorvDocManager::WeakManagerCell cell = m.weak_cell();
  // The form reaches the handler as an argument. Capturing the shared pointer here would make the
  // form own a callback that owns the form, so it would never be freed.
  form->on_button = [cell, apply = std::move(apply)](Form& f, const std::string& button) {
    if (button == "ok")
      if (auto mm = cell->lock()) apply(*mm, f);
    // This closes through the cell and not through mm, so the dialog also closes when the lock
    // failed. A button with any other key leaves it open.
    if (button == "ok" || button == "cancel") NorvDocManager::close_aux_dialog(cell);
  };
  return m.present_aux_dialog(form, title);
}

// A line of text the dialog only shows.
void add_label(Form& form, std::string key, std::string label, std::string text) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = NorvFormField::Kind::label;
  f.text = std::move(text);
  form.add(std::move(f));
}

std::shared_ptr<Form> new_form(const char* view) {
  auto f = std::make_shared<Form>();
  f->view = view;
  return f;
}

// ---------------------------------------------------------------------------
// The dialogs
// ---------------------------------------------------------------------------

void show_expand_dialog(NorvDocManager& m) {
  // A fresh model supplies the values first shown, and OK fills a second one inside the callback.
  // The callback runs after this function has returned, so it must not refer to locals here.
  const NorvExpandDialogModel model;
  auto f = new_form("NorvExpandDialog");
  add_label(*f, "caption", "", "Groups are flattened to their shapes and every shape becomes a path.");
  f->check("outlineStroke", "Convert strokes to filled outlines", model.outlineStroke);
  present_object_dialog(m, f, "Expand", [](NorvDocManager& mm, const Form& form) {
    NorvExpandDialogModel answer;
    answer.outlineStroke = form.checked("outlineStroke");
    mm.apply_expand(answer.outlineStroke);
  });
}

void show_rasterize_dialog(NorvDocManager& m) {
  const NorvRasterizeDialogModel model;
  auto f = new_form("NorvRasterizeDialog");
  // The order of the choices must match the Resolution enum, since the index is cast both ways:
  // screen is 0, medium 1, high 2 and other 3. Reordering one list alone would rasterize at the
  // wrong resolution.
  f->choice("resolution", "Resolution:", {"Screen (72 ppi)", "Medium (150 ppi)", "High (300 ppi)", "Other"},
            static_cast<int>(model.resolution));
  // The model starts at High, so the field starts disabled here; on_edit only sees later changes.
  f->number("customPPI", "Other:", model.customPPI, " ppi", 0).enabled = false;
  f->choice("background", "Background:", {"Transparent", "White"}, model.whiteBackground ? 1 : 0);
  // The custom resolution takes input only while "Other" is chosen.
  f->on_edit = [](Form& form, const std::string& key) {
    if (key != "resolution") return;
    form.set_enabled("customPPI", form.chosen("resolution") == 3);
    form.refresh();
  };
  present_object_dialog(m, f, "Rasterize", [](NorvDocManager& mm, const Form& form) {
    NorvRasterizeDialogModel answer;
    answer.resolution = static_cast<NorvRasterizeDialogModel::Resolution>(form.chosen("resolution"));
    // The custom value is read even while its field is disabled. effectivePPI() ignores it unless
    // the choice is Other, and then bounds it: 5000 becomes 2400.
    answer.customPPI = form.value("customPPI");
    answer.whiteBackground = form.chosen("background") == 1;
    mm.apply_rasterize(answer.effectivePPI(), answer.whiteBackground);
  });
}

void present_average_dialog(NorvDocManager& m) {
  const NorvAverageAxisDialogModel model;
  auto f = new_form("NorvAverageAxisDialog");
  // The index is cast to Axis on OK, so the labels keep the enum's order. Index 0, Horizontal,
  // leaves code() as "y".
  f->choice("axis", "Axis:", {"Horizontal", "Vertical", "Both"}, static_cast<int>(model.axis));
  present_object_dialog(m, f, "Average", [](NorvDocManager& mm, const Form& form) {
    NorvAverageAxisDialogModel answer;
    answer.axis = static_cast<NorvAverageAxisDialogModel::Axis>(form.chosen("axis"));
    mm.apply_average(answer.code());
  });
}

void present_blend_options(NorvDocManager& m) {
  NorvBlendOptionsDialogModel model;
  // Whether a blend is there to rebuild is read once, at opening. It picks the help text below and
  // is later handed to the command.
  model.appliesToSelection = m.blend_release_available;
  model.steps = m.blend_options_initial_steps();
  auto f = new_form("NorvBlendOptionsDialog");
  NorvFormField& steps = f->integer("steps", "Specified Steps:", static_cast<double>(model.steps));
  // These limits repeat the clamp in NorvBlendOptionsDialogModel::result(); change both together,
  // or the field will accept counts that OK then alters.
  steps.minimum = 1;
  steps.maximum = 256;
  add_label(*f, "help", "",
            model.appliesToSelection
                ? "The selected blend is rebuilt with this many steps between each pair of objects."
                : "New blends will use this many steps between each pair of objects.");
  // Captured by value, so OK does what the help text promised even if the selection has changed
  // since the dialog opened.
  const bool applies = model.appliesToSelection;
  present_object_dialog(m, f, "Blend Options", [applies](NorvDocManager& mm, const Form& form) {
    NorvBlendOptionsDialogModel answer;
    answer.steps = static_cast<std::int64_t>(form.value("steps"));
    mm.apply_blend_options(answer.result(), applies);
  });
}

// Anything but an exact match of the four abbreviations becomes "pt". That agrees with
// points_per_unit(), which gives 1 for every other text, so the unit shown is the unit converted
// from.
std::string unit_abbreviation(const std::string& units) {
  for (const char* a : {"pc", "in", "mm", "cm"})
    if (units == a) return a;
  return "pt";
}

void show_offset_path_dialog(NorvDocManager& m) {
  NorvOffsetPathDialogModel model;
  model.unit = unit_abbreviation(LmPrefUIObj::shared().settings.units);
  auto f = new_form("NorvOffsetPathDialogView");
  // The default of 10 counts in the preferred unit and is not converted for display: with "mm" the
  // dialog opens at 10 mm, which OK turns into about 28.35 points.
  f->number("offset", "Offset:", model.offset, " " + model.unit, 3);
  f->choice("join", "Joins:", {"Miter", "Round", "Bevel"}, 0);
  // The unit is fixed at opening. Reading the preferences again on OK could convert the typed
  // number by a unit other than the one shown beside it.
  const std::string unit = model.unit;
  present_object_dialog(m, f, "Offset Path", [unit](NorvDocManager& mm, const Form& form) {
    // These codes run parallel to the labels of the "join" choice above and must keep the same
    // order.
    static constexpr const char* kJoins[] = {"miter", "round", "bevel"};
    NorvOffsetPathDialogModel answer;
    answer.unit = unit;
    answer.offset = form.value("offset");
    const int join = form.chosen("join");
    // An index outside 0 to 2, such as -1, falls back to miter and never reads past the array.
    answer.join = kJoins[join >= 0 && join < 3 ? join : 0];
    mm.apply_offset_path(answer.offsetPoints(), answer.join);
  });
}

void show_flatten_transparency_dialog(NorvDocManager& m) {
  const NorvFlattenTransparencyDialogModel model;
  auto f = new_form("NorvFlattenTransparencyDialog");
  // The labels follow the Background enum: white 0, black 1, custom 2. The handler below tests for
  // the same 2 to open the hex field.
  f->choice("background", "Flatten against:", {"White (page background)", "Black", "Other"},
            static_cast<int>(model.background));
  f->text("customHex", "Other:", model.customHex).enabled = false;
  f->on_edit = [](Form& form, const std::string& key) {
    if (key != "background") return;
    form.set_enabled("customHex", form.chosen("background") == 2);
    form.refresh();
  };
  present_object_dialog(m, f, "Flatten Transparency", [](NorvDocManager& mm, const Form& form) {
    NorvFlattenTransparencyDialogModel answer;
    answer.background = static_cast<NorvFlattenTransparencyDialogModel::Background>(form.chosen("background"));
    // The text is taken without a check. colorText() passes it on as typed when Other is chosen
    // and ignores it otherwise.
    answer.customHex = form.string("customHex");
    mm.apply_flatten_transparency(answer.colorText());
  });
}

void show_create_gradient_mesh_dialog(NorvDocManager& m) {
  // Nothing to seed the mesh from: no dialog.
  if (m.create_gradient_mesh_seed.empty()) return;
  const NorvCreateGradientMeshDialogModel model;
  auto f = new_form("NorvCreateGradientMeshDialog");
  f->integer("rows", "Rows:", static_cast<double>(model.rows));
  f->integer("cols", "Columns:", static_cast<double>(model.cols));
  // The order matches the Appearance enum: flat 0, toCenter 1, toEdge 2. The same number goes on
  // to the command as an int.
  f->choice("appearance", "Appearance:", {"Flat", "To Center", "To Edge"}, static_cast<int>(model.appearance));
  f->number("highlight", "Highlight:", model.highlightPercent, " %", 0);
  // The label shows the seed as the colour parser reads it, so a seed that cannot be parsed
  // appears as #000000. The seed is not part of the answer; OK hands over only the grid, the
  // appearance and the highlight.
  add_label(*f, "seed", "Seed colour:", mesh_seed_hex(m.create_gradient_mesh_seed));
  present_object_dialog(m, f, "Create Gradient Mesh", [](NorvDocManager& mm, const Form& form) {
    NorvCreateGradientMeshDialogModel answer;
    answer.rows = static_cast<std::int64_t>(form.value("rows"));
    answer.cols = static_cast<std::int64_t>(form.value("cols"));
    answer.appearance = static_cast<NorvCreateGradientMeshDialogModel::Appearance>(form.chosen("appearance"));
    answer.highlightPercent = form.value("highlight");
    // result() does the bounding, since these fields set no limits of their own: 30 rows become
    // 20, and a highlight of 50 percent becomes 0.5.
    const NorvCreateGradientMeshDialogModel::Result r = answer.result();
    mm.apply_create_gradient_mesh(r.rows, r.cols, static_cast<int>(r.appearance), r.highlight);
  });
}

// Two decimals with a point, whatever the locale.
std::string two_decimals(double v) {
  char buf[64];
  // The sign and both parts come from the rounded integer, so -0.004 rounds to 0 and prints "0.00"
  // without a stray minus.
  const long long hundredths = std::llround(v * 100);
  // The minus is printed apart because integer division drops it: -0.5 gives -50 hundredths, whose
  // whole part is 0, and still prints "-0.50". Integer formats also keep the locale's decimal
  // comma out.
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", hundredths < 0 ? "-" : "", std::llabs(hundredths) / 100,
                std::llabs(hundredths) % 100);
  return buf;
}

void show_object_mosaic_dialog(NorvDocManager& m) {
  // Without a size there is no object to tile, so the command ends with no dialog. The check must
  // come before the two reads below, which dereference the optional.
  if (!m.object_mosaic_size) return;
  NorvObjectMosaicDialogModel model;
  model.currentWidth = m.object_mosaic_size->first;
  model.currentHeight = m.object_mosaic_size->second;
  auto f = new_form("NorvObjectMosaicDialog");
  // The two escaped bytes are the multiplication sign in UTF-8.
  add_label(
      *f, "size", "",
      "Current size: " + two_decimals(model.currentWidth) + " \xC3\x97 " + two_decimals(model.currentHeight) + " pt");
  f->integer("tilesWide", "Tiles across:", static_cast<double>(model.tilesWide));
  f->integer("tilesHigh", "Tiles down:", static_cast<double>(model.tilesHigh));
  f->number("spacingX", "Spacing across:", model.spacingX, " pt", 2);
  f->number("spacingY", "Spacing down:", model.spacingY, " pt", 2);
  f->choice("result", "Result:", {"Color", "Gray"}, model.grayscale ? 1 : 0);
  f->check("deleteRaster", "Delete Raster", model.deleteRaster);
  present_object_dialog(m, f, "Object Mosaic", [](NorvDocManager& mm, const Form& form) {
    NorvObjectMosaicDialogModel answer;
    answer.tilesWide = static_cast<std::int64_t>(form.value("tilesWide"));
    answer.tilesHigh = static_cast<std::int64_t>(form.value("tilesHigh"));
    answer.spacingX = form.value("spacingX");
    answer.spacingY = form.value("spacingY");
    answer.grayscale = form.chosen("result") == 1;
    answer.deleteRaster = form.checked("deleteRaster");
    // Tile counts are held to 1 to 100 and negative spacing becomes 0 here, so the command gets r
    // and not the raw answer.
    const NorvObjectMosaicDialogModel::Result r = answer.result();
    mm.run_object_mosaic(r.tilesWide, r.tilesHigh, r.spacingX, r.spacingY, r.grayscale, r.deleteRaster);
  });
}

void show_define_pattern_dialog(NorvDocManager& m) {
  auto f = new_form("NorvDefinePatternDialog");
  // The store proposes a name when the dialog opens. Whatever text stands there on OK goes to the
  // command as it is, even an empty one.
  f->text("name", "Name:", NorvPatternsStore::shared()->nextName());
  present_object_dialog(m, f, "New Pattern",
                        [](NorvDocManager& mm, const Form& form) { mm.apply_define_pattern(form.string("name")); });
}

// Wraps a plain function as a table row. The command argument is dropped because these dialogs
// depend only on the manager's state.
NorvCommandRow dialog_row(std::string action, void (*show)(NorvDocManager&)) {
  return {std::move(action), [show](NorvDocManager& m, const NorvCommand&) { show(m); }, {}};
}

}  // namespace

// The one entry point of this code: a dialog function above can be reached only through its row
// here, and the action string must equal the one the menu sends.
void add_object_dialog_commands(NorvCommandTable& t) {
  t.add(dialog_row("x_expand", show_expand_dialog));
  t.add(dialog_row("x_rasterize", show_rasterize_dialog));
  t.add(dialog_row("x_object_average", present_average_dialog));
  t.add(dialog_row("x_blend_options", present_blend_options));
  t.add(dialog_row("x_offset_path", show_offset_path_dialog));
  t.add(dialog_row("x_flatten_transparency", show_flatten_transparency_dialog));
  t.add(dialog_row("x_create_gradient_mesh", show_create_gradient_mesh_dialog));
  t.add(dialog_row("x_filter_object_mosaic", show_object_mosaic_dialog));
  t.add(dialog_row("x_define_pattern", show_define_pattern_dialog));
}

}  // namespace docmanager
