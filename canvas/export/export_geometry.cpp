#include "canvas/export/export_geometry.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <vector>

#include "canvas/export/export_limits.h"
#include "gfx/canvas.h"
#include "scene/core/number_text.h"
#include "scene/core/reader.h"
#include "scene/render/scene_renderer.h"
#include "scene/render/attr_readers.h"
#include "scene/render/viewport_fit.h"

namespace svgexport {
namespace {

bool view_box_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

// The numbers at the start of a viewBox value, up to the first text that is
// not a number.
std::vector<double> view_box_numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t p = 0;
  while (true) {
    while (p < text.size() && view_box_separator(text[p])) ++p;
    if (p >= text.size()) break;
    double v = 0;
    // "inf" and "nan" end the list like any other word.
    const std::size_t used = svgscene::scan_finite_decimal(text.substr(p), v);
    if (used == 0) break;
    out.push_back(v);
    p += used;
  }
  return out;
}

double round_page_side(double v) {
  const double r = std::round(v);
  return r >= 1 ? r : 1;
}

}  // namespace

std::string check_export_size(double width, double height) {
  if (width <= kExportMaxSide && height <= kExportMaxSide && width * height <= static_cast<double>(kExportMaxPixels))
    return {};
  char buf[160];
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
  if (r.ec != std::errc() || !std::isfinite(v)) return -1;
  return v;
}

bool prepare(std::string_view svg, Prepared& out, std::string* error) {
  out.document = svgscene::parse_document(svg);
  out.root = nullptr;
  svgscene::walk_preorder(out.document.root, [&](const svgscene::Node& n, std::size_t) {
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

  std::string_view vb_text = svgscene::get_attr(root, "viewBox");
  if (vb_text.empty()) vb_text = svgscene::get_attr(root, "viewbox");
  const std::vector<double> vb = view_box_numbers(vb_text);
  out.has_view_box = vb.size() == 4 && vb[2] > 0 && vb[3] > 0 && std::isfinite(vb[0]) && std::isfinite(vb[1]) &&
                     std::isfinite(vb[2]) && std::isfinite(vb[3]);
  if (out.has_view_box)
    for (int i = 0; i < 4; ++i) out.view_box[i] = vb[static_cast<std::size_t>(i)];

  const double w = parse_length(svgscene::get_attr(root, "width"));
  const double h = parse_length(svgscene::get_attr(root, "height"));
  double pw = 612, ph = 792;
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
