// The path-edit model: reading and writing raw segments, grips and handle
// lines, resolved geometry and moving one anchor.
#include <gtest/gtest.h>

#include "canvas/pathedit/raw_segs.h"
#include "canvas/view_internal.h"
#include "scene/core/number_text.h"
#include "util/concat.h"

namespace canvas {
namespace {

std::string letters(const std::vector<RawSeg>& segs) {
  std::string out;
  for (const RawSeg& s : segs) out += s.cmd;
  return out;
}

std::string grips_text(const std::vector<PEGrip>& grips) {
  std::string out;
  for (const PEGrip& g : grips) {
    if (!out.empty()) out += ' ';
    out += g.ctrl ? kb::concat("h", std::to_string(g.seg), ".", std::to_string(g.num))
                  : kb::concat("a", std::to_string(g.seg));
  }
  return out;
}

TEST(RawSegRead, TokenizerRules) {
  struct Case {
    const char* d;
    const char* letters;
    const char* written;  // writeRawSegs of what was read
  };
  const Case cases[] = {
      {"", "", ""},
      {"M 5 5", "M", "M 5 5"},
      {"M 1 1 L 2 2 3 3", "MLL", "M 1 1 L 2 2 L 3 3"},
      {"m 1 1 2 2", "ml", "m 1 1 l 2 2"},
      {"M 1 1 L 2 x 3", "M", "M 1 1"},  // the malformed number ends reading
      {"M0,0C10,0 20,10 20,20", "MC", "M 0 0 C 10 0 20 10 20 20"},
      {"M 0 0 A 5 5 0 1 0 10 10", "MA", "M 0 0 A 5 5 0 1 0 10 10"},
      {"M 0 0 A 5 5 0 7 -2 10 10 L 1 1", "M", "M 0 0"},  // a flag other than 0 or 1 ends reading
      {"M 0 0 A5 5 0 1010 10", "MA", "M 0 0 A 5 5 0 1 0 10 10"},  // flags need no separators
      {"M 0 0 L 1 1 Z 5 5 L 2 2", "MLZL", "M 0 0 L 1 1 Z L 2 2"},     // numbers after Z are skipped
      {"M 0 0 X1 L 2 2", "ML", "M 0 0 L 2 2"},                      // an unknown letter takes one more character
      {"M 0 0 H 5 V 6 h 1 v 1 z", "MHVhvz", "M 0 0 H 5 V 6 h 1 v 1 z"},
      {"M.5-.5l1e1,2", "Ml", "M 0.5 -0.5 l 10 2"},
      {"M 1 2 C 1 2 3", "M", "M 1 2"},  // a partly read segment is dropped
  };
  for (const Case& c : cases) {
    const std::vector<RawSeg> segs = parseRawSegs(c.d);
    EXPECT_EQ(letters(segs), c.letters) << c.d;
    EXPECT_EQ(writeRawSegs(segs), c.written) << c.d;
  }
}

TEST(RawSegRead, ArcFlagsRoundTripUnchanged) {
  const std::string d = "M 0 0 A 5 5 0 1 0 10 10";
  const std::vector<RawSeg> segs = parseRawSegs(d);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[1].v[3], 1);
  EXPECT_EQ(segs[1].v[4], 0);
  EXPECT_EQ(writeRawSegs(segs), d);
}

TEST(RawSegGrips, AnchorsHandlesAndClosingAnchors) {
  struct Case {
    const char* d;
    const char* grips;
  };
  const Case cases[] = {
      {"", ""},
      {"M 5 5", "a0"},
      // The closing anchor on the start stands for the M.
      {"M 0 0 L 10 0 L 10 10 L 0 0 Z", "a1 a2 a3"},
      // The last drawing segment ends elsewhere: the M keeps its anchor.
      {"M 0 0 L 10 0 L 10 10 Z", "a0 a1 a2"},
      {"M0,0C10,0 20,10 20,20", "a0 a1 h1.1 h1.2"},
      // Only cubics have handle grips.
      {"M 0 0 Q 5 5 10 0 S 20 5 30 0 T 40 0 A 5 5 0 0 1 50 0", "a0 a1 a2 a3 a4"},
      // Two subpaths, the second closed on its start.
      {"M 0 0 L 5 0 M 10 10 l 5 0 l -5 0 z", "a0 a1 a3 a4"},
  };
  for (const Case& c : cases) {
    std::vector<PEGrip> grips;
    std::vector<PELine> lines;
    buildPEGrips(parseRawSegs(c.d), grips, lines);
    EXPECT_EQ(grips_text(grips), c.grips) << c.d;
  }
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  buildPEGrips(parseRawSegs("M0,0C10,0 20,10 20,20"), grips, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (PELine{10, 0, 0, 0}));
  EXPECT_EQ(lines[1], (PELine{20, 10, 20, 20}));
}

TEST(RawSegGeometry, ResolvesRelativeAndShorthands) {
  const auto g = rawSegGeometry(parseRawSegs("m 10 10 l 5 0 h 5 v 5 c 1 1 2 2 3 3 s 4 0 5 5 z"));
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(g[1].endX, 15);
  EXPECT_EQ(g[2].endX, 20);
  EXPECT_EQ(g[2].endY, 10);
  EXPECT_EQ(g[3].endY, 15);
  EXPECT_TRUE(g[4].cubic);
  EXPECT_EQ(g[4].c1x, 21);
  EXPECT_EQ(g[4].endX, 23);
  EXPECT_FALSE(g[5].cubic);
  EXPECT_EQ(g[5].c2x, 27);  // S keeps its explicit control point as the second one
  EXPECT_EQ(g[5].endY, 23);
  EXPECT_EQ(g[6].endX, 10);  // Z ends at the subpath start
  EXPECT_EQ(g[6].endY, 10);
}

struct MoveCase {
  const char* d;
  int anchor;
  double dx, dy;
  const char* after;  // absolute anchors "x,y" of every segment after the move
};

std::string anchors_text(const std::vector<RawSeg>& segs) {
  std::string out;
  for (const RawSegGeom& g : rawSegGeometry(segs)) {
    if (!out.empty()) out += ' ';
    out += svgscene::format_number(g.endX) + "," + svgscene::format_number(g.endY);
  }
  return out;
}

TEST(RawSegMove, OnlyTheAnchorAndWhatHangsOnIt) {
  const MoveCase cases[] = {
      // Moving anchor 3 of a path closed on its start moves the M too.
      {"M 0 0 L 10 0 L 10 10 L 0 0 Z", 3, 2, 3, "2,3 10,0 10,10 2,3 2,3"},
      // Relative data: the next anchor stays where it was.
      {"m 0 0 l 10 0 l 0 10", 1, 5, 0, "0,0 15,0 10,10"},
      // An H anchor moves only horizontally, a V anchor only vertically.
      {"M 0 0 H 10 V 10", 1, 4, 4, "0,0 14,0 14,10"},
      {"M 0 0 H 10 V 10", 2, 4, 4, "0,0 10,0 10,14"},
      // Outside the list: nothing.
      {"M 0 0 L 1 1", 5, 4, 4, "0,0 1,1"},
  };
  for (const MoveCase& c : cases) {
    std::vector<RawSeg> segs = parseRawSegs(c.d);
    moveRawAnchor(segs, c.anchor, c.dx, c.dy);
    EXPECT_EQ(anchors_text(segs), c.after) << c.d << " anchor " << c.anchor;
  }
  // h stays H once resolved.
  std::vector<RawSeg> rel = parseRawSegs("m 0 0 h 10 v 10");
  moveRawAnchor(rel, 2, 1, 1);
  EXPECT_EQ(letters(rel), "MHV");
}

TEST(RawSegMove, HandlesTravelWithTheirAnchor) {
  std::vector<RawSeg> segs = parseRawSegs("M 0 0 C 0 5 5 10 10 10 C 15 10 20 5 20 0");
  moveRawAnchor(segs, 1, 1, 2);
  EXPECT_EQ(writeRawSegs(segs), "M 0 0 C 0 5 6 12 11 12 C 16 12 20 5 20 0");
  EXPECT_EQ(closingAnchorPartner(parseRawSegs("M 0 0 L 5 0 L 0 0 Z"), 2), 0);
  EXPECT_EQ(closingAnchorPartner(parseRawSegs("M 0 0 L 5 0 L 1 0 Z"), 2), -1);
}

TEST(RawSegMisc, KeepAnchorsTranslateAndInverse) {
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  buildPEGrips(parseRawSegs("M0,0C10,0 20,10 20,20 L 5 5"), grips, lines);
  EXPECT_EQ(keepAnchorSegs({2, 7, 0, 2, 1}, grips), (std::vector<std::int32_t>{2, 0, 1}));
  std::vector<RawSeg> segs = parseRawSegs("M 1 1 l 2 2 H 5 v 1");
  translateRawSegs(segs, 10, 20);
  EXPECT_EQ(writeRawSegs(segs), "M 11 21 l 2 2 H 15 v 1");
  // A transform that cannot be inverted has the identity as its inverse.
  EXPECT_EQ(inverse_or_identity(svgscene::Mat3{0, 0, 0, 0, 5, 5}), svgscene::Mat3{});
}

TEST(RawSegPointTransform, RotatingAnAnchorTurnsOnlyItsHandles) {
  // A cubic ending at (10, 0) with its incoming handle at (5, 0), followed by
  // a cubic leaving with its handle at (15, 0). 90 degrees about the anchor.
  const std::vector<RawSeg> segs = parseRawSegs("M 0 0 C 0 0 5 0 10 0 C 15 0 20 0 20 0");
  const svgscene::Mat3 L = svgscene::rotation_about(90, 10, 0);
  const std::vector<RawSeg> out = transformSelectedAnchors(segs, {1}, L);
  const auto g = rawSegGeometry(out);
  EXPECT_NEAR(g[1].endX, 10, 1e-9);
  EXPECT_NEAR(g[1].endY, 0, 1e-9);
  EXPECT_NEAR(g[1].c2x, 10, 1e-9);
  EXPECT_NEAR(g[1].c2y, -5, 1e-9);
  EXPECT_NEAR(g[2].c1x, 10, 1e-9);
  EXPECT_NEAR(g[2].c1y, 5, 1e-9);
  EXPECT_EQ(g[0].endX, 0);
  // A closing anchor takes the M along.
  const auto closed = rawSegGeometry(
      transformSelectedAnchors(parseRawSegs("M 0 0 L 10 0 L 0 0 Z"), {2}, svgscene::Mat3{1, 0, 0, 1, 3, 4}));
  EXPECT_EQ(closed[0].endX, 3);
  EXPECT_EQ(closed[0].endY, 4);
}

TEST(RawSegSymmetry, MirrorImagesWithinFiveUnitsAndADegree) {
  EXPECT_TRUE(handlesSymmetric(parseRawSegs("M 0 0 C 0 0 5 0 10 0 C 15 0 20 0 20 0"), 1, 2));
  EXPECT_TRUE(handlesSymmetric(parseRawSegs("M 0 0 C 0 0 5 0 10 0 C 19 0 20 0 20 0"), 2, 1));
  EXPECT_FALSE(handlesSymmetric(parseRawSegs("M 0 0 C 0 0 5 0 10 0 C 21 0 20 0 20 0"), 1, 2)) << "11 vs 5";
  EXPECT_FALSE(handlesSymmetric(parseRawSegs("M 0 0 C 0 0 5 0 10 0 C 15 1 20 0 20 0"), 1, 2)) << "11 degrees off";
  EXPECT_FALSE(handlesSymmetric(parseRawSegs("M 0 0 C 0 0 5 0 10 0 L 20 0"), 1, 2)) << "no cubic after";
}

}  // namespace
}  // namespace canvas
