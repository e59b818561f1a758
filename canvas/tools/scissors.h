#pragma once
// The scissor tool: the nearest point of an outline under the pointer (also
// the canvas's general "which path, where" query), its hover, and the lock
// that keeps a second cut on the pieces of an opened outline.
#include <cstdint>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace canvas::tools {

// The scissor tool's fields of the view.
struct ScissorState {
  bool hoverValid = false;  // a cut point is under the pointer
  std::uint64_t hoverNode = 0;
  int hitIdx = 0;           // segment of the cut point
  double hitT = 0;          // its parameter
  svgscene::Point cutWorld{};
  bool cursorSet = false;   // the hover set the crosshair
  std::vector<std::uint64_t> lockNodes;  // pieces of the last cut that opened an outline
};

struct OutlinePick {
  bool found = false;
  std::uint64_t node = 0;
  int segment = 0;
  double t = 0;
  svgscene::Point world{};
};

// The outline point nearest to `world` within `reach` device pixels.
// `camera` maps world to device pixels. Definition containers are skipped at
// any depth; with a non-empty `only`, only those nodes are tested. `spine`
// also takes a line element as a two-point path. Equal distances favour the
// later node in document order.
OutlinePick pick_outline_point(const svgscene::Node& root, const svgscene::Mat3& camera, svgscene::Point world,
                               double reach, const std::vector<std::uint64_t>& only, bool spine);

}  // namespace canvas::tools
