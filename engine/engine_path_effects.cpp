// The Filter menu's path effects and distortions and the Path menu's anchor
// point commands on the selected paths. The geometry is the master's; each
// effect hands the selection and its parameters over unchanged and the
// canvas then selects what it made.
#include <algorithm>
#include <limits>

#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// The number of keys the master returned, which is 0 when the selection was empty or nothing
// changed.
std::int64_t made_count(const Keys& ids) { return static_cast<std::int64_t>(ids.size()); }

}  // namespace

// The lambda may capture the parameters by reference because the helper calls it before returning.
// The same pattern is used by the other effects here.
void NorvSkiaEngine::js_roughen_a(double segLength, double deviation, std::int64_t seed, Count done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) {
    // The cast keeps the low 32 bits of the seed, so -1 becomes 4294967295 and seeds that differ
    // by a multiple of 4294967296 give the same value.
    return native_model->masterRoughen(sel, segLength, deviation, static_cast<std::uint32_t>(seed));
  });
  // The callback comes last, after the mirror has been synced and the new keys handed to the
  // canvas, so it sees the finished state.
  if (done) done(made_count(ids));
}

void NorvSkiaEngine::js_trim_path_a(double start, double stop, bool complement, Count done) {
  const Keys ids = editSelectionIdsAndSelect(
      [&](const Keys& sel) { return native_model->masterTrimPath(sel, start, stop, complement); });
  if (done) done(made_count(ids));
}

void NorvSkiaEngine::js_hatch_fill_a(double angle, double spacing, double lineWidth, Count done) {
  const Keys ids = editSelectionIdsAndSelect(
      [&](const Keys& sel) { return native_model->masterHatchFill(sel, angle, spacing, lineWidth); });
  if (done) done(made_count(ids));
}

void NorvSkiaEngine::js_punk_bloat_a(double amount, Count done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterPunkBloat(sel, amount); });
  if (done) done(made_count(ids));
}

void NorvSkiaEngine::js_twirl_a(double angle, Count done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterTwirl(sel, angle); });
  if (done) done(made_count(ids));
}

// Ridges are forced into 1 to 2147483647: 0 becomes 1 and 3000000000 becomes 2147483647. The size
// is passed on without a range check.
void NorvSkiaEngine::js_zigzag_a(double size, std::int64_t ridges, bool smooth, Count done) {
  // A count outside what the master takes would wrap around when narrowed.
  const auto narrowed = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ridges, 1, std::numeric_limits<std::int32_t>::max()));
  const Keys ids =
      editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterZigZag(sel, size, narrowed, smooth); });
  if (done) done(made_count(ids));
}

void NorvSkiaEngine::js_tweak_a(double h, double v, bool anchors, bool inCtrl, bool outCtrl, std::int64_t seed,
                                Count done) {
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) {
    return native_model->masterTweak(sel, h, v, anchors, inCtrl, outCtrl, static_cast<std::uint32_t>(seed));
  });
  if (done) done(made_count(ids));
}

// The list must hold exactly eight numbers. With any other length the master is not called, the
// selection stays as it is and the count is 0.
void NorvSkiaEngine::js_free_distort_a(const std::vector<double>& o, Count done) {
  Keys ids;
  if (o.size() == 8)
    ids = editSelectionIdsAndSelect([&](const Keys& sel) {
      // The numbers go over in list order, and the size test above is what keeps these indexes in
      // range.
      return native_model->masterFreeDistort(sel, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    });
  if (done) done(made_count(ids));
}

// The master answers yes or no here instead of returning keys, so the shared helpers do not fit.
// The mirror is synced with the selection that was passed in, and the canvas selection is not set
// again.
void NorvSkiaEngine::js_add_anchor_points_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterAddAnchorPoints(sel)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_subdivide_path_a(Done done) {
  // This helper syncs the mirror but does not select the result, and the returned keys are dropped
  // because done takes no count.
  editSelectionIds([&](const Keys& sel) { return native_model->masterSubdividePaths(sel); });
  if (done) done();
}

}  // namespace engine
