#pragma once
// Small shape builders and checks shared by the geometry tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "gfx/path.h"
#include "gfx/path_flatten.h"

namespace gfx::testing {

inline Path RectPath(double l, double t, double r, double b, PathDirection dir = PathDirection::cw) {
  Path p;
  p.addRect(Rect::MakeLTRB(l, t, r, b), dir);
  return p;
}

inline Path CirclePath(double cx, double cy, double r) {
  Path p;
  p.addCircle(cx, cy, r);
  return p;
}

// Five-pointed star drawn as one self-intersecting contour (every second
// point): its centre pentagon has winding 2, so it is filled under nonzero
// and empty under even-odd.
inline Path StarPath(double cx, double cy, double r, PathFillType fill) {
  Path p(fill);
  for (int i = 0; i < 5; ++i) {
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
    if (i == 0) p.moveTo(q); else p.lineTo(q);
  }
  p.close();
  return p;
}

// Square with a square hole; both contours wound the same way, so the hole
// is a hole only under even-odd.
inline Path SquareWithHole(PathFillType fill) {
  Path p(fill);
  p.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  p.addRect(Rect::MakeLTRB(25, 25, 75, 75));
  return p;
}

// Compares `result` against a predicate by sampling a grid whose points stay
// off the integer and half-integer coordinates the test shapes use. Points
// within `margin` of a boundary of the predicate are the caller's business:
// the predicate gets the point and decides.
inline void ExpectCoverage(const Path& result, const Rect& area, double step,
                           const std::function<bool(Point)>& expected, const char* what) {
  int mismatches = 0;
  Point first{};
  for (double y = area.top + 0.3719; y < area.bottom; y += step) {
    for (double x = area.left + 0.2917; x < area.right; x += step) {
      const Point p{x, y};
      if (PathContains(result, p) != expected(p)) {
        if (mismatches++ == 0) first = p;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << what << ": first mismatch at " << first.x << "," << first.y
                           << "\nresult: " << result.dump();
}

}  // namespace gfx::testing
