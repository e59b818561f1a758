/*
 * Holds the chrome's arithmetic and text without drawing anything: where the window's parts go,
 * how zoom text is read and written, what the status row says and how a scrollbar knob relates to
 * the scroll position. Most of it is free functions that depend on their arguments alone.
 * NorvScrollbarModel is the exception: it remembers the scroll position at which a drag began, and
 * its knob and drag_changed use matching formulas, so a change to one needs the same change in the
 * other.
 */
#include "app/window/chrome_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr std::string_view kEmDash = "\xE2\x80\x94";

std::string whole_number_text(double v) {
  // Beyond what a long long holds the readout is meaningless; keep it finite.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return std::string(kEmDash);
  // The cast cuts toward zero, so 99.9 reads "99"; rounded_number_text gives "100" for it.
  return std::to_string(static_cast<long long>(v));
}

std::string rounded_number_text(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return std::string(kEmDash);
  return std::to_string(std::llround(v));
}

// The float a standard conversion gives for text it read but could not
// hold: infinity for too large, zero for too small (judged by the exponent).
float out_of_range_value(std::string_view number, bool negative) {
  // In hexadecimal text "e" is a digit, so the exponent there is marked by "p". For "1e-60" the
  // character after the marker is "-", which gives 0; "1e60" gives infinity.
  const std::size_t e = number.find_first_of(number.substr(0, 2) == "0x" || number.substr(0, 2) == "0X" ? "pP" : "eE");
  const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
  const float v = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  return negative ? -v : v;
}

}  // namespace

NorvChromeLayout norv_chrome_layout(double width, double height, double menu_width) {
  // Turns negative, NaN and infinite sizes into 0, so the sums below stay finite.
  auto nonneg = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  const double W = nonneg(width), H = nonneg(height), M = nonneg(menu_width);
  NorvChromeLayout l;
  // The work area gives way first in a small window: it shrinks to 0, while the status row and
  // scrollbar column keep their full size.
  const double canvas_h = std::max(H - kNorvStatusRowHeight - kNorvDivider, 0.0);
  const double canvas_w = std::max(W - kNorvScrollbarColumn - kNorvDivider, 0.0);
  l.work_area = {0, 0, canvas_w, canvas_h};
  l.v_scrollbar = {canvas_w + kNorvDivider, 0, kNorvScrollbarColumn, canvas_h};
  const double row_y = canvas_h + kNorvDivider;
  l.status_row = {0, row_y, W, kNorvStatusRowHeight};
  l.corner = {canvas_w + kNorvDivider, row_y, kNorvScrollbarColumn, kNorvStatusRowHeight};
  double x = 4;
  l.zoom_control = {x, row_y, kNorvZoomControlWidth, kNorvStatusRowHeight};
  // The gaps are 4 points before the divider and 6 after it; the status menu is followed by 6 and
  // another divider.
  x += kNorvZoomControlWidth + 4 + kNorvDivider + 6;
  l.status_menu = {x, row_y, M, kNorvStatusRowHeight};
  x += M + 6 + kNorvDivider;
  // The horizontal bar takes what is left before the corner's divider.
  const double bar_w = std::max(canvas_w - x, 0.0);
  // The bar is 16 points high and centred in the row. Its width can be 0 when the menu uses up the
  // space.
  l.h_scrollbar = {x, row_y + (kNorvStatusRowHeight - 16) / 2, bar_w, 16};
  return l;
}

std::string norv_zoom_field_text(double percent) { return rounded_number_text(percent) + "%"; }

// Accepts a whole number, fraction, exponent or 0x form with an optional sign and percent signs. "
// 150 % " gives 150; empty text or "150abc" gives none. The range is left to norv_clamp_zoom.
std::optional<float> norv_parse_zoom_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '%') s += c;
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::size_t e = s.find_last_not_of(" \t");
  std::string_view v = std::string_view(s).substr(b, e - b + 1);
  bool negative = false;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // from_chars would take a minus sign itself, so "--5" would pass as 5 without this check.
  if (v.empty() || v.front() == '+' || v.front() == '-') return std::nullopt;
  std::chars_format format = std::chars_format::general;
  std::string_view digits = v;
  // from_chars does not accept the 0x prefix, so it is cut off and the format chosen here.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    format = std::chars_format::hex;
    digits.remove_prefix(2);
  }
  float value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
  // Unread characters at the end mean the text is not a number as a whole.
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Takes v with its 0x prefix, which selects the exponent marker. The sign is passed as false
    // because it is applied once, below.
    value = out_of_range_value(v, false);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (negative) value = -value;
  // from_chars also reads "nan", which could not be clamped; "inf" is kept and clamps to the
  // maximum.
  if (std::isnan(value)) return std::nullopt;
  return value;
}

// With bounds 10 and 400, 5 gives 10 and 900 gives 400. The upper bound is applied last, so it
// wins if the two cross.
float norv_clamp_zoom(float percent, float min_zoom, float max_zoom) {
  float z = percent <= min_zoom ? min_zoom : percent;
  if (max_zoom < z) z = max_zoom;
  return z;
}

std::string_view norv_status_mode_title(NorvStatusMode mode) {
  switch (mode) {
    case NorvStatusMode::current_tool: return "Current Tool";
    case NorvStatusMode::canvas_size: return "Canvas Size";
    case NorvStatusMode::undo_count: return "Undoes";
    case NorvStatusMode::zoom_level: return "Zoom Level";
    case NorvStatusMode::document_sizes: return "Document Sizes";
    case NorvStatusMode::document_dimensions: return "Document Dimensions";
  }
  return "";
}

std::optional<NorvStatusMode> norv_status_mode_from_title(std::string_view title) {
  // Searches with the same titles that are shown, so there is no second table to keep in step. The
  // match is exact, including case.
  for (NorvStatusMode m : kNorvStatusModes)
    if (norv_status_mode_title(m) == title) return m;
  return std::nullopt;
}

std::string norv_status_text(NorvStatusMode mode, const NorvStatusInputs& in) {
  // A message replaces the readout in whichever mode is chosen.
  if (in.message) return *in.message;
  switch (mode) {
    case NorvStatusMode::current_tool: return in.tool_title;
    case NorvStatusMode::canvas_size:
      return whole_number_text(in.canvas_w) + " x " + whole_number_text(in.canvas_h) + " px";
    case NorvStatusMode::undo_count: return "Undoes: " + std::to_string(in.undo_count);
    case NorvStatusMode::zoom_level: return "Zoom: " + rounded_number_text(in.zoom) + "%";
    case NorvStatusMode::document_sizes: return "Doc: " + (in.photo ? in.photo->sizes : std::string(kEmDash));
    case NorvStatusMode::document_dimensions: return in.photo ? in.photo->dimensions : std::string(kEmDash);
  }
  return {};
}

NorvKnob NorvScrollbarModel::knob(const std::optional<NorvWorkareaScroll>& s, double track) const {
  if (!s) return {track, 0};
  const double c = content(*s), v = view(*s);
  // Content must exceed the view by more than a point; otherwise the knob fills the track. This
  // also keeps c - v above 0 for the division below.
  if (!(v + 1 < c)) return {track, 0};
  // With content 1000, view 250 and track 200 the length is 50, if the minimum allows, and the
  // travel 150. A scroll of 375 is half of the 750 available, so the offset is 75.
  const double length = std::max(track * v / c, kNorvScrollMinKnob);
  const double travel = std::max(track - length, 0.0);
  const double position = std::max(scroll(*s) / (c - v) * travel, 0.0);
  return {length, std::min(travel, position)};
}

std::optional<NorvWorkareaScroll> NorvScrollbarModel::drag_changed(const std::optional<NorvWorkareaScroll>& s,
                                                                   double translation, double track,
                                                                   double knob_length) {
  if (!s) return std::nullopt;
  const double c = content(*s), v = view(*s);
  // A knob as long as the track has nowhere to go, and the second test also keeps the divisor
  // below positive.
  if (!(v + 1 < c) || !(knob_length < track)) return std::nullopt;
  // The gesture starts once the pointer has moved 10 points.
  if (!drag_origin_ && std::fabs(translation) < kNorvScrollDragThreshold) return std::nullopt;
  // translation is the total since the press, so it is added to this fixed origin. Adding it to
  // the current scroll would count earlier movement again.
  if (!drag_origin_) drag_origin_ = scroll(*s);
  // With content 1000, view 250, track 200 and knob 50, one point of drag scrolls 750 / 150 = 5.
  // From an origin of 100, a drag of 30 gives 250.
  double next = *drag_origin_ + (c - v) * translation / (track - knob_length);
  next = std::min(std::max(next, 0.0), c - v);
  // Starting from a copy leaves the other axis as it was.
  NorvWorkareaScroll out = *s;
  (vertical_ ? out.scroll_y : out.scroll_x) = next;
  return out;
}

std::string norv_tool_title(std::string_view tool) {
  // Keyed by the canvas's own tool names, which the status bar shows.
  static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
      {"select", "Selection"},         {"directselect", "Direct Selection"}, {"rect", "Rectangle"},
      {"ellipse", "Ellipse"},          {"line", "Line Segment"},             {"polygon", "Polygon"},
      {"star", "Star"},                {"path", "Pen"},                      {"fhpath", "Pencil"},
      {"roundedrect", "Rounded Rectangle"}, {"addanchor", "Add Anchor Point"}, {"delanchor", "Delete Anchor Point"},
      {"convertanchor", "Anchor Point"}, {"text", "Type"},                   {"textpath", "Type on a Path"},
      {"textparagraph", "Area Type"},  {"textpencil", "Type Pencil"},        {"xhand", "Hand"},
      {"zoom", "Zoom"},                {"eyedropper", "Eyedropper"},         {"xrotate", "Rotate"},
      {"xscale", "Scale"},             {"xreflect", "Reflect"},              {"xshear", "Shear"},
      {"spray", "Symbol Sprayer"},     {"eraser", "Eraser"},                 {"measure", "Measure"},
      {"gradienttool", "Gradient"},    {"scissor", "Scissors"},
  };
  for (const auto& [id, title] : kTitles)
    if (id == tool) return std::string(title);
  std::string out(tool);
  // A name not in the table is shown with its first ASCII letter in upper case: "blob" becomes
  // "Blob". An empty name stays empty.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}
