// TIFF decoding through libtiff: the first page, read with libtiff's RGBA
// reader, which handles every photometric interpretation, bit depth and
// compression it knows and hands back associated (premultiplied) alpha.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/codec_internal.h"

namespace gfx {
namespace detail {
namespace {

// Decodes the first directory of a TIFF held in memory by one of two routes. DecodeTiffNative
// copies scanlines as stored for a few plain layouts and reports the others as unsupported;
// DecodeTiff lets libtiff render the image to RGBA and packs the result into sink rows. Both give
// libtiff a TiffMemory as its client handle and as the user data of its error handler, so the
// callbacks share one read position and one error text.
struct TiffMemory {
  std::span<const uint8_t> bytes;
  toff_t pos = 0;
  std::string error;
};

tmsize_t TiffRead(thandle_t h, void* out, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  // A seek may have left pos past the end; this test keeps the subtraction below from wrapping.
  // Near the end a read is cut short, so 10 bytes asked for with 4 left returns 4.
  if (n <= 0 || m->pos >= m->bytes.size()) return 0;
  const size_t avail = m->bytes.size() - static_cast<size_t>(m->pos);
  const size_t take = std::min(avail, static_cast<size_t>(n));
  std::memcpy(out, m->bytes.data() + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}

// libtiff wants a write callback even for reading; 0 reports that nothing was written.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

// Any whence other than SEEK_CUR and SEEK_END counts from the start. A refused seek leaves pos
// where it was.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  else if (whence == SEEK_END) base = m->bytes.size();
  // Offsets past the end are allowed (reads there return nothing), but not
  // ones that wrap around.
  if (off > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  m->pos = base + off;
  return m->pos;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<TiffMemory*>(user);
  // Only the first message is kept, and vsnprintf cuts its text to 511 characters to fit the
  // buffer.
  if (m && m->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
  }
  return 1;  // handled: nothing goes to standard error
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens the bytes with the handlers above; null when libtiff refuses them.
TIFF* OpenTiffMemory(TiffMemory& mem) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, &mem);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, &mem);
  // Caps any single allocation by libtiff at 256 MiB, so sizes claimed by a header cannot demand
  // more in one piece.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(256) << 20);
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, opts);
  // libtiff takes what it needs from the options while opening, so they are freed whether or not
  // that worked.
  TIFFOpenOptionsFree(opts);
  return tif;
}

// Resolution, ICC profile and orientation of the current directory.
void ReadTiffMetadata(TIFF* tif, NativeImage& out) {
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Converts to dots per inch: 100 per centimetre becomes 254. With no absolute unit the factor is
  // 0, so the dpi fields become 0.
  const double f = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0) out.dpi_x = xres * f;
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && yres > 0) out.dpi_y = yres * f;
  uint32_t icc_len = 0;
  void* icc = nullptr;
  // The profile memory belongs to the TIFF handle, so it is copied before the handle closes.
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_len, &icc) && icc && icc_len) {
    const auto* p = static_cast<const uint8_t*>(icc);
    out.icc.assign(p, p + icc_len);
  }
  uint16_t orientation = 1;
  // Values outside 1 to 8 are not defined by TIFF and leave the field as it was.
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    out.orientation = orientation;
}

}  // namespace

// unsupported becomes true only when the layout is not one this route copies; the other errors
// leave it false, so a caller can tell a case for the RGBA reader from a broken file.
kb::Result<NativeImage> DecodeTiffNative(std::span<const uint8_t> bytes, const DecodeOptions& options,
                                         bool& unsupported) {
  unsupported = false;
  TiffMemory mem{bytes, 0, {}};
  TIFF* tif = OpenTiffMemory(mem);
  if (!tif) {
    return kb::make_error("TIFF: " + (mem.error.empty() ? std::string("not a readable TIFF file") : mem.error));
  }
  // Closes the handle on every return below. It is declared after mem and so destroyed before it,
  // while the callbacks can still use mem.
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tif};
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  uint16_t inkset = INKSET_CMYK;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  // The photometric tag has no default. 0xFFFF matches no branch below, so colour stays 0 and the
  // file is reported as unsupported.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = 0xFFFF;
  uint16_t extra = 0;
  uint16_t* extra_kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extra_kinds);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);

  NativeImage out;
  out.width = static_cast<int>(std::min<uint32_t>(w, 0x7fffffff));
  out.height = static_cast<int>(std::min<uint32_t>(h, 0x7fffffff));
  // Counts the colour samples of a pixel without alpha; 0 means that no native layout matched.
  int colour = 0;
  if (photometric == PHOTOMETRIC_MINISBLACK && (bps == 8 || bps == 16)) {
    out.model = ColorModel::kGray;
    colour = 1;
  } else if (photometric == PHOTOMETRIC_RGB && (bps == 8 || bps == 16)) {
    out.model = ColorModel::kRGB;
    colour = 3;
  } else if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && bps == 8) {
    out.model = ColorModel::kCMYK;
    colour = 4;
  } else if (photometric == PHOTOMETRIC_PALETTE && spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8)) {
    out.model = ColorModel::kIndexed;
    colour = 1;
  }
  // Accepts exactly one extra sample, and only for grey and RGB: RGB with 4 samples per pixel and
  // one declared extra passes, 5 samples do not.
  const bool alpha_ok = spp == colour + 1 && extra == 1 && out.model != ColorModel::kCMYK &&
                        out.model != ColorModel::kIndexed;
  // TIFFReadScanline works on strips, not tiles, and the copy below needs all samples of a pixel
  // side by side.
  if (colour == 0 || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT || TIFFIsTiled(tif) ||
      compression == COMPRESSION_OJPEG || (spp != colour && !alpha_ok)) {
    unsupported = true;
    return kb::make_error("TIFF: layout left to the RGBA reader");
  }
  const bool associated = alpha_ok && extra_kinds && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  out.has_alpha = alpha_ok;
  out.bits = bps;
  ReadTiffMetadata(tif, out);
  if (out.model == ColorModel::kIndexed) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
      return kb::make_error("TIFF: palette image without a colour map");
    // One entry for each index value, so 4 bits give 16. The map holds 16-bit values, and the
    // shift keeps the high byte: 0x8000 becomes 128.
    out.palette_count = 1 << bps;
    for (int i = 0; i < out.palette_count; ++i) {
      out.palette.push_back(static_cast<uint8_t>(r[i] >> 8));
      out.palette.push_back(static_cast<uint8_t>(g[i] >> 8));
      out.palette.push_back(static_cast<uint8_t>(b[i] >> 8));
    }
  }
  const std::string why = AllocateNative(out, options, "TIFF");
  if (!why.empty()) return kb::make_error(why);
  const size_t row_bytes = out.bits == 16 ? out.row_samples * 2 : out.row_samples;
  // TIFFReadScanline writes a whole scanline without knowing the buffer's row size, so the two
  // must match before the first read.
  if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != row_bytes) {
    unsupported = true;
    return kb::make_error("TIFF: layout left to the RGBA reader");
  }
  // Rows are read in rising order, which lets compressed strips be decoded straight through.
  for (uint32_t y = 0; y < h; ++y) {
    void* row = out.bits == 16 ? static_cast<void*>(out.samples16.data() + out.row_samples * y)
                               : static_cast<void*>(out.samples8.data() + out.row_samples * y);
    if (TIFFReadScanline(tif, row, y, 0) < 0) {
      return kb::make_error("TIFF: " + (mem.error.empty() ? std::string("data is truncated or corrupt") : mem.error));
    }
  }
  if (associated) {
    // Stored premultiplied: take the alpha back out.
    const size_t n = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    const int c = out.channels();
    for (size_t i = 0; i < n; ++i) {
      if (out.bits == 16) {
        // Alpha is the last sample. Colour 16384 at alpha 32768 becomes 32768; the clamp catches
        // colours above their alpha, and zero alpha gives 0. The largest sum, 65535 * 65535 +
        // 32767, still fits in 32 bits.
        uint16_t* p = out.samples16.data() + i * static_cast<size_t>(c);
        const uint32_t a = p[c - 1];
        for (int k = 0; k < c - 1; ++k)
          p[k] = a ? static_cast<uint16_t>(std::min<uint32_t>((p[k] * 65535u + a / 2) / a, 65535u)) : 0;
      } else {
        // The same at 8 bits: 50 at alpha 100 gives (12750 + 50) / 100 = 128.
        uint8_t* p = out.samples8.data() + i * static_cast<size_t>(c);
        const uint32_t a = p[c - 1];
        for (int k = 0; k < c - 1; ++k)
          p[k] = a ? static_cast<uint8_t>(std::min<uint32_t>((p[k] * 255u + a / 2) / a, 255u)) : 0;
      }
    }
  }
  return out;
}

kb::Result<ImagePtr> DecodeTiff(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  TiffMemory mem{bytes, 0, {}};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return kb::make_error("TIFF: out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, &mem);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, &mem);
  // Strip and tile buffers of a hostile header are bounded as well.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(256) << 20);
  // "m" disables memory mapping; the callbacks serve the bytes directly.
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) {
    return kb::make_error("TIFF: " + (mem.error.empty() ? std::string("not a readable TIFF file") : mem.error));
  }
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tif};

  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // The size check comes before any pixel buffer exists, so width * height * 4
  // cannot overflow below.
  auto sink = RasterSink::Make(w, h, options, "TIFF");
  if (!sink) return sink.error();
  char why[1024] = {0};
  // Asks libtiff whether its RGBA reader can handle the file before the raster is allocated; why
  // receives the reason for a refusal.
  if (!TIFFRGBAImageOK(tif, why)) return kb::make_error(std::string("TIFF: unsupported image: ") + why);

  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // The top-left orientation puts the top row first, so raster row y matches sink row y. The final
  // 1 makes libtiff stop at the first error, so damaged data fails the decode.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
    return kb::make_error("TIFF: " + (mem.error.empty() ? std::string("data is truncated or corrupt") : mem.error));
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint32_t* row = sink->row(static_cast<int>(y));
    const uint32_t* src = raster.data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = TIFFGetA(p);
      // Premultiplied already; clamp so a corrupt file cannot give a colour
      // brighter than its alpha.
      const uint32_t r = std::min(TIFFGetR(p), a), g = std::min(TIFFGetG(p), a), b = std::min(TIFFGetB(p), a);
      // libtiff packs its words with red in the low byte, so the channels are put back together as
      // 0xAARRGGBB. Red 200 at alpha 128 has already been clamped to 128.
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return sink->finish();
}

}  // namespace detail
}  // namespace gfx
