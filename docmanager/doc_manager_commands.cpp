// Tool choice and the native command dispatcher: commands named by a short
// word ("copy", "move_up", "opacity_50") from controls, scripts and tools.
#include <charconv>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/debug_log.h"
#include "engine/labels.h"
#include "engine/lm_settings.h"
#include "util/klogger.h"

namespace docmanager {

// Chooses tools and runs commands given by name. A tool choice updates the direct-select flag,
// then apply_current_tool passes the tool to the engine, both canvases and the tool model.
// exec_command tries the opacity form first, then the fixed names, then a table of menu actions,
// and answers whether it knew the name, not whether anything changed.
void NorvDocManager::select_tool(const std::string& tool) {
  if (tool == "xrotate" || tool == "xscale" || tool == "xreflect" || tool == "xshear")
    is_direct_select = false;
  else if (tool != "xhand")
    is_direct_select = tool == "directselect";
  apply_current_tool(tool);
}

void NorvDocManager::apply_current_tool(const std::string& tool) {
  // Must precede the assignment below, or the comparison would never differ. Only the log depends
  // on it: choosing the current tool again still reapplies everything.
  if (tool != current_tool) engine::norv_debug_log("tool", tool);
  current_tool = tool;
  if (engine_master == NorvRenderMaster::skia && engine_) {
    engine_->refreshSelectionState(engine::paintFamilyForTool(tool));
    engine_->gpu_active_tool = tool;
  }
  if (gpu_window) gpu_window->skiaView().setActiveTool(tool);
  if (auto c = canvas()) c->setActiveTool(tool);
  if (tool == "spray" || tool == "eraser") {
    // Both brushes take their stored widths, whichever of the two is chosen.
    auto c = canvas();
    if (engine_master == NorvRenderMaster::skia && engine_ && c) {
      c->setSprayBrushWidth(engine::stored_brush_width("NorvSpraySize"));
      c->setEraserBrushWidth(engine::stored_brush_width("NorvEraserSize"));
    }
  }
  svg_tool_sui_vm.set_current_tool(tool);
}

void NorvDocManager::x_toggle_outline() { set_wireframe(!is_wireframe); }

void NorvDocManager::x_view_rulers() {
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  prefs.settings.view_rulers = !prefs.settings.view_rulers;
  prefs.save_pref();
  // Updates this manager's rulers from the shared setting that was just flipped and saved.
  apply_rulers_preference();
}

void NorvDocManager::x_select_all() {
  // The canvas, when there is one, decides what "all" means; the engine's own select-all is only
  // the fallback.
  if (auto c = canvas()) return c->menuSelectAll();
  engine_task([](engine::NorvSkiaEngine& e) { e.js_select_all_a(); });
}

bool NorvDocManager::exec_command(const std::string& rawName) {
  std::string name = rawName;
  // The prefix is dropped before any matching, so "tool_copy" acts as "copy" and "tool_opacity_50"
  // as "opacity_50".
  if (name.rfind("tool_", 0) == 0) name = name.substr(5);
  if (name.rfind("opacity_", 0) == 0) {
    const std::string rest = name.substr(8);
    std::int64_t n = 0;
    auto res = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The whole rest must be one number that fits: "opacity_50" gives 50, while "opacity_5x" stops
    // at the x, falls through and ends as an unknown name.
    if (!rest.empty() && res.ec == std::errc() && res.ptr == rest.data() + rest.size()) {
      if (engine_) engine_->setPanelAttribute("opacity", true, static_cast<double>(n));
      // Also true without an engine: the name was understood even though nothing was set.
      return true;
    }
  }
  if (name == "cut") return engine_task([](engine::NorvSkiaEngine& e) { e.js_cut_a(); }), true;
  if (name == "copy") return engine_task([](engine::NorvSkiaEngine& e) { e.js_copy_a(); }), true;
  if (name == "paste") return task([](NorvDocManager& m) { m.paste_from_clipboard(); }), true;
  if (name == "delete") return engine_task([](engine::NorvSkiaEngine& e) { e.js_delete_selected_a(); }), true;
  if (name == "clone" || name == "duplicate")
    return engine_task([](engine::NorvSkiaEngine& e) { e.js_duplicate_selected_a(); }), true;
  if (name == "undo") return route_undo_redo(true), true;
  if (name == "redo") return route_undo_redo(false), true;
  if (name == "selectAll") return x_select_all(), true;
  // Names that stand for a menu action: the action is sent to this manager
  // as its menu item would send it.
  static constexpr std::pair<std::string_view, std::string_view> kActions[] = {
      {"paste_in_place", "x_paste_in_front"}, {"move_front", "x_bring_to_front"}, {"move_top", "x_bring_to_front"},
      {"move_up", "x_bring_forward"},         {"move_down", "x_send_backward"},   {"move_back", "x_send_to_back"},
      {"move_bottom", "x_send_to_back"},      {"group", "x_group"},               {"ungroup", "x_ungroup"},
      {"topath", "x_convert_to_path"},        {"rulers", "x_view_rulers"},        {"wireframe", "x_toggle_outline"},
  };
  for (const auto& [word, action] : kActions) {
    if (name != word) continue;
    perform(NorvCommand(action));
    return true;
  }
  return false;
}

}  // namespace docmanager
