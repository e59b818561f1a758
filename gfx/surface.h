#pragma once
// Surface: a raster target with its canvas. Pixels are premultiplied ARGB32
// (QImage::Format_ARGB32_Premultiplied layout), cleared to transparent.

#include <memory>

#include "gfx/canvas.h"
#include "gfx/image.h"

namespace gfx {

class Surface {
 public:
  // Null for an empty, negative or oversized request (see CheckRasterSize),
  // or one beyond the surface budget of the render under way (see
  // gfx/surface_budget.h).
  static std::unique_ptr<Surface> MakeRaster(int width, int height, uint64_t max_pixels = kDefaultMaxImagePixels);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Canvas* getCanvas() { return canvas_.get(); }
  // A copy of the current pixels.
  ImagePtr makeImageSnapshot();

  // Direct pixel access (flushes pending drawing first).
  uint32_t* pixels();
  size_t rowBytes() const;
  PMColor pixel(int x, int y);
  Color getColor(int x, int y) { return UnpremultiplyColor(pixel(x, y)); }

 private:
  Surface() = default;
  cairo_surface_t* surface_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  int width_ = 0;
  int height_ = 0;
  uint64_t charged_ = 0;  // bytes counted against a surface budget
};

}  // namespace gfx
