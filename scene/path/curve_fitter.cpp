/*
 * Turns a run of samples into a chain of cubics by fitting, refining and, where needed, splitting.
 * The entry function removes repeated points, puts one seed node in a FitState and hands over the
 * whole run. The recursive fitter then only appends nodes, always completing the open out handle
 * of the last one, so runs must be processed from left to right. Finished nodes are converted to
 * absolute control points, which the text writer prints as path data.
 */
#include "scene/path/curve_fitter.h"

#include <algorithm>
#include <cmath>

#include "scene/path/coord_format.h"

namespace svgscene {

namespace {

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
Point operator-(Point a) { return {-a.x, -a.y}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double length(Point a) { return std::sqrt(dot(a, a)); }

// `v` scaled to length `len`; zero when v has length 0.
Point scaled_to(Point v, double len) {
  const double l = length(v);
  if (l == 0) return {0, 0};
  return (len / l) * v;
}

// A zero vector stays zero, so a missing tangent adds nothing to the sums of the fit and its
// handle ends up with length 0.
Point unit(Point v) {
  const double l = length(v);
  if (l == 0) return {0, 0};
  return (1.0 / l) * v;
}

struct Bezier {
  Point q0, q1, q2, q3;

  Point at(double u) const {
    const double v = 1 - u;
    const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
    return b0 * q0 + b1 * q1 + b2 * q2 + b3 * q3;
  }
  Point d1(double u) const {
    const double v = 1 - u;
    return 3 * (v * v) * (q1 - q0) + 6 * (u * v) * (q2 - q1) + 3 * (u * u) * (q3 - q2);
  }
  Point d2(double u) const {
    return 6 * (1 - u) * (q2 - 2 * q1 + q0) + 6 * u * (q3 - 2 * q2 + q1);
  }
};

constexpr int kMaxSplitDepth = 95;
constexpr int kMaxPasses = 5;

// Straight pieces from first to last, each a cubic with handles at the thirds.
void emit_straight(FitState& st, std::size_t first, std::size_t last) {
  // Every sample becomes an anchor here. From (0,0) to (3,0) the handles are (1,0) and (-1,0).
  for (std::size_t i = first; i < last; ++i) {
    const Point a = st.points[i];
    const Point b = st.points[i + 1];
    st.nodes.back().out = (1.0 / 3.0) * (b - a);
    st.nodes.push_back({b, (1.0 / 3.0) * (a - b), {0, 0}});
  }
}

}  // namespace

void fit_cubic_range(FitState& st, std::size_t first, std::size_t last, int depth, double tolerance,
                     Point t1, Point t2) {
  if (first >= last || last >= st.points.size() || st.nodes.empty()) return;
  const std::vector<Point>& pts = st.points;
  const std::size_t n = last - first + 1;
  const Point p0 = pts[first];
  const Point pn = pts[last];

  // Two samples leave no interior point to measure, so the handles simply take a third of the
  // chord length along the given tangents.
  if (n == 2) {
    const double len = length(pn - p0) / 3;
    st.nodes.back().out = scaled_to(t1, len);
    st.nodes.push_back({pn, scaled_to(t2, len), {0, 0}});
    return;
  }

  // Chord-length parameters.
  std::vector<double> u(n, 0.0);
  for (std::size_t k = 1; k < n; ++k) u[k] = u[k - 1] + length(pts[first + k] - pts[first + k - 1]);
  // Samples at 0, 1 and 4 along a line get 0, 0.25 and 1. A run of total length 0 keeps all zeros,
  // which avoids dividing by 0.
  if (u[n - 1] != 0)
    for (std::size_t k = 1; k < n; ++k) u[k] /= u[n - 1];

  // An error from tolerance up to this threshold is worth refining; a larger one splits at once.
  // Without a positive factor, tolerance 4 gives 16, while 0.25 gives 0.25 and so leaves no room
  // for refinement.
  double threshold =
      st.iteration_factor > 0 ? tolerance * st.iteration_factor : std::max(tolerance, tolerance * tolerance);
  bool increasing = true;
  std::size_t split = first + 1;
  Bezier q{};
  double worst = 0;
  bool accept = false;

  for (int pass = 0;;) {
    const Point u1 = unit(t1);
    const Point u2 = unit(t2);

    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double t = u[k], v = 1 - t;
      const double b0 = v * v * v, b1 = 3 * t * v * v, b2 = 3 * t * t * v, b3 = t * t * t;
      const Point a1 = b1 * u1;
      const Point a2 = b2 * u2;
      // With the end points fixed, only the two handle lengths are unknown. d is what the handles
      // must still contribute at this sample.
      const Point d = pts[first + k] - (b0 + b1) * p0 - (b2 + b3) * pn;
      c11 += dot(a1, a1);
      c12 += dot(a1, a2);
      c22 += dot(a2, a2);
      x1 += dot(a1, d);
      x2 += dot(a2, d);
    }
    double alpha1 = 0, alpha2 = 0;
    const double det = c11 * c22 - c12 * c12;
    // The 2x2 system is singular, for example, with one interior sample and parallel tangents.
    // Both lengths are then taken as equal and solved from one equation.
    if (std::fabs(det) > 1e-12) {
      alpha1 = (x1 * c22 - x2 * c12) / det;
      alpha2 = (c11 * x2 - c12 * x1) / det;
    } else if (std::fabs(c11 + c12) > 1e-12) {
      alpha1 = alpha2 = x1 / (c11 + c12);
    } else if (std::fabs(c22 + c12) > 1e-12) {
      alpha1 = alpha2 = x2 / (c22 + c12);
    }

    // Degenerate or overshooting handles: fall back to a third of the chord.
    const Point chord = pn - p0;
    const double s = length(chord);
    const double eps = 1e-12 * s;
    // On a chord of length 10, handles reaching 6 and 5 inwards give 60 + 50 > 100, so both become
    // 10/3. When the ends coincide, s is 0 and positive lengths are kept.
    if (alpha1 < eps || alpha2 < eps || dot(alpha1 * u1, chord) - dot(alpha2 * u2, chord) > s * s)
      alpha1 = alpha2 = s / 3;

    q = {p0, p0 + alpha1 * u1, pn + alpha2 * u2, pn};

    // Largest squared distance at the interior samples; ties go to the later.
    worst = -1;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      const Point diff = q.at(u[k]) - pts[first + k];
      const double e = dot(diff, diff);
      if (e >= worst) {
        worst = e;
        split = first + k;
      }
    }

    if (worst < tolerance && increasing) {
      accept = true;
      break;
    }
    if (worst >= threshold) break;

    // One Newton step moves each parameter towards the nearest point of the curve. The end
    // parameters stay put because their diff is zero.
    for (std::size_t k = 0; k < n; ++k) {
      const Point diff = q.at(u[k]) - pts[first + k];
      const Point d1 = q.d1(u[k]);
      const double den = dot(d1, d1) + dot(diff, q.d2(u[k]));
      if (std::fabs(den) >= 1e-6) u[k] -= dot(diff, d1) / den;
    }
    // Parameters out of order would let a curve that doubles back pass as a good fit, so
    // acceptance requires them to rise strictly.
    increasing = true;
    for (std::size_t k = 0; k + 1 < n; ++k)
      if (!(u[k + 1] > u[k])) {
        increasing = false;
        break;
      }
    if (++pass == kMaxPasses) break;
    // From here on, a pass that does not lower the worst error ends the refinement.
    threshold = worst;
  }

  if (accept) {
    st.nodes.back().out = q.q1 - q.q0;
    st.nodes.push_back({q.q3, q.q2 - q.q3, {0, 0}});
    st.max_error = std::max(st.max_error, worst);
    return;
  }

  if (depth <= kMaxSplitDepth && first < split && split < last) {
    // Both halves share the line through the neighbours of the split sample, so the joint is
    // smooth. With neighbours (1,0) and (3,2), c is (-2,-2) for the left half and -c is (2,2) for
    // the right.
    const Point c = pts[split - 1] - pts[split + 1];
    // The left half must come first: it appends the node at split whose out handle the right half
    // fills in.
    fit_cubic_range(st, first, split, depth + 1, tolerance, t1, c);
    fit_cubic_range(st, split, last, depth + 1, tolerance, -c, t2);
    return;
  }
  emit_straight(st, first, last);
}

std::vector<Cubic> fit_nodes_to_cubics(const std::vector<FitNode>& nodes) {
  std::vector<Cubic> out;
  if (nodes.size() < 2) return out;
  out.reserve(nodes.size() - 1);
  for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
    const FitNode& a = nodes[k];
    const FitNode& b = nodes[k + 1];
    out.push_back({a.p, a.p + a.out, b.p + b.in, b.p});
  }
  return out;
}

std::vector<Cubic> fit_points_to_cubics(const std::vector<Point>& points, double tolerance) {
  FitState st;
  st.iteration_factor = -1;
  st.points.reserve(points.size());
  for (const Point& p : points) {
    // Only neighbours are compared, so a stroke may return to an earlier point. Repeated
    // neighbours would share a parameter and fail the strict order check after a Newton step.
    if (!st.points.empty() && st.points.back().x == p.x && st.points.back().y == p.y) continue;
    st.points.push_back(p);
  }
  const std::size_t n = st.points.size();
  if (n < 2) return {};
  st.nodes.push_back({st.points[0], {0, 0}, {0, 0}});
  const double tol = tolerance > 0 ? tolerance : 1e-9;
  fit_cubic_range(st, 0, n - 1, 0, tol, st.points[1] - st.points[0], st.points[n - 2] - st.points[n - 1]);
  return fit_nodes_to_cubics(st.nodes);
}

std::string pencil_path_d(const std::vector<Point>& points, double tolerance) {
  const std::vector<Cubic> cubics = fit_points_to_cubics(points, tolerance);
  if (cubics.empty()) return {};
  auto point_text = [](std::string& out, Point p) {
    out += format_rounded_number(p.x);
    out += ',';
    out += format_rounded_number(p.y);
  };
  std::string d = "M";
  point_text(d, cubics.front().p0);
  // Each curve starts where the previous one ended, so only the first p0 is written. Points (0,0)
  // and (3,0) give control points (1,0) and (2,0).
  for (const Cubic& c : cubics) {
    d += " C";
    point_text(d, c.p1);
    d += ' ';
    point_text(d, c.p2);
    d += ' ';
    point_text(d, c.p3);
  }
  return d;
}

}  // namespace svgscene
