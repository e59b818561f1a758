// A picture or a shader as a filter source: the recorded drawing (or the
// shader painted everywhere) is rasterised over the evaluation area under the
// layer matrix, so it stays sharp at the resolution the filter runs at.
#include <cairo.h>

#include <memory>
#include <utility>

#include "gfx/cairo_util.h"
#include "gfx/canvas.h"
#include "gfx/filter/filter_image.h"
#include "gfx/filter/image_filter.h"
#include "gfx/paint.h"
#include "gfx/picture.h"
#include "gfx/shader.h"

namespace gfx {

namespace {

// Rasterises `draw` (given a canvas in the layer's local units) over out.rect.
template <class Draw>
void RasteriseSource(const FilterEval& ev, FilterImage& out, Draw draw) {
  if (out.rect.isEmpty()) return;
  // The surface has one pixel for each pixel of out.rect. A failed create still returns an object
  // that must be destroyed; out then stays as it came in.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width(), out.height());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  // Moves the drawing so that layer pixel (left, top) lands on surface pixel (0, 0); a rect
  // starting at x = -10 shifts right by 10.
  cairo_surface_set_device_offset(s, -out.rect.left, -out.rect.top);
  cairo_t* cr = cairo_create(s);
  {
    // The inner scope ends the canvas before the context it draws into is destroyed.
    Canvas canvas(cr);
    canvas.concat(ev.layer);
    draw(canvas);
  }
  cairo_destroy(cr);
  // Cairo asks for a flush before the pixel memory is read directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < out.height(); ++y) {
    // Rows are stepped by the stride in bytes, which cairo may make larger than four bytes a
    // pixel.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(stride) * y);
    float* d = out.row(out.rect.top + y);
    for (int x = 0; x < out.width(); ++x) {
      // ARGB32 is a native-endian 32-bit word with alpha in the top byte, so the shifts hold on
      // either byte order. Colours are already premultiplied and are just rescaled to 0..1.
      const uint32_t p = row[x];
      d[x * 4 + 0] = ((p >> 16) & 0xFF) / 255.f;
      d[x * 4 + 1] = ((p >> 8) & 0xFF) / 255.f;
      d[x * 4 + 2] = (p & 0xFF) / 255.f;
      d[x * 4 + 3] = (p >> 24) / 255.f;
    }
  }
  cairo_surface_destroy(s);
}

class PictureSourceFilter final : public ImageFilter {
 public:
  PictureSourceFilter(PicturePtr picture, const Rect* crop) : ImageFilter({}, crop), picture_(std::move(picture)) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>&, FilterImage& out) const override {
    if (!picture_) return;
    RasteriseSource(ev, out, [&](Canvas& canvas) { canvas.drawPicture(picture_); });
  }

 private:
  PicturePtr picture_;
};

class ShaderSourceFilter final : public ImageFilter {
 public:
  ShaderSourceFilter(ShaderPtr shader, const Rect* crop) : ImageFilter({}, crop), shader_(std::move(shader)) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>&, FilterImage& out) const override {
    RasteriseSource(ev, out, [&](Canvas& canvas) {
      Paint paint;
      paint.setShader(shader_);
      canvas.drawPaint(paint);
    });
  }

 private:
  ShaderPtr shader_;
};

}  // namespace

namespace ImageFilters {
// A null picture is accepted and yields a filter that draws nothing, whereas a null shader gives
// no filter.
ImageFilterPtr Picture(PicturePtr picture, const Rect* crop) {
  return std::make_shared<PictureSourceFilter>(std::move(picture), crop);
}
ImageFilterPtr Shader(ShaderPtr shader, const Rect* crop) {
  if (!shader) return nullptr;
  return std::make_shared<ShaderSourceFilter>(std::move(shader), crop);
}
}  // namespace ImageFilters

}  // namespace gfx
