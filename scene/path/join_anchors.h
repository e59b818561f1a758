#pragma once
// Joining two end anchors of open subpaths of one path.
//
// The path is rebuilt from anchor nodes, so the result holds only M, L, Q, C
// and Z: arcs and the shorthand curves S and T of every subpath, joined or
// not, come back as straight lines to their end points.
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/path/edit_path.h"

namespace svgscene {

// One anchor of a rebuilt subpath, standing for the segment that ends at its
// point. Controls are (0, 0) when the kind has none.
struct PathNode {
  enum class Kind { move, line, quadratic, cubic };
  Kind kind = Kind::line;
  Point point;
  Point control1;
  Point control2;
};

// A subpath of the edit segment list: its M, its last drawing segment (the M
// itself when it has none) and whether a Z follows.
struct SubpathEntry {
  int start = 0;
  int last = 0;
  bool closed = false;
};

// The nodes of segments first..last (inclusive): C gives a cubic node, Q a
// quadratic, M a move, anything else a line to its end point.
std::vector<PathNode> subpath_nodes(const EditSegList& segs, int first, int last);

// Appends the nodes as segments: the first as an M when `with_move` is set
// (skipped otherwise), the others as L, Q or C by kind; then a Z when `close`.
void append_nodes(EditSegList& segs, const std::vector<PathNode>& nodes, bool with_move, bool close);

// The subpath's nodes as they are when `anchor` is its start, otherwise
// reversed (a cubic then swaps its control points).
std::vector<PathNode> oriented_subpath_nodes(const EditSegList& segs, const SubpathEntry& entry, int anchor);

// Joins anchors a and b, each the start or the last anchor of an open
// subpath with at least one drawing segment. Both ends of one subpath close
// it; ends of two subpaths merge them into one open subpath running from the
// a side to the b side, with a connecting L when the two anchors differ by
// 0.5 or more in x or y; the merged subpath goes after all other subpaths.
// `out_selection`, when given, is set to -1. Empty text when nothing was
// joined.
std::string join_end_anchors(std::string_view d, int a, int b, int* out_selection = nullptr);

}  // namespace svgscene
