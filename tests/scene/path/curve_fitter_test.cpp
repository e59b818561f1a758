#include "scene/path/curve_fitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace svgscene {
namespace {

Point bezier_at(const Cubic& c, double t) {
  const double v = 1 - t;
  const double b0 = v * v * v, b1 = 3 * t * v * v, b2 = 3 * t * t * v, b3 = t * t * t;
  return {b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x,
          b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y};
}

// Largest distance from the samples to the chain, measured against a fine
// flattening of each cubic.
double max_sample_distance(const std::vector<Point>& samples, const std::vector<Cubic>& chain) {
  std::vector<Point> flat;
  for (const Cubic& c : chain)
    for (int i = 0; i <= 400; ++i) flat.push_back(bezier_at(c, i / 400.0));
  double worst = 0;
  for (const Point& s : samples) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
      const Point a = flat[i], b = flat[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((s.x - a.x) * dx + (s.y - a.y) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, point_distance(s, {a.x + t * dx, a.y + t * dy}));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

void expect_chain_continuous(const std::vector<Cubic>& chain) {
  for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_EQ(chain[i].p0, chain[i - 1].p3) << i;
}

TEST(CurveFitterTest, TwoPointsGiveThirdsAlongTheTangents) {
  const auto chain = fit_points_to_cubics({{0, 0}, {9, 0}}, 1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].p1, (Point{3, 0}));
  EXPECT_EQ(chain[0].p2, (Point{6, 0}));
  EXPECT_EQ(pencil_path_d({{0, 0}, {9, 0}}, 2.5), "M0,0 C3,0 6,0 9,0");

  // Tangents of any length are scaled to a third of the chord; zero tangents
  // leave the handles on the anchors.
  FitState st;
  st.points = {{0, 0}, {0, 6}};
  st.nodes = {{{0, 0}, {0, 0}, {0, 0}}};
  fit_cubic_range(st, 0, 1, 0, 1, {10, 0}, {0, 0});
  ASSERT_EQ(st.nodes.size(), 2u);
  EXPECT_EQ(st.nodes[0].out, (Point{2, 0}));
  EXPECT_EQ(st.nodes[1].in, (Point{0, 0}));
  EXPECT_EQ(st.nodes[1].p, (Point{0, 6}));
  EXPECT_EQ(st.nodes[1].out, (Point{0, 0}));
}

TEST(CurveFitterTest, CollinearEvenPointsAreOneCubic) {
  std::vector<Point> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back({i * 1.0, 0});
  FitState st;
  st.points = pts;
  st.nodes = {{pts[0], {0, 0}, {0, 0}}};
  fit_cubic_range(st, 0, pts.size() - 1, 0, 0.01, {1, 0}, {-1, 0});
  ASSERT_EQ(st.nodes.size(), 2u);
  EXPECT_LT(st.max_error, 1e-12);
  EXPECT_EQ(pencil_path_d(pts, 0.01), "M0,0 C3.333,0 6.667,0 10,0");
}

TEST(CurveFitterTest, QuarterCircleIsOneCubicFullCircleSplits) {
  // Radius 10: a single cubic strays about 0.003 from the circle, well inside
  // the tolerance of 0.01 squared units (0.1 units).
  std::vector<Point> quarter, full;
  for (int i = 0; i <= 90; ++i) {
    const double a = i * kPi / 180;
    quarter.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  for (int i = 0; i <= 360; ++i) {
    const double a = i * kPi / 180;
    full.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  const auto q = fit_points_to_cubics(quarter, 0.01);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_LT(max_sample_distance(quarter, q), 0.1);

  const auto f = fit_points_to_cubics(full, 0.01);
  EXPECT_GE(f.size(), 2u);
  expect_chain_continuous(f);
  EXPECT_LT(max_sample_distance(full, f), 0.1);
}

// Below a tolerance of 1 the default iteration threshold equals the
// tolerance, so a first pass that misses splits at once; a positive iteration
// factor lets Newton-Raphson steps improve the parameters first.
TEST(CurveFitterTest, IterationFactorAllowsNewtonSteps) {
  std::vector<Point> quarter;
  for (int i = 0; i <= 90; ++i) {
    const double a = i * kPi / 180;
    quarter.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  auto fit = [&](double factor) {
    FitState st;
    st.iteration_factor = factor;
    st.points = quarter;
    st.nodes = {{quarter[0], {0, 0}, {0, 0}}};
    fit_cubic_range(st, 0, quarter.size() - 1, 0, 0.01, {0, 1}, {1, 0});
    return st;
  };
  const FitState plain = fit(-1);
  EXPECT_GT(plain.nodes.size(), 2u);
  const FitState iterated = fit(1000);
  ASSERT_EQ(iterated.nodes.size(), 2u);
  EXPECT_LT(iterated.max_error, 0.01);
  EXPECT_GT(iterated.max_error, 0);
  EXPECT_LT(max_sample_distance(quarter, fit_nodes_to_cubics(iterated.nodes)), 0.1);
}

TEST(CurveFitterTest, ZigzagSplitsAtItsCorners) {
  std::vector<Point> pts;
  for (int i = 0; i <= 12; ++i) pts.push_back({i * 10.0, (i % 2) ? 10.0 : 0.0});
  const auto chain = fit_points_to_cubics(pts, 0.25);
  EXPECT_GE(chain.size(), 6u);
  expect_chain_continuous(chain);
  EXPECT_EQ(chain.front().p0, pts.front());
  EXPECT_EQ(chain.back().p3, pts.back());
  // Every sample point is an anchor or lies on the chain within the tolerance.
  EXPECT_LT(max_sample_distance(pts, chain), 0.5 + 1e-9);
}

TEST(CurveFitterTest, DuplicatesAndTooFewPoints) {
  EXPECT_TRUE(fit_points_to_cubics({}, 1).empty());
  EXPECT_TRUE(fit_points_to_cubics({{1, 1}}, 1).empty());
  EXPECT_TRUE(fit_points_to_cubics({{1, 1}, {1, 1}, {1, 1}}, 1).empty());
  EXPECT_EQ(pencil_path_d({{3, 4}, {3, 4}}, 2.5), "");
  EXPECT_EQ(pencil_path_d({}, 2.5), "");
  // Consecutive repeats are dropped; the stroke then has two points.
  EXPECT_EQ(pencil_path_d({{0, 0}, {0, 0}, {9, 0}, {9, 0}}, 2.5), "M0,0 C3,0 6,0 9,0");
  // Repeats that are not consecutive stay: out and back is one looping cubic
  // whose middle reaches the turning point.
  const auto loop = fit_points_to_cubics({{0, 0}, {9, 0}, {0, 0}}, 1e-6);
  ASSERT_EQ(loop.size(), 1u);
  EXPECT_EQ(loop[0].p3, (Point{0, 0}));
  EXPECT_NEAR(bezier_at(loop[0], 0.5).x, 9, 1e-9);
}

TEST(CurveFitterTest, NonPositiveToleranceAndBadNumbers) {
  std::vector<Point> pts;
  for (int i = 0; i <= 20; ++i) pts.push_back({i * 1.0, std::sin(i * 0.7) * 5});
  for (double tol : {0.0, -3.0, std::nan("")}) {
    const auto chain = fit_points_to_cubics(pts, tol);
    ASSERT_FALSE(chain.empty());
    expect_chain_continuous(chain);
    EXPECT_LT(max_sample_distance(pts, chain), 1e-3);
  }
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Point> bad = {{0, 0}, {std::nan(""), 1}, {2, inf}, {3, 3}, {-inf, 4}, {5, 5}};
  (void)fit_points_to_cubics(bad, 1);  // terminates, no crash
  const std::string d = pencil_path_d(bad, 1);
  EXPECT_EQ(d.substr(0, 4), "M0,0");
}

TEST(CurveFitterTest, PreconditionsAreChecked) {
  FitState st;
  st.points = {{0, 0}, {1, 1}};
  fit_cubic_range(st, 0, 1, 0, 1, {1, 0}, {-1, 0});  // no open node
  EXPECT_TRUE(st.nodes.empty());
  st.nodes = {{{0, 0}, {0, 0}, {0, 0}}};
  fit_cubic_range(st, 1, 1, 0, 1, {1, 0}, {-1, 0});
  fit_cubic_range(st, 0, 5, 0, 1, {1, 0}, {-1, 0});
  EXPECT_EQ(st.nodes.size(), 1u);
}

TEST(CurveFitterTest, NoisyLongStrokeStaysBounded) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> jitter(-3, 3);
  std::vector<Point> pts;
  for (int i = 0; i < 20000; ++i) pts.push_back({i * 0.5 + jitter(rng), jitter(rng)});
  const auto chain = fit_points_to_cubics(pts, 0.01);
  ASSERT_FALSE(chain.empty());
  expect_chain_continuous(chain);
  EXPECT_EQ(chain.back().p3, pts.back());
}

}  // namespace
}  // namespace svgscene
