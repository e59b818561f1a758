#pragma once
// The document window's chrome without a toolkit: the layout around the
// canvas, its colours, the zoom field's text and parsing, the status-mode
// readouts, and the scrollbars' knob and drag arithmetic. The widgets only
// draw these and pass events in.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "docmanager/chrome_state.h"

// ---------------------------------------------------------------------------
// Layout and colours
// ---------------------------------------------------------------------------

inline constexpr double kNorvStatusRowHeight = 22;
inline constexpr double kNorvScrollbarColumn = 16;  // the vertical bar and the corner square below it
inline constexpr double kNorvDivider = 1;
inline constexpr double kNorvZoomControlWidth = 80;  // plus 4 each side
inline constexpr double kNorvFloatButtonInset = 14;  // from the work area's left and bottom edges

// Opaque sRGB greys shared by every window (0xAARRGGBB).
inline constexpr std::uint32_t kNorvChromeBar = 0xFF282828;      // status row, scrollbars, corner square
inline constexpr std::uint32_t kNorvChromeDivider = 0xFF6B6B6B;  // white 0.42
inline constexpr std::uint32_t kNorvChromeText = 0xFFDBDBDB;     // white 0.86
inline constexpr std::uint32_t kNorvChromeArrow = 0xFF9E9E9E;    // white 0.62
inline constexpr std::uint32_t kNorvChromeKnob = 0xFF757575;     // white 0.46

struct NorvChromeRect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const NorvChromeRect&, const NorvChromeRect&) = default;
};

// Where each part of the window's main area goes, for a main area of
// width × height points (origin top left). The status-mode menu is
// `menu_width` wide (its widest title plus 18), padded 6 each side.
struct NorvChromeLayout {
  NorvChromeRect work_area;     // the canvas in its ruler container
  NorvChromeRect v_scrollbar;   // right of the work area, after a divider
  NorvChromeRect status_row;    // the whole bottom row, after a divider
  NorvChromeRect zoom_control;  // inside the status row
  NorvChromeRect status_menu;
  NorvChromeRect h_scrollbar;   // the rest of the row, 16 high
  NorvChromeRect corner;        // under the vertical scrollbar
};
NorvChromeLayout norv_chrome_layout(double width, double height, double menu_width);

// ---------------------------------------------------------------------------
// Zoom field
// ---------------------------------------------------------------------------

// The status row's zoom limits, in percent.
inline constexpr float kNorvMinZoom = 6.0f;
inline constexpr float kNorvMaxZoom = 1600.0f;
// The presets menu, in order ("66", not "67").
inline constexpr std::array<int, 10> kNorvZoomPresets{25, 50, 66, 100, 150, 200, 300, 400, 600, 800};

// "67%": the nearest integer, halves away from zero. A zoom that is not a
// finite number shows as "—%".
std::string norv_zoom_field_text(double percent);

// The typed text as a zoom: every "%" removed, spaces and tabs trimmed, then
// the whole rest one 32-bit float in the POSIX form (sign, decimal digits
// with point and exponent, a hexadecimal float, or infinity). None for empty
// text, anything left over, or not-a-number. Values beyond the float range
// become infinity (or zero when too small), as the standard conversion does.
std::optional<float> norv_parse_zoom_text(std::string_view text);

// At or below the minimum: the minimum; above the maximum: the maximum.
float norv_clamp_zoom(float percent, float min_zoom = kNorvMinZoom, float max_zoom = kNorvMaxZoom);

// ---------------------------------------------------------------------------
// Status modes
// ---------------------------------------------------------------------------

enum class NorvStatusMode { current_tool, canvas_size, undo_count, zoom_level, document_sizes, document_dimensions };

inline constexpr std::array<NorvStatusMode, 6> kNorvStatusModes{
    NorvStatusMode::current_tool, NorvStatusMode::canvas_size,    NorvStatusMode::undo_count,
    NorvStatusMode::zoom_level,   NorvStatusMode::document_sizes, NorvStatusMode::document_dimensions};

// The menu entry ("Current Tool", "Canvas Size", "Undoes", …).
std::string_view norv_status_mode_title(NorvStatusMode mode);
std::optional<NorvStatusMode> norv_status_mode_from_title(std::string_view title);

// What the readouts are computed from.
struct NorvStatusInputs {
  std::string tool_title;  // the current tool's title
  double canvas_w = 0, canvas_h = 0;
  long long undo_count = 0;
  float zoom = 100;
  std::optional<NorvPhotoStatus> photo;
  // A note of the document's that stands in for the readout while it lasts.
  std::optional<std::string> message;
};

// The status-mode button's text: "800 x 600 px" (sizes truncated toward
// zero), "Undoes: 3", "Zoom: 67%", "Doc: …" or "—" without a photo status.
std::string norv_status_text(NorvStatusMode mode, const NorvStatusInputs& in);

// ---------------------------------------------------------------------------
// Scrollbars
// ---------------------------------------------------------------------------

inline constexpr double kNorvScrollArrowStep = 40;
inline constexpr double kNorvScrollMinKnob = 24;
inline constexpr double kNorvScrollDragThreshold = 10;

struct NorvKnob {
  double length = 0;
  double offset = 0;
};

// One bar's arithmetic; `vertical` picks the axis it reads and writes.
class NorvScrollbarModel {
 public:
  explicit NorvScrollbarModel(bool vertical) : vertical_(vertical) {}

  // The knob along a track of length L: the whole track without a scroll
  // state or without room to scroll (content at most 1 point beyond view);
  // otherwise proportional, at least 24 long.
  NorvKnob knob(const std::optional<NorvWorkareaScroll>& s, double track) const;

  // A knob drag moved by `translation` along the bar (total since the drag
  // began): the scroll state with this axis moved, clamped to the work area,
  // or none when the bar cannot scroll. Drags under 10 points change
  // nothing. Each drag starts from the scroll at its first change.
  std::optional<NorvWorkareaScroll> drag_changed(const std::optional<NorvWorkareaScroll>& s, double translation,
                                                 double track, double knob_length);
  void drag_ended() { drag_origin_.reset(); }
  bool dragging() const { return drag_origin_.has_value(); }

  // An arrow's step target: the scroll position moved by ±40 on this axis
  // (the manager clamps it).
  static std::pair<double, double> step_target(const NorvWorkareaScroll& fresh, double dx, double dy) {
    return {fresh.scroll_x + dx, fresh.scroll_y + dy};
  }

 private:
  double scroll(const NorvWorkareaScroll& s) const { return vertical_ ? s.scroll_y : s.scroll_x; }
  double content(const NorvWorkareaScroll& s) const { return vertical_ ? s.content_h : s.content_w; }
  double view(const NorvWorkareaScroll& s) const { return vertical_ ? s.view_h : s.view_w; }

  bool vertical_;
  std::optional<double> drag_origin_;
};

// The display title of an engine tool identifier ("select" → "Selection").
std::string norv_tool_title(std::string_view tool);
