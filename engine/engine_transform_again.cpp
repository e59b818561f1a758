// Transform Again: the last transform of the selection repeated on whatever
// is selected now, on the objects themselves or on copies of them; and the
// recording move every replayed move goes through.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/labels.h"
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// A move record: the offsets, neutral values for the rest.
NorvLastTransform move_record(bool copy, double dx, double dy) {
  // The kind alone carries the copy choice for moves: both Transform Again entry points test it
  // before they look at hasPivot.
  NorvLastTransform t;
  t.kind = copy ? "duplicate_move" : "move";
  t.axis = "vertical";
  t.dx = dx;
  t.dy = dy;
  return t;
}

// Compares regardless of order and repeats, so {a, b, a} equals {b, a}. The parameters are taken
// by value because sorting would otherwise reorder the callers' lists.
bool same_set(Keys a, Keys b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return a == b;
}

}  // namespace

// Moves the selection and records the move for the next repeat. With no selection, or when the
// model moves nothing, it returns false and leaves last_transform as it was, so a failed move does
// not lose the earlier record.
bool NorvSkiaEngine::moveSelectionRecording(bool copy, const std::string& label, double dx, double dy) {
  const Keys sel = selectionForEdit();
  if (sel.empty()) return false;
  const Keys done = native_model->masterMoveSelection(sel, dx, dy, copy, label);
  if (done.empty()) return false;
  syncWebMirrorAfterCommit(done);
  last_transform = move_record(copy, dx, dy);
  return true;
}

std::optional<NorvSkiaEngine::PageRect> NorvSkiaEngine::selectionPageBox(const Keys& nids) const {
  if (nids.empty()) return std::nullopt;
  const std::optional<std::string> text = native_model->masterSelectionPageBox(nids);
  if (!text) return std::nullopt;
  // The false argument turns off exceptions: malformed text yields a discarded value, which the
  // next line tests for.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  double v[4];
  const char* names[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    auto it = j.find(names[i]);
    // All four numbers are required. A box without h, for instance, gives nullopt rather than a
    // partly filled rectangle.
    if (it == j.end() || !it->is_number()) return std::nullopt;
    v[i] = it->get<double>();
  }
  return PageRect{v[0], v[1], v[2], v[3]};
}

bool NorvSkiaEngine::replayWithPivot(const NorvLastTransform& record, bool copy) {
  const Keys current = selectionForEdit();
  if (current.empty()) return false;
  // The same objects turn about the same point; others about the point at
  // the same fractions of their own box.
  double px = record.px, py = record.py;
  if (record.pivotNids.empty() || !same_set(record.pivotNids, current)) {
    if (const std::optional<PageRect> box = selectionPageBox(current)) {
      // The fractions carry the pivot over to another box: with x = 100, w = 200 and pfx = 0.5, px
      // becomes 200. If no box can be read, the recorded page point stays in use.
      px = box->x + box->w * record.pfx;
      py = box->y + box->h * record.pfy;
    }
  }
  const std::string label = transformModeLabel(record.kind);
  const Keys done = native_model->masterTransformCommit(current, record.kind, record.sx, record.sy, record.angle,
                                                        record.axis, record.anchor, px, py, true, copy, label);
  if (done.empty()) return false;
  syncWebMirrorAfterCommit(done);
  NorvLastTransform t;
  t.kind = record.kind;
  t.sx = record.sx;
  t.sy = record.sy;
  t.angle = record.angle;
  t.axis = record.axis;
  t.anchor = record.anchor;
  t.pfx = record.pfx;
  t.pfy = record.pfy;
  t.copy = copy;
  t.hasPivot = true;
  t.px = px;
  t.py = py;
  // Read after the commit, so it names what is selected once the transform is done. Repeating on
  // that same selection then keeps px and py fixed, and successive steps turn about one point
  // instead of a pivot recomputed from each new box.
  t.pivotNids = native_model->masterSelectionNids();
  last_transform = t;
  if (onXformPivotChanged) onXformPivotChanged(px, py);
  return true;
}

// Counterpart of replayWithPivot for records without a pivot: the model gets only the anchor, and
// the new record leaves the pivot fields at their defaults.
bool NorvSkiaEngine::replayGeneral(const NorvLastTransform& record, bool copy) {
  const Keys sel = selectionForEdit();
  if (sel.empty()) return false;
  const std::string label = transformModeLabel(record.kind);
  const Keys done = native_model->masterTransformCommit(sel, record.kind, record.sx, record.sy, record.angle,
                                                        record.axis, record.anchor, copy, label);
  if (done.empty()) return false;
  syncWebMirrorAfterCommit(done);
  NorvLastTransform t;
  t.kind = record.kind;
  t.sx = record.sx;
  t.sy = record.sy;
  t.angle = record.angle;
  t.axis = record.axis;
  t.anchor = record.anchor;
  t.copy = copy;
  last_transform = t;
  return true;
}

// Repeats the record in its own mode, copying if it was a copy. Without a record it only calls
// done.
void NorvSkiaEngine::js_transform_again_a(Done done) {
  // A copy: a recording made during the replay does not change it.
  if (const std::optional<NorvLastTransform> record = last_transform) {
    if (record->kind == "move")
      moveSelectionRecording(false, "Move", record->dx, record->dy);
    else if (record->kind == "duplicate_move")
      moveSelectionRecording(true, "Duplicate", record->dx, record->dy);
    else if (record->hasPivot)
      replayWithPivot(*record, record->copy);
    else
      replayGeneral(*record, record->copy);
  }
  if (done) done();
}

// Forces a copy whatever the record says. The replay is itself recorded as a copy, so after a
// successful one a plain js_transform_again_a copies as well.
void NorvSkiaEngine::js_transform_again_copy_a(Done done) {
  const std::optional<NorvLastTransform> record = last_transform;
  if (!record)
    js_duplicate_selected_offset_a(0, 0);  // in place, not at the Duplicate command's offset
  else if (record->kind == "move" || record->kind == "duplicate_move")
    moveSelectionRecording(true, "Duplicate", record->dx, record->dy);
  else if (record->hasPivot)
    replayWithPivot(*record, true);
  else
    replayGeneral(*record, true);
  if (done) done();
}

}  // namespace engine
