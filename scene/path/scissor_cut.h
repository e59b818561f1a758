#pragma once
// The scissor cut: cutting a path at one point of one segment.
#include <string>
#include <string_view>

namespace svgscene {

struct [[nodiscard]] CutResult {
  bool ok = false;         // the cut was made
  bool closed = false;     // the cut subpath was closed
  std::string first;       // path text that stays on the element
  std::string second;      // path text for a new element; empty when none
  bool separated = false;  // a closed subpath was cut out of a path with other
                           // subpaths: `second` holds it opened, `first` the rest
};

// Cuts segment `index` (at least 1, an L, Q, C, A or Z) at parameter t. An
// open subpath falls into two paths (`first` keeps the part before the cut
// and every other subpath, `second` the part after it); a closed subpath
// opens into one path that starts and ends at the cut point. Every number of
// both texts is truncated to the grid of `grid_scale` (the view's zoom). Any
// failure gives ok == false and empty texts.
CutResult cut_path_at(std::string_view d, int index, double t, double grid_scale);

}  // namespace svgscene
