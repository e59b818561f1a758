/*
 * Turns SVG text into a parsed document with page geometry, and draws it onto a canvas.
 * Preparation finds the root, settles the page size, computes the viewBox fit and derives the page
 * rectangle in user units; drawing then applies that stored fit and renders within the rectangle.
 * The size check and the length parser are independent helpers, and preparation must succeed
 * before drawing.
 */
#include "canvas/export/export_geometry.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <optional>
#include <vector>

#include "canvas/export/export_limits.h"
#include "gfx/canvas.h"
#include "scene/core/number_text.h"
#include "scene/core/reader.h"
#include "scene/render/scene_renderer.h"
#include "scene/render/attr_readers.h"
#include "scene/render/root_page.h"
#include "scene/render/viewport_fit.h"

namespace svgexport {
namespace {

double round_page_side(double v) {
  const double r = std::round(v);
  // Anything that rounds below 1 becomes 1, and so does NaN, because the comparison fails.
  return r >= 1 ? r : 1;
}

}  // namespace

std::string check_export_size(double width, double height) {
  // The limits are inclusive, and the product is taken in double so it cannot overflow an integer.
  // NaN fails the comparisons and is reported as too large.
  if (width <= kExportMaxSide && height <= kExportMaxSide && width * height <= static_cast<double>(kExportMaxPixels))
    return {};
  char buf[160];
  // A huge double can print hundreds of digits; snprintf cuts the message to the buffer.
  std::snprintf(buf, sizeof buf, "export size %.0f x %.0f px exceeds the limit of %lld px a side and %lld px in all",
                width, height, static_cast<long long>(kExportMaxSide), static_cast<long long>(kExportMaxPixels));
  return buf;
}

double parse_length(std::string_view value) {
  std::size_t run = 0;
  while (run < value.size() && ((value[run] >= '0' && value[run] <= '9') || value[run] == '.')) ++run;
  if (run == 0) return -1;
  double v = 0;
  const auto r = std::from_chars(value.data(), value.data() + run, v);
  // A run such as "." has no digits and fails here. The end position is not checked, so "1.2.3"
  // reads as 1.2.
  if (r.ec != std::errc() || !std::isfinite(v)) return -1;
  return v;
}

// `out.root` points into `out.document`, so it must not outlive that document.
bool prepare(std::string_view svg, Prepared& out, std::string* error) {
  out.document = svgscene::parse_document(svg);
  out.root = nullptr;
  svgscene::walk_preorder(out.document.root, [&](const svgscene::Node& n, std::size_t) {
    // Keeps the first svg element in document order when there are several.
    if (out.root) return false;
    if (n.is_element() && n.tag == svgscene::ElementKind::svg) {
      out.root = &n;
      return false;
    }
    return true;
  });
  if (!out.root) {
    if (error) *error = "no <svg> root";
    return false;
  }
  const svgscene::Node& root = *out.root;

  const std::optional<svgscene::RootViewBox> vb = svgscene::root_view_box(root);
  out.has_view_box = vb.has_value();
  if (vb) {
    out.view_box[0] = vb->x;
    out.view_box[1] = vb->y;
    out.view_box[2] = vb->width;
    out.view_box[3] = vb->height;
  }

  const double w = parse_length(svgscene::get_attr(root, "width"));
  const double h = parse_length(svgscene::get_attr(root, "height"));
  double pw = 612, ph = 792;
  // The attributes count only as a pair: with a width but no usable height, the viewBox supplies
  // both sides, and failing that the 612 x 792 default does.
  if (w > 0 && h > 0) {
    pw = w;
    ph = h;
  } else if (out.has_view_box) {
    pw = out.view_box[2];
    ph = out.view_box[3];
  }
  out.page_width = round_page_side(pw);
  out.page_height = round_page_side(ph);

  out.fit_scale = out.fit_scale_y = 1;
  out.fit_dx = out.fit_dy = 0;
  if (out.has_view_box) {
    // The root's viewBox is mapped onto the page here and only here, with
    // its preserveAspectRatio, as SVG viewers show a document.
    const svgscene::ViewFit f =
        svgscene::fit_view_box(out.page_width, out.page_height, out.view_box[2], out.view_box[3],
                               svgscene::parse_preserve_aspect_ratio(svgscene::get_attr(root, "preserveAspectRatio")));
    out.fit_scale = f.sx;
    out.fit_scale_y = f.sy;
    out.fit_dx = f.tx;
    out.fit_dy = f.ty;
  }
  // The page, in the user units the renderer draws in.
  out.viewport = svgscene::Rect{};
  // Inverts the fit to express the page corners in user units. A viewBox of 0 0 100 50 on a 200 x
  // 200 page, centred at scale 2, has fit_dy 50, so y runs from 0 - 50/2 = -25 to -25 + 200/2 =
  // 75.
  const double x0 = out.has_view_box ? out.view_box[0] - out.fit_dx / out.fit_scale : 0;
  const double y0 = out.has_view_box ? out.view_box[1] - out.fit_dy / out.fit_scale_y : 0;
  out.viewport.add_xy(x0, y0);
  out.viewport.add_xy(x0 + out.page_width / out.fit_scale, y0 + out.page_height / out.fit_scale_y);
  return true;
}

}  // namespace svgexport

namespace svgexport {

bool draw_prepared(gfx::Canvas* canvas, const Prepared& prep, const std::string& base_dir, bool vector_output) {
  if (prep.has_view_box) {
    // The order yields fit + scale * (x - viewBox origin); swapping the steps would scale the fit
    // offset too. These transforms are not undone here, so a caller that goes on using the canvas
    // has to save its state first.
    canvas->translate(prep.fit_dx, prep.fit_dy);
    canvas->scale(prep.fit_scale, prep.fit_scale_y);
    canvas->translate(-prep.view_box[0], -prep.view_box[1]);
  }
  svgscene::SceneRenderer renderer(&prep.document.root);
  renderer.base_url_ = base_dir;
  renderer.export_mode_ = vector_output;
  return !renderer.render(canvas, prep.viewport).cancelled;
}

}  // namespace svgexport
