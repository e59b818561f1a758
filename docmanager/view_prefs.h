#pragma once
// The view preferences: one reader per key, used by every place that applies
// or shows them (the canvases, the View menu's marks and titles, snapping,
// the GPU canvas window). Values are read fresh from the standard user
// defaults on every call; a missing, non-finite or out-of-range value reads
// as the key's default (integers are clamped).
//
// Also the work-area scroll maths of the document window's scroll bars.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "docmanager/chrome_state.h"

namespace kb {
class Defaults;
}

namespace docmanager::view_prefs {

// Keys of the standard user defaults.
inline constexpr std::string_view kShowGrid = "norv_show_grid";
inline constexpr std::string_view kGridStep = "norv_grid_step";
inline constexpr std::string_view kGridSubdivX = "norv_grid_subdiv_x";
inline constexpr std::string_view kGridSubdivY = "norv_grid_subdiv_y";
inline constexpr std::string_view kGridOrigin = "norv_grid_origin";
inline constexpr std::string_view kPageMargin = "norv_page_margin";
inline constexpr std::string_view kShowTransparency = "norv_show_transparency";
inline constexpr std::string_view kPixelPreviewLive = "norv_pixel_preview_live";
inline constexpr std::string_view kHideGuides = "norv_hide_guides";
inline constexpr std::string_view kHideEdges = "norv_hide_edges";
inline constexpr std::string_view kHideArtboard = "norv_hide_artboard";
inline constexpr std::string_view kHidePageTiling = "norv_hide_page_tiling";
inline constexpr std::string_view kSmartGuides = "norv_smart_guides";
inline constexpr std::string_view kSnapPoint = "norv_snap_point";
inline constexpr std::string_view kSnapGrid = "norv_snap_grid";
inline constexpr std::string_view kSnapStep = "norv_snap_step";
inline constexpr std::string_view kLockGuides = "norv_lock_guides";
inline constexpr std::string_view kDisplayPerformance = "NorvDisplayPerformance";

// A Boolean switch; absent reads as `fallback`.
bool flag(std::string_view key, bool fallback = false);
// Stores the inverse of the switch read with its default.
void flip(std::string_view key, bool fallback = false);

// A real: absent, not finite or below `minimum` reads as `fallback`.
double real(std::string_view key, double fallback, double minimum);
// An integer: absent reads as `fallback`, then clamped to lo..hi.
std::int64_t clamped_int(std::string_view key, std::int64_t fallback, std::int64_t lo, std::int64_t hi);

double grid_step();                 // 10; below 0.01 or not finite: 10
std::int32_t grid_subdiv_x();       // 1; clamped to 1..100
std::int32_t grid_subdiv_y();
bool grid_origin_margin();          // only the text "margin"
double page_margin();               // 36; negative or not finite: 36
double snap_step();                 // 10; below 0.01 or not finite: 10
// The snapping origin: the page margin when the grid starts at the margin.
double snap_origin();
bool smart_guides();                // true when absent
bool snap_point();                  // true when absent
bool lock_guides();                 // false when absent
// The stored display mode, "typical" when none.
std::string display_performance();
// "fast" 0, "high" 2, anything else (case matters) 1.
std::int64_t display_quality();
// The grid origin writer: "margin" or "page".
void set_grid_origin_margin(bool margin);

// ---------------------------------------------------------------------------
// Work-area scroll
// ---------------------------------------------------------------------------
// The scroll state for a page of `page_w` x `page_h` document points shown
// at `zoom` in a view of `view_w` x `view_h` whose document origin sits at
// (origin_x, origin_y) in view points. None when any size or the zoom is not
// above 0. Per axis: content = max(page x zoom, view); scroll = (content -
// page x zoom) / 2 - origin.
std::optional<NorvWorkareaScroll> workarea_scroll(double page_w, double page_h, double zoom, double origin_x,
                                                  double origin_y, double view_w, double view_h);
// The pan (view points) that scrolls `from` to the requested offsets, each
// clamped into 0..slack (0 when the content is narrower than the view);
// none when nothing moves.
std::optional<std::pair<double, double>> workarea_pan(const NorvWorkareaScroll& from, double x, double y);

}  // namespace docmanager::view_prefs

namespace docmanager::view_prefs {
// Bounding boxes hidden: one switch for the whole process, never stored.
bool bounding_box_hidden();
void set_bounding_box_hidden(bool hidden);
}  // namespace docmanager::view_prefs
