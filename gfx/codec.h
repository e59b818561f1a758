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
#include <vector>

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

// The colour model a file stores its samples in.
enum class ColorModel { kGray, kRGB, kCMYK, kIndexed };

// An image as the file stores it, for photo documents: depth, colour model,
// alpha, palette and metadata kept. Samples are interleaved per pixel in the
// model's order (grey; R G B; C M Y K as ink amounts, 0 = no ink), then
// alpha when present, unpremultiplied. 8-bit samples live in `samples8`,
// 16-bit ones (native byte order) in `samples16`; an indexed image keeps
// its packed indices (`bits` per index, most significant bits first) in
// `samples8`. Rows are `row_samples` entries apart.
struct NativeImage {
  int width = 0;
  int height = 0;
  int bits = 8;  // 8 or 16; 1, 2, 4 or 8 for indexed images
  ColorModel model = ColorModel::kRGB;
  bool has_alpha = false;
  std::vector<uint8_t> samples8;
  std::vector<uint16_t> samples16;
  size_t row_samples = 0;
  // Indexed images: palette_count entries of R, G, B.
  std::vector<uint8_t> palette;
  int palette_count = 0;
  std::vector<uint8_t> icc;  // the embedded ICC profile, empty without one
  double dpi_x = 0;          // 0 when the file does not say
  double dpi_y = 0;
  int orientation = 1;  // Exif / TIFF orientation 1..8, not applied

  int channels() const;  // samples per pixel (1 for indexed)
};

// The first image of a PNG (8/16 bit, palette), JPEG (grey, RGB, CMYK and
// YCCK as CMYK) or TIFF (8/16-bit grey and RGB, 8-bit CMYK, palette) file
// without conversion; other files and layouts come through DecodeImage as
// 8-bit RGB(A). The pixel cap is checked before any sample buffer exists.
kb::Result<NativeImage> DecodeNative(std::span<const uint8_t> bytes, const DecodeOptions& options = {});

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
