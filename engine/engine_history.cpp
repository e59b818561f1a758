// Undo and redo over the master's history, the next steps' labels, and panel
// gestures (a slider drag) that become one undo step.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/debug_log.h"
#include "engine/norv_skia_engine.h"
#include "util/main_queue.h"

namespace engine {

namespace {

// The after-commit work of undo and redo follows in a main-thread task, after
// the menu command has returned. The task holds the engine weakly.
void post_commit(std::weak_ptr<NorvSkiaEngine> engine, const char* tag) {
  // The tag is kept as a bare pointer, so callers must pass text that outlives the task, as the
  // literals "undo" and "redo" do. If the engine is gone when the task runs, lock() gives null and
  // nothing happens.
  kb::MainQueue::current()->post([engine = std::move(engine), tag] {
    if (auto e = engine.lock()) e->commitAndSync(tag);
  });
}

}  // namespace

void NorvSkiaEngine::js_undo() {
  if (!native_model->hasMaster()) return;
  // Read before undo() moves the history; afterwards undoLabel() would no longer name the step
  // being undone. When undo() answers false, nothing is logged or posted. js_redo keeps the same
  // order.
  std::string label = native_model->undoLabel();
  if (!native_model->undo()) return;
  native_model->masterSeedUnmarkedNids();
  norv_debug_log("undo", label.empty() ? std::string("(unlabelled)") : label);
  post_commit(weak_from_this(), "undo");
}

void NorvSkiaEngine::js_redo() {
  if (!native_model->hasMaster()) return;
  std::string label = native_model->redoLabel();
  if (!native_model->redo()) return;
  native_model->masterSeedUnmarkedNids();
  norv_debug_log("redo", label.empty() ? std::string("(unlabelled)") : label);
  post_commit(weak_from_this(), "redo");
}

void NorvSkiaEngine::js_get_undo_names_a(std::function<void(std::string, std::string)> done) {
  if (!done) return;
  // The callback runs before this method returns, undo label first, redo label second.
  if (native_model->hasMaster()) return done(native_model->undoLabel(), native_model->redoLabel());
  done(std::string(), std::string());
}

void NorvSkiaEngine::js_begin_undo_a(const std::string& name, Done done) {
  PanelUndoGesture g;
  g.attr = name;
  // Replaces a gesture that is still open, together with any value it held. Until js_end_undo_a,
  // setPanelAttribute stores committed values instead of applying them.
  panel_undo_gesture = g;
  if (done) done();
}

void NorvSkiaEngine::js_end_undo_a(Done done) {
  std::optional<PanelUndoGesture> g = std::move(panel_undo_gesture);
  // Moving from an optional leaves it engaged, so without this reset setPanelAttribute would go on
  // holding values after the gesture ended.
  panel_undo_gesture.reset();
  if (g && g->pending) applyHeldPanelValue(*g->pending);
  if (done) done();
}

void NorvSkiaEngine::applyHeldPanelValue(const PanelUndoGesture::Pending& held) {
  // The js_change_ methods do not look at the gesture, so the held value is applied at once. An
  // attribute goes with the geometry flag set: a held "width" reaches setSelectionGeometry through
  // kBox.
  if (const auto* a = std::get_if<PanelUndoGesture::Attribute>(&held))
    js_change_attribute_a(a->name, a->value, true);
  else if (const auto* b = std::get_if<PanelUndoGesture::Blur>(&held))
    js_change_blur_a(b->std_dev);
  else if (const auto* r = std::get_if<PanelUndoGesture::Angle>(&held))
    js_change_angle_a(r->angle);
}

void NorvSkiaEngine::js_change_attribute_a(const std::string& name, double value, bool geometry, Done done) {
  // Attributes with a route of their own, sorted by name; every other one is
  // a plain attribute change of the selection.
  using Apply = void (*)(NorvSkiaEngine& e, const std::string& name, double value, bool geometry);
  struct Row {
    std::string_view name;
    Apply apply;
  };
  static constexpr Apply kPlain = [](NorvSkiaEngine& e, const std::string& name, double value, bool) {
    const Keys sel = e.selectionForEdit();
    if (!sel.empty() && e.native_model->masterChangeAttribute(sel, name, value)) e.syncWebMirrorAfterCommit(sel);
  };
  // Position and size of the selection box go through the geometry
  // routines; as plain attributes only without the geometry flag.
  static constexpr Apply kBox = [](NorvSkiaEngine& e, const std::string& name, double value, bool geometry) {
    if (geometry)
      e.setSelectionGeometry(name, value);
    else
      kPlain(e, name, value, geometry);
  };
  static constexpr Row kRows[] = {
      {"height", kBox},
      {"opacity",
       [](NorvSkiaEngine& e, const std::string&, double value, bool) {
         const Keys sel = e.selectionForEdit();
         if (!sel.empty() && e.native_model->masterSetOpacity(sel, value)) e.syncWebMirrorAfterCommit(sel);
       }},
      {"stroke-width",
       [](NorvSkiaEngine& e, const std::string& name, double value, bool geometry) {
         kPlain(e, name, value, geometry);
         // Runs even when kPlain changed nothing, so the width is remembered with an empty
         // selection too.
         e.rememberCurrentShapeStrokeWidth(value);
       }},
      {"width", kBox},
      {"x", kBox},
      {"y", kBox},
  };
  static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                               [](const Row& a, const Row& b) { return a.name < b.name; }));
  // Finds the first row not less than the name, which need not be a match: "fill" lands on
  // "height", and "zoom" runs past the end. Both then take kPlain. The search relies on the sorted
  // order asserted above.
  auto it = std::lower_bound(std::begin(kRows), std::end(kRows), std::string_view(name),
                             [](const Row& r, std::string_view n) { return r.name < n; });
  (it != std::end(kRows) && it->name == name ? it->apply : kPlain)(*this, name, value, geometry);
  if (done) done();
}

void NorvSkiaEngine::js_change_blur_a(double stdDev, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterSetBlur(sel, stdDev)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_change_angle_a(std::int64_t degrees, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    // The mirror is synced with the ids the model returns, not with the selection; an empty answer
    // means there is nothing to sync.
    Keys ids = native_model->masterSetRotationAngle(sel, static_cast<double>(degrees));
    if (!ids.empty()) syncWebMirrorAfterCommit(ids);
  }
  if (done) done();
}

void NorvSkiaEngine::setPanelAttribute(const std::string& name, bool commit, double value) {
  if (!commit) return;
  // There is one slot for the whole gesture, and each value overwrites the last: opacity 0.2, 0.5,
  // 0.9 leaves only 0.9 for js_end_undo_a to apply. The name is not compared with the gesture's
  // attr. Angles are cut towards zero, so 44.7 is held as 44.
  if (panel_undo_gesture) {
    if (name == "blur")
      panel_undo_gesture->pending = PanelUndoGesture::Blur{value};
    else if (name == "angle")
      panel_undo_gesture->pending = PanelUndoGesture::Angle{static_cast<std::int64_t>(value)};
    else
      panel_undo_gesture->pending = PanelUndoGesture::Attribute{name, value};
    return;
  }
  if (name == "blur")
    js_change_blur_a(value);
  else if (name == "angle")
    js_change_angle_a(static_cast<std::int64_t>(value));
  else
    js_change_attribute_a(name, value, false);
}

}  // namespace engine
