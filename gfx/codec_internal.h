#pragma once
// Shared pieces of the image decoders (gfx/ only).

#include <cstdint>
#include <span>
#include <string>

#include "gfx/codec.h"

namespace gfx::detail {

// A raster being filled by a decoder: premultiplied ARGB32 rows, transparent
// until written. Made only after the size passed the pixel cap.
class RasterSink {
 public:
  static kb::Result<RasterSink> Make(int64_t width, int64_t height, const DecodeOptions& options,
                                     std::string_view format);
  RasterSink(RasterSink&& o) noexcept;
  RasterSink& operator=(RasterSink&&) = delete;
  ~RasterSink();

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t* row(int y);
  size_t rowBytes() const { return stride_; }
  // Converts rows of R, G, B, A bytes written in place into premultiplied words.
  void convertRGBAInPlace();
  ImagePtr finish();

 private:
  RasterSink() = default;
  cairo_surface_t* surface_ = nullptr;
  unsigned char* data_ = nullptr;
  size_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
};

kb::Result<ImagePtr> DecodePng(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<ImagePtr> DecodeJpeg(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<ImagePtr> DecodeWebp(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<ImagePtr> DecodeGif(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<ImagePtr> DecodeBmp(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<ImagePtr> DecodeTiff(std::span<const uint8_t> bytes, const DecodeOptions& options);

kb::Result<NativeImage> DecodePngNative(std::span<const uint8_t> bytes, const DecodeOptions& options);
kb::Result<NativeImage> DecodeJpegNative(std::span<const uint8_t> bytes, const DecodeOptions& options);
// Null result with no error: a layout the native reader does not take (the
// caller falls back to the RGBA decode).
kb::Result<NativeImage> DecodeTiffNative(std::span<const uint8_t> bytes, const DecodeOptions& options,
                                         bool& unsupported);
// 8-bit unpremultiplied RGB(A) from any decoded image.
NativeImage NativeFromImage(const Image& image);
// Allocates width × height × channels samples after the pixel cap check.
std::string AllocateNative(NativeImage& out, const DecodeOptions& options, std::string_view format);
// The same for decoders that run under setjmp: no string lives in their
// frame; the reason goes into *why. True when allocated.
bool AllocateNativeInto(NativeImage& out, const DecodeOptions& options, const char* format, std::string* why);

}  // namespace gfx::detail
