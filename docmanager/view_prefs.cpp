/*
 * Gives the stored view preferences typed readers that apply defaults and limits at read time, so
 * a bad stored value is never corrected in place. The scroll functions are pure: workarea_scroll()
 * builds a state and workarea_pan() turns that state and a requested offset into a canvas
 * movement.
 */
#include "docmanager/view_prefs.h"

#include <algorithm>
#include <cmath>

#include "util/defaults.h"
#include "util/klogger.h"

namespace docmanager::view_prefs {

namespace {

kb::Defaults& store() { return *kb::Defaults::standard(); }

// A failed write is only logged. Callers are not told, and the next read returns the old value.
void report_failed_write(std::string_view key, const kb::Status& st) {
  if (!st) ALog().xwarning("view preference " + std::string(key) + " not saved: " + st.error().message);
}

}  // namespace

bool flag(std::string_view key, bool fallback) { return store().boolValue(key).value_or(fallback); }

void flip(std::string_view key, bool fallback) { report_failed_write(key, store().setBool(key, !flag(key, fallback))); }

double real(std::string_view key, double fallback, double minimum) {
  const std::optional<double> v = store().doubleValue(key);
  if (!v || !std::isfinite(*v) || *v < minimum) return fallback;
  return *v;
}

std::int64_t clamped_int(std::string_view key, std::int64_t fallback, std::int64_t lo, std::int64_t hi) {
  // Stored values of 0 and 500 with limits 1 to 100 read as 1 and 100.
  return std::clamp(store().intValue(key).value_or(fallback), lo, hi);
}

double grid_step() { return real(kGridStep, 10, 0.01); }
std::int32_t grid_subdiv_x() { return static_cast<std::int32_t>(clamped_int(kGridSubdivX, 1, 1, 100)); }
std::int32_t grid_subdiv_y() { return static_cast<std::int32_t>(clamped_int(kGridSubdivY, 1, 1, 100)); }
bool grid_origin_margin() { return store().stringValue(kGridOrigin) == std::optional<std::string>("margin"); }
double page_margin() { return real(kPageMargin, 36, 0); }
double snap_step() { return real(kSnapStep, 10, 0.01); }
double snap_origin() { return grid_origin_margin() ? page_margin() : 0; }
bool smart_guides() { return flag(kSmartGuides, true); }
bool snap_point() { return flag(kSnapPoint, true); }
bool lock_guides() { return flag(kLockGuides, false); }

std::string display_performance() { return store().stringValue(kDisplayPerformance).value_or("typical"); }

std::int64_t display_quality() {
  const std::string mode = display_performance();
  if (mode == "fast") return 0;
  if (mode == "high") return 2;
  return 1;
}

void set_grid_origin_margin(bool margin) {
  report_failed_write(kGridOrigin, store().setString(kGridOrigin, margin ? "margin" : "page"));
}

std::optional<NorvWorkareaScroll> workarea_scroll(double page_w, double page_h, double zoom, double origin_x,
                                                  double origin_y, double view_w, double view_h) {
  // Written as negated comparisons so that NaN is rejected too.
  if (!(zoom > 0) || !(page_w > 0) || !(page_h > 0) || !(view_w > 0) || !(view_h > 0)) return std::nullopt;
  NorvWorkareaScroll s;
  // A 600-wide page at zoom 1.5 in an 800-wide view has content 900; with the origin at -40 the
  // scroll is (900 - 900) / 2 + 40 = 40.
  s.content_w = std::max(page_w * zoom, view_w);
  s.content_h = std::max(page_h * zoom, view_h);
  s.scroll_x = (s.content_w - page_w * zoom) / 2 - origin_x;
  s.scroll_y = (s.content_h - page_h * zoom) / 2 - origin_y;
  s.view_w = view_w;
  s.view_h = view_h;
  return s;
}

std::optional<std::pair<double, double>> workarea_pan(const NorvWorkareaScroll& from, double x, double y) {
  auto clamp_axis = [](double requested, double slack) {
    // Returning early on negative slack also keeps std::clamp's lower bound from exceeding its
    // upper one.
    if (slack < 0 || !std::isfinite(requested)) return 0.0;
    return std::clamp(requested, 0.0, slack);
  };
  const double nx = clamp_axis(x, from.content_w - from.view_w);
  const double ny = clamp_axis(y, from.content_h - from.view_h);
  if (nx == from.scroll_x && ny == from.scroll_y) return std::nullopt;
  // The sign is reversed because scrolling forward moves the page back. With scroll 40 and slack
  // 100, a request for 250 is clamped to 100 and gives a pan of -60.
  return std::make_pair(-(nx - from.scroll_x), -(ny - from.scroll_y));
}

}  // namespace docmanager::view_prefs

namespace docmanager::view_prefs {

namespace {
bool g_bounding_box_hidden = false;
}

bool bounding_box_hidden() { return g_bounding_box_hidden; }
void set_bounding_box_hidden(bool hidden) { g_bounding_box_hidden = hidden; }

}  // namespace docmanager::view_prefs
