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

struct TiffMemory {
  std::span<const uint8_t> bytes;
  toff_t pos = 0;
  std::string error;
};

tmsize_t TiffRead(thandle_t h, void* out, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (n <= 0 || m->pos >= m->bytes.size()) return 0;
  const size_t avail = m->bytes.size() - static_cast<size_t>(m->pos);
  const size_t take = std::min(avail, static_cast<size_t>(n));
  std::memcpy(out, m->bytes.data() + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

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
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m && m->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
  }
  return 1;  // handled: nothing goes to standard error
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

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
  if (!TIFFRGBAImageOK(tif, why)) return kb::make_error(std::string("TIFF: unsupported image: ") + why);

  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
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
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return sink->finish();
}

}  // namespace detail
}  // namespace gfx
