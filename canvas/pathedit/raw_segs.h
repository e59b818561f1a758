#pragma once
// The path-edit model: a path's data as segments with their letters as
// written (RawSeg), the grips and handle lines shown for them, their resolved
// geometry, and the small edits the path-edit gestures make on them.
//
// Everything here is in the path's own (path-local) coordinates and free of
// the view, so the rules are tested on their own. An anchor is addressed by
// its segment index: the anchor of segment i is the end point of segment i.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/raw_seg_utils.h"
#include "scene/core/geometry.h"

namespace canvas {

// One grip: an anchor (num 0) or the first (1) or second (2) control point
// of a cubic segment.
struct PEGrip {
  bool ctrl = false;
  std::int32_t seg = 0;
  std::int32_t num = 0;
  double x = 0, y = 0;
  friend bool operator==(const PEGrip&, const PEGrip&) = default;
};

// One handle line: from the control point (x1, y1) to its anchor (x2, y2).
struct PELine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const PELine&, const PELine&) = default;
};

// One segment resolved to absolute coordinates.
struct RawSegGeom {
  double endX = 0, endY = 0;
  double c1x = 0, c1y = 0, c2x = 0, c2y = 0;
  bool cubic = false;
};

// A path edited beside the primary one.
struct PECompanion {
  std::uint64_t nid = 0;
  std::vector<RawSeg> raw;
  std::vector<RawSeg> draft;
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  svgscene::Mat3 abs;
  svgscene::Mat3 inv;
  std::vector<std::int32_t> selected;
};

// Reads path data: separators are blank, tab, line feed, carriage return and
// comma; an unknown letter is skipped with the character after it; numbers
// after a Z are skipped up to the next letter; a number that cannot be read
// drops the segment it belongs to and ends reading. Implicit repeats of M
// and m continue as L and l.
std::vector<RawSeg> parseRawSegs(std::string_view d);

// Writes the segments as "L 10 20 C 1 2 3 4 5 6 z": letters as stored, arc
// flags as 0 or 1, other numbers in their shortest exact form.
std::string writeRawSegs(const std::vector<RawSeg>& segs);

// The resolved geometry, one entry per segment.
std::vector<RawSegGeom> rawSegGeometry(const std::vector<RawSeg>& segs);

// The grips and handle lines of the segments (both outputs are replaced).
// An M whose subpath closes back onto it shows no anchor of its own: the
// closing anchor stands for it.
void buildPEGrips(const std::vector<RawSeg>& segs, std::vector<PEGrip>& grips, std::vector<PELine>& lines);

// The M that anchor i closes onto: i+1 must be a Z and anchor i must lie on
// its subpath's start (1e-6 per axis); -1 otherwise.
int closingAnchorPartner(const std::vector<RawSeg>& segs, int i);

// Moves anchor i with the handles attached to it (and the subpath's M when
// i closes onto it). A list with relative segments is first rewritten in
// absolute form (h stays H, v stays V), so no other anchor moves.
void moveRawAnchor(std::vector<RawSeg>& segs, int i, double dx, double dy);
// The same for several anchors, resolving the list once.
void moveRawAnchors(std::vector<RawSeg>& segs, const std::vector<std::int32_t>& anchors, double dx, double dy);

// Adds (dx, dy) to the segment's end point as its letter stores it (H only
// x, V only y); Z and segments with too few numbers stay.
void offsetRawSegEnd(RawSeg& seg, double dx, double dy);

// Rewrites relative segments in absolute form, one segment for one.
void absolutizeRawSegs(std::vector<RawSeg>& segs);

// The indices (in their order, once each) that are anchors of the grips.
std::vector<std::int32_t> keepAnchorSegs(const std::vector<std::int32_t>& indices, const std::vector<PEGrip>& grips);

// Moves the whole path by (dx, dy): absolute points move; relative segments
// after the first keep their values (they follow their start).
void translateRawSegs(std::vector<RawSeg>& segs, double dx, double dy);

// The list written, normalised and read back when that keeps one segment
// per segment; an unchanged copy otherwise (and for an empty list).
std::vector<RawSeg> normalizedRawSegs(const std::vector<RawSeg>& segs);

// The selected anchors (with their attached handles, and the M they close
// onto) mapped through `L`; everything else stays. Positions are written
// absolute, so the list should be in absolute form.
std::vector<RawSeg> transformSelectedAnchors(const std::vector<RawSeg>& segs,
                                             const std::vector<std::int32_t>& selected, const svgscene::Mat3& L);

// Whether the pressed handle (segment `seg`, control `num`) and the opposite
// handle of its anchor are mirror images: lengths within 5 units, directions
// 180 degrees apart to the whole degree.
bool handlesSymmetric(const std::vector<RawSeg>& segs, int seg, int num);

// Whether the letter (either case) is M, or Z.
inline bool raw_is_move(const RawSeg& s) { return s.cmd == 'M' || s.cmd == 'm'; }
inline bool raw_is_close(const RawSeg& s) { return s.cmd == 'Z' || s.cmd == 'z'; }
inline bool raw_is_cubic(const RawSeg& s) { return (s.cmd == 'C' || s.cmd == 'c') && s.v.size() >= 6; }

}  // namespace canvas
