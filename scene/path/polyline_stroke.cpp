/*
 * A stroke outline is built by moving the polyline r to each side and writing the two sides as
 * path data. An open polyline gives one contour that runs out along one side, over the end cap,
 * back along the other side and over the start cap. A closed one gives two rings, which are
 * simplified first. The caps rely on offset_polyline returning one point per input point, so that
 * equal indices on both sides belong together.
 */
#include "scene/path/polyline_stroke.h"

#include <cmath>
#include <optional>
#include <utility>

#include "scene/path/shape_outline.h"
#include "util/concat.h"

namespace svgscene {

std::string point_text(Point p) { return rounded_number_text(p.x) + "," + rounded_number_text(p.y); }

std::vector<Point> offset_polyline(const std::vector<Point>& pts, bool closed, double d) {
  const std::size_t n = pts.size();
  if (d == 0 || n < 2) return pts;
  if (closed) {
    // Twice the signed area tells the orientation. The square (0,0), (10,0), (10,10), (0,10) gives
    // 200, and the normal of its first edge is (0,-1), which points outwards; a negative area
    // needs d reversed.
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % n];
      area2 += a.x * b.y - a.y * b.x;
    }
    if (area2 < 0) d = -d;
  }
  std::vector<Point> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = pts[i];
    // These are the unit normals of the edges before and after the point; an edge shorter than
    // 1e-9 has no direction and leaves its normal unset.
    std::optional<Point> in, outn;
    const bool has_prev = closed || i > 0;
    const bool has_next = closed || i + 1 < n;
    if (has_prev) {
      const Point& q = pts[(i + n - 1) % n];
      const double L = std::hypot(p.x - q.x, p.y - q.y);
      if (L >= 1e-9) in = Point{(p.y - q.y) / L, -(p.x - q.x) / L};
    }
    if (has_next) {
      const Point& q = pts[(i + 1) % n];
      const double M = std::hypot(q.x - p.x, q.y - p.y);
      if (M >= 1e-9) outn = Point{(q.y - p.y) / M, -(q.x - p.x) / M};
    }
    if (!in && !outn) {
      out.push_back(p);
      continue;
    }
    // With one normal doing duty for both, v is 2 and the point moves by exactly d.
    if (!in) in = outn;
    if (!outn) outn = in;
    // v is 1 plus the cosine of the turn, and the mitred point moves d * sqrt(2 / v): d on a
    // straight run, about 1.41 d at a right angle. Below 0.15 the tip would lie more than 3.6 d
    // away.
    const double v = 1 + (in->x * outn->x + in->y * outn->y);
    if (v < 0.15) {
      out.push_back({p.x + in->x * d, p.y + in->y * d});
    } else {
      out.push_back({p.x + (in->x + outn->x) * d / v, p.y + (in->y + outn->y) * d / v});
    }
  }
  return out;
}

std::string polyline_d(const std::vector<Point>& pts, bool closed) {
  const std::size_t n = pts.size();
  if (n < 2) return {};
  std::vector<bool> keep(n, n == 2);
  keep[0] = keep[n - 1] = true;
  if (n > 2) {
    // The spans wait on an explicit stack, so long polylines don't deepen the call stack. Their
    // order doesn't matter, since points are only flagged here and written in index order later.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
      const auto [a, b] = stack.back();
      stack.pop_back();
      if (b <= a + 1) continue;
      const Point& A = pts[a];
      const Point& B = pts[b];
      const double h = std::hypot(B.x - A.x, B.y - A.y);
      double best = -1;
      std::size_t best_j = a;
      for (std::size_t j = a + 1; j < b; ++j) {
        const Point& P = pts[j];
        // When both ends of the span coincide there is no line to measure from, so the distance to
        // A counts.
        const double dist = h < 1e-9 ? std::hypot(P.x - A.x, P.y - A.y)
                                     : std::fabs((P.x - A.x) * (B.y - A.y) - (P.y - A.y) * (B.x - A.x)) / h;
        if (dist > best) {
          best = dist;
          best_j = j;
        }
      }
      // For (0,0), (5,0.5), (10,0) the middle point is 0.5 off the chord and is dropped; at 0.7 it
      // would stay and split the span.
      if (best > 0.6) {
        keep[best_j] = true;
        stack.push_back({a, best_j});
        stack.push_back({best_j, b});
      }
    }
  }
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    out += first ? 'M' : 'L';
    out += point_text(pts[i]);
    first = false;
  }
  if (closed) out += 'Z';
  return out;
}

std::string polyline_stroke_d(const std::vector<Point>& pts, bool closed, std::string_view cap, double r) {
  // Both rings follow the input order, so the even-odd rule is what leaves the space between them
  // as the stroke.
  if (closed) return polyline_d(offset_polyline(pts, true, r), true) + polyline_d(offset_polyline(pts, true, -r), true);
  const std::size_t n = pts.size();
  if (n < 2) return {};
  const std::vector<Point> A = offset_polyline(pts, false, r);
  const std::vector<Point> B = offset_polyline(pts, false, -r);
  auto unit = [](Point from, Point to) {
    double dx = to.x - from.x, dy = to.y - from.y;
    double len = std::hypot(dx, dy);
    // Coinciding points give a zero vector, which makes a square cap at that end collapse to a
    // butt cap.
    if (len == 0) len = 1;
    return Point{dx / len, dy / len};
  };
  const Point u_end = unit(pts[n - 2], pts[n - 1]);
  const Point u_start = unit(pts[1], pts[0]);
  const std::string rt = shortest_number_text(r);
  const std::string arc = "A" + rt + "," + rt + " 0 0,1 ";
  std::string out = kb::concat("M", point_text(A[0]));
  for (std::size_t i = 1; i < n; ++i) out.append("L").append(point_text(A[i]));
  if (cap == "round") {
    out += arc + point_text(B[n - 1]);
  } else if (cap == "square") {
    // For a line ending at (10,0) along x with r = 2, the cap goes from (10,-2) over (12,-2) and
    // (12,2) to (10,2).
    out.append("L").append(point_text({A[n - 1].x + r * u_end.x, A[n - 1].y + r * u_end.y}));
    out.append("L").append(point_text({B[n - 1].x + r * u_end.x, B[n - 1].y + r * u_end.y}));
    out.append("L").append(point_text(B[n - 1]));
  } else {
    out.append("L").append(point_text(B[n - 1]));
  }
  // The last point of B is already written, so the way back starts at n - 2; testing before the
  // decrement lets the unsigned index end after 0.
  for (std::size_t i = n - 1; i-- > 0;) out.append("L").append(point_text(B[i]));
  if (cap == "round") {
    out += arc + point_text(A[0]);
  } else if (cap == "square") {
    out.append("L").append(point_text({B[0].x + r * u_start.x, B[0].y + r * u_start.y}));
    out.append("L").append(point_text({A[0].x + r * u_start.x, A[0].y + r * u_start.y}));
  }
  out += 'Z';
  return out;
}

}  // namespace svgscene
