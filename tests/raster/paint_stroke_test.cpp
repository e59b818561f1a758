// Whole strokes replayed from small JSON fixtures: the bytes a stroke leaves
// against a plain per-pixel painter, and perform, undo, redo and recovery
// against the document as it was before the press.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "paint_test_support.h"
#include "raster/document/alloc.h"
#include "raster/paint/marking.h"
#include "raster/paint/stroke.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"
#include "tests/support/test_support.h"

namespace {

using raster_test::at;
using raster_test::DocGuard;
using raster_test::pt;
using Planes = std::vector<std::vector<std::uint8_t>>;

// The selection is stored as top, left, bottom, right, with the bottom and right edges outside it.
// A fixture without one keeps whatever make_document set up.
TesselImageDocument* stroke_document(const nlohmann::json& f) {
  const auto& d = f["document"];
  TesselImageDocument* doc = paint_test::make_document(d["rows"], d["cols"], d["channels"], d["mode"], d["seed"]);
  if (doc && d.contains("selection")) {
    const auto& s = d["selection"];
    doc->selection_top_left = pt(s[0], s[1]);
    doc->selection_bottom_right = pt(s[2], s[3]);
  }
  return doc;
}

// Starts the fixture's tool on the document; the state owns its tip.
TesselError start_tool(const nlohmann::json& f, TesselImageDocument* doc, TesselDrawingToolState* s) {
  const auto& t = f["tool"];
  const bool rgb = doc->mode == TESSEL_MODE_RGB;
  const std::vector<std::uint8_t> colour = f["colour"].get<std::vector<std::uint8_t>>();
  TesselTip* tip = nullptr;
  TesselError code = tessel_draw_load_builtin_tip_u8(t["tip"], rgb, colour.data(), static_cast<int>(colour.size()), &tip);
  if (code != TESSEL_OK) return code;
  // code_ is the tool the fixture asks for, while code is the error being returned. RGB documents
  // use channel -1, the composite, and others use channel 0.
  const std::int32_t channel = rgb ? -1 : 0, code_ = t["code"], mode = t["mode"], spacing = t["spacing"];
  switch (code_) {
    case TESSEL_TOOL_PENCIL: {
      TesselPencilReport r{};
      // The pencil is given a fixed count of 3 for its colours, so a pencil fixture has to list at
      // least three components, whatever the mode of its document.
      code = tessel_draw_pencil_tool_init_state(s, doc, channel, tip, mode, spacing, t["opacity"], 0, 0, colour.data(),
                                                3, colour.data(), 3, colour.data(), 3, 0, 1, nullptr, 0, &r);
      break;
    }
    case TESSEL_TOOL_SMUDGE: {
      TesselSmudgeReport r{};
      code = tessel_draw_smudge_tool_init_state(s, doc, channel, tip, mode, spacing, 0, t["strength"], 0, 0, 1,
                                                nullptr, 0, &r);
      break;
    }
    case TESSEL_TOOL_BLUR: {
      TesselRetouchReport r{};
      code = tessel_draw_blur_tool_init_state(s, doc, channel, tip, mode, spacing, 0, t["strength"], 0, 1, nullptr, 0,
                                              &r);
      break;
    }
    // Any code without a case of its own starts the brush.
    default: {
      TesselBrushReport r{};
      code = tessel_draw_brush_tool_init_state(s, doc, channel, tip, mode, spacing, 0, 0, t["opacity"], 0, 0, 1,
                                               nullptr, 0, &r);
    }
  }
  // The state owns the tip only after a successful init; on failure it is still ours and has to be
  // freed here.
  if (code != TESSEL_OK) tessel_draw_tip_free(tip);
  return code;
}

// Sends the events in order and stops at the first error. last is overwritten by each event and so
// ends up describing the final one, while marks adds up over the whole stroke.
TesselError replay(const nlohmann::json& f, TesselImageDocument* doc, TesselDrawingToolState* s,
                   TesselPaintTrackResult* last, std::int32_t* marks) {
  const std::vector<std::uint8_t> colour = f["colour"].get<std::vector<std::uint8_t>>();
  std::int32_t now = 0;
  *marks = 0;
  for (const auto& e : f["events"]) {
    const std::uint8_t cont = e.value("continue", 0);
    // Each event also gets the start of the first event as the press point, the whole document as
    // the view, and a time that grows by one per event.
    const TesselError code = tessel_image_document_track_mouse_state_u8(
        doc, s, e["kind"], paint_test::fixture_point(e["start"]), paint_test::fixture_point(e["current"]), cont, pt(0, 0), pt(doc->rows, doc->cols),
        tessel_zoom_and_pressure(1, 255), now++, colour.data(), colour.data(), static_cast<int>(colour.size()),
        nullptr, paint_test::fixture_point(f["events"][0]["start"]), 0, last);
    if (code != TESSEL_OK) return code;
    *marks += last->points_marked;
  }
  return TESSEL_OK;
}

// The plain painter: every visited point, every spacing-th one marked, each
// tip pixel moved toward the colour by the one-pixel rule.
struct Painter {
  // The painter is filled by aggregate initialisation, so the order of the members matters to both
  // tests that build one. The mask holds tip_rows * tip_cols bytes, row by row.
  std::vector<std::uint8_t> mask;
  std::int32_t tip_rows, tip_cols, hot_v, hot_h, spacing;
  std::vector<std::uint8_t> colour;
  Planes planes;
  // A countdown of 1 makes the first visited point a mark. It is not reset between events, so the
  // spacing carries on from one drag to the next.
  std::int32_t rows, cols, countdown = 1, marks = 0;

  void mark(TesselPoint p) {
    // With spacing 3 the first point marks and sets the countdown to 3, the next two bring it to 2
    // and 1, and the fourth marks again. With spacing 0 the countdown is already spent, so each
    // call marks.
    if (--countdown > 0) return;
    countdown = spacing;
    ++marks;
    for (std::int32_t i = 0; i < tip_rows; ++i) {
      for (std::int32_t j = 0; j < tip_cols; ++j) {
        // Aligns the hot spot with the marked point. Tip pixels that fall outside the document are
        // skipped below, so marks at the edge are simply cut off.
        const std::int32_t y = tessel_point_v(p) - hot_v + i, x = tessel_point_h(p) - hot_h + j;
        const std::uint32_t m = mask[static_cast<std::size_t>(i * tip_cols + j)];
        if (y < 0 || y >= rows || x < 0 || x >= cols || m == 0) continue;
        for (std::size_t c = 0; c < planes.size(); ++c) {
          std::uint8_t& v = planes[c][static_cast<std::size_t>(y * cols + x)];
          // Moves the byte toward the colour in proportion to the coverage, rounded. From 10
          // toward 250 with m = 127 the distance is 240 and the step (240 * 128 + 128) >> 8 = 120,
          // giving 130. With m = 255 the colour is reached exactly. Zero coverage is skipped above
          // because m + 1 would still move distant values by one.
          const std::uint32_t t = colour[c], d = t > v ? t - v : v - t, step = (d * (m + 1) + 128) >> 8;
          v = static_cast<std::uint8_t>(t > v ? v + step : v - step);
        }
      }
    }
  }
  // The interpolator calls back through a plain function, and the untyped pointer carries the
  // painter.
  static TesselError visit(TesselPoint p, void* self) {
    static_cast<Painter*>(self)->mark(p);
    return TESSEL_OK;
  }
  void run(const nlohmann::json& events) {
    // A negative column means that no release has been seen yet.
    TesselPoint last = pt(-1, -1);
    for (const auto& e : events) {
      TesselPoint from = paint_test::fixture_point(e["start"]);
      const TesselPoint to = paint_test::fixture_point(e["current"]);
      const int kind = e["kind"];
      // A continued press draws from the last release point instead of its own start, which joins
      // the two strokes with a line. Before any release it acts as an ordinary press.
      if (kind == 0 && e.value("continue", 0) && tessel_point_h(last) >= 0) from = last;
      // Stored before the skip below, so a release without movement still sets the point from
      // which a continued press starts.
      if (kind == 2) last = to;
      // A press has to mark even when it has not moved; for the other kinds equal points mean
      // there is nothing to draw.
      if (kind != 0 && from == to) continue;
      // With spacing 0 a drag or release marks only its current point and not the line leading to
      // it, while a press still goes through the interpolator.
      if (kind != 0 && spacing == 0) {
        mark(to);
      } else {
        tessel_interpolate_points(from, to, visit, this);
      }
    }
  }
};

class StrokeReplay : public ::testing::TestWithParam<const char*> {};

// Replays the strokes of a fixture, checks the bytes against the painter where it applies and
// against the selection where there is one, then finishes the marking and swaps it back and forth.
TEST_P(StrokeReplay, BytesAndUndoRedoAreExact) {
  const nlohmann::json f = paint_test::load_stroke_fixture(GetParam());
  DocGuard doc(stroke_document(f));
  ASSERT_NE(doc.d, nullptr);
  const Planes before = paint_test::channel_bytes(doc.d);
  TesselDrawingToolState s{};
  ASSERT_EQ(start_tool(f, doc.d, &s), TESSEL_OK);
  // Copied from the state after the tool has started and before the first event, so the painter
  // uses the mask the tool really begins with.
  const std::vector<std::uint8_t> mask(s.tip->mask,
                                       s.tip->mask + tessel_point_v(s.tip->size) * tessel_point_h(s.tip->size));
  TesselPaintTrackResult last{};
  std::int32_t marks = 0;
  ASSERT_EQ(replay(f, doc.d, &s, &last, &marks), TESSEL_OK);
  // last describes the final event, so a fixture has to end with the event that completes its
  // stroke.
  EXPECT_EQ(last.completed, 1);
  EXPECT_EQ(last.flush, 1);
  EXPECT_EQ(last.flush_image.plane_count, doc.d->channels);
  EXPECT_EQ(doc.d->dirty, 1);
  const Planes painted = paint_test::channel_bytes(doc.d);
  // Guards the later checks: if the stroke had changed nothing, undo would pass without restoring
  // anything.
  EXPECT_NE(painted, before);
  // The painter knows nothing of selections, opacity or smudging, so a fixture states whether it
  // can serve as a reference.
  if (f["reference"].get<bool>()) {
    // Countdown and marks are left out and keep their defaults, so the first visited point is a
    // mark.
    Painter p{mask,
              tessel_point_v(s.tip->size),
              tessel_point_h(s.tip->size),
              tessel_point_v(s.tip->hot_spot),
              tessel_point_h(s.tip->hot_spot),
              f["tool"]["spacing"].get<int>(),
              f["colour"].get<std::vector<std::uint8_t>>(),
              before,
              doc.d->rows,
              doc.d->cols};
    p.run(f["events"]);
    EXPECT_EQ(marks, p.marks);
    EXPECT_EQ(painted, p.planes);
  }
  if (f["document"].contains("selection")) {
    const auto& sel = f["document"]["selection"];
    for (std::size_t c = 0; c < painted.size(); ++c) {
      for (std::int32_t y = 0; y < doc.d->rows; ++y) {
        for (std::int32_t x = 0; x < doc.d->cols; ++x) {
          const std::size_t i = static_cast<std::size_t>(y * doc.d->cols + x);
          // The top and left edges belong to the selection, the bottom and right edges do not: a
          // selection from row 2 to row 5 covers rows 2, 3 and 4.
          const bool inside = y >= sel[0] && x >= sel[1] && y < sel[2] && x < sel[3];
          if (!inside) {
            ASSERT_EQ(painted[c][i], before[c][i]) << y << "," << x;
          } else {
            // Overlapping marks of one stroke never pass the opacity (50 % of the way to white).
            ASSERT_LE(painted[c][i] - before[c][i], ((255 - before[c][i]) * 128 + 255) / 256 + 1) << y << "," << x;
          }
        }
      }
    }
  }
  TesselMarkingRecord record{};
  // Finishing the marking releases the coverage plane, so the undo and redo that follow have to
  // manage without it.
  ASSERT_EQ(tessel_draw_marking_do_it_tool_state(&s.marking, 2, &record), TESSEL_OK);
  EXPECT_EQ(record.done, 1);
  EXPECT_EQ(s.marking.coverage_plane, nullptr);
  ASSERT_EQ(tessel_draw_marking_undo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(record.changed, 1);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  ASSERT_EQ(tessel_draw_marking_redo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), painted);
  // The second undo shows that the exchange can be repeated: the redo must have put the original
  // bytes back into the save planes.
  ASSERT_EQ(tessel_draw_marking_undo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  tessel_draw_drawing_tool_state_free(&s);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StrokeReplay,
                         ::testing::Values("brush_press_drag_release.json", "pencil_continued_press.json",
                                           "last_rows_of_partial_page.json", "selection_half_opacity.json",
                                           "smudge_colour_mode.json"));

TEST(StrokeRecovery, AFailureAtTheThirdDragPointRestoresTheDocument) {
  DocGuard doc(paint_test::make_document(21, 35, 3, TESSEL_MODE_RGB, 13));
  // The selection begins at row 0, so the stroke along the top row lies inside it and its marks do
  // change pixels.
  doc.d->selection_top_left = pt(0, 2);
  doc.d->selection_bottom_right = pt(15, 30);
  const Planes before = paint_test::channel_bytes(doc.d);
  const std::uint8_t colour[3] = {0, 0, 0};
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_builtin_tip_u8(3, 1, colour, 3, &tip), TESSEL_OK);
  TesselDrawingToolState s{};
  TesselRetouchReport report{};
  ASSERT_EQ(tessel_draw_blur_tool_init_state(&s, doc.d, -1, tip, 0, 1, 0, 100, 0, 1, nullptr, 0, &report), TESSEL_OK);
  TesselPaintTrackResult r{};
  const TesselPoint view_br = pt(doc.d->rows, doc.d->cols);
  // Along the top row every blur mark pads its band: one allocation a channel.
  ASSERT_EQ(tessel_image_document_track_mouse_state_u8(doc.d, &s, 0, pt(0, 5), pt(0, 5), 0, 0, view_br,
                                                       tessel_zoom_and_pressure(1, 255), 0, colour, colour, 3, nullptr,
                                                       pt(0, 5), 0, &r),
            TESSEL_OK);
  // The press alone already changes bytes. The comparison after the failure therefore shows that
  // the rollback covers the whole stroke and not just the failed drag.
  EXPECT_NE(paint_test::channel_bytes(doc.d), before);
  // With three channels, allocations 1 to 3 serve the first drag point and 4 to 6 the second, so
  // two more marks are down when the seventh fails.
  tessel_alloc_fail_nth(7);  // the first channel of the third drag point
  const TesselError code = tessel_image_document_track_mouse_state_u8(
      doc.d, &s, 1, pt(0, 5), pt(0, 20), 0, 0, view_br, tessel_zoom_and_pressure(1, 255), 1, colour, colour, 3,
      nullptr, pt(0, 5), 0, &r);
  // Switches the injected failure off before anything else is called, so the undo below runs with
  // normal allocation.
  tessel_alloc_fail_nth(0);
  EXPECT_EQ(code, TESSEL_ERROR_ALLOCATION_FAILED);
  EXPECT_EQ(r.recovering, 1);
  // The failing point is counted as visited, hence 3 and not 2.
  EXPECT_EQ(r.points_visited, 3);
  EXPECT_EQ(r.recover.changed, 1);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  // The rolled-back stroke leaves nothing for undo to exchange.
  TesselMarkingRecord record{};
  ASSERT_EQ(tessel_draw_marking_undo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  tessel_draw_drawing_tool_state_free(&s);
}

TEST(PaintStroke, OnePointMarksOnceAndBadInputIsRefused) {
  DocGuard doc(paint_test::make_document(15, 17, 1, TESSEL_MODE_MONOCHROME, 17));
  const Planes before = paint_test::channel_bytes(doc.d);
  const std::uint8_t colour = 250;
  const TesselPoint p = pt(7, 8);
  // The one-call entry starts the tool, paints and cleans up by itself, so there is no state to
  // free here, and its result is compared with a single mark of the painter.
  ASSERT_EQ(tessel_image_document_paint_stroke_u8(doc.d, 4, TESSEL_TOOL_BRUSH, 0, 1, 0, 0, &p, 1, &colour, 1,
                                                  nullptr, 0),
            TESSEL_OK);
  std::vector<std::uint8_t> mask(49);
  ASSERT_EQ(tessel_draw_builtin_tip_mask_u8(4, mask.data(), 49), TESSEL_OK);
  // Tip 4 is a 7 by 7 mask with its hot spot at (3, 3). Marked at (7, 8) it covers rows 4 to 10
  // and columns 5 to 11, well inside the 15 by 17 document.
  Painter ref{mask, 7, 7, 3, 3, 1, {250}, before, 15, 17};
  ref.mark(p);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), ref.planes);
  // Taken after the valid stroke, so it shows that the two refused calls, one without points and
  // one with tip number 25, leave the document as it was.
  const raster_test::DocumentSnapshot snap = raster_test::snapshot(doc.d);
  EXPECT_EQ(tessel_image_document_paint_stroke_u8(doc.d, 4, TESSEL_TOOL_BRUSH, 0, 1, 0, 0, &p, 0, &colour, 1, nullptr,
                                                  0),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_paint_stroke_u8(doc.d, 25, TESSEL_TOOL_BRUSH, 0, 1, 0, 0, &p, 1, &colour, 1,
                                                  nullptr, 0),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(raster_test::snapshot(doc.d) == snap);
}

TEST(PaintStroke, EntriesRefuseAStateOfAnotherDocumentOrAStampState) {
  DocGuard doc(paint_test::make_document(10, 11, 2, TESSEL_MODE_MULTICHANNEL, 1));
  DocGuard other(paint_test::make_document(10, 11, 1, TESSEL_MODE_MONOCHROME, 2));
  const std::uint8_t colour[3] = {1, 2, 3};
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_builtin_tip_u8(2, 0, colour, 1, &tip), TESSEL_OK);
  TesselDrawingToolState s{};
  TesselDrawingReport report{};
  ASSERT_EQ(tessel_draw_drawing_tool_init_state(&s, doc.d, TESSEL_TOOL_BRUSH, 1, tip, 0, 1, 0, 0, 0, 0, 1, nullptr, 0,
                                                &report),
            TESSEL_OK);
  TesselPaintTrackResult r{};
  // The same press each time; only the document passed and the fields of s changed between the
  // calls decide whether it is accepted.
  auto event = [&](TesselImageDocument* d) {
    return tessel_image_document_track_mouse_state_u8(d, &s, 0, pt(1, 1), pt(1, 1), 0, 0, pt(10, 11),
                                                      tessel_zoom_and_pressure(1, 255), 0, colour, colour, 1, nullptr,
                                                      pt(1, 1), 0, &r);
  };
  const raster_test::DocumentSnapshot snap = raster_test::snapshot(doc.d);
  const std::vector<std::uint8_t> channel0 = raster_test::plane_bytes(doc.d->channel_arrays[0]);
  EXPECT_EQ(event(other.d), TESSEL_ERROR_INVALID_ARGUMENT);
  // A stamp_type of 0 or more marks a stamp state, which this entry refuses; -1 below turns it
  // back into an ordinary one.
  s.stamp_type = 0;
  EXPECT_EQ(event(doc.d), TESSEL_ERROR_INVALID_ARGUMENT);
  s.marking.channel = -1;  // a composite on a two-channel document
  s.stamp_type = -1;
  EXPECT_EQ(event(doc.d), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(raster_test::snapshot(doc.d) == snap);
  // With the channel restored the very same press succeeds, so the refusals came from the altered
  // fields and did not damage the state.
  s.marking.channel = 1;
  EXPECT_EQ(event(doc.d), TESSEL_OK);
  EXPECT_EQ(r.points_marked, 1);
  // The tool was started on channel 1, so channel 0 must keep its bytes.
  EXPECT_EQ(raster_test::plane_bytes(doc.d->channel_arrays[0]), channel0);
  tessel_draw_drawing_tool_state_free(&s);
}

TEST(EraserStroke, ErasesToTheColourAndUndoesExactly) {
  DocGuard doc(paint_test::make_document(40, 53, 3, TESSEL_MODE_RGB, 19));
  const Planes before = paint_test::channel_bytes(doc.d);
  // Three different values, so a colour component written to the wrong plane would be noticed.
  const std::uint8_t white[3] = {255, 254, 253};
  TesselEraserToolState s{};
  TesselEraserReport report{};
  ASSERT_EQ(tessel_draw_eraser_tool_init_state(&s, doc.d, -1, 0, white, 3, 0, nullptr, 0, &report), TESSEL_OK);
  TesselEraserDocTrackResult r{};
  const TesselPoint br = pt(40, 53);
  ASSERT_EQ(tessel_image_document_eraser_track_mouse_state_u8(doc.d, &s, 0, pt(20, 10), pt(20, 10), 1, 0, 0, br, 1,
                                                              white, 3, nullptr, 0, pt(20, 10), 0, &r),
            TESSEL_OK);
  ASSERT_EQ(tessel_image_document_eraser_track_mouse_state_u8(doc.d, &s, 1, pt(20, 10), pt(20, 30), 1, 0, 0, br, 1,
                                                              white, 3, nullptr, 0, pt(20, 10), 0, &r),
            TESSEL_OK);
  // The drag from column 10 to column 30 visits columns 11 to 30. Its starting point was handled
  // by the press and is not counted again.
  EXPECT_EQ(r.points_visited, 20);
  EXPECT_EQ(r.rects_total, 20);  // each step right adds one strip
  // The eraser covers 16 by 16 pixels, from 8 before the point up to but not including 8 after it.
  // The press therefore starts at (12, 2) and the end of the drag reaches (27, 37), the two far
  // corners of the erased area, while (28, 38) lies just outside.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(at(doc.d->channel_arrays[c], 12, 2), white[c]);
    EXPECT_EQ(at(doc.d->channel_arrays[c], 27, 37), white[c]);
    EXPECT_EQ(at(doc.d->channel_arrays[c], 28, 38), before[c][28 * 53 + 38]);
  }
  TesselMarkingRecord record{};
  ASSERT_EQ(tessel_draw_marking_undo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  tessel_draw_eraser_tool_state_free(&s);
}

TEST(EraserStroke, ExplicitPlanesEraseBackToTheSnapshotAndSaveRowsFirst) {
  DocGuard doc(paint_test::make_document(30, 41, 1, TESSEL_MODE_MONOCHROME, 23));
  // Same geometry as the document but another seed, so erasing back to it gives bytes that can be
  // told from the original ones.
  DocGuard snap(paint_test::make_document(30, 41, 1, TESSEL_MODE_MONOCHROME, 24));
  const Planes before = paint_test::channel_bytes(doc.d);
  // Receives the original rows before they are erased. It must match the document plane in size
  // and is freed by hand at the end, since no guard owns it.
  TesselVMArray* save = nullptr;
  ASSERT_EQ(tessel_vmarray_create(30, 41, 1, &save), TESSEL_OK);
  TesselRect marked{}, cache{};
  std::int32_t first = -1, last = -1;
  TesselPoint last_point = pt(-1, -1);
  const std::uint8_t colour = 0;
  TesselEraserDocTrackResult r{};
  ASSERT_EQ(tessel_image_document_eraser_track_mouse_u8(doc.d, 0, pt(15, 20), pt(15, 20), 1, 0, &last_point, 0,
                                                        pt(30, 41), 1, &cache, 0, 0, 0, nullptr, nullptr, 0, 0, &save,
                                                        snap.d->channel_arrays, 1, &colour, 1, &marked, &first, &last,
                                                        &r),
            TESSEL_OK);
  EXPECT_EQ(at(doc.d->channel_arrays[0], 10, 15), at(snap.d->channel_arrays[0], 10, 15));
  // Row 6 lies one above the erased rows 7 to 22, so it must keep its original byte.
  EXPECT_EQ(at(doc.d->channel_arrays[0], 6, 15), before[0][6 * 41 + 15]);
  // Around (15, 20) the eraser reaches from 15 - 8 = 7 to 15 + 8 = 23 in rows and from 12 to 28 in
  // columns, with the bottom and right edges excluded.
  EXPECT_EQ(marked, tessel_rect_make(7, 12, 23, 28));
  TesselSwapResult swap{};
  // Exchanges only the marked rectangle with the save plane. That the whole document then equals
  // its original shows two things: the rows were saved before being erased, and nothing outside
  // the rectangle was touched.
  ASSERT_EQ(tessel_draw_swap_marked_area_vmarrays_u8(marked.top_left, marked.bottom_right, 0, doc.d->channel_arrays, 1,
                                                     &save, 1, &swap),
            TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  tessel_vmarray_free(save);
}

}  // namespace
