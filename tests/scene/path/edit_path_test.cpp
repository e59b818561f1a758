#include "scene/path/edit_path.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "scene/path/coord_format.h"
#include "scene/path/number_format.h"
#include "util/concat.h"

namespace svgscene {
namespace {

// Compact text of a segment list for table comparisons: "M10,20 L30,40 Z".
std::string edit_path_describe(const EditSegList& segs) {
  std::string s;
  for (const EditSeg& seg : segs) {
    if (!s.empty()) s += ' ';
    s += seg.cmd;
    for (std::size_t i = 0; i < seg.coords.size(); ++i) {
      if (i) s += ',';
      const double v = seg.coords[i];
      if (std::isnan(v)) s += "nan";
      else if (std::isinf(v)) s += v > 0 ? "inf" : "-inf";
      else s += format_number(v);
    }
  }
  return s;
}

// ---------------------------------------------------------------------------
// Coordinate texts

TEST(CoordFormatTest, PointTexts) {
  EXPECT_EQ(format_point_5(0.000004, -0.000004), "0,0");
  EXPECT_EQ(format_point_5(1.234567, 2), "1.23457,2");
  EXPECT_EQ(format_point_5(0.123456, 0.000001), "0.12346,0");
  EXPECT_EQ(format_point_5(-0.0, -1e-9), "0,0");
  EXPECT_EQ(format_point_3(1.23456, -2.0001), "1.235,-2");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(format_point_5(inf, std::nan("")), "0,0");
  EXPECT_EQ(format_point_3(-inf, std::nan("")), "0,0");
  // Huge coordinates keep their value (a short fixed buffer would cut the
  // digits off and write a much smaller number).
  EXPECT_EQ(format_point_5(1e300, -1e308), "1e+300,-1e+308");
  EXPECT_EQ(format_point_3(1e100, 5e15), "1e+100,5000000000000000");
}

// Points are written in integers where that is safe; the text must be the
// one "%.5f" rounding followed by format_number gives, ties included.
TEST(CoordFormatTest, PointTextIsTheRoundedNumberText) {
  auto reference = [](double c) -> std::string {
    if (!std::isfinite(c)) return "0";
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, c, std::chars_format::fixed, 5);
    double back = 0;
    std::from_chars(buf, res.ptr, back);
    return format_number(back);
  };
  std::vector<double> values = {
      0.015625,   -0.015625,  10.015625,  1.0 / 64 * 3, 0.000005,   -0.000005,   2.5e-6,      999999.999995,
      999999.99999, 1e6,      -1e6,       1e6 + 0.015625, 123456.123455, 0.1 + 0.2,  -76.49999999999994,
      5e-324,     -1e-5,      1e-5,       0.000015,     4.9999999e-6, 1e15 + 0.25, -3.0000049999};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(unit(rng) * std::pow(10.0, static_cast<int>(rng() % 14) - 6));
    values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 64);
  }
  for (const double v : values) EXPECT_EQ(format_point_5(v, -v), reference(v) + "," + reference(-v)) << v;
}

// Short decimals are read by a shortcut; every number must still read as
// from_chars reads it, at the shortcut's edges (15 and 16 digits, a point
// first or last, leading zeros) and on random texts.
TEST(PathNumberTest, DecimalsReadAsFromCharsReadsThem) {
  std::vector<std::string> texts = {"0",       "-0",       ".5",        "5.",       "007.250",
                                    "123456789012345", "1234567890123456", "0.000000000000001",
                                    "0.0000000000000001", "999999999999999.", "-.000123", "3.14159265358979",
                                    "9007199254740993", "0.1",     "0.30000000000000004"};
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string t = (rng() % 3 == 0) ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 17);
    const int point = static_cast<int>(rng() % (digits + 2));
    for (int k = 0; k < digits; ++k) {
      if (k == point) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const EditSegList segs = tokenize_path_d("M" + t + " 0");
    ASSERT_EQ(segs.size(), 1u) << t;
    const std::string_view digits = t[0] == '-' ? std::string_view(t).substr(1) : std::string_view(t);
    double expected = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    if (t[0] == '-') expected = -expected;
    EXPECT_EQ(std::signbit(segs[0].coords[0]), std::signbit(expected)) << t;
    EXPECT_EQ(segs[0].coords[0], expected) << t;
  }
}

TEST(CoordFormatTest, RoundedAndStrokeNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> rounded[] = {
      {2.0004, "2"},      {-0.0004, "0"},     {0.1 + 0.2, "0.3"}, {123.4567, "123.457"},
      {0.0005, "0.001"},  {-1.0005, "-1"},    {1e22, "1e+22"},    {inf, "0"},
      {std::nan(""), "0"}, {-2.5, "-2.5"},    {4096, "4096"},
  };
  for (const auto& [v, text] : rounded) EXPECT_EQ(format_rounded_number(v), text) << v;

  const std::pair<double, const char*> stroke[] = {
      {2.0, "2"},   {-0.0, "0"},   {0.1, "0.1"},     {1.5, "1.5"},      {1e20, "100000000000000000000"},
      {1e21, "1e+21"}, {inf, "0"}, {std::nan(""), "0"}, {0.00001, "1e-05"}, {1.0 / 3, "0.3333333333333333"},
      {-7, "-7"},
  };
  for (const auto& [v, text] : stroke) EXPECT_EQ(stroke_number_text(v), text) << v;
}

// ---------------------------------------------------------------------------
// Tokens and the edit segment list

TEST(EditPathTest, SegmentListTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"M10 20 30 40", "M10,20 L30,40"},
      {"m10 20 30 40", "M10,20 L40,60"},
      {"M1.5.5", "M1.5,0.5"},
      {"M1-2", "M1,-2"},
      {"M0 0 L10", "M0,0"},                       // incomplete group dropped
      {"M0 0 L10 Z", "M0,0"},                     // ... and everything after it
      {"M0 0 Z 5 5 L1 1", "M0,0 Z L1,1"},         // numbers after Z skipped
      {"M10 10 l5 0 z m2 2", "M10,10 L15,10 Z M12,12"},
      {"M5 5 L10 5 Z m1 1 l1 0", "M5,5 L10,5 Z M6,6 L7,6"},
      {"m1 1 m2 2", "M1,1 M3,3"},
      {"M1 2 H5 V7", "M1,2 L5,2 L5,7"},
      {"M1 2 h5 v7 h-1", "M1,2 L6,2 L6,9 L5,9"},
      {"M0 0 A5 5 0 1010 0", "M0,0 A5,5,0,1,0,10,0"},
      {"M0 0 A5 5 0 11 20 0", "M0,0 A5,5,0,1,1,20,0"},
      {"M1 1 a5 6 30 0 1 10 0", "M1,1 A5,6,30,0,1,11,1"},
      {"M0 0 A5 5 0 2 -1 1 1 L9 9", "M0,0"},               // a flag that is not 0 or 1 ends the data
      {"M0 0 L1 1 a25 25 0 -1 0 25 -25 L9 9", "M0,0 L1,1"},  // ... as drawing does
      {"M0 0 A5 5 0 1 0.5 1", "M0,0 A5,5,0,1,0,0.5,1"},     // "0" is a flag, ".5" is x
      {"M0 0 B L5 5", "M0,0 L5,5"},
      {"M0 0 BL5 5", "M0,0"},
      {"M0 0 S1 2 3 4 T5 6", "M0,0 S1,2,3,4 T5,6"},
      {"M0 0 c1 1 2 2 3 3 s1 1 2 2 q1 0 2 0 t1 1", "M0,0 C1,1,2,2,3,3 S4,4,5,5 Q6,5,7,5 T8,6"},
      {"Z m1 1", "Z M1,1"},                      // no subpath start yet
      {"L5 5", "L5,5"},
      {"", ""},
      {" ,, \t\r\n\f", ""},
      {"12 34 M1 1", "M1,1"},                    // bytes before any command are skipped
      {"M0 0\vL5 5", "M0,0"},                    // vertical tab is not a separator
      {"M\v1 2", "M1,2"},                        // ... though a number may follow it
      {std::string_view("M0 0\0L5 5", 9).data(), "M0,0"},
      {"M0x10 0x1p4", "M16,16"},
      {"M0x 5", ""},                             // "0" read, then "x" ends the text
      {"M-inf INFINITY", "M-inf,inf"},                // a sign first: a number
      {"M5 nan", "M5,nan"},
      {"M5 nan(abc)", "M5,nan"},
      {"M nan 5", ""},                          // a letter first: "n" is no command
      {"M5 -inf L1 1", "M5,-inf L1,1"},
      {"M1e308 1e309", "M1e+308,inf"},
      {"M1e-400 -1e-400", "M0,0"},
      {"M1e 5", ""},                             // "1", then "e 5" is no number
      {"M+.5-.5e1", "M0.5,-5"},
      {"M1 1 e5 L2 2", "M1,1 L2,2"},             // unknown letter skips one more byte
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(edit_path_describe(parse_path_segs(d)), expected) << d;
}

TEST(EditPathTest, NulEndsTheText) {
  const std::string d("M0 0\0L5 5", 9);
  EXPECT_EQ(edit_path_describe(parse_path_segs(d)), "M0,0");
}

TEST(EditPathTest, TokensKeepCaseAndNumbersAsRead) {
  EXPECT_EQ(edit_path_describe(tokenize_path_d("m1 2 3 4 h5 Z V6")), "m1,2 l3,4 h5 Z V6");
  EXPECT_EQ(edit_path_describe(tokenize_path_d("M1 2 3 4 z")), "M1,2 L3,4 z");
}

TEST(EditPathTest, NormalFormTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"m10 20 h5 V25 z", "M10,20L15,20L15,25z"},
      {"M1 2 H5 V7", "M1,2L5,2L5,7"},
      {"M0 0 L10", "M0,0"},
      {"M0.123456 0.000001", "M0.12346,0"},
      {"M0 0 A5 5 12.3456789 1 0 10 0", "M0,0A5,5 12.3456789 1 0 10,0"},
      {"M0 0 A5 5 0 nan 0 1 1", "M0,0"},                 // NaN is no flag
      {"M0 0 Q1 2 3 4 S5 6 7 8 T9 10 C1 2 3 4 5 6", "M0,0Q1,2 3,4S5,6 7,8T9,10C1,2 3,4 5,6"},
      {"M5 inf", "M5,0"},
      {"M-inf nan", "M0,0"},
      {"", ""},
      {"xyz", "z"},  // "x" skips "y"; "z" closes
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(normalize_path_d(d), expected) << d;
}

TEST(EditPathTest, WriterSkipsUnknownLettersAndToleratesShortRecords) {
  const EditSegList segs = {{'M', {1, 2}}, {'H', {5}}, {'L', {}}, {'C', {1, 2}}, {'Z', {}}};
  EXPECT_EQ(write_path_segs(segs), "M1,2L0,0C1,2 0,0 0,0z");
}

TEST(EditPathTest, CompactFormTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"M10 20 L30 40 Z", "m10,20l20,20z"},
      {"M10 20 H15 V30", "m10,20l5,0l0,10"},
      {"m10 20 h5 v10", "m10,20l5,0l0,10"},
      {"M0 0 C1 1 2 2 3 3 S4 4 5 5 Q6 6 7 7 T8 8", "m0,0c1,1 2,2 3,3s1,1 2,2q1,1 2,2t1,1"},
      {"M10 10 A5 5 12.3456789 1 0 20 10", "m10,10a5,5 12.3456789 1 0 10,0"},
      {"M5 5 L10 5 Z M6 6 L7 6", "m5,5l5,0zm1,1l1,0"},
      {"m1 1 l2 2 z m1 1", "m1,1l2,2zm1,1"},
      {"M0.1234567 0", "m0.12346,0"},
      {"", ""},
      {"L", ""},
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(compact_path_d(d), expected) << d;
}

// Numbers whose text already is what rounding and formatting would write
// are copied; every other form must still come out rounded and formatted.
// Each text is compared with format_point_5 of the value it reads as, as a
// relative offset, as an absolute point from the origin, as an absolute
// point away from it, and as a horizontal step.
TEST(EditPathTest, CompactNumbersAreTheRoundedNumberText) {
  std::vector<std::string> texts = {"0",       "-0",       "+0",      "00",       "0.0",     "-0.0",
                                    ".5",      "-.5",      "5.",      "+5",       "+.5",     "007.25",
                                    "7.250",   "0.00001",  "-0.00001", "0.000004", "0.000005", "0.000015",
                                    "1.23456", "1.234565", "999999",  "999999.99999", "999999.999995",
                                    "1000000", "1234567.5", "-999999.5", "123456789012345", "1e3",
                                    "1E-2",    "0x10",     "12.5e1",  "3.14159265358979"};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 5000; ++i) {
    std::string t = (rng() % 3 == 0) ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 12);
    const int point = static_cast<int>(rng() % (digits + 2));
    for (int k = 0; k < digits; ++k) {
      if (k == point) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(t);
  }
  auto value = [](std::string_view t) {
    const bool neg = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    double v = 0;
    if (t.substr(0, 2) == "0x") v = 16;  // the one hexadecimal text above
    else std::from_chars(t.data(), t.data() + t.size(), v);
    return neg ? -v : v;
  };
  for (const std::string& t : texts) {
    const double v = value(t);
    const std::string pair = format_point_5(v, -v);
    const std::string neg = t[0] == '-' ? t.substr(1) : "-" + (t[0] == '+' ? t.substr(1) : t);
    EXPECT_EQ(compact_path_d("m" + t + "," + neg), "m" + pair) << t;
    EXPECT_EQ(compact_path_d("M" + t + " " + neg), "m" + pair) << t;
    EXPECT_EQ(compact_path_d("M1.5 -2 L" + t + " " + neg), "m1.5,-2l" + format_point_5(v - 1.5, -v + 2)) << t;
    EXPECT_EQ(compact_path_d("m0 0h" + t + "v" + t), "m0,0l" + format_point_5(v, 0) + "l" + format_point_5(0, v))
        << t;
  }
}

// Each offset is rounded on its own while the current point stays exact.
TEST(EditPathTest, CompactOffsetsRoundIndependently) {
  EXPECT_EQ(compact_path_d("M0.000004 0 L0.000008 0 L0.000012 0"), "m0,0l0,0l0,0");
  EXPECT_EQ(compact_path_d("M0.000006 0 L0.000012 0"), "m0.00001,0l0.00001,0");
}

TEST(EditPathTest, HelpersForOperations) {
  const EditSegList segs = parse_path_segs("M1 2 L3 4 Z L5 6");
  EXPECT_EQ(edit_seg_end(segs[1]), (Point{3, 4}));
  EXPECT_EQ(edit_seg_end(segs[2]), (Point{0, 0}));
  EXPECT_EQ(edit_seg_start(segs, 0), (Point{0, 0}));
  EXPECT_EQ(edit_seg_start(segs, 2), (Point{3, 4}));
  EXPECT_EQ(edit_seg_start(segs, 3), (Point{0, 0}));  // after a Z
  EXPECT_EQ(edit_seg_start(segs, 99), (Point{0, 0}));
  EXPECT_EQ(edit_seg_arity('C'), 6);
  EXPECT_EQ(edit_seg_arity('A'), 7);
  EXPECT_EQ(edit_seg_arity('Z'), 0);
  EXPECT_EQ(edit_seg_arity('H'), -1);
  EXPECT_EQ(edit_seg_arity('m'), -1);
}

// ---------------------------------------------------------------------------
// Properties over random paths

std::string random_path(std::mt19937& rng, int segments) {
  std::uniform_real_distribution<double> coord(-500, 500);
  std::uniform_int_distribution<int> pick(0, 15);
  const char* letters = "MLHVCSQTAZmlhvcsqtaz";
  std::string d = kb::concat("M", std::to_string(coord(rng)), " ", std::to_string(coord(rng)));
  for (int i = 0; i < segments; ++i) {
    const char c = letters[pick(rng) % 20];
    d += ' ';
    d += c;
    int n = 0;
    switch (c) {
      case 'M': case 'm': case 'L': case 'l': case 'T': case 't': n = 2; break;
      case 'H': case 'h': case 'V': case 'v': n = 1; break;
      case 'Q': case 'q': case 'S': case 's': n = 4; break;
      case 'C': case 'c': n = 6; break;
      case 'A': case 'a':
        d += std::to_string(std::fabs(coord(rng))) + " " + std::to_string(std::fabs(coord(rng))) + " 30 1 0 ";
        n = 2;
        break;
      default: break;
    }
    for (int k = 0; k < n; ++k) d += kb::concat(" ", std::to_string(coord(rng) / 7));
  }
  return d;
}

TEST(EditPathTest, NormalCompactNormalKeepsGeometry) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    const std::string d = random_path(rng, 1 + round % 40);
    const std::string normal = normalize_path_d(d);
    ASSERT_FALSE(normal.empty()) << d;
    EXPECT_EQ(normalize_path_d(normal), normal) << d;  // the normal form is a fixed point

    const EditSegList a = parse_path_segs(normal);
    const EditSegList b = parse_path_segs(compact_path_d(normal));
    ASSERT_EQ(a.size(), b.size()) << d;
    // Every compact offset is rounded on its own: drift grows by at most
    // 0.000005 per segment and axis.
    const double tol = 1e-5 * static_cast<double>(a.size() + 1);
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].cmd, b[i].cmd) << d;
      ASSERT_EQ(a[i].coords.size(), b[i].coords.size()) << d;
      for (std::size_t k = 0; k < a[i].coords.size(); ++k)
        EXPECT_NEAR(a[i].coords[k], b[i].coords[k], tol) << d << " segment " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(EditPathTest, LongAndHostileInput) {
  // A million segments: linear work, no recursion.
  std::string big = "M0 0";
  big.reserve(5 * 1000000 + 8);
  for (int i = 0; i < 1000000; ++i) big += " L1,1";
  const EditSegList segs = parse_path_segs(big);
  ASSERT_EQ(segs.size(), 1000001u);
  EXPECT_EQ(write_path_segs(segs).size(), 4u + 1000000u * 4u);
  EXPECT_EQ(compact_path_d(big).substr(0, 12), "m0,0l1,1l0,0");

  // Garbage of every byte value must not crash or hang.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) & 0xff);
  (void)normalize_path_d(junk);
  (void)compact_path_d(junk);
  EXPECT_EQ(normalize_path_d("M" + std::string(100000, '9') + " 1"), "M0,1");  // overflow: infinity
  EXPECT_EQ(normalize_path_d("M0." + std::string(100000, '0') + "1 1"), "M0,1");
  EXPECT_EQ(normalize_path_d("M1e99999999999999999999 2"), "M0,2");
  EXPECT_EQ(normalize_path_d("M1e-99999999999999999999 2"), "M0,2");
  EXPECT_EQ(normalize_path_d("M0x1p99999 2"), "M0,2");
  EXPECT_EQ(normalize_path_d("M0x1p-99999 0x1.8"), "M0,1.5");
  EXPECT_EQ(normalize_path_d("M1e308 -1e308"), "M1e+308,-1e+308");
}

// ---------------------------------------------------------------------------
// The path-form tool

std::filesystem::path path_form_tool() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "path-form";
}

// Runs the tool with a shell-quoted argument; returns stdout and sets the exit code.
std::string run_path_form(const std::string& args, int& code) {
  const std::string cmd = path_form_tool().string() + " " + args + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  if (!pipe) {
    code = -1;
    return out;
  }
  char buf[256];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  const int status = pclose(pipe);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(PathFormToolTest, NormalCompactAndErrors) {
  if (!std::filesystem::exists(path_form_tool())) GTEST_SKIP() << "path-form not built";
  int code = 0;
  EXPECT_EQ(run_path_form("'m10 20 h5 V25 z' --normal", code), "M10,20L15,20L15,25z\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run_path_form("'M10 20 L30 40 Z' --compact", code), "m10,20l20,20z\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run_path_form("'' --normal", code), "");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(run_path_form("'M0 0' --bogus", code), "");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(run_path_form("'M0 0'", code), "");
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace svgscene
