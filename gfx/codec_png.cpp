// PNG decoding and encoding through libpng.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <optional>

#include "gfx/codec_internal.h"

namespace gfx {
namespace detail {
namespace {

// Turns PNG bytes held in memory into a raster image or a NativeImage, and pixel rows into a PNG
// string. Both decoders share one context, which libpng hands back to the callbacks as its error
// and read pointer, so error text and output survive a failure. Errors leave libpng by longjmp:
// the Run functions hold the setjmp, while the functions that call them own the png structs and
// destroy them after either outcome. A cap_error is returned as it stands, ahead of the
// corrupt-data message.
struct PngReadCtx {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  std::string error;
  const DecodeOptions* options = nullptr;
  std::optional<RasterSink> sink;
  std::string cap_error;
  NativeImage* native = nullptr;  // the native decode's output
};

// libpng requires that an error handler never returns, so this jumps back to the setjmp of the
// running decode, which then returns false. Only the first message is kept.
void PngError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngReadCtx*>(png_get_error_ptr(png));
  if (ctx && ctx->error.empty()) ctx->error = msg ? msg : "unknown error";
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* ctx = static_cast<PngReadCtx*>(png_get_io_ptr(png));
  // pos never passes the end, so the subtraction cannot wrap, whereas pos + n could. With 100
  // bytes and pos at 96, a request for 8 exceeds the 4 left and fails without copying anything.
  if (n > ctx->bytes.size() - ctx->pos) {
    ctx->error = "data is truncated";
    png_longjmp(png, 1);
  }
  std::memcpy(out, ctx->bytes.data() + ctx->pos, n);
  ctx->pos += n;
}

// The temporary result is destroyed before control goes back to libpng, so no later longjmp can
// skip its destructor. A refusal goes into cap_error, which keeps it apart from damaged data.
bool MakePngSink(PngReadCtx& ctx, png_uint_32 w, png_uint_32 h) {
  auto sink = RasterSink::Make(w, h, *ctx.options, "PNG");
  if (!sink) {
    ctx.cap_error = sink.error().message;
    return false;
  }
  ctx.sink.emplace(std::move(*sink));
  return true;
}

// Runs the libpng calls; every C++ object it touches lives in ctx, outside
// the frame that calls setjmp.
bool RunPngDecode(png_structp png, png_infop info, PngReadCtx& ctx) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &ctx, PngRead);
  // Lifts libpng's default caps on width and height, leaving the decision on size to the sink and
  // the caller's options.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  if (!MakePngSink(ctx, w, h)) return false;
  // The transforms from here on bring every colour type to 8-bit RGBA. color and depth keep the
  // values of the file header, so each test sees the stored format: 2-bit grey is widened to 8
  // bits, then becomes RGB, then gains alpha.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque 255 after the colour only where the row has no alpha by now; alpha from the
  // file or from tRNS is kept.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Gives 7 passes for an interlaced file and 1 otherwise. It has to be called before
  // png_read_update_info, which fixes the row layout.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // png_read_row writes this many bytes into a raster row without knowing its size, so anything
  // but 4 bytes per pixel is refused first. A width of 100 must give 400.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) {
    ctx.error = "unsupported pixel layout";
    return false;
  }
  // R, G, B, A bytes straight into the raster rows, converted at the end.
  for (int pass = 0; pass < passes; ++pass) {
    // Each interlace pass visits all rows again and fills in only its own pixels, so the rows must
    // keep their contents between passes.
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(ctx.sink->row(static_cast<int>(y))), nullptr);
    }
  }
  return true;
}

// The native decode: samples as stored (8 or 16 bits, grey or RGB, with
// alpha from an alpha channel or tRNS), palettes kept as packed indices
// unless tRNS makes them transparent.
bool RunPngNative(png_structp png, png_infop info, PngReadCtx& ctx) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &ctx, PngRead);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  NativeImage& out = *ctx.native;
  // The clamp keeps the cast to int from turning a large value negative.
  out.width = static_cast<int>(std::min<png_uint_32>(w, 0x7fffffff));
  out.height = static_cast<int>(std::min<png_uint_32>(h, 0x7fffffff));
  png_charp icc_name = nullptr;
  int icc_comp = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_len = 0;
  // The profile memory belongs to libpng and goes away with the info struct, hence the copy.
  if (png_get_iCCP(png, info, &icc_name, &icc_comp, &icc, &icc_len) && icc && icc_len)
    out.icc.assign(icc, icc + icc_len);
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  // pHYs counts pixels per metre, and an inch is 0.0254 m: 2835 becomes about 72 dpi. With an
  // unknown unit the values give only an aspect ratio, so the dpi fields are left alone.
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
    out.dpi_x = xres * 0.0254;
    out.dpi_y = yres * 0.0254;
  }
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (color == PNG_COLOR_TYPE_PALETTE && !trns) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    out.model = ColorModel::kIndexed;
    out.bits = depth;
    out.palette_count = std::clamp(count, 0, 256);
    for (int i = 0; i < out.palette_count; ++i) {
      out.palette.push_back(plte[i].red);
      out.palette.push_back(plte[i].green);
      out.palette.push_back(plte[i].blue);
    }
  } else {
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    // PNG stores 16-bit samples high byte first; the swap makes them native uint16_t values on
    // little-endian machines.
    if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    out.model = (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) ? ColorModel::kGray
                                                                                    : ColorModel::kRGB;
    out.has_alpha = trns || (color & PNG_COLOR_MASK_ALPHA) != 0;
    out.bits = depth == 16 ? 16 : 8;
  }
  // Comes after model, alpha and bits are settled and before any row is read, since the loop below
  // writes into the buffers through row_samples.
  if (!AllocateNativeInto(out, *ctx.options, "PNG", &ctx.cap_error)) return false;
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // row_samples counts buffer elements, not bytes: a 16-bit RGB row of 10 pixels has 30 samples
  // and 60 bytes. libpng must agree, or its rows would not fit the buffer.
  const size_t row_bytes = out.bits == 16 ? out.row_samples * 2 : out.row_samples;
  if (png_get_rowbytes(png, info) != row_bytes) {
    ctx.error = "unsupported pixel layout";
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) {
      png_bytep row = out.bits == 16 ? reinterpret_cast<png_bytep>(out.samples16.data() + out.row_samples * y)
                                     : out.samples8.data() + out.row_samples * y;
      png_read_row(png, row, nullptr);
    }
  }
  return true;
}

struct PngWriteCtx {
  std::string out;
  std::string error;
};

void PngWriteError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngWriteCtx*>(png_get_error_ptr(png));
  if (ctx && ctx->error.empty()) ctx->error = msg ? msg : "unknown error";
  png_longjmp(png, 1);
}

void PngWrite(png_structp png, png_bytep data, size_t n) {
  auto* ctx = static_cast<PngWriteCtx*>(png_get_io_ptr(png));
  ctx->out.append(reinterpret_cast<const char*>(data), n);
}

void PngFlush(png_structp) {}

// ctx and row belong to the caller because a jump to the setjmp would skip the destructors of
// objects made here. fill_row must write width * 4 bytes as R, G, B, A with unpremultiplied
// colour, as PNG defines it.
template <class RowFn>
bool RunPngEncode(png_structp png, png_infop info, PngWriteCtx& ctx, int width, int height, int level,
                  PngFilters filters, std::string& row, const RowFn& fill_row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &ctx, PngWrite, PngFlush);
  png_set_compression_level(png, level);
  // With all filters allowed, libpng chooses one for each row; up fixes the choice and saves that
  // work.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters == PngFilters::up ? PNG_FILTER_UP : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    fill_row(y, reinterpret_cast<uint8_t*>(row.data()));
    png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
  }
  png_write_end(png, info);
  return true;
}

template <class RowFn>
kb::Result<std::string> EncodeRows(int width, int height, int level, PngFilters filters, const RowFn& fill_row) {
  if (width <= 0 || height <= 0) return kb::make_error("PNG encode: empty image");
  // A level out of range falls back to 6 and is not clamped, so 12 and -1 both give 6.
  if (level < 0 || level > 9) level = 6;
  PngWriteCtx ctx;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngWriteError, PngWarning);
  if (!png) return kb::make_error("PNG encode: out of memory");
  png_infop info = png_create_info_struct(png);
  std::string row(static_cast<size_t>(width) * 4, '\0');
  const bool ok = info && RunPngEncode(png, info, ctx, width, height, level, filters, row, fill_row);
  // Runs before the result is looked at, so success and failure both release the structs; info may
  // be null here.
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) return kb::make_error("PNG encode: " + (ctx.error.empty() ? std::string("failed") : ctx.error));
  return std::move(ctx.out);
}

}  // namespace

kb::Result<ImagePtr> DecodePng(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  PngReadCtx ctx;
  ctx.bytes = bytes;
  ctx.options = &options;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (!png) return kb::make_error("PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  const bool ok = info && RunPngDecode(png, info, ctx);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  // A refused size also makes RunPngDecode return false, so this test has to come before the one
  // for corrupt data.
  if (!ctx.cap_error.empty()) return kb::make_error(ctx.cap_error);
  if (!ok || !ctx.sink) {
    return kb::make_error("PNG: corrupt or truncated data (" + (ctx.error.empty() ? std::string("failed") : ctx.error) +
                          ")");
  }
  // Until here the rows hold plain R, G, B, A bytes, so the conversion must come before finish.
  ctx.sink->convertRGBAInPlace();
  ImagePtr img = ctx.sink->finish();
  if (!img) return kb::make_error("PNG: could not create the image");
  return img;
}

kb::Result<NativeImage> DecodePngNative(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  NativeImage out;
  PngReadCtx ctx;
  ctx.bytes = bytes;
  ctx.options = &options;
  // libpng's rows land directly in out, which lives in this frame; after a failure the partly
  // filled image is dropped.
  ctx.native = &out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (!png) return kb::make_error("PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  const bool ok = info && RunPngNative(png, info, ctx);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ctx.cap_error.empty()) return kb::make_error(ctx.cap_error);
  if (!ok) {
    return kb::make_error("PNG: corrupt or truncated data (" + (ctx.error.empty() ? std::string("failed") : ctx.error) +
                          ")");
  }
  return out;
}

}  // namespace detail

kb::Result<std::string> EncodePng(const Image& image, int zlib_level) {
  return detail::EncodeRows(image.width(), image.height(), zlib_level, PngFilters::adaptive, [&](int y, uint8_t* out) {
    const uint32_t* r = image.row(y);
    for (int x = 0; x < image.width(); ++x, out += 4) {
      // Image rows are premultiplied and PNG is not: red 64 at alpha 128 becomes (64 * 255 + 64) /
      // 128 = 128.
      const Color c = UnpremultiplyColor(r[x]);
      out[0] = static_cast<uint8_t>(ColorGetR(c));
      out[1] = static_cast<uint8_t>(ColorGetG(c));
      out[2] = static_cast<uint8_t>(ColorGetB(c));
      out[3] = static_cast<uint8_t>(ColorGetA(c));
    }
  });
}

// row_bytes is the distance between row starts and may exceed width * 4: with width 3 and
// row_bytes 16, each row copies 12 bytes and skips 4. The pixels are written as given, so they
// must already be unpremultiplied.
kb::Result<std::string> EncodePngRGBA(int width, int height, const uint8_t* rgba, size_t row_bytes, int zlib_level,
                                      PngFilters filters) {
  if (!rgba) return kb::make_error("PNG encode: no pixels");
  return detail::EncodeRows(width, height, zlib_level, filters, [&](int y, uint8_t* out) {
    std::memcpy(out, rgba + row_bytes * static_cast<size_t>(y), static_cast<size_t>(width) * 4);
  });
}

}  // namespace gfx
