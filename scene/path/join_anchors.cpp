/*
 * Joins two end anchors by parsing the path text, cutting the segment list into subpaths, turning
 * these into nodes and writing new text. Nodes make reversal simple, since each holds its own end
 * point and controls. Anchors are indices into the parsed list, so that list and the entries must
 * stay unchanged until the output is built.
 */
#include "scene/path/join_anchors.h"

#include <cmath>
#include <cstddef>

namespace svgscene {

namespace {

const EditSeg& seg_at(const EditSegList& segs, int i) { return segs[static_cast<std::size_t>(i)]; }

std::vector<SubpathEntry> subpath_entries(const EditSegList& segs) {
  std::vector<SubpathEntry> entries;
  for (int i = 0; i < static_cast<int>(segs.size()); ++i) {
    const char c = seg_at(segs, i).cmd;
    if (c == 'M') {
      entries.push_back(SubpathEntry{i, i, false});
    } else if (!entries.empty()) {
      // Z leaves last alone, so last stays on the M or a drawing segment. Segments before the
      // first M belong to no entry and are dropped.
      if (c == 'Z') entries.back().closed = true;
      else entries.back().last = i;
    }
  }
  return entries;
}

// The result points into `entries`; join_end_anchors compares these addresses to tell whether both
// anchors share a subpath.
const SubpathEntry* entry_holding(const std::vector<SubpathEntry>& entries, int anchor) {
  for (const SubpathEntry& e : entries)
    if (e.start <= anchor && anchor <= e.last) return &e;
  return nullptr;
}

}  // namespace

std::vector<PathNode> subpath_nodes(const EditSegList& segs, int first, int last) {
  std::vector<PathNode> nodes;
  for (int i = first; i <= last; ++i) {
    if (i < 0 || i >= static_cast<int>(segs.size())) continue;
    const EditSeg& s = seg_at(segs, i);
    PathNode n;
    n.point = edit_seg_end(s);
    // The size checks prevent reads past a short coordinate list; such a segment becomes a line.
    if (s.cmd == 'C' && s.coords.size() >= 6) {
      n.kind = PathNode::Kind::cubic;
      n.control1 = {s.coords[0], s.coords[1]};
      n.control2 = {s.coords[2], s.coords[3]};
    } else if (s.cmd == 'Q' && s.coords.size() >= 4) {
      n.kind = PathNode::Kind::quadratic;
      n.control1 = {s.coords[0], s.coords[1]};
    } else if (s.cmd == 'M') {
      n.kind = PathNode::Kind::move;
    } else {
      n.kind = PathNode::Kind::line;
    }
    nodes.push_back(n);
  }
  return nodes;
}

void append_nodes(EditSegList& segs, const std::vector<PathNode>& nodes, bool with_move, bool close) {
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const PathNode& n = nodes[k];
    if (k == 0) {
      // Without the move, the first node's point is dropped and the next segment starts wherever
      // segs already ends.
      if (with_move) segs.push_back(EditSeg{'M', {n.point.x, n.point.y}});
      continue;
    }
    switch (n.kind) {
      case PathNode::Kind::quadratic:
        segs.push_back(EditSeg{'Q', {n.control1.x, n.control1.y, n.point.x, n.point.y}});
        break;
      case PathNode::Kind::cubic:
        segs.push_back(
            EditSeg{'C', {n.control1.x, n.control1.y, n.control2.x, n.control2.y, n.point.x, n.point.y}});
        break;
      default:
        segs.push_back(EditSeg{'L', {n.point.x, n.point.y}});
        break;
    }
  }
  if (close) segs.push_back(EditSeg{'Z', {}});
}

std::vector<PathNode> oriented_subpath_nodes(const EditSegList& segs, const SubpathEntry& entry, int anchor) {
  std::vector<PathNode> nodes = subpath_nodes(segs, entry.start, entry.last);
  if (anchor == entry.start || nodes.empty()) return nodes;
  std::vector<PathNode> rev;
  rev.reserve(nodes.size());
  PathNode head;
  head.kind = PathNode::Kind::move;
  head.point = nodes.back().point;
  rev.push_back(head);
  // Each node keeps its kind but now ends where its predecessor did: M A, L B, C D becomes M D, C
  // B, L A. The empty case has already returned, so size() - 1 cannot wrap.
  for (std::size_t j = nodes.size() - 1; j >= 1; --j) {
    PathNode n = nodes[j];
    n.point = nodes[j - 1].point;
    if (n.kind == PathNode::Kind::cubic) std::swap(n.control1, n.control2);
    rev.push_back(n);
  }
  return rev;
}

std::string join_end_anchors(std::string_view d, int a, int b, int* out_selection) {
  if (out_selection) *out_selection = -1;
  const EditSegList segs = parse_path_segs(d);
  const int count = static_cast<int>(segs.size());
  if (count == 0 || a < 0 || a >= count || b < 0 || b >= count) return {};

  const std::vector<SubpathEntry> entries = subpath_entries(segs);
  if (entries.empty()) return {};
  const SubpathEntry* ea = entry_holding(entries, a);
  const SubpathEntry* eb = entry_holding(entries, b);
  if (!ea || !eb || ea->closed || eb->closed) return {};
  if (ea->start == ea->last || eb->start == eb->last) return {};
  if ((a != ea->start && a != ea->last) || (b != eb->start && b != eb->last)) return {};

  EditSegList out;
  if (ea == eb) {
    for (const SubpathEntry& e : entries)
      append_nodes(out, subpath_nodes(segs, e.start, e.last), true, &e == ea || e.closed);
  } else {
    // The anchor passed is the one to start from, so giving a's opposite end makes the run finish
    // at a: with a at the start of segments 0..2, the order becomes 2, 1, 0.
    const std::vector<PathNode> first = oriented_subpath_nodes(segs, *ea, a == ea->start ? ea->last : ea->start);
    const std::vector<PathNode> second = oriented_subpath_nodes(segs, *eb, b);
    for (const SubpathEntry& e : entries) {
      if (&e == ea || &e == eb) continue;
      append_nodes(out, subpath_nodes(segs, e.start, e.last), true, e.closed);
    }
    append_nodes(out, first, true, false);
    if (!first.empty() && !second.empty()) {
      const Point p = first.back().point;
      const Point q = second.front().point;
      // From (10, 10) to (10.3, 10.4) no L is added and the second run's first segment starts at
      // (10, 10); to (10.5, 10) one is added.
      if (std::fabs(p.x - q.x) >= 0.5 || std::fabs(p.y - q.y) >= 0.5)
        out.push_back(EditSeg{'L', {q.x, q.y}});
    }
    append_nodes(out, second, false, false);
  }
  if (out.empty()) return {};
  return write_path_segs(out);
}

}  // namespace svgscene
