#pragma once
// The per-document state that the window's chrome and the palettes observe.
// Toolkit-free: widgets subscribe to the published fields.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/selected_panel.h"
#include "util/published.h"

namespace docmanager {

struct NorvPhotoCursor {
  bool inside = false;
  std::int64_t x = 0, y = 0;
  friend bool operator==(const NorvPhotoCursor&, const NorvPhotoCursor&) = default;
};

struct NorvLiveGestureMetrics {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<double> angle;
  friend bool operator==(const NorvLiveGestureMetrics&, const NorvLiveGestureMetrics&) = default;
};

// The selection and info state shared by the vector palettes.
class SVGInfoPanelVM {
 public:
  kb::Published<std::optional<engine::SVGSelectedPanel>> svg_panel;
  kb::Published<std::string> fillHex;
  kb::Published<std::string> strokeHex;
  kb::Published<std::optional<nlohmann::ordered_json>> fillPaint;
  kb::Published<std::optional<nlohmann::ordered_json>> strokePaint;
  kb::Published<std::optional<NorvPhotoCursor>> photo_cursor;
  kb::Published<std::optional<NorvLiveGestureMetrics>> live_metrics;
  std::int64_t live_metrics_clear_token = 0;
  bool reference_anchor_placed = false;
  std::int64_t reference_anchor_index = -1;
};

// Canvas size, zoom and undo count shown by the window's bottom bar.
class SVGBottomPanelVM {
 public:
  kb::Published<std::pair<double, double>> svg_canvas_size;
  kb::Published<float> svg_zoom{100.0f};
  kb::Published<std::int64_t> svg_undo_stack;
};

// The current and previous tool (engine identifiers).
class SVGToolVM {
 public:
  kb::Published<std::string> svg_current_tool{std::string("select")};
  std::string svg_prev_current_tool = "select";
  // Remembers the old tool as the previous one unless it was the selection tool.
  void set_current_tool(const std::string& tool) {
    if (svg_current_tool.get() != "select") svg_prev_current_tool = svg_current_tool.get();
    svg_current_tool.set(tool);
  }
};

// The vector Layers palette's model, as far as the manager drives it.
class NorvLayersVM {
 public:
  kb::Published<std::set<std::string>> selected_ids;
  std::int64_t refreshRequests = 0;
  void scheduleRefresh() { ++refreshRequests; }
};

// In-canvas text editing, shared by the typography palettes and the menus.
class NorvTextEditState {
 public:
  static NorvTextEditState& shared();
  kb::Published<bool> is_text_editing;
  kb::Published<bool> text_has_selection;
  kb::Published<std::int64_t> text_length;
  kb::Published<std::int64_t> text_sel_tick;
  kb::Published<std::string> paint_family{std::string("shape")};
};

}  // namespace docmanager
