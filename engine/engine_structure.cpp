// Path and object structure: join, compound paths, groups, masks, the
// pathfinder, conversion to paths, outline stroke, offset and smooth, and
// guides from the selection. One master command each on the selection; an
// empty answer means the master changed nothing and opened no undo step.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

void structure_answer(const Done& done) {
  if (done) done();
}

// Overload for callbacks that take a flag. As with the plain one, an unset callback is allowed, so
// callers need no test of their own.
void structure_answer(const NorvSkiaEngine::Flag& done, bool value) {
  if (done) done(value);
}

}  // namespace

// The common path for commands that return keys: take the editable selection, run the master
// command on it, then sync the mirror with the keys that came back. Callers learn from an empty
// result that nothing was done, and several turn just that into their flag or count.
Keys NorvSkiaEngine::editSelectionIds(const std::function<Keys(const Keys&)>& call) {
  const Keys sel = selectionForEdit();
  // The command is never run on an empty selection, so the lambdas passed in may rely on at least
  // one key.
  if (sel.empty()) return {};
  Keys ids = call(sel);
  // The returned keys are synced, not the original selection, because a command may have replaced
  // the objects it was given.
  if (!ids.empty()) syncWebMirrorAfterCommit(ids);
  return ids;
}

Keys NorvSkiaEngine::editSelectionIdsAndSelect(const std::function<Keys(const Keys&)>& call) {
  Keys ids = editSelectionIds(call);
  // Selecting comes after the sync, and only for a non-empty result, so a command that did nothing
  // leaves the user's selection alone.
  if (!ids.empty() && onApplySelectionNids) onApplySelectionNids(ids);
  return ids;
}

// The resulting keys are dropped: the canvas is not told to select the joined path, and done
// cannot tell whether anything was joined.
void NorvSkiaEngine::js_path_join_a(Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterJoinPaths(sel); });
  structure_answer(done);
}

void NorvSkiaEngine::js_compound_make_a(Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterCompoundMake(sel); });
  structure_answer(done);
}

void NorvSkiaEngine::js_compound_release_a(Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterCompoundRelease(sel); });
  structure_answer(done);
}

// Selects the new group and answers true when the master returned a key. With an empty selection,
// or when the master refuses, the selection stays and the answer is false.
void NorvSkiaEngine::js_group_a(Flag done) {
  const Keys group = editSelectionIds([&](const Keys& sel) { return native_model->masterGroup(sel, std::nullopt); });
  if (!group.empty() && onApplySelectionNids) onApplySelectionNids(group);
  structure_answer(done, !group.empty());
}

// The keys the master returns for the ungrouped objects become the selection, so the next command
// acts on them and not on the group that was dissolved.
void NorvSkiaEngine::js_ungroup_a(Flag done) {
  const Keys released = editSelectionIds([&](const Keys& sel) { return native_model->masterUngroup(sel); });
  if (!released.empty() && onApplySelectionNids) onApplySelectionNids(released);
  structure_answer(done, !released.empty());
}

// The flag is read from the returned keys: one or more means true. The same reading serves the
// conversion, outline and offset commands below, none of which asks the canvas to select the
// result.
void NorvSkiaEngine::js_reset_transform_a(Flag done) {
  structure_answer(done, !editSelectionIds([&](const Keys& sel) { return native_model->masterResetTransform(sel); }).empty());
}

void NorvSkiaEngine::js_clip_make_a(Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterClipMake(sel); });
  structure_answer(done);
}

void NorvSkiaEngine::js_clip_release_a(Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterClipRelease(sel); });
  structure_answer(done);
}

void NorvSkiaEngine::js_pathfinder_a(const std::string& op, Done done) {
  editSelectionIds([&](const Keys& sel) { return native_model->masterPathfinder(sel, op); });
  structure_answer(done);
}

void NorvSkiaEngine::js_convert_to_path_a(Flag done) {
  structure_answer(done, !editSelectionIds([&](const Keys& sel) { return native_model->masterConvertToPath(sel); }).empty());
}

void NorvSkiaEngine::js_outline_stroke_a(Flag done) {
  structure_answer(done, !editSelectionIds([&](const Keys& sel) { return native_model->masterOutlineStroke(sel); }).empty());
}

// Distance and join go to the master unchecked, so a value it rejects shows up here only as an
// empty result and a false answer.
void NorvSkiaEngine::js_offset_path_a(double distance, const std::string& join, Flag done) {
  structure_answer(done, !editSelectionIds([&](const Keys& sel) {
                  return native_model->masterOffsetPath(sel, distance, join);
                }).empty());
}

void NorvSkiaEngine::js_smooth_path_a(Flag done) {
  // The master answers a flag; the mirror gets the selection it was given.
  const Keys sel = selectionForEdit();
  // The emptiness test comes first so that the master is not called without keys, and an empty
  // selection answers false.
  const bool smoothed = !sel.empty() && native_model->masterSmoothPaths(sel);
  if (smoothed) syncWebMirrorAfterCommit(sel);
  structure_answer(done, smoothed);
}

// The master returns how many guides it made, not their keys. An empty selection gives 0 without
// calling it.
void NorvSkiaEngine::js_make_guides_a(Count done) {
  const Keys sel = selectionForEdit();
  const std::int64_t made = sel.empty() ? 0 : native_model->masterMakeGuidesFromSelection(sel);
  // There are no keys to pass on, so the sync gets an empty list; it is skipped when no guide was
  // made.
  if (made > 0) syncWebMirrorAfterCommit({});
  if (done) done(made);
}

void NorvSkiaEngine::js_clear_guides_a(Done done) {
  // Clearing guides needs no selection, so the master is checked here directly, and that check
  // must stand before the call. Only a real change is synced, and for the document alone.
  if (haveMasterAfterRecovery() && native_model->masterClearGuides()) syncWebMirrorDocumentOnly();
  structure_answer(done);
}

}  // namespace engine
