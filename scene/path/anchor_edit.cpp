/*
 * Edits anchors, segment types and curve handles of a path given as text: each operation parses
 * the text, changes the segment list and writes it back, or returns empty text when it did
 * nothing. An anchor is named by the index of the segment that ends on it. Its incoming handle is
 * therefore the second control point of that segment, and its outgoing handle the first control
 * point of the next one, which before a Z is looked up at the start of the subpath.
 */
#include "scene/path/anchor_edit.h"

#include <algorithm>
#include <cmath>

#include "scene/path/edit_path.h"

namespace svgscene {

namespace {

constexpr double kEditEps = 1e-6;

bool coincide(Point a, Point b) { return std::fabs(a.x - b.x) < kEditEps && std::fabs(a.y - b.y) < kEditEps; }
// Not the exact opposite of coincide: a distance of exactly kEditEps on one axis satisfies neither
// test.
bool differs(Point a, Point b) { return std::fabs(a.x - b.x) > kEditEps || std::fabs(a.y - b.y) > kEditEps; }

void set_coord_point(EditSeg& s, std::size_t k, Point p) {
  // Short coordinate lists are padded with zeros first, so both writes below stay in range.
  if (s.coords.size() < k + 2) s.coords.resize(k + 2, 0.0);
  s.coords[k] = p.x;
  s.coords[k + 1] = p.y;
}

bool in_list(const EditSegList& segs, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < segs.size();
}

// The first drawing segment of the subpath that segment k belongs to, used
// as the outgoing segment of the anchor before a closing Z. -1 when there is
// none (no M, the segment is a Z or M, or it is k itself).
std::int64_t subpath_first_segment(const EditSegList& segs, std::size_t k, std::size_t& m_out) {
  std::size_t m = k;
  while (m > 0 && segs[m].cmd != 'M') --m;
  m_out = m;
  if (segs[m].cmd != 'M') return -1;
  const std::size_t f = m + 1;
  if (f >= segs.size()) return -1;
  if (segs[f].cmd == 'Z' || segs[f].cmd == 'M') return -1;
  if (f == k) return -1;
  return static_cast<std::int64_t>(f);
}

}  // namespace

std::string insert_anchor_points(std::string_view d, const std::vector<std::int32_t>& segments) {
  if (segments.empty()) return {};
  EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  std::vector<std::int32_t> order = segments;
  std::sort(order.begin(), order.end());
  bool inserted = false;
  // Inserting from the highest index down keeps the remaining indices valid. An index listed twice
  // splits the first half again: a line from 0 to 8 gets anchors at 4 and then at 2.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::int32_t k = *it;
    if (k < 1 || static_cast<std::size_t>(k) >= segs.size()) continue;
    const std::size_t i = static_cast<std::size_t>(k);
    const Point p0 = edit_seg_start(segs, i);
    EditSeg& seg = segs[i];
    if (seg.cmd == 'C' && seg.coords.size() >= 6) {
      const Point p1{seg.coords[0], seg.coords[1]};
      const Point p2{seg.coords[2], seg.coords[3]};
      const Point p3{seg.coords[4], seg.coords[5]};
      // Splits the curve at its middle by repeated midpoints, which keeps its shape. With x values
      // 0, 2, 6, 8 the steps give a=1, b=4, dd=7, then e=2.5, f=5.5, and the new anchor g=4.
      const Point a = point_mid(p0, p1), b = point_mid(p1, p2), dd = point_mid(p2, p3);
      const Point e = point_mid(a, b), f = point_mid(b, dd), g = point_mid(e, f);
      // The second half replaces the segment before the first half is inserted in front of it; the
      // insert can move the list's storage, so seg must not be used after it.
      seg = {'C', {f.x, f.y, dd.x, dd.y, p3.x, p3.y}};
      segs.insert(segs.begin() + k, EditSeg{'C', {a.x, a.y, e.x, e.y, g.x, g.y}});
      inserted = true;
    } else if (seg.cmd == 'L') {
      const Point m = point_mid(p0, edit_seg_end(seg));
      segs.insert(segs.begin() + k, EditSeg{'L', {m.x, m.y}});
      inserted = true;
    }
  }
  return inserted ? write_path_segs(segs) : std::string();
}

std::string set_segment_type(std::string_view d, const std::vector<std::int32_t>& segments, int mode) {
  if (mode != segment_type_toggle && mode != segment_type_line && mode != segment_type_curve) return {};
  EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  bool handled = false;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    const std::int32_t k = *it;
    if (k < 1 || static_cast<std::size_t>(k) >= segs.size()) continue;
    const std::size_t i = static_cast<std::size_t>(k);
    EditSeg& seg = segs[i];
    if (seg.cmd != 'L' && seg.cmd != 'C') continue;
    // Toggle is settled once, by the last entry of the list that names an L or C, and then applies
    // to all the others, so a mixed selection ends up with one type.
    if (mode == segment_type_toggle) mode = seg.cmd == 'C' ? segment_type_line : segment_type_curve;
    const Point p0 = edit_seg_start(segs, i);
    const Point p3 = edit_seg_end(seg);
    if (mode == segment_type_line) {
      seg = {'L', {p3.x, p3.y}};
    } else {
      // Handles at one and two thirds of the way leave the curve looking like the straight line:
      // from 0 to 9 they lie at 3 and 6. An existing C is straightened in the same way.
      const Point third{(p3.x - p0.x) / 3, (p3.y - p0.y) / 3};
      seg = {'C', {p0.x + third.x, p0.y + third.y, p3.x - third.x, p3.y - third.y, p3.x, p3.y}};
    }
    handled = true;
  }
  return handled ? write_path_segs(segs) : std::string();
}

std::string make_anchor_corner(std::string_view d, std::int32_t anchor) {
  EditSegList segs = parse_path_segs(d);
  if (!in_list(segs, anchor)) return {};
  const std::size_t k = static_cast<std::size_t>(anchor);
  if (segs[k].cmd == 'Z') return {};
  const Point a = edit_seg_end(segs[k]);
  bool moved = false;

  // A handle already on its anchor is not counted as moved, so an anchor that is a corner on both
  // sides yields empty text.
  if (segs[k].cmd == 'C' && segs[k].coords.size() >= 6 && differs({segs[k].coords[2], segs[k].coords[3]}, a)) {
    set_coord_point(segs[k], 2, a);
    moved = true;
  }

  std::int64_t out = -1;
  if (k + 1 < segs.size() && segs[k + 1].cmd != 'M') {
    if (segs[k + 1].cmd == 'Z') {
      std::size_t m = 0;
      out = subpath_first_segment(segs, k, m);
    } else {
      out = static_cast<std::int64_t>(k + 1);
    }
  }
  if (out >= 0) {
    EditSeg& o = segs[static_cast<std::size_t>(out)];
    if (o.cmd == 'C' && o.coords.size() >= 6 && differs({o.coords[0], o.coords[1]}, a)) {
      set_coord_point(o, 0, a);
      moved = true;
    }
  }
  return moved ? write_path_segs(segs) : std::string();
}

std::string drag_anchor_handles(std::string_view d, std::int32_t anchor, double vx, double vy) {
  if (vx == 0 && vy == 0) return {};
  EditSegList segs = parse_path_segs(d);
  if (!in_list(segs, anchor)) return {};
  const std::size_t k = static_cast<std::size_t>(anchor);
  if (segs[k].cmd == 'Z') return {};
  const Point a = edit_seg_end(segs[k]);
  bool changed = false;

  // Incoming side.
  if (k > 0 && (segs[k].cmd == 'L' || segs[k].cmd == 'C')) {
    EditSeg& in = segs[k];
    // A line has no handles, so it becomes a curve with both handles on its end points before the
    // near one is pulled out.
    if (in.cmd == 'L') {
      const Point p0 = edit_seg_start(segs, k);
      in = {'C', {p0.x, p0.y, a.x, a.y, a.x, a.y}};
    }
    // The incoming handle goes opposite to the drag and the outgoing one along it: for an anchor
    // at 10,10 and a drag of 3,0 they land on 7,10 and 13,10.
    set_coord_point(in, 2, {a.x - vx, a.y - vy});
    changed = true;
  }

  // Outgoing side.
  std::int64_t out = -1;
  if (k + 1 < segs.size() && segs[k + 1].cmd != 'M') {
    if (segs[k + 1].cmd == 'Z') {
      std::size_t m = 0;
      const std::int64_t f = subpath_first_segment(segs, k, m);
      // Before a Z the first segment is taken as outgoing only if the subpath really starts on
      // this anchor; otherwise the closing line leaves from here and has no handle to move.
      if (f >= 0 && coincide(edit_seg_end(segs[m]), a)) out = f;
    } else {
      out = static_cast<std::int64_t>(k + 1);
    }
  }
  if (out >= 0) {
    EditSeg& o = segs[static_cast<std::size_t>(out)];
    if (o.cmd == 'L') {
      const Point e = edit_seg_end(o);
      o = {'C', {a.x, a.y, e.x, e.y, e.x, e.y}};
    }
    // Outgoing segments other than L and C are left as they are.
    if (o.cmd == 'C') {
      set_coord_point(o, 0, {a.x + vx, a.y + vy});
      changed = true;
    }
  }
  return changed ? write_path_segs(segs) : std::string();
}

std::string retract_handle(std::string_view d, std::int32_t segment, int handle, bool& turned_into_line) {
  turned_into_line = false;
  if (handle != 1 && handle != 2) return {};
  EditSegList segs = parse_path_segs(d);
  if (segment < 1 || static_cast<std::size_t>(segment) >= segs.size()) return {};
  const std::size_t k = static_cast<std::size_t>(segment);
  EditSeg& seg = segs[k];
  if (seg.cmd != 'C' || seg.coords.size() < 6) return {};
  const Point p0 = edit_seg_start(segs, k);
  const Point e{seg.coords[4], seg.coords[5]};
  // Handle 1 goes back to the start of the segment and handle 2 to its end.
  if (handle == 1) set_coord_point(seg, 0, p0);
  else set_coord_point(seg, 2, e);
  // With both handles on their own ends the curve is straight, so it is stored as an L and the
  // caller is told through turned_into_line. Otherwise it stays a C, and text is returned even if
  // the handle was already in place.
  if (coincide({seg.coords[0], seg.coords[1]}, p0) && coincide({seg.coords[2], seg.coords[3]}, e)) {
    seg = {'L', {e.x, e.y}};
    turned_into_line = true;
  }
  return write_path_segs(segs);
}

}  // namespace svgscene
