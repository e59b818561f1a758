// The rubber stamp: clone strokes replayed from JSON fixtures against a plain
// per-pixel painter, the impressionist dab, patterns and the stamp pad.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "paint_test_support.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/stamp.h"
#include "raster/paint/tip.h"
#include "raster/selection/pattern.h"
#include "tests/support/test_support.h"

namespace {

using raster_test::at;
using raster_test::DocGuard;
using raster_test::pt;
using Planes = std::vector<std::vector<std::uint8_t>>;

// Takes the inner object instead of the whole fixture, so the same helper builds both the painted
// document and the optional separate source.
TesselImageDocument* stamp_document(const nlohmann::json& d) {
  return paint_test::make_document(d["rows"], d["cols"], d["channels"], d["mode"], d["seed"]);
}

class CloneReplay : public ::testing::TestWithParam<const char*> {};

// Replays the fixture through the library, then replays the same events on copied bytes with the
// painter below and compares planes and mark counts. Undo and redo are checked last, because they
// swap the painted planes that the comparison needs.
TEST_P(CloneReplay, MarksCloneTheSourceAndUndoIsExact) {
  const nlohmann::json f = paint_test::load_stroke_fixture(GetParam());
  DocGuard doc(stamp_document(f["document"]));
  // A fixture without a "source" object clones from the painted document itself. The second guard
  // then holds null and src points at the first document, so src must not be freed separately.
  const bool own = !f.contains("source");
  DocGuard other(own ? nullptr : stamp_document(f["source"]));
  TesselImageDocument* src = own ? doc.d : other.d;
  // Both copies are taken before the first event. When the document is its own source they hold
  // the same bytes, and they stay unpainted while the stroke runs.
  const Planes before = paint_test::channel_bytes(doc.d), source_bytes = paint_test::channel_bytes(src);
  const bool rgb = doc.d->mode == TESSEL_MODE_RGB;
  const std::uint8_t colour[3] = {0, 0, 0};
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_builtin_tip_u8(f["tool"]["tip"], rgb, colour, 3, &tip), TESSEL_OK);
  const std::int32_t tr = tessel_point_v(tip->size), tc = tessel_point_h(tip->size);
  // A private copy of the tip mask, tr * tc bytes row by row, so the painter reads coverage that
  // does not depend on the tool state receiving the tip.
  const std::vector<std::uint8_t> mask(tip->mask, tip->mask + tr * tc);
  TesselDrawingToolState s{};
  TesselStampReport report{};
  const std::int32_t type = f["tool"]["stamp_type"];
  // Channel -1 addresses the composite, so an RGB stroke paints all three planes, while other
  // modes paint plane 0. The painter below loops over every plane of the document, so a fixture
  // that is not RGB has to have a single channel to match.
  ASSERT_EQ(tessel_draw_stamp_tool_init_state(&s, doc.d, rgb ? -1 : 0, tip, 0, f["tool"]["spacing"], 100, type, 0, 1,
                                              nullptr, nullptr, 0, &report),
            TESSEL_OK);
  // The event arguments keep a pointer to this local, so it has to stay alive for the whole event
  // loop.
  TesselPoint saved_offset = 0;
  TesselStampEventArgs args{};
  args.source_point = paint_test::fixture_point(f["source_point"]);
  args.saved_offset = &saved_offset;
  args.source_channel = rgb ? -1 : 0;
  args.source_view_zoom = 1;
  TesselStampTrackResult r{};
  std::int32_t now = 0, marks = 0;
  for (const auto& e : f["events"]) {
    // Source planes are passed only for a second document. When the document clones itself, the
    // own flag is 1 and the plane pointer is null.
    ASSERT_EQ(tessel_image_document_track_mouse_stamp_state_u8(
                  doc.d, &s, e["kind"], paint_test::fixture_point(e["start"]), paint_test::fixture_point(e["current"]), 0, 0,
                  pt(doc.d->rows, doc.d->cols), tessel_zoom_and_pressure(1, 255), now++, colour, colour, 3, 0, 0,
                  &args, own, own ? nullptr : src->channel_arrays, src->channels, nullptr, 0, &r),
              TESSEL_OK);
    // r describes one event, so the marks are summed here and r keeps the values of the last event
    // for the flush check after the loop.
    marks += r.points_marked;
  }
  EXPECT_EQ(r.flush, 1);
  const Planes painted = paint_test::channel_bytes(doc.d);

  // The painter: the press fixes the offset; each mark moves the document
  // toward the source pixel at the offset (the pixel before the stroke when
  // cloning from the document itself), or toward itself outside the source.
  const TesselPoint press = paint_test::fixture_point(f["events"][0]["start"]);
  // Source minus press, kept for the whole stroke. With a press at (10, 10) and a source point at
  // (4, 6) the offset is (-6, -4), so document pixel (12, 11) reads source pixel (6, 7).
  const std::int32_t ov = tessel_point_v(args.source_point) - tessel_point_v(press);
  const std::int32_t oh = tessel_point_h(args.source_point) - tessel_point_h(press);
  EXPECT_EQ(s.stamp_offset, pt(ov, oh));
  Planes ref = before;
  const std::int32_t rows = doc.d->rows, cols = doc.d->cols, srows = src->rows, scols = src->cols;
  // The interpolator takes a plain function and an untyped pointer, which cannot hold a capturing
  // lambda. The struct travels through that pointer and visit calls the stored lambda, which
  // refers to locals of this test and so must not outlive it.
  struct Walk {
    std::function<void(TesselPoint)> mark;
    static TesselError visit(TesselPoint p, void* self) {
      static_cast<Walk*>(self)->mark(p);
      return TESSEL_OK;
    }
  } walk;
  std::int32_t ref_marks = 0;
  walk.mark = [&](TesselPoint p) {
    ++ref_marks;
    Planes target(ref.size(), std::vector<std::uint8_t>(static_cast<std::size_t>(tr * tc)));
    for (std::int32_t i = 0; i < tr; ++i) {
      for (std::int32_t j = 0; j < tc; ++j) {
        // Places the tip so that its hot spot lands on the marked point: with a hot spot at row 3
        // and a mark at row 7, tip row 0 covers document row 4. The result can be negative near
        // the top or left edge, hence the range checks before each read.
        const std::int32_t y = tessel_point_v(p) - tessel_point_v(s.tip->hot_spot) + i;
        const std::int32_t x = tessel_point_h(p) - tessel_point_h(s.tip->hot_spot) + j;
        const std::int32_t sy = y + ov, sx = x + oh;
        const bool in_source = sy >= 0 && sy < srows && sx >= 0 && sx < scols;
        for (std::size_t c = 0; c < ref.size(); ++c) {
          std::uint8_t t = 0;
          if (in_source) {
            // Self-cloning reads the bytes from before the stroke. Reading ref instead would copy
            // pixels that earlier marks had already painted once the stroke crosses its own
            // source.
            t = (own ? before : source_bytes)[c][static_cast<std::size_t>(sy * scols + sx)];
          } else if (y >= 0 && y < rows && x >= 0 && x < cols) {
            // Outside the source the target is the pixel itself, so the distance is 0, the step is
            // (0 + 128) >> 8 = 0 and the pixel stays as it is. Tip pixels outside the document as
            // well keep target 0, which is not used because the second loop skips them.
            t = ref[c][static_cast<std::size_t>(y * cols + x)];
          }
          target[c][static_cast<std::size_t>(i * tc + j)] = t;
        }
      }
    }
    for (std::int32_t i = 0; i < tr; ++i) {
      for (std::int32_t j = 0; j < tc; ++j) {
        const std::int32_t y = tessel_point_v(p) - tessel_point_v(s.tip->hot_spot) + i;
        const std::int32_t x = tessel_point_h(p) - tessel_point_h(s.tip->hot_spot) + j;
        const std::uint32_t m = mask[static_cast<std::size_t>(i * tc + j)];
        // Zero coverage has to be skipped explicitly. The rule below multiplies by m + 1, so with
        // m = 0 and a distance of 255 it would still move the pixel by (255 + 128) >> 8 = 1.
        if (y < 0 || y >= rows || x < 0 || x >= cols || m == 0) continue;
        for (std::size_t c = 0; c < ref.size(); ++c) {
          std::uint8_t& v = ref[c][static_cast<std::size_t>(y * cols + x)];
          const std::uint32_t t = target[c][static_cast<std::size_t>(i * tc + j)];
          // The distance is taken as an absolute value to stay unsigned. With m = 255 the step
          // equals d and the pixel reaches its target; with m = 127 and d = 100 it is 12928 >> 8 =
          // 50. The step cannot exceed d, so the byte does not wrap.
          const std::uint32_t d = t > v ? t - v : v - t, step = (d * (m + 1) + 128) >> 8;
          v = static_cast<std::uint8_t>(t > v ? v + step : v - step);
        }
      }
    }
  };
  for (const auto& e : f["events"]) {
    const TesselPoint from = paint_test::fixture_point(e["start"]), to = paint_test::fixture_point(e["current"]);
    // A press counts even when its two points are equal, while a drag or release that has not
    // moved adds no mark.
    if (e["kind"] != 0 && from == to) continue;
    // Every visited point is marked, with no spacing countdown, so this painter suits only
    // fixtures whose tool marks each point it visits.
    tessel_interpolate_points(from, to, Walk::visit, &walk);
  }
  EXPECT_EQ(marks, ref_marks);
  EXPECT_EQ(painted, ref);
  if (!own) {
    EXPECT_EQ(paint_test::channel_bytes(src), source_bytes);
  }
  TesselMarkingRecord record{};
  // Undo and redo work from the planes saved in the state, so they must run before the state is
  // freed.
  ASSERT_EQ(tessel_draw_marking_undo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), before);
  ASSERT_EQ(tessel_draw_marking_redo_tool_state_u8(&s.marking, &record), TESSEL_OK);
  EXPECT_EQ(paint_test::channel_bytes(doc.d), painted);
  tessel_draw_drawing_tool_state_free(&s);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CloneReplay,
                         ::testing::Values("clone_second_document.json", "clone_same_document.json"));

TEST(Impressionist, SpacingOneKeepsOneColourForTheNextMarks) {
  std::vector<std::uint8_t> snap(20 * 20);
  // Bytes wrap after 255, but those on the diagonal are 21 * mark, from 0 to 231 for the twelve
  // marks, so each mark would pick up a different value.
  for (std::size_t i = 0; i < snap.size(); ++i) snap[i] = static_cast<std::uint8_t>(i);
  const TesselPlane view{snap.data(), 20, 20, 20};
  std::vector<std::uint8_t> dest(45, 0);
  // The counter is carried from call to call and decides when a new colour is picked up. Starting
  // at 0 makes the first mark a dab.
  std::int32_t counter = 0;
  std::vector<int> dabs;
  for (int mark = 0; mark < 12; ++mark) {
    std::uint8_t dabbed = 0;
    ASSERT_EQ(tessel_draw_load_impress_tip_u8(&view, nullptr, nullptr, pt(mark, mark), 0, 1, 5, 9, &counter, &dabbed,
                                              dest.data(), nullptr, nullptr),
              TESSEL_OK);
    if (dabbed) dabs.push_back(mark);
  }
  EXPECT_EQ(dabs, (std::vector<int>{0, 10}));
  // Mark 11 reuses the colour of mark 10, so the last byte of the 45 is 10 * 20 + 10 = 210 and not
  // the 231 found under mark 11.
  EXPECT_EQ(dest[44], snap[10 * 20 + 10]);
  // Without the reset the second run would continue the count left by the twelve marks. With
  // spacing 2 instead of 1, each of the three marks picks up its own colour.
  counter = 0;
  dabs.clear();
  for (int mark = 0; mark < 3; ++mark) {
    std::uint8_t dabbed = 0;
    ASSERT_EQ(tessel_draw_load_impress_tip_u8(&view, nullptr, nullptr, pt(1, 1), 0, 2, 5, 9, &counter, &dabbed,
                                              dest.data(), nullptr, nullptr),
              TESSEL_OK);
    if (dabbed) dabs.push_back(mark);
  }
  EXPECT_EQ(dabs, (std::vector<int>{0, 1, 2}));
}

TEST(StampPad, SamplesAClampedBlockAndRepeatsIt) {
  DocGuard doc(paint_test::make_document(40, 41, 3, TESSEL_MODE_RGB, 31));
  TesselStampPad pad{};
  TesselStampPadResult r{};
  ASSERT_EQ(tessel_draw_stamp_pad_tool_state(&pad, doc.d, -1, pt(0, 0), 2, &r), TESSEL_OK);
  EXPECT_EQ(r.sample_count, 64);
  EXPECT_EQ(r.unsupported_mode, 1);
  EXPECT_EQ(pad.pad_mode, 0);
  // The 64 samples form an 8 by 8 block, so index 9 is row 1, column 1. A block centred on (0, 0)
  // would begin at (-4, -4); it is clamped to begin at (0, 0). Four copies of it fill the 256
  // entries of the pad.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pad.red[k * 64 + 9], at(doc.d->channel_arrays[0], 1, 1));
  ASSERT_EQ(tessel_draw_stamp_pad_tool_state(&pad, doc.d, 1, pt(20, 20), 3, &r), TESSEL_OK);
  EXPECT_EQ(r.sample_count, 256);
  // 256 samples form a 16 by 16 block that fits around (20, 20) without clamping, so its first
  // sample lies 8 up and 8 left, at (12, 12).
  EXPECT_EQ(pad.grey[0], at(doc.d->channel_arrays[1], 12, 12));
  EXPECT_EQ(pad.pad_mode, 3);
  doc.d->mode = TESSEL_MODE_INDEXED;
  ASSERT_EQ(tessel_draw_stamp_pad_tool_state(&pad, doc.d, 0, pt(20, 20), 0, &r), TESSEL_OK);
  // The refusal arrives through alert_code while the call itself returns TESSEL_OK, so a caller
  // has to look at both.
  EXPECT_EQ(r.alert_code, -25130);
}

TEST(StampPattern, TipsReadThePatternAtANonNegativePhase) {
  DocGuard doc(paint_test::make_document(12, 13, 1, TESSEL_MODE_MONOCHROME, 33));
  doc.d->selection_top_left = pt(0, 0);
  doc.d->selection_bottom_right = pt(5, 5);
  TesselPatternDefinition def{};
  TesselPatternInfo info{};
  ASSERT_EQ(tessel_draw_define_pattern_state(&def, doc.d, 0, &info), TESSEL_OK);
  const TesselPlane grey = tessel_vmarray_plane8(def.grey);
  // Three rows of four bytes, the size of the rectangle from (1, 2) to (4, 6) passed below.
  std::vector<std::uint8_t> out(3 * 4);
  const TesselPlane dst{out.data(), 4, 3, 4};
  // Offset larger than the mark position: the phases stay non-negative.
  ASSERT_EQ(tessel_draw_load_pattern_tip_u8(&grey, nullptr, nullptr, nullptr,
                                            TesselRect{def.tile_top_left, def.tile_bottom_right},
                                            tessel_rect_make(1, 2, 4, 6), pt(9, 7), 0, &dst, nullptr, nullptr),
            TESSEL_OK);
  // The selection gives a 5 by 5 tile. Here 55 % 5 gives row 0 and 58 % 5 gives column 3; adding 5
  // before the second remainder keeps the phase non-negative for a negative difference too. Index
  // 5 of the four-wide output is row 1, column 1, so it reads tile pixel (1, 4), still inside the
  // tile.
  const std::int32_t r0 = ((63 + 1 - 9) % 5 + 5) % 5, c0 = ((63 + 2 - 7) % 5 + 5) % 5;
  EXPECT_EQ(out[0], at(def.grey, r0, c0));
  EXPECT_EQ(out[5], at(def.grey, r0 + 1, c0 + 1));
  tessel_draw_pattern_definition_state_free(&def);
  TesselStampPreflight pre{};
  // The three preflights succeed as calls and differ in their alert code. This one gets two equal
  // points; the next gets a point at row 20 although the document has 12 rows.
  ASSERT_EQ(tessel_draw_stamp_tool_preflight_state(doc.d, 0, 0, 4, nullptr, 0, 0, 0, pt(3, 3), pt(3, 3), &pre),
            TESSEL_OK);
  EXPECT_EQ(pre.alert_code, -25440);
  ASSERT_EQ(tessel_draw_stamp_tool_preflight_state(doc.d, 0, 0, 1, doc.d, 0, pt(20, 0), 0, 0, 0, &pre), TESSEL_OK);
  EXPECT_EQ(pre.alert_code, -25420);
  ASSERT_EQ(tessel_draw_stamp_tool_preflight_state(doc.d, 0, 0, 3, nullptr, 0, 0, 0, 0, 0, &pre), TESSEL_OK);
  EXPECT_EQ(pre.alert_code, -25430);
}

TEST(StampTexture, MapsShuffleFromThePhaseModuloSixteen) {
  std::vector<std::uint8_t> noise(300);
  std::uint32_t seed = 5;
  ASSERT_EQ(tessel_draw_make_texture_noise_u8(noise.data(), 300, &seed), TESSEL_OK);
  std::uint8_t a[256], b[256], pa[4], pb[4];
  // Both maps start as the identity, so any difference afterwards comes from the shuffle. Phases
  // 17 and 1 must agree because 17 % 16 = 1.
  for (int i = 0; i < 256; ++i) a[i] = b[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(tessel_draw_load_texture_tip_u8(noise.data(), 300, 17, 0, a, nullptr, nullptr, nullptr, pa, nullptr,
                                            nullptr, 4),
            TESSEL_OK);
  ASSERT_EQ(tessel_draw_load_texture_tip_u8(noise.data(), 300, 1, 0, b, nullptr, nullptr, nullptr, pb, nullptr, nullptr,
                                            4),
            TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(a, a + 256), std::vector<std::uint8_t>(b, b + 256));
  // The tip bytes are looked up after the shuffle: pixel 2 takes noise byte 2 as an index into the
  // shuffled map.
  EXPECT_EQ(pa[2], a[noise[2]]);
}

TEST(StampStates, RevertStampPaintsTheSnapshotAndRefusesOneOfAnotherGeometry) {
  DocGuard doc(paint_test::make_document(16, 19, 1, TESSEL_MODE_MONOCHROME, 37));
  TesselVMArray* snapshot = raster_test::random_plane(16, 19, 38);
  doc.d->magic_channel_arrays[0] = snapshot;  // the document owns and frees it
  // The saved geometry has to agree with the live document, 16 by 19 with one channel in the same
  // mode, or the events are refused as at the end of this test.
  doc.d->saved_rows = 16;
  doc.d->saved_cols = 19;
  doc.d->saved_channels = 1;
  doc.d->saved_mode = TESSEL_MODE_MONOCHROME;
  const std::uint8_t colour = 0;
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_builtin_tip_u8(1, 0, &colour, 1, &tip), TESSEL_OK);
  TesselDrawingToolState s{};
  TesselStampReport report{};
  ASSERT_EQ(tessel_draw_stamp_tool_init_state(&s, doc.d, 0, tip, 0, 1, 100, 2, 0, 1, nullptr, nullptr, 0, &report),
            TESSEL_OK);
  EXPECT_EQ(s.marking.tool_code, TESSEL_TOOL_STAMP_REVERT);
  TesselPoint saved = 0;
  TesselStampEventArgs args{};
  args.saved_offset = &saved;
  args.source_view_zoom = 1;
  TesselStampTrackResult r{};
  // Only the kind and the two points vary. No source planes are passed, since this stamp paints
  // from the snapshot held by the document.
  auto event = [&](std::int32_t kind, TesselPoint from, TesselPoint to) {
    return tessel_image_document_track_mouse_stamp_state_u8(doc.d, &s, kind, from, to, 0, 0, pt(16, 19),
                                                            tessel_zoom_and_pressure(1, 255), 0, &colour, &colour, 1,
                                                            from, 0, &args, 1, nullptr, 0, nullptr, 0, &r);
  };
  ASSERT_EQ(event(0, pt(4, 2), pt(4, 2)), TESSEL_OK);
  ASSERT_EQ(event(1, pt(4, 2), pt(4, 12)), TESSEL_OK);
  // The press and the drag cover columns 2 to 12 of row 4, both ends included, and each pixel must
  // equal the snapshot exactly.
  for (std::int32_t x = 2; x <= 12; ++x) EXPECT_EQ(at(doc.d->channel_arrays[0], 4, x), at(snapshot, 4, x)) << x;
  doc.d->saved_rows = 15;
  // Taken after saved_rows is changed, so the comparison covers the refused event alone.
  const raster_test::DocumentSnapshot before = raster_test::snapshot(doc.d);
  EXPECT_EQ(event(1, pt(4, 12), pt(8, 12)), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(raster_test::snapshot(doc.d) == before);
  tessel_draw_drawing_tool_state_free(&s);
}

TEST(StampStates, TextureStampAllocationFailuresFreeEverythingAndKeepTheTip) {
  DocGuard doc(paint_test::make_document(20, 21, 1, TESSEL_MODE_MONOCHROME, 35));
  const std::uint8_t colour = 3;
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_builtin_tip_u8(9, 0, &colour, 1, &tip), TESSEL_OK);
  TesselDrawingToolState s{};
  raster_test::for_each_allocation_failure(
      [&] {
        // The seed is set again for each attempt, so a failed attempt cannot influence the next
        // one.
        std::uint32_t seed = 1;
        TesselStampReport r{};
        std::uint8_t taken = 0;
        const TesselError code =
            tessel_draw_stamp_tool_init_state_ex(&s, doc.d, 0, tip, 0, 1, 100, 3, 0, 1, &seed, nullptr, 0, &r, &taken);
        if (code == TESSEL_OK) {
          EXPECT_EQ(taken, 1);
          EXPECT_EQ(s.texture_size, 289);
          EXPECT_EQ(s.marking.tool_code, TESSEL_TOOL_STAMP_SOURCE);
          // A successful init takes the tip over, and freeing the state would free it as well.
          // Detaching it first leaves the tip to the test, which uses it after the attempts and
          // frees it itself.
          s.tip = nullptr;
          tessel_draw_drawing_tool_state_free(&s);
        } else {
          // After a failure the tip still belongs to the caller, which is what lets the next
          // attempt pass the same one again.
          EXPECT_EQ(taken, 0);
        }
        return code;
      },
      [&](int) {
        EXPECT_EQ(s.texture, nullptr);
        EXPECT_EQ(s.marking.save_planes[0], nullptr);
      });
  EXPECT_EQ(tip->mask[0], 0);  // the texture stamp binarises its tip
  tessel_draw_tip_free(tip);
}

}  // namespace
