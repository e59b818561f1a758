// FlateDecode coding for the CMYK rewrite, on zlib's raw deflate coder.
#include <zlib.h>

#include "canvas/export/pdf_cmyk.h"

namespace svgexport {
namespace {

// A decoded stream larger than this is refused (a deflate bomb).
constexpr std::size_t kMaxInflatedBytes = std::size_t{1} << 30;
constexpr std::size_t kZlibChunk = 64 * 1024;

}  // namespace

// A coder that fails midway leaves the bytes made so far in out, so callers must go by the return
// value.
bool run_zlib_stream(std::string_view in, ZlibDirection direction, std::string& out) {
  z_stream zs{};
  const bool inflating = direction == ZlibDirection::kInflate;
  // Negative window bits select raw deflate, with neither zlib header nor checksum. That is why
  // zlib_inflate drops the header first and zlib_deflate adds both itself.
  const int init = inflating ? inflateInit2(&zs, -15) : deflateInit2(&zs, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (init != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  // avail_in is a uInt, so a longer input would have been cut short by the cast above. The coder
  // is already set up here and has to be ended before returning.
  if (in.size() > static_cast<std::size_t>(static_cast<uInt>(-1))) {
    inflating ? inflateEnd(&zs) : deflateEnd(&zs);
    return false;
  }
  out.clear();
  int status = Z_OK;
  char buf[kZlibChunk];
  // Each pass fills at most one chunk: 150000 bytes of output arrive as 65536, 65536 and 18928.
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    status = inflating ? inflate(&zs, Z_FINISH) : deflate(&zs, Z_FINISH);
    const std::size_t produced = sizeof buf - zs.avail_out;
    out.append(buf, produced);
    if (out.size() > kMaxInflatedBytes) {
      status = Z_MEM_ERROR;
      break;
    }
    // With Z_FINISH, a full output buffer shows as Z_BUF_ERROR (inflate) or
    // Z_OK (deflate): go on while the coder made progress.
    if (status == Z_STREAM_END) break;
    // Truncated input gives Z_BUF_ERROR with nothing produced; without the test on produced the
    // loop would never end.
    if ((status == Z_OK || status == Z_BUF_ERROR) && produced > 0) continue;
    break;
  }
  inflating ? inflateEnd(&zs) : deflateEnd(&zs);
  return status == Z_STREAM_END;
}

bool zlib_inflate(std::string_view in, std::string& out) {
  if (in.size() < 3) return false;
  // The low four bits of a zlib header's first byte name the method, 8 for deflate, as in 0x78.
  if ((static_cast<unsigned char>(in[0]) & 0x0F) == 8) in.remove_prefix(2);
  return run_zlib_stream(in, ZlibDirection::kInflate, out);
}

bool zlib_deflate(std::string_view in, std::string& out) {
  std::string raw;
  if (!run_zlib_stream(in, ZlibDirection::kDeflate, raw)) return false;
  uLong adler = adler32(0L, Z_NULL, 0);
  std::size_t p = 0;
  while (p < in.size()) {
    const std::size_t n = std::min<std::size_t>(in.size() - p, 1u << 30);
    adler = adler32(adler, reinterpret_cast<const Bytef*>(in.data() + p), static_cast<uInt>(n));
    p += n;
  }
  out.clear();
  // Six more bytes: two of header and four of checksum.
  out.reserve(raw.size() + 6);
  out += static_cast<char>(0x78);
  out += static_cast<char>(0x5E);
  out += raw;
  // The checksum goes out highest byte first: 0x11E60398 is written as 11 E6 03 98.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return true;
}

}  // namespace svgexport
