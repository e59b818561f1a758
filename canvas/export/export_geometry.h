#pragma once
// Page geometry of a rendered export: the parsed document, its root svg
// element, the page size in user units and the fit of the root's viewBox
// onto that page.
#include <string>
#include <string_view>

#include "gfx/codec.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace gfx {
class Canvas;
}

namespace svgexport {

struct ExportOptions {
  double dpi = 72;          // 72: one pixel per user unit
  double scale = 0;         // pixels per user unit; used when above 0
  double target_width = 0;  // wanted pixel width; used when above 0 and scale is not
  bool opaque_background = false;  // white instead of transparent
  bool normalize = true;           // run the normaliser on the text first
  // PNG encoding: zlib level and row filters (the defaults make the
  // smallest files; embedded rasters trade a little size for speed).
  int png_level = 6;
  gfx::PngFilters png_filters = gfx::PngFilters::adaptive;
};

struct Prepared {
  svgscene::Document document;
  const svgscene::Node* root = nullptr;  // the first svg element, in document
  bool has_view_box = false;
  double view_box[4] = {0, 0, 0, 0};  // x, y, width, height
  double page_width = 1;              // whole user units, at least 1
  double page_height = 1;
  // The viewBox is mapped onto the page once, with the root's
  // preserveAspectRatio: x' = fit_dx + fit_scale * (x - view_box x), likewise
  // y with fit_scale_y (which differs only for "none").
  double fit_scale = 1;
  double fit_scale_y = 1;
  double fit_dx = 0;
  double fit_dy = 0;
  // The page in user units: what the renderer clips to.
  svgscene::Rect viewport;
};

// The number at the start of a width or height: the longest leading run of
// 0-9 and "." read as a number, or -1 ("210mm" is 210, "1e3" is 1, "-5" and
// " 5" are -1).
double parse_length(std::string_view value);

// Parses the text and derives the page. False with "no <svg> root" when the
// text has no svg element.
bool prepare(std::string_view svg, Prepared& out, std::string* error = nullptr);

// Draws the prepared page on `canvas` (already scaled to device units per
// user unit): the viewBox fit, then the scene, images resolved against
// `base_dir`. `vector_output` folds opacity into lone gradients for PDF.
// False when the drawing was cancelled (kb::CancelScope) before it was whole.
[[nodiscard]] bool draw_prepared(gfx::Canvas* canvas, const Prepared& prep, const std::string& base_dir,
                                 bool vector_output);

}  // namespace svgexport
