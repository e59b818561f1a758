/*
 * A dense polyline becomes a chain of cubics that bends smoothly except at sharp corners.
 * fit_polyline cleans the points, has detect_corners find the breaks and gives each piece between
 * them to fit_smooth_polyline, which runs the cubic fitter over one FitState; without corners the
 * whole polyline is one smooth chain. Corner indices refer to the cleaned points, so cleaning must
 * come first. resample_polyline stands apart and evens out the spacing of a polyline.
 */
#include "scene/path/polyline_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace svgscene {

namespace {

// Principal direction of the points from index `from` walking forwards to
// `to` (cyclically when closed), oriented along `along`. False when the
// points have no spread.
bool principal_direction(const std::vector<Point>& p, int from, int to, bool closed, Point along, Point& out) {
  const int n = static_cast<int>(p.size());
  std::vector<Point> pts;
  // With five closed points, from 3 to 1 visits 3, 4, 0, 1. The size test below ends a walk that
  // never meets `to`.
  for (int k = from;; k = closed ? (k + 1) % n : k + 1) {
    pts.push_back(p[static_cast<std::size_t>(k)]);
    if (k == to || static_cast<int>(pts.size()) > n) break;
  }
  double cx = 0, cy = 0;
  for (const Point& q : pts) {
    cx += q.x;
    cy += q.y;
  }
  cx /= static_cast<double>(pts.size());
  cy /= static_cast<double>(pts.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& q : pts) {
    const double dx = q.x - cx, dy = q.y - cy;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  // The sum is the total squared distance from the centroid; the negated test refuses NaN as well.
  if (!(sxx + syy > 1e-9)) return false;
  // Half the angle of the covariance terms is the direction of greatest spread: (0,0), (1,1),
  // (2,2) give sxx = sxy = syy = 2, so atan2(4, 0) / 2 is 45 degrees.
  const double theta = std::atan2(2 * sxy, sxx - syy) / 2;
  out = {std::cos(theta), std::sin(theta)};
  // An axis has no sense of direction. Without this flip a straight run could look like a turn of
  // 180 degrees.
  if (out.x * along.x + out.y * along.y < 0) out = {-out.x, -out.y};
  return true;
}

}  // namespace

std::vector<Point> resample_polyline(const std::vector<Point>& points, double max_spacing, double min_spacing) {
  std::vector<Point> out;
  if (points.empty()) return out;
  const double min_eff = std::max(std::max(min_spacing, 0.0), 1e-9);
  out.push_back(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The distance is taken from the last kept point, not the previous input point, so many tiny
    // steps add up until one is kept.
    const Point q = out.back();
    const Point p = points[i];
    const double e = hypot_distance(q, p);
    const bool last = i + 1 == points.size();
    if (e <= min_eff && !last) continue;
    if (max_spacing > 0 && e > max_spacing) {
      // A step of 10 with a maximum of 3 gives ceil(3.33) = 4 parts of 2.5, hence three inserted
      // points. The cap also keeps the value within int for the cast.
      const double steps = std::min(std::ceil(e / max_spacing), 4097.0);
      const int n = static_cast<int>(steps);
      for (int k = 1; k < n; ++k) {
        const double f = static_cast<double>(k) / n;
        out.push_back({q.x + (p.x - q.x) * f, q.y + (p.y - q.y) * f});
      }
    }
    out.push_back(p);
  }
  return out;
}

std::vector<Point> clean_polyline(const std::vector<Point>& points, bool closed) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points)
    if (out.empty() || hypot_distance(out.back(), p) > 1e-9) out.push_back(p);
  if (closed)
    while (out.size() > 2 && hypot_distance(out.back(), out.front()) <= 1e-9) out.pop_back();
  return out;
}

std::vector<int> detect_corners(const std::vector<Point>& points, bool closed, double window, double angle_degrees) {
  const int n = static_cast<int>(points.size());
  std::vector<int> corners;
  if (n < 3) return corners;
  // A window of zero would end both arm walks before their first step, and no point could become a
  // corner.
  const double w = std::max(window, 1e-9);
  const double threshold = angle_degrees * kPi / 180;
  auto pt = [&points](int k) { return points[static_cast<std::size_t>(k)]; };

  struct Candidate {
    int index;
    double strength;
  };
  std::vector<Candidate> cands;
  // The ends of an open polyline have an arm on one side only, so they can't be corners.
  const int first = closed ? 0 : 1;
  const int last = closed ? n - 1 : n - 2;
  for (int i = first; i <= last; ++i) {
    // Back arm.
    int m = i;
    double lb = 0;
    for (int steps = 0; lb < w; ++steps) {
      if (!closed && m == 0) break;
      // At most n - 2 steps are taken, so the walk round a closed polyline never comes back to
      // point i.
      if (closed && steps == n - 2) break;
      const int prev = closed ? (m - 1 + n) % n : m - 1;
      lb += hypot_distance(pt(m), pt(prev));
      m = prev;
    }
    // Forward arm.
    int j = i;
    double lf = 0;
    for (int steps = 0; lf < w; ++steps) {
      if (!closed && j == n - 1) break;
      if (closed && steps == n - 2) break;
      const int next = closed ? (j + 1) % n : j + 1;
      lf += hypot_distance(pt(j), pt(next));
      j = next;
    }
    // An arm shorter than half the window says too little about direction. With a window of 8, a
    // point 3 from an open end is passed over, while one 5 away is judged on its arm of 5.
    if (lb < w / 2 || lf < w / 2 || m == i) continue;
    if (!(vec_hypot(point_sub(pt(i), pt(m))) > 1e-9)) continue;
    Point back, fwd;
    if (!principal_direction(points, m, i, closed, point_sub(pt(i), pt(m)), back)) continue;
    if (j == i || !(vec_hypot(point_sub(pt(j), pt(i))) > 1e-9)) continue;
    if (!principal_direction(points, i, j, closed, point_sub(pt(j), pt(i)), fwd)) continue;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN. The
    // angle is 0 for a straight run and 90 degrees for a square corner.
    const double angle = std::acos(std::clamp(back.x * fwd.x + back.y * fwd.y, -1.0, 1.0));
    if (angle > threshold) cands.push_back({i, angle});
  }
  if (cands.empty()) return corners;

  std::vector<double> s(static_cast<std::size_t>(n), 0.0);
  for (int k = 1; k < n; ++k)
    s[static_cast<std::size_t>(k)] = s[static_cast<std::size_t>(k - 1)] + hypot_distance(pt(k - 1), pt(k));
  const double perimeter = s.back() + hypot_distance(pt(n - 1), pt(0));
  auto separation = [&](int a, int b) {
    double d = std::fabs(s[static_cast<std::size_t>(a)] - s[static_cast<std::size_t>(b)]);
    // On a closed polyline the shorter way round counts: with a perimeter of 100, positions 5 and
    // 95 are 10 apart.
    if (closed && perimeter > 0) d = std::min(d, perimeter - d);
    return d;
  };
  // Candidates are in index order, so arc length grows along the list: only
  // the neighbours within the window on either side (cyclically when closed)
  // need to be compared.
  const std::size_t c = cands.size();
  // The index breaks ties, so two equally sharp neighbours can't drop each other.
  auto beats = [](const Candidate& l, const Candidate& k) {
    return l.strength > k.strength || (l.strength == k.strength && l.index < k.index);
  };
  auto ahead = [&](std::size_t from, std::size_t to) {  // arc length walking forwards
    double d = s[static_cast<std::size_t>(cands[to].index)] - s[static_cast<std::size_t>(cands[from].index)];
    if (d < 0) d += perimeter;
    return d;
  };
  // A candidate is compared with dropped ones too. If A beats B and B beats C, each within the
  // window of the next, only A survives, even when A and C lie farther apart than the window.
  for (std::size_t k = 0; k < c; ++k) {
    bool dropped = false;
    for (std::size_t step = 1; step < c && !dropped; ++step) {
      if (!closed && k + step >= c) break;
      const std::size_t l = (k + step) % c;
      if (ahead(k, l) > w) break;
      if (separation(cands[k].index, cands[l].index) <= w && beats(cands[l], cands[k])) dropped = true;
    }
    for (std::size_t step = 1; step < c && !dropped; ++step) {
      if (!closed && step > k) break;
      const std::size_t l = (k + c - step) % c;
      if (ahead(l, k) > w) break;
      if (separation(cands[k].index, cands[l].index) <= w && beats(cands[l], cands[k])) dropped = true;
    }
    if (!dropped) corners.push_back(cands[k].index);
  }
  return corners;
}

FitResult fit_smooth_polyline(const std::vector<Point>& points, bool closed, double tolerance) {
  FitResult result;
  result.closed = closed;
  const std::vector<Point> p = clean_polyline(points, closed);
  const std::size_t n = p.size();
  if (n < 2 || (closed && n == 2)) return result;

  FitState state;
  state.iteration_factor = 100;
  state.points = p;
  Point t1, t2;
  if (closed) {
    state.points.push_back(p[0]);
    // At the seam the chord between the two neighbours of p[0] serves as tangent, and t2 is its
    // opposite, so the loop arrives in the direction in which it leaves. If both neighbours
    // coincide, the first edge stands in.
    t1 = point_sub(p[1], p[n - 1]);
    if (vec_hypot(t1) <= 1e-9) t1 = point_sub(p[1], p[0]);
    t2 = {-t1.x, -t1.y};
  } else {
    t1 = point_sub(p[1], p[0]);
    t2 = point_sub(p[n - 2], p[n - 1]);
  }
  // The fitter measures squared distances, so a tolerance of 2 is passed as 4, and max_error is
  // turned back with a square root below. A negative tolerance counts as 0.
  const double tol = std::max(tolerance, 0.0) * std::max(tolerance, 0.0);
  state.nodes.push_back(FitNode{state.points[0], {0, 0}, {0, 0}});
  const std::vector<Point>& w = state.points;
  const std::size_t count = w.size();
  const std::size_t last = count - 1;

  // A closed chain starts and ends at the same point, so its chord has no length; it is split near
  // half its arc length. A square of side 10 has running lengths 0, 10, 20, 30, 40 and splits at
  // index 2.
  if (closed && count > 4) {
    std::vector<double> c(count, 0.0);
    for (std::size_t k = 1; k < count; ++k) c[k] = c[k - 1] + hypot_distance(w[k - 1], w[k]);
    const double total = c[last];
    std::size_t k = last / 2;
    if (total != 0) {
      for (std::size_t q = 1; q < last; ++q) {
        if (c[q] >= total / 2) {
          k = q;
          break;
        }
      }
    }
    k = std::clamp<std::size_t>(k, 1, count - 2);
    Point g = point_sub(w[k + 1], w[k - 1]);
    if (vec_hypot(g) <= 1e-9) g = point_sub(w[k], w[k - 1]);
    // Both halves use the same direction g at the split, once reversed, which keeps the join
    // smooth.
    fit_cubic_range(state, 0, k, 0, tol, t1, {-g.x, -g.y});
    fit_cubic_range(state, k, last, 0, tol, g, t2);
  } else {
    fit_cubic_range(state, 0, last, 0, tol, t1, t2);
  }

  result.cubics = fit_nodes_to_cubics(state.nodes);
  if (!result.cubics.empty()) {
    result.ok = true;
    result.max_error = std::sqrt(state.max_error);
    if (closed) result.cubics.back().p3 = result.cubics.front().p0;
  }
  return result;
}

FitResult fit_polyline(const std::vector<Point>& points, bool closed, double tolerance, double angle_degrees) {
  FitResult result;
  result.closed = closed;
  const std::vector<Point> p = clean_polyline(points, closed);
  const int n = static_cast<int>(p.size());
  if (n < 2 || (closed && n < 3)) return result;

  // A tolerance of 2 gives a window of 16, so each arm must be at least 8 long.
  const std::vector<int> corners = detect_corners(p, closed, std::max(8 * tolerance, 1e-9), angle_degrees);
  if (corners.empty()) return fit_smooth_polyline(p, closed, tolerance);

  std::vector<Point> work;
  std::vector<int> breaks;
  if (closed) {
    // The loop is rotated to start and end at its first corner, so no piece crosses the seam. Ten
    // points with corners 3 and 7 become eleven points with breaks 0, 4 and 10.
    const int f = corners.front();
    work.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) work.push_back(p[static_cast<std::size_t>((f + k) % n)]);
    breaks.push_back(0);
    for (const int c : corners) {
      const int pos = ((c - f) % n + n) % n;
      if (pos > 0 && pos < n) breaks.push_back(pos);
    }
    breaks.push_back(n);
  } else {
    work = p;
    breaks.push_back(0);
    for (const int c : corners)
      if (c > 0 && c < n - 1) breaks.push_back(c);
    breaks.push_back(n - 1);
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    const int from = breaks[b], to = breaks[b + 1];
    if (from >= to) continue;
    // The piece includes both of its break points. Neighbouring pieces share the corner but take
    // their end tangents from their own points, which keeps the corner sharp.
    const std::vector<Point> piece(work.begin() + from, work.begin() + to + 1);
    const FitResult part = fit_smooth_polyline(piece, false, tolerance);
    if (!part.ok) continue;
    result.cubics.insert(result.cubics.end(), part.cubics.begin(), part.cubics.end());
    result.max_error = std::max(result.max_error, part.max_error);
  }
  if (result.cubics.empty()) return result;
  result.ok = true;
  // Copying the first start point over the last end removes any rounding gap.
  if (closed) result.cubics.back().p3 = result.cubics.front().p0;
  return result;
}

}  // namespace svgscene
