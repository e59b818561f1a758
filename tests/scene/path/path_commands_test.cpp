#include "scene/path/path_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace svgscene {
namespace {

struct WriteCase {
  const char* in;
  const char* out;
};

TEST(PathCommands, ReadsAndWritesBackInTheWrittenForm) {
  const WriteCase cases[] = {
      {"M0 0L10 10 20,0z", "M0,0 L10,10 L20,0 z"},          // implicit L after M, z lower case
      {"m1,1 2,2", "m1,1 l2,2 "},                          // implicit l after m, trailing blank
      {"A5,5 0 1110,10", "A5,5 0 1 1 10,10 "},             // flags without separators
      {"M0-5.5.5 1", "M0,-5.5 L0.5,1 "},                        // sign and point start numbers
      {"M 1e2 0 Z", "M100,0 z"},
      {"M0,0 h10 v10 H0 V5 z", "M0,0 h10 v10 H0 V5 z"},
      {"M0,0 C1 2 3 4 5 6 S7 8 9 10 Q1 1 2 2 T3 3", "M0,0 C1,2 3,4 5,6 S7,8 9,10 Q1,1 2,2 T3,3 "},
      {"M0,0 a1 1 0 0 0 2 2 c1 1 1 1 1 1 s1 1 1 1 q1 1 1 1 t1 1",
       "M0,0 a1,1 0 0 0 2,2 c1,1 1,1 1,1 s1,1 1,1 q1,1 1,1 t1,1 "},
      {" \t\nM1,1 ,, 2 2\r\n", "M1,1 L2,2 "},
      {"M0 0 A5 5 30 1 0 +4 4", "M0,0 A5,5 30 1 0 4,4 "},
  };
  for (const WriteCase& c : cases) {
    const PathCommandList list = parse_path_commands(c.in);
    ASSERT_TRUE(list.ok) << c.in;
    EXPECT_EQ(write_path_commands(list.commands), c.out) << c.in;
  }
}

TEST(PathCommands, KeepsRawNumbersAndCodes) {
  const PathCommandList list = parse_path_commands("m10,20 l-1e1 .5");
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.commands.size(), 2u);
  EXPECT_EQ(list.commands[0].command, kPathMoveRel);
  EXPECT_EQ(list.commands[1].command, kPathLineRel);
  EXPECT_EQ(list.commands[1].coords, (std::vector<double>{-10, 0.5}));
}

TEST(PathCommands, FailuresDiscardEverything) {
  const char* bad[] = {
      "",               // nothing
      " , \t",          // separators only
      "M0,0 L10,10 z 5",  // a number after z
      "M0,0 Z5",
      "5 5 L1,1",       // a number before any command
      "M0,0 K1,1",      // unknown letter
      "M1e",            // "e" is not a command
      "M0,0 L10",       // a missing number
      "M0 0 A5 5 0 1",  // missing flag
      "M0 0 A5 5 0 x 1 2 2",
      "M0 0 A5 5 0 2 0 4 4",    // a flag that is not 0 or 1
      "M0 0 a25 25 0 -1 0 25 -25",
      "M0 0 L.",        // a lone point is not a number
      "M0 0 L1e999 0",  // beyond the double range
      "M0 0 Linf 0",
      "M0x10 0",
  };
  for (const char* d : bad) {
    const PathCommandList list = parse_path_commands(d);
    EXPECT_FALSE(list.ok) << d;
    EXPECT_TRUE(list.commands.empty()) << d;
    EXPECT_EQ(translate_path_d(d, 1, 1), "") << d;
    EXPECT_EQ(scale_path_d(d, Mat3{2, 0, 0, 2, 0, 0}), "") << d;
  }
}

TEST(PathCommands, ArcFlagReader) {
  std::string_view s = " ,1";
  std::size_t pos = 0;
  double v = -1;
  ASSERT_TRUE(read_arc_flag(s, pos, v));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(pos, 3u);
  s = "10";  // only the one character is the flag
  pos = 0;
  ASSERT_TRUE(read_arc_flag(s, pos, v));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(pos, 1u);
  pos = 0;
  EXPECT_FALSE(read_arc_flag("  ", pos, v));
  for (std::string_view other : {"2", "-1", "+1", ".5", "nan"}) {
    pos = 0;
    EXPECT_FALSE(read_arc_flag(other, pos, v)) << other;
  }
}

TEST(PathCommands, Translate) {
  const WriteCase cases[] = {
      {"M0,0 h10 v10 H0 z", "M5,5 h10 v10 H5 z"},
      {"M0,0 V3 H4", "M5,5 V8 H9 "},
      {"M0,0 C1,1 2,2 3,3 S4,4 5,5", "M5,5 C6,6 7,7 8,8 S9,9 10,10 "},
      {"M0,0 A5,6 30 1 0 10,0", "M5,5 A5,6 30 1 0 15,5 "},  // radii, rotation and flags stay
      {"l1,1", "l6,6 "},                                        // a relative first command is shifted
  };
  for (const WriteCase& c : cases) EXPECT_EQ(translate_path_d(c.in, 5, 5), c.out) << c.in;
  // Nothing separates z from the next letter.
  EXPECT_EQ(translate_path_d("m10,10 l5,5 z m1,1 l1,1", 2, 3), "m12,13 l5,5 zm1,1 l1,1 ");
  // Repeated numbers are written with their command's letter (a moveto's
  // repetitions as linetos).
  const WriteCase repeated[] = {
      {"M0,0 10,10 20,20", "M5,5 L15,15 L25,25 "},
      {"m1,1 2,2", "m6,6 l2,2 "},
      {"M0 0L1 1 2 2", "M5,5 L6,6 L7,7 "},
  };
  for (const WriteCase& c : repeated) EXPECT_EQ(translate_path_d(c.in, 5, 5), c.out) << c.in;
  // Data in error anywhere gives nothing, as reading it whole does.
  for (const char* bad : {"", "  ", "M0,0 L5", "M0,0 X1,1", "1,2", "z 1,1", "M0,0 z 1,1", "M0,0 L1,1e999"}) {
    EXPECT_FALSE(parse_path_commands(bad).ok) << bad;
    EXPECT_EQ(translate_path_d(bad, 5, 5), "") << bad;
  }
}

TEST(PathCommands, Scale) {
  const Mat3 m{2, 0, 0, 3, -10, -20};
  EXPECT_EQ(scale_path_d("M10,10 L20,20", m), "M10,10 L30,40 ");
  EXPECT_EQ(scale_path_d("M10,10 l5,5", m), "M10,10 l10,15 ");
  EXPECT_EQ(scale_path_d("M0,0 H5 v5", m), "M-10,-20 H0 v15 ");
  // A mirror inverts the sweep; the radius keeps the factor's sign.
  EXPECT_EQ(scale_path_d("M0,0 A5,5 0 0 1 10,0", Mat3{-1, 0, 0, 1, 0, 0}), "M0,0 A-5,5 0 0 0 -10,0 ");
  EXPECT_EQ(scale_path_d("M0,0 a5,5 0 1 0 10,0", Mat3{2, 0, 0, 3, 1, 1}), "M1,1 a10,15 0 1 0 20,0 ");
  // Mirrors on both axes keep the direction of travel.
  EXPECT_EQ(scale_path_d("M0,0 A5,5 0 0 1 10,0", Mat3{-1, 0, 0, -1, 0, 0}), "M0,0 A-5,-5 0 0 1 -10,0 ");
}

TEST(PathCommands, WritesShortestExactNumbers) {
  EXPECT_EQ(translate_path_d("M0.1,0 L1,1", 0.2, 0), "M0.30000000000000004,0 L1.2,1 ");
  EXPECT_EQ(translate_path_d("M0,0", 0, 0), "M0,0 ");
}

}  // namespace
}  // namespace svgscene
