#include "gfx/geom_region.h"

#include <2geom/bezier-curve.h>
#include <2geom/curve.h>
#include <2geom/path.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gfx::detail {

namespace {

// Above this many curves the crossing resolution (quadratic in the worst
// case) is not attempted; callers fall back to the polygon engine.
constexpr size_t kMaxResolveCurves = 20000;

bool insideByRule(int winding, bool evenOdd) { return evenOdd ? (winding & 1) != 0 : winding != 0; }

double curveArea2(const Geom::Curve& c) {
  // Integral of x dy - y dx over the curve. The integrand is a polynomial of
  // degree 2n-1 for a Bezier curve of order n: 3-point Gauss-Legendre is exact
  // up to order 3. Other curves use a composite rule.
  static constexpr double kNodes[3] = {0.5 - 0.3872983346207417, 0.5, 0.5 + 0.3872983346207417};
  static constexpr double kWeights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  int pieces = 1;
  if (const auto* b = dynamic_cast<const Geom::BezierCurve*>(&c)) {
    if (b->order() == 1) {
      const Geom::Point p = c.initialPoint(), q = c.finalPoint();
      return p[Geom::X] * q[Geom::Y] - p[Geom::Y] * q[Geom::X];
    }
    if (b->order() <= 3) {
      // Evaluate from the control points directly (no allocations).
      Geom::Point q[4];
      const unsigned n = b->order();
      for (unsigned i = 0; i <= n; ++i) q[i] = b->controlPoint(i);
      if (n == 2) {
        // Elevate to a cubic: same curve, one formula below.
        const Geom::Point c1 = q[0] + (q[1] - q[0]) * (2.0 / 3), c2 = q[2] + (q[1] - q[2]) * (2.0 / 3);
        q[3] = q[2];
        q[1] = c1;
        q[2] = c2;
      }
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        const double t = kNodes[i], mt = 1 - t;
        const Geom::Point pt = q[0] * (mt * mt * mt) + q[1] * (3 * mt * mt * t) + q[2] * (3 * mt * t * t) +
                               q[3] * (t * t * t);
        const Geom::Point d = (q[1] - q[0]) * (3 * mt * mt) + (q[2] - q[1]) * (6 * mt * t) +
                              (q[3] - q[2]) * (3 * t * t);
        sum += kWeights[i] * (pt[Geom::X] * d[Geom::Y] - pt[Geom::Y] * d[Geom::X]);
      }
      return sum;
    }
    pieces = 16;
  } else {
    pieces = 16;
  }
  double sum = 0;
  for (int k = 0; k < pieces; ++k) {
    for (int i = 0; i < 3; ++i) {
      const double t = (k + kNodes[i]) / pieces;
      const std::vector<Geom::Point> pd = c.pointAndDerivatives(t, 1);
      sum += kWeights[i] / pieces * (pd[0][Geom::X] * pd[1][Geom::Y] - pd[0][Geom::Y] * pd[1][Geom::X]);
    }
  }
  return sum;
}

Geom::Point leftNormal(const Geom::Curve& c, double t) {
  Geom::Point d = c.unitTangentAt(t);
  return Geom::Point(-d[Geom::Y], d[Geom::X]);
}

// A point on the contour away from its vertices, used for containment tests.
Geom::Point samplePoint(const Geom::Path& p) {
  size_t best = 0;
  double bestLen = -1;
  size_t i = 0;
  for (auto c = p.begin(); c != p.end_closed(); ++c, ++i) {
    const double len = Geom::distance(c->initialPoint(), c->finalPoint()) + c->boundsFast().maxExtent();
    if (len > bestLen) {
      bestLen = len;
      best = i;
    }
  }
  return p[best].pointAt(0.5);
}

Geom::PathVector closedCopy(const Geom::PathVector& pv) {
  Geom::PathVector out;
  for (const Geom::Path& p : pv) {
    if (p.size_closed() == 0) continue;
    Geom::Path c = p;
    c.close(true);
    out.push_back(c);
  }
  return out;
}

// Spatial snapping of points to shared vertex ids.
class VertexTable {
 public:
  explicit VertexTable(double eps) : eps_(eps), cell_(eps * 4) {}

  size_t idFor(const Geom::Point& p) {
    const long long cx = static_cast<long long>(std::floor(p[Geom::X] / cell_));
    const long long cy = static_cast<long long>(std::floor(p[Geom::Y] / cell_));
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = grid_.find(key(cx + dx, cy + dy));
        if (it == grid_.end()) continue;
        for (size_t id : it->second)
          if (Geom::distance(points_[id], p) <= eps_) return id;
      }
    }
    points_.push_back(p);
    grid_[key(cx, cy)].push_back(points_.size() - 1);
    return points_.size() - 1;
  }
  const Geom::Point& point(size_t id) const { return points_[id]; }

 private:
  static unsigned long long key(long long x, long long y) {
    return (static_cast<unsigned long long>(x) * 0x9E3779B97F4A7C15ULL) ^ static_cast<unsigned long long>(y);
  }
  double eps_;
  double cell_;
  std::vector<Geom::Point> points_;
  std::unordered_map<unsigned long long, std::vector<size_t>> grid_;
};

struct CurveRef {
  const Geom::Curve* curve;
  size_t path;
  size_t index;      // within the path (closing segment included)
  size_t pathSize;   // curves in the path incl. closing segment
  Geom::Rect bounds;
};

struct Split {
  double t;
  Geom::Point p;
};

// Checks that the even-odd reading of `result` agrees with the original
// rule just beside each sample. Throws RegionError when not.
void verifySamples(const Geom::PathVector& original, bool evenOdd, const Geom::PathVector& result,
                   const std::vector<Geom::Point>& samples) {
  for (const Geom::Point& s : samples) {
    const bool want = insideByRule(original.winding(s), evenOdd);
    const bool got = (result.winding(s) & 1) != 0;
    if (want != got) throw RegionError("resolved contours disagree with the source area");
  }
}

}  // namespace

double Extent(const Geom::PathVector& pv) {
  double m = 1;
  if (Geom::OptRect r = pv.boundsFast()) {
    m = std::max({m, std::fabs(r->left()), std::fabs(r->right()), std::fabs(r->top()),
                  std::fabs(r->bottom()), r->width(), r->height()});
  }
  return m;
}

double SignedArea(const Geom::Path& path) {
  double sum = 0;
  for (auto c = path.begin(); c != path.end_closed(); ++c) sum += curveArea2(*c);
  if (!path.closed()) {
    // Read as closed: add the closing chord.
    const Geom::Point p = path.finalPoint(), q = path.initialPoint();
    sum += p[Geom::X] * q[Geom::Y] - p[Geom::Y] * q[Geom::X];
  }
  return sum / 2;
}

double SignedArea(const Geom::PathVector& pv) {
  double sum = 0;
  for (const Geom::Path& p : pv) sum += SignedArea(p);
  return sum;
}

Geom::PathVector NormalizeOrientation(const Geom::PathVector& pv, double minArea) {
  std::vector<Geom::Path> keep;
  std::vector<double> areas;
  for (const Geom::Path& p : pv) {
    if (p.size_closed() == 0) continue;
    const double a = SignedArea(p);
    if (!(std::fabs(a) > minArea)) continue;
    Geom::Path c = p;
    c.close(true);
    keep.push_back(std::move(c));
    areas.push_back(a);
  }
  Geom::PathVector out;
  std::vector<Geom::OptRect> bounds;
  bounds.reserve(keep.size());
  for (const Geom::Path& p : keep) bounds.push_back(p.boundsFast());
  for (size_t i = 0; i < keep.size(); ++i) {
    const Geom::Point s = samplePoint(keep[i]);
    int depth = 0;
    for (size_t j = 0; j < keep.size(); ++j) {
      if (j == i) continue;
      if (!bounds[j] || !bounds[j]->contains(s)) continue;
      if (keep[j].winding(s) != 0) ++depth;
    }
    const bool wantPositive = depth % 2 == 0;
    if ((areas[i] > 0) != wantPositive)
      out.push_back(keep[i].reversed());
    else
      out.push_back(keep[i]);
  }
  return out;
}

Geom::PathVector ResolveToEvenOdd(const Geom::PathVector& input, bool evenOdd) {
  const Geom::PathVector pv = closedCopy(input);
  if (pv.empty()) return pv;

  std::vector<CurveRef> refs;
  for (size_t pi = 0; pi < pv.size(); ++pi) {
    const Geom::Path& p = pv[pi];
    const size_t n = p.size_closed();
    for (size_t ci = 0; ci < n; ++ci) refs.push_back({&p[ci], pi, ci, n, p[ci].boundsFast()});
  }
  if (refs.size() > kMaxResolveCurves) throw RegionError("too many curves to resolve");

  const double extent = Extent(pv);
  const double eps = 1e-7 * extent;      // vertex snapping
  const double probe = 1e-6 * extent;    // side-sample offset
  const double tEps = 1e-9;

  // --- crossings (sweep over bounding boxes sorted by left edge) ---
  std::vector<std::vector<Split>> splits(refs.size());
  bool crossing = false;
  std::vector<size_t> order(refs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return refs[a].bounds.left() < refs[b].bounds.left(); });
  for (size_t oi = 0; oi < order.size(); ++oi) {
    const CurveRef& a = refs[order[oi]];
    for (const auto& x : a.curve->intersectSelf()) {
      if (x.first > tEps && x.first < 1 - tEps && x.second > tEps && x.second < 1 - tEps) {
        splits[order[oi]].push_back({x.first, x.point()});
        splits[order[oi]].push_back({x.second, x.point()});
        crossing = true;
      }
    }
    Geom::Rect ab = a.bounds;
    ab.expandBy(eps);
    for (size_t oj = oi + 1; oj < order.size(); ++oj) {
      const CurveRef& b = refs[order[oj]];
      if (b.bounds.left() > ab.right()) break;
      if (!ab.intersects(b.bounds)) continue;
      for (const auto& x : a.curve->intersect(*b.curve, Geom::EPSILON)) {
        // Interior means away from the curve's ends both in parameter and in
        // distance: neighbours report their shared vertex with t a hair off
        // 0 or 1, which must not count as a crossing.
        const Geom::Point xp = x.point();
        const bool aInner = x.first > tEps && x.first < 1 - tEps &&
                            Geom::distance(xp, a.curve->initialPoint()) > probe &&
                            Geom::distance(xp, a.curve->finalPoint()) > probe;
        const bool bInner = x.second > tEps && x.second < 1 - tEps &&
                            Geom::distance(xp, b.curve->initialPoint()) > probe &&
                            Geom::distance(xp, b.curve->finalPoint()) > probe;
        if (!aInner && !bInner) {
          // Meeting at end points: the shared vertex of neighbours, or two
          // contours touching at a vertex. Neither needs a split.
          continue;
        }
        crossing = true;
        if (aInner) splits[order[oi]].push_back({x.first, x.point()});
        if (bInner) splits[order[oj]].push_back({x.second, x.point()});
      }
    }
  }

  std::vector<Geom::Point> samples;
  if (!crossing) {
    // --- whole contours: keep those that separate inside from outside ---
    Geom::PathVector out;
    for (const Geom::Path& p : pv) {
      // Sample beside the middle of the contour's largest curve.
      size_t best = 0;
      double bestLen = -1;
      for (size_t ci = 0; ci < p.size_closed(); ++ci) {
        const double len = p[ci].boundsFast().maxExtent() +
                           Geom::distance(p[ci].initialPoint(), p[ci].finalPoint());
        if (len > bestLen) {
          bestLen = len;
          best = ci;
        }
      }
      const Geom::Curve& c = p[best];
      const Geom::Point m = c.pointAt(0.5);
      const Geom::Point n = leftNormal(c, 0.5) * probe;
      const bool l = insideByRule(pv.winding(m + n), evenOdd);
      const bool r = insideByRule(pv.winding(m - n), evenOdd);
      if (l != r) {
        out.push_back(p);
        samples.push_back(m + n);
        samples.push_back(m - n);
      }
    }
    verifySamples(pv, evenOdd, out, samples);
    return out;
  }

  // --- split into pieces at the crossings and keep boundary pieces ---
  VertexTable vertices(eps);
  struct Piece {
    std::unique_ptr<Geom::Curve> curve;
    size_t from, to;
    bool used = false;
  };
  std::vector<Piece> pieces;
  for (size_t ri = 0; ri < refs.size(); ++ri) {
    const Geom::Curve& c = *refs[ri].curve;
    std::vector<Split>& s = splits[ri];
    s.push_back({0, c.initialPoint()});
    s.push_back({1, c.finalPoint()});
    std::sort(s.begin(), s.end(), [](const Split& a, const Split& b) { return a.t < b.t; });
    for (size_t k = 0; k + 1 < s.size(); ++k) {
      if (s[k + 1].t - s[k].t < tEps) continue;
      const size_t from = vertices.idFor(s[k].p);
      const size_t to = vertices.idFor(s[k + 1].p);
      std::unique_ptr<Geom::Curve> piece(c.portion(s[k].t, s[k + 1].t));
      if (from == to && piece->boundsFast().maxExtent() < 10 * eps) continue;  // degenerate sliver
      const Geom::Point m = piece->pointAt(0.5);
      const Geom::Point n = leftNormal(*piece, 0.5) * probe;
      const bool l = insideByRule(pv.winding(m + n), evenOdd);
      const bool r = insideByRule(pv.winding(m - n), evenOdd);
      if (l == r) continue;
      samples.push_back(m + n);
      samples.push_back(m - n);
      piece->setInitial(vertices.point(from));
      piece->setFinal(vertices.point(to));
      if (l) {
        pieces.push_back({std::move(piece), from, to});
      } else {
        // Orient every kept piece with the inside on its left.
        std::unique_ptr<Geom::Curve> rev(piece->reverse());
        pieces.push_back({std::move(rev), to, from});
      }
    }
  }

  // --- chain pieces into closed contours ---
  std::unordered_map<size_t, std::vector<size_t>> outgoing;
  for (size_t i = 0; i < pieces.size(); ++i) outgoing[pieces[i].from].push_back(i);
  Geom::PathVector out;
  for (size_t start = 0; start < pieces.size(); ++start) {
    if (pieces[start].used) continue;
    Geom::Path path(vertices.point(pieces[start].from));
    size_t cur = start;
    const size_t origin = pieces[start].from;
    size_t guard = 0;
    while (true) {
      pieces[cur].used = true;
      path.append(*pieces[cur].curve);
      const size_t v = pieces[cur].to;
      if (v == origin) break;
      size_t nextPiece = SIZE_MAX;
      for (size_t cand : outgoing[v]) {
        if (!pieces[cand].used) {
          nextPiece = cand;
          break;
        }
      }
      if (nextPiece == SIZE_MAX || ++guard > pieces.size())
        throw RegionError("boundary pieces do not close");
      cur = nextPiece;
    }
    path.close(true);
    out.push_back(std::move(path));
  }
  verifySamples(pv, evenOdd, out, samples);
  return out;
}

}  // namespace gfx::detail
