#pragma once
// Image codecs: PNG (8 and 16 bit, palette, tRNS), JPEG (ICC profiles and
// CMYK through lcms2), WebP (first frame of an animation), GIF (first frame),
// BMP and TIFF (first page, through libtiff's RGBA reader) decode to
// premultiplied ARGB32 images; PNG encode.
//
// Every decoder checks the size the header claims against a pixel cap before
// it allocates anything, and reports truncated or corrupt data as an error.
// Colour-managed decoding converts to sRGB only where the file carries an
// ICC profile (JPEG); PNG gamma and iCCP chunks are not applied. JPEG Exif
// orientation is applied unless the options say otherwise.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gfx/image.h"
#include "util/result.h"

namespace gfx {

enum class ImageFormat { kUnknown, kPNG, kJPEG, kWebP, kGIF, kBMP, kTIFF };

std::string_view ImageFormatName(ImageFormat f);

// The format the leading bytes announce.
ImageFormat SniffImageFormat(std::span<const uint8_t> bytes);

struct DecodeOptions {
  // Images whose header claims more pixels than this are refused unallocated.
  uint64_t max_pixels = kDefaultMaxImagePixels;
  // Turn and mirror JPEG images as their Exif orientation tag says (the way
  // cameras mark portrait photos).
  bool apply_orientation = true;
};

kb::Result<ImagePtr> DecodeImage(std::span<const uint8_t> bytes, const DecodeOptions& options = {});
inline kb::Result<ImagePtr> DecodeImage(std::string_view bytes, const DecodeOptions& options = {}) {
  return DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                     options);
}

// Which row filters the PNG encoder tries: every filter on every row (the
// smallest files), or the Up filter alone (much faster on large images,
// files a little larger).
enum class PngFilters { adaptive, up };

// PNG bytes of an image (8-bit RGBA, unpremultiplied). zlib level 0..9.
kb::Result<std::string> EncodePng(const Image& image, int zlib_level = 6);
// PNG bytes of 8-bit R, G, B, A quadruples (unpremultiplied), rows of row_bytes.
kb::Result<std::string> EncodePngRGBA(int width, int height, const uint8_t* rgba, size_t row_bytes,
                                      int zlib_level = 6, PngFilters filters = PngFilters::adaptive);

}  // namespace gfx
