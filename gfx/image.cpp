/*
 * Wraps cairo ARGB32 image surfaces as images and converts pixels to and from RGBA bytes. The two
 * copying factories get a size-checked surface from NewSurface, write straight into its buffer and
 * mark it dirty, while AdoptCairoSurface takes an existing one. All three end in the constructor,
 * which takes over the surface reference and caches its size, stride and data pointer for the
 * readers; the destructor gives the reference back.
 */
#include "gfx/image.h"

#include <cairo.h>

#include <cstring>

namespace gfx {

// An empty string means the size is acceptable; otherwise the text says which limit was broken.
std::string CheckRasterSize(int64_t width, int64_t height, uint64_t max_pixels) {
  if (width <= 0 || height <= 0) {
    return "image size " + std::to_string(width) + " x " + std::to_string(height) + " is empty or negative";
  }
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    return "image size " + std::to_string(width) + " x " + std::to_string(height) +
           " exceeds the largest side of " + std::to_string(kMaxImageDimension) + " pixels";
  }
  // Multiplied only once both sides are known to be positive and bounded, since a negative side
  // would turn into a huge unsigned value.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > max_pixels) {
    return "image size " + std::to_string(width) + " x " + std::to_string(height) + " (" +
           std::to_string(pixels) + " pixels) exceeds the limit of " + std::to_string(max_pixels) + " pixels";
  }
  return {};
}

namespace {
cairo_surface_t* NewSurface(int w, int h) {
  if (!CheckRasterSize(w, h).empty()) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo reports failure through an error surface, not a null pointer, so the status is tested
  // and the surface still released.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}
}  // namespace

Image::Image(cairo_surface_t* s) : surface_(s) {
  // Finishes pending drawing before the pixel memory is read directly. The cached pointer stays
  // valid as long as surface_ is held.
  cairo_surface_flush(s);
  width_ = cairo_image_surface_get_width(s);
  height_ = cairo_image_surface_get_height(s);
  row_bytes_ = static_cast<size_t>(cairo_image_surface_get_stride(s));
  data_ = cairo_image_surface_get_data(s);
}

Image::~Image() { cairo_surface_destroy(surface_); }

// Ownership passes in whatever the outcome: a rejected surface is destroyed here, so the caller
// must not release it after a null result.
ImagePtr Image::AdoptCairoSurface(cairo_surface_t* s) {
  if (!s) return nullptr;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(s) <= 0 ||
      cairo_image_surface_get_height(s) <= 0) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return ImagePtr(new Image(s));
}

// Expects pixels already in cairo's premultiplied 32-bit layout, as they are copied unchanged.
ImagePtr Image::MakeRasterCopy(int width, int height, const uint32_t* pixels, size_t row_bytes) {
  if (!pixels) return nullptr;
  cairo_surface_t* s = NewSurface(width, height);
  if (!s) return nullptr;
  unsigned char* dst = cairo_image_surface_get_data(s);
  const size_t dst_stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
  const auto* src = reinterpret_cast<const unsigned char*>(pixels);
  for (int y = 0; y < height; ++y) {
    // Copied row by row because row_bytes and cairo's stride may differ; only width * 4 bytes of
    // each row carry pixels.
    std::memcpy(dst + dst_stride * static_cast<size_t>(y), src + row_bytes * static_cast<size_t>(y),
                static_cast<size_t>(width) * 4);
  }
  // cairo has to be told about writes made behind its back, or it may go on using stale contents.
  cairo_surface_mark_dirty(s);
  return ImagePtr(new Image(s));
}

ImagePtr Image::MakeFromRGBA(int width, int height, const uint8_t* rgba, size_t row_bytes, bool premultiplied) {
  if (!rgba) return nullptr;
  cairo_surface_t* s = NewSurface(width, height);
  if (!s) return nullptr;
  unsigned char* dst = cairo_image_surface_get_data(s);
  const size_t dst_stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rgba + row_bytes * static_cast<size_t>(y);
    auto* out = reinterpret_cast<uint32_t*>(dst + dst_stride * static_cast<size_t>(y));
    for (int x = 0; x < width; ++x, in += 4) {
      // Packs the bytes as a word with alpha on top, as cairo expects. Unpremultiplied input is
      // then scaled by alpha: red 255 at alpha 128 is stored as 128.
      const Color c = ColorSetARGB(in[3], in[0], in[1], in[2]);
      out[x] = premultiplied ? c : PremultiplyColor(c);
    }
  }
  cairo_surface_mark_dirty(s);
  return ImagePtr(new Image(s));
}

// Does no range check, so y must lie in [0, height). The pointer is good only while the image
// lives.
const uint32_t* Image::row(int y) const {
  return reinterpret_cast<const uint32_t*>(data_ + row_bytes_ * static_cast<size_t>(y));
}

// Coordinates outside the image read as transparent black.
PMColor Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return row(y)[x];
}

// Scans afresh on each call and stops at the first pixel whose alpha is below 255, so an opaque
// image costs a full pass.
bool Image::isOpaque() const {
  for (int y = 0; y < height_; ++y) {
    const uint32_t* r = row(y);
    for (int x = 0; x < width_; ++x)
      if ((r[x] >> 24) != 0xFF) return false;
  }
  return true;
}

// Rows are packed without stride padding, so a 2 x 3 image gives 24 bytes. Colours are
// unpremultiplied, and at low alpha they may differ slightly from those first supplied, because
// premultiplying rounds.
std::string Image::toRGBA() const {
  std::string out(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, '\0');
  size_t i = 0;
  for (int y = 0; y < height_; ++y) {
    const uint32_t* r = row(y);
    for (int x = 0; x < width_; ++x) {
      const Color c = UnpremultiplyColor(r[x]);
      out[i++] = static_cast<char>(ColorGetR(c));
      out[i++] = static_cast<char>(ColorGetG(c));
      out[i++] = static_cast<char>(ColorGetB(c));
      out[i++] = static_cast<char>(ColorGetA(c));
    }
  }
  return out;
}

}  // namespace gfx
