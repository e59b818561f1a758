/*
 * Chooses a decoder from the leading bytes of a file and holds the plumbing the decoders share.
 * DecodeImage leads to premultiplied ARGB32 images, DecodeNative to samples close to how the file
 * stores them; where no native reader applies, DecodeNative runs DecodeImage and converts the
 * result. ARGB32 decoders work through RasterSink: Make checks the size and creates a cairo
 * surface, the decoder fills rows, and finish hands the surface to an Image. Native decoders
 * describe the picture in a NativeImage first, then let AllocateNative size its buffer. Failures
 * travel as messages prefixed with the format name.
 */
#include "gfx/codec.h"

#include <cairo.h>

#include <cstring>
#include <new>

#include "gfx/codec_internal.h"

namespace gfx {

std::string_view ImageFormatName(ImageFormat f) {
  switch (f) {
    case ImageFormat::kPNG: return "PNG";
    case ImageFormat::kJPEG: return "JPEG";
    case ImageFormat::kWebP: return "WebP";
    case ImageFormat::kGIF: return "GIF";
    case ImageFormat::kBMP: return "BMP";
    case ImageFormat::kTIFF: return "TIFF";
    case ImageFormat::kUnknown: break;
  }
  return "unknown";
}

ImageFormat SniffImageFormat(std::span<const uint8_t> b) {
  auto starts = [&](const char* sig, size_t n, size_t at = 0) {
    // The length test comes before memcmp, so short or empty input matches nothing instead of
    // being read past its end.
    return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::kPNG;
  if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::kJPEG;
  // RIFF is a general container, so the form type at offset 8, behind the 4-byte chunk size, has
  // to match as well.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return ImageFormat::kWebP;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::kGIF;
  if (starts("BM", 2)) return ImageFormat::kBMP;
  // Both byte orders of classic TIFF (42, '*') and BigTIFF (43, '+'). The signatures contain zero
  // bytes, which is why the length is passed and not measured.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return ImageFormat::kTIFF;
  return ImageFormat::kUnknown;
}

kb::Result<ImagePtr> DecodeImage(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  switch (SniffImageFormat(bytes)) {
    case ImageFormat::kPNG: return detail::DecodePng(bytes, options);
    case ImageFormat::kJPEG: return detail::DecodeJpeg(bytes, options);
    case ImageFormat::kWebP: return detail::DecodeWebp(bytes, options);
    case ImageFormat::kGIF: return detail::DecodeGif(bytes, options);
    case ImageFormat::kBMP: return detail::DecodeBmp(bytes, options);
    case ImageFormat::kTIFF: return detail::DecodeTiff(bytes, options);
    case ImageFormat::kUnknown: break;
  }
  if (bytes.empty()) return kb::make_error("no image data");
  return kb::make_error("unrecognised image format");
}

int NativeImage::channels() const {
  // Returned before alpha is looked at: an indexed row holds packed indices only.
  if (model == ColorModel::kIndexed) return 1;
  const int colour = model == ColorModel::kGray ? 1 : model == ColorModel::kCMYK ? 4 : 3;
  return colour + (has_alpha ? 1 : 0);
}

kb::Result<NativeImage> DecodeNative(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  switch (SniffImageFormat(bytes)) {
    case ImageFormat::kPNG: return detail::DecodePngNative(bytes, options);
    case ImageFormat::kJPEG: return detail::DecodeJpegNative(bytes, options);
    case ImageFormat::kTIFF: {
      bool unsupported = false;
      auto native = detail::DecodeTiffNative(bytes, options, unsupported);
      // With the flag clear, the result is final even when it is an error; only an unsupported
      // layout goes on to the RGBA route.
      if (!unsupported) return native;
      break;
    }
    default: break;
  }
  // The orientation of the RGBA decoders is left to the caller here.
  DecodeOptions plain = options;
  plain.apply_orientation = false;
  auto image = DecodeImage(bytes, plain);
  if (!image) return image.error();
  return detail::NativeFromImage(*image.value());
}

namespace detail {

// Returns an empty string on success, otherwise the reason. Width, height, bits, model and
// has_alpha must be set beforehand, because the row length is computed from them.
std::string AllocateNative(NativeImage& out, const DecodeOptions& options, std::string_view format) {
  const std::string why = CheckRasterSize(out.width, out.height, options.max_pixels);
  if (!why.empty()) return std::string(format) + ": " + why;
  const size_t w = static_cast<size_t>(out.width), h = static_cast<size_t>(out.height);
  try {
    if (out.model == ColorModel::kIndexed) {
      // Packed rows are rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
      out.row_samples = (w * static_cast<size_t>(out.bits) + 7) / 8;
      out.samples8.assign(out.row_samples * h, 0);
    } else {
      // Counted in samples, not bytes, so 8-bit and 16-bit images of the same shape get the same
      // value.
      out.row_samples = w * static_cast<size_t>(out.channels());
      if (out.bits == 16)
        out.samples16.assign(out.row_samples * h, 0);
      else
        out.samples8.assign(out.row_samples * h, 0);
    }
  } catch (const std::bad_alloc&) {
    return std::string(format) + ": out of memory for the image";
  }
  return {};
}

bool AllocateNativeInto(NativeImage& out, const DecodeOptions& options, const char* format, std::string* why) {
  *why = AllocateNative(out, options, format);
  return why->empty();
}

NativeImage NativeFromImage(const Image& image) {
  NativeImage out;
  out.width = image.width();
  out.height = image.height();
  out.bits = 8;
  out.model = ColorModel::kRGB;
  out.has_alpha = !image.isOpaque();
  const std::string rgba = image.toRGBA();
  const size_t n = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  out.row_samples = static_cast<size_t>(out.width) * (out.has_alpha ? 4 : 3);
  if (out.has_alpha) {
    // The RGBA bytes are tightly packed, four per pixel, which is already the interleaved layout
    // wanted here.
    out.samples8.assign(rgba.begin(), rgba.end());
  } else {
    out.samples8.resize(n * 3);
    for (size_t i = 0; i < n; ++i) {
      out.samples8[3 * i] = static_cast<uint8_t>(rgba[4 * i]);
      out.samples8[3 * i + 1] = static_cast<uint8_t>(rgba[4 * i + 1]);
      out.samples8[3 * i + 2] = static_cast<uint8_t>(rgba[4 * i + 2]);
    }
  }
  return out;
}

kb::Result<RasterSink> RasterSink::Make(int64_t width, int64_t height, const DecodeOptions& options,
                                        std::string_view format) {
  const std::string why = CheckRasterSize(width, height, options.max_pixels);
  if (!why.empty()) return kb::make_error(std::string(format) + ": " + why);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                  static_cast<int>(height));
  // Cairo reports failure through the status of a non-null error surface, which may still be
  // passed to destroy.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return kb::make_error(std::string(format) + ": out of memory for the image");
  }
  // Cairo asks for a flush before its pixels are touched directly; finish() supplies the matching
  // mark_dirty.
  cairo_surface_flush(s);
  RasterSink sink;
  sink.surface_ = s;
  sink.data_ = cairo_image_surface_get_data(s);
  sink.stride_ = static_cast<size_t>(cairo_image_surface_get_stride(s));
  sink.width_ = static_cast<int>(width);
  sink.height_ = static_cast<int>(height);
  return sink;
}

RasterSink::RasterSink(RasterSink&& o) noexcept
    : surface_(o.surface_), data_(o.data_), stride_(o.stride_), width_(o.width_), height_(o.height_) {
  // The source gives up ownership, so its destructor does not release the surface a second time.
  o.surface_ = nullptr;
}

RasterSink::~RasterSink() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The stride is in bytes, so the offset is added before the cast. y is not checked; callers keep
// it within 0..height-1.
uint32_t* RasterSink::row(int y) { return reinterpret_cast<uint32_t*>(data_ + stride_ * static_cast<size_t>(y)); }

void RasterSink::convertRGBAInPlace() {
  for (int y = 0; y < height_; ++y) {
    uint32_t* r = row(y);
    auto* bytes = reinterpret_cast<const uint8_t*>(r);
    for (int x = 0; x < width_; ++x) {
      const uint8_t* p = bytes + 4 * x;
      // p points into the very word being written. It works in place because the four bytes are
      // read as arguments before the store.
      r[x] = PremultiplyColor(ColorSetARGB(p[3], p[0], p[1], p[2]));
    }
  }
}

ImagePtr RasterSink::finish() {
  cairo_surface_mark_dirty(surface_);
  cairo_surface_t* s = surface_;
  // Clearing the member passes ownership on and leaves the destructor nothing to free. The sink is
  // used up afterwards, so call this once, after the last row is written.
  surface_ = nullptr;
  return Image::AdoptCairoSurface(s);
}

}  // namespace detail
}  // namespace gfx
