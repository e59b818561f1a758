/*
 * Path data is rewritten with fewer segments where the shape allows it. refit_path_d parses the
 * whole text into subpaths and refit_subpath cuts each into runs at its corners. refit_run then
 * replaces a run by one line or fewer cubics if they stay within the tolerance, and otherwise
 * copies its segments. Text that can't be read in full comes back unchanged. Even where no run is
 * simplified, quadratics come out as cubics and coordinates are rounded.
 */
#include "scene/path/refit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "scene/core/text_chars.h"
#include "scene/path/coord_format.h"
#include "scene/path/curve_fitter.h"

namespace svgscene {

namespace {

// Besides marking segments without extent, this distance decides whether a closed subpath already
// ends at its start.
constexpr double kDegenerate = 0.001;
// A join turning by at most 5 degrees counts as smooth; the product of the unit tangents must then
// reach about 0.9962.
const double kSmoothCos = std::cos(5.0 * kPi / 180.0);

RefitTangent make_tangent(Point v) {
  RefitTangent t;
  t.length = vec_hypot(v);
  // Below 1e-12 unit keeps its default, so length must be checked before unit is used.
  if (t.length >= 1e-12) t.unit = {v.x / t.length, v.y / t.length};
  return t;
}

// ---------------------------------------------------------------------------
// Reading

// The whole token must be a finite number: a number glued to a letter
// ("0L10") is unreadable, so the input is kept rather than read short.
std::optional<double> read_refit_number(std::string_view tok) {
  // from_chars doesn't accept a leading plus, so one is removed; a second one makes the token
  // unreadable.
  if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
  if (tok.empty() || tok.front() == '+') return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (ec != std::errc() || ptr != tok.data() + tok.size()) return std::nullopt;
  // "-nan" and "-inf" would otherwise be written back as 0.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool read_subpaths(std::string_view d, std::vector<RefitSubpath>& out) {
  // The tokens are views into d and own no text. A letter is split off only at the front, so "10Z"
  // and "10-5" each stay one token and fail later as numbers.
  std::vector<std::string_view> toks;
  std::size_t i = 0;
  while (i < d.size()) {
    while (i < d.size() && is_space_or_comma(d[i])) ++i;
    const std::size_t b = i;
    while (i < d.size() && !is_space_or_comma(d[i])) ++i;
    if (i == b) continue;
    std::string_view tok = d.substr(b, i - b);
    // A command letter written straight before its first number ("M0,0",
    // as every writer of path data does) is a token of its own.
    if (tok.size() > 1 && std::string_view("MLCQZ").find(tok[0]) != std::string_view::npos) {
      toks.push_back(tok.substr(0, 1));
      tok.remove_prefix(1);
    }
    toks.push_back(tok);
  }

  char cmd = 0;  // the command numbers repeat; 0 after Z or at the start
  Point cur;
  std::size_t k = 0;
  // Reads count numbers and moves k past them. A failure may leave k partly advanced, which does
  // no harm because every caller then gives up the whole parse.
  auto take = [&](int count, double* v) {
    for (int j = 0; j < count; ++j) {
      if (k >= toks.size()) return false;
      const std::optional<double> n = read_refit_number(toks[k]);
      if (!n) return false;
      v[j] = *n;
      ++k;
    }
    return true;
  };
  while (k < toks.size()) {
    const std::string_view tok = toks[k];
    if (tok.size() == 1 && is_ascii_alpha(tok[0])) {
      const char c = tok[0];
      // Relative commands and the other absolute ones aren't read; meeting one rejects the whole
      // text.
      if (c != 'M' && c != 'L' && c != 'C' && c != 'Q' && c != 'Z') return false;
      ++k;
      if (c == 'Z') {
        if (out.empty()) return false;
        out.back().closed = true;
        cur = out.back().start;
        cmd = 0;
        continue;
      }
      cmd = c;
    } else if (is_ascii_alpha(tok[0])) {
      return false;
    } else if (cmd == 0) {
      return false;
    }
    double v[6];
    switch (cmd) {
      case 'M':
        if (!take(2, v)) return false;
        out.push_back(RefitSubpath{{v[0], v[1]}, {}, false});
        cur = {v[0], v[1]};
        // Further pairs after a move are lines, so "M0,0 10,0" yields one line segment.
        cmd = 'L';
        break;
      case 'L':
        if (out.empty() || !take(2, v)) return false;
        cur = {v[0], v[1]};
        out.back().segments.push_back(RefitSegment{true, {}, {}, cur});
        break;
      case 'C':
        if (out.empty() || !take(6, v)) return false;
        out.back().segments.push_back(RefitSegment{false, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}});
        cur = {v[4], v[5]};
        break;
      case 'Q': {
        if (out.empty() || !take(4, v)) return false;
        const Point q{v[0], v[1]}, e{v[2], v[3]};
        // Raising a quadratic to a cubic puts each control point two thirds of the way from an end
        // to q. From (0,0) with q (3,3) and end (6,0) they are (2,2) and (4,2), and the curve is
        // the same.
        const Point c1{cur.x + 2.0 / 3.0 * (q.x - cur.x), cur.y + 2.0 / 3.0 * (q.y - cur.y)};
        const Point c2{e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y)};
        out.back().segments.push_back(RefitSegment{false, c1, c2, e});
        cur = e;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Geometry helpers

Point cubic_at(Point p0, Point p1, Point p2, Point p3, double u) {
  const double v = 1 - u;
  const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
  return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

double distance_to_polyline(Point p, const std::vector<Point>& poly) {
  // An empty polyline leaves this at infinity, so it fails any finite tolerance.
  double best = std::numeric_limits<double>::infinity();
  if (poly.size() == 1) return hypot_distance(p, poly[0]);
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    const Point a = poly[i], b = poly[i + 1];
    const Point ab = point_sub(b, a);
    const double l2 = ab.x * ab.x + ab.y * ab.y;
    double d;
    // A part of almost no length would divide by zero below, so its start point is measured
    // instead.
    if (l2 <= 1e-18) {
      d = hypot_distance(p, a);
    } else {
      const double t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2, 0.0, 1.0);
      d = hypot_distance(p, {a.x + t * ab.x, a.y + t * ab.y});
    }
    best = std::min(best, d);
  }
  return best;
}

bool smooth_join(const RefitSegment& in, Point in_start, const RefitSegment& out, Point out_start) {
  const RefitTangent a = end_tangent(in, in_start);
  const RefitTangent b = start_tangent(out, out_start);
  // A segment without direction can't prove a smooth join, so the join is treated as a corner.
  if (a.length < 1e-12 || b.length < 1e-12) return false;
  return a.unit.x * b.unit.x + a.unit.y * b.unit.y >= kSmoothCos;
}

// ---------------------------------------------------------------------------
// Writing

std::string refit_point_text(Point p) { return format_rounded_number(p.x) + "," + format_rounded_number(p.y); }

void write_subpath(std::string& out, Point start, const std::vector<RefitSegment>& segs, bool closed) {
  if (!out.empty()) out += ' ';
  out.append("M").append(refit_point_text(start));
  for (const RefitSegment& s : segs) {
    if (s.is_line)
      out += " L" + refit_point_text(s.end);
    else
      out += " C" + refit_point_text(s.control1) + " " + refit_point_text(s.control2) + " " + refit_point_text(s.end);
  }
  if (closed) out += " Z";
}

void refit_subpath(const RefitSubpath& sp, double tol, std::string& out) {
  std::vector<RefitSegment> kept;
  Point cur = sp.start;
  for (const RefitSegment& s : sp.segments) {
    // cur moves only when a segment is kept, so a row of tiny steps is measured from the last kept
    // end and can't drift away unnoticed. A cubic that returns to its start but has a control
    // point away from it is a real loop and is kept.
    const bool degenerate =
        hypot_distance(s.end, cur) < kDegenerate && (s.is_line || (hypot_distance(s.control1, cur) < kDegenerate &&
                                                                   hypot_distance(s.control2, s.end) < kDegenerate));
    if (degenerate) continue;
    kept.push_back(s);
    cur = s.end;
  }
  // If every segment is degenerate the originals are written, so a subpath that is just a dot
  // doesn't vanish.
  if (kept.empty()) {
    write_subpath(out, sp.start, sp.segments, sp.closed);
    return;
  }

  std::vector<RefitSegment> result;
  if (sp.closed) {
    // The edge drawn by Z becomes a real line so it can take part in the runs; a gap within the
    // limit is closed by moving the last end instead.
    if (hypot_distance(kept.back().end, sp.start) > kDegenerate)
      kept.push_back(RefitSegment{true, {}, {}, sp.start});
    else kept.back().end = sp.start;
    const std::size_t n = kept.size();
    std::vector<Point> pts(n);  // pts[k]: start of segment k
    pts[0] = sp.start;
    for (std::size_t k = 1; k < n; ++k) pts[k] = kept[k - 1].end;
    std::vector<bool> corner(n);
    // corner[j] describes the join at the start of segment j; for j = 0 this is the seam between
    // the last segment and the first.
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t prev = (j + n - 1) % n;
      corner[j] = !smooth_join(kept[prev], pts[prev], kept[j], pts[j]);
    }
    const auto first_corner = std::find(corner.begin(), corner.end(), true);
    if (first_corner == corner.end()) {
      refit_run(sp.start, kept, sp.start, result, tol);
      write_subpath(out, sp.start, result, true);
      return;
    }
    // Starting at a corner lets a run pass over the seam: five segments with corners at 2 and 4
    // give the runs 2, 3 and 4, 0, 1. The written subpath then starts at that corner, not at
    // sp.start.
    const std::size_t k0 = static_cast<std::size_t>(first_corner - corner.begin());
    std::size_t covered = 0;
    std::size_t j = k0;
    while (covered < n) {
      std::vector<RefitSegment> run;
      const Point run_start = pts[j];
      // j stands on a corner when a run begins, so one segment is taken before the corner test.
      do {
        run.push_back(kept[j]);
        j = (j + 1) % n;
        ++covered;
      } while (covered < n && !corner[j]);
      refit_run(run_start, run, run.back().end, result, tol);
    }
    const Point written_start = pts[k0];
    // Z draws a final line back to the start by itself; a square with four corners is written as
    // three lines and Z.
    if (!result.empty() && result.back().is_line && hypot_distance(result.back().end, written_start) < kDegenerate)
      result.pop_back();
    write_subpath(out, written_start, result, true);
    return;
  }

  const std::size_t n = kept.size();
  std::vector<Point> pts(n + 1);
  pts[0] = sp.start;
  for (std::size_t k = 0; k < n; ++k) pts[k + 1] = kept[k].end;
  std::size_t a = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    // At j == n the test is skipped, so the last run is always written.
    if (j < n && smooth_join(kept[j - 1], pts[j - 1], kept[j], pts[j])) continue;
    const std::vector<RefitSegment> run(kept.begin() + static_cast<std::ptrdiff_t>(a),
                                        kept.begin() + static_cast<std::ptrdiff_t>(j));
    refit_run(pts[a], run, pts[j], result, tol);
    a = j;
  }
  write_subpath(out, sp.start, result, false);
}

}  // namespace

RefitTangent end_tangent(const RefitSegment& seg, Point start) {
  if (seg.is_line) return make_tangent(point_sub(seg.end, start));
  Point v = point_sub(seg.end, seg.control2);
  // A control point lying on the end gives no direction there; the next point back along the
  // control polygon does.
  if (vec_hypot(v) <= 1e-9) v = point_sub(seg.end, seg.control1);
  if (vec_hypot(v) <= 1e-9) v = point_sub(seg.end, start);
  return make_tangent(v);
}

RefitTangent start_tangent(const RefitSegment& seg, Point start) {
  if (seg.is_line) return make_tangent(point_sub(seg.end, start));
  Point v = point_sub(seg.control1, start);
  if (vec_hypot(v) <= 1e-9) v = point_sub(seg.control2, start);
  if (vec_hypot(v) <= 1e-9) v = point_sub(seg.end, start);
  return make_tangent(v);
}

void refit_run(Point start, const std::vector<RefitSegment>& segments, Point end, std::vector<RefitSegment>& out,
               double tolerance) {
  if (segments.empty()) return;
  if (segments.size() == 1) {
    out.push_back(segments[0]);
    return;
  }
  const bool all_lines =
      std::all_of(segments.begin(), segments.end(), [](const RefitSegment& s) { return s.is_line; });
  if (all_lines) {
    const double chord = hypot_distance(start, end);
    // Lines that return to their start have no chord to be measured against and are copied as they
    // are.
    bool straight = chord >= 1e-9;
    for (std::size_t i = 0; straight && i + 1 < segments.size(); ++i) {
      const Point v = segments[i].end;
      const double cross = (end.x - start.x) * (v.y - start.y) - (end.y - start.y) * (v.x - start.x);
      // The cross product over the chord is the vertex's distance from the line through both ends:
      // (5,0.2) between (0,0) and (10,0) gives 2 / 10 = 0.2, which passes a tolerance of 0.25.
      if (!(std::fabs(cross) / chord <= tolerance)) straight = false;
    }
    if (straight) out.push_back(RefitSegment{true, {}, {}, end});
    else out.insert(out.end(), segments.begin(), segments.end());
    return;
  }

  std::vector<Point> samples{start};
  Point cur = start;
  for (const RefitSegment& s : segments) {
    if (s.is_line) {
      samples.push_back(s.end);
    } else {
      const double poly =
          hypot_distance(cur, s.control1) + hypot_distance(s.control1, s.control2) + hypot_distance(s.control2, s.end);
      // The length of the control polygon sets the sample count: 3 units give 8 samples, 30 give
      // 30, 500 give 64. A length that isn't finite takes 64, since it couldn't be cast.
      const int n = static_cast<int>(std::isfinite(poly) ? std::clamp(poly, 8.0, 64.0) : 64.0);
      for (int k = 1; k <= n; ++k) samples.push_back(cubic_at(cur, s.control1, s.control2, s.end, static_cast<double>(k) / n));
    }
    cur = s.end;
  }

  // The fitter expects a squared tolerance, while the checks below use plain distances.
  const std::vector<Cubic> fit = fit_points_to_cubics(samples, tolerance * tolerance);
  // A fit with as many segments as the run gains nothing, so the originals are kept.
  if (!fit.empty() && fit.size() < segments.size()) {
    std::vector<Point> flat;
    flat.reserve(fit.size() * 25);
    for (const Cubic& c : fit) {
      flat.push_back(c.p0);
      for (int i = 1; i <= 24; ++i) flat.push_back(cubic_at(c.p0, c.p1, c.p2, c.p3, i / 24.0));
    }
    // The fit is checked both ways: each sample must lie near the flattened fit, then each
    // flattened point near the samples, which catches a bulge between samples. The negated
    // comparisons make NaN fail.
    bool close_enough = true;
    for (const Point& p : samples) {
      if (!(distance_to_polyline(p, flat) <= tolerance)) {
        close_enough = false;
        break;
      }
    }
    for (std::size_t i = 0; close_enough && i < flat.size(); ++i)
      if (!(distance_to_polyline(flat[i], samples) <= tolerance)) close_enough = false;
    if (close_enough) {
      for (const Cubic& c : fit) out.push_back(RefitSegment{false, c.p1, c.p2, c.p3});
      // The exact end point is put back so that the next run starts where this one stops.
      out.back().end = end;
      return;
    }
  }
  out.insert(out.end(), segments.begin(), segments.end());
}

std::string refit_path_d(std::string_view d, double tolerance) {
  if (d.empty()) return std::string(d);
  // Zero, negative and NaN tolerances all become 1e-9, which allows hardly any deviation.
  const double tol = tolerance > 0 ? tolerance : 1e-9;
  std::vector<RefitSubpath> subpaths;
  if (!read_subpaths(d, subpaths) || subpaths.empty()) return std::string(d);
  std::string out;
  for (const RefitSubpath& sp : subpaths) refit_subpath(sp, tol, out);
  return out;
}

}  // namespace svgscene
