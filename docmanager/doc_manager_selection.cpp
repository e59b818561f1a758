// The selection report from the engine and the capability cache that menu
// validation reads.
//
// The cache is refreshed 100 ms after a report that has something selected.
// The refresh's first query makes the engine report the selection again; a
// refresh is therefore armed only for a selection or undo cursor it has not
// been armed for yet, or it would re-arm itself forever. A generation number
// makes a refresh that a newer report replaced store nothing.
#include <chrono>

#include "canvas/norv_skia_view.h"
#include "docmanager/engine_queries.h"
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

namespace {
// Publishes each selection report to the paint fields and the layers list, then keeps the flags
// that menu validation reads in step with it. A report with a selection arms
// refresh_menu_capabilities, which syncs the selection colour and lets ask_capability walk the
// queries one at a time, each answer being stored before the next question is put.
// finish_capability_refresh ends the walk with the text flags from the canvas. A report without a
// selection resets flags directly and asks only about crop marks. caps_generation_ ties the
// delayed steps of a walk together.
constexpr auto kCapabilityDelay = std::chrono::milliseconds(100);
}

void NorvDocManager::update_selected_panel(const std::optional<engine::SVGSelectedPanel>& panel) {
  SVGInfoPanelVM& vm = svg_info_panel_sui_vm;
  vm.set_svg_panel(panel);
  if (!panel || !panel->tagName || *panel->tagName != "text") end_idle_text_edit_state();
  if (panel) {
    if (panel->fill_mixed)
      vm.fillHex.set("mixed");
    else if (std::string f = panel->fillValue(); !f.empty())
      vm.fillHex.set(f);
    if (panel->stroke_mixed)
      vm.strokeHex.set("mixed");
    else if (std::string s = panel->strokeValue(); !s.empty())
      vm.strokeHex.set(s);
  }
  // No panel, a mixed paint, a missing key and a JSON null all give no value, which clears the
  // preview instead of leaving the last selection's paint there.
  auto paint_of = [&](const char* key, bool mixed) -> std::optional<nlohmann::ordered_json> {
    if (!panel || mixed) return std::nullopt;
    auto it = panel->dictionary.find(key);
    if (it == panel->dictionary.end() || it->is_null()) return std::nullopt;
    return *it;
  };
  vm.fillPaint.set(paint_of("fill_paint", panel && panel->fill_mixed));
  vm.strokePaint.set(paint_of("stroke_paint", panel && panel->stroke_mixed));

  // A set, because the primary element may also be in the multi-selection list: primary "a" with
  // the list "a", "b" gives two ids, not three.
  std::set<std::string> ids;
  if (panel && (panel->has_selection || panel->multiselected > 0)) {
    if (!panel->elementId().empty()) ids.insert(panel->elementId());
    for (const auto& e : panel->svgMultiElements)
      if (!e.elementId().empty()) ids.insert(e.elementId());
  }
  svg_layers_vm.selected_ids.setIfChanged(ids);
  svg_layers_vm.scheduleRefresh();

  if (panel && panel->has_selection) {
    // Armed once per selection and undo step: the refresh's own first
    // question reports the same selection again.
    std::shared_ptr<NorvEngineQueries> port = engine_queries();
    // Without a port the key is an empty string. That still differs from the unset optional, so
    // the first such report arms a refresh and later ones return early.
    std::string key = port ? port->selection_key() : std::string();
    if (caps_armed_for_ == key) return;
    caps_armed_for_ = std::move(key);
    // Cancelling deals with a refresh still waiting for its delay; the raised generation deals
    // with one whose answers are already on the way.
    sync_selection_color_task.cancel();
    const std::uint64_t generation = ++caps_generation_;
    sync_selection_color_task = queue_->postDelayed(kCapabilityDelay, [weak = weak_from_this(), generation] {
      if (auto m = weak.lock()) m->refresh_menu_capabilities(generation);
    });
    return;
  }
  // Forgetting the key lets the same object arm a refresh again when it is reselected after an
  // empty selection.
  caps_armed_for_.reset();
  // The pending task is not cancelled here; when it fires, its old generation makes it return
  // without asking anything.
  ++caps_generation_;
  outline_stroke_available = reset_bounding_box_available = false;
  clip_make_available = clip_release_available = false;
  blend_make_available = blend_release_available = false;
  blend_colors_front_back_available = blend_colors_horizontal_available = blend_colors_vertical_available = false;
  crop_marks_make_available = false;
  pathfinder_operand_total = pathfinder_operand_boolable = 0;
  // The same value store_capability uses when the answer has no step count, so "no blend" looks
  // alike on both paths.
  blend_selected_steps = -1;
  // Crop marks are asked about even with nothing selected, and the answer sets both of their
  // flags.
  refresh_crop_marks_caps();
  create_gradient_mesh_seed.clear();
  object_mosaic_size.reset();
  area_type_options_available = type_on_path_options_available = false;
  text_thread_create_available = text_thread_release_available = text_thread_remove_available = false;
  fit_rect_to_text_available = fit_headline_available = false;
  text_wrap_make_available = text_wrap_release_available = false;
}

// An installed capability_port takes precedence over the engine. The native one is built on first
// use and then kept; null means there is nobody to ask, and callers then store absent answers.
std::shared_ptr<NorvEngineQueries> NorvDocManager::engine_queries() const {
  if (capability_port) return capability_port;
  if (!engine_) return nullptr;
  if (!native_queries_) native_queries_ = std::make_shared<NativeEngineQueries>(engine_);
  return native_queries_;
}

void NorvDocManager::refresh_crop_marks_caps() {
  task([](NorvDocManager& m) {
    std::shared_ptr<NorvEngineQueries> port = m.engine_queries();
    if (!port) return m.store_capability(NorvCapQuery::crop_marks_caps, std::nullopt);
    port->ask(NorvCapQuery::crop_marks_caps, [weak = m.weak_from_this()](std::optional<nlohmann::json> a) {
      if (auto mm = weak.lock()) mm->store_capability(NorvCapQuery::crop_marks_caps, a);
    });
  });
}

namespace {

// Accepts a boolean or a non-zero number, either as the whole answer or under a key. {"make": 1}
// read with "make" is true; an absent answer, a missing key or the string "true" is false.
bool caps_bool(const std::optional<nlohmann::json>& a, const char* key = nullptr) {
  if (!a) return false;
  const nlohmann::json* v = &*a;
  if (key) {
    if (!a->is_object()) return false;
    auto it = a->find(key);
    if (it == a->end()) return false;
    v = &*it;
  }
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

// Returns the fallback unless the answer is an object with a number under the key.
std::int64_t caps_int(const std::optional<nlohmann::json>& a, const char* key, std::int64_t fallback) {
  if (!a || !a->is_object()) return fallback;
  auto it = a->find(key);
  return it != a->end() && it->is_number() ? it->get<std::int64_t>() : fallback;
}

}  // namespace

// An absent answer is valid input: flags become false, counts take their fallbacks, and the seed
// and mosaic size become empty.
void NorvDocManager::store_capability(NorvCapQuery query, const std::optional<nlohmann::json>& a) {
  switch (query) {
    case NorvCapQuery::outline_stroke: outline_stroke_available = caps_bool(a); break;
    case NorvCapQuery::reset_bounding_box: reset_bounding_box_available = caps_bool(a); break;
    case NorvCapQuery::pathfinder_operands:
      pathfinder_operand_total = caps_int(a, "total", 0);
      pathfinder_operand_boolable = caps_int(a, "boolable", 0);
      pathfinder_operand_expanded = caps_bool(a, "expanded");
      break;
    case NorvCapQuery::clip_caps:
      clip_make_available = caps_bool(a, "make");
      clip_release_available = caps_bool(a, "release");
      break;
    case NorvCapQuery::blend_caps:
      blend_make_available = caps_bool(a, "make");
      blend_release_available = caps_bool(a, "release");
      blend_selected_steps = caps_int(a, "steps", -1);
      break;
    case NorvCapQuery::blend_colors_caps:
      blend_colors_front_back_available = caps_bool(a, "frontback");
      blend_colors_horizontal_available = caps_bool(a, "horizontal");
      blend_colors_vertical_available = caps_bool(a, "vertical");
      break;
    case NorvCapQuery::crop_marks_caps:
      crop_marks_make_available = caps_bool(a, "make");
      crop_marks_release_available = caps_bool(a, "release");
      break;
    case NorvCapQuery::expand_appearance: expand_appearance_available = caps_bool(a); break;
    case NorvCapQuery::flatten_transparency: flatten_transparency_available = caps_bool(a); break;
    case NorvCapQuery::mesh_seed_fill:
      create_gradient_mesh_seed = a && a->is_string() ? a->get<std::string>() : std::string();
      break;
    case NorvCapQuery::mosaic_target: {
      // Cleared first, so an answer lacking a numeric width or height leaves no size instead of
      // the previous one.
      object_mosaic_size.reset();
      if (a && a->is_object()) {
        auto w = a->find("width"), h = a->find("height");
        if (w != a->end() && h != a->end() && w->is_number() && h->is_number())
          object_mosaic_size = std::make_pair(w->get<double>(), h->get<double>());
      }
      break;
    }
    case NorvCapQuery::area_text: area_type_options_available = caps_bool(a); break;
    case NorvCapQuery::text_on_path: type_on_path_options_available = caps_bool(a); break;
  }
}

void NorvDocManager::refresh_menu_capabilities(std::uint64_t generation) {
  // A newer report or an emptied selection may have arrived during the delay.
  if (generation != caps_generation_) return;
  std::shared_ptr<NorvEngineQueries> port = engine_queries();
  if (!port) return ask_capability(generation, 0);
  // The questions start only from this callback, so the colour sync is finished before the first
  // one is put.
  port->sync_selection_color([weak = weak_from_this(), generation] {
    if (auto m = weak.lock()) m->ask_capability(generation, 0);
  });
}

// Asks the query whose enum value is index and goes on to index + 1 until kNorvCapQueryCount, so
// the enumerators must run from 0 without gaps. Only one question is outstanding at a time.
void NorvDocManager::ask_capability(std::uint64_t generation, int index) {
  // A newer report (another selection or undo step) or an empty selection
  // replaced this refresh: it stores nothing more.
  if (generation != caps_generation_) return;
  if (index >= kNorvCapQueryCount) return finish_capability_refresh();
  const auto query = static_cast<NorvCapQuery>(index);
  std::shared_ptr<NorvEngineQueries> port = engine_queries();
  // With no port the walk still visits the remaining queries, storing an absent answer for each,
  // and then finishes normally.
  if (!port) {
    store_capability(query, std::nullopt);
    return ask_capability(generation, index + 1);
  }
  port->ask(query, [weak = weak_from_this(), generation, index, query](std::optional<nlohmann::json> a) {
    auto m = weak.lock();
    // Checked again because the selection can change while the answer is on its way; a stale
    // answer is dropped and its walk ends here.
    if (!m || generation != m->caps_generation_) return;
    m->store_capability(query, a);
    m->ask_capability(generation, index + 1);
  });
}

void NorvDocManager::finish_capability_refresh() {
  // The canvas answers the text questions (threads, fit, wrap); without a
  // canvas all of them are false.
  text_thread_create_available = text_thread_release_available = text_thread_remove_available = false;
  text_wrap_make_available = text_wrap_release_available = false;
  std::shared_ptr<NorvCanvasTextCommands> text = canvas_text_commands();
  fit_rect_to_text_available = text && text->canFitAreaTextToContent();
  fit_headline_available = text && text->canFitHeadline();
  refresh_text_wrap_caps();
  refresh_text_thread_caps();
  // Counts walks that reached the end; a replaced refresh never gets here.
  ++capability_refreshes;
}

// An absent or empty argument leaves that paint untouched. "#ff0000" sets the field and clears its
// preview, while "url(#g1)" sets the field and keeps the preview.
void NorvDocManager::refreshPaintPanels(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) {
  // A plain colour has no preview; a gradient or pattern reference keeps the
  // preview the selection report published for it.
  auto is_reference = [](const std::string& paint) { return paint.rfind("url(", 0) == 0; };
  if (fill && !fill->empty()) {
    svg_info_panel_sui_vm.fillHex.set(*fill);
    if (!is_reference(*fill)) svg_info_panel_sui_vm.fillPaint.set(std::nullopt);
  }
  if (stroke && !stroke->empty()) {
    svg_info_panel_sui_vm.strokeHex.set(*stroke);
    if (!is_reference(*stroke)) svg_info_panel_sui_vm.strokePaint.set(std::nullopt);
  }
}

void NorvDocManager::refresh_links_and_layers() {
  // A palette that is hidden, or shows another document, costs nothing
  // after a commit.
  PaletteRegistry& reg = palette_registry();
  if (reg.activeDoc() == this && reg.isPaletteVisible("Layers")) svg_layers_vm.scheduleRefresh();
}

void NorvDocManager::end_idle_text_edit_state() {
  // While the engine names a node under text editing, the shared editing flag stays as it is; a
  // report whose panel is not text must not end a live edit.
  if (engine_ && engine_->textEditTargetNid)
    if (auto nid = engine_->textEditTargetNid(); nid && !nid->empty()) return;
  NorvTextEditState::shared().is_text_editing.setIfChanged(false);
}

}  // namespace docmanager
