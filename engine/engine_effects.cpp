// The structure effects of the Object menu and its dialogs: the extended
// pathfinder, round corners, blends, expand appearance, crop marks, flatten
// transparency, gradient mesh and object mosaic. Each is one master command
// on the selection; some hand what they made to the canvas to select.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// Used by the commands that report no result; the others call their own callback with a count or a
// flag.
void effects_done(const Done& done) {
  if (done) done();
}

}  // namespace

void NorvSkiaEngine::js_pathfinder_ex_a(const std::string& op, Done done) {
  // The ids that come back are dropped, so the callback says that the command has finished, not
  // whether it made anything.
  editSelectionIds([&](const Keys& sel) { return native_model->masterPathfinderEx(sel, op); });
  effects_done(done);
}

void NorvSkiaEngine::js_round_corners_a(double radius, Done done) {
  // As with the pathfinder, the result is not reported to the caller.
  editSelectionIds([&](const Keys& sel) { return native_model->masterRoundCorners(sel, radius); });
  effects_done(done);
}

void NorvSkiaEngine::js_blend_make_a(std::int64_t steps, Count done) {
  const Keys ids =
      editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterBlendMake(sel, steps); });
  // The answer is the requested step count, not the number of ids: asking for 8 steps answers 8 if
  // anything was made, and 0 if nothing was.
  if (done) done(ids.empty() ? 0 : steps);
}

void NorvSkiaEngine::js_blend_set_steps_a(std::int64_t steps, Count done) {
  const Keys ids =
      editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterBlendSetSteps(sel, steps); });
  // The same rule as for making a blend, so a caller can treat 0 as no change in both.
  if (done) done(ids.empty() ? 0 : steps);
}

void NorvSkiaEngine::js_blend_release_a(Count done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterBlendRelease(sel); });
  // Here the number of returned ids is the answer, so a release that yields three objects answers
  // 3.
  if (done) done(static_cast<std::int64_t>(ids.size()));
}

void NorvSkiaEngine::js_expand_appearance_a(Count done) {
  // The ids of the expanded objects serve twice: the helper hands them on to be selected, and
  // their number is the answer.
  const Keys ids =
      editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterExpandAppearance(sel); });
  if (done) done(static_cast<std::int64_t>(ids.size()));
}

void NorvSkiaEngine::js_crop_marks_make_a(Flag done) {
  // This uses the helper that does not select its result, unlike the blend commands; the ids only
  // decide the flag.
  const Keys ids = editSelectionIds([&](const Keys& sel) { return native_model->masterCropMarksMake(sel); });
  if (done) done(!ids.empty());
}

void NorvSkiaEngine::js_crop_marks_release_a(Flag done) {
  // Releasing needs no selection: the marks belong to the document.
  bool released = haveMasterAfterRecovery() && native_model->masterCropMarksRelease();
  // The selection is read after the release, so the sync gets the ids as they stand then. The list
  // may be empty, which is fine because the release did not depend on it.
  if (released) syncWebMirrorAfterCommit(native_model->masterSelectionNids());
  if (done) done(released);
}

void NorvSkiaEngine::js_flatten_transparency_a(const std::string& background, Flag done) {
  const Keys sel = selectionForEdit();
  // The model answers with a flag rather than new ids, so the sync reuses the selection read
  // before the edit. The empty test keeps the model from being called with no objects.
  const bool flattened = !sel.empty() && native_model->masterFlattenTransparency(sel, background);
  if (flattened) syncWebMirrorAfterCommit(sel);
  if (done) done(flattened);
}

void NorvSkiaEngine::js_create_gradient_mesh_a(const std::string& target, std::int64_t rows, std::int64_t cols,
                                               const Dict& colors, Flag done) {
  const Keys sel = selectionForEdit();
  // Follows the same pattern as flattening: test the selection, make one master call, then sync
  // only if it succeeded.
  const bool made = !sel.empty() && native_model->masterApplyMesh(sel, target, rows, cols, colors);
  if (made) syncWebMirrorAfterCommit(sel);
  if (done) done(made);
}

void NorvSkiaEngine::js_object_mosaic_a(std::int64_t tilesWide, std::int64_t tilesHigh, double spacingX,
                                        double spacingY, bool grayscale, bool deleteRaster, Flag done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) {
    return native_model->masterObjectMosaic(sel, tilesWide, tilesHigh, spacingX, spacingY, grayscale, deleteRaster);
  });
  // The flag is true as soon as one id came back; the number of tiles made is not reported.
  if (done) done(!ids.empty());
}

}  // namespace engine
