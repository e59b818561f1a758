/*
 * Rounds corners of path data by putting a quadratic curve in place of the corner point.
 * fillet_path_corners first plans a record for each selected corner on the untouched segment list,
 * then applies the records from the back, carrying the selection along. The two phases must stay
 * apart, because records hold indices and points measured before any change. The other two entry
 * points share one body, which accepts M, L and Z alone and writes its text directly. A cut takes
 * at most half of a straight side, so fillets at both of its ends cannot overlap.
 */
#include "scene/path/corner_fillet.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "scene/core/number_text.h"
#include "scene/path/edit_path.h"
#include "scene/path/number_format.h"

namespace svgscene {

namespace {

constexpr double kFilletEps = 1e-6;

// `k` is an offset into the coordinates, not a point number: for a C, 0 is the first handle, 2 the
// second and 4 the end. Too few coordinates give the origin instead of a read past the end.
Point coord_point(const EditSeg& s, std::size_t k) {
  if (s.coords.size() < k + 2) return {0, 0};
  return {s.coords[k], s.coords[k + 1]};
}

void move_coord_point(EditSeg& s, std::size_t k, Point by) {
  if (s.coords.size() < k + 2) return;
  s.coords[k] += by.x;
  s.coords[k + 1] += by.y;
}

void set_end(EditSeg& s, Point p) {
  const std::size_t n = s.coords.size();
  if (n < 2) return;
  s.coords[n - 2] = p.x;
  s.coords[n - 1] = p.y;
}

// The plan for one corner. Its indices refer to the segment list before any insertion.
struct Fillet {
  std::size_t corner = 0;      // the segment ending at the corner (the M for a start corner)
  std::size_t insert = 0;      // where the new Q goes
  std::optional<std::size_t> start_m;  // an M to move to P2
  bool start_corner = false;
  bool curve = false;
  Point p1, p2, control;
  Point in_shift, out_shift;   // curve records
};

// A line fillet between prev -> corner -> next; false when a side is too short.
bool line_fillet(Point prev, Point corner, Point next, double radius, Fillet& f) {
  const double a = vec_length(point_sub(prev, corner));
  const double b = vec_length(point_sub(next, corner));
  if (!(a >= kFilletEps) || !(b >= kFilletEps)) return false;
  // The radius is the distance cut from each side, not that of a circle: sides of 10 and 4 with
  // radius 3 give min(5, 2, 3) = 2.
  const double r = std::min({a / 2, b / 2, radius});
  f.p1 = point_add(corner, point_scale(point_sub(prev, corner), r / a));
  f.p2 = point_add(corner, point_scale(point_sub(next, corner), r / b));
  f.control = corner;
  return true;
}

bool is_clq(char c) { return c == 'C' || c == 'L' || c == 'Q'; }

}  // namespace

std::string fillet_path_corners(std::string_view d, const std::vector<std::int32_t>& selected,
                                std::vector<std::int32_t>* out_selection, double radius) {
  if (out_selection) out_selection->clear();
  // Written as a negation so that a NaN radius is refused too.
  if (!(radius > 0)) return {};
  EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  const std::size_t n = segs.size();
  // Keeps a corner from being planned twice when the selection repeats an index or names both a
  // start M and the closing line that returns to it.
  std::vector<bool> visited(n, false);
  std::vector<Fillet> records;

  for (std::int32_t sel : selected) {
    if (sel < 0 || static_cast<std::size_t>(sel) >= n) continue;
    const std::size_t s = static_cast<std::size_t>(sel);
    std::size_t i = s;

    if (segs[s].cmd == 'M') {
      // A subpath start: its corner is the closing joint.
      std::optional<std::size_t> z;
      for (std::size_t k = s + 1; k < n; ++k) {
        if (segs[k].cmd == 'M') break;
        if (segs[k].cmd == 'Z') {
          z = k;
          break;
        }
      }
      // An open subpath has no joint at its start, and an M directly followed by Z has no segment
      // to round.
      if (!z || !(*z - 1 > s)) continue;
      const std::size_t o = *z - 1;
      const Point mp = edit_seg_end(segs[s]);
      const double d0 = vec_length(point_sub(edit_seg_end(segs[o]), mp));
      if (d0 <= kFilletEps) {
        if (segs[o].cmd != 'L') continue;
        i = o;  // the last segment returns to the start: round its anchor
      } else {
        if (visited[s]) continue;
        visited[s] = true;
        // The M will move to P2, which merely shortens a following line but would bend a curve, so
        // just lines qualify.
        if (s + 1 >= n || segs[s + 1].cmd != 'L') continue;
        Fillet f;
        if (!line_fillet(edit_seg_end(segs[o]), mp, edit_seg_end(segs[s + 1]), radius, f)) continue;
        f.corner = s;
        // The new segments go right before the Z, since the rounded joint is the one the Z closes.
        f.insert = *z;
        f.start_corner = true;
        records.push_back(f);
        continue;
      }
    }

    if (visited[i]) continue;
    visited[i] = true;
    if (segs[i].cmd == 'M' || i < 1) continue;
    const char ch3 = segs[i].cmd;
    const char ch4 = i + 1 < n ? segs[i + 1].cmd : 0;

    if (is_clq(ch3) && is_clq(ch4) && (ch3 != 'L' || ch4 != 'L')) {
      const Point h = edit_seg_end(segs[i]);
      const Point prev = edit_seg_end(segs[i - 1]);
      const Point next = edit_seg_end(segs[i + 1]);
      // The incoming direction comes from the control point nearest the anchor: the single one of
      // a Q, the second of a C. A line has none, and a handle lying on the anchor gives no
      // direction, so the previous anchor serves instead.
      Point hin = ch3 == 'Q' ? coord_point(segs[i], 0) : ch3 == 'C' ? coord_point(segs[i], 2) : prev;
      if (vec_length(point_sub(hin, h)) <= kFilletEps) hin = prev;
      Point hout = (ch4 == 'Q' || ch4 == 'C') ? coord_point(segs[i + 1], 0) : next;
      if (vec_length(point_sub(hout, h)) <= kFilletEps) hout = next;
      const Point din = point_sub(hin, h), dout = point_sub(hout, h);
      const double lin = vec_length(din), lout = vec_length(dout);
      const double rr = vec_length(point_sub(prev, h)), ss = vec_length(point_sub(next, h));
      if (!(lin >= kFilletEps && lout >= kFilletEps && rr >= kFilletEps && ss >= kFilletEps)) continue;
      // The limit uses the straight distances to the neighbouring anchors, not the handle lengths,
      // so a short handle does not shrink the fillet.
      const double r = std::min({rr / 2, ss / 2, radius});
      if (!(r > kFilletEps)) continue;
      const Point uin = point_scale(din, 1 / lin), uout = point_scale(dout, 1 / lout);
      Fillet f;
      f.corner = i;
      f.insert = i + 1;
      f.curve = true;
      f.p1 = point_add(h, point_scale(uin, r));
      f.p2 = point_add(h, point_scale(uout, r));
      const double cross = uin.y * uout.x - uout.y * uin.x;
      if (std::fabs(cross) > kFilletEps) {
        // Intersects the two tangent lines. Both pass through the anchor, so apart from rounding
        // this returns the anchor: at (0, 0) with directions (-1, 0) and (0, 1) and r = 2, cross
        // is 1, t is 2 and the control is (0, 0).
        const double t = (uout.y * (f.p2.x - f.p1.x) - uout.x * (f.p2.y - f.p1.y)) / cross;
        f.control = point_sub(f.p1, point_scale(uin, t));
      } else {
        f.control = h;
      }
      // Each adjoining handle later moves by the same shift as its end point, which keeps the
      // tangent directions that the new curve has to meet.
      f.in_shift = point_sub(f.p1, h);
      f.out_shift = point_sub(f.p2, h);
      records.push_back(f);
      continue;
    }

    if (ch3 == 'L' && segs[i - 1].cmd != 'Z' && i + 1 < n) {
      const Point prev = edit_seg_end(segs[i - 1]);
      const Point corner = edit_seg_end(segs[i]);
      Point next;
      std::optional<std::size_t> start_m;
      if (ch4 == 'L') {
        next = edit_seg_end(segs[i + 1]);
      } else if (ch4 == 'Z') {
        // Before a Z the outgoing side is the closing line, so the subpath's M is looked up to
        // find where that line ends.
        std::size_t m = i;
        while (m > 0 && segs[m].cmd != 'M') --m;
        if (segs[m].cmd != 'M') continue;
        const Point mp = edit_seg_end(segs[m]);
        if (vec_length(point_sub(corner, mp)) > kFilletEps) {
          next = mp;
        } else {
          // The corner is the subpath's start reached by an explicit L.
          if (m + 1 >= n || segs[m + 1].cmd != 'L') continue;
          // The closing line has no length here, so the outgoing side is the subpath's first
          // segment, and the M has to move to P2 with it.
          next = edit_seg_end(segs[m + 1]);
          start_m = m;
        }
      } else {
        continue;
      }
      Fillet f;
      if (!line_fillet(prev, corner, next, radius, f)) continue;
      f.corner = i;
      f.insert = i + 1;
      f.start_m = start_m;
      records.push_back(f);
    }
  }
  if (records.empty()) return {};

  // Last insertion first, so the indices of the records still to apply hold.
  std::stable_sort(records.begin(), records.end(), [](const Fillet& a, const Fillet& b) {
    // A start corner and the corner before it can share an insertion index. The start corner goes
    // first, so that the other's curve, inserted later at the same place, lands ahead of it.
    if (a.insert != b.insert) return a.insert > b.insert;
    return a.start_corner && !b.start_corner;
  });

  std::vector<std::int64_t> sel;
  for (std::int32_t s : selected)
    if (s >= 0 && static_cast<std::size_t>(s) < n) sel.push_back(s);
  // Shifts the selected indices at or after an insertion, including those added by records already
  // applied.
  auto grow = [&sel](std::size_t from, std::int64_t by) {
    for (std::int64_t& e : sel)
      if (e >= static_cast<std::int64_t>(from)) e += by;
  };

  for (const Fillet& f : records) {
    const auto at = [&segs](std::size_t k) { return segs.begin() + static_cast<std::ptrdiff_t>(k); };
    if (f.start_corner) {
      segs[f.corner] = {'M', {f.p2.x, f.p2.y}};
      // The Q is inserted before the L at the same index, so the L ends up in front: line to P1,
      // curve to P2, then the Z.
      segs.insert(at(f.insert), EditSeg{'Q', {f.control.x, f.control.y, f.p2.x, f.p2.y}});
      segs.insert(at(f.insert), EditSeg{'L', {f.p1.x, f.p1.y}});
      grow(f.insert, 2);
      sel.push_back(static_cast<std::int64_t>(f.insert));
      sel.push_back(static_cast<std::int64_t>(f.insert) + 1);
      continue;
    }
    EditSeg& seg = segs[f.corner];
    if (f.curve) {
      set_end(seg, f.p1);
      if (seg.cmd == 'Q') move_coord_point(seg, 0, f.in_shift);
      else if (seg.cmd == 'C') move_coord_point(seg, 2, f.in_shift);
      // Must run before the insertion below, while the next index still holds the outgoing curve.
      if (f.corner + 1 < segs.size() && (segs[f.corner + 1].cmd == 'Q' || segs[f.corner + 1].cmd == 'C'))
        move_coord_point(segs[f.corner + 1], 0, f.out_shift);
    } else {
      seg = {'L', {f.p1.x, f.p1.y}};
      if (f.start_m) segs[*f.start_m] = {'M', {f.p2.x, f.p2.y}};
    }
    // The insertion may reallocate the list, so `seg` must not be used after it.
    segs.insert(at(f.insert), EditSeg{'Q', {f.control.x, f.control.y, f.p2.x, f.p2.y}});
    grow(f.insert, 1);
    // Both ends of the fillet become selected: rounding anchor 1 puts the curve at 2 and leaves 1
    // and 2 selected.
    sel.push_back(static_cast<std::int64_t>(f.corner));
    sel.push_back(static_cast<std::int64_t>(f.corner) + 1);
  }

  if (out_selection) {
    // The original index and the one added for its fillet often coincide, so duplicates are
    // removed after sorting.
    std::sort(sel.begin(), sel.end());
    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    for (std::int64_t e : sel)
      if (e >= 0 && static_cast<std::size_t>(e) < segs.size()) out_selection->push_back(static_cast<std::int32_t>(e));
  }
  return write_path_segs(segs);
}

// ---------------------------------------------------------------------------

namespace {

void append_fixed3(std::string& out, double v) {
  out += fixed_text(v, 3);
}

}  // namespace

namespace {

// The body of round_polyline_corners and round_polygon_d; `need_polygon`:
// empty text unless at least one polygon was rounded.
std::string round_straight_subpaths(std::string_view d, double radius, bool need_polygon) {
  if (!(radius > 0)) return {};
  const EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  // One curve or arc anywhere rejects the whole path, because the code below keeps just the end
  // points.
  for (const EditSeg& s : segs)
    if (s.cmd != 'M' && s.cmd != 'L' && s.cmd != 'Z') return {};

  std::string out;
  bool changed = false;
  std::vector<Point> pts;
  bool closed = false;

  // Writes out the subpath collected so far and resets the state for the next one; with no points
  // it does nothing.
  auto finish = [&] {
    if (pts.empty()) return;
    if (closed && pts.size() >= 3) {
      // A polygon that repeats its first point before the Z would have a side without length
      // there, so the copy is dropped. Fewer than three points after that are written unrounded.
      std::vector<Point> ring = pts;
      if (std::fabs(ring.back().x - ring.front().x) <= 1e-9 && std::fabs(ring.back().y - ring.front().y) <= 1e-9)
        ring.pop_back();
      if (ring.size() >= 3) {
        changed = true;
        const std::size_t n = ring.size();
        for (std::size_t k = 0; k < n; ++k) {
          const Point prev = ring[(k + n - 1) % n], cur = ring[k], next = ring[(k + 1) % n];
          double e = vec_length(point_sub(prev, cur)), f = vec_length(point_sub(next, cur));
          // Avoids dividing by zero between equal neighbours; the difference vector is zero as
          // well, so that end of the cut stays on the corner.
          if (e == 0) e = 1;
          if (f == 0) f = 1;
          // On a square of side 10, radius 2 cuts the corner (0, 0) at 2 along each side; radius 8
          // is held to 5, where neighbouring curves meet mid-side.
          const double g = std::min({f / 2, e / 2, radius});
          const Point p1 = point_add(cur, point_scale(point_sub(prev, cur), g / e));
          const Point p2 = point_add(cur, point_scale(point_sub(next, cur), g / f));
          // Each later corner is reached by a line from the previous P2, and the final Z draws the
          // last side back to the first P1.
          out += k == 0 ? 'M' : 'L';
          append_fixed3(out, p1.x);
          out += ',';
          append_fixed3(out, p1.y);
          out += 'Q';
          append_fixed3(out, cur.x);
          out += ',';
          append_fixed3(out, cur.y);
          out += ' ';
          append_fixed3(out, p2.x);
          out += ',';
          append_fixed3(out, p2.y);
        }
        out += 'Z';
        pts.clear();
        closed = false;
        return;
      }
    }
    // Unchanged form: exact numbers.
    for (std::size_t k = 0; k < pts.size(); ++k) {
      out += k == 0 ? 'M' : 'L';
      out += format_number(pts[k].x);
      out += ',';
      out += format_number(pts[k].y);
    }
    if (closed) out += 'Z';
    pts.clear();
    closed = false;
  };

  for (const EditSeg& s : segs) {
    if (s.cmd == 'M') {
      finish();
      pts.push_back(coord_point(s, 0));
    } else if (s.cmd == 'L') {
      pts.push_back(coord_point(s, 0));
    } else {
      closed = true;
    }
  }
  // No M follows the last subpath, so it has to be written here.
  finish();
  // Without a rounded polygon, round_polyline_corners reports nothing to do by an empty text,
  // while round_polygon_d still gets the rewritten path.
  return changed || !need_polygon ? out : std::string();
}

}  // namespace

std::string round_polyline_corners(std::string_view d, double radius) {
  return round_straight_subpaths(d, radius, true);
}

std::string round_polygon_d(std::string_view d, double radius) { return round_straight_subpaths(d, radius, false); }

}  // namespace svgscene
