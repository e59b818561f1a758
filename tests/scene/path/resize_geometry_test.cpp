/*
 * Checks how scaling a node about a fixed point is baked into its attributes, and what becomes of
 * strokes, patterns and content that cannot take it. The tests parse markup into a Doc, edit it
 * through a Transaction and read attributes back by id. scale_node sorts node ids into a rewritten
 * and a fallback list, and the undo test hands the rewritten one on to scale_stroke_widths. Two
 * flags are shared by the whole process, so the test that flips them sets them back.
 */
#include "scene/path/resize_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/path/number_format.h"
#include "tests/scene/path/rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// sx and sy are the factors and (ax, ay) is the point that stays put. Attributes not named in
// expected are not checked.
struct ScaleCase {
  const char* name;
  const char* inner;  // the scaled element has id "m"
  double sx, sy, ax, ay;
  std::vector<std::pair<const char*, const char*>> expected;  // attribute, value ("-" absent)
};

TEST(ResizeGeometry, BakesTheScaleIntoGeometry) {
  // A coordinate v becomes a + (v - a) * s, while lengths take only the magnitude of s. Mirrored
  // rect: 10..30 maps to -30..-10, so x is the new left edge -30 and width stays 20. Path about
  // (5, 10) by 2 and 3: x 10 becomes 15 and the arc end 30,30 becomes 55,70, but the relative l5,5
  // ignores the anchor and becomes 10,15. A missing position counts as 0 and is written out; a
  // missing size stays missing.
  const ScaleCase cases[] = {
      {"rect", R"x(<rect id="m" x="10" y="10" width="20" height="5"/>)x", 2, 2, 0, 0,
       {{"x", "20"}, {"y", "20"}, {"width", "40"}, {"height", "10"}}},
      {"mirrored rect keeps x at its left edge", R"x(<rect id="m" x="10" width="20"/>)x", -1, 1, 0, 0,
       {{"x", "-30"}, {"width", "20"}, {"y", "0"}, {"height", "-"}}},
      {"corner radii stay", R"x(<rect id="m" x="0" width="4" height="4" rx="3"/>)x", 2, 2, 0, 0, {{"rx", "3"}}},
      {"image", R"x(<image id="m" x="1" y="1" width="2" height="2"/>)x", 3, -1, 1, 1,
       {{"x", "1"}, {"y", "-1"}, {"width", "6"}, {"height", "2"}}},
      {"circle takes the smaller factor", R"x(<circle id="m" r="10"/>)x", 2, 3, 0, 0, {{"r", "20"}}},
      {"mirrored circle", R"x(<circle id="m" r="10"/>)x", -1, 1, 0, 0, {{"r", "10"}}},
      // Magnitudes are compared: a mirror must not make its axis the smaller.
      {"mirrored circle compares magnitudes", R"x(<circle id="m" r="10"/>)x", -3, 2, 0, 0, {{"r", "20"}}},
      {"unmirrored twin", R"x(<circle id="m" r="10"/>)x", 3, 2, 0, 0, {{"r", "20"}}},
      {"circle without centre about an anchor", R"x(<circle id="m" r="1"/>)x", 2, 2, 10, 10,
       {{"cx", "-10"}, {"cy", "-10"}, {"r", "2"}}},
      {"circle without radius gets none", R"x(<circle id="m" cx="1"/>)x", 2, 2, 0, 0, {{"cx", "2"}, {"r", "-"}}},
      {"ellipse", R"x(<ellipse id="m" rx="10" ry="5"/>)x", 2, 3, 0, 0, {{"rx", "20"}, {"ry", "15"}}},
      {"ellipse without radii", R"x(<ellipse id="m" cx="1"/>)x", -2, 3, 0, 0, {{"cx", "-2"}, {"rx", "-"}, {"ry", "-"}}},
      {"line", R"x(<line id="m" x1="1" y1="1" x2="3" y2="5"/>)x", 2, 0.5, 1, 1,
       {{"x1", "1"}, {"y1", "1"}, {"x2", "5"}, {"y2", "3"}}},
      {"polygon", R"x(<polygon id="m" points="0,0 10,0 10,10"/>)x", 2, 3, 0, 0, {{"points", "0,0 20,0 20,30 "}}},
      {"path", R"x(<path id="m" d="M10,10 l5,5 A5,5 0 0 1 30,30"/>)x", 2, 3, 5, 10,
       {{"d", "M15,10 l10,15 A10,15 0 0 1 55,70 "}}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document per row keeps one row's edits out of the next.
    Doc doc(svg(c.inner));
    Transaction tx(doc.scene(), "Resize");
    const RewriteResult r = scale_node(doc.root(), tx, doc.nid("m"), c.sx, c.sy, c.ax, c.ay);
    EXPECT_EQ(r.rewritten, std::vector<std::uint64_t>{doc.nid("m")});
    EXPECT_TRUE(r.fallback.empty());
    for (const auto& [name, value] : c.expected) {
      // Read before the commit, so edits made through the transaction must already show in the
      // scene.
      const auto actual = doc.attr("m", name);
      // The string_view makes this compare characters; two const char pointers would compare
      // addresses.
      if (std::string_view(value) == "-") {
        EXPECT_FALSE(actual.has_value()) << name;
      } else {
        EXPECT_EQ(actual.value_or("<absent>"), value) << name;
      }
    }
    tx.commit();
  }
}

TEST(ResizeGeometry, TransformedOrUnsupportedContentFallsBack) {
  struct Case {
    const char* name;
    const char* inner;
    std::vector<const char*> rewritten;
    std::vector<const char*> fallback;
  };
  // Both lists are compared in order. A group with a transform puts its children and then itself
  // into fallback, giving a, b, m. A plain group is in neither list and its children are judged
  // one by one, so a is rewritten while t and n are left over. A clipped child makes the whole
  // group m fall back.
  const Case cases[] = {
      {"identity transform attribute still counts", R"x(<rect id="m" transform="translate(0,0)"/>)x", {}, {"m"}},
      {"empty transform attribute still counts", R"x(<rect id="m" transform=""/>)x", {}, {"m"}},
      {"group with a transform", R"x(<g id="m" transform="scale(2)"><rect id="a"/><circle id="b" r="1"/></g>)x", {},
       {"a", "b", "m"}},
      {"text", R"x(<text id="m">t</text>)x", {}, {"m"}},
      {"use", R"x(<use id="m"/>)x", {}, {"m"}},
      {"unreadable path", R"x(<path id="m" d="L"/>)x", {}, {"m"}},
      {"empty points", R"x(<polyline id="m" points=""/>)x", {}, {"m"}},
      {"group mixes", R"x(<g id="m"><rect id="a"/><text id="t"/><g id="n"/></g>)x", {"a"}, {"t", "n"}},
      {"clipped", R"x(<clipPath id="c"/><g id="m"><rect id="a" clip-path="url(#c)"/></g>)x", {}, {"m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(svg(c.inner));
    const std::string original = doc.text();
    Transaction tx(doc.scene(), "Resize");
    const RewriteResult r = scale_node(doc.root(), tx, doc.nid("m"), 2, 2, 0, 0);
    std::vector<std::uint64_t> rw, fb;
    for (const char* id : c.rewritten) rw.push_back(doc.nid(id));
    for (const char* id : c.fallback) fb.push_back(doc.nid(id));
    EXPECT_EQ(r.rewritten, rw);
    EXPECT_EQ(r.fallback, fb);
    // With nothing rewritten the markup must stay the same byte for byte. The mixed group is
    // exempt because its rect is scaled.
    if (rw.empty()) {
      EXPECT_EQ(doc.text(), original);
    }
    tx.rollback();
  }
  // An id that is not in the document comes back in fallback instead of being dropped.
  Doc doc(svg(""));
  Transaction tx(doc.scene(), "Resize");
  EXPECT_EQ(scale_node(doc.root(), tx, 12345, 2, 2, 0, 0).fallback, std::vector<std::uint64_t>{12345});
}

TEST(ResizeGeometry, StrokeWidths) {
  // Each element stands for one rule. With factor 2, a has a stroke but no width, so the default 1
  // becomes 2; b paints no stroke and gets nothing; c goes from 3 to 6 even without a stroke of
  // its own; d opts out through vector-effect and stays 2.
  Doc doc(svg(R"x(<rect id="a" stroke="#000"/><rect id="b" stroke="none"/><rect id="c" stroke-width="3"/>)x"
              R"x(<rect id="d" stroke="red" stroke-width="2" vector-effect="non-scaling-stroke"/>)x"
              R"x(<g stroke="red"><rect id="e"/></g><rect id="f" style="stroke:red"/><rect id="g" stroke="red" stroke-width="x"/>)x"));
  std::vector<std::uint64_t> ids;
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) ids.push_back(doc.nid(id));
  {
    Transaction tx(doc.scene(), "Resize");
    // A factor this close to 1, and below one that is not finite, must leave no pending record at
    // all.
    scale_stroke_widths(doc.root(), tx, ids, 1.0000005);
    EXPECT_TRUE(tx.pending().empty());
    scale_stroke_widths(doc.root(), tx, ids, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(tx.pending().empty());
    tx.rollback();
  }
  Transaction tx(doc.scene(), "Resize");
  scale_stroke_widths(doc.root(), tx, ids, 2);
  EXPECT_EQ(doc.attr("a", "stroke-width"), "2");
  EXPECT_EQ(doc.attr("b", "stroke-width"), std::nullopt);
  EXPECT_EQ(doc.attr("c", "stroke-width"), "6");
  EXPECT_EQ(doc.attr("d", "stroke-width"), "2");
  EXPECT_EQ(doc.attr("e", "stroke-width"), std::nullopt);  // inherited strokes do not count
  EXPECT_EQ(doc.attr("f", "stroke-width"), std::nullopt);  // nor styles
  EXPECT_EQ(doc.attr("g", "stroke-width"), "2");            // unreadable width counts as 1
  tx.commit();
}

TEST(ResizeGeometry, UserSpacePatternsAreTransformedOnce) {
  Doc doc(svg(R"x(<pattern id="p" patternUnits="userSpaceOnUse" patternTransform="translate(1,0)"/>)x"
              R"x(<pattern id="q"/><rect id="a" fill="url(#p)"/><rect id="b" fill="url(#p)"/><rect id="c" fill="url(#q)"/>)x"));
  const Mat3 r = resize_matrix(2, 2, 0, 0);
  Transaction tx(doc.scene(), "Resize");
  // Rects a and b share pattern p, which must take the matrix once. Scale 2 placed in front of
  // translate(1,0) gives matrix(2,0,0,2,2,0); a second pass would give matrix(4,0,0,4,4,0).
  // Pattern q has no patternUnits, so its tile is relative to the bounding box and is left alone.
  transform_user_space_patterns(doc.root(), tx, {doc.nid("a"), doc.nid("b"), doc.nid("c")}, r);
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(2,0,0,2,2,0)");
  EXPECT_EQ(doc.attr("q", "patternTransform"), std::nullopt);
  // The transaction already holds records here, so the identity call is checked by an unchanged
  // count, not by an empty list.
  const std::size_t records = tx.pending().size();
  transform_user_space_patterns(doc.root(), tx, {doc.nid("a")}, Mat3{});  // identity: nothing
  EXPECT_EQ(tx.pending().size(), records);
  tx.commit();
  EXPECT_EQ(find_pattern_by_id(doc.root(), "a"), nullptr);  // only pattern elements match
}

TEST(ResizeGeometry, ProcessWideFlags) {
  EXPECT_TRUE(scale_strokes_enabled());
  EXPECT_FALSE(transform_pattern_tiles_enabled());
  set_scale_strokes(false);
  set_transform_pattern_tiles(true);
  EXPECT_FALSE(scale_strokes_enabled());
  EXPECT_TRUE(transform_pattern_tiles_enabled());
  // The flags outlive this test, and later ones in the same process would see them. The checks
  // above are EXPECTs, so a failure still gets as far as this reset.
  set_scale_strokes(true);
  set_transform_pattern_tiles(false);
}

TEST(ResizeGeometry, ResizeThenUndoGivesTheOriginalBytes) {
  // Spellings such as 1.0 and the spaced path data would be lost by reformatting, so they show
  // whether undo brings back the old text and not just equal numbers.
  Doc doc(svg(R"x(<g id="g"><rect x="1.0" y="2" width="3" height="4" stroke="red"/><circle r="2"/>)x"
              R"x(<path d="m 0 0 h 10"/><text>x</text></g>)x"));
  const std::string original = doc.text();
  Transaction tx(doc.scene(), "Resize");
  const RewriteResult r = scale_node(doc.root(), tx, doc.nid("g"), 1.5, -2, 3, 4);
  // sqrt(3) is the geometric mean of the factor magnitudes, sqrt(1.5 * 2).
  scale_stroke_widths(doc.root(), tx, r.rewritten, std::sqrt(3.0));
  tx.commit();
  EXPECT_NE(doc.text(), original);
  // One undo must revert geometry and stroke widths together, since both went into one
  // transaction.
  doc.scene().undo();
  EXPECT_EQ(doc.text(), original);
}

}  // namespace
}  // namespace svgscene
