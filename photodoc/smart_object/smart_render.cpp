// Placing a smart object on the canvas and drawing it at a placement and
// resolution into a raster surface, read back as RGBA bytes or planes.
#include <cmath>
#include <cstring>

#include "canvas/export/normalize.h"
#include "photodoc/composite/hooks.h"
#include "photodoc/smart_object/smart_object.h"
#include "scene/render/scene_renderer.h"

namespace photodoc::smart_object {
namespace {

// Computes where a placed source lands on the pixel grid, draws that area into a surface and reads
// it back as interleaved bytes or separate planes. Raster sources are decoded and drawn as an
// image; the others become normalised SVG text that is measured and rendered. Both paths share the
// same steps: size in points, box under the placement, clip, width check, surface, canvas
// transform. Success without a surface means there was nothing to draw, which callers must tell
// apart from failure.
bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

// Either the declared kind or the bytes suffice. Measuring and drawing both ask this function, so
// they take the same path for a layer.
bool is_raster_source(const SmartObjectLayer& layer) {
  return layer.source_kind == tiff || looks_like_tiff(Bytes(layer.source));
}

std::string layer_name(const SmartObjectLayer& layer) {
  return layer.source_name.empty() ? std::string("Smart Object") : layer.source_name;
}

// Returns false so that a caller can record the message and fail in one statement; a null err
// drops the message.
bool set_err(std::string* err, std::string message) {
  if (err) *err = std::move(message);
  return false;
}

// An empty clip means no restriction, not an empty result.
IRect clipped(IRect r, const IRect& clip) { return clip.empty() ? r : intersect(r, clip); }

bool width_ok(const IRect& r, std::string* err) {
  // Tested after clipping, so a wider placement still passes when its clipped part fits.
  if (r.width() <= kMaxPlacedWidth) return true;
  return set_err(err, "placed object is wider than a plane can be (" + std::to_string(r.width()) + " > " +
                          std::to_string(kMaxPlacedWidth) + " px)");
}

std::shared_ptr<gfx::Surface> make_surface(const IRect& r, std::string* err) {
  std::shared_ptr<gfx::Surface> s(gfx::Surface::MakeRaster(r.width(), r.height()).release());
  if (!s) set_err(err, "SkSurfaces::Raster failed");
  return s;
}

// Clear, move the box's corner to the origin, points to pixels, then the
// placement (source points to document points).
void setup_canvas(gfx::Canvas& c, const IRect& r, double s, const double* p) {
  // Later canvas calls act on points first, so a source point meets the placement, then the scale,
  // then the shift. With s 2 and left 10, document point 7 becomes 14 and lands at pixel 4.
  // Swapping shift and scale would multiply the shift too.
  c.clear(gfx::Color{0});
  c.translate(-r.left, -r.top);
  c.scale(s, s);
  c.concat(gfx::Matrix::MakeSVG(p[0], p[1], p[2], p[3], p[4], p[5]));
}

}  // namespace

bool default_placement(const SourceInfo& info, std::int32_t rows, std::int32_t cols, double* out, double dpi) {
  if (!out || !positive_finite(info.width_pt) || !positive_finite(info.height_pt) || !positive_finite(dpi) ||
      rows < 1 || cols < 1)
    return false;
  // The canvas in points: 1500 columns at 300 dpi are 360 points.
  const double W = cols * 72.0 / dpi, H = rows * 72.0 / dpi;
  // The factor 1.0 caps the fit, so large sources shrink and small ones are never enlarged.
  const double f = std::min({W / info.width_pt, H / info.height_pt, 1.0});
  // Centres the scaled source. On a 360 by 360 point canvas, a 720 by 360 source gets factor 0.5,
  // covers 360 by 180 and is offset by 0 and 90.
  const double p[6] = {f, 0, 0, f, (W - info.width_pt * f) / 2, (H - info.height_pt * f) / 2};
  std::memcpy(out, p, sizeof p);
  return true;
}

bool smart_object_matrix_at_dpi(const double* p, double* box, double w, double h, double dpi) {
  // Written as negations so that NaN fails as well. The box is written only on success.
  if (!p || !box || !(w > 0) || !(h > 0) || !(dpi > 0)) return false;
  const double s = dpi / 72;
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  // The placement may rotate, skew or mirror, so the extremes are taken over all four mapped
  // corners.
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{w, 0.0}, std::pair{0.0, h}, std::pair{w, h}}) {
    const double dx = (p[0] * x + p[2] * y + p[4]) * s, dy = (p[1] * x + p[3] * y + p[5]) * s;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    minx = std::min(minx, dx);
    miny = std::min(miny, dy);
    maxx = std::max(maxx, dx);
    maxy = std::max(maxy, dy);
  }
  // This limit keeps the box within what pixel_bounds can cast to 32-bit integers.
  if (maxx > 1e9 || maxy > 1e9 || minx < -1e9 || miny < -1e9) return false;
  box[0] = minx;
  box[1] = miny;
  box[2] = maxx;
  box[3] = maxy;
  return true;
}

IRect pixel_bounds(const double* box) {
  if (!box) return {};
  IRect r;
  // The tolerance absorbs rounding noise at pixel edges: a left edge of 4.9999999 gives 5 and a
  // right edge of 10.0000001 gives 10, without an extra column.
  r.top = static_cast<std::int32_t>(std::floor(box[1] + 1e-6));
  r.left = static_cast<std::int32_t>(std::floor(box[0] + 1e-6));
  // At least one pixel per axis, so a very thin placement does not vanish.
  r.bottom = std::max(static_cast<std::int32_t>(std::ceil(box[3] - 1e-6)), r.top + 1);
  r.right = std::max(static_cast<std::int32_t>(std::ceil(box[2] - 1e-6)), r.left + 1);
  return r;
}

namespace {
IRect bounds_of(const double* placement, double w, double h, double dpi) {
  double box[4];
  // A placement that cannot be measured gives a default rectangle and no error, so raster_bounds
  // still reports success for it.
  if (!smart_object_matrix_at_dpi(placement, box, w, h, dpi)) return {};
  return pixel_bounds(box);
}
}  // namespace

bool intrinsic_size_pt(const SmartObjectLayer& layer, std::int32_t page_index, double& width, double& height,
                       std::string* err) {
  width = height = 0;
  if (is_raster_source(layer)) {
    DecodedImage d;
    if (!decode_image(Bytes(layer.source), layer_name(layer), d, err)) return false;
    // Pixels to points: 600 pixels at 300 dpi are 144 points. Without a usable resolution, 72 is
    // assumed and one pixel is one point.
    width = d.pixel_width * 72.0 / (d.dpi_x > 0 ? d.dpi_x : 72);
    height = d.pixel_height * 72.0 / (d.dpi_y > 0 ? d.dpi_y : 72);
    return width > 0 && height > 0;
  }
  std::string text;
  SourceInfo info;
  if (!svg_source_for(layer, page_index, text, &info, err)) return false;
  width = info.width_pt;
  height = info.height_pt;
  // Here the text is a converted page, so its own size replaces the probed one. If it does not
  // parse, the probed size stays and no message is set.
  if (info.kind != svg && !info.has_embedded_svg) {
    SvgGeometry geom;
    if (parse_svg_geometry(text, geom, nullptr)) {
      width = geom.size_pt[0];
      height = geom.size_pt[1];
    }
  }
  return true;
}

bool raster_bounds(const SmartObjectLayer& layer, std::int32_t page_index, IRect& out, std::string* err, double dpi) {
  out = {};
  double w = 0, h = 0;
  if (!intrinsic_size_pt(layer, page_index, w, h, err)) return false;
  out = bounds_of(layer.placement, w, h, dpi);
  return true;
}

std::string parent_directory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A file directly under the root keeps "/" where the substring would be empty.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool render_surface(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip, RenderedSurface& out,
                    std::string* err, double dpi) {
  // Cleared first and filled only at the very end, so a failure leaves no stale or half-drawn
  // surface.
  out.surface.reset();
  out.bounds = {};
  if (!positive_finite(dpi)) return set_err(err, "dpi must be > 0");
  const double s = static_cast<float>(dpi / 72);
  if (is_raster_source(layer)) {
    DecodedImage d;
    if (!decode_image(Bytes(layer.source), layer_name(layer), d, err)) return false;
    const double w = d.pixel_width * 72.0 / (d.dpi_x > 0 ? d.dpi_x : 72);
    const double h = d.pixel_height * 72.0 / (d.dpi_y > 0 ? d.dpi_y : 72);
    if (!(w > 0 && h > 0)) return set_err(err, layer_name(layer) + ": degenerate image size");
    // Clipping comes before allocation, so memory follows the requested part and not the whole
    // placement.
    const IRect r = clipped(bounds_of(layer.placement, w, h, dpi), clip);
    if (r.empty()) return true;
    if (!width_ok(r, err)) return false;
    auto surface = make_surface(r, err);
    if (!surface) return false;
    gfx::Canvas& c = *surface->getCanvas();
    setup_canvas(c, r, s, layer.placement);
    // Set after the canvas transform, because the rectangle is in source points and must turn with
    // the placement.
    c.clipRect(gfx::Rect::MakeWH(w, h), true);
    // The back end's high-quality filter pre-filters reductions (box
    // filtering below half size), which is what mipmaps give elsewhere; one
    // filter serves every scale.
    gfx::Paint paint;
    paint.setAntiAlias(true);
    // Maps the full pixel grid onto the size in points, which also evens out differing horizontal
    // and vertical resolutions. The strict constraint keeps sampling inside the source rectangle.
    c.drawImageRect(d.image, gfx::Rect::MakeWH(d.pixel_width, d.pixel_height), gfx::Rect::MakeWH(w, h),
                    gfx::SamplingOptions::CubicMitchell(), &paint, gfx::Canvas::SrcRectConstraint::kStrict);
    out.surface = std::move(surface);
    out.bounds = r;
    return true;
  }
  std::string text;
  if (!svg_source_for(layer, page_index, text, nullptr, err)) return false;
  const svgexport::NormalizedSVG normalized = svgexport::normalize(text);
  SvgGeometry geom;
  // Size and viewBox are taken from the normalised text, the same document that is rendered below.
  if (!parse_svg_geometry(normalized.text, geom, err)) return false;
  const IRect r = clipped(bounds_of(layer.placement, geom.size_pt[0], geom.size_pt[1], dpi), clip);
  if (r.empty()) return true;
  if (!width_ok(r, err)) return false;
  auto surface = make_surface(r, err);
  if (!surface) return false;
  gfx::Canvas& c = *surface->getCanvas();
  setup_canvas(c, r, s, layer.placement);
  if (geom.has_view_box) {
    // Applied to a point in reverse: subtract the viewBox origin, scale, then add the centring
    // offset. With origin 10, scale 2 and offset 5, x 20 becomes 25.
    c.translate(geom.offset[0], geom.offset[1]);
    c.scale(geom.scale, geom.scale);
    c.translate(-geom.view_box[0], -geom.view_box[1]);
  }
  // The view rectangle is in viewBox units, so the clip must follow the mapping above.
  c.clipRect(gfx::Rect::MakeLTRB(geom.view_rect.xmin, geom.view_rect.ymin, geom.view_rect.xmax, geom.view_rect.ymax),
             true);
  {
    // The renderer is given a pointer into geom, so geom has to outlive it; the block ends it
    // before the surface is handed over.
    svgscene::SceneRenderer renderer(&geom.document.root);
    // Relative references resolve beside the linked file only; without one
    // they do not load (never against the working directory).
    renderer.base_url_ = layer.linked_temp_path.empty() ? std::string() : parent_directory(layer.linked_temp_path);
    renderer.render(&c, svgscene::Rect{});
  }
  out.surface = std::move(surface);
  out.bounds = r;
  return true;
}

bool read_surface_rgba(const RenderedSurface& rs, bool premultiplied, std::vector<std::uint8_t>& out) {
  const std::int32_t w = rs.bounds.width(), h = rs.bounds.height();
  // Sized and zeroed before the surface is checked, so a false return leaves a blank buffer and
  // not an empty one. Negative dimensions count as zero.
  out.assign(static_cast<std::size_t>(std::max(0, w)) * 4 * static_cast<std::size_t>(std::max(0, h)), 0);
  if (!rs.surface || rs.surface->width() != w || rs.surface->height() != h) return false;
  const std::uint32_t* px = rs.surface->pixels();
  // The row step in pixels comes from the surface, since rows may be padded beyond the width.
  const std::size_t stride = rs.surface->rowBytes() / 4;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint32_t* row = px + stride * static_cast<std::size_t>(y);
    std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
    for (std::int32_t x = 0; x < w; ++x, o += 4) {
      const std::uint32_t p = row[x];
      // Each pixel is one 32-bit value with alpha in the top byte, then red, green and blue.
      const std::uint32_t a = p >> 24;
      std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives (16320 + 64)
      // / 128 = 128. Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip it.
      // The cap at 255 covers a channel larger than its alpha.
      if (!premultiplied && a != 0 && a != 255) {
        r = std::min<std::uint32_t>((r * 255 + a / 2) / a, 255);
        g = std::min<std::uint32_t>((g * 255 + a / 2) / a, 255);
        b = std::min<std::uint32_t>((b * 255 + a / 2) / a, 255);
      }
      o[0] = static_cast<std::uint8_t>(r);
      o[1] = static_cast<std::uint8_t>(g);
      o[2] = static_cast<std::uint8_t>(b);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return true;
}

bool rasterize_rgba(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip,
                    std::vector<std::uint8_t>& out, IRect& out_bounds, std::string* err, bool premultiplied,
                    double dpi) {
  out.clear();
  out_bounds = {};
  RenderedSurface rs;
  if (!render_surface(layer, page_index, clip, rs, err, dpi)) return false;
  // Nothing drawn is a success with no bytes and default bounds.
  if (!rs.surface) return true;
  if (!read_surface_rgba(rs, premultiplied, out)) {
    // Drops the zeroed buffer that a failed read leaves behind.
    out.clear();
    return set_err(err, "readPixels failed");
  }
  out_bounds = rs.bounds;
  return true;
}

bool rasterize_planes(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip,
                      std::vector<Plane8>& out_planes, Plane8& out_alpha, IRect& out_bounds, std::string* err,
                      double dpi) {
  out_planes.clear();
  out_alpha.reset();
  out_bounds = {};
  RenderedSurface rs;
  if (!render_surface(layer, page_index, clip, rs, err, dpi)) return false;
  if (!rs.surface) return true;
  std::vector<std::uint8_t> rgba;
  if (!read_surface_rgba(rs, false, rgba)) return set_err(err, "readPixels failed");
  const std::int32_t w = rs.bounds.width(), h = rs.bounds.height();
  // Built locally and moved out at the end, so a failed allocation leaves the caller's planes
  // empty.
  std::vector<Plane8> planes;
  for (int k = 0; k < 4; ++k) {
    planes.push_back(make_plane8(h, w, 0));
    if (!planes.back().has_data()) return set_err(err, "plane allocation failed");
  }
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* p = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
    for (std::int32_t x = 0; x < w; ++x, p += 4)
      for (int k = 0; k < 4; ++k) planes[static_cast<std::size_t>(k)].row(y)[x] = p[k];
  }
  // Alpha is the fourth plane; once it is moved out, the emptied slot is popped and only the three
  // colour planes remain.
  out_alpha = std::move(planes[3]);
  planes.pop_back();
  out_planes = std::move(planes);
  out_bounds = rs.bounds;
  return true;
}

void install_compositor_rasterizer() {
  set_smart_object_rasterizer([](const SmartObjectLayer& layer, double dpi, std::int32_t page, const IRect& clip,
                                 std::vector<std::uint8_t>& out, IRect& out_rect) {
    // The hook passes its arguments in another order and has no place for a message, hence the
    // null.
    return rasterize_rgba(layer, page, clip, out, out_rect, nullptr, true, dpi);
  });
}

}  // namespace photodoc::smart_object
