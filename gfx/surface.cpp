/*
 * Creates cairo ARGB32 images with a canvas to draw on them, and reads their pixels back. Creation
 * checks the size, then charges the bytes to the thread's budget before allocating; a failure
 * after that returns the charge, and a finished surface keeps it until destruction. Reads flush
 * cairo first, so they see pending drawing.
 */
#include "gfx/surface.h"

#include <cairo.h>

#include "gfx/surface_budget.h"

namespace gfx {

std::unique_ptr<Surface> Surface::MakeRaster(int width, int height, uint64_t max_pixels) {
  if (!CheckRasterSize(width, height, max_pixels).empty()) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (!ChargeSurfaceBytes(bytes)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through an error object, not null, so the status is tested and the
  // object still destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    ReleaseSurfaceBytes(bytes);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    ReleaseSurfaceBytes(bytes);
    return nullptr;
  }
  std::unique_ptr<Surface> out(new Surface());
  out->surface_ = s;
  out->canvas_ = std::make_unique<Canvas>(cr);
  cairo_destroy(cr);  // the canvas holds its own reference
  out->width_ = width;
  out->height_ = height;
  out->charged_ = bytes;
  return out;
}

Surface::~Surface() {
  ReleaseSurfaceBytes(charged_);
  canvas_.reset();
  cairo_surface_destroy(surface_);
}

ImagePtr Surface::makeImageSnapshot() {
  cairo_surface_flush(surface_);
  return Image::MakeRasterCopy(width_, height_, pixels(), rowBytes());
}

uint32_t* Surface::pixels() {
  cairo_surface_flush(surface_);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
}

size_t Surface::rowBytes() const { return static_cast<size_t>(cairo_image_surface_get_stride(surface_)); }

PMColor Surface::pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const auto* base = reinterpret_cast<const unsigned char*>(pixels());
  // The stride counts bytes, so the row is found on a byte pointer before x indexes whole pixels.
  return reinterpret_cast<const uint32_t*>(base + rowBytes() * static_cast<size_t>(y))[x];
}

}  // namespace gfx
