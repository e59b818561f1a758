/*
 * Turns capability questions into calls on the native engine, and its replies into the JSON or
 * nullopt that the caller's callback takes. Every method locks the weak engine pointer first and
 * settles what a vanished engine means: a failed answer, an offered feature or an empty key. The
 * selection key joins the undo position and the selected ids, so comparing two keys shows whether
 * earlier answers may be out of date.
 */
#include "docmanager/engine_queries.h"

#include "engine/norv_skia_engine.h"

namespace docmanager {

using ReplyJson = nlohmann::json;

void NativeEngineQueries::sync_selection_color(std::function<void()> done) {
  if (auto e = engine_.lock()) e->js_sync_selection_color_a();
  // Runs even when the engine is gone, so a caller that waits for done still goes on.
  if (done) done();
}

void NativeEngineQueries::ask(NorvCapQuery query, Answer done) {
  std::shared_ptr<engine::NorvSkiaEngine> e = engine_.lock();
  if (!e) return done(std::nullopt);
  // The reply lambdas here and in the cases hold done by reference, so the engine has to call them
  // before ask returns.
  auto flag = [&](bool v) { done(ReplyJson(v)); };
  auto pair = [&](bool make, bool release) { done(ReplyJson{{"make", make}, {"release", release}}); };
  switch (query) {
    case NorvCapQuery::outline_stroke: return e->js_can_outline_stroke_a(flag);
    case NorvCapQuery::reset_bounding_box: return e->js_can_reset_bounding_box_a(flag);
    case NorvCapQuery::pathfinder_operands:
      return e->js_pathfinder_operands_a([&](std::int64_t total, std::int64_t boolable, bool expanded) {
        done(ReplyJson{{"total", total}, {"boolable", boolable}, {"expanded", expanded}});
      });
    case NorvCapQuery::clip_caps: return e->js_clip_caps_a(pair);
    case NorvCapQuery::blend_caps:
      return e->js_blend_caps_a([&](bool make, bool release, std::int64_t steps) {
        done(ReplyJson{{"make", make}, {"release", release}, {"steps", steps}});
      });
    case NorvCapQuery::blend_colors_caps:
      return e->js_blend_colors_caps_a([&](bool frontBack, bool horizontal, bool vertical) {
        done(ReplyJson{{"frontback", frontBack}, {"horizontal", horizontal}, {"vertical", vertical}});
      });
    case NorvCapQuery::crop_marks_caps: return e->js_crop_marks_caps_a(pair);
    case NorvCapQuery::expand_appearance: return e->js_can_expand_appearance_a(flag);
    case NorvCapQuery::flatten_transparency: return e->js_can_flatten_transparency_a(flag);
    case NorvCapQuery::mesh_seed_fill:
      return e->js_mesh_seed_fill_a([&](std::string seed) { done(ReplyJson(std::move(seed))); });
    case NorvCapQuery::mosaic_target:
      return e->js_mosaic_target_a([&](std::optional<std::pair<double, double>> size) {
        // JSON null is a real answer, no target size; nullopt would mean that the query failed.
        done(size ? ReplyJson{{"width", size->first}, {"height", size->second}} : ReplyJson(nullptr));
      });
    case NorvCapQuery::area_text: return e->js_selection_is_area_text_a(flag);
    case NorvCapQuery::text_on_path: return e->js_selection_is_text_on_path_a(flag);
  }
  // An operation this engine does not offer answers as a failed query: the
  // fields keep their defaults.
  done(std::nullopt);
}

bool NativeEngineQueries::supports_feature(int code) const {
  std::shared_ptr<engine::NorvSkiaEngine> e = engine_.lock();
  if (!e) return true;
  if (code < 0 || code >= static_cast<int>(engine::kNorvToolCount)) return false;
  // The code is cast to a tool number unchanged, so feature codes and norv_tool values must share
  // one numbering.
  return static_cast<const engine::NorvEditorEngine&>(*e).supportsTool(static_cast<engine::norv_tool>(code));
}

std::string NativeEngineQueries::selection_key() const {
  std::shared_ptr<engine::NorvSkiaEngine> e = engine_.lock();
  if (!e || !e->native_model->hasMaster()) return std::string();
  // With the undo cursor at 12 and nodes a and b selected the key is "12,a,b"; with nothing
  // selected it is "12".
  std::string key = std::to_string(e->native_model->undoCursor());
  for (const std::string& nid : e->native_model->masterSelectionNids()) {
    key += ',';
    key += nid;
  }
  return key;
}

}  // namespace docmanager
