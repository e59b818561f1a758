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
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

namespace {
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
  auto paint_of = [&](const char* key, bool mixed) -> std::optional<nlohmann::ordered_json> {
    if (!panel || mixed) return std::nullopt;
    auto it = panel->dictionary.find(key);
    if (it == panel->dictionary.end() || it->is_null()) return std::nullopt;
    return *it;
  };
  vm.fillPaint.set(paint_of("fill_paint", panel && panel->fill_mixed));
  vm.strokePaint.set(paint_of("stroke_paint", panel && panel->stroke_mixed));

  std::set<std::string> ids;
  if (panel && (panel->has_selection || panel->multiselected > 0)) {
    if (!panel->elementId().empty()) ids.insert(panel->elementId());
    for (const auto& e : panel->svgMultiElements)
      if (!e.elementId().empty()) ids.insert(e.elementId());
  }
  svg_layers_vm.selected_ids.setIfChanged(ids);
  svg_layers_vm.scheduleRefresh();

  if (panel && panel->has_selection) {
    const engine::Keys sel = engine_ ? engine_->native_model->masterSelectionNids() : engine::Keys{};
    const std::int64_t cursor = engine_ ? engine_->native_model->undoCursor() : 0;
    std::pair<engine::Keys, std::int64_t> key{sel, cursor};
    if (caps_armed_for_ == key) return;
    caps_armed_for_ = std::move(key);
    sync_selection_color_task.cancel();
    const std::uint64_t generation = ++caps_generation_;
    sync_selection_color_task = queue_->postDelayed(kCapabilityDelay, [weak = weak_from_this(), generation] {
      if (auto m = weak.lock()) m->refresh_menu_capabilities(generation);
    });
    return;
  }
  caps_armed_for_.reset();
  ++caps_generation_;
  outline_stroke_available = reset_bounding_box_available = false;
  clip_make_available = clip_release_available = false;
  blend_make_available = blend_release_available = false;
  blend_colors_front_back_available = blend_colors_horizontal_available = blend_colors_vertical_available = false;
  crop_marks_make_available = false;
  pathfinder_operand_total = pathfinder_operand_boolable = 0;
  blend_selected_steps = -1;
  refresh_crop_marks_caps();
  create_gradient_mesh_seed.clear();
  object_mosaic_size.reset();
  area_type_options_available = type_on_path_options_available = false;
  text_thread_create_available = text_thread_release_available = text_thread_remove_available = false;
  fit_rect_to_text_available = fit_headline_available = false;
  text_wrap_make_available = text_wrap_release_available = false;
}

void NorvDocManager::refresh_crop_marks_caps() {
  task([](NorvDocManager& m) {
    if (!m.engine_) {
      m.crop_marks_make_available = m.crop_marks_release_available = false;
      return;
    }
    std::shared_ptr<engine::NorvSkiaEngine> e = m.engine_;
    e->js_crop_marks_caps_a([&m](bool make, bool release) {
      m.crop_marks_make_available = make;
      m.crop_marks_release_available = release;
    });
  });
}

void NorvDocManager::refresh_menu_capabilities(std::uint64_t generation) {
  if (generation != caps_generation_) return;
  std::shared_ptr<engine::NorvSkiaEngine> e = engine_;
  auto current = [&] { return generation == caps_generation_; };
  if (e) e->js_sync_selection_color_a();
  if (!current()) return;
  if (!e) {
    outline_stroke_available = reset_bounding_box_available = false;
    pathfinder_operand_total = pathfinder_operand_boolable = 0;
    pathfinder_operand_expanded = false;
    clip_make_available = clip_release_available = false;
    blend_make_available = blend_release_available = false;
    blend_selected_steps = -1;
    blend_colors_front_back_available = blend_colors_horizontal_available = blend_colors_vertical_available = false;
    crop_marks_make_available = crop_marks_release_available = false;
    expand_appearance_available = flatten_transparency_available = false;
    create_gradient_mesh_seed.clear();
    object_mosaic_size.reset();
    area_type_options_available = type_on_path_options_available = false;
  } else {
    e->js_can_outline_stroke_a([&](bool v) { outline_stroke_available = v; });
    e->js_can_reset_bounding_box_a([&](bool v) { reset_bounding_box_available = v; });
    e->js_pathfinder_operands_a([&](std::int64_t t, std::int64_t b, bool x) {
      pathfinder_operand_total = t;
      pathfinder_operand_boolable = b;
      pathfinder_operand_expanded = x;
    });
    e->js_clip_caps_a([&](bool mk, bool rl) {
      clip_make_available = mk;
      clip_release_available = rl;
    });
    e->js_blend_caps_a([&](bool mk, bool rl, std::int64_t steps) {
      blend_make_available = mk;
      blend_release_available = rl;
      blend_selected_steps = steps;
    });
    e->js_blend_colors_caps_a([&](bool fb, bool h, bool v) {
      blend_colors_front_back_available = fb;
      blend_colors_horizontal_available = h;
      blend_colors_vertical_available = v;
    });
    e->js_crop_marks_caps_a([&](bool mk, bool rl) {
      crop_marks_make_available = mk;
      crop_marks_release_available = rl;
    });
    e->js_can_expand_appearance_a([&](bool v) { expand_appearance_available = v; });
    e->js_can_flatten_transparency_a([&](bool v) { flatten_transparency_available = v; });
    e->js_mesh_seed_fill_a([&](std::string v) { create_gradient_mesh_seed = std::move(v); });
    e->js_mosaic_target_a([&](std::optional<std::pair<double, double>> v) { object_mosaic_size = v; });
    e->js_selection_is_area_text_a([&](bool v) { area_type_options_available = v; });
    e->js_selection_is_text_on_path_a([&](bool v) { type_on_path_options_available = v; });
  }
  // The canvas does not answer the text-thread, fit and wrap questions yet.
  text_thread_create_available = text_thread_release_available = text_thread_remove_available = false;
  fit_rect_to_text_available = fit_headline_available = false;
  text_wrap_make_available = text_wrap_release_available = false;
  ++capability_refreshes;
}

void NorvDocManager::refreshPaintPanels(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) {
  if (fill && !fill->empty()) svg_info_panel_sui_vm.fillHex.set(*fill);
  if (stroke && !stroke->empty()) svg_info_panel_sui_vm.strokeHex.set(*stroke);
}

void NorvDocManager::end_idle_text_edit_state() {
  if (engine_ && engine_->textEditTargetNid)
    if (auto nid = engine_->textEditTargetNid(); nid && !nid->empty()) return;
  NorvTextEditState::shared().is_text_editing.setIfChanged(false);
}

}  // namespace docmanager
