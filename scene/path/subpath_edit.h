#pragma once
// Opening, closing and reorienting one subpath of a path's edit segment list.
//
// Anchors are indices into the edit segment list (scene/path/edit_path.h):
// anchor k is the end point of segment k, the point of an M its subpath start.
// Every operation takes `d` text and returns the new text in the normal form,
// or the empty text when nothing changed (callers then leave `d` alone).
#include <string>
#include <string_view>
#include <vector>

#include "scene/path/edit_path.h"

namespace svgscene {

// Opens the closed subpath that holds `anchor`, or closes the open one.
//
// Opening removes the Z; when the anchor is not the subpath's M, the M is
// removed as well and the end of the former first drawing segment becomes the
// new start (that segment disappears), and the reported selection is 0.
// Closing inserts an L back to the M point and a Z right after the subpath's
// last segment; the reported selection is the index of that L.
// `out_selection`, when given, is set to -1 on entry.
std::string toggle_subpath_closed(std::string_view d, int anchor, int* out_selection = nullptr);

// A closed subpath as the reorient command sees it.
struct ClosedSubpath {
  int start = 0;           // index of the M
  int z = 0;               // index of the Z
  int end = 0;             // z + 1
  int drawing_count = 0;   // segments between the M and the Z
  int anchor_count = 0;    // drawing_count when coincident, drawing_count + 1 otherwise
  bool coincident = false; // the segment before the Z ends on the M point (1e-6 per axis)
};

// The closed subpath holding anchor `index`. False when the index is out of
// range or at a Z, when no M comes at or before it, when the subpath is open
// or when it has no drawing segment.
bool closed_subpath_info(const EditSegList& segs, int index, ClosedSubpath& out);

// The selected anchor that Reorient makes the new start: the one nearest
// after the start in path order, of one closed subpath that holds the whole
// selection. -1 when there is none.
int reorient_target_anchor(std::string_view d, const std::vector<int>& selected);

// Rewrites the closed subpath holding `anchor` so that it starts at that
// anchor and visits the same anchors in the same direction. A curved side
// that ends at the new start is written out before the Z; a straight one is
// left to the Z. `out_selection` (set to -1 on entry) receives the index of
// the new start. Empty text when the anchor cannot become the start.
std::string reorient_subpath(std::string_view d, int anchor, int* out_selection = nullptr);

}  // namespace svgscene
