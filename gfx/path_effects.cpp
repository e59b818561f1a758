/*
 * Turns a source path into a new one by trimming it, rounding its corners, roughening it, hatching
 * its inside or stamping a second path along it. Trimming, roughening and stamping walk the
 * contours by arc length through ContourMeasureIter; corner rounding reads the stored verbs, and
 * hatching works on flattened polylines. Each effect checks its parameters first, builds its
 * result in a local Path and moves that into dst as the last step, so a false return leaves *dst
 * as it was. No state is kept between calls, and roughening draws its randomness from a
 * caller-supplied seed.
 */
#include "gfx/path_effects.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gfx/contour_measure.h"
#include "gfx/path_flatten.h"

namespace gfx {

namespace {

// Guards against parameters that would produce absurd amounts of geometry.
constexpr double kMaxPieces = 1e6;

// Keeps the measures in a list because trimming needs the summed length of the whole path before
// it can place a range on any single contour.
std::vector<std::shared_ptr<ContourMeasure>> measureAll(const Path& src, double* total) {
  std::vector<std::shared_ptr<ContourMeasure>> out;
  ContourMeasureIter it(src);
  *total = 0;
  while (auto m = it.next()) {
    *total += m->length();
    out.push_back(std::move(m));
  }
  return out;
}

// Quarter turn from +x towards +y that keeps the length: (1, 0) becomes (0, 1).
Point effectLeftNormal(Point d) { return {-d.y, d.x}; }

}  // namespace

// ---------------------------------------------------------------------------
// Trim
// ---------------------------------------------------------------------------
bool TrimPath(const Path& src, double start, double stop, bool inverted, Path* dst) {
  if (!dst || src.isEmpty() || !std::isfinite(start) || !std::isfinite(stop)) return false;
  start = std::clamp(start, 0.0, 1.0);
  stop = std::clamp(stop, 0.0, 1.0);
  // Two values beyond the same end clamp to the same number, so a range such as 1.2 to 1.5 is
  // rejected here.
  if (!(start < stop)) return false;
  double total = 0;
  const auto measures = measureAll(src, &total);
  if (!(total > 0) || !std::isfinite(total)) return false;
  Path out;
  // Treats the contours as laid end to end, with a and b as distances along that chain. For
  // lengths 30 and 70, keep(20, 50) takes 20..30 of the first contour and 0..20 of the second. A
  // contour outside the range gets s >= e and adds nothing.
  auto keep = [&](double a, double b) {
    double offset = 0;
    for (const auto& m : measures) {
      const double s = std::max(a - offset, 0.0);
      const double e = std::min(b - offset, m->length());
      if (s < e) m->getSegment(s, e, &out, true);
      offset += m->length();
    }
  };
  if (!inverted) {
    keep(start * total, stop * total);
  } else {
    keep(0, start * total);
    keep(stop * total, total);
  }
  *dst = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------
// Corner rounding
// ---------------------------------------------------------------------------
bool CornerPath(const Path& src, double radius, Path* dst) {
  if (!dst || src.isEmpty() || !(radius > 0) || !std::isfinite(radius)) return false;
  struct Seg {
    PathVerb verb;
    Point pts[4];
    double weight;
  };
  Path out(src.getFillType());
  std::vector<Seg> segs;
  Point start{};
  // Segments are buffered until the contour ends, because rounding a corner needs the following
  // segment and, on a closed contour, the last corner needs the first one.
  auto flush = [&](bool closed) {
    if (segs.empty()) {
      out.moveTo(start);
      if (closed) out.close();
      return;
    }
    // pts[0] is the segment's start, so the number of points the verb stores is also the index of
    // its end point.
    const Point last = segs.back().pts[PathVerbPointCount(segs.back().verb)];
    // Makes the implied closing edge a real line, so that the corners at both of its ends can be
    // rounded too.
    if (closed && last != start) segs.push_back({PathVerb::line, {last, start, {}, {}}, 1});
    const size_t m = segs.size();
    auto isLine = [&](size_t i) { return segs[i].verb == PathVerb::line; };
    auto len = [&](size_t i) { return Point::Distance(segs[i].pts[0], segs[i].pts[1]); };
    auto dir = [&](size_t i) { return (segs[i].pts[1] - segs[i].pts[0]).normalized(); };
    // Corner between segment i and the next one (wrapping when closed).
    auto rounded = [&](size_t i) {
      if (!closed && i + 1 >= m) return false;
      const size_t j = (i + 1) % m;
      return m > 1 && isLine(i) && isLine(j);
    };
    // Taking at most half the line keeps the cuts from its two ends from crossing: with length 10
    // and radius 8, each end gives up 5 and they meet in the middle.
    auto step = [&](size_t i) { return std::min(radius, len(i) / 2); };
    Point first = segs[0].pts[0];
    // The last corner's quad ends a step into the first segment, so the contour has to begin there
    // as well. A square from (0,0) with side 10 and radius 2 starts at (2,0).
    if (closed && rounded(m - 1)) first = first + dir(0) * step(0);
    out.moveTo(first);
    for (size_t i = 0; i < m; ++i) {
      const Seg& s = segs[i];
      switch (s.verb) {
        case PathVerb::line:
          if (rounded(i)) {
            const size_t j = (i + 1) % m;
            out.lineTo(s.pts[1] - dir(i) * step(i));
            out.quadTo(s.pts[1], segs[j].pts[0] + dir(j) * step(j));
          } else {
            out.lineTo(s.pts[1]);
          }
          break;
        case PathVerb::quad: out.quadTo(s.pts[1], s.pts[2]); break;
        case PathVerb::conic: out.conicTo(s.pts[1], s.pts[2], s.weight); break;
        case PathVerb::cubic: out.cubicTo(s.pts[1], s.pts[2], s.pts[3]); break;
        default: break;
      }
    }
    if (closed) out.close();
    segs.clear();
  };
  Path::Iter it(src);
  Point pts[4];
  bool open = false;
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    if (v == PathVerb::move) {
      if (open) flush(false);
      start = pts[0];
      open = true;
      continue;
    }
    if (v == PathVerb::close) {
      if (open) flush(true);
      open = false;
      continue;
    }
    if (v == PathVerb::line && pts[0] == pts[1]) continue;  // no direction to round
    segs.push_back({v, {pts[0], pts[1], pts[2], pts[3]}, it.conicWeight()});
  }
  if (open) flush(false);
  *dst = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------
// Discrete (roughen)
// ---------------------------------------------------------------------------
bool DiscretePath(const Path& src, double segLength, double deviation, uint32_t seedAssist, Path* dst) {
  if (!dst || src.isEmpty() || !(segLength > 1.0 / 4096) || !std::isfinite(segLength) ||
      !std::isfinite(deviation))
    return false;
  Path out(src.getFillType());
  ContourMeasureIter iter(src);
  while (auto m = iter.next()) {
    const double length = m->length();
    if (length < segLength * 2) {
      // Too short to roughen: keep as is.
      m->getSegment(0, length, &out, true);
      continue;
    }
    double pieces = std::round(length / segLength);
    // Compared as a double before the cast, since converting an out-of-range value to int is
    // undefined.
    if (pieces > kMaxPieces) return false;
    int n = std::max(1, static_cast<int>(pieces));
    const double delta = length / n;
    double distance = 0;
    // A closed contour is sampled at the middle of each piece, with close() drawing the last edge
    // across the seam. For length 100 in 10 pieces the points lie at 5, 15, ..., 95; an open
    // contour gets 0, 10, ..., 100.
    if (m->isClosed()) {
      n -= 1;
      distance += delta / 2;
    }
    // Small linear congruential generator: deterministic for a seed.
    uint32_t state = seedAssist ^ static_cast<uint32_t>(std::llround(length));
    // Relies on unsigned wraparound and reads the state as signed, giving a factor in [-1, 1).
    // Each point takes one draw, so the order of the perturbed() calls determines the shape.
    auto nextSigned = [&]() {
      state = state * 1664525u + 1013904223u;
      return static_cast<double>(static_cast<int32_t>(state)) / 2147483648.0;
    };
    auto perturbed = [&](double d) {
      Point p, t;
      m->getPosTan(d, &p, &t);
      return p + effectLeftNormal(t) * (nextSigned() * deviation);
    };
    out.moveTo(perturbed(distance));
    while (--n >= 0) {
      distance += delta;
      out.lineTo(perturbed(distance));
    }
    if (m->isClosed()) out.close();
  }
  *dst = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------
// 2D line lattice (hatching)
// ---------------------------------------------------------------------------
bool Line2DPath(const Path& src, const Matrix& lattice, Path* dst) {
  if (!dst || src.isEmpty() || !src.isFinite()) return false;
  const auto inverse = lattice.invert();
  if (!inverse) return false;
  std::vector<Polyline> lines = FlattenPath(src, 0.01);
  double top = INFINITY, bottom = -INFINITY;
  for (Polyline& pl : lines) {
    for (Point& p : pl.points) {
      // In lattice space the hatch lines are horizontal and one unit apart, at y = row + 0.5,
      // whatever the matrix does to them in the result.
      p = inverse->mapPoint(p);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  if (!(top <= bottom)) return false;
  // Picks the rows whose centre line lies within [top, bottom]: for 0.2 to 2.7 these are rows 0 to
  // 2, at y 0.5, 1.5 and 2.5. A shape lying between two lines yields no rows and an empty result,
  // which still counts as success.
  const double firstRow = std::ceil(top - 0.5);
  const double lastRow = std::floor(bottom - 0.5);
  if (lastRow - firstRow > kMaxPieces) return false;
  // An inverse fill is hatched over the same inside area as its plain counterpart.
  const bool evenOdd = ConvertToNonInverse(src.getFillType()) == PathFillType::evenOdd;
  Path out;
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> xs;
  for (double row = firstRow; row <= lastRow; row += 1) {
    const double y = row + 0.5;
    xs.clear();
    for (const Polyline& pl : lines) {
      const auto& v = pl.points;
      if (v.size() < 2) continue;
      for (size_t i = 0; i < v.size(); ++i) {
        // The index wraps so that open contours are closed for filling.
        const Point a = v[i], b = v[(i + 1) % v.size()];
        // A point exactly on the row counts as being on the smaller-y side. An outline passing
        // through a vertex there is thus counted once, and horizontal edges are skipped, which
        // keeps the division below from having a zero divisor.
        if ((a.y <= y) == (b.y <= y)) continue;
        const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        xs.push_back({x, b.y > a.y ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // Every crossing changes the winding by one, so its lowest bit is also the even-odd parity.
      // Two nested squares of equal direction give 1, 2, 1 across a row: three touching spans
      // under nonzero, the outer two under even-odd.
      winding += xs[i].dir;
      const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
      if (inside && xs[i + 1].x > xs[i].x) {
        out.moveTo(lattice.mapXY(xs[i].x, y));
        out.lineTo(lattice.mapXY(xs[i + 1].x, y));
      }
    }
  }
  *dst = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------
// 1D stamping
// ---------------------------------------------------------------------------
namespace {

// Bends one point of the stamp along the contour: x is a distance along it,
// y an offset along the normal.
Point morphPoint(const ContourMeasure& m, double base, Point p) {
  Point pos, tan;
  m.getPosTan(base + p.x, &pos, &tan);
  return pos + effectLeftNormal(tan) * p.y;
}

void morphStamp(const ContourMeasure& m, double base, const Path& stamp, Path* out) {
  Path::Iter it(stamp);
  Point pts[4];
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    switch (v) {
      case PathVerb::move: out->moveTo(morphPoint(m, base, pts[0])); break;
      case PathVerb::line: {
        // A straight piece of the stamp bends: a quad through its mapped
        // midpoint.
        const Point a = morphPoint(m, base, pts[0]);
        const Point mid = morphPoint(m, base, Lerp(pts[0], pts[1], 0.5));
        const Point b = morphPoint(m, base, pts[1]);
        // A quad at t = 0.5 is (a + 2c + b) / 4, and solving that for the midpoint gives this
        // control point. With a (0,0), b (10,0) and mid (5,2), the control is (5,4).
        out->quadTo(mid * 2 - (a + b) * 0.5, b);
        break;
      }
      // Curves keep their verb; just their control and end points are bent, so the result
      // approximates the truly bent curve.
      case PathVerb::quad: out->quadTo(morphPoint(m, base, pts[1]), morphPoint(m, base, pts[2])); break;
      case PathVerb::conic:
        out->conicTo(morphPoint(m, base, pts[1]), morphPoint(m, base, pts[2]), it.conicWeight());
        break;
      case PathVerb::cubic:
        out->cubicTo(morphPoint(m, base, pts[1]), morphPoint(m, base, pts[2]), morphPoint(m, base, pts[3]));
        break;
      case PathVerb::close: out->close(); break;
      case PathVerb::done: break;
    }
  }
}

}  // namespace

bool Path1DPath(const Path& src, const Path& stamp, double advance, double phase, Path1DStyle style,
                Path* dst) {
  if (!dst || src.isEmpty() || stamp.isEmpty() || !(advance > 0) || !std::isfinite(advance) ||
      !std::isfinite(phase))
    return false;
  // The phase is an offset into the pattern: stamping starts that far
  // before the contour start (so the first stamp lands at advance - phase).
  if (phase < 0) {
    phase = -phase;
    if (phase > advance) phase = std::fmod(phase, advance);
  } else {
    if (phase > advance) phase = std::fmod(phase, advance);
    phase = advance - phase;
  }
  // Brings the phase into [0, advance). With advance 10, phase 3 becomes 7, -3 becomes 3 and 25
  // becomes 5, while 0 gives 10 above and wraps to 0 here.
  if (phase >= advance) phase = 0;

  Path out(src.getFillType());
  ContourMeasureIter iter(src);
  while (auto m = iter.next()) {
    const double length = m->length();
    if ((length - phase) / advance > kMaxPieces) return false;
    // Every contour starts again at the same phase; spacing does not carry over from the previous
    // one, and a contour no longer than the phase gets no stamp.
    for (double d = phase; d < length; d += advance) {
      switch (style) {
        case Path1DStyle::translate: {
          Point pos;
          m->getPosTan(d, &pos, nullptr);
          out.addPath(stamp, Matrix::Translate(pos.x, pos.y));
          break;
        }
        case Path1DStyle::rotate: {
          Matrix mat;
          m->getMatrix(d, &mat);
          out.addPath(stamp, mat);
          break;
        }
        case Path1DStyle::morph: morphStamp(*m, d, stamp, &out); break;
      }
    }
  }
  *dst = std::move(out);
  return true;
}

}  // namespace gfx
