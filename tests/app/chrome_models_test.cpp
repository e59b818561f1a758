/*
 * Checks the pure calculations behind the window chrome: the layout of its rows, the reading and
 * showing of zoom values, the status texts, and the scrollbar knob. They take plain values and
 * need no window or queue. Only the scrollbar model keeps something between calls, namely where
 * the current drag began, so its calls must follow the order of a real drag.
 */
#include "app/window/chrome_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ChromeLayout, RowAndColumnSizesHoldAtAnyWindowSize) {
  // The 10 by 10 window is smaller than the fixed parts. The layout then acts as if it were 17
  // wide and 23 high, which is the bar plus one point, so no size turns negative.
  for (auto [w, h] : {std::pair{1280.0, 781.0}, {320.0, 240.0}, {10.0, 10.0}}) {
    NorvChromeLayout l = norv_chrome_layout(w, h, 120);
    EXPECT_EQ(l.status_row.h, 22) << w;
    EXPECT_EQ(l.status_row.y + l.status_row.h, std::max(h, 23.0)) << "along the bottom";
    EXPECT_EQ(l.v_scrollbar.w, 16);
    EXPECT_EQ(l.corner.w, 16);
    EXPECT_EQ(l.corner.x, l.v_scrollbar.x) << "the corner square lines up under the scrollbar";
    EXPECT_EQ(l.v_scrollbar.x + 16, std::max(w, 17.0));
    EXPECT_EQ(l.h_scrollbar.h, 16);
    EXPECT_GE(l.h_scrollbar.w, 0);
  }
  NorvChromeLayout l = norv_chrome_layout(1000, 700, 120);
  // One point separates the areas: 1000 - 16 - 1 = 983 wide and 700 - 22 - 1 = 677 high. The
  // horizontal bar runs from 222 to that same 983 and sits 3 points down, centred in the 22-point
  // row.
  EXPECT_EQ(l.work_area, (NorvChromeRect{0, 0, 983, 677}));
  EXPECT_EQ(l.zoom_control, (NorvChromeRect{4, 678, 80, 22}));
  EXPECT_EQ(l.status_menu, (NorvChromeRect{95, 678, 120, 22}));
  EXPECT_EQ(l.h_scrollbar, (NorvChromeRect{222, 681, 761, 16}));
  EXPECT_EQ(kNorvChromeBar, 0xFF282828u);
}

TEST(ZoomField, TypedTextIsAppliedClampedOrRevertsWhenUnreadable) {
  // Numbers may use exponents, hexadecimal, a sign or infinity, with spaces or tabs around them
  // and one percent sign. A decimal comma, a leading newline, inner spaces, trailing letters and
  // "nan" are refused. The accepted range is 6 to 1600.
  struct Case {
    const char* typed;
    std::optional<float> applied;  // after clamping; none: the field reverts
  } cases[] = {
      {" 150 % ", 150.0f}, {"150%", 150.0f},  {"1e2", 100.0f},  {"5", 6.0f},         {"6", 6.0f},
      {"99999", 1600.0f},  {"inf", 1600.0f},  {"-inf", 6.0f},   {"0x1p7", 128.0f},   {"+25", 25.0f},
      {"66.6", 66.6f},     {"1e99", 1600.0f}, {"1e-99", 6.0f},  {"\t200\t%", 200.0f},
      {"abc", {}},         {"12,5", {}},      {"nan", {}},      {"", {}},            {"%", {}},
      {"1 50", {}},        {"\n150", {}},     {"--5", {}},      {"+", {}},           {"150x", {}},
  };
  for (const Case& c : cases) {
    // Parsing does not limit the value; clamping is a separate call, so the table holds the result
    // of both.
    auto parsed = norv_parse_zoom_text(c.typed);
    ASSERT_EQ(parsed.has_value(), c.applied.has_value()) << '"' << c.typed << '"';
    if (parsed) {
      EXPECT_FLOAT_EQ(norv_clamp_zoom(*parsed), *c.applied) << '"' << c.typed << '"';
    }
  }
}

TEST(ZoomField, ShownAsTheNearestWholePercent) {
  EXPECT_EQ(norv_zoom_field_text(66.6667), "67%");
  EXPECT_EQ(norv_zoom_field_text(66), "66%");
  // A half rounds up, and a value that is not a number shows a dash instead of digits.
  EXPECT_EQ(norv_zoom_field_text(12.5), "13%");
  EXPECT_EQ(norv_zoom_field_text(std::numeric_limits<double>::quiet_NaN()), "\xE2\x80\x94%");
  EXPECT_EQ(kNorvZoomPresets[2], 66);
}

// Canvas sizes are cut to whole pixels, 799.9 to 799, while zoom is rounded, 66.5 to 67. Without
// photo data the two document modes show a dash.
TEST(StatusRow, ReadoutPerMode) {
  NorvStatusInputs in;
  in.tool_title = "Selection";
  in.canvas_w = 799.9;
  in.canvas_h = 600.2;
  in.undo_count = 0;
  in.zoom = 66.5f;
  struct Case {
    NorvStatusMode mode;
    const char* text;
  } cases[] = {
      {NorvStatusMode::current_tool, "Selection"},
      {NorvStatusMode::canvas_size, "799 x 600 px"},
      {NorvStatusMode::undo_count, "Undoes: 0"},
      {NorvStatusMode::zoom_level, "Zoom: 67%"},
      {NorvStatusMode::document_sizes, "Doc: \xE2\x80\x94"},
      {NorvStatusMode::document_dimensions, "\xE2\x80\x94"},
  };
  for (const Case& c : cases) EXPECT_EQ(norv_status_text(c.mode, in), c.text) << norv_status_mode_title(c.mode);
  in.zoom = 33.4f;
  in.photo = NorvPhotoStatus{"12.4M/3.1M", "4000 x 3000 px"};
  // An infinite width is replaced by a dash on its own side only; the height is still shown.
  in.canvas_w = std::numeric_limits<double>::infinity();
  EXPECT_EQ(norv_status_text(NorvStatusMode::zoom_level, in), "Zoom: 33%");
  EXPECT_EQ(norv_status_text(NorvStatusMode::document_sizes, in), "Doc: 12.4M/3.1M");
  EXPECT_EQ(norv_status_text(NorvStatusMode::document_dimensions, in), "4000 x 3000 px");
  EXPECT_EQ(norv_status_text(NorvStatusMode::canvas_size, in), "\xE2\x80\x94 x 600 px");
  // Each title must lead back to its own mode, which fails if two modes share one. A partial title
  // such as "Zoom" matches nothing.
  for (NorvStatusMode m : kNorvStatusModes) EXPECT_EQ(norv_status_mode_from_title(norv_status_mode_title(m)), m);
  EXPECT_FALSE(norv_status_mode_from_title("Zoom"));
}

TEST(StatusRow, ToolTitlesFollowTheCanvasToolNames) {
  // The canvas names its tools "fhpath", "path", "scissor"...; the status row
  // must not show those raw names.
  const std::pair<const char*, const char*> cases[] = {
      {"fhpath", "Pencil"},   {"path", "Pen"},          {"scissor", "Scissors"}, {"gradienttool", "Gradient"},
      {"line", "Line Segment"}, {"roundedrect", "Rounded Rectangle"}, {"unknowntool", "Unknowntool"}, {"", ""},
  };
  // A tool without an entry of its own gets its raw name with a capital first letter, and an empty
  // name stays empty.
  for (auto [tool, title] : cases) EXPECT_EQ(norv_tool_title(tool), title) << tool;
}

TEST(Scrollbar, KnobSizeAndPlace) {
  NorvScrollbarModel h(false), v(true);
  const NorvWorkareaScroll s{250, 0, 2000, 1000, 500, 1000};
  // Length is track times view over content, at least 24; offset is the scrolled share of the
  // remaining track. For the very large content the length would be 0.015, so it becomes 24, and a
  // tenth of the remaining 276 points gives 27.6. Scroll past the end is limited to 1500 first.
  // The minimum holds even on a track of 10.
  struct Case {
    const char* what;
    std::optional<NorvWorkareaScroll> state;
    double track, length, offset;
  } cases[] = {
      {"no scroll state", std::nullopt, 300, 300, 0},
      {"proportional", s, 400, 100, 50},  // 400·500/2000; 250/1500·300
      {"content within a point of view", NorvWorkareaScroll{0, 0, 501, 0, 500, 0}, 300, 300, 0},
      {"very large content", NorvWorkareaScroll{1e6, 0, 1e7, 0, 500, 0}, 300, 24, 27.6},
      {"scrolled past the end", NorvWorkareaScroll{5000, 0, 2000, 0, 500, 0}, 400, 100, 300},
      {"track shorter than the minimum", s, 10, 24, 0},
  };
  for (const Case& c : cases) {
    NorvKnob k = h.knob(c.state, c.track);
    EXPECT_NEAR(k.length, c.length, 1e-2) << c.what;
    EXPECT_NEAR(k.offset, c.offset, 1e-2) << c.what;
  }
  EXPECT_EQ(v.knob(s, 200).length, 200) << "the vertical bar reads its own axis: no room there";
}

TEST(Scrollbar, KnobDragFromItsOwnStart) {
  NorvScrollbarModel bar(false);
  const NorvWorkareaScroll s{250, 7, 2000, 1000, 500, 300};
  // Track 400, knob 100: 300 points of travel for 1500 of scroll.
  EXPECT_FALSE(bar.drag_changed(s, 9.9, 400, 100)) << "under 10 points nothing moves";
  // 30 points are worth 150 of scroll, so 250 becomes 400.
  auto a = bar.drag_changed(s, 30, 400, 100);
  ASSERT_TRUE(a);
  EXPECT_DOUBLE_EQ(a->scroll_x, 400);
  EXPECT_DOUBLE_EQ(a->scroll_y, 7) << "the other axis is kept";
  // The model keeps the 250 from the start of the drag: 60 points are worth 300, giving 550.
  // Adding to the already moved 400 would count the first 30 points twice.
  auto b = bar.drag_changed(*a, 60, 400, 100);  // total translation, from the origin
  EXPECT_DOUBLE_EQ(b->scroll_x, 550);
  EXPECT_DOUBLE_EQ(bar.drag_changed(*b, 10000, 400, 100)->scroll_x, 1500) << "clamped at the end";
  EXPECT_DOUBLE_EQ(bar.drag_changed(*b, -10000, 400, 100)->scroll_x, 0) << "clamped at the start";
  // Forgets the stored start. The next drag begins at 550, and -20 points are worth -100, which
  // gives 450.
  bar.drag_ended();
  auto c = bar.drag_changed(*b, -20, 400, 100);
  EXPECT_DOUBLE_EQ(c->scroll_x, 450) << "a second drag starts where the scroll is";

  NorvScrollbarModel fixed(false);
  // A drag needs a scroll state, more than a point of content beyond the view, and a knob shorter
  // than its track, or the division by the free travel would have no meaning.
  EXPECT_FALSE(fixed.drag_changed(std::nullopt, 50, 400, 100));
  EXPECT_FALSE(fixed.drag_changed(NorvWorkareaScroll{0, 0, 500.5, 0, 500, 0}, 50, 400, 100));
  EXPECT_FALSE(fixed.drag_changed(s, 50, 400, 400)) << "a knob filling the track does not drag";
  // The target is not limited here: 7 - 40 gives -33.
  EXPECT_EQ(NorvScrollbarModel::step_target(s, 0, -kNorvScrollArrowStep), (std::pair<double, double>{250, -33}));
}

}  // namespace
