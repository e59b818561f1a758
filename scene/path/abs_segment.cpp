/*
 * Turns an edit segment list into records that can be read without looking at their neighbours,
 * and turns such records back into path text. The conversion is one forward pass that carries the
 * current point, the start of the subpath and the last drawing record, which is what S, T and Z
 * need to be resolved. The text side works on one record at a time and sends its coordinates
 * through grid_number_text.
 */
#include "scene/path/abs_segment.h"

#include <cmath>

#include "scene/path/number_format.h"
#include "util/concat.h"

namespace svgscene {

namespace {

// A coordinate missing from a short segment reads as 0.
double num(const EditSeg& s, std::size_t k) { return k < s.coords.size() ? s.coords[k] : 0.0; }

}  // namespace

bool to_absolute_segments(const EditSegList& segs, std::vector<AbsSegment>& out) {
  // Filled aside and moved to out only at the end, so a failure halfway leaves the caller's list
  // as it was.
  std::vector<AbsSegment> recs;
  recs.reserve(segs.size());
  Point cur{0, 0};
  Point start{0, 0};
  bool seen_move = false;
  bool after_drawing = false;
  AbsSegment prev;
  for (const EditSeg& s : segs) {
    AbsSegment r;
    r.cmd = s.cmd;
    switch (s.cmd) {
      case 'M':
        r.x = num(s, 0);
        r.y = num(s, 1);
        start = cur = {r.x, r.y};
        seen_move = true;
        // The continue below skips the update of prev, which still holds a record from before the
        // M; clearing this flag keeps a following S or T from mirroring it.
        after_drawing = false;
        recs.push_back(r);
        continue;
      case 'Z':
        if (!seen_move) return false;
        r.x = start.x;
        r.y = start.y;
        // Segments that follow a Z without a new M go on from the start of the closed subpath.
        cur = start;
        after_drawing = false;
        recs.push_back(r);
        continue;
      case 'L':
      case 'Q':
      case 'C':
      case 'A':
      case 'S':
      case 'T':
        if (!seen_move) return false;
        break;
      default:
        return false;
    }
    switch (s.cmd) {
      case 'L':
        r.x = num(s, 0);
        r.y = num(s, 1);
        break;
      case 'Q':
        r.x1 = num(s, 0);
        r.y1 = num(s, 1);
        r.x = num(s, 2);
        r.y = num(s, 3);
        break;
      case 'C':
        r.x1 = num(s, 0);
        r.y1 = num(s, 1);
        r.x2 = num(s, 2);
        r.y2 = num(s, 3);
        r.x = num(s, 4);
        r.y = num(s, 5);
        break;
      case 'A':
        r.rx = num(s, 0);
        r.ry = num(s, 1);
        r.rotation = num(s, 2);
        r.large_arc = num(s, 3) != 0 ? 1 : 0;
        r.sweep = num(s, 4) != 0 ? 1 : 0;
        r.x = num(s, 5);
        r.y = num(s, 6);
        break;
      case 'S':
        r.cmd = 'C';
        if (after_drawing && prev.cmd == 'C') {
          r.x1 = 2 * cur.x - prev.x2;
          r.y1 = 2 * cur.y - prev.y2;
        } else {
          r.x1 = cur.x;
          r.y1 = cur.y;
        }
        r.x2 = num(s, 0);
        r.y2 = num(s, 1);
        r.x = num(s, 2);
        r.y = num(s, 3);
        break;
      case 'T':
        r.cmd = 'Q';
        // The control point is the previous one mirrored through the current point: after M0,0
        // Q5,10 10,0 a T gets 2*10-5 = 15 and 2*0-10 = -10. Without a Q just before, it falls on
        // the current point.
        if (after_drawing && prev.cmd == 'Q') {
          r.x1 = 2 * cur.x - prev.x1;
          r.y1 = 2 * cur.y - prev.y1;
        } else {
          r.x1 = cur.x;
          r.y1 = cur.y;
        }
        r.x = num(s, 0);
        r.y = num(s, 1);
        break;
      default:
        break;
    }
    after_drawing = true;
    // The resolved record is stored, so in a chain of S or T segments each one mirrors the control
    // point computed for the one before.
    prev = r;
    cur = {r.x, r.y};
    recs.push_back(r);
  }
  out = std::move(recs);
  return true;
}

std::string grid_number_text(double x, double s) {
  // Truncation computed on the number itself: reading the digits of the
  // shortest text would turn 3e-07 into 3 and 1e+16 into 1.
  const double scaled = x * s;
  if (!std::isfinite(scaled)) return "0";
  return format_number(std::trunc(scaled) / s);
}

std::string segment_record_text(const AbsSegment& rec, double grid_scale) {
  auto q = [grid_scale](double v) { return grid_number_text(v, grid_scale); };
  auto pt = [&](double x, double y) { return q(x) + "," + q(y); };
  switch (rec.cmd) {
    case 'M': return kb::concat("M", pt(rec.x, rec.y));
    case 'L': return kb::concat("L", pt(rec.x, rec.y));
    case 'Q': return kb::concat("Q", pt(rec.x1, rec.y1), " ", pt(rec.x, rec.y));
    case 'C': return kb::concat("C", pt(rec.x1, rec.y1), " ", pt(rec.x2, rec.y2), " ", pt(rec.x, rec.y));
    case 'A':
      // Radii and rotation are snapped like the points, so a rotation of 30.3 at scale 4 is
      // written as 30.25; the flags are plain digits.
      return kb::concat("A", pt(rec.rx, rec.ry), " ", q(rec.rotation), " ", rec.large_arc ? "1" : "0", ",",
                        rec.sweep ? "1" : "0", " ", pt(rec.x, rec.y));
    case 'Z': return "Z";
    default: return {};
  }
}

}  // namespace svgscene
