// What the Object, Effect and Type commands can do with the selection: the
// answers behind the document manager's capability cache. Each query first
// rebuilds a lost master and answers its defaults when there is still none.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// Booleans are taken as they are and numbers count as true unless they are 0, so both true and 1
// give true. A missing key, a null or a string gives false rather than throwing.
bool dict_bool(const Dict& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

// The fallback stands in for a missing key as well as for a value that is not a number. A
// fractional number is cut toward zero, so 2.7 becomes 2.
std::int64_t dict_int(const Dict& d, const char* key, std::int64_t fallback) {
  auto it = d.find(key);
  return it != d.end() && it->is_number() ? it->get<std::int64_t>() : fallback;
}

}  // namespace

// The selection is passed on as the model reports it, with no recovery step in front. The callback
// runs after the fetch call has returned.
void NorvSkiaEngine::js_sync_selection_color_a(Done done) {
  fetchSelectedPanel(native_model->masterSelectionNids());
  if (done) done();
}

void NorvSkiaEngine::js_can_outline_stroke_a(std::function<void(bool)> done) {
  // The recovery check has to stay on the left of the &&: when it fails, the model is asked
  // neither for the selection nor for the answer, and ok is false.
  const bool ok = haveMasterAfterRecovery() && native_model->masterCanOutlineStroke(native_model->masterSelectionNids());
  if (done) done(ok);
}

void NorvSkiaEngine::js_can_reset_bounding_box_a(std::function<void(bool)> done) {
  const bool ok =
      haveMasterAfterRecovery() && native_model->masterCanResetBoundingBox(native_model->masterSelectionNids());
  if (done) done(ok);
}

void NorvSkiaEngine::js_pathfinder_operands_a(std::function<void(std::int64_t, std::int64_t, bool)> done) {
  // With nobody to receive the answer the query leaves before the recovery check, so it cannot set
  // off a rebuild for nothing.
  if (!done) return;
  if (!haveMasterAfterRecovery()) return done(0, 0, false);
  const Dict d = native_model->masterPathfinderOperands();
  // Each value is read on its own: an answer that lacks "boolable" still delivers its "total",
  // with 0 in the gap.
  done(dict_int(d, "total", 0), dict_int(d, "boolable", 0), dict_bool(d, "expanded"));
}

void NorvSkiaEngine::js_clip_caps_a(std::function<void(bool, bool)> done) {
  if (!done) return;
  // Both flags start as false because masterClipCaps writes them through pointers and is skipped
  // when there is no master.
  bool make = false, release = false;
  if (haveMasterAfterRecovery()) native_model->masterClipCaps(native_model->masterSelectionNids(), &make, &release);
  done(make, release);
}

void NorvSkiaEngine::js_blend_caps_a(std::function<void(bool, bool, std::int64_t)> done) {
  if (!done) return;
  // A master that cannot be recovered gives an empty list here, so the one empty test below covers
  // both that case and a document with nothing selected.
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  // The step count answers -1 when there is nothing to ask about, the same value used below when
  // the model's answer has no "steps", so a caller can tell it from a real count of 0.
  if (sel.empty()) return done(false, false, -1);
  const Dict d = native_model->masterBlendCaps(sel);
  done(dict_bool(d, "make"), dict_bool(d, "release"), dict_int(d, "steps", -1));
}

void NorvSkiaEngine::js_blend_colors_caps_a(std::function<void(bool, bool, bool)> done) {
  if (!done) return;
  // No master means an empty list, whose size of 0 also fails the test for three objects, so the
  // model is only asked when both conditions hold.
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  // The blend needs a first, a last and at least one object between them.
  if (sel.size() < 3) return done(false, false, false);
  const Dict d = native_model->masterBlendColorsCaps(sel);
  done(dict_bool(d, "frontback"), dict_bool(d, "horizontal"), dict_bool(d, "vertical"));
}

void NorvSkiaEngine::js_crop_marks_caps_a(std::function<void(bool, bool)> done) {
  if (!done) return;
  // This check comes before the selection is read. An empty selection is still passed to the model
  // here, unlike in the blend queries.
  if (!haveMasterAfterRecovery()) return done(false, false);
  const Dict d = native_model->masterCropMarksCaps(native_model->masterSelectionNids());
  done(dict_bool(d, "make"), dict_bool(d, "release"));
}

void NorvSkiaEngine::js_can_expand_appearance_a(std::function<void(bool)> done) {
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  // The empty test guards the model call, so a lost master and an empty selection both end as
  // false without reaching masterCanExpandAppearance.
  const bool ok = !sel.empty() && native_model->masterCanExpandAppearance(sel);
  if (done) done(ok);
}

void NorvSkiaEngine::js_can_flatten_transparency_a(std::function<void(bool)> done) {
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  // The same guard as for expand appearance: the model only sees a selection with at least one
  // object.
  const bool ok = !sel.empty() && native_model->masterCanFlattenTransparency(sel);
  if (done) done(ok);
}

void NorvSkiaEngine::js_mesh_seed_fill_a(std::function<void(std::string)> done) {
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  // An empty string is the answer for no selection, and the callback still runs, so the caller
  // gets exactly one reply either way.
  std::string seed = sel.empty() ? std::string() : native_model->masterMeshSeedFill(sel);
  if (done) done(std::move(seed));
}

void NorvSkiaEngine::js_mosaic_target_a(std::function<void(std::optional<std::pair<double, double>>)> done) {
  if (!done) return;
  const Keys sel = haveMasterAfterRecovery() ? native_model->masterSelectionNids() : Keys{};
  if (sel.empty()) return done(std::nullopt);
  auto d = native_model->masterMosaicTarget(sel);
  // The optional must be tested before the lookups below dereference it.
  if (!d) return done(std::nullopt);
  auto w = d->find("width"), h = d->find("height");
  // Width and height are delivered together or not at all. An answer with a numeric width but no
  // height, or with a height that is text, becomes nullopt instead of half a size.
  if (w == d->end() || h == d->end() || !w->is_number() || !h->is_number()) return done(std::nullopt);
  done(std::make_pair(w->get<double>(), h->get<double>()));
}

void NorvSkiaEngine::js_selection_is_area_text_a(std::function<void(bool)> done) {
  // An empty selection is passed through and left to the model to answer; only the missing master
  // is settled here.
  const bool ok =
      haveMasterAfterRecovery() && native_model->masterSelectionIsAreaText(native_model->masterSelectionNids());
  if (done) done(ok);
}

void NorvSkiaEngine::js_selection_is_text_on_path_a(std::function<void(bool)> done) {
  const bool ok =
      haveMasterAfterRecovery() && native_model->masterSelectionIsTextOnPath(native_model->masterSelectionNids());
  if (done) done(ok);
}

bool NorvSkiaEngine::selectionIsText() const {
  // This const query tests hasMaster instead of the recovering check used by the callbacks above,
  // so asking it does not rebuild a master.
  if (!native_model->hasMaster()) return false;
  const Keys sel = native_model->masterSelectionNids();
  if (sel.empty()) return false;
  // An answer without "isText" reads as false through dict_bool.
  return dict_bool(native_model->masterTextAttrs(sel), "isText");
}

}  // namespace engine
