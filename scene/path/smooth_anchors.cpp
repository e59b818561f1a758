#include "scene/path/smooth_anchors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace svgscene {

namespace {

constexpr double kTol = 1e-6;

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

double anchor_distance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

bool smoothable(char c) { return c == 'C' || c == 'L' || c == 'Q' || c == 'S' || c == 'T'; }

Point end_of(const SegmentEndpoints& e, int i) { return {e.end_x[idx(i)], e.end_y[idx(i)]}; }

// For every M, the index of the first Z after it when that comes before the
// next M; -1 otherwise (and for every other segment). One pass, so that a
// large selection on a long subpath stays linear.
std::vector<int> closing_z_table(const EditSegList& segs) {
  std::vector<int> table(segs.size(), -1);
  int m = -1;
  for (int k = 0; k < static_cast<int>(segs.size()); ++k) {
    const char c = segs[idx(k)].cmd;
    if (c == 'M') {
      m = k;
    } else if (c == 'Z' && m >= 0) {
      table[idx(m)] = k;
      m = -1;
    }
  }
  return table;
}

struct SmoothRecord {
  int u = 0;
  int v = 0;
  Point p;
  Point dir;
  double in_len = 0;
  double out_len = 0;
};

}  // namespace

SegmentEndpoints segment_endpoints(const EditSegList& segs) {
  SegmentEndpoints e;
  const std::size_t n = segs.size();
  e.start_x.resize(n);
  e.start_y.resize(n);
  e.end_x.resize(n);
  e.end_y.resize(n);
  e.subpath_start.resize(n);
  int m = -1;
  double px = 0, py = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const EditSeg& s = segs[i];
    if (s.cmd == 'M') m = static_cast<int>(i);
    e.subpath_start[i] = m;
    e.start_x[i] = px;
    e.start_y[i] = py;
    if (s.cmd == 'Z') {
      const Point mp = m >= 0 ? edit_seg_end(segs[idx(m)]) : Point{0, 0};
      e.end_x[i] = mp.x;
      e.end_y[i] = mp.y;
    } else {
      const Point p = edit_seg_end(s);
      e.end_x[i] = p.x;
      e.end_y[i] = p.y;
    }
    px = e.end_x[i];
    py = e.end_y[i];
  }
  return e;
}

bool quad_control_point(const EditSegList& segs, int index, const SegmentEndpoints& ends, Point& out) {
  if (index < 0 || index >= static_cast<int>(segs.size())) return false;
  const char c0 = segs[idx(index)].cmd;
  if (c0 != 'Q' && c0 != 'T') return false;
  // Walk back over the chain of T segments to the Q (or the T without a
  // quadratic before it) that anchors it, then reflect forwards. Iterative so
  // that a long run of T segments cannot exhaust the stack.
  int k = index;
  while (segs[idx(k)].cmd == 'T' && k > 0 && (segs[idx(k - 1)].cmd == 'T' || segs[idx(k - 1)].cmd == 'Q')) --k;
  Point ctrl;
  const EditSeg& base = segs[idx(k)];
  if (base.cmd == 'Q') {
    ctrl = {base.coords.size() > 0 ? base.coords[0] : 0, base.coords.size() > 1 ? base.coords[1] : 0};
  } else {
    ctrl = {ends.start_x[idx(k)], ends.start_y[idx(k)]};
  }
  for (int j = k + 1; j <= index; ++j)
    ctrl = {2 * ends.start_x[idx(j)] - ctrl.x, 2 * ends.start_y[idx(j)] - ctrl.y};
  out = ctrl;
  return true;
}

namespace {

// `ends` supplies the start points a T chain reflects about; when null they
// are computed from the list.
void to_cubic(EditSegList& segs, int index, double sx, double sy, const SegmentEndpoints* ends) {
  if (index < 0 || index >= static_cast<int>(segs.size())) return;
  EditSeg& s = segs[idx(index)];
  const Point e = edit_seg_end(s);
  double c1x, c1y, c2x, c2y;
  switch (s.cmd) {
    case 'L':
      c1x = sx + (e.x - sx) / 3;
      c1y = sy + (e.y - sy) / 3;
      c2x = e.x - (e.x - sx) / 3;
      c2y = e.y - (e.y - sy) / 3;
      break;
    case 'Q':
    case 'T': {
      Point k;
      if (s.cmd == 'Q') {
        k = {s.coords.size() > 0 ? s.coords[0] : 0, s.coords.size() > 1 ? s.coords[1] : 0};
      } else if (ends) {
        if (!quad_control_point(segs, index, *ends, k)) return;
      } else {
        if (!quad_control_point(segs, index, segment_endpoints(segs), k)) return;
      }
      c1x = sx + 2.0 / 3.0 * (k.x - sx);
      c1y = sy + 2.0 / 3.0 * (k.y - sy);
      c2x = e.x + 2.0 / 3.0 * (k.x - e.x);
      c2y = e.y + 2.0 / 3.0 * (k.y - e.y);
      break;
    }
    case 'S': {
      c1x = sx;
      c1y = sy;
      if (index > 0) {
        const EditSeg& prev = segs[idx(index - 1)];
        if (prev.cmd == 'S' && prev.coords.size() >= 2) {
          c1x = 2 * sx - prev.coords[0];
          c1y = 2 * sy - prev.coords[1];
        } else if (prev.cmd == 'C' && prev.coords.size() >= 4) {
          c1x = 2 * sx - prev.coords[2];
          c1y = 2 * sy - prev.coords[3];
        }
      }
      c2x = s.coords.size() > 0 ? s.coords[0] : 0;
      c2y = s.coords.size() > 1 ? s.coords[1] : 0;
      break;
    }
    default:
      return;
  }
  s.cmd = 'C';
  s.coords = {c1x, c1y, c2x, c2y, e.x, e.y};
}

}  // namespace

void segment_to_cubic(EditSegList& segs, int index, double sx, double sy) {
  to_cubic(segs, index, sx, sy, nullptr);
}

std::string smooth_anchors(std::string_view d, const std::vector<int>& selected, std::vector<int>* out_selection) {
  if (out_selection) out_selection->clear();
  EditSegList segs = parse_path_segs(d);
  if (segs.empty() || selected.empty()) return {};
  const std::string reference = write_path_segs(segs);
  SegmentEndpoints ends = segment_endpoints(segs);
  const int old_count = static_cast<int>(segs.size());
  std::vector<int> close_of = closing_z_table(segs);

  // A selected start or last anchor of a subpath whose Z draws a visible line
  // needs that line as a real segment before it can carry handles.
  std::vector<int> materialise;
  std::vector<char> is_materialised(idx(old_count), 0);
  for (const int s : selected) {
    if (s < 0 || s >= old_count || segs[idx(s)].cmd == 'Z') continue;
    const int m = ends.subpath_start[idx(s)];
    if (m < 0 || m + 1 >= old_count) continue;
    const int z = close_of[idx(m)];
    if (z < 0) continue;
    const int i = z - 1;
    const Point mp = end_of(ends, m);
    const Point ip = end_of(ends, i);
    if (m < i && anchor_distance(ip.x, ip.y, mp.x, mp.y) > kTol && (s == m || s == i) && !is_materialised[idx(z)]) {
      is_materialised[idx(z)] = 1;
      materialise.push_back(z);
    }
  }
  std::vector<int> index_map(idx(old_count));
  if (!materialise.empty()) {
    EditSegList rebuilt;
    rebuilt.reserve(segs.size() + materialise.size());
    for (int k = 0; k < old_count; ++k) {
      if (is_materialised[idx(k)]) {
        const Point mp = end_of(ends, k);  // a Z ends at its subpath's M point
        rebuilt.push_back(EditSeg{'L', {mp.x, mp.y}});
      }
      index_map[idx(k)] = static_cast<int>(rebuilt.size());
      rebuilt.push_back(segs[idx(k)]);
    }
    segs = std::move(rebuilt);
    ends = segment_endpoints(segs);
    close_of = closing_z_table(segs);
  } else {
    for (int k = 0; k < old_count; ++k) index_map[idx(k)] = k;
  }
  const int count = static_cast<int>(segs.size());

  // The anchors of the result that stand for the selection. An M anchor of a
  // subpath whose last segment returns onto it is represented by that last
  // segment's anchor, where the incoming and outgoing segments meet.
  std::vector<int> anchors;
  std::vector<char> is_anchor(idx(count), 0);
  for (const int s : selected) {
    if (s < 0 || s >= old_count) continue;
    int n = index_map[idx(s)];
    if (n < 0 || n >= count || segs[idx(n)].cmd == 'Z') continue;
    if (segs[idx(n)].cmd == 'M') {
      const int z = close_of[idx(n)];
      if (z >= 0) {
        const int j = z - 1;
        const Point mp = end_of(ends, n);
        const Point jp = end_of(ends, j);
        if (n < j && anchor_distance(jp.x, jp.y, mp.x, mp.y) <= kTol) n = j;
      }
    }
    if (!is_anchor[idx(n)]) {
      is_anchor[idx(n)] = 1;
      anchors.push_back(n);
    }
  }
  if (out_selection) *out_selection = anchors;
  if (anchors.empty()) return {};

  std::vector<SmoothRecord> records;
  for (const int u : anchors) {
    if (u < 1 || u + 1 >= count) continue;
    const char cu = segs[idx(u)].cmd;
    if (cu == 'M' || cu == 'Z') continue;
    const char cw = segs[idx(u + 1)].cmd;
    if (cw == 'M') continue;
    int v = u + 1;
    if (cw == 'Z') {
      const int m = ends.subpath_start[idx(u)];
      if (m < 0) continue;
      const Point mp = end_of(ends, m);
      const Point up = end_of(ends, u);
      if (anchor_distance(up.x, up.y, mp.x, mp.y) > kTol || m + 1 >= count || m + 1 == u) continue;
      const char cn = segs[idx(m + 1)].cmd;
      if (cn == 'M' || cn == 'Z') continue;
      v = m + 1;
    }
    if (!smoothable(segs[idx(u)].cmd) || !smoothable(segs[idx(v)].cmd)) continue;
    const Point a{ends.start_x[idx(u)], ends.start_y[idx(u)]};
    const Point p = end_of(ends, u);
    const Point b = end_of(ends, v);
    const double chord = anchor_distance(a.x, a.y, b.x, b.y);
    if (!(chord > kTol)) continue;
    const double in_len = anchor_distance(a.x, a.y, p.x, p.y) / 3;
    const double out_len = anchor_distance(p.x, p.y, b.x, b.y) / 3;
    if (!(in_len > kTol) || !(out_len > kTol)) continue;
    records.push_back(SmoothRecord{u, v, p, {(b.x - a.x) / chord, (b.y - a.y) / chord}, in_len, out_len});
  }
  if (records.empty()) return {};

  std::vector<int> touched;
  for (const SmoothRecord& r : records) {
    touched.push_back(r.u);
    touched.push_back(r.v);
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // S and T read the segment before them as it stands, so they go first and
  // from the back; the rest follow front to back.
  for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
    const char c = segs[idx(*it)].cmd;
    if (c == 'S' || c == 'T') to_cubic(segs, *it, ends.start_x[idx(*it)], ends.start_y[idx(*it)], &ends);
  }
  for (const int k : touched)
    if (segs[idx(k)].cmd != 'C') to_cubic(segs, k, ends.start_x[idx(k)], ends.start_y[idx(k)], &ends);

  for (const SmoothRecord& r : records) {
    EditSeg& su = segs[idx(r.u)];
    EditSeg& sv = segs[idx(r.v)];
    if (su.cmd != 'C' || sv.cmd != 'C') continue;
    su.coords[2] = r.p.x - r.dir.x * r.in_len;
    su.coords[3] = r.p.y - r.dir.y * r.in_len;
    sv.coords[0] = r.p.x + r.dir.x * r.out_len;
    sv.coords[1] = r.p.y + r.dir.y * r.out_len;
  }

  std::string written = write_path_segs(segs);
  if (written.empty() || written == reference) return {};
  return written;
}

}  // namespace svgscene
