/*
 * Draws SVG text into a pixel surface and encodes it as PNG or TIFF. Both encoders' entry points
 * share one drawing step, which picks the scale, checks the size and draws, and they take a null
 * surface as its only sign of failure. They then convert the surface's own pixels in place and
 * hand them to the encoder. After that conversion the surface no longer holds premultiplied colour
 * and must not be drawn on again.
 */
#include "canvas/export/raster_export.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "canvas/export/export_limits.h"
#include "canvas/export/normalize.h"
#include "canvas/export/tiff_encode.h"
#include "gfx/codec.h"
#include "scene/render/scene_renderer.h"
#include "util/cancel_token.h"

namespace svgexport {
namespace {

// Rewrites premultiplied ARGB32 words in place as unpremultiplied R, G, B, A
// bytes (same size per pixel), so the encoders read the surface's own
// memory instead of a second full-size copy.
void unpremultiply_in_place(std::uint32_t* pixels, int width, int height, std::size_t row_bytes) {
  auto* base = reinterpret_cast<std::uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by row_bytes, which may be more than 4 * width when rows are padded.
    std::uint8_t* row = base + row_bytes * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t word;
      // The word is copied out before its four bytes are overwritten; writing first would destroy
      // channels not yet read. A word 0x33330000 has alpha 51 and premultiplied red 51, so it
      // becomes the bytes FF 00 00 33.
      std::memcpy(&word, row + 4 * x, 4);
      const gfx::Color c = gfx::UnpremultiplyColor(word);
      row[4 * x] = static_cast<std::uint8_t>(gfx::ColorGetR(c));
      row[4 * x + 1] = static_cast<std::uint8_t>(gfx::ColorGetG(c));
      row[4 * x + 2] = static_cast<std::uint8_t>(gfx::ColorGetB(c));
      row[4 * x + 3] = static_cast<std::uint8_t>(gfx::ColorGetA(c));
    }
  }
}

// Halves away from zero; 1 for anything at or below 1 (and for NaN).
double pixel_side(double v) {
  const double r = std::round(v);
  return r > 1 ? r : 1;
}

}  // namespace

RasterResult render_to_surface(std::string_view svg, const std::string& base_dir, const ExportOptions& options,
                               std::string* error) {
  RasterResult result;
  std::string text = options.normalize ? normalize(svg).text : std::string(svg);
  Prepared prep;
  if (!prepare(text, prep, error)) return result;

  // An explicit scale wins over target_width, and that over dpi. At 144 dpi the scale is 2, so a
  // page 612 units wide becomes 1224 pixels; a target width of 1000 on a page of 500 also gives 2.
  double scale = options.dpi / 72;
  if (options.scale > 0) scale = options.scale;
  else if (options.target_width > 0) scale = options.target_width / prep.page_width;
  // A page width of 0 can make the division infinite; scale 0 then leads to sides of one pixel.
  if (!std::isfinite(scale)) scale = 0;
  const double w = pixel_side(scale * prep.page_width);
  const double h = pixel_side(scale * prep.page_height);
  // The sides are checked while still doubles, because converting one beyond the range of int is
  // undefined. An empty message means the size is accepted.
  if (std::string limit = check_export_size(w, h); !limit.empty()) {
    if (error) *error = std::move(limit);
    return result;
  }
  result.surface = gfx::Surface::MakeRaster(static_cast<int>(w), static_cast<int>(h));
  if (!result.surface) {
    if (error) *error = "SkSurfaces::Raster failed";
    return result;
  }
  result.width = static_cast<int>(w);
  result.height = static_cast<int>(h);
  result.scale = scale;

  gfx::Canvas* canvas = result.surface->getCanvas();
  // The background is laid down before the drawing, so transparent parts of the page show white or
  // stay transparent.
  canvas->clear(options.opaque_background ? gfx::kColorWhite : gfx::kColorTransparent);
  // Drawing stays in user units. One factor serves both axes although the sides were rounded
  // separately, so the page edge can differ from the image edge by a fraction of a pixel.
  canvas->scale(scale, scale);
  if (!draw_prepared(canvas, prep, base_dir, /*vector_output=*/false)) {
    if (error) *error = kb::kCancelledReason;
    // A fresh result drops the surface, which callers would otherwise take for success.
    return RasterResult{};  // part of a picture: nothing is made of it
  }
  return result;
}

bool render_png(std::string_view svg, const std::string& base_dir, const ExportOptions& options, std::string& out,
                int* width, int* height, std::string* error) {
  RasterResult r = render_to_surface(svg, base_dir, options, error);
  if (!r.surface) return false;
  std::uint32_t* pixels = r.surface->pixels();
  if (!pixels) {
    if (error) *error = "peekPixels failed";
    return false;
  }
  const std::size_t row_bytes = r.surface->rowBytes();
  // Comes after all drawing and before the encoder, which expects plain R, G, B, A bytes.
  unpremultiply_in_place(pixels, r.width, r.height, row_bytes);
  auto png = gfx::EncodePngRGBA(r.width, r.height, reinterpret_cast<const std::uint8_t*>(pixels), row_bytes,
                                options.png_level, options.png_filters);
  // An encoder that succeeds with no bytes counts as failed too, and out is not touched.
  if (!png || png.value().empty()) {
    if (error) *error = "PNG encode failed";
    return false;
  }
  out = std::move(png).value();
  if (width) *width = r.width;
  if (height) *height = r.height;
  return true;
}

bool render_tiff(std::string_view svg, const std::string& base_dir, const ExportOptions& options, std::string& out,
                 int* width, int* height, std::string* error) {
  RasterResult r = render_to_surface(svg, base_dir, options, error);
  if (!r.surface) return false;
  std::uint32_t* pixels = r.surface->pixels();
  if (!pixels) {
    if (error) *error = "readPixels failed";
    return false;
  }
  const std::size_t row_bytes = r.surface->rowBytes();
  unpremultiply_in_place(pixels, r.width, r.height, row_bytes);
  std::string tiff_error;
  // One user unit is 1/72 inch, so scale 2 is stored as 144 pixels per inch and the image keeps
  // the page's physical size, whichever option set the scale.
  if (!encode_tiff(reinterpret_cast<const std::uint8_t*>(pixels), r.width, r.height, row_bytes, out, &tiff_error,
                   72 * r.scale)) {
    if (error) *error = "TIFF encode failed: " + tiff_error;
    return false;
  }
  if (width) *width = r.width;
  if (height) *height = r.height;
  return true;
}

}  // namespace svgexport
