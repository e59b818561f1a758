// Colour-lookup files: the .cube and .3dl readers, their refusals, and the
// lookup applied to pixels.
#include "photodoc/color_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gfx/color_lookup_3d.h"
#include "util/concat.h"

namespace {

using photodoc::ColorLookup;

// Passes the text with its length; err may stay null when a test does not care about the message.
bool cube(const std::string& text, ColorLookup& rec, std::string* err = nullptr) {
  return photodoc::parse_cube_lut(text.data(), text.size(), rec, err);
}
bool threedl(const std::string& text, ColorLookup& rec, std::string* err = nullptr) {
  return photodoc::parse_3dl_lut(text.data(), text.size(), rec, err);
}

// An identity table of size n in .cube order (red fastest).
std::string identity_cube(int n, const std::string& header = "") {
  // Needs n of at least 2, since positions are divided by n - 1. For n = 3 each channel takes the
  // values 0, 0.5 and 1.
  std::string s = header + "LUT_3D_SIZE " + std::to_string(n) + "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        s += std::to_string(r / double(n - 1)) + " " + std::to_string(g / double(n - 1)) + " " +
             std::to_string(b / double(n - 1)) + "\n";
  return s;
}

// Repeats one data line, so that a case can hold exactly as many entries as it wants, one too few
// or one too many.
std::string lines(int count, const std::string& line) {
  std::string s;
  for (int i = 0; i < count; ++i) s += line + "\n";
  return s;
}

TEST(ColorLookupCube, ReadsHeaderDataAndLineEndingsAlike) {
  const std::string lf = "# made by hand\nTITLE \"Two words\"\nDOMAIN_MIN 0 0 0\n\nLUT_3D_SIZE 2\n\n" +
                         lines(8, "0.5 0.25 1");
  std::string crlf;
  // Turns each line feed into a carriage return and line feed; nothing else differs, so unequal
  // data would mean the extra character reached the numbers.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ColorLookup a, b;
  ASSERT_TRUE(cube(lf, a));
  ASSERT_TRUE(cube(crlf, b));
  EXPECT_EQ(a.title, "Two words");
  EXPECT_EQ(a.size, 2);
  EXPECT_EQ(a.data, b.data);
  // Two points a side make 8 entries of three values.
  EXPECT_EQ(a.data.size(), 24u);
  EXPECT_FLOAT_EQ(a.data[1], 0.25f);
  EXPECT_TRUE(a.valid());

  ColorLookup q;
  ASSERT_TRUE(cube("TITLE \"\n" + identity_cube(2), q));
  EXPECT_EQ(q.title, "\"") << "a lone quote is kept";
  ASSERT_TRUE(cube("LUT_1D_INPUT_RANGE 0 1023\n" + identity_cube(2), q));
  // The single pair of numbers applies to the three channels alike, here checked on green for the
  // lower end and on blue for the upper.
  EXPECT_FLOAT_EQ(q.domain_min[1], 0.f);
  EXPECT_FLOAT_EQ(q.domain_max[2], 1023.f);
  ASSERT_TRUE(cube("LUT_3D_SIZE 2.9\n" + lines(8, "+1 0 0"), q)) << "sizes are truncated; a plus sign reads";
  // 2.9 is cut to 2, which is why 8 data lines complete the table.
  EXPECT_EQ(q.size, 2);
  ASSERT_TRUE(cube("LUT_3D_SIZE 2\nSOMETHING_ELSE 1 2\n" + lines(8, "1 1 1"), q)) << "unknown keywords are ignored";
}

TEST(ColorLookupCube, RefusesWithTheFaultNamed) {
  const struct {
    std::string text;
    // In the texts below the escaped ellipsis ends its own literal, because a hex escape runs on
    // over following hex digits and would swallow the 128.
    const char* message;
  } cases[] = {
      {"LUT_3D_SIZE 1\n", "LUT_3D_SIZE out of range (2\xE2\x80\xA6" "128 lattice points are supported)."},
      {"LUT_3D_SIZE 129\n", "LUT_3D_SIZE out of range (2\xE2\x80\xA6" "128 lattice points are supported)."},
      {"LUT_3D_SIZE 1e300\n", "LUT_3D_SIZE out of range (2\xE2\x80\xA6" "128 lattice points are supported)."},
      {"LUT_3D_SIZE 17 33\n", "Invalid LUT_3D_SIZE line in the .cube file."},
      {"LUT_3D_SIZE many\n", "Invalid LUT_3D_SIZE line in the .cube file."},
      {"LUT_1D_SIZE 1024\n", "This .cube file holds a 1D LUT; Color Lookup needs a 3D LUT (LUT_3D_SIZE)."},
      {"DOMAIN_MAX 1 1\n", "Invalid DOMAIN line in the .cube file."},
      {"LUT_3D_INPUT_RANGE 0\n", "Invalid LUT_3D_INPUT_RANGE line in the .cube file."},
      {"LUT_3D_SIZE 2\n0 0\n", "Malformed data line in the .cube file (expected three numbers)."},
      {"LUT_3D_SIZE 2\n0 x 0\n", "Malformed data line in the .cube file (expected three numbers)."},
      {"LUT_3D_SIZE 2\n0 0 0.5f\n", "Malformed data line in the .cube file (expected three numbers)."},
      {"LUT_3D_SIZE 2\n0 0 1e999\n", "Malformed data line in the .cube file (expected three numbers)."},
      {"LUT_3D_SIZE 2\n0,0,0\n", "Malformed data line in the .cube file (expected three numbers)."},
      {"0 0 0\nLUT_3D_SIZE 2\n", "The .cube file has data before its LUT_3D_SIZE line."},
      {"LUT_3D_SIZE 2\n" + lines(9, "0 0 0"), "The .cube file has more data lines than LUT_3D_SIZE\xC2\xB3."},
      {"LUT_3D_SIZE 2\n" + lines(7, "0 0 0"), "The .cube file ends before all LUT_3D_SIZE\xC2\xB3 entries."},
      {"", "The .cube file has no LUT_3D_SIZE line."},
      {"# only a comment\n", "The .cube file has no LUT_3D_SIZE line."},
      {"DOMAIN_MIN 0 0.5 0\nDOMAIN_MAX 1 0.5 1\n" + identity_cube(2),
       "The .cube file's domain is empty (DOMAIN_MAX must exceed DOMAIN_MIN)."},
  };
  // Each case starts with a fresh record and message, so nothing from an earlier refusal can
  // satisfy the comparison.
  for (const auto& c : cases) {
    ColorLookup rec;
    std::string err;
    EXPECT_FALSE(cube(c.text, rec, &err)) << c.text;
    EXPECT_EQ(err, c.message) << c.text;
  }
  ColorLookup rec;
  std::string err;
  // A null pointer has a message of its own; the empty string in the table has a pointer but no
  // text and is reported as lacking its size line.
  EXPECT_FALSE(photodoc::parse_cube_lut(nullptr, 0, rec, &err));
  EXPECT_EQ(err, "The LUT file is empty.");
}

TEST(ColorLookupCube, ASecondSizeLineKeepsWhatWasRead) {
  ColorLookup rec;
  // The four entries read under size 3 count towards size 2, which needs 8: four zeros followed by
  // four ones fill it exactly.
  ASSERT_TRUE(cube("LUT_3D_SIZE 3\n" + lines(4, "0 0 0") + "LUT_3D_SIZE 2\n" + lines(4, "1 1 1"), rec));
  EXPECT_EQ(rec.size, 2);
  EXPECT_FLOAT_EQ(rec.data[0], 0.f);
  EXPECT_FLOAT_EQ(rec.data[23], 1.f);
}

// A .3dl file of mesh n in file order (blue fastest), the triple of (r, g, b)
// given by fn.
template <class Fn>
std::string make_3dl(int n, int top, Fn fn) {
  // The comment and the two lines that begin with words stand before the mesh line and have to be
  // skipped by the reader.
  std::string s = "# comment\n3DMESH\nMesh 4 10\n";
  // Integer division keeps the mesh ascending: for 17 points up to 1023 it runs 0, 63, 127 and so
  // on to 1023.
  for (int i = 0; i < n; ++i) s += std::to_string(i * top / (n - 1)) + (i + 1 < n ? " " : "\n");
  // fn is called in the order of the file, which the line counter in a test below relies on.
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) s += std::string(fn(r, g, b)) + "\n";
  return s;
}

TEST(ColorLookup3dl, ScalesByTheLargestOutputAndReordersToRedFastest) {
  ColorLookup rec;
  ASSERT_TRUE(threedl(make_3dl(17, 1023, [](int r, int, int) { return r == 16 ? "4095 0 0" : "0 0 0"; }), rec));
  EXPECT_EQ(rec.size, 17);
  // With red fastest, entry 16 is r = 16 with g and b at 0, and its first value is red.
  EXPECT_FLOAT_EQ(rec.data[3 * 16], 1.f) << "divided by 4095";
  ASSERT_TRUE(threedl(make_3dl(17, 1023, [](int r, int, int) { return r == 16 ? "1000 0 0" : "0 0 0"; }), rec));
  // A largest value of 1000 is divided by 1023 and not by itself, so the output reaches only about
  // 0.978.
  EXPECT_FLOAT_EQ(rec.data[3 * 16], 1000.f / 1023.f);

  // Two points a side: the file's second line (r0 g0 b1) is record index 4,
  // the fifth (r1 g0 b0) index 1.
  int line = 0;
  // The outputs are the line numbers 1 to 8. Such small values are divided by 255, so multiplying
  // by 255 gives back the line an entry came from.
  ASSERT_TRUE(threedl(make_3dl(2, 1023, [&](int, int, int) { return std::to_string(++line) + " 0 0"; }), rec));
  EXPECT_FLOAT_EQ(rec.data[3 * 4] * 255, 2.f);
  EXPECT_FLOAT_EQ(rec.data[3 * 1] * 255, 5.f);
}

TEST(ColorLookup3dl, RefusesWithTheFaultNamed) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"0 512 512\n", "The .3dl input mesh is not ascending."},
      {"0\n", "Invalid input-mesh line in the .3dl file."},
      {"0 1 2\n0 0\n", "Malformed data line in the .3dl file (expected three numbers)."},
      {"", "The .3dl file has no input-mesh line."},
      {"Words only\n", "The .3dl file has no input-mesh line."},
      {"0 1023\n" + lines(7, "0 0 0"), "The .3dl file does not hold mesh\xC2\xB3 entries."},
      {"0 1023\n" + lines(9, "0 0 0"), "The .3dl file does not hold mesh\xC2\xB3 entries."},
  };
  for (const auto& c : cases) {
    ColorLookup rec;
    std::string err;
    EXPECT_FALSE(threedl(c.text, rec, &err)) << c.text;
    EXPECT_EQ(err, c.message) << c.text;
  }
  // Builds the ascending points 0 to 129, so the number of points is the only fault.
  std::string big = "0";
  for (int i = 1; i <= 129; ++i) big += kb::concat(" ", std::to_string(i));
  ColorLookup rec;
  std::string err;
  EXPECT_FALSE(threedl(big + "\n", rec, &err)) << "a mesh of 130 points is refused before anything is reserved";
  EXPECT_EQ(err, "Invalid input-mesh line in the .3dl file.");
}

TEST(ColorLookup, TheExtensionChoosesTheReader) {
  // The same text goes to both readers. Read as .cube, its mesh line "0 1023" counts as a data
  // line with one number missing, so the message shows which reader ran.
  const std::string text = make_3dl(2, 1023, [](int, int, int) { return "0 0 0"; });
  ColorLookup rec;
  EXPECT_TRUE(photodoc::load_color_lookup(text.data(), text.size(), "3dl", rec, nullptr));
  std::string err;
  EXPECT_FALSE(photodoc::load_color_lookup(text.data(), text.size(), "txt", rec, &err));
  EXPECT_EQ(err, "Malformed data line in the .cube file (expected three numbers).") << "read as .cube";
}

TEST(ColorLookupFilter, InvertsAndInterpolatesPremultipliedPixels) {
  // An inverting table of 2 points: out = 1 − in, exact under trilinear
  // interpolation.
  std::string text = "LUT_3D_SIZE 2\n";
  // Each output is 1 minus the lattice position of its channel, written with red fastest as the
  // format wants.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        text += std::to_string(1 - r) + " " + std::to_string(1 - g) + " " + std::to_string(1 - b) + "\n";
  ColorLookup rec;
  ASSERT_TRUE(cube(text, rec));
  auto lut = photodoc::lut_color_filter(rec);
  ASSERT_TRUE(lut);
  // Pixels are ARGB words with colours premultiplied by alpha: opaque white, an opaque mixed
  // colour, half-transparent red and nothing.
  std::uint32_t px[4] = {0xFFFFFFFF, 0xFF204080, 0x80400000, 0x00000000};
  gfx::apply_color_lookup(px, 4, 1, sizeof px, *lut);
  EXPECT_EQ(px[0], 0xFF000000u);
  // Channel by channel, 0x20 becomes 0xDF, 0x40 becomes 0xBF and 0x80 becomes 0x7F.
  EXPECT_EQ(px[1], 0xFFDFBF7Fu);
  // Half-transparent red 0x80 (premultiplied 0x40): unpremultiplied 0x80,
  // inverted 0x7F/0xFF/0xFF, premultiplied again.
  EXPECT_EQ(px[2] >> 24, 0x80u);
  // Red returns as 0x7F times 0x80 / 0xFF, about 0x40, and blue as full colour at half alpha,
  // 0x80. Going out of premultiplied form and back may cost one step.
  EXPECT_NEAR(static_cast<int>((px[2] >> 16) & 0xFF), 0x40, 1);
  EXPECT_NEAR(static_cast<int>(px[2] & 0xFF), 0x80, 1);
  EXPECT_EQ(px[3], 0u) << "transparent stays transparent";

  // Laid over white, transparent areas stay white.
  std::uint32_t over[2] = {0x00000000, 0xFFFFFFFF};
  gfx::apply_color_lookup(over, 2, 1, sizeof over, *lut, 0xFFFFFFFF);
  // The backdrop is laid under the result and not sent through the table, which would have turned
  // it black like the white pixel beside it.
  EXPECT_EQ(over[0], 0xFFFFFFFFu);
  EXPECT_EQ(over[1], 0xFF000000u);

  // An invalid record gives no filter.
  rec.data.pop_back();
  EXPECT_FALSE(photodoc::lut_color_filter(rec));
}

TEST(ColorLookupFilter, IdentityTableKeepsColoursAndTheDomainScalesInput) {
  ColorLookup rec;
  ASSERT_TRUE(cube(identity_cube(5), rec));
  auto lut = photodoc::lut_color_filter(rec);
  ASSERT_TRUE(lut);
  std::vector<std::uint32_t> px(300 * 300);
  // The multiplication scatters the index over the 24 colour bits the same way in each run, and
  // full alpha keeps premultiplication out of the rounding.
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);
  const auto before = px;
  gfx::apply_color_lookup(px.data(), 300, 300, 300 * 4, *lut);  // big enough to run in bands
  int worst = 0;
  for (std::size_t i = 0; i < px.size(); ++i)
    for (int sh : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((px[i] >> sh) & 0xFF) - static_cast<int>((before[i] >> sh) & 0xFF)));
  // An identity table may still move a channel by one step when the interpolated value is rounded.
  EXPECT_LE(worst, 1);

  // A domain of 0..2: input 1.0 lands mid-lattice.
  ASSERT_TRUE(cube("DOMAIN_MAX 2 2 2\n" + identity_cube(3), rec));
  lut = photodoc::lut_color_filter(rec);
  // Input 1 is half of the domain 0 to 2, which falls on the middle of three lattice points, whose
  // value is 0.5.
  const auto o = lut->lookup(1, 1, 1);
  EXPECT_NEAR(o[0], 0.5f, 1e-5);
}

}  // namespace
