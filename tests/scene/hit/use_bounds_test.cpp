#include "scene/hit/use_bounds.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/scene/hit/hit_test_util.h"

namespace svgscene {
namespace {

using hit_test::Doc;
using hit_test::svg;

Rect box_of(const Doc& doc, const char* use) {
  const hit::IdMap ids = hit::collect_ids(doc.root());
  return hit::use_bounds(doc.el(use), ids, 0);
}

TEST(UseBounds, SymbolFittingAndPlainTargets) {
  struct Case {
    const char* name;
    const char* symbol_attrs;  // on <symbol id="s"> holding a rect filling 0 0 10 10
    const char* use_attrs;     // on <use id="u" href="#s">
    Rect expected;
  };
  const Case cases[] = {
      {"meet centres", R"x(viewBox="0 0 10 10")x", R"x(width="100" height="50")x", {25, 0, 75, 50}},
      {"slice", R"x(viewBox="0 0 10 10" preserveAspectRatio="xMinYMin slice")x", R"x(width="100" height="50")x",
       {0, 0, 100, 100}},
      {"none", R"x(viewBox="0 0 10 10" preserveAspectRatio="none")x", R"x(width="100" height="50")x", {0, 0, 100, 50}},
      {"lower-case alignment is mid", R"x(viewBox="0 0 10 10" preserveAspectRatio="xminymin")x",
       R"x(width="100" height="50")x", {25, 0, 75, 50}},
      {"defer is skipped", R"x(viewBox="0 0 10 10" preserveAspectRatio="defer xMaxYMax meet")x",
       R"x(width="100" height="50")x", {50, 0, 100, 50}},
      {"size from the symbol", R"x(viewBox="0 0 10 10" width="20" height="20")x", R"x(x="1")x", {1, 0, 21, 20}},
      {"no viewport: only moved", R"x(viewBox="0 0 10 10")x", R"x(x="3" y="4")x", {3, 4, 13, 14}},
      {"three numbers: invalid", R"x(viewBox="0,0,10")x", R"x(width="100" height="50")x", {0, 0, 10, 10}},
      {"zero width: invalid", R"x(viewBox="0 0 0 10")x", R"x(width="100" height="50")x", {0, 0, 10, 10}},
      {"viewBox origin", R"x(viewBox="5 5 10 10")x", R"x(width="10" height="10")x", {-5, -5, 5, 5}},
      {"target transform is not used", R"x(viewBox="0 0 10 10" transform="scale(9)")x", R"x(width="10" height="10")x",
       {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(svg(std::string("<symbol id=\"s\" ") + c.symbol_attrs +
                "><rect width=\"10\" height=\"10\"/></symbol><use id=\"u\" href=\"#s\" " + c.use_attrs + "/>"));
    EXPECT_EQ(box_of(doc, "u"), c.expected);
  }
}

TEST(UseBounds, FixtureReferences) {
  const Doc doc = Doc::fixture("use_symbol.svg");
  EXPECT_EQ(box_of(doc, "u1"), (Rect{10, 20, 15, 25}));
  EXPECT_EQ(box_of(doc, "u2"), (Rect{125, 0, 175, 50}));
  EXPECT_EQ(box_of(doc, "u3"), (Rect{10, 120, 15, 125}));  // a use of a use
  EXPECT_TRUE(box_of(doc, "u4").empty());                   // text has no path data
  EXPECT_TRUE(box_of(doc, "u6").empty());                   // nothing to refer to
  EXPECT_EQ(box_of(doc, "u7"), (Rect{50, 50, 55, 55}));     // no "#", own transform not applied
  // The cycle contributes nothing once it comes back to the group it is in.
  EXPECT_EQ(box_of(doc, "u5"), (Rect{300, 0, 301, 1}));
}

TEST(UseBounds, FirstIdInDocumentOrderWins) {
  Doc doc(svg(R"x(<defs><rect id="t" width="1" height="1"/></defs><rect id="t" width="9" height="9"/><use id="u" href="#t"/>)x"));
  const hit::IdMap ids = hit::collect_ids(doc.root());
  EXPECT_EQ(ids.at("t")->tag, ElementKind::rect);
  EXPECT_EQ(box_of(doc, "u"), (Rect{0, 0, 1, 1}));
}

// Groups where each level shows the one below ten times; `back` adds to every
// level a reference back to the top group (a cycle).
std::string fan_out(int levels, bool back) {
  std::string inner = R"x(<defs><g id="g0"><rect width="1" height="1"/></g>)x";
  for (int k = 1; k <= levels; ++k) {
    inner += "<g id=\"g" + std::to_string(k) + "\">";
    for (int i = 0; i < 10; ++i) {
      inner += "<use href=\"#g" + std::to_string(k - 1) + "\" x=\"" + std::to_string(i) + "\"/>";
    }
    if (back) inner += "<use href=\"#g" + std::to_string(levels) + "\" x=\"1000\"/>";
    inner += "</g>";
  }
  inner += "</defs><use id=\"top\" href=\"#g" + std::to_string(levels) + "\"/>";
  return svg(inner);
}

// Bounded by depth alone these would take 10^10 and more element visits; the
// walk must finish at once.
TEST(UseBounds, FanOutDoesNotExplode) {
  {
    Doc doc(fan_out(10, false));  // the deepest level the depth limits reach
    EXPECT_EQ(box_of(doc, "top"), (Rect{0, 0, 91, 1}));
  }
  {
    Doc doc(fan_out(15, false));  // the rectangles lie beyond the depth limits
    EXPECT_TRUE(box_of(doc, "top").empty());
  }
  {
    Doc doc(fan_out(10, true));
    EXPECT_EQ(box_of(doc, "top"), (Rect{0, 0, 91, 1}));
  }
}

// One walk serves many top-level uses (the hit index shares it). Where a
// cycle cuts a box depends on the targets being expanded around it, so a box
// kept on one path must not be reused on another: the boxes are the same
// whichever use is asked first.
TEST(UseBounds, SharedWalkGivesTheSameBoxesInEveryOrder) {
  // u1 reaches B (inside P > P2 > Q) with only P expanded; u2 reaches B at
  // the same depth through w with w and Q expanded. B shows R, whose use back
  // to P is cut on the first path and not on the second.
  Doc doc(svg(R"x(<defs>
      <g id="P"><g id="P2"><g id="Q"><use id="B" href="#R"/></g></g><rect x="100" width="1" height="1"/></g>
      <g id="R"><rect width="1" height="1"/><use href="#P" y="50"/></g>
      <use id="w" href="#Q"/>
    </defs>
    <use id="u1" href="#P"/><use id="u2" href="#w"/>)x"));
  const hit::IdMap ids = hit::collect_ids(doc.root());
  hit::UseBoundsWalk fresh1(ids), fresh2(ids);
  const Rect alone1 = fresh1.top_use_bounds(doc.el("u1"));
  const Rect alone2 = fresh2.top_use_bounds(doc.el("u2"));
  hit::UseBoundsWalk forward(ids), backward(ids);
  const Rect f1 = forward.top_use_bounds(doc.el("u1"));
  const Rect f2 = forward.top_use_bounds(doc.el("u2"));
  const Rect b2 = backward.top_use_bounds(doc.el("u2"));
  const Rect b1 = backward.top_use_bounds(doc.el("u1"));
  EXPECT_EQ(f1, alone1);
  EXPECT_EQ(b1, alone1);
  EXPECT_EQ(f2, alone2);
  EXPECT_EQ(b2, alone2);
  EXPECT_EQ(alone2.xmax, 101);  // the second path takes P's content in through R
}

TEST(UseBounds, BudgetStopsTheWalk) {
  std::string inner = "<defs><g id=\"big\">";
  for (int i = 0; i < 100; ++i) inner += "<rect x=\"" + std::to_string(i) + "\" width=\"1\" height=\"1\"/>";
  inner += "</g></defs><use id=\"u\" href=\"#big\"/>";
  Doc doc(svg(inner));
  const hit::IdMap ids = hit::collect_ids(doc.root());
  hit::UseBoundsWalk small(ids, 10);
  const Rect partial = small.top_use_bounds(doc.el("u"));
  EXPECT_TRUE(small.budget_exhausted());
  EXPECT_LT(partial.xmax, 99);
  hit::UseBoundsWalk full(ids);
  EXPECT_EQ(full.top_use_bounds(doc.el("u")), (Rect{0, 0, 100, 1}));
  EXPECT_FALSE(full.budget_exhausted());
}

TEST(UseBounds, SelfReferenceEnds) {
  Doc doc(svg(R"x(<use id="u" href="#u" x="1"/><g id="g"><use id="v" href="#g"/></g>)x"));
  EXPECT_TRUE(box_of(doc, "u").empty());
  EXPECT_TRUE(box_of(doc, "v").empty());
}

TEST(UseBounds, ViewBoxParsing) {
  double vb[4];
  EXPECT_TRUE(hit::parse_view_box(" 1,2 ,3\t4 trailing", vb));
  EXPECT_EQ(vb[0], 1);
  EXPECT_EQ(vb[3], 4);
  EXPECT_TRUE(hit::parse_view_box("-1-2 3e1 .5", vb));
  EXPECT_EQ(vb[1], -2);
  EXPECT_EQ(vb[2], 30);
  EXPECT_FALSE(hit::parse_view_box("0 0 10", vb));
  EXPECT_FALSE(hit::parse_view_box("0 0 10 -1", vb));
  EXPECT_FALSE(hit::parse_view_box("0 0 a 1", vb));
}

}  // namespace
}  // namespace svgscene
