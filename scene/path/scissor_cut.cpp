/*
 * Cuts path text at parameter t of one segment and returns new path text. The data is turned into
 * absolute records, the subpath around the cut is located between its M and the next one, and
 * split_record divides the chosen record. An open subpath then yields two pieces, while a closed
 * one is written anew, starting and ending at the cut. Success is reported only after the split
 * has worked.
 */
#include "scene/path/scissor_cut.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "scene/path/abs_segment.h"
#include "scene/path/arc_center.h"
#include "scene/path/arc_point.h"
#include "scene/path/edit_path.h"
#include "util/concat.h"

namespace svgscene {

namespace {

AbsSegment line_record(Point p) {
  AbsSegment r;
  r.cmd = 'L';
  r.x = p.x;
  r.y = p.y;
  return r;
}

// The two halves of record `rec` (from `a`) split at t, and the cut point.
// False when the record cannot be split.
bool split_record(const AbsSegment& rec, Point a, Point subpath_start, double t, AbsSegment& first_half,
                  AbsSegment& second_half, Point& cut) {
  const Point e{rec.x, rec.y};
  switch (rec.cmd) {
    case 'L':
    case 'Z': {
      // A Z record ends at its subpath's M point: the closing line.
      const Point end = rec.cmd == 'Z' ? subpath_start : e;
      cut = point_lerp(a, end, t);
      first_half = line_record(cut);
      second_half = line_record(end);
      return true;
    }
    case 'Q': {
      const Point q1{rec.x1, rec.y1};
      // Repeated interpolation splits the curve without changing its shape: from (0, 0) with
      // control (4, 8) to (8, 0) at t = 0.5, c1 is (2, 4), c2 is (6, 4) and the cut is (4, 4).
      const Point c1 = point_lerp(a, q1, t);
      const Point c2 = point_lerp(q1, e, t);
      cut = point_lerp(c1, c2, t);
      first_half = rec;
      first_half.x1 = c1.x;
      first_half.y1 = c1.y;
      first_half.x = cut.x;
      first_half.y = cut.y;
      second_half = rec;
      second_half.x1 = c2.x;
      second_half.y1 = c2.y;
      return true;
    }
    case 'C': {
      const Point c1{rec.x1, rec.y1}, c2{rec.x2, rec.y2};
      const Point p01 = point_lerp(a, c1, t), p12 = point_lerp(c1, c2, t), p23 = point_lerp(c2, e, t);
      const Point p012 = point_lerp(p01, p12, t), p123 = point_lerp(p12, p23, t);
      cut = point_lerp(p012, p123, t);
      first_half = rec;
      first_half.x1 = p01.x;
      first_half.y1 = p01.y;
      first_half.x2 = p012.x;
      first_half.y2 = p012.y;
      first_half.x = cut.x;
      first_half.y = cut.y;
      second_half = rec;
      second_half.x1 = p123.x;
      second_half.y1 = p123.y;
      second_half.x2 = p23.x;
      second_half.y2 = p23.y;
      return true;
    }
    case 'A': {
      const ArcCenter c = arc_to_center(rec, a.x, a.y);
      if (!c.valid) return false;
      cut = arc_point_at(c, c.theta1 + t * c.dtheta);
      first_half = rec;
      first_half.rx = c.rx;
      first_half.ry = c.ry;
      // The flag belongs to the half, not to the whole arc: a 270 degree sweep at t = 0.75 gives
      // 202.5 degrees here and 67.5 in the second half, so the flags are 1 and 0.
      first_half.large_arc = std::fabs(t * c.dtheta) > kPi ? 1 : 0;
      first_half.x = cut.x;
      first_half.y = cut.y;
      second_half = rec;
      second_half.rx = c.rx;
      second_half.ry = c.ry;
      second_half.large_arc = std::fabs((1 - t) * c.dtheta) > kPi ? 1 : 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

CutResult cut_path_at(std::string_view d, int index, double t, double grid_scale) {
  CutResult result;
  std::vector<AbsSegment> recs;
  if (!to_absolute_segments(parse_path_segs(d), recs)) return result;
  const int count = static_cast<int>(recs.size());
  if (index < 1 || index >= count) return result;
  auto rec = [&recs](int i) -> const AbsSegment& { return recs[static_cast<std::size_t>(i)]; };

  int m = -1;
  // Searches back for the subpath's M; record 0 is tested apart, after the loop. If the index
  // names an M itself, split_record refuses it.
  for (int k = index; k >= 1; --k) {
    if (rec(k).cmd == 'M') {
      m = k;
      break;
    }
  }
  if (m < 0) {
    if (rec(0).cmd != 'M') return result;
    m = 0;
  }
  int e = count;
  for (int k = m + 1; k < count; ++k) {
    if (rec(k).cmd == 'M') {
      e = k;
      break;
    }
  }
  const bool more_follows = e < count;

  const AbsSegment& cut_rec = rec(index);
  const Point a{rec(index - 1).x, rec(index - 1).y};
  const Point p0{rec(m).x, rec(m).y};
  AbsSegment first_half, second_half;
  Point s;
  if (!split_record(cut_rec, a, p0, t, first_half, second_half, s)) return result;

  auto text = [grid_scale](const AbsSegment& r) { return segment_record_text(r, grid_scale); };
  auto records = [&](int from, int to_exclusive, bool skip_z) {
    std::string out;
    for (int k = from; k < to_exclusive; ++k)
      if (!skip_z || rec(k).cmd != 'Z') out += text(rec(k));
    return out;
  };
  const std::string cut_point =
      kb::concat("M", grid_number_text(s.x, grid_scale), ",", grid_number_text(s.y, grid_scale));

  bool closed = false;
  for (int k = m; k < e; ++k)
    if (rec(k).cmd == 'Z') closed = true;

  result.ok = true;
  if (closed) {
    result.closed = true;
    // The ring is walked once from the cut: a triangle (0, 0), (10, 0), (10, 10) cut halfway along
    // its first side runs (5, 0), (10, 0), (10, 10), (0, 0), (5, 0).
    std::string opened = cut_point + text(second_half);
    Point last{second_half.x, second_half.y};
    for (int k = index + 1; k < e; ++k) {
      if (rec(k).cmd == 'Z') continue;
      opened += text(rec(k));
      last = {rec(k).x, rec(k).y};
    }
    // The dropped Z drew a line back to the start, which must now be written out unless the last
    // point already lies within 0.001 of it. A cut on Z has that line as its second half.
    if (cut_rec.cmd != 'Z' && std::hypot(last.x - p0.x, last.y - p0.y) > 0.001)
      opened += text(line_record(p0));
    opened += records(m + 1, index, false);
    opened += text(first_half);
    // Other subpaths stay together in first and the reopened one goes to second; when it is alone,
    // it goes to first and second stays empty.
    if (m > 0 || more_follows) {
      result.first = records(0, m, false) + records(e, count, false);
      result.second = std::move(opened);
      result.separated = true;
    } else {
      result.first = std::move(opened);
    }
    return result;
  }

  // Other subpaths stay with the first piece, and the second takes only the rest of the cut one.
  result.first = records(0, index, false) + text(first_half) + records(e, count, false);
  result.second = cut_point + text(second_half) + records(index + 1, e, false);
  return result;
}

}  // namespace svgscene
