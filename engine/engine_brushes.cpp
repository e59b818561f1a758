// The library palettes' edits of brushes, hatches and patterns: brush and
// hatch records go to the master as JSON text; the artwork captured from the
// selection comes back as JSON and goes to the palette's store.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// The record's "markup", empty when it has none or it is not a text.
std::string record_markup(const Payload& record) {
  if (!record.is_object()) return {};
  auto it = record.find("markup");
  // The type is tested before get, which throws on a mismatch: {"markup": 5} therefore gives an
  // empty string, the same as a record without the key.
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record as JSON text; none when it has no markup or cannot be written
// (text that is not UTF-8).
std::optional<std::string> record_json(const Payload& record) {
  // An empty markup counts as a missing one, so {"markup": ""} is turned away here and never
  // reaches the master.
  if (record_markup(record).empty()) return std::nullopt;
  try {
    // dump is strict by default and throws on bytes that are not valid UTF-8; the catch turns that
    // into "no record", which the callers answer with false.
    return record.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Captured-definition JSON: only an object counts.
std::optional<Dict> captured_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // With exceptions switched off, malformed text gives a discarded value instead of a throw, so
  // the next test handles bad syntax and wrong types such as "[]" together.
  Dict parsed = Dict::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

// Only "markup" is required, and here it may be empty. Any other key that is missing or has the
// wrong type leaves the field at NorvHatchDef's own default, so one bad entry does not reject the
// record.
std::optional<NorvHatchDef> hatchDefFromDictionary(const nlohmann::ordered_json& dict) {
  if (!dict.is_object()) return std::nullopt;
  auto markup = dict.find("markup");
  if (markup == dict.end() || !markup->is_string()) return std::nullopt;
  NorvHatchDef def;
  def.markup = markup->get<std::string>();
  // Entries that are not strings are dropped and the rest close up: ["a", 3, "b"] gives two
  // markups, with "b" at index 1.
  if (auto it = dict.find("markups"); it != dict.end() && it->is_array())
    for (const auto& m : *it)
      if (m.is_string()) def.markups.push_back(m.get<std::string>());
  // A fractional count is accepted and cut towards zero, so 2.7 becomes 2.
  if (auto it = dict.find("count"); it != dict.end() && it->is_number()) def.count = it->get<std::int64_t>();
  if (auto it = dict.find("preset"); it != dict.end() && it->is_string()) def.preset = it->get<std::string>();
  if (auto it = dict.find("spacing"); it != dict.end() && it->is_number()) def.spacing = it->get<double>();
  if (auto it = dict.find("scale"); it != dict.end() && it->is_number()) def.scale = it->get<double>();
  if (auto it = dict.find("angle"); it != dict.end() && it->is_number()) def.angle = it->get<double>();
  return def;
}

// Each inner pair starts with a string, which is what makes the library build an object and not an
// array of arrays. The keys keep the order written here, because ordered_json preserves insertion
// order.
nlohmann::ordered_json hatchDefToDictionary(const NorvHatchDef& def) {
  return {{"id", def.id},           {"markup", def.markup}, {"markups", def.markups}, {"x", def.x},
          {"y", def.y},             {"w", def.w},           {"h", def.h},             {"count", def.count},
          {"preset", def.preset},   {"spacing", def.spacing}, {"scale", def.scale},   {"angle", def.angle}};
}

// Passing no brush and passing one that record_json refuses have the same effect: the master is
// given no record.
void NorvSkiaEngine::js_set_active_brush_a(const std::optional<Payload>& brush, Done done) {
  if (haveMasterAfterRecovery()) {
    // Tool state, not document content: nothing is committed.
    native_model->setActiveBrushJSON(brush ? record_json(*brush) : std::nullopt);
  }
  if (done) done();
}

void NorvSkiaEngine::js_apply_brush_to_selection_a(const Payload& brush, Flag done) {
  const std::optional<std::string> json = record_json(brush);
  // Without usable JSON the selection is not touched. Otherwise the master's missing result is
  // folded into an empty list, so done gets true only when at least one id came back.
  const Keys ids = json ? editSelectionIds([&](const Keys& sel) {
    return native_model->masterApplyBrushToSelection(sel, json).value_or(Keys{});
  })
                        : Keys{};
  if (done) done(!ids.empty());
}

void NorvSkiaEngine::js_update_brush_on_selection_a(const Payload& brush, Flag done) {
  const std::optional<std::string> json = record_json(brush);
  const Keys ids = json ? editSelectionIds([&](const Keys& sel) {
    return native_model->masterUpdateBrushOnSelection(sel, json).value_or(Keys{});
  })
                        : Keys{};
  if (done) done(!ids.empty());
}

void NorvSkiaEngine::js_remove_brush_from_selection_a(Flag done) {
  const Keys ids = editSelectionIdsAndSelect(
      [&](const Keys& sel) { return native_model->masterRemoveBrushFromSelection(sel).value_or(Keys{}); });
  if (done) done(!ids.empty());
}

void NorvSkiaEngine::js_apply_hatch_to_selection_a(const Payload& hatch, Flag done) {
  const std::optional<std::string> json = record_json(hatch);
  const Keys ids = json ? editSelectionIdsAndSelect([&](const Keys& sel) {
    return native_model->masterApplyHatchToSelection(sel, json).value_or(Keys{});
  })
                        : Keys{};
  if (done) done(!ids.empty());
}

void NorvSkiaEngine::js_remove_hatch_from_selection_a(Flag done) {
  const Keys ids = editSelectionIdsAndSelect(
      [&](const Keys& sel) { return native_model->masterRemoveHatchFromSelection(sel).value_or(Keys{}); });
  if (done) done(!ids.empty());
}

// The answer stays empty when there is no selection, when the master gives no JSON object, or when
// that object has no "markup" text.
void NorvSkiaEngine::js_hatch_def_for_selection_a(std::function<void(std::optional<NorvHatchDef>)> done) {
  std::optional<NorvHatchDef> def;
  const Keys sel = selectionForEdit();
  if (!sel.empty())
    if (std::optional<Dict> dict = captured_object(native_model->masterHatchDefForSelection(sel)))
      def = hatchDefFromDictionary(*dict);
  if (done) done(std::move(def));
}

void NorvSkiaEngine::js_define_brush_a(Flag done) {
  bool defined = false;
  if (haveMasterAfterRecovery()) {
    // Read directly, because an empty list must not end the operation here as it does in
    // js_define_hatch_a.
    Keys sel = native_model->masterSelectionNids();
    if (sel.empty()) {
      // Selected nodes without ids are listed once they have one; a list
      // still empty makes the master use its own scene selection.
      native_model->masterSeedUnmarkedNids();
      sel = native_model->masterSelectionNids();
    }
    // True needs both a captured object and a store that accepts it; with no brushes_store the
    // answer is false.
    if (std::optional<Dict> captured = captured_object(native_model->masterDefineBrushJSON(sel)))
      defined = brushes_store && brushes_store->defineFromDictionary(*captured);
  }
  if (done) done(defined);
}

void NorvSkiaEngine::js_define_hatch_a(Flag done) {
  bool defined = false;
  const Keys sel = selectionForEdit();
  if (!sel.empty())
    if (std::optional<Dict> captured = captured_object(native_model->masterDefineHatchJSON(sel))) {
      // The store is optional: true reports that artwork was captured, whether or not a store was
      // there to take it.
      if (hatch_store) hatch_store->takeDefinition(*captured);
      defined = true;
    }
  if (done) done(defined);
}

// Selects its artwork as js_define_brush_a does, but hands the captured record to the caller
// instead of a store, so an empty answer is the only sign of failure.
void NorvSkiaEngine::js_define_pattern_a(std::function<void(std::optional<Dict>)> done) {
  std::optional<Dict> captured;
  if (haveMasterAfterRecovery()) {
    Keys sel = native_model->masterSelectionNids();
    if (sel.empty()) {
      native_model->masterSeedUnmarkedNids();
      sel = native_model->masterSelectionNids();
    }
    captured = captured_object(native_model->masterDefinePatternJSON(sel));
  }
  if (done) done(std::move(captured));
}

}  // namespace engine
