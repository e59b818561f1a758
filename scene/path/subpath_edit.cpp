/*
 * Opens or closes a subpath and moves the start of a closed one to another anchor, all on path
 * text. An anchor is an index into the list that parse_path_segs returns, so indices hold only for
 * the text they were taken from. reorient_target_anchor picks an anchor from a selection and
 * reorient_subpath carries out the move; both rely on closed_subpath_info for the subpath's
 * limits. The editing functions return empty text and selection -1 when they can't act.
 */
#include "scene/path/subpath_edit.h"

#include <cmath>
#include <cstddef>

namespace svgscene {

namespace {

constexpr double kCoincident = 1e-6;

// Index of the last M at or before `index`, -1 when none.
int last_move_at_or_before(const EditSegList& segs, int index) {
  for (int k = index; k >= 0; --k)
    if (segs[static_cast<std::size_t>(k)].cmd == 'M') return k;
  return -1;
}

EditSeg line_to(Point p) { return EditSeg{'L', {p.x, p.y}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Open / close

std::string toggle_subpath_closed(std::string_view d, int anchor, int* out_selection) {
  if (out_selection) *out_selection = -1;
  EditSegList segs = parse_path_segs(d);
  const int count = static_cast<int>(segs.size());
  if (count == 0 || anchor < 0 || anchor >= count) return {};

  const int m = last_move_at_or_before(segs, anchor);

  // The first M after the anchor ends the subpath (open); a Z before any M
  // means it is closed.
  int z = -1;
  int last = count - 1;
  for (int k = anchor + 1; k < count; ++k) {
    const char c = segs[static_cast<std::size_t>(k)].cmd;
    if (c == 'M') {
      last = k - 1;
      break;
    }
    if (c == 'Z') {
      z = k;
      break;
    }
  }

  if (z >= 0) {
    if (m >= 0 && anchor != m) {
      // The subpath now starts where its first drawing segment ended; that
      // segment is replaced by the new M.
      segs.erase(segs.begin() + m);
      EditSeg& first = segs[static_cast<std::size_t>(m)];
      const Point p = edit_seg_end(first);
      first = EditSeg{'M', {p.x, p.y}};
      // Erasing the old M moved the Z one place down.
      --z;
    }
    segs.erase(segs.begin() + z);
    if (out_selection) *out_selection = 0;
    return write_path_segs(segs);
  }

  if (m < 0) return {};
  const Point start = edit_seg_end(segs[static_cast<std::size_t>(m)]);
  // Adds the line back to the start explicitly, so that it has an anchor to select. For M0,0 L10,0
  // L10,10 last is 2, the new L0,0 lands at index 3 and is selected, and Z follows.
  segs.insert(segs.begin() + last + 1, {line_to(start), EditSeg{'Z', {}}});
  if (out_selection) *out_selection = last + 1;
  return write_path_segs(segs);
}

// ---------------------------------------------------------------------------
// Reorient

bool closed_subpath_info(const EditSegList& segs, int index, ClosedSubpath& out) {
  // Fills out only on success. The subpath occupies start up to but not including end, and the Z
  // sits at end - 1.
  const int count = static_cast<int>(segs.size());
  if (index < 0 || index >= count || segs[static_cast<std::size_t>(index)].cmd == 'Z') return false;
  const int start = last_move_at_or_before(segs, index);
  if (start < 0) return false;
  for (int k = start + 1; k < count; ++k) {
    const char c = segs[static_cast<std::size_t>(k)].cmd;
    if (c == 'M') return false;
    if (c != 'Z') continue;
    const int drawing = k - start - 1;
    // M directly followed by Z has nothing to reorient.
    if (drawing == 0) return false;
    ClosedSubpath info;
    info.start = start;
    info.z = k;
    info.end = k + 1;
    info.drawing_count = drawing;
    // A single segment that returns to its start, such as a loop drawn by one curve, is not marked
    // coincident; its end stays a separate anchor.
    if (drawing > 1) {
      const Point mp = edit_seg_end(segs[static_cast<std::size_t>(start)]);
      const Point lp = edit_seg_end(segs[static_cast<std::size_t>(k - 1)]);
      info.coincident = std::fabs(lp.x - mp.x) <= kCoincident && std::fabs(lp.y - mp.y) <= kCoincident;
    }
    // An end lying on the start is the same anchor as the M. M0,0 L10,0 L10,10 L0,0 Z has three
    // drawing segments and three anchors; without the L0,0 it has two segments and still three
    // anchors.
    info.anchor_count = info.coincident ? drawing : drawing + 1;
    out = info;
    return true;
  }
  return false;
}

int reorient_target_anchor(std::string_view d, const std::vector<int>& selected) {
  if (selected.empty()) return -1;
  const EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return -1;

  ClosedSubpath info;
  bool found = false;
  // The first selected index inside a closed subpath decides which subpath is meant.
  for (const int idx : selected) {
    if (closed_subpath_info(segs, idx, info)) {
      found = true;
      break;
    }
  }
  if (!found) return -1;

  // A selection that reaches beyond that subpath is ambiguous and is refused.
  for (const int idx : selected)
    if (idx < info.start || idx >= info.end) return -1;

  int best = -1;
  int best_offset = 0;
  for (const int idx : selected) {
    const int o = idx - info.start;
    // Offset 0 is the M, already the start; offsets from anchor_count upwards are the Z or an end
    // that repeats the start.
    if (o < 1 || o >= info.anchor_count) continue;
    if (info.coincident && idx == info.z - 1) continue;
    if (segs[static_cast<std::size_t>(idx)].cmd == 'Z') continue;
    if (best < 0 || o < best_offset) {
      best = idx;
      best_offset = o;
    }
  }
  return best;
}

// Writes the ring of segments beginning at the anchor. A segment stores only its end and takes its
// start from the one before, so in cyclic order each keeps its shape. Anchor 1 of M0,0 L10,0
// L10,10 Z gives M10,0 L10,10 L0,0 Z.
std::string reorient_subpath(std::string_view d, int anchor, int* out_selection) {
  if (out_selection) *out_selection = -1;
  const EditSegList segs = parse_path_segs(d);
  ClosedSubpath info;
  if (!closed_subpath_info(segs, anchor, info)) return {};
  if (anchor < info.start || anchor >= info.end || anchor == info.start) return {};
  const EditSeg& at = segs[static_cast<std::size_t>(anchor)];
  if (at.cmd == 'Z' || (info.coincident && anchor == info.z - 1)) return {};
  const int o = anchor - info.start;
  if (o >= info.anchor_count) return {};

  EditSegList out(segs.begin(), segs.begin() + info.start);
  const Point a = edit_seg_end(at);
  out.push_back(EditSeg{'M', {a.x, a.y}});
  const Point move_point = edit_seg_end(segs[static_cast<std::size_t>(info.start)]);
  for (int step = 1; step < info.anchor_count; ++step) {
    // Position 0 stands for reaching the old start: by the last drawing segment if that already
    // ends there, else by a line replacing the one the old Z drew.
    const int t = (o + step) % info.anchor_count;
    if (t >= 1) out.push_back(segs[static_cast<std::size_t>(info.start + t)]);
    else if (info.coincident) out.push_back(segs[static_cast<std::size_t>(info.z - 1)]);
    else out.push_back(line_to(move_point));
  }
  // The segment that ended at the anchor now comes last. The new Z draws it if it was a line; a
  // curve must be written out or it would be flattened.
  if (at.cmd != 'L') out.push_back(at);
  out.push_back(EditSeg{'Z', {}});
  out.insert(out.end(), segs.begin() + info.end, segs.end());

  // The segments before the subpath are copied unchanged, so the new M has the old one's index.
  if (out_selection) *out_selection = info.start;
  return write_path_segs(out);
}

}  // namespace svgscene
