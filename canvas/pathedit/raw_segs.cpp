/*
 * Converts SVG path data to a list of editable segments and back, and works out the anchors,
 * handles and moves on that list. Text goes through parseRawSegs, rawSegGeometry resolves each
 * segment to absolute points, buildPEGrips turns those into what the user can grab, and
 * writeRawSegs gives text again. Grips and selections refer to segments by index, so an edit that
 * changes the segment count makes them invalid. Moves that shift stored numbers first make the
 * segments absolute. A closed path whose last anchor lies on its M is treated as having one anchor
 * there. The functions share no state.
 */
#include "canvas/pathedit/raw_segs.h"

#include <cmath>
#include <unordered_set>

#include "scene/core/number_text.h"
#include "scene/path/edit_path.h"

namespace canvas {

namespace {

using svgscene::Point;

// A comma counts as plain space, so runs such as "1, ,2" read as two numbers.
bool rs_is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool rs_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char rs_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool rs_is_relative(char c) { return c >= 'a' && c <= 'z'; }

// Numbers a command takes; -1 for a letter that is no command.
int rs_arity(char cmd) {
  switch (rs_upper(cmd)) {
    case 'A': return 7;
    case 'C': return 6;
    case 'Q':
    case 'S': return 4;
    case 'M':
    case 'L':
    case 'T': return 2;
    case 'H':
    case 'V': return 1;
    case 'Z': return 0;
    default: return -1;
  }
}

// A missing number reads as 0, so a short segment does not cause a read past its end.
double rs_arg(const RawSeg& s, std::size_t k) { return k < s.v.size() ? s.v[k] : 0.0; }

// The tolerance is applied to each axis and lets a closing point match its M despite rounding in
// the written text.
bool rs_near(double ax, double ay, double bx, double by) {
  return std::fabs(ax - bx) <= 1e-6 && std::fabs(ay - by) <= 1e-6;
}

// The anchor following anchor i (whose handle 1 belongs to it), and the
// M that i closes onto (-1 when none), as moving anchor i sees them.
struct RsNeighbours {
  // Index of the segment whose first handle leaves this anchor, or -1 at an open end.
  int following = -1;
  int partner = -1;
};

// Anchor i has a partner when Z follows it and it lies on the M of its subpath. In M 0 0, L 10 0,
// L 0 0, Z the anchor 2 gives 0; if it ended at 5 5 the result would be -1. An M directly followed
// by Z is not its own partner.
int rs_partner_with(const std::vector<RawSeg>& segs, const std::vector<RawSegGeom>& geom, int i) {
  const int n = static_cast<int>(segs.size());
  if (i < 0 || i + 1 >= n || !raw_is_close(segs[static_cast<std::size_t>(i) + 1])) return -1;
  int k = i;
  while (k >= 0 && !raw_is_move(segs[static_cast<std::size_t>(k)])) --k;
  if (k < 0 || k == i) return -1;
  const RawSegGeom& a = geom[static_cast<std::size_t>(i)];
  const RawSegGeom& m = geom[static_cast<std::size_t>(k)];
  return rs_near(a.endX, a.endY, m.endX, m.endY) ? k : -1;
}

// In a closed M, C, C, Z whose last point lies on the M, anchor 2 has partner 0 and following 1,
// because the curve leaving the seam is the one after the M. If the last point lies elsewhere, the
// straight closing line has no handle and both stay -1.
RsNeighbours rs_neighbours(const std::vector<RawSeg>& segs, const std::vector<RawSegGeom>& geom, int i) {
  RsNeighbours out;
  const int n = static_cast<int>(segs.size());
  if (i + 1 >= n || raw_is_move(segs[static_cast<std::size_t>(i) + 1])) return out;
  if (raw_is_close(segs[static_cast<std::size_t>(i) + 1])) {
    out.partner = rs_partner_with(segs, geom, i);
    if (out.partner >= 0 && out.partner + 1 < n) out.following = out.partner + 1;
    return out;
  }
  out.following = i + 1;
  return out;
}

// The caller must make sure that k + 1 is within the numbers of the segment; nothing is checked
// here.
void rs_offset_pair(RawSeg& s, std::size_t k, double dx, double dy) {
  s.v[k] += dx;
  s.v[k + 1] += dy;
}

// Every point a segment of command `up` carries (control points, end point; an
// arc's end only), moved by (dx, dy); H and V move along their own axis.
void rs_offset_points(RawSeg& s, char up, double dx, double dy) {
  auto pair = [&](std::size_t k) {
    // A segment with too few numbers is left as it is for the missing pairs.
    if (k + 1 < s.v.size()) rs_offset_pair(s, k, dx, dy);
  };
  switch (up) {
    case 'M':
    case 'L':
    case 'T': pair(0); break;
    case 'Q':
    case 'S':
      pair(0);
      pair(2);
      break;
    case 'C':
      pair(0);
      pair(2);
      pair(4);
      break;
    case 'A': pair(5); break;
    case 'H':
      if (!s.v.empty()) s.v[0] += dx;
      break;
    case 'V':
      if (!s.v.empty()) s.v[0] += dy;
      break;
    default: break;
  }
}

// Moves an anchor with both its handles, so the shape of the joint is kept: an anchor at 10 0 with
// handles at 8 0 and 12 0, moved by 0 5, ends with handles at 8 5 and 12 5. The segments must be
// absolute, and geom must describe them from before the move.
void rs_move_one(std::vector<RawSeg>& segs, const std::vector<RawSegGeom>& geom, int i, double dx, double dy) {
  if (i < 0 || i >= static_cast<int>(segs.size())) return;
  const RsNeighbours nb = rs_neighbours(segs, geom, i);
  RawSeg& s = segs[static_cast<std::size_t>(i)];
  offsetRawSegEnd(s, dx, dy);
  if (raw_is_cubic(s)) rs_offset_pair(s, 2, dx, dy);
  if (nb.following >= 0 && nb.following != i && raw_is_cubic(segs[static_cast<std::size_t>(nb.following)]))
    rs_offset_pair(segs[static_cast<std::size_t>(nb.following)], 0, dx, dy);
  // The M under a closing anchor moves along, or the closed outline would open at the seam.
  if (nb.partner >= 0 && nb.partner != i) offsetRawSegEnd(segs[static_cast<std::size_t>(nb.partner)], dx, dy);
}

bool rs_has_relative(const std::vector<RawSeg>& segs) {
  // Z and z mean the same, so a lone z does not make the list count as relative.
  for (const RawSeg& s : segs)
    if (rs_is_relative(s.cmd) && s.cmd != 'z') return true;
  return false;
}

Point rs_map(const svgscene::Mat3& m, double x, double y) { return svgscene::map_point(m, {x, y}); }

// The angle lies between -180 and 180 degrees, and a zero vector gives 0.
double rs_deg(double x, double y) { return std::atan2(y, x) * 180 / svgscene::kPi; }

}  // namespace

// Reads as much as it can and reports no error: damaged data yields the whole segments before the
// damage. A command letter stays in force in cur, so "L 1 2 3 4" gives two L segments; 0 means
// that no command is in force.
std::vector<RawSeg> parseRawSegs(std::string_view d) {
  std::vector<RawSeg> out;
  const std::size_t n = d.size();
  std::size_t i = 0;
  char cur = 0;
  for (;;) {
    while (i < n && rs_is_separator(d[i])) ++i;
    if (i >= n) break;
    const char c = d[i];
    if (rs_is_letter(c)) {
      if (rs_arity(c) < 0) {
        // An unknown letter ends the current command and takes the
        // character after it along.
        cur = 0;
        i += 2;
        continue;
      }
      cur = c;
      ++i;
      // Z takes no numbers, so it is stored at once. Clearing cur makes stray numbers after it be
      // skipped, and keeps a command with no numbers from looping below without moving on.
      if (rs_upper(c) == 'Z') {
        out.push_back(RawSeg{c, {}});
        cur = 0;
        continue;
      }
    } else if (cur == 0) {
      // Text with no command in force is passed over one character at a time until a letter comes.
      ++i;
      continue;
    }
    // Read one group of the current command.
    RawSeg seg{cur, {}};
    const int count = rs_arity(cur);
    seg.v.reserve(static_cast<std::size_t>(count));
    const bool arc = rs_upper(cur) == 'A';
    for (int k = 0; k < count; ++k) {
      while (i < n && rs_is_separator(d[i])) ++i;
      if (arc && (k == 3 || k == 4)) {
        // A flag is the one character "0" or "1" (so "1010" holds both
        // flags and a number); anything else ends the data, as drawing does.
        if (i >= n || (d[i] != '0' && d[i] != '1')) return out;
        seg.v.push_back(d[i] == '1' ? 1.0 : 0.0);
        ++i;
        continue;
      }
      double v = 0;
      const std::size_t end = svgscene::scan_c_double(d, i, v);
      if (end == i) return out;  // the partly read segment is dropped
      seg.v.push_back(v);
      i = end;
    }
    out.push_back(std::move(seg));
    // Further pairs after an M are lines, so "M 0 0 10 10" gives an M and an L. The relative form
    // turns into l in the same way.
    if (cur == 'M') cur = 'L';
    if (cur == 'm') cur = 'l';
  }
  return out;
}

// Each segment gets its own letter, even where the source text left it out, so parsing the result
// gives back the same number of segments.
std::string writeRawSegs(const std::vector<RawSeg>& segs) {
  std::string out;
  out.reserve(segs.size() * 16);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const RawSeg& s = segs[i];
    if (i) out += ' ';
    out += s.cmd;
    // Flags are written as a single digit because parseRawSegs accepts nothing but 0 or 1 at these
    // two places.
    const bool arc = rs_upper(s.cmd) == 'A';
    for (std::size_t k = 0; k < s.v.size(); ++k) {
      out += ' ';
      if (arc && (k == 3 || k == 4))
        out += s.v[k] != 0 ? '1' : '0';
      else
        out += svgscene::format_number(s.v[k]);
    }
  }
  return out;
}

// Walks the list with the current point in cx, cy and the start of the subpath in sx, sy. The
// result has one entry for each segment, with the same index.
std::vector<RawSegGeom> rawSegGeometry(const std::vector<RawSeg>& segs) {
  std::vector<RawSegGeom> out(segs.size());
  double cx = 0, cy = 0, sx = 0, sy = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const RawSeg& s = segs[i];
    const bool rel = rs_is_relative(s.cmd);
    // Relative numbers count from the current point, absolute ones from 0. After M 10 10, the
    // segment l 5 0 ends at 15 10.
    const double bx = rel ? cx : 0, by = rel ? cy : 0;
    RawSegGeom& g = out[i];
    switch (rs_upper(s.cmd)) {
      case 'M':
        g.endX = bx + rs_arg(s, 0);
        g.endY = by + rs_arg(s, 1);
        // The start is kept so that a later Z can return to it.
        sx = g.endX;
        sy = g.endY;
        break;
      case 'L':
      case 'T':
        g.endX = bx + rs_arg(s, 0);
        g.endY = by + rs_arg(s, 1);
        break;
      case 'H':
        g.endX = bx + rs_arg(s, 0);
        g.endY = cy;
        break;
      case 'V':
        g.endX = cx;
        g.endY = by + rs_arg(s, 0);
        break;
      case 'C':
        // The three pairs of a relative curve all count from the point before the segment, not
        // from one another.
        g.c1x = bx + rs_arg(s, 0);
        g.c1y = by + rs_arg(s, 1);
        g.c2x = bx + rs_arg(s, 2);
        g.c2y = by + rs_arg(s, 3);
        g.endX = bx + rs_arg(s, 4);
        g.endY = by + rs_arg(s, 5);
        g.cubic = true;
        break;
      case 'S':
        // An S records its second control point, but cubic stays false, so it gets no handle
        // grips.
        g.c2x = bx + rs_arg(s, 0);
        g.c2y = by + rs_arg(s, 1);
        g.endX = bx + rs_arg(s, 2);
        g.endY = by + rs_arg(s, 3);
        break;
      case 'Q':
        g.endX = bx + rs_arg(s, 2);
        g.endY = by + rs_arg(s, 3);
        break;
      case 'A':
        g.endX = bx + rs_arg(s, 5);
        g.endY = by + rs_arg(s, 6);
        break;
      case 'Z':
        // Z puts the current point back on the start, which is where a relative command after it
        // counts from.
        g.endX = sx;
        g.endY = sy;
        break;
      default:
        g.endX = cx;
        g.endY = cy;
        break;
    }
    cx = g.endX;
    cy = g.endY;
  }
  return out;
}

// Rebuilds both lists from scratch. Each grip carries the index of its segment, and an anchor's
// grip comes before the grips of its two handles.
void buildPEGrips(const std::vector<RawSeg>& segs, std::vector<PEGrip>& grips, std::vector<PELine>& lines) {
  grips.clear();
  lines.clear();
  const std::vector<RawSegGeom> geom = rawSegGeometry(segs);
  const int n = static_cast<int>(segs.size());
  grips.reserve(segs.size());
  for (int i = 0; i < n; ++i) {
    const RawSeg& s = segs[static_cast<std::size_t>(i)];
    const RawSegGeom& g = geom[static_cast<std::size_t>(i)];
    if (raw_is_close(s)) continue;
    if (raw_is_move(s)) {
      // The end of the subpath: the next M or Z.
      int j = i + 1;
      while (j < n && !raw_is_move(segs[static_cast<std::size_t>(j)]) && !raw_is_close(segs[static_cast<std::size_t>(j)]))
        ++j;
      // When the last anchor before Z lies on the M, the M gets no grip, as two would lie on top
      // of each other. For M 0 0, L 10 0, L 10 10, L 0 0, Z the anchors are 1, 2 and 3, and moving
      // 3 takes the M along. There must be a segment between the M and the Z.
      if (j < n && raw_is_close(segs[static_cast<std::size_t>(j)]) && j - 1 > i) {
        const RawSegGeom& last = geom[static_cast<std::size_t>(j) - 1];
        if (rs_near(last.endX, last.endY, g.endX, g.endY)) continue;
      }
    }
    grips.push_back(PEGrip{false, i, 0, g.endX, g.endY});
    if (g.cubic) {
      // Handle 1 belongs to the anchor where the curve starts, the end of the segment before, so
      // its line is drawn to that point and not to this segment's end.
      const double sx = i > 0 ? geom[static_cast<std::size_t>(i) - 1].endX : 0;
      const double sy = i > 0 ? geom[static_cast<std::size_t>(i) - 1].endY : 0;
      grips.push_back(PEGrip{true, i, 1, g.c1x, g.c1y});
      grips.push_back(PEGrip{true, i, 2, g.c2x, g.c2y});
      lines.push_back(PELine{g.c1x, g.c1y, sx, sy});
      lines.push_back(PELine{g.c2x, g.c2y, g.endX, g.endY});
    }
  }
}

int closingAnchorPartner(const std::vector<RawSeg>& segs, int i) {
  const int n = static_cast<int>(segs.size());
  // Tested ahead of the call below so that the geometry is worked out only when a Z follows.
  if (i < 0 || i + 1 >= n || !raw_is_close(segs[static_cast<std::size_t>(i) + 1])) return -1;
  return rs_partner_with(segs, rawSegGeometry(segs), i);
}

// Changes the end point alone and leaves the control points to the caller. H and V hold one
// number, so they take just the part of the shift along their axis. A segment with too few numbers
// is not touched.
void offsetRawSegEnd(RawSeg& s, double dx, double dy) {
  switch (rs_upper(s.cmd)) {
    case 'A':
      if (s.v.size() >= 7) rs_offset_pair(s, 5, dx, dy);
      break;
    case 'C':
      if (s.v.size() >= 6) rs_offset_pair(s, 4, dx, dy);
      break;
    case 'L':
    case 'M':
    case 'T':
      if (s.v.size() >= 2) rs_offset_pair(s, 0, dx, dy);
      break;
    case 'Q':
    case 'S':
      if (s.v.size() >= 4) rs_offset_pair(s, 2, dx, dy);
      break;
    case 'H':
      if (!s.v.empty()) s.v[0] += dx;
      break;
    case 'V':
      if (!s.v.empty()) s.v[0] += dy;
      break;
    default: break;
  }
}

void absolutizeRawSegs(std::vector<RawSeg>& segs) {
  if (!rs_has_relative(segs)) return;
  // The geometry is taken before the loop rewrites any segment, since it depends on which commands
  // are relative.
  const std::vector<RawSegGeom> geom = rawSegGeometry(segs);
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    RawSeg& s = segs[i];
    if (rs_is_relative(s.cmd)) {
      const char up = rs_upper(s.cmd);
      // Adding the point before the segment makes its numbers absolute: after M 10 10, l 5 0
      // becomes L 15 10. An arc's radii, rotation and flags do not depend on position and stay.
      rs_offset_points(s, up, cx, cy);
      s.cmd = up;
    }
    cx = geom[i].endX;
    cy = geom[i].endY;
  }
}

void moveRawAnchor(std::vector<RawSeg>& segs, int i, double dx, double dy) {
  if (i < 0 || i >= static_cast<int>(segs.size())) return;
  absolutizeRawSegs(segs);
  // The geometry is read after the segments were made absolute. The points are the same, but the
  // shift must be added to absolute numbers, or the relative segments after it would move too.
  rs_move_one(segs, rawSegGeometry(segs), i, dx, dy);
}

// An index listed twice is moved twice, so the list should hold no duplicates; keepAnchorSegs
// gives such a list.
void moveRawAnchors(std::vector<RawSeg>& segs, const std::vector<std::int32_t>& anchors, double dx, double dy) {
  if (anchors.empty()) return;
  absolutizeRawSegs(segs);
  // Which M an anchor closes onto is read from the list before the move; a
  // moved pair stays coincident, so later anchors see the same answer.
  const std::vector<RawSegGeom> geom = rawSegGeometry(segs);
  for (std::int32_t i : anchors) rs_move_one(segs, geom, i, dx, dy);
}

// Keeps the indices that still have an anchor grip, in their given order and once each. With
// anchors 1 to 5, the list 5, 2, 5, 9 becomes 5, 2.
std::vector<std::int32_t> keepAnchorSegs(const std::vector<std::int32_t>& indices, const std::vector<PEGrip>& grips) {
  std::unordered_set<std::int32_t> anchors;
  for (const PEGrip& g : grips)
    if (!g.ctrl) anchors.insert(g.seg);
  std::vector<std::int32_t> out;
  std::unordered_set<std::int32_t> seen;
  for (std::int32_t i : indices)
    if (anchors.count(i) && seen.insert(i).second) out.push_back(i);
  return out;
}

void translateRawSegs(std::vector<RawSeg>& segs, double dx, double dy) {
  for (std::size_t i = 0; i < segs.size(); ++i) {
    RawSeg& s = segs[i];
    // Relative segments follow the shifted point before them, so moving them too would add the
    // shift twice. The first segment counts from 0 0 even when relative: m 10 10 l 5 0 shifted by
    // 3 0 becomes m 13 10 l 5 0.
    if (rs_is_relative(s.cmd) && i > 0) continue;
    rs_offset_points(s, rs_upper(s.cmd), dx, dy);
  }
}

std::vector<RawSeg> normalizedRawSegs(const std::vector<RawSeg>& segs) {
  if (segs.empty()) return {};
  std::vector<RawSeg> parsed = parseRawSegs(svgscene::normalize_path_d(writeRawSegs(segs)));
  // Selections and grips hold indices into this list, so the normalized form is used only if it
  // has the same number of segments; otherwise the input is returned.
  if (parsed.size() == segs.size()) return parsed;
  return segs;
}

// Points are read from the untouched input and written to a copy. An anchor listed twice, or a
// seam reached from two sides, is therefore still transformed once. The values written are
// absolute.
std::vector<RawSeg> transformSelectedAnchors(const std::vector<RawSeg>& segs,
                                             const std::vector<std::int32_t>& selected, const svgscene::Mat3& L) {
  std::vector<RawSeg> out = segs;
  if (segs.empty() || selected.empty()) return out;
  const std::vector<RawSegGeom> geom = rawSegGeometry(segs);
  const int n = static_cast<int>(segs.size());
  for (std::int32_t i : selected) {
    if (i < 0 || i >= n || raw_is_close(segs[static_cast<std::size_t>(i)])) continue;
    const RsNeighbours nb = rs_neighbours(segs, geom, i);
    const RawSegGeom& g = geom[static_cast<std::size_t>(i)];
    const Point e = rs_map(L, g.endX, g.endY);
    norv_seg_set_end(out[static_cast<std::size_t>(i)], e.x, e.y);
    RawSeg& s = out[static_cast<std::size_t>(i)];
    if (raw_is_cubic(s)) {
      const Point c2 = rs_map(L, g.c2x, g.c2y);
      s.v[2] = c2.x;
      s.v[3] = c2.y;
    }
    // The first handle of the next curve belongs to this anchor and goes with it, even when the
    // next anchor is not selected. A curve between a selected and an unselected anchor thus
    // changes at one end.
    if (nb.following >= 0 && nb.following != i && raw_is_cubic(out[static_cast<std::size_t>(nb.following)])) {
      const RawSegGeom& f = geom[static_cast<std::size_t>(nb.following)];
      const Point c1 = rs_map(L, f.c1x, f.c1y);
      out[static_cast<std::size_t>(nb.following)].v[0] = c1.x;
      out[static_cast<std::size_t>(nb.following)].v[1] = c1.y;
    }
    if (nb.partner >= 0 && nb.partner != i) {
      const RawSegGeom& m = geom[static_cast<std::size_t>(nb.partner)];
      const Point p = rs_map(L, m.endX, m.endY);
      norv_seg_set_end(out[static_cast<std::size_t>(nb.partner)], p.x, p.y);
    }
  }
  return out;
}

// Tells whether the handle num of seg and the handle across its anchor are about equally long and
// point opposite ways. Here a is the anchor, h the given handle and o the other one.
bool handlesSymmetric(const std::vector<RawSeg>& segs, int seg, int num) {
  const int n = static_cast<int>(segs.size());
  if (seg < 0 || seg >= n || (num != 1 && num != 2)) return false;
  const std::vector<RawSegGeom> geom = rawSegGeometry(segs);
  const RawSegGeom& g = geom[static_cast<std::size_t>(seg)];
  if (!g.cubic) return false;
  double ax, ay, hx, hy, ox, oy;
  if (num == 2) {
    // Handle 2 sits at this segment's end, so its opposite is handle 1 of the next segment. If
    // that is not a curve, as at a Z, the answer is false.
    if (seg + 1 >= n || !geom[static_cast<std::size_t>(seg) + 1].cubic) return false;
    ax = g.endX;
    ay = g.endY;
    hx = g.c2x;
    hy = g.c2y;
    ox = geom[static_cast<std::size_t>(seg) + 1].c1x;
    oy = geom[static_cast<std::size_t>(seg) + 1].c1y;
  } else {
    // Handle 1 sits at the end of the previous segment, whose handle 2 is the opposite. After an M
    // there is none.
    if (seg - 1 < 0 || !geom[static_cast<std::size_t>(seg) - 1].cubic) return false;
    const RawSegGeom& p = geom[static_cast<std::size_t>(seg) - 1];
    ax = p.endX;
    ay = p.endY;
    hx = g.c1x;
    hy = g.c1y;
    ox = p.c2x;
    oy = p.c2y;
  }
  const double lh = std::hypot(hx - ax, hy - ay), lo = std::hypot(ox - ax, oy - ay);
  // The lengths may differ by less than 5 path units: 10 and 14 pass, 10 and 15 do not. The
  // negated form also turns down a NaN.
  if (!(std::fabs(lh - lo) < 5)) return false;
  // Angles are rounded to whole degrees, which allows a slight bend. Handles at -10 0 and 10 0
  // from the anchor give 180 and 0, so they match; 45 and -135 match as well.
  const double dh = std::round(rs_deg(hx - ax, hy - ay)), dopp = std::round(rs_deg(ox - ax, oy - ay));
  return std::fabs(dh - dopp) == 180;
}

}  // namespace canvas
