#pragma once
// Scene geometry as gfx values, for code that draws, clips, measures or
// combines scene shapes through gfx. Both conversions are shared with the
// renderer, which defines them:
//
//   to_sk_path(path data, fill type)  fill type 0 nonzero, 1 even-odd; arcs
//       become the gfx path's SVG arcs (clockwise when the sweep flag is
//       set); a non-finite segment ends the path there.
//   to_sk_matrix(m)  rows (a c e), (b d f), (0 0 1).
//
// gfx keeps double precision throughout, so nothing is narrowed to float.
#include "gfx/path.h"
#include "scene/core/geometry.h"
#include "scene/core/gfx_bridge.h"  // to_sk_path, from_sk_path

namespace svgscene {

gfx::Matrix to_sk_matrix(const Mat3& m);

}  // namespace svgscene
