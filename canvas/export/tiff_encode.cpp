/*
 * Encodes RGBA rows into a TIFF held in memory, and can then write it to a file. encode_tiff gives
 * libtiff a set of callbacks that treat a TiffSink as a seekable file, sets the tags, writes the
 * rows, closes the handle and moves the bytes out. The sink lives on the stack of encode_tiff, so
 * the handle must be closed before that function returns.
 */
#include "canvas/export/tiff_encode.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/file_io.h"

namespace svgexport {
namespace {

// The position is shared by reads, writes and seeks, as in a file, and may lie past the end after
// a seek.
struct TiffSink {
  std::string bytes;
  std::size_t pos = 0;
};

tmsize_t tiff_sink_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  if (n <= 0 || s->pos >= s->bytes.size()) return 0;
  const std::size_t take = std::min(s->bytes.size() - s->pos, static_cast<std::size_t>(n));
  std::memcpy(buf, s->bytes.data() + s->pos, take);
  s->pos += take;
  return static_cast<tmsize_t>(take);
}

// Overwrites in place and grows the buffer when needed: 10 bytes at position 8 of a 12-byte sink
// make it 18 long. resize fills a gap left by a seek with zeros.
tmsize_t tiff_sink_write(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  if (n < 0) return -1;
  const std::size_t len = static_cast<std::size_t>(n);
  if (s->pos + len > s->bytes.size()) s->bytes.resize(s->pos + len);
  std::memcpy(s->bytes.data() + s->pos, buf, len);
  s->pos += len;
  return n;
}

toff_t tiff_sink_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSink*>(h);
  std::size_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  else if (whence == SEEK_END) base = s->bytes.size();
  s->pos = base + static_cast<std::size_t>(off);
  return s->pos;
}

// Nothing to release: the bytes must survive the close, since encode_tiff takes them afterwards.
int tiff_sink_close(thandle_t) { return 0; }
toff_t tiff_sink_size(thandle_t h) { return static_cast<TiffSink*>(h)->bytes.size(); }
// Returning 0 says that mapping is unavailable, so libtiff goes through the read and seek
// callbacks.
int tiff_sink_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_sink_unmap(thandle_t, void*, toff_t) {}
// A nonzero result marks the message as handled, which keeps libtiff's global handlers from
// printing it.
int tiff_sink_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

bool encode_tiff(const std::uint8_t* rgba, int width, int height, std::size_t row_bytes, std::string& out,
                 std::string* error, double dpi) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  // The cast comes before the multiplication, so a large width cannot overflow int. A width of 100
  // needs row_bytes of 400 or more.
  if (!rgba || width <= 0 || height <= 0 || row_bytes < static_cast<std::size_t>(width) * 4) return fail("bad raster");
  TiffSink sink;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return fail("dest create");
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_sink_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_sink_quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "wm", &sink, tiff_sink_read, tiff_sink_write, tiff_sink_seek,
                                tiff_sink_close, tiff_sink_size, tiff_sink_map, tiff_sink_unmap, opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return fail("dest create");
  const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  const float res = static_cast<float>(dpi > 0 ? dpi : 72);
  // The chain stops at the first failure. The strip size comes last because libtiff derives it
  // from the width, sample count and bit depth set before it.
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) &&
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, res) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, res) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // libtiff may change the buffer it is handed (the LZW coder does not, but
  // the interface is not const), so each row goes through a copy.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  // row_bytes is the stride of the source and may include padding; width * 4 bytes of each row are
  // copied.
  for (int y = 0; ok && y < height; ++y) {
    std::memcpy(row.data(), rgba + static_cast<std::size_t>(y) * row_bytes, row.size());
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // TIFFClose returns nothing, so the flush is where a late write error can still be seen.
  if (ok) ok = TIFFFlush(tif) == 1;
  TIFFClose(tif);
  if (!ok) return fail("finalize");
  // Taken after the close, which may still write through the sink. On failure `out` is left as it
  // was.
  out = std::move(sink.bytes);
  return true;
}

// The image is complete in memory before the destination is touched, so an encoding failure leaves
// an existing file alone.
bool write_tiff_file(const std::filesystem::path& path, const std::uint8_t* rgba, int width, int height,
                     std::size_t row_bytes, std::string* error, double dpi) {
  std::string bytes;
  if (!encode_tiff(rgba, width, height, row_bytes, bytes, error, dpi)) return false;
  if (auto st = kb::write_file_to_destination(path, bytes); !st) {
    if (error) *error = st.error().message;
    return false;
  }
  return true;
}

}  // namespace svgexport
