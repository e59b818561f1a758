// The Object menu commands that ask for values before they act: Expand,
// Rasterize, Average, Blend Options, Offset Path, Flatten Transparency,
// Create Gradient Mesh and Object Mosaic. Each builds its dialog's model
// (object_dialogs.h) with the values it opens with and applies what OK
// hands back (the manager's apply_... functions).
//
// No dialog window is shown yet: each command applies its dialog's OK
// answer for the opening values at once.
#include "docmanager/command_table.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/object_dialogs.h"
#include "engine/lm_settings.h"

namespace docmanager {

namespace {

void show_expand_dialog(NorvDocManager& m) {
  NorvExpandDialogModel model;
  m.apply_expand(model.outlineStroke);
}

void show_rasterize_dialog(NorvDocManager& m) {
  NorvRasterizeDialogModel model;
  m.apply_rasterize(model.effectivePPI(), model.whiteBackground);
}

void present_average_dialog(NorvDocManager& m) {
  NorvAverageAxisDialogModel model;
  m.apply_average(model.code());
}

void present_blend_options(NorvDocManager& m) {
  NorvBlendOptionsDialogModel model;
  model.appliesToSelection = m.blend_release_available;
  model.steps = m.blend_options_initial_steps();
  m.apply_blend_options(model.result(), model.appliesToSelection);
}

void show_offset_path_dialog(NorvDocManager& m) {
  NorvOffsetPathDialogModel model;
  model.unit = LmPrefUIObj::shared().settings.units;
  m.apply_offset_path(model.offsetPoints(), model.join);
}

void show_flatten_transparency_dialog(NorvDocManager& m) {
  NorvFlattenTransparencyDialogModel model;
  m.apply_flatten_transparency(model.colorText());
}

void show_create_gradient_mesh_dialog(NorvDocManager& m) {
  // Nothing to seed the mesh from: no dialog.
  if (m.create_gradient_mesh_seed.empty()) return;
  NorvCreateGradientMeshDialogModel model;
  const NorvCreateGradientMeshDialogModel::Result r = model.result();
  m.apply_create_gradient_mesh(r.rows, r.cols, static_cast<int>(r.appearance), r.highlight);
}

void show_object_mosaic_dialog(NorvDocManager& m) {
  if (!m.object_mosaic_size) return;
  NorvObjectMosaicDialogModel model;
  model.currentWidth = m.object_mosaic_size->first;
  model.currentHeight = m.object_mosaic_size->second;
  const NorvObjectMosaicDialogModel::Result r = model.result();
  m.run_object_mosaic(r.tilesWide, r.tilesHigh, r.spacingX, r.spacingY, r.grayscale, r.deleteRaster);
}

NorvCommandRow dialog_row(std::string action, void (*show)(NorvDocManager&)) {
  return {std::move(action), [show](NorvDocManager& m, const NorvCommand&) { show(m); }, {}};
}

}  // namespace

void add_object_dialog_commands(NorvCommandTable& t) {
  t.add(dialog_row("x_expand", show_expand_dialog));
  t.add(dialog_row("x_rasterize", show_rasterize_dialog));
  t.add(dialog_row("x_object_average", present_average_dialog));
  t.add(dialog_row("x_blend_options", present_blend_options));
  t.add(dialog_row("x_offset_path", show_offset_path_dialog));
  t.add(dialog_row("x_flatten_transparency", show_flatten_transparency_dialog));
  t.add(dialog_row("x_create_gradient_mesh", show_create_gradient_mesh_dialog));
  t.add(dialog_row("x_filter_object_mosaic", show_object_mosaic_dialog));
}

}  // namespace docmanager
