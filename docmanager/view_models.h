#pragma once
// The per-document state that the window's chrome and the palettes observe.
// Toolkit-free: widgets subscribe to the published fields.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "docmanager/chrome_state.h"
#include "docmanager/font_collection.h"
#include "engine/doc_manager_protocol.h"
#include "engine/selected_panel.h"
#include "engine/svg_info_panel_protocol.h"
#include "util/main_queue.h"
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

// Whether the colour palettes edit the fill or the stroke.
enum class SVGPanelEnumColorType { fill, stroke };
std::optional<SVGPanelEnumColorType> svg_panel_color_type(std::string_view raw);
std::string_view svg_panel_color_type_raw(SVGPanelEnumColorType t);

// The measure tool's result as the Info palette shows it: distance and
// angle (degrees, counter-clockwise from the positive x axis) between the
// two points; empty until something is measured.
struct NorvMeasurement {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double distance = 0, angle = 0;
};
class NorvMeasureVM {
 public:
  NorvMeasureVM() = default;
  NorvMeasureVM(const NorvMeasureVM&) = delete;
  NorvMeasureVM& operator=(const NorvMeasureVM&) = delete;
  kb::Published<std::optional<NorvMeasurement>> measure;
};

// The selection and info state shared by the vector palettes.
class SVGInfoPanelVM {
 public:
  SVGInfoPanelVM() = default;
  SVGInfoPanelVM(const SVGInfoPanelVM&) = delete;
  SVGInfoPanelVM& operator=(const SVGInfoPanelVM&) = delete;

  kb::Published<std::optional<engine::SVGSelectedPanel>> svg_panel;
  kb::Published<std::string> fillHex;
  kb::Published<std::string> strokeHex;
  kb::Published<std::optional<nlohmann::ordered_json>> fillPaint;
  kb::Published<std::optional<nlohmann::ordered_json>> strokePaint;
  kb::Published<std::optional<NorvPhotoCursor>> photo_cursor;
  kb::Published<std::optional<NorvLiveGestureMetrics>> live_metrics;
  kb::Published<SVGPanelEnumColorType> active_paint{SVGPanelEnumColorType::fill};
  // The installed families for the typography palettes.
  kb::Published<SVGFontCollection> svg_font_collection;
  std::int64_t live_metrics_clear_token = 0;
  bool reference_anchor_placed = false;
  std::int64_t reference_anchor_index = -1;

  // What the palettes change the selection through: the document's engine,
  // held weakly.
  std::weak_ptr<engine::SVGInfoPanelVMProtocol> svg_info_delegatex;

  // Where delayed clears wait (the main queue).
  std::shared_ptr<kb::MainQueue> queue;
  // Told of a changed active paint ("fill" or "stroke"): the document's
  // engine, while there is one.
  std::function<void(const std::string& raw)> onActivePaintChanged;

  // A new selection report: stored, then any live metrics go at once.
  void set_svg_panel(std::optional<engine::SVGSelectedPanel> panel);
  // The gesture ended: the metrics go 0.5 s after the last such request
  // unless a newer value or report comes first.
  void schedule_live_metrics_clear();
  void set_active_paint(SVGPanelEnumColorType paint);

  static constexpr std::chrono::milliseconds kLiveMetricsLinger{500};

 private:
  std::shared_ptr<SVGInfoPanelVM*> self_ = std::make_shared<SVGInfoPanelVM*>(this);
};

// What the window's bottom bar, scrollbars and navigator show.
class SVGBottomPanelVM {
 public:
  // The document manager, once its canvas is installed.
  std::weak_ptr<NorvDocManagerProtocol> delegate;
  kb::Published<bool> svg_is_pan_activated{false};
  kb::Published<std::pair<double, double>> svg_canvas_size;
  kb::Published<std::int64_t> svg_undo_stack;
  kb::Published<float> svg_zoom{100.0f};
  kb::Published<std::optional<NorvWorkareaScroll>> svg_workarea_scroll;
  kb::Published<std::optional<NorvPhotoStatus>> svg_photo_status;
  kb::Published<std::int64_t> svg_navigator_refresh_nonce;
  // A short note the status area shows in place of its readout for a few
  // seconds ("There is no artwork on the clipboard."); none: the readout.
  kb::Published<std::optional<std::string>> svg_status_message;
};

// The current and previous tool (engine identifiers: "select" is the
// selection tool, "rect" the rectangle tool).
class SVGToolVM {
 public:
  // The document manager, once its canvas is installed.
  std::weak_ptr<NorvDocManagerProtocol> delegate;
  kb::Published<std::string> svg_current_tool{std::string("select")};
  kb::Published<std::string> svg_prev_current_tool{std::string("rect")};
  kb::Published<bool> svg_is_photo{true};
  // The tool being replaced becomes the previous one unless it is the
  // selection tool, so the previous tool is the last other tool used.
  void set_current_tool(const std::string& tool) {
    if (svg_current_tool.get() != "select") svg_prev_current_tool.set(svg_current_tool.get());
    svg_current_tool.set(tool);
  }
};

// The rulers of the document's canvas containers: their zero point in
// document units and whether they show. Every container of the document
// (main window, second canvas window) follows these.
class NorvRulersState {
 public:
  kb::Published<std::pair<double, double>> origin;
  kb::Published<bool> visible{true};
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
