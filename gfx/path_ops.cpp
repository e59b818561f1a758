#include "gfx/path_ops.h"

#include <2geom/intersection-graph.h>
#include <2geom/transforms.h>
#include <2geom/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/clipper_bridge.h"
#include "gfx/curve_fit.h"
#include "gfx/geom_convert.h"
#include "gfx/geom_region.h"
#include "gfx/path_flatten.h"
#include "util/cancel_token.h"
#include "util/caught_failure.h"

namespace gfx {

namespace {

PathOpEngine g_skip = PathOpEngine::none;

// Polled between the stages of an operation: logs and answers true when the
// current thread's operation was cancelled.
bool pathOpCancelled(const char* operation) {
  if (!kb::cancel_requested()) return false;
  kb::log_failure(operation, kb::kCancelledReason, klog_level::info);
  return true;
}

// Polygon-only operands with more segments than this go to Clipper at once:
// its integer sweep is exact for straight edges and much faster than the
// curve intersection graph (stroke outlines have thousands of segments).
constexpr int kPolygonDirectSegments = 500;

// The curve intersection graph costs far more per crossing than the polygon
// sweep (a 445-edge star with 98 000 crossings took 3.7 s as polygons and
// 83 s as curves there; Clipper combines 2 000 000 crossings in about a
// second), so inputs with more crossings or segments than these go to the
// polygon stage at once, curves flattened and fitted back.
constexpr long long kCurveStageCrossings = 1000;
constexpr long long kCurveStageSegments = 5000;

bool curveStageFits(long long segments, long long crossings) {
  return segments <= kCurveStageSegments && crossings <= kCurveStageCrossings;
}

enum class SetOp { unite, intersect, aMinusB, bMinusA, exclusive };

struct Operand {
  const Path* path;
  bool evenOdd;
};

bool isEvenOdd(const Path& p) { return ConvertToNonInverse(p.getFillType()) == PathFillType::evenOdd; }

Rect joinedBounds(const Path& a, const Path& b) {
  Rect r = a.getBounds();
  const Rect rb = b.getBounds();
  if (a.isEmpty()) return rb;
  if (!b.isEmpty()) {
    r.left = std::min(r.left, rb.left);
    r.top = std::min(r.top, rb.top);
    r.right = std::max(r.right, rb.right);
    r.bottom = std::max(r.bottom, rb.bottom);
  }
  return r;
}

double sizeOf(const Rect& r) { return std::max({r.width(), r.height(), 1e-9}); }

Path toPath(const Geom::PathVector& pv) { return FromGeom(pv, PathFillType::winding); }

// --- lib2geom stage ----------------------------------------------------------

bool applySet(SetOp op, bool a, bool b) {
  switch (op) {
    case SetOp::unite: return a || b;
    case SetOp::intersect: return a && b;
    case SetOp::aMinusB: return a && !b;
    case SetOp::bMinusA: return b && !a;
    case SetOp::exclusive: return a != b;
  }
  return false;
}

// Point-samples a result: just beside a few curves of every contour of both
// operands and of the result, membership in the result must match the
// operation applied to membership in the operands. Catches graphs that
// misjudge containment (touching corners read as nesting) which area sums
// cannot see.
bool verifyBySamples(const Geom::PathVector& ga, const Geom::PathVector& gb, const Geom::PathVector& r,
                     SetOp op, double probe) {
  auto check = [&](const Geom::PathVector& src) {
    for (const Geom::Path& p : src) {
      const size_t n = p.size_closed();
      if (n == 0) continue;
      for (size_t ci : {size_t{0}, n / 2}) {
        const Geom::Curve& c = p[ci];
        const Geom::Point m = c.pointAt(0.5);
        const Geom::Point d = c.unitTangentAt(0.5);
        const Geom::Point nrm(-d[Geom::Y] * probe, d[Geom::X] * probe);
        for (const Geom::Point& q : {m + nrm, m - nrm}) {
          const bool want = applySet(op, (ga.winding(q) & 1) != 0, (gb.winding(q) & 1) != 0);
          if ((r.winding(q) != 0) != want) return false;
        }
      }
    }
    return true;
  };
  return check(ga) && check(gb) && check(r);
}

// Runs the intersection graph on resolved operands and checks the result's
// area against inclusion-exclusion and by point samples. nullopt when the graph is invalid or the
// areas disagree.
std::optional<Geom::PathVector> graphOpByArea(const Geom::PathVector& ga, const Geom::PathVector& gb,
                                              SetOp op, double areaA, double areaB, double minArea) {
  Geom::PathIntersectionGraph pig(ga, gb);
  if (!pig.valid()) return std::nullopt;
  const double tol = 1e-6 * (std::fabs(areaA) + std::fabs(areaB)) + 1e-9 + 4 * minArea;
  const Geom::PathVector u = detail::NormalizeOrientation(pig.getUnion(), minArea);
  const Geom::PathVector i = detail::NormalizeOrientation(pig.getIntersection(), minArea);
  const double au = detail::SignedArea(u);
  const double ai = detail::SignedArea(i);
  if (std::fabs(au + ai - areaA - areaB) > tol) return std::nullopt;
  if (au < std::max(areaA, areaB) - tol || ai > std::min(areaA, areaB) + tol || ai < -tol) return std::nullopt;
  switch (op) {
    case SetOp::unite: return u;
    case SetOp::intersect: return i;
    case SetOp::aMinusB: {
      Geom::PathVector d = detail::NormalizeOrientation(pig.getAminusB(), minArea);
      if (std::fabs(detail::SignedArea(d) + ai - areaA) > tol) return std::nullopt;
      return d;
    }
    case SetOp::bMinusA: {
      Geom::PathVector d = detail::NormalizeOrientation(pig.getBminusA(), minArea);
      if (std::fabs(detail::SignedArea(d) + ai - areaB) > tol) return std::nullopt;
      return d;
    }
    case SetOp::exclusive: {
      Geom::PathVector x = detail::NormalizeOrientation(pig.getXOR(), minArea);
      if (std::fabs(detail::SignedArea(x) - (au - ai)) > tol) return std::nullopt;
      return x;
    }
  }
  return std::nullopt;
}

std::optional<Geom::PathVector> graphOp(const Geom::PathVector& ga, const Geom::PathVector& gb,
                                        SetOp op, double areaA, double areaB, double minArea,
                                        double probe) {
  std::optional<Geom::PathVector> r = graphOpByArea(ga, gb, op, areaA, areaB, minArea);
  if (r && !verifyBySamples(ga, gb, *r, op, probe)) return std::nullopt;
  return r;
}

bool geomStage(const Operand& a, const Operand& b, SetOp op, Path* out, PathOpEngine* engine) {
  if (g_skip == PathOpEngine::geom) return false;
  try {
    GeomConvertOptions co;
    co.closeAll = true;
    const Geom::PathVector ga = detail::ResolveToEvenOdd(ToGeom(*a.path, co), a.evenOdd);
    const Geom::PathVector gb = detail::ResolveToEvenOdd(ToGeom(*b.path, co), b.evenOdd);
    const double areaA = detail::SignedArea(detail::NormalizeOrientation(ga));
    const double areaB = detail::SignedArea(detail::NormalizeOrientation(gb));
    const double probe = 1e-6 * std::max(detail::Extent(ga), detail::Extent(gb));
    if (auto r = graphOp(ga, gb, op, areaA, areaB, 0, probe)) {
      *out = toPath(*r);
      *engine = PathOpEngine::geom;
      return true;
    }
    // Coincident edges and tangencies trip the graph; nudging the second
    // operand by a tiny amount turns them into proper crossings. The slivers
    // this creates are below minArea and dropped.
    if (g_skip == PathOpEngine::geomNudged || kb::cancel_requested()) return false;
    const double size = sizeOf(joinedBounds(*a.path, *b.path));
    const double delta = 1e-8 * size;
    const double minArea = 3 * delta * size;
    Geom::PathVector nudged = gb * Geom::Translate(delta, delta * 0.6180339887);
    if (auto r = graphOp(ga, nudged, op, areaA, areaB, minArea, probe)) {
      *out = toPath(*r);
      *engine = PathOpEngine::geomNudged;
      return true;
    }
  } catch (Geom::Errors e) {
    // 2geom throws a bare enum from some of its numeric code. The polygon
    // stage takes over, so this is only worth a debug line.
    kb::log_failure("path boolean (curve stage)", "lib2geom error " + std::to_string(static_cast<int>(e)),
                    klog_level::debug);
  } catch (...) {
    // Geom::Exception and friends, RegionError, allocation failures.
    kb::log_caught_failure("path boolean (curve stage)", klog_level::debug);
  }
  return false;
}

// --- Clipper stage -------------------------------------------------------------

Path refit(const ClipperLib::Paths& polys, double scale, double tolerance, bool curves) {
  if (!curves) return detail::FromClipperPolygons(polys, scale);
  Path out;
  CurveFitOptions fo;
  fo.tolerance = tolerance;
  std::vector<Point> pts;
  for (const ClipperLib::Path& poly : polys) {
    if (poly.size() < 3) continue;
    pts.clear();
    for (const auto& ip : poly) pts.push_back(detail::FromClipperPoint(ip, scale));
    AppendFittedContour(out, pts, true, fo);
  }
  return out;
}

bool clipperStage(const Operand& a, const Operand& b, SetOp op, Path* out) {
  try {
    const Rect bounds = joinedBounds(*a.path, *b.path);
    const double size = sizeOf(bounds);
    const double flatTol = std::max(1e-4 * size, 1e-3);
    const double scale = detail::ClipperScaleFor(bounds);
    const ClipperLib::Paths pa = detail::ToClipperPolygons(FlattenPath(*a.path, flatTol), scale);
    const ClipperLib::Paths pb = detail::ToClipperPolygons(FlattenPath(*b.path, flatTol), scale);
    const ClipperLib::PolyFillType fa = a.evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    const ClipperLib::PolyFillType fb = b.evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    ClipperLib::Clipper c;
    ClipperLib::ClipType ct = ClipperLib::ctUnion;
    const ClipperLib::Paths* subj = &pa;
    const ClipperLib::Paths* clip = &pb;
    ClipperLib::PolyFillType fs = fa, fc = fb;
    switch (op) {
      case SetOp::unite: ct = ClipperLib::ctUnion; break;
      case SetOp::intersect: ct = ClipperLib::ctIntersection; break;
      case SetOp::aMinusB: ct = ClipperLib::ctDifference; break;
      case SetOp::bMinusA:
        ct = ClipperLib::ctDifference;
        std::swap(subj, clip);
        std::swap(fs, fc);
        break;
      case SetOp::exclusive: ct = ClipperLib::ctXor; break;
    }
    c.AddPaths(*subj, ClipperLib::ptSubject, true);
    c.AddPaths(*clip, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    if (!c.Execute(ct, solution, fs, fc)) return false;
    const bool curves = !a.path->isPolygonal() || !b.path->isPolygonal();
    // Clipper gives outer rings positive area and holes negative in our
    // orientation convention, so the refitted result is already normalised.
    *out = refit(solution, scale, flatTol * 2, curves);
    return true;
  } catch (...) {
    kb::log_caught_failure("path boolean (polygon stage)");
    return false;
  }
}

// --- dispatch ----------------------------------------------------------------------

bool runOp(const Path& pa, const Path& pb, SetOp op, long long crossings, Path* out, PathOpEngine* engine) {
  const Operand a{&pa, isEvenOdd(pa)};
  const Operand b{&pb, isEvenOdd(pb)};
  *engine = PathOpEngine::none;
  const bool direct = (pa.isPolygonal() && pb.isPolygonal() &&
                       pa.countPoints() + pb.countPoints() > kPolygonDirectSegments) ||
                      !curveStageFits(static_cast<long long>(pa.countVerbs()) + pb.countVerbs(), crossings);
  if (!direct && geomStage(a, b, op, out, engine)) return true;
  if (g_skip == PathOpEngine::clipper || pathOpCancelled("path boolean")) return false;
  if (clipperStage(a, b, op, out)) {
    *engine = PathOpEngine::clipper;
    return true;
  }
  return false;
}

}  // namespace

void SetPathOpsEngineSkipForTesting(PathOpEngine skip) { g_skip = skip; }

std::string PathOpBudgetRefusal(long long segments) {
  if (segments <= kMaxPathOpSegments) return {};
  return std::to_string(segments) + " path segments are above the budget of " + std::to_string(kMaxPathOpSegments) +
         " per path operation";
}

namespace {

struct Chord {
  Point from, to;
};

// Every segment of the path as the chord from its start to its end point
// (closing segments included, zero-length ones left out).
void appendChords(const Path& path, std::vector<Chord>& out) {
  const auto verbs = path.verbs();
  const auto pts = path.points();
  std::size_t at = 0;
  Point start{}, current{};
  for (const PathVerb v : verbs) {
    if (v == PathVerb::move) {
      start = current = pts[at];
    } else if (v == PathVerb::close) {
      if (current != start) out.push_back({current, start});
      current = start;
    } else if (v != PathVerb::done) {
      const Point end = pts[at + static_cast<std::size_t>(PathVerbPointCount(v)) - 1];
      if (end != current) out.push_back({current, end});
      current = end;
    }
    at += static_cast<std::size_t>(PathVerbPointCount(v));
  }
}

double chordSide(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Proper crossings only: chords that merely touch (neighbours sharing an end
// point) cost the sweeps nothing.
bool chordsCross(const Chord& s, const Chord& t) {
  const double d1 = chordSide(s.from, s.to, t.from), d2 = chordSide(s.from, s.to, t.to);
  const double d3 = chordSide(t.from, t.to, s.from), d4 = chordSide(t.from, t.to, s.to);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Pairs counted: all of them up to this many, else a sample of this size.
constexpr std::uint64_t kCrossingSamplePairs = std::uint64_t{1} << 16;

}  // namespace

long long EstimatePathCrossings(const Path& a, const Path& b) {
  std::vector<Chord> chords;
  chords.reserve(static_cast<std::size_t>(a.countVerbs()) + static_cast<std::size_t>(b.countVerbs()));
  appendChords(a, chords);
  appendChords(b, chords);
  const std::uint64_t n = chords.size();
  if (n < 2) return 0;
  const std::uint64_t pairs = n * (n - 1) / 2;
  std::uint64_t crossings = 0;
  if (pairs <= kCrossingSamplePairs) {
    for (std::size_t i = 0; i < chords.size(); ++i)
      for (std::size_t j = i + 1; j < chords.size(); ++j) crossings += chordsCross(chords[i], chords[j]) ? 1 : 0;
    return static_cast<long long>(crossings);
  }
  // splitmix64 with a fixed seed: the same paths always get the same answer.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  };
  for (std::uint64_t k = 0; k < kCrossingSamplePairs; ++k) {
    const std::uint64_t i = next() % n;
    std::uint64_t j = next() % (n - 1);
    if (j >= i) ++j;  // a pair of two different chords
    crossings += chordsCross(chords[i], chords[j]) ? 1 : 0;
  }
  const long double scaled = static_cast<long double>(crossings) * static_cast<long double>(pairs) /
                             static_cast<long double>(kCrossingSamplePairs);
  return static_cast<long long>(scaled + 0.5L);
}

std::string PathOpCrossingRefusal(long long crossings) {
  if (crossings <= kMaxPathOpCrossings) return {};
  return "about " + std::to_string(crossings) + " segment crossings are above the budget of " +
         std::to_string(kMaxPathOpCrossings) + " per path operation";
}

namespace {

// PathOpRefusal, also giving the crossing estimate (0 when the segment
// budget refused before estimating).
std::string pathOpRefusal(const Path& a, const Path& b, long long* crossings) {
  *crossings = 0;
  std::string why = PathOpBudgetRefusal(static_cast<long long>(a.countVerbs()) + b.countVerbs());
  if (why.empty()) {
    *crossings = EstimatePathCrossings(a, b);
    why = PathOpCrossingRefusal(*crossings);
  }
  if (why.empty() && kb::cancel_requested()) why = kb::kCancelledReason;
  return why;
}

}  // namespace

std::string PathOpRefusal(const Path& a, const Path& b) {
  long long crossings = 0;
  return pathOpRefusal(a, b, &crossings);
}

namespace {

// Logs and answers true when the operation may not go ahead: over a budget
// (a warning) or cancelled (an information line).
bool pathOpRefused(const char* operation, long long* crossings, const Path& a, const Path& b = Path()) {
  const std::string why = pathOpRefusal(a, b, crossings);
  if (why.empty()) return false;
  kb::log_failure(operation, why, why == kb::kCancelledReason ? klog_level::info : klog_level::warning);
  return true;
}

}  // namespace

bool Op(const Path& a, const Path& b, PathOp op, Path* result, PathOpReport* report) {
  if (report) *report = {};
  if (!result || !a.isFinite() || !b.isFinite()) return false;
  long long crossings = 0;
  if (pathOpRefused("path boolean", &crossings, a, b)) return false;

  // Inverse fill types are complements; rewrite every case as an operation
  // on the plain areas, possibly with an inverse result (De Morgan).
  bool ia = a.isInverseFillType();
  bool ib = b.isInverseFillType();
  PathOp o = op;
  if (o == PathOp::kDifference) {
    o = PathOp::kIntersect;
    ib = !ib;
  } else if (o == PathOp::kReverseDifference) {
    o = PathOp::kIntersect;
    ia = !ia;
  }
  SetOp set = SetOp::unite;
  bool inverse = false;
  switch (o) {
    case PathOp::kIntersect:
      if (!ia && !ib) set = SetOp::intersect;
      else if (ia && !ib) set = SetOp::bMinusA;
      else if (!ia && ib) set = SetOp::aMinusB;
      else { set = SetOp::unite; inverse = true; }
      break;
    case PathOp::kUnion:
      if (!ia && !ib) set = SetOp::unite;
      else if (ia && !ib) { set = SetOp::aMinusB; inverse = true; }
      else if (!ia && ib) { set = SetOp::bMinusA; inverse = true; }
      else { set = SetOp::intersect; inverse = true; }
      break;
    case PathOp::kXOR:
      set = SetOp::exclusive;
      inverse = ia != ib;
      break;
    default: break;
  }

  Path out;
  PathOpEngine engine = PathOpEngine::none;
  if (!runOp(a, b, set, crossings, &out, &engine)) return false;
  out.setFillType(inverse ? PathFillType::inverseWinding : PathFillType::winding);
  *result = std::move(out);
  if (report) report->engine = engine;
  return true;
}

bool Simplify(const Path& path, Path* result, PathOpReport* report) {
  if (report) *report = {};
  if (!result || !path.isFinite()) return false;
  long long crossings = 0;
  if (pathOpRefused("path overlap removal", &crossings, path)) return false;
  const bool evenOdd = isEvenOdd(path);
  Path out;
  PathOpEngine engine = PathOpEngine::none;
  bool done = false;
  const bool direct = (path.isPolygonal() && path.countPoints() > kPolygonDirectSegments) ||
                      !curveStageFits(path.countVerbs(), crossings);
  if (!direct && g_skip != PathOpEngine::geom) {
    try {
      GeomConvertOptions co;
      co.closeAll = true;
      const Geom::PathVector r =
          detail::NormalizeOrientation(detail::ResolveToEvenOdd(ToGeom(path, co), evenOdd));
      out = toPath(r);
      engine = PathOpEngine::geom;
      done = true;
    } catch (Geom::Errors e) {
      kb::log_failure("path overlap removal (curve stage)", "lib2geom error " + std::to_string(static_cast<int>(e)),
                      klog_level::debug);
    } catch (...) {
      kb::log_caught_failure("path overlap removal (curve stage)", klog_level::debug);
    }
  }
  if (!done && g_skip != PathOpEngine::clipper && !pathOpCancelled("path overlap removal")) {
    const Path empty;
    const Operand a{&path, evenOdd};
    const Operand b{&empty, false};
    if (clipperStage(a, b, SetOp::unite, &out)) {
      engine = PathOpEngine::clipper;
      done = true;
    }
  }
  if (!done) return false;
  out.setFillType(path.isInverseFillType() ? PathFillType::inverseWinding : PathFillType::winding);
  *result = std::move(out);
  if (report) report->engine = engine;
  return true;
}

}  // namespace gfx
