#pragma once
// An immutable raster image: premultiplied ARGB32 pixels with the byte layout
// of QImage::Format_ARGB32_Premultiplied (one native-endian 0xAARRGGBB word
// per pixel, colour channels multiplied by alpha), rows top to bottom.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gfx/cairo_fwd.h"
#include "gfx/color.h"
#include "gfx/path.h"

namespace gfx {

// The largest side the raster back end accepts (cairo's image limit).
inline constexpr int kMaxImageDimension = 32767;
// Default cap on the pixel count of any image we allocate (2^28 pixels, 1 GiB).
inline constexpr uint64_t kDefaultMaxImagePixels = uint64_t{1} << 28;

// Empty text when a w x h raster may be allocated under the given pixel cap,
// else the reason (non-positive size, a side above kMaxImageDimension, or
// more pixels than the cap).
std::string CheckRasterSize(int64_t width, int64_t height, uint64_t max_pixels = kDefaultMaxImagePixels);

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
 public:
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Copies premultiplied ARGB32 pixels. Null for an invalid size.
  static ImagePtr MakeRasterCopy(int width, int height, const uint32_t* pixels, size_t row_bytes);
  // Copies 8-bit R, G, B, A byte quadruples (unpremultiplied unless said otherwise).
  static ImagePtr MakeFromRGBA(int width, int height, const uint8_t* rgba, size_t row_bytes,
                               bool premultiplied = false);
  // Takes over a cairo ARGB32 image surface (one reference). Null when the
  // surface is not a valid ARGB32 image surface.
  static ImagePtr AdoptCairoSurface(cairo_surface_t* surface);

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return Rect::MakeWH(width_, height_); }
  size_t rowBytes() const { return row_bytes_; }
  const uint32_t* row(int y) const;
  // Premultiplied pixel; 0 outside the image.
  PMColor pixel(int x, int y) const;
  // Unpremultiplied colour of a pixel; 0 outside the image.
  Color getColor(int x, int y) const { return UnpremultiplyColor(pixel(x, y)); }
  // True when every pixel has alpha 255.
  bool isOpaque() const;
  // Unpremultiplied R, G, B, A bytes, rows packed (4 * width per row).
  std::string toRGBA() const;

  // The pixels as a cairo image surface (owned by the image; do not draw into it).
  cairo_surface_t* cairoSurface() const { return surface_; }

 private:
  explicit Image(cairo_surface_t* s);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  size_t row_bytes_ = 0;
  const unsigned char* data_ = nullptr;
};

}  // namespace gfx
