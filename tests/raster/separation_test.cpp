// The CMYK separation model, its hull and solver, and the row kernels that
// interpolate its tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/colour/cmyk_hull.h"
#include "raster/colour/cmyk_solve.h"
#include "raster/colour/separation_kernels.h"
#include "raster/colour/separation_setup.h"
#include "tests/raster/raster_test_support.h"

namespace separation_test {

// Checks the conversion between RGB and CMYK from the bottom up: gamma tables and ink model, then
// the hull that bounds printable colours, then the solver, and last the row kernels that read
// finished tables. The early cases build their own setup from the default inks and percents loaded
// here, while later ones read the library's default setup and tables and copy them before changing
// a field. Linear values run from 0 to 4096, and in the ink channels the high end means no ink.
// Expected values come from the measured inks, from direct table offsets, or from the scalar
// kernels.
struct DefaultSetup {
  TesselInkColors inks;
  TesselInkPercents percents;
  std::int32_t gamma = 0;
  DefaultSetup() { tessel_default_cmyk_rgb_setup_inputs(&inks, &percents, &gamma); }
};

TEST(SeparationSetup, GammaTablesReachBothEnds) {
  std::uint16_t to_linear[256];
  // The linear scale includes both 0 and 4096, so the inverse table needs 4097 entries, not 4096.
  std::uint8_t from_linear[4097];
  ASSERT_EQ(tessel_build_separation_gamma_tables(140, to_linear, from_linear), TESSEL_OK);
  EXPECT_EQ(to_linear[0], 0);
  EXPECT_EQ(to_linear[255], 4096);
  EXPECT_EQ(from_linear[0], 0);
  EXPECT_EQ(from_linear[4096], 255);
  // Equality is allowed because neighbouring levels may round to the same linear value; a decrease
  // is what would break the inverse.
  for (int i = 1; i < 256; ++i) EXPECT_LE(to_linear[i - 1], to_linear[i]) << i;
  // from_linear inverts to_linear to within a level in the mid-tones.
  for (int i = 16; i < 256; ++i) EXPECT_NEAR(from_linear[to_linear[i]], i, 1) << i;
  EXPECT_EQ(tessel_build_separation_gamma_tables(0, to_linear, from_linear), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_separation_log8_table()[1], 56422);
  EXPECT_EQ(tessel_separation_log12_table()[1], 60495);
}

TEST(SeparationSetup, ModelPassesThroughPaperBlackAndTheMeasuredInks) {
  DefaultSetup d;
  // These percents are chosen so that the measured colours should go into the model as they are,
  // which lets the corners be compared exactly below.
  d.percents = TesselInkPercents{{100, 100, 100, 100, 100, 100, 0}};
  std::uint16_t to_linear[256];
  std::uint8_t from_linear[4097];
  TesselInkModel model;
  std::int16_t hue[256];
  ASSERT_EQ(tessel_build_cmyk_rgb_setup(&d.inks, &d.percents, d.gamma, to_linear, from_linear, &model, hue), 0);
  std::int32_t r, g, b;
  // Ink values are inverted: 4096 in each channel is bare paper and must give full white, while 0
  // in each is full ink and must give black.
  ASSERT_EQ(tessel_do_ink_transform(4096, 4096, 4096, &model, &r, &g, &b), TESSEL_OK);
  EXPECT_EQ(r, 4096);
  EXPECT_EQ(g, 4096);
  EXPECT_EQ(b, 4096);
  ASSERT_EQ(tessel_do_ink_transform(0, 0, 0, &model, &r, &g, &b), TESSEL_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // At 100 % the measured colours are the solids and overprints unchanged.
  const auto conv = [&](int i) { return ((d.inks.values[i] >> 8) * 4096 + 127) / 255; };
  // Measured colours are stored as RGB triples, with cyan at 0 to 2 and red, the overprint of
  // magenta and yellow, at 9 to 11. The conversion above takes the high byte and scales it to 4096
  // with rounding: a byte of 128 gives (128 * 4096 + 127) / 255 = 2056.
  ASSERT_EQ(tessel_do_ink_transform(0, 4096, 4096, &model, &r, &g, &b), TESSEL_OK);  // cyan
  EXPECT_EQ(r, conv(0));
  EXPECT_EQ(g, conv(1));
  EXPECT_EQ(b, conv(2));
  ASSERT_EQ(tessel_do_ink_transform(4096, 0, 0, &model, &r, &g, &b), TESSEL_OK);  // red
  EXPECT_EQ(r, conv(9));
  EXPECT_EQ(g, conv(10));
  EXPECT_EQ(b, conv(11));
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(model.channels[ch].grey_correction, 0);
}

TEST(SeparationSetup, GreyCorrectionMeetsTheMeasuredGrey) {
  DefaultSetup d;
  std::uint16_t to_linear[256];
  std::uint8_t from_linear[4097];
  TesselInkModel model;
  std::int16_t hue[256];
  ASSERT_EQ(tessel_build_cmyk_rgb_setup(&d.inks, &d.percents, d.gamma, to_linear, from_linear, &model, hue), 0);
  std::int32_t rgb[3];
  // 2048 is the middle of the 0 to 4096 ink scale. Equal inks there must give the measured grey
  // exactly, which is the seventh triple, at 18 to 20.
  ASSERT_EQ(tessel_do_ink_transform(2048, 2048, 2048, &model, &rgb[0], &rgb[1], &rgb[2]), TESSEL_OK);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgb[ch], ((d.inks.values[18 + ch] >> 8) * 4096 + 127) / 255);
  // Bad percents are refused.
  TesselInkPercents bad = d.percents;
  // Starting from the good percents again before each change keeps one field wrong at a time. The
  // builder signals refusal with -1, so it is compared with plain numbers.
  bad.values[0] = 0;
  EXPECT_EQ(tessel_build_cmyk_rgb_setup(&d.inks, &bad, d.gamma, to_linear, from_linear, &model, hue), -1);
  bad = d.percents;
  bad.values[6] = 101;
  EXPECT_EQ(tessel_build_cmyk_rgb_setup(&d.inks, &bad, d.gamma, to_linear, from_linear, &model, hue), -1);
}

TEST(SeparationSetup, UnderColourAdditionReturnsTheEndsToTheIdentity) {
  std::uint8_t black_in[256], ucr_in[256];
  ASSERT_EQ(tessel_default_cmyk_black_generation_input_tables(black_in, ucr_in), TESSEL_OK);
  std::uint16_t black0[256], ucr0[256], chroma0[256], black[256], ucr[256], chroma[256];
  // Starting at -1 makes a budget of 0 proof that the builder wrote it.
  std::int32_t budget0 = -1, budget = -1;
  ASSERT_EQ(tessel_build_cmyk_black_generation_tables(black_in, ucr_in, 0, 0, black0, ucr0, chroma0, &budget0), 0);
  // The budget of 4096 for a limit of 300 fits the ink scale: four full inks are 4 * 4096 = 16384,
  // 300 % is 12288, and the difference of 4096 is what has to stay free of ink.
  ASSERT_EQ(tessel_build_cmyk_black_generation_tables(black_in, ucr_in, 100, 300, black, ucr, chroma, &budget), 0);
  std::uint16_t smoothed[256];
  tessel_make_high_res_separation_table(ucr_in, smoothed);
  EXPECT_EQ(std::memcmp(ucr0, smoothed, sizeof smoothed), 0) << "UCA 0 keeps the smoothed input";
  // Full addition pulls the first entry to 0 but leaves the middle one, at 128, as it was without
  // addition.
  EXPECT_EQ(ucr[0], 0);
  EXPECT_EQ(ucr[128], ucr0[128]);
  EXPECT_EQ(budget0, 0);
  EXPECT_EQ(budget, 4096);
  for (int i = 0; i < 256; ++i) EXPECT_GT(chroma[i], 0) << i;
  // 101 and 401 are each one past the top of their range, and the other argument is valid in both
  // calls.
  EXPECT_EQ(tessel_build_cmyk_black_generation_tables(black_in, ucr_in, 101, 300, black, ucr, chroma, &budget), -1);
  EXPECT_EQ(tessel_build_cmyk_black_generation_tables(black_in, ucr_in, 0, 401, black, ucr, chroma, &budget), -1);
}

TEST(CmykHull, DefaultModelHasTwelveFacesAndEighteenEdges) {
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  ASSERT_NE(s, nullptr);
  // Points, normals and edge ends take three coordinates: 12 * 3 = 36 and 18 * 3 = 54. The counts
  // fit a closed surface of triangles, where two faces share an edge: 12 * 3 / 2 = 18.
  std::int16_t fp[36], fn[36], es[54], ee[54];
  std::int32_t el[18], faces = 0, edges = 0;
  ASSERT_EQ(tessel_build_cmyk_hull_tables(s->seed_grid, fp, fn, es, ee, el, &faces, &edges), TESSEL_OK);
  EXPECT_EQ(faces, 12);
  EXPECT_EQ(edges, 18);
  // The projection refuses an edge of length 0, so the builder must not produce one.
  for (int e = 0; e < 18; ++e) EXPECT_GT(el[e], 0);
}

TEST(CmykHull, InsideColoursStayAndOutsideOnesLandOnTheHull) {
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  ASSERT_NE(s, nullptr);
  auto project = [&](std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t out[3]) {
    // 9 is neither answer the flag can give, so reading 0 or 1 back shows that the call set it.
    std::uint8_t inside = 9;
    EXPECT_EQ(tessel_project_cmyk_hull_point(r, g, b, s->face_points, s->face_normals, s->edge_starts, s->edge_ends,
                                             s->edge_lengths, &out[0], &out[1], &out[2], &inside),
              TESSEL_OK);
    return inside;
  };
  std::int32_t out[3];
  // A modelled mid-tone lies inside the hull of the corners.
  std::int32_t mid[3];
  tessel_do_ink_transform(2600, 2600, 2600, &s->model, &mid[0], &mid[1], &mid[2]);
  EXPECT_EQ(project(mid[0], mid[1], mid[2], out), 1);
  // An inside colour must come back exactly, with no tolerance, or printable colours would drift
  // merely by being tested.
  EXPECT_EQ(out[0], mid[0]);
  EXPECT_EQ(out[1], mid[1]);
  EXPECT_EQ(out[2], mid[2]);
  // Pure linear blue is far outside the ink gamut: after projection no face
  // moves the point any more (to within the rounding of one face step).
  EXPECT_EQ(project(0, 0, 4096, out), 0);
  for (int f = 0; f < 12; ++f) {
    std::int32_t q[3];
    std::uint8_t moved = 0;
    // The result of one step against the face goes to a separate point, so the projected colour
    // stays the same input for the 12 faces. The tolerance is 24 units on the 4096 scale.
    ASSERT_EQ(tessel_project_cmyk_hull_face(out[0], out[1], out[2], s->face_points, s->face_normals,
                                            static_cast<std::uint32_t>(f), &q[0], &q[1], &q[2], &moved),
              TESSEL_OK);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], out[k], 24) << "face " << f;
  }
  std::int32_t bad_lengths[18];
  std::memcpy(bad_lengths, s->edge_lengths, sizeof bad_lengths);
  // Only the last of the 18 lengths is spoiled, so a check that stopped early would miss it. The
  // change is made in a copy because the default setup is shared.
  bad_lengths[17] = 0;
  std::uint8_t inside = 0;
  EXPECT_EQ(tessel_project_cmyk_hull_point(0, 0, 0, s->face_points, s->face_normals, s->edge_starts, s->edge_ends,
                                           bad_lengths, &out[0], &out[1], &out[2], &inside),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // Faces are numbered 0 to 11, so 12 is the first index out of range.
  EXPECT_EQ(tessel_project_cmyk_hull_face(0, 0, 0, s->face_points, s->face_normals, 12, &out[0], &out[1], &out[2],
                                          &inside),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(CmykSolve, PickerWhiteIsNoInkAndRoundTripsAreClose) {
  std::int32_t c = -1, m = -1, y = -1, k = -1;
  // The picker works in percent of ink, 0 to 100, unlike the solver's bytes, where 255 stands for
  // no ink.
  ASSERT_EQ(tessel_color_picker_rgb_to_cmyk_fields(255, 255, 255, &c, &m, &y, &k), TESSEL_OK);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(k, 0);
  std::uint8_t inside = 0;
  ASSERT_EQ(tessel_color_picker_rgb_to_cmyk_fields_and_inside(0, 0, 0, &c, &m, &y, &k, &inside), TESSEL_OK);
  // A loose bound: black must be carried largely by the black ink, without fixing the exact split
  // among the four.
  EXPECT_GT(k, 50);
  std::uint8_t r = 0, g = 0, b = 0;
  ASSERT_EQ(tessel_color_picker_cmyk_to_rgb(0, 0, 0, 0, &r, &g, &b), TESSEL_OK);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(tessel_color_picker_cmyk_to_rgb(101, 0, 0, 0, &r, &g, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  // A mid grey separates and comes back as a grey close to itself.
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  std::uint8_t cmyk[4], rgb[3];
  // The last argument is an optional output, and null leaves it out. The solver's bytes go
  // straight into the reverse call, as both use the same ink convention; ink rounding and table
  // steps are why the grey is compared within 24 levels.
  ASSERT_EQ(tessel_cmyk_setup_solve_rgb(s, 128, 128, 128, cmyk, nullptr), TESSEL_OK);
  ASSERT_EQ(tessel_cmyk_setup_solve_cmyk(s, cmyk[0], cmyk[1], cmyk[2], cmyk[3], rgb), TESSEL_OK);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], 128, 24) << i;
}

TEST(CmykSolve, HueScaleBelowOneHalfFailsTheSolve) {
  // The whole setup is copied so that zeroing the hue scale can't reach the shared default used by
  // other cases.
  TesselCmykSetup s = *tessel_default_cmyk_setup();
  for (std::int16_t& v : s.hue_scale) v = 0;
  std::uint8_t cmyk[4];
  // A strongly coloured input is used, and the solve must report the unusable hue scale as an
  // error.
  EXPECT_EQ(tessel_cmyk_setup_solve_rgb(&s, 200, 40, 40, cmyk, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  std::uint8_t c, m, y, k, g;
  EXPECT_EQ(tessel_solve_rgb_to_cmyk(1, 2, 3, s.to_linear, s.from_linear, &s.model, s.hue_scale, s.seed_grid,
                                     s.seed_inverses, s.face_points, s.face_normals, s.edge_starts, s.edge_ends,
                                     s.edge_lengths, s.black, s.ucr, s.ucr_chroma, 16385, &c, &m, &y, &k, &g),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(CmykSolve, InkLimitKeepsTheTotalNearTheBudget) {
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  TesselCmykSetup unlimited = *s;
  // A budget of 0 switches the ink limit off; the other fields are equal, so a difference between
  // the two solves comes from the limit.
  unlimited.budget = 0;
  std::uint8_t limited[4], free_ink[4];
  ASSERT_EQ(tessel_cmyk_setup_solve_rgb(s, 10, 5, 20, limited, nullptr), TESSEL_OK);
  ASSERT_EQ(tessel_cmyk_setup_solve_rgb(&unlimited, 10, 5, 20, free_ink, nullptr), TESSEL_OK);
  auto ink = [&](const std::uint8_t v[4]) {
    int sum = 0;
    // Ink is counted on the linear scale: byte 255 maps to 4096 and adds 0, and byte 0 adds 4096,
    // so four solid inks make 16384.
    for (int i = 0; i < 4; ++i) sum += 4096 - s->to_linear[v[i]];
    return sum;
  };
  // 12288 is 3 * 4096, or 300 %, and 200 is the slack, about 5 % of one ink. This check comes
  // first because it shows that the colour really needs limiting; without it the next one could
  // pass with no limit at work.
  EXPECT_GT(ink(free_ink), 12288 + 200) << "a near black uses more than 300 % without a limit";
  EXPECT_LE(ink(limited), 12288 + 200);
}

// ---- row kernels

TEST(SeparationKernels, FractionTablesRoundAsTheyShould) {
  std::vector<std::int8_t> t1(9216), t2(16384);
  // The builder returns the address just past its last entry. 9216 is 18 rows of 512, for
  // fractions 0 to 17, and the second table's 16384 is 32 rows of 512, for fractions 0 to 31.
  EXPECT_EQ(tessel_build_fm_table1_i8(t1.data()), t1.data() + 9216);
  tessel_build_fm_table2_i8(t2.data());
  // Moving the base by 256 lets a signed difference from -256 to 255 be used as an index within a
  // row, so f * 512 + d reads fraction f of difference d.
  const std::int8_t* c1 = t1.data() + 256;
  const std::int8_t* c2 = t2.data() + 256;
  // f = 17 gives the whole difference, modulo 256 like the interpolation.
  EXPECT_EQ(static_cast<std::uint8_t>(c1[17 * 512 + 255]), 255);
  // -255 doesn't fit in a signed byte and is stored as 1. Added to a byte of 255 it wraps to 0,
  // the same result as 255 - 255.
  EXPECT_EQ(static_cast<std::uint8_t>(c1[17 * 512 - 255]), 1);
  EXPECT_EQ(c1[8 * 512 + 1], 0);   // 8/17 rounds down
  EXPECT_EQ(c1[9 * 512 + 1], 1);   // 9/17 rounds up
  EXPECT_EQ(c1[9 * 512 - 1], -1);  // halves away from zero
  EXPECT_EQ(c2[16 * 512 + 1], 1);  // 16/32 rounds up
  EXPECT_EQ(c2[16 * 512 - 1], 0);  // -16/32 rounds up to 0
  EXPECT_EQ(tessel_build_fm_table1_i8(nullptr), nullptr);
}

TEST(SeparationKernels, WhiteReadsTheLastLightnessCellAndCorrectionHitsNodeFifteen) {
  // The index is the lightness cell times 32: level 255 gives 31 * 32 = 992, and level 8 is
  // already in cell 1.
  EXPECT_EQ(tessel_separation_lightness_index()[255], 992);
  EXPECT_EQ(tessel_separation_lightness_index()[0], 0);
  EXPECT_EQ(tessel_separation_lightness_index()[8], 32);
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  ASSERT_NE(t, nullptr);
  std::uint8_t c[1] = {255}, m[1] = {255}, y[1] = {255};
  tessel_do_color_correct_u8(c, m, y, t->cmy_to_rgb, t->fm_table1, 1);
  // The grid has 16 nodes a side, 17 levels apart, so 255 = 15 * 17 falls exactly on node 15 and
  // nothing is interpolated. The sum is 4095, the last entry of a 4096-byte output plane, and the
  // three planes follow one another.
  const int node = 15 * 256 + 15 * 16 + 15;
  EXPECT_EQ(c[0], t->cmy_to_rgb[node]);
  EXPECT_EQ(m[0], t->cmy_to_rgb[4096 + node]);
  EXPECT_EQ(y[0], t->cmy_to_rgb[8192 + node]);
  // White separates to the table column at hue 0, chroma 0, lightness cell 31.
  std::uint8_t r[1] = {255}, g[1] = {255}, b[1] = {255}, k[1] = {0};
  tessel_do_separate_colors_u8(r, g, b, k, t->separation, t->fm_table2, 1);
  // With hue and chroma at 0 the offset is the lightness cell times its 16 chroma entries.
  const int at = 31 * 16;
  EXPECT_EQ(r[0], t->separation[at]);
  // The four ink planes lie 25088 bytes apart, which is 49 * 32 * 16: one hue column more than the
  // 48 hue cells, so the last cell has an upper neighbour to blend with.
  EXPECT_EQ(g[0], t->separation[25088 + at]);
  EXPECT_EQ(b[0], t->separation[50176 + at]);
  EXPECT_EQ(k[0], t->separation[75264 + at]);
}

// The last cell (hue 47, lightness 31, chroma 15) of a table with no padding
// must read only inside it; ASan reports any read past the end.
TEST(SeparationKernels, LastCellNeverReadsPastAnUnpaddedTable) {
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  // A heap block of exactly the table's size has no valid bytes after it, which is what lets a
  // read past the end be noticed.
  auto exact = std::make_unique<std::uint8_t[]>(TESSEL_SEPARATION_TABLE_BYTES);
  std::memcpy(exact.get(), t->separation, TESSEL_SEPARATION_TABLE_BYTES);
  // (255, 0, 1) has hue 1535 (cell 47), full chroma and lightness; white
  // has every fraction 0. Both give what the padded table gives.
  std::uint8_t r[2] = {255, 255}, g[2] = {0, 255}, b[2] = {1, 255}, k[2] = {};
  // The kernel overwrites its inputs with the ink bytes, so the second run needs its own copy of
  // the same pixels.
  std::uint8_t r2[2] = {255, 255}, g2[2] = {0, 255}, b2[2] = {1, 255}, k2[2] = {};
  tessel_do_separate_colors_u8(r, g, b, k, exact.get(), t->fm_table2, 2);
  tessel_do_separate_colors_u8(r2, g2, b2, k2, t->separation, t->fm_table2, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r[i], r2[i]);
    EXPECT_EQ(g[i], g2[i]);
    EXPECT_EQ(b[i], b2[i]);
    EXPECT_EQ(k[i], k2[i]);
  }
  // Ties white's black byte to its table entry as well, since two runs that agree could both be
  // wrong.
  EXPECT_EQ(k[1], t->separation[75264 + 31 * 16]);
}

TEST(SeparationKernels, ReplaceBlackWithNoBlackKeepsInvertibleBytes) {
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  std::uint8_t a[256], b[256], c[256], k[256];
  for (int i = 0; i < 256; ++i) {
    a[i] = b[i] = c[i] = static_cast<std::uint8_t>(i);
    // 255 means no black ink.
    k[i] = 255;
  }
  tessel_do_replace_black_u8(a, b, c, k, s->to_linear, s->from_linear, 256);
  // The expected byte is the trip through both gamma tables, not i itself, because that trip can
  // lose a level where the tables round.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(a[i], s->from_linear[s->to_linear[i]]) << i;
  // Full black must bring the three channels to 0 whatever they held, so the output of the first
  // call can be reused as input.
  for (int i = 0; i < 256; ++i) k[i] = 0;
  tessel_do_replace_black_u8(a, b, c, k, s->to_linear, s->from_linear, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(a[i] | b[i] | c[i], 0) << i;
}

TEST(SeparationKernels, SeparationTableIsStableAndMonotoneInBlack) {
  // The black plane starts at 75264 and lightness cells are 16 bytes apart. A higher byte means
  // less ink, so bytes that don't fall as the cell number rises are what the check below asks for.
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  // Along the grey column black never gets lighter as the grey gets darker.
  for (int g = 1; g < 32; ++g) EXPECT_GE(t->separation[75264 + g * 16], t->separation[75264 + (g - 1) * 16]) << g;
  // Building again gives the same bytes (no state between builds).
  auto again = std::make_unique<TesselCmykTables>();
  // The second build uses the same setup but a separate object, so the shared tables stay as the
  // reference.
  ASSERT_EQ(tessel_build_cmyk_tables(tessel_default_cmyk_setup(), again.get()), TESSEL_OK);
  EXPECT_EQ(std::memcmp(again.get(), t, sizeof *t), 0);
}

TEST(SeparationKernels, CmykToGrayRefusesMismatchedPlanes) {
  std::uint8_t data[5][12];
  std::memset(data, 255, sizeof data);
  TesselPlane p[5];
  // Five planes, 4 wide and 3 high with a stride of 4: four inks as input and the grey plane last.
  for (int i = 0; i < 5; ++i) p[i] = TesselPlane{data[i], 4, 3, 4};
  ASSERT_EQ(tessel_cmyk_to_gray_u8(p[0], p[1], p[2], p[3], p[4], 0), TESSEL_OK);
  EXPECT_EQ(data[4][11], 255);
  p[2].height = 2;
  // Filling the output with 7 after the good call makes a write visible: the refusal must come
  // before the first grey byte is stored.
  std::memset(data[4], 7, 12);
  EXPECT_EQ(tessel_cmyk_to_gray_u8(p[0], p[1], p[2], p[3], p[4], 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(data[4][0], 7);
}

// Every vector form gives the scalar rule's bytes, at widths 1..67 and every
// alignment, on random pixels and on the corners of the colour cube.
TEST(SeparationKernels, VectorFormsMatchTheScalarRule) {
  raster_test::SimdLevelGuard guard;
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  // The scalar kernels are the reference for the levels in the loop.
  const TesselSeparationKernels* scalar = tessel_separation_kernels_at(TESSEL_SIMD_SCALAR);
  // An unpadded copy: vector reads must stay inside it too (ASan).
  auto exact = std::make_unique<std::uint8_t[]>(TESSEL_SEPARATION_TABLE_BYTES);
  std::memcpy(exact.get(), t->separation, TESSEL_SEPARATION_TABLE_BYTES);
  std::mt19937 rng(7);
  // Values where rounding or a cell change is likely: both ends, the middle pair, and 17 and 238,
  // which are multiples of the 17-level spacing of the correction grid, with a neighbour at 16.
  const std::uint8_t specials[] = {0, 1, 2, 16, 17, 127, 128, 238, 254, 255};
  for (int level : raster_test::available_simd_levels()) {
    const TesselSeparationKernels* k = tessel_separation_kernels_at(level);
    ASSERT_NE(k, nullptr);
    for (int width = 1; width <= 67; ++width) {
      // The offset moves the start of the pixels through 32 positions in the buffer, so vector
      // loads and stores meet different alignments.
      for (int offset = 0; offset < 32; ++offset) {
        std::vector<std::uint8_t> in[3];
        for (auto& v : in) {
          v.resize(static_cast<std::size_t>(width + offset));
          // About a third of the bytes come from the special values and the rest are uniform, so
          // rare edges turn up at many positions within a vector.
          for (auto& x : v) x = rng() % 3 == 0 ? specials[rng() % 10] : static_cast<std::uint8_t>(rng());
        }
        std::vector<std::uint8_t> a[4], b[4];
        for (int p = 0; p < 3; ++p) {
          a[p] = in[p];
          b[p] = in[p];
        }
        a[3].assign(in[0].size(), 0);
        b[3].assign(in[0].size(), 0);
        // These entry points expect the fraction table already moved to its centre, hence the 256;
        // the public wrappers used in the earlier cases take the table's start.
        scalar->separate(a[0].data() + offset, a[1].data() + offset, a[2].data() + offset, a[3].data() + offset,
                         exact.get(), t->fm_table2 + 256, static_cast<std::size_t>(width));
        k->separate(b[0].data() + offset, b[1].data() + offset, b[2].data() + offset, b[3].data() + offset,
                    exact.get(), t->fm_table2 + 256, static_cast<std::size_t>(width));
        // Whole buffers are compared, including the bytes before the offset, so a store ahead of
        // the first pixel fails here too.
        for (int p = 0; p < 4; ++p) ASSERT_EQ(a[p], b[p]) << "separate level " << level << " width " << width;
        // The separation has overwritten both sets, so the original pixels are loaded again for
        // the next kernel.
        for (int p = 0; p < 3; ++p) {
          a[p] = in[p];
          b[p] = in[p];
        }
        scalar->correct(a[0].data() + offset, a[1].data() + offset, a[2].data() + offset, t->cmy_to_rgb,
                        t->fm_table1 + 256, static_cast<std::size_t>(width));
        k->correct(b[0].data() + offset, b[1].data() + offset, b[2].data() + offset, t->cmy_to_rgb,
                   t->fm_table1 + 256, static_cast<std::size_t>(width));
        for (int p = 0; p < 3; ++p) ASSERT_EQ(a[p], b[p]) << "correct level " << level << " width " << width;
        const TesselCmykSetup* s = tessel_default_cmyk_setup();
        // Exact-size copies of the gamma tables: no read past either.
        std::vector<std::uint16_t> to_linear(s->to_linear, s->to_linear + 256);
        // 4097 entries, because index 4096 is valid; a vector read wider than the entry it needs
        // would run off the end of this copy.
        std::vector<std::uint8_t> from_linear(s->from_linear, s->from_linear + 4097);
        for (int p = 0; p < 3; ++p) {
          a[p] = in[p];
          b[p] = in[p];
        }
        // The black row is an input that the kernel leaves alone, so both forms can share it. The
        // width picks which of the three random planes serves, which varies its relation to the
        // colours.
        const std::vector<std::uint8_t>& black = in[(width % 3)];
        scalar->replace_black(a[0].data() + offset, a[1].data() + offset, a[2].data() + offset, black.data() + offset,
                              to_linear.data(), from_linear.data(), static_cast<std::size_t>(width));
        k->replace_black(b[0].data() + offset, b[1].data() + offset, b[2].data() + offset, black.data() + offset,
                         to_linear.data(), from_linear.data(), static_cast<std::size_t>(width));
        for (int p = 0; p < 3; ++p) ASSERT_EQ(a[p], b[p]) << "replace black level " << level << " width " << width;
      }
    }
    // Every RGB value of a coarse cube, and every CMY value likewise.
    std::vector<std::uint8_t> cube[4];
    // Steps of 5 hit both 0 and 255, giving 52 values a side and 52 * 52 * 52 = 140608 pixels, in
    // one run far longer than the widths above.
    for (int rr = 0; rr < 256; rr += 5)
      for (int gg = 0; gg < 256; gg += 5)
        for (int bb = 0; bb < 256; bb += 5) {
          cube[0].push_back(static_cast<std::uint8_t>(rr));
          cube[1].push_back(static_cast<std::uint8_t>(gg));
          cube[2].push_back(static_cast<std::uint8_t>(bb));
        }
    cube[3].assign(cube[0].size(), 0);
    auto a = cube, b = cube;
    scalar->separate(a[0].data(), a[1].data(), a[2].data(), a[3].data(), exact.get(), t->fm_table2 + 256, a[0].size());
    k->separate(b[0].data(), b[1].data(), b[2].data(), b[3].data(), exact.get(), t->fm_table2 + 256, b[0].size());
    for (int p = 0; p < 4; ++p) EXPECT_EQ(a[p], b[p]) << "cube level " << level;
    // Both sets are reloaded because the separation changed them in place; the same cube now
    // stands for CMY values.
    a = cube;
    b = cube;
    scalar->correct(a[0].data(), a[1].data(), a[2].data(), t->cmy_to_rgb, t->fm_table1 + 256, a[0].size());
    k->correct(b[0].data(), b[1].data(), b[2].data(), t->cmy_to_rgb, t->fm_table1 + 256, b[0].size());
    for (int p = 0; p < 3; ++p) EXPECT_EQ(a[p], b[p]) << "cube level " << level;
  }
}

}  // namespace separation_test
