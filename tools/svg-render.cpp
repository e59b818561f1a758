// svg-render IN OUT.png [--width N] [--background white|transparent] [--coverage-threshold N]
//
// Draws IN with the scene renderer, scaled to N pixels wide (the document's
// own width when N is not given) with the aspect ratio kept, and writes a PNG.
// OUT is replaced atomically: it holds either its old content or the whole
// new image. Sizes are capped (kMaxSide per side, and the pixel budget per
// render), so a document claiming a huge size is refused instead of allocated.
// --coverage-threshold N sends paths of more than N segments through the
// coverage rasteriser instead of cairo (0: every path; for comparing the two).
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "gfx/codec.h"
#include "gfx/coverage_raster.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/attr_readers.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_budget.h"
#include "scene/render/render_prep.h"
#include "scene/render/scene_renderer.h"
#include "util/file_io.h"

namespace {

constexpr int kMaxSide = 16384;

int usage() {
  std::fprintf(stderr,
               "usage: svg-render IN OUT.png [--width N] [--background white|transparent] [--coverage-threshold N]\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "svg-render: %s\n", message.c_str());
  return 1;
}

// Folder of a file path, for resolving relative image references.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string in = argv[1];
  const std::string out = argv[2];
  long long want_width = -1;
  bool white = false;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--width" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      long long n = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return fail("--width needs a whole number, got '" + std::string(v) + "'");
      if (n <= 0) return fail("--width must be positive, got " + std::string(v));
      if (n > kMaxSide) return fail("--width " + std::string(v) + " is above the cap of " + std::to_string(kMaxSide) + " pixels");
      want_width = n;
    } else if (a == "--coverage-threshold" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      int n = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0)
        return fail("--coverage-threshold needs a whole number of segments, got '" + std::string(v) + "'");
      gfx::SetCoverageRasterThreshold(n);
    } else if (a == "--background" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (v == "white")
        white = true;
      else if (v == "transparent")
        white = false;
      else
        return fail("--background must be white or transparent");
    } else {
      return usage();
    }
  }

  auto bytes = kb::read_file(in);
  if (!bytes) return fail("cannot read " + in + ": " + bytes.error().message);
  svgscene::Document doc = svgscene::parse_document(std::move(*bytes));
  const svgscene::Node* svg = svgscene::findSvgRoot(doc.root);
  if (!svg) return fail(in + " holds no svg element");

  // Document size: width/height, else the viewBox size.
  const std::vector<double> vb = svgscene::parse_number_list(svgscene::get_attr(*svg, "viewBox"));
  const bool has_vb = vb.size() == 4 && vb[2] > 0 && vb[3] > 0 && std::isfinite(vb[2]) && std::isfinite(vb[3]) &&
                      std::isfinite(vb[0]) && std::isfinite(vb[1]);
  double doc_w = svgscene::parse_length(svgscene::get_attr(*svg, "width"), 16);
  double doc_h = svgscene::parse_length(svgscene::get_attr(*svg, "height"), 16);
  // A negative width or height is an error in the document: its content is
  // not drawn, but the image is still written (sized from the fallbacks
  // below) so the caller gets the empty drawing rather than a failure.
  const bool negative_size = doc_w < 0 || doc_h < 0;
  if (!(doc_w > 0) || !std::isfinite(doc_w)) doc_w = has_vb ? vb[2] : 0;
  if (!(doc_h > 0) || !std::isfinite(doc_h)) doc_h = has_vb ? vb[3] : 0;
  // Without a size and a viewBox, the drawing is the extent of its content.
  double content_vb[4] = {0, 0, 0, 0};
  bool content_box = false;
  if ((!(doc_w > 0) || !(doc_h > 0)) && !has_vb) {
    const svgscene::Rect extent = svgscene::content_extent(*svg);
    if (!extent.empty() && extent.xmax > extent.xmin && extent.ymax > extent.ymin) {
      content_vb[0] = extent.xmin;
      content_vb[1] = extent.ymin;
      content_vb[2] = extent.xmax - extent.xmin;
      content_vb[3] = extent.ymax - extent.ymin;
      if (!(doc_w > 0)) doc_w = content_vb[2];
      if (!(doc_h > 0)) doc_h = content_vb[3];
      content_box = true;
    }
  }
  if (!(doc_w > 0) || !(doc_h > 0)) return fail(in + " has no usable width and height (and no viewBox or content)");

  const double out_w = want_width > 0 ? static_cast<double>(want_width) : std::round(doc_w);
  const double out_h = std::round(out_w * doc_h / doc_w);
  if (!(out_w >= 1) || !(out_h >= 1)) return fail("output size rounds to nothing");
  if (out_w > kMaxSide || out_h > kMaxSide)
    return fail("output size " + std::to_string(static_cast<long long>(std::min(out_w, 1e15))) + "x" +
                std::to_string(static_cast<long long>(std::min(out_h, 1e15))) + " is above the cap of " +
                std::to_string(kMaxSide) + " pixels per side (use --width)");
  const int w = static_cast<int>(out_w), h = static_cast<int>(out_h);
  if (std::string why = svgscene::render_size_refusal(w, h); !why.empty())
    return fail("refusing to render " + why + " (use a smaller --width)");
  if (std::string why = gfx::CheckRasterSize(w, h); !why.empty()) return fail("cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " image: " + why);
  auto surface = gfx::Surface::MakeRaster(w, h);
  if (!surface) return fail("cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  gfx::Canvas* canvas = surface->getCanvas();
  if (white) canvas->clear(gfx::kColorWhite);

  // Document units onto pixels, then the viewBox fitted into the document box.
  canvas->scale(w / doc_w, h / doc_h);
  if (content_box) {
    canvas->scale(doc_w / content_vb[2], doc_h / content_vb[3]);
    canvas->translate(-content_vb[0], -content_vb[1]);
  } else if (has_vb) {
    const svgscene::AspectRatio ar =
        svgscene::parse_preserve_aspect_ratio(svgscene::get_attr(*svg, "preserveAspectRatio"));
    double sx = doc_w / vb[2], sy = doc_h / vb[3];
    if (!ar.none) sx = sy = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
    const double tx = (doc_w - vb[2] * sx) * ar.align_x, ty = (doc_h - vb[3] * sy) * ar.align_y;
    canvas->clipRect(gfx::Rect::MakeWH(doc_w, doc_h));
    canvas->translate(tx, ty);
    canvas->scale(sx, sy);
    canvas->translate(-vb[0], -vb[1]);
  }

  svgscene::SceneRenderer renderer(&doc.root);
  renderer.base_url_ = folder_of(in);
  // The output is the window: a document without its own size fills it, so
  // viewport units measure the output; a sized document is only zoomed.
  auto own_size = [&](const char* name) {
    const auto& v = svgscene::get_attr(*svg, name);
    const double n = svgscene::parse_length(v, 16);
    return v.find('%') == std::string::npos && n > 0 && std::isfinite(n);
  };
  renderer.initial_viewport_w_ = own_size("width") ? doc_w : out_w;
  renderer.initial_viewport_h_ = own_size("height") ? doc_h : out_h;
  renderer.quality_ = 2;
  const svgscene::RenderStats stats = negative_size ? svgscene::RenderStats{} : renderer.render(canvas, svgscene::Rect{});
  if (stats.unresolved_total > 0) {
    std::string keys;
    for (const auto& [k, n] : stats.unresolved) keys += " " + k + "=" + std::to_string(n);
    std::fprintf(stderr, "svg-render: note: %d unsupported features:%s\n", stats.unresolved_total, keys.c_str());
  }

  gfx::ImagePtr image = surface->makeImageSnapshot();
  if (!image) return fail("cannot read back the drawing");
  auto png = gfx::EncodePng(*image);
  if (!png) return fail("cannot encode PNG: " + png.error().message);
  if (auto st = kb::write_file_to_destination(out, *png); !st) return fail(st.error().message);
  return 0;
}
