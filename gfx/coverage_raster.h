#pragma once
// The coverage-accumulation rasteriser: an anti-aliased scan converter whose
// cost grows with the number of edges plus the pixels they cover, never with
// how often edges cross one another. cairo's tessellator slows down with the
// crossings (a filled path of 10 000 random curves takes seconds, 50 000
// never finishes), so the canvas sends heavy paths here.
//
// Each edge adds, to every pixel cell it passes through, the signed area
// between it and the cell's right side; a prefix sum along each row then
// gives every pixel its winding-weighted coverage, which the non-zero rule
// clamps to [0, 1] and the even-odd rule folds into [0, 1].

#include <cstdint>
#include <vector>

#include "gfx/path.h"
#include "gfx/path_flatten.h"

namespace gfx {

// Alpha coverage (0..255) of the device pixels [left, left + width) x
// [top, top + height); rows `stride` bytes apart (a cairo A8 stride).
struct CoverageMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> alpha;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Integer device rectangle [left, right) x [top, bottom).
struct DeviceBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Which winding numbers cover a pixel: any but zero, odd ones, or those of
// one sign, counting an edge that runs down (y growing) as +1 (for the raw
// outlines of strokes, see StrokeToRawOutline).
enum class CoverageRule { nonZero, evenOdd, negative, positive };

// Rasterises closed polylines in device pixels (each closed back to its
// start, whatever its `closed` flag says) inside `clip`. The mask covers the
// polylines' bounds within the clip (empty when they miss it). Polls
// kb::cancel_requested() between batches of edges and bands of rows and
// returns false, with an empty mask, when asked to stop.
bool RasterizeCoverage(const std::vector<Polyline>& device_lines, CoverageRule rule, const DeviceBox& clip,
                       CoverageMask* out);

// The same for a path in its own units drawn under `to_device`, its curves
// flattened to a tenth of a device pixel. Inverse fill types draw as their
// plain forms (the caller inverts).
bool RasterizePathCoverage(const Path& path, const Matrix& to_device, PathFillType fill, const DeviceBox& clip,
                           CoverageMask* out);
bool RasterizePathCoverage(const Path& path, const Matrix& to_device, CoverageRule rule, const DeviceBox& clip,
                           CoverageMask* out);

// Paths with more segments (verbs) than this are drawn by the coverage
// rasteriser when the canvas draws into pixels; below it cairo draws them.
// Process-wide; negative puts the default back (0 sends every path here).
int CoverageRasterThreshold();
void SetCoverageRasterThreshold(int segments);
inline constexpr int kDefaultCoverageRasterThreshold = 1000;

}  // namespace gfx
