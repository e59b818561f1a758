/*
 * Removes chosen anchors from a path by parsing it into segments, editing the list and writing it
 * out again. delete_path_anchors sorts the selection, removes duplicates and hands it to one of
 * two strategies. delete_breaking cuts the list into subpaths and lets break_subpath rebuild each
 * as open runs of surviving anchors; delete_keeping_closed erases segments in place and then
 * tidies what is left. Both return empty text for no change as well as for nothing left, so only
 * the emptied flag tells these apart.
 */
#include "scene/path/anchor_delete.h"

#include <algorithm>
#include <cmath>

#include "scene/path/edit_path.h"

namespace svgscene {

namespace {

constexpr double kDeleteEps = 1e-6;

bool anchors_coincide(Point a, Point b) {
  return std::fabs(a.x - b.x) <= kDeleteEps && std::fabs(a.y - b.y) <= kDeleteEps;
}

// Anchor tags besides segment indices.
constexpr std::int64_t kOpenStart = -1;
// Marks the M point of a closed subpath whose Z has a real line to draw. When a run reaches this
// anchor from the one before, that line is written out as an L.
constexpr std::int64_t kClosingLine = -2;

// A point of the subpath together with the way it is reached: a tag of 0 or more is the index of
// the segment that ends there.
struct Anchor {
  Point p;
  std::int64_t tag;
  bool marked = false;
};

// Pieces replacing one subpath; `changed` tells whether they differ from it.
struct Replacement {
  EditSegList segs;
  bool changed = false;
};

Replacement break_subpath(const EditSegList& segs, std::size_t start, std::size_t end,
                          const std::vector<std::int32_t>& sorted) {
  Replacement keep;
  keep.segs.assign(segs.begin() + static_cast<std::ptrdiff_t>(start), segs.begin() + static_cast<std::ptrdiff_t>(end));

  std::vector<std::size_t> picked;
  for (std::int32_t s : sorted)
    if (s >= 0 && static_cast<std::size_t>(s) >= start && static_cast<std::size_t>(s) < end)
      picked.push_back(static_cast<std::size_t>(s));
  if (picked.empty()) return keep;
  if (segs[start].cmd != 'M') return keep;

  const bool closed = segs[end - 1].cmd == 'Z';
  const Point mpoint = edit_seg_end(segs[start]);
  std::vector<Anchor> anchors;
  std::int64_t coincident_o = -1;  // O when the last drawing segment ends on the M point
  std::int64_t last;  // last segment carrying an anchor of its own
  if (closed) {
    if (end - start < 2) return keep;
    const std::size_t o = end - 2;
    const bool coincident = anchors_coincide(edit_seg_end(segs[o]), mpoint);
    if (coincident) coincident_o = static_cast<std::int64_t>(o);
    // If the last drawing segment already ends on the M point, the two are a single anchor. It
    // takes that segment's tag, and the loop below stops one segment earlier so that the point is
    // not listed twice.
    anchors.push_back({mpoint, coincident ? static_cast<std::int64_t>(o) : kClosingLine});
    last = static_cast<std::int64_t>(o) - (coincident ? 1 : 0);
  } else {
    anchors.push_back({mpoint, kOpenStart});
    last = static_cast<std::int64_t>(end) - 1;
  }
  for (std::int64_t i = static_cast<std::int64_t>(start) + 1; i <= last; ++i) {
    const EditSeg& seg = segs[static_cast<std::size_t>(i)];
    if (seg.cmd == 'M' || seg.cmd == 'Z') return keep;
    anchors.push_back({edit_seg_end(seg), i});
  }

  bool any = false;
  for (std::size_t s : picked) {
    // Selecting either the M or the segment that returns to it marks the same shared anchor.
    if (s == start || static_cast<std::int64_t>(s) == coincident_o) {
      anchors[0].marked = any = true;
      continue;
    }
    for (std::size_t a = 1; a < anchors.size(); ++a)
      if (anchors[a].tag == static_cast<std::int64_t>(s)) {
        anchors[a].marked = any = true;
        break;
      }
  }
  if (!any) return keep;

  Replacement out;
  out.changed = true;
  const std::size_t n = anchors.size();
  // With no anchor left the result has no segments but counts as changed, so the caller drops the
  // subpath.
  if (std::all_of(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.marked; })) return out;

  // Order of the walk: open subpaths in order; closed ones cyclically from
  // the first unmarked anchor whose predecessor is marked.
  std::size_t first = 0;
  if (closed) {
    // Starting just after a gap keeps a run from being split where the list wraps round. For M0,0
    // L10,0 L10,10 L0,10 Z with index 1 deleted, first is 2 and the walk gives M10,10 L0,10 L0,0.
    for (std::size_t a = 0; a < n; ++a)
      if (!anchors[a].marked && anchors[(a + n - 1) % n].marked) {
        first = a;
        break;
      }
  }
  std::vector<std::size_t> run;
  auto flush = [&] {
    // A run of one anchor has nothing to draw and is dropped.
    if (run.size() >= 2) {
      const Anchor& head = anchors[run[0]];
      out.segs.push_back({'M', {head.p.x, head.p.y}});
      for (std::size_t k = 1; k < run.size(); ++k) {
        const Anchor& a = anchors[run[k]];
        // The first anchor of a run became the M; each later one brings the segment that arrives
        // at it, copied unchanged.
        if (a.tag >= 0) out.segs.push_back(segs[static_cast<std::size_t>(a.tag)]);
        else out.segs.push_back({'L', {a.p.x, a.p.y}});
      }
    }
    run.clear();
  };
  for (std::size_t step = 0; step < n; ++step) {
    const std::size_t a = closed ? (first + step) % n : step;
    if (anchors[a].marked) flush();
    else run.push_back(a);
  }
  flush();
  return out;
}

std::string delete_breaking(const EditSegList& segs, const std::vector<std::int32_t>& sorted, bool& emptied) {
  EditSegList result;
  bool changed = false;
  std::size_t start = 0;
  while (start < segs.size()) {
    std::size_t end = start + 1;
    while (end < segs.size() && segs[end].cmd != 'M' && segs[end - 1].cmd != 'Z') ++end;
    Replacement r = break_subpath(segs, start, end, sorted);
    changed = changed || r.changed;
    for (EditSeg& s : r.segs) result.push_back(std::move(s));
    start = end;
  }
  // Tested before the size, so a path that lost no anchor is not reported as emptied.
  if (!changed) return {};
  if (result.size() < 2) {
    emptied = true;
    return {};
  }
  return write_path_segs(result);
}

std::string delete_keeping_closed(EditSegList segs, const std::vector<std::int32_t>& sorted, bool& emptied) {
  // One selected anchor directly before a Z refuses the whole deletion, including the other
  // selected anchors.
  for (std::int32_t f : sorted)
    if (f >= 0 && static_cast<std::size_t>(f) + 1 < segs.size() && segs[static_cast<std::size_t>(f) + 1].cmd == 'Z')
      return {};

  bool removed = false;
  // Going from the highest index down keeps the lower indices valid after each erase. The list
  // must hold no duplicates, or a second erase would hit the segment that moved into the place.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    const std::int32_t f = *it;
    if (f < 0 || static_cast<std::size_t>(f) >= segs.size()) continue;
    const std::size_t i = static_cast<std::size_t>(f);
    if (segs[i].cmd == 'Z') continue;
    // When an M goes, the next segment becomes the M at its own end point: M0,0 L10,0 L10,10 Z
    // without index 0 is M10,0 L10,10 Z.
    if (segs[i].cmd == 'M' && i + 1 < segs.size() && segs[i + 1].cmd != 'Z') {
      const Point e = edit_seg_end(segs[i + 1]);
      segs[i + 1] = {'M', {e.x, e.y}};
    }
    segs.erase(segs.begin() + f);
    removed = true;
  }
  if (!removed) return {};

  // Tidy: drop subpaths left without a drawing segment and moves that lead
  // nowhere, until a whole scan finds nothing.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = segs.size(); i-- > 1;) {
      const char c = segs[i].cmd, p = segs[i - 1].cmd;
      auto erase = [&](std::size_t from, std::size_t count) {
        segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(from),
                   segs.begin() + static_cast<std::ptrdiff_t>(from + count));
        again = true;
      };
      // These cases remove an M directly followed by Z, a closed subpath with a single segment
      // between M and Z, a final M after a Z, and the first of two M in a row. They look at the
      // whole list, so subpaths without a selected anchor are tidied too.
      if (c == 'Z' && p == 'M') erase(i - 1, 2);
      else if (c == 'Z' && i >= 2 && segs[i - 2].cmd == 'M') erase(i - 2, 3);
      else if (c == 'M' && p == 'Z' && i + 1 == segs.size()) erase(i, 1);
      else if (c == 'M' && p == 'M') erase(i - 1, 1);
      if (again) break;  // rescan from the new end
    }
  }
  if (segs.size() < 2) {
    emptied = true;
    return {};
  }
  return write_path_segs(segs);
}

}  // namespace

std::string delete_path_anchors(std::string_view d, const std::vector<std::int32_t>& selected, bool* emptied,
                                bool break_closed) {
  bool gone = false;
  std::string out;
  const EditSegList segs = parse_path_segs(d);
  // A path of one segment counts as emptied whatever the selection holds, while a path with no
  // segments does not.
  if (segs.size() == 1) {
    gone = true;
  } else if (!segs.empty()) {
    std::vector<std::int32_t> sorted = selected;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    out = break_closed ? delete_breaking(segs, sorted, gone) : delete_keeping_closed(segs, sorted, gone);
  }
  if (emptied) *emptied = gone;
  return out;
}

}  // namespace svgscene
