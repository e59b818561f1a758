/*
 * Turns the bytes of a TIFF into an image document, or into an error code and a null result.
 * Control runs from the header check through the directory entries to a step that fills defaults
 * and refuses unusable values, then to a layout that fixes mode, channels and row size. The strips
 * are located and length-checked before the image is allocated; then each is decoded into one
 * shared buffer, has its predictor undone and is spread over the channel planes. The directory is
 * the state these steps share: it must be initialised, read and prepared in that order, and
 * released by whoever initialised it.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"
#include "raster/formats/tiff.h"

namespace {

constexpr int kTiffFormat = 13;  // the historical format number of TIFF files

// The byte order is settled once from the first two bytes of the file and holds for its numbers,
// not for decoded sample bytes.
uint32_t rd16(const uint8_t* p, bool be) {
  return be ? tessel_read_be16_from_bytes(p) : tessel_read_le16_from_bytes(p);
}
uint32_t rd32(const uint8_t* p, bool be) {
  return be ? tessel_read_be32_from_bytes(p) : tessel_read_le32_from_bytes(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Directory

void tessel_tiff_directory_init(TesselTiffDirectory* d) {
  if (!d) return;
  *d = TesselTiffDirectory{};
  // These values hold when the file lacks the entry. Width, height and rows per strip stay 0,
  // which the prepare step refuses or, for rows per strip, replaces by the height.
  d->compression = 1;
  d->photometric = 1;
  d->samples_per_pixel = 1;
  d->planar_configuration = 1;
  d->predictor = 1;
}

// Frees whatever the array pointers hold, so the directory must have been initialised before.
// Initialising it again at the end leaves the pointers null, and a second release has no array to
// free twice.
void tessel_tiff_directory_release(TesselTiffDirectory* d) {
  if (!d) return;
  tessel_format_free(d->bits_per_sample);
  tessel_format_free(d->strip_offsets);
  tessel_format_free(d->strip_byte_counts);
  tessel_format_free(d->color_map);
  tessel_tiff_directory_init(d);
}

// The value field holds up to 4 bytes itself: two SHORTs (2 * 2 = 4) are read in place, while
// three (6 bytes) turn the field into an offset. The caller owns the new array and frees it with
// tessel_format_free.
int tessel_tiff_read_u32_values(const uint8_t* file, uint64_t size, uint64_t value_field, int big_endian,
                                uint32_t type, uint32_t count, uint32_t** out) {
  if (!file || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  // The count limit keeps width * count at 4000000 or less, so neither the total nor the
  // allocation size can overflow.
  if ((type != 3 && type != 4) || count < 1 || count > 1000000) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool be = big_endian != 0;
  const uint64_t width = type == 3 ? 2 : 4;
  const uint64_t total = width * count;
  // The field is checked before its use is known, because it is read either way, as the values or
  // as their offset.
  if (!tessel_range_is_inside(value_field, 4, size)) return TESSEL_ERROR_IO;
  uint64_t at = value_field;
  if (total > 4) {
    at = rd32(file + value_field, be);
    if (!tessel_range_is_inside(at, total, size)) return TESSEL_ERROR_IO;
  }
  auto* values = static_cast<uint32_t*>(tessel_format_alloc(sizeof(uint32_t) * count));
  if (!values) return TESSEL_ERROR_ALLOCATION_FAILED;
  // Both types are widened to 32 bits, so later code need not know which one the file used.
  for (uint32_t i = 0; i < count; ++i)
    values[i] = type == 3 ? rd16(file + at + 2 * i, be) : rd32(file + at + 4 * i, be);
  *out = values;
  return TESSEL_OK;
}

namespace {

// The first value of an entry, read in place (no array is made for it).
int read_single(const uint8_t* file, uint64_t size, uint64_t field, bool be, uint32_t type, uint32_t count,
                uint32_t* value) {
  if ((type != 3 && type != 4) || count < 1 || count > 1000000) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t width = type == 3 ? 2 : 4;
  if (!tessel_range_is_inside(field, 4, size)) return TESSEL_ERROR_IO;
  uint64_t at = field;
  // A count above 1 is accepted although one value is taken. The count still decides where that
  // value lies: with three SHORTs it is at the offset, not in the field.
  if (width * count > 4) {
    at = rd32(file + field, be);
    if (!tessel_range_is_inside(at, width * count, size)) return TESSEL_ERROR_IO;
  }
  *value = type == 3 ? rd16(file + at, be) : rd32(file + at, be);
  return TESSEL_OK;
}

// The old array is freed only after the new one is complete. A repeated tag therefore replaces the
// earlier values without a leak, and a failed read leaves the directory owning what it had. On
// entry the pointer must be null or own its array.
int read_array(const uint8_t* file, uint64_t size, uint64_t field, bool be, uint32_t type, uint32_t count,
               uint32_t** array, uint32_t* array_count) {
  uint32_t* values = nullptr;
  const int rc = tessel_tiff_read_u32_values(file, size, field, be, type, count, &values);
  if (rc != TESSEL_OK) return rc;
  tessel_format_free(*array);
  *array = values;
  *array_count = count;
  return TESSEL_OK;
}

}  // namespace

// Needs an initialised directory, because arrays already in it are freed when replaced. After an
// error it may be partly filled and still has to be released. The link to a further directory
// behind the entries is not followed.
int tessel_tiff_read_directory(const uint8_t* file, uint64_t size, uint64_t offset, int big_endian,
                               TesselTiffDirectory* d) {
  if (!file || !d) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool be = big_endian != 0;
  if (!tessel_range_is_inside(offset, 2, size)) return TESSEL_ERROR_IO;
  const uint32_t entries = rd16(file + offset, be);
  // One check covers the whole table, so the reads of tag, type and count below need none of their
  // own. With 14 entries it asks for 168 bytes after the 2-byte entry count.
  if (!tessel_range_is_inside(offset + 2, 12ull * entries, size)) return TESSEL_ERROR_IO;
  for (uint32_t i = 0; i < entries; ++i) {
    // An entry is 12 bytes: tag at 0, type at 2, count at 4 and the value field at 8.
    const uint64_t e = offset + 2 + 12ull * i;
    const uint32_t tag = rd16(file + e, be);
    const uint32_t type = rd16(file + e + 2, be);
    const uint32_t count = rd32(file + e + 4, be);
    const uint64_t field = e + 8;
    int rc = TESSEL_OK;
    uint32_t v = 0;
    int32_t* single = nullptr;
    // Type and count are judged just for the tags listed here. An entry of another type, such as a
    // rational resolution, passes unread instead of failing the file.
    switch (tag) {
      case 256: single = &d->width; break;
      case 257: single = &d->height; break;
      case 259: single = &d->compression; break;
      case 262: single = &d->photometric; break;
      case 277: single = &d->samples_per_pixel; break;
      case 284: single = &d->planar_configuration; break;
      case 317: single = &d->predictor; break;
      case 278:
        rc = read_single(file, size, field, be, type, count, &d->rows_per_strip);
        break;
      case 258: rc = read_array(file, size, field, be, type, count, &d->bits_per_sample, &d->bits_per_sample_count); break;
      case 273: rc = read_array(file, size, field, be, type, count, &d->strip_offsets, &d->strip_offset_count); break;
      case 279:
        rc = read_array(file, size, field, be, type, count, &d->strip_byte_counts, &d->strip_byte_count_count);
        break;
      case 320: rc = read_array(file, size, field, be, type, count, &d->color_map, &d->color_map_count); break;
      default: break;  // other tags are not used
    }
    if (single && rc == TESSEL_OK) {
      rc = read_single(file, size, field, be, type, count, &v);
      // A LONG of 2^31 or more becomes negative here; the prepare and layout steps refuse negative
      // values for each of these fields.
      if (rc == TESSEL_OK) *single = static_cast<int32_t>(v);
    }
    if (rc != TESSEL_OK) return rc;
  }
  return TESSEL_OK;
}

// Must run between reading and layout: it supplies the bits array that the layout step insists on,
// and the later arithmetic relies on the ranges checked here.
int tessel_tiff_prepare_directory(TesselTiffDirectory* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!d->bits_per_sample) {
    d->bits_per_sample = static_cast<uint32_t*>(tessel_format_alloc(sizeof(uint32_t)));
    if (!d->bits_per_sample) return TESSEL_ERROR_ALLOCATION_FAILED;
    // A file without the bits entry counts as having one bit per sample.
    d->bits_per_sample[0] = 1;
    d->bits_per_sample_count = 1;
  }
  if (d->width < 1 || d->width > 32767 || d->height < 1 || d->height > 32767) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // A missing entry arrives as 0 and means one strip for the whole image. Afterwards the value
  // lies in 1..height, which the later divisions by it need.
  if (d->rows_per_strip == 0 || d->rows_per_strip >= static_cast<uint32_t>(d->height))
    d->rows_per_strip = static_cast<uint32_t>(d->height);
  if (!d->strip_offsets || d->strip_offset_count < 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (d->strip_byte_counts && d->strip_byte_count_count < 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const int c = d->compression;
  if (c != 1 && c != 2 && c != 5 && c != 32773) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (d->predictor != 1 && d->predictor != 2) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The predictor is undone byte by byte after LZW decoding, so it is accepted for 8-bit samples
  // in LZW strips and nowhere else.
  if (d->predictor == 2 && (c != 5 || d->bits_per_sample[0] != 8)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (d->planar_configuration != 1 && d->planar_configuration != 2) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // With at most 16 samples and 32767 columns a row is at most 524272 bytes, which fits the 32-bit
  // row size given to the strip decoder.
  if (d->samples_per_pixel < 1 || d->samples_per_pixel > 16) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // One sample size serves the whole image: 8, 8, 8 passes, 5, 6, 5 does not.
  for (uint32_t i = 1; i < d->bits_per_sample_count; ++i)
    if (d->bits_per_sample[i] != d->bits_per_sample[0]) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return TESSEL_OK;
}

// Derives the document's shape from photometric and sample size. The two sizes can differ: 4-bit
// grey reports bits 4, as stored in the file, and depth 8, as held in the document.
int tessel_tiff_document_layout(const TesselTiffDirectory* d, int32_t* mode, int32_t* channels, int32_t* depth,
                                int32_t* bits_out) {
  if (!d || !mode || !channels || !depth || !bits_out || !d->bits_per_sample) return TESSEL_ERROR_INVALID_ARGUMENT;
  const uint32_t bits = d->bits_per_sample[0];
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  *bits_out = static_cast<int32_t>(bits);
  switch (d->photometric) {
    case 0:
    case 1:
      *mode = bits == 1 ? TESSEL_MODE_HALFTONE : TESSEL_MODE_MONOCHROME;
      *channels = 1;
      *depth = bits == 1 ? 1 : 8;
      return TESSEL_OK;
    case 2:
      // Samples beyond the three colours become further channels, so RGB with four samples gives a
      // document of four channels.
      if (bits != 8 || d->samples_per_pixel < 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      *mode = TESSEL_MODE_RGB;
      *channels = d->samples_per_pixel;
      *depth = 8;
      return TESSEL_OK;
    case 3:
      *mode = TESSEL_MODE_INDEXED;
      *channels = 1;
      *depth = 8;
      return TESSEL_OK;
    case 5:
      if (bits != 8 || d->samples_per_pixel < 4) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      *mode = TESSEL_MODE_CMYK;
      *channels = d->samples_per_pixel;
      *depth = 8;
      return TESSEL_OK;
    default:
      return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

// ---------------------------------------------------------------------------
// Strip decoding

// Every string of the table is a copy of bytes already decoded into this
// strip: the previous string followed by the first byte after it. So an entry
// is kept as the place and length of its first appearance in the output, and
// a code is decoded by copying those bytes, instead of walking a chain of
// prefixes byte by byte.
int tessel_tiff_decode_lzw(const uint8_t* data, uint64_t length, uint8_t* buffer, uint64_t buffer_size) {
  if (!data || !buffer || buffer_size < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Strips are below 2^31 bytes (the reader checks), so 32-bit offsets do;
  // the two tables then stay within the first-level cache.
  if (buffer_size > 0x7FFFFFFFu) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Code c stands for the size[c] bytes at offset[c] in the output. Slots from next upward are not
  // yet set, so a code must be compared with next before it is looked up.
  uint32_t offset[4096];
  uint16_t size[4096];
  int width = 9;
  // Codes 0 to 255 are single bytes, 256 clears the table and 257 ends the strip, which makes 258
  // the first free entry.
  int next = 258;
  bool have_prev = false;
  uint64_t prev_at = 0;  // where the previous string starts in the output
  uint32_t prev_len = 0;
  uint64_t out = 0;
  // Codes most significant bit first, through a 64-bit window.
  uint64_t pos = 0;
  // The low bits of acc are the unread ones. Used bits are left above them and are dropped by the
  // mask when a code is taken: with 32 unread bits and width 9 the shift is 23.
  uint64_t acc = 0;
  int bits = 0;
  while (out < buffer_size) {
    if (bits < width) {
      // At most 11 bits are left over at this point, so four bytes fit at once. The last bytes of
      // the strip are fetched singly, so nothing past length is read.
      if (length - pos >= 4) {
        acc = (acc << 32) | tessel_read_be32_from_bytes(data + pos);  // at most 43 bits held
        pos += 4;
        bits += 32;
      } else {
        while (bits < width && pos < length) {
          acc = (acc << 8) | data[pos++];
          bits += 8;
        }
        if (bits < width) break;  // fewer bits left than a code
      }
    }
    const uint32_t code = static_cast<uint32_t>(acc >> (bits - width)) & ((1u << width) - 1u);
    bits -= width;
    // An end code before the buffer is full leaves out short, which the final comparison reports.
    // When the buffer fills first, the loop stops without needing an end code.
    if (code == 257) break;
    // The table slots need no wiping, since lowering next already puts them out of reach. The code
    // after a clear adds no entry, as there is no previous string to extend.
    if (code == 256) {
      width = 9;
      next = 258;
      have_prev = false;
      continue;
    }
    const uint64_t room = buffer_size - out;
    const uint64_t at = out;
    uint32_t len;
    if (code < 256) {
      buffer[out++] = static_cast<uint8_t>(code);
      len = 1;
    } else if (!have_prev || static_cast<int>(code) > next) {
      // The first code after a clear must be a byte; past the table is damage.
      return TESSEL_ERROR_IO;
    } else if (static_cast<int>(code) < next) {
      // len keeps the full string length even when n is cut to the room left. A cut copy fills the
      // buffer and ends the loop, so no later code meets the difference.
      len = size[code];
      const uint64_t n = len < room ? len : room;
      const uint8_t* src = buffer + offset[code];
      uint8_t* dst = buffer + out;
      if (n <= 8 && room >= 8 && dst - src >= 8) {
        // Most strings are short: one 8-byte move, the bytes past the
        // string being written again by the codes that follow.
        std::memcpy(dst, src, 8);
      } else {
        std::memmove(dst, src, n);
      }
      out += n;
    } else {
      // One past the table: the previous string followed by its own first
      // byte, which this very copy has just written (hence forward, bytewise).
      len = prev_len + 1;
      // If the previous string is "ab", this writes "aba": the source runs on into the
      // destination, and its third byte is the "a" written at i = 0. A block copy could read that
      // byte before it exists.
      const uint64_t n = len < room ? len : room;
      const uint8_t* src = buffer + prev_at;
      uint8_t* dst = buffer + out;
      for (uint64_t i = 0; i < n; ++i) dst[i] = src[i];
      out += n;
    }
    // The new entry is the previous string and the first byte of the one just written. Both lie
    // side by side in the output, so prev_at and prev_len + 1 describe it without copying. Once
    // 4096 codes are in use, decoding goes on with a fixed table until a clear.
    if (have_prev && next < 4096) {
      offset[next] = static_cast<uint32_t>(prev_at);
      size[next] = static_cast<uint16_t>(prev_len + 1);
      ++next;
      // The width grows one code early: as soon as entry 510 is stored and next is 511, the
      // following code has 10 bits, though 511 would still fit in 9.
      if ((next == 511 || next == 1023 || next == 2047) && width < 12) ++width;
    }
    have_prev = true;
    prev_at = at;
    prev_len = len;
  }
  return out == buffer_size ? TESSEL_OK : TESSEL_ERROR_IO;
}

// buffer_size is the exact decoded size of the strip's rows. The row count, row size and width
// matter to the CCITT case alone.
int tessel_tiff_decode_strip(const uint8_t* data, uint64_t length, int32_t compression, uint8_t* buffer,
                             uint64_t buffer_size, int32_t rows, int32_t row_bytes, int32_t width) {
  if (!data || !buffer || buffer_size < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (compression) {
    case 1:
      // A strip longer than its rows is accepted and the surplus ignored; a shorter one is damage.
      if (length < buffer_size) return TESSEL_ERROR_IO;
      std::memcpy(buffer, data, buffer_size);
      return TESSEL_OK;
    case 2:
      return tessel_tiff_decode_ccitt_mh(data, length, buffer, buffer_size, rows, row_bytes, width);
    case 5:
      return tessel_tiff_decode_lzw(data, length, buffer, buffer_size);
    case 32773:
      if (buffer_size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return TESSEL_ERROR_INVALID_ARGUMENT;
      // The whole strip is decoded as one stretch of bytes, so row boundaries play no part here.
      return tessel_psd_decode_packbits_row(data, length, buffer, static_cast<int64_t>(buffer_size));
    default:
      return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// What the strip steps need to know about a row. bits is the sample size in the file and depth the
// one in the document. row_bytes counts the decoded bytes of a row: all samples of a pixel for
// chunky 8-bit data, one sample when planar.
struct Layout {
  int32_t mode, channels, depth, bits;
  int64_t row_bytes;
  uint32_t strips_per_plane;
};

// The shortest compressed strip that can decode to n bytes: uncompressed
// all of them; PackBits 2 bytes for every 128; LZW a 9-bit code for every
// 4096 bytes at best; CCITT one byte a row.
uint64_t least_compressed_length(int compression, uint64_t n, int32_t rows) {
  // This has to stay a lower bound, or sound files would be refused. PackBits needs 6 bytes for
  // 300, as (300 + 127) / 128 is 3. For LZW the divisor is 3640, so 1000000 bytes need at least
  // 274, and fewer than 3640 give 0.
  switch (compression) {
    case 1: return n;
    case 32773: return (n + 127) / 128 * 2;
    case 5: return n / (4096 * 8 / 9);
    case 2: return static_cast<uint64_t>(rows);
    default: return 0;
  }
}

// One strip's place in the image and in the file. The offset and length have passed the range
// check once locate_strip returns true.
struct Strip {
  uint32_t plane;
  int32_t first_row;
  int32_t rows;
  uint64_t offset;
  uint64_t length;
};

// Where strip j lies and what it holds; false when it is skipped (no rows, or
// a plane the document does not have). -4 in *rc for a strip outside the file.
bool locate_strip(const TesselTiffDirectory& d, const Layout& l, uint32_t j, uint64_t file_size, Strip* s, int* rc) {
  *rc = TESSEL_OK;
  const uint32_t rps = d.rows_per_strip;
  if (d.planar_configuration == 2) {
    // With 100 rows and 30 rows per strip a plane has 4 strips, so strip 5 is in plane 1 and
    // starts at row 30. The last strip of a plane then has 10 rows.
    s->plane = j / l.strips_per_plane;
    s->first_row = static_cast<int32_t>(static_cast<uint64_t>(j % l.strips_per_plane) * rps);
  } else {
    s->plane = 0;
    // The product is taken in 64 bits because the strip number can approach a million. Strips that
    // start below the last row are skipped, not treated as errors.
    const uint64_t first = static_cast<uint64_t>(j) * rps;
    if (first >= static_cast<uint64_t>(d.height)) return false;
    s->first_row = static_cast<int32_t>(first);
  }
  if (s->first_row >= d.height || s->plane >= static_cast<uint32_t>(l.channels)) return false;
  s->rows = static_cast<int32_t>(std::min<uint64_t>(rps, static_cast<uint64_t>(d.height - s->first_row)));
  s->offset = d.strip_offsets[j];
  // A strip that starts past the end of the file is damage, not an empty strip.
  if (s->offset > file_size) {
    *rc = TESSEL_ERROR_IO;
    return false;
  }
  const uint64_t decoded = static_cast<uint64_t>(s->rows) * static_cast<uint64_t>(l.row_bytes);
  if (j < d.strip_byte_count_count) {
    s->length = d.strip_byte_counts[j];
  } else {
    // Without a stored byte count, an uncompressed strip must be as long as its rows, while a
    // compressed one is given the rest of the file.
    s->length = d.compression == 1 ? decoded : file_size - s->offset;
  }
  if (!tessel_range_is_inside(s->offset, s->length, file_size)) {
    *rc = TESSEL_ERROR_IO;
    return false;
  }
  // Rows of 524272 bytes pass this limit at 4097 rows. The LZW decoder depends on it for its
  // 32-bit offsets.
  if (decoded > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    *rc = TESSEL_ERROR_INVALID_ARGUMENT;
    return false;
  }
  return true;
}

// Each stored byte is the difference from the same sample of the pixel before, modulo 256, and
// every row starts afresh. With step 1 the bytes 10, 5, 250 become 10, 15, 9.
void apply_predictor(uint8_t* buf, int32_t rows, int64_t row_bytes, int32_t step) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* row = buf + r * row_bytes;
    if (step == 3) {
      // Three running sums, one for each sample of a pixel.
      uint8_t a = row[0], b = row[1], c = row[2];
      for (int64_t i = 3; i + 2 < row_bytes; i += 3) {
        row[i] = a = static_cast<uint8_t>(a + row[i]);
        row[i + 1] = b = static_cast<uint8_t>(b + row[i + 1]);
        row[i + 2] = c = static_cast<uint8_t>(c + row[i + 2]);
      }
      continue;
    }
    // Left to right is required, since each sum uses the finished value of its left neighbour.
    for (int64_t i = step; i < row_bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
  }
}

// Copies a decoded strip into the document's planes and converts the samples on the way. Chunky
// rows are split over the channels; a planar strip goes to the one channel named by s.plane.
void store_rows(TesselImageDocument* doc, const TesselTiffDirectory& d, const Layout& l, const Strip& s,
                const uint8_t* buf) {
  // Photometric 0 and 5 are stored with the opposite sense, so sample 0 becomes 255 and 255
  // becomes 0.
  const bool invert8 = d.photometric == 0 || d.photometric == 5;
  const int32_t width = d.width;
  for (int32_t i = 0; i < s.rows; ++i) {
    const int32_t r = s.first_row + i;
    const uint8_t* src = buf + static_cast<int64_t>(i) * l.row_bytes;
    if (l.bits == 8) {
      if (d.planar_configuration == 1 && d.samples_per_pixel == 3 && l.channels == 3 && !invert8) {
        // Plain RGB: one pass over the row for all three planes.
        uint8_t* dst[3];
        for (int c = 0; c < 3; ++c) {
          const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[c]);
          dst[c] = p.data + static_cast<int64_t>(r) * p.stride;
        }
        for (int32_t k = 0; k < width; ++k) {
          dst[0][k] = src[3 * k];
          dst[1][k] = src[3 * k + 1];
          dst[2][k] = src[3 * k + 2];
        }
      } else if (d.planar_configuration == 1) {
        const int32_t spp = d.samples_per_pixel;
        // Grey and palette images have one channel whatever the sample count; their further
        // samples are stepped over by the spp stride.
        const int32_t n = std::min(spp, l.channels);
        for (int32_t c = 0; c < n; ++c) {
          const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[c]);
          uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
          for (int32_t k = 0; k < width; ++k) {
            const uint8_t v = src[static_cast<int64_t>(k) * spp + c];
            dst[k] = invert8 ? static_cast<uint8_t>(255 - v) : v;
          }
        }
      } else {
        const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[s.plane]);
        uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
        for (int32_t k = 0; k < width; ++k) dst[k] = invert8 ? static_cast<uint8_t>(255 - src[k]) : src[k];
      }
      continue;
    }
    const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[0]);
    uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
    if (l.depth == 1) {
      const int32_t bytes = (width + 7) / 8;
      // Decoded CCITT rows hold 1 where a black code ran, which the
      // photometric interprets like any other row's bits: a min-is-black
      // CCITT file is inverted as well.
      const bool invert = d.photometric == 1;
      for (int32_t k = 0; k < bytes; ++k) dst[k] = invert ? static_cast<uint8_t>(~src[k]) : src[k];
      // Bits past the last column stay clear.
      if (width % 8) dst[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
      continue;
    }
    // D is the largest sample value. Grey is scaled to 0..255 with rounding: 4-bit 7 gives (7 +
    // 1785) / 15 = 119. Palette indices stay as they are, because they address the colour table.
    const uint32_t D = (1u << l.bits) - 1u;
    for (int32_t k = 0; k < width; ++k) {
      uint32_t v = tessel_tiff_unpack_bits_sample(src, static_cast<uint64_t>(k), l.bits);
      if (l.mode == TESSEL_MODE_INDEXED) {
        dst[k] = static_cast<uint8_t>(v);
      } else {
        if (d.photometric == 0) v = D - v;
        dst[k] = static_cast<uint8_t>((D / 2 + v * 255) / D);
      }
    }
  }
}

// The caller initialises and releases d, which is why the early returns free nothing. *out is
// written on success alone.
int read_tiff(const uint8_t* data, uint64_t size, TesselTiffDirectory& d, TesselImageDocument** out) {
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool be = data[0] == 'M';
  if (rd16(data + 2, be) != 42) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  int rc = tessel_tiff_read_directory(data, size, rd32(data + 4, be), be, &d);
  if (rc == TESSEL_OK) rc = tessel_tiff_prepare_directory(&d);
  if (rc != TESSEL_OK) return rc;
  Layout l{};
  rc = tessel_tiff_document_layout(&d, &l.mode, &l.channels, &l.depth, &l.bits);
  if (rc != TESSEL_OK) return rc;
  // The map holds all reds, then all greens, then all blues, 2^bits of each, so 4-bit images need
  // 48 values.
  if (l.mode == TESSEL_MODE_INDEXED && d.color_map_count < 3u * (1u << l.bits)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Packed rows are rounded up to whole bytes: five 4-bit pixels take (20 + 7) / 8 = 3.
  l.row_bytes = l.bits == 8 ? static_cast<int64_t>(d.width) * (d.planar_configuration == 1 ? d.samples_per_pixel : 1)
                            : (static_cast<int64_t>(l.bits) * d.width + 7) / 8;
  l.strips_per_plane = (static_cast<uint32_t>(d.height) + d.rows_per_strip - 1) / d.rows_per_strip;

  // Every strip is located, and proved long enough for what it must decode
  // to, before the image is allocated.
  uint64_t largest = 0;
  for (uint32_t j = 0; j < d.strip_offset_count; ++j) {
    Strip s{};
    if (!locate_strip(d, l, j, size, &s, &rc)) {
      if (rc != TESSEL_OK) return rc;
      continue;
    }
    const uint64_t decoded = static_cast<uint64_t>(s.rows) * static_cast<uint64_t>(l.row_bytes);
    if (s.length < least_compressed_length(d.compression, decoded, s.rows)) return TESSEL_ERROR_IO;
    largest = std::max(largest, decoded);
  }

  TesselImageDocument* doc = nullptr;
  rc = tessel_format_create_read_document(d.height, d.width, l.depth, l.channels, l.mode, &doc);
  if (rc != TESSEL_OK) return rc;
  if (l.mode == TESSEL_MODE_INDEXED) {
    const uint32_t n = 1u << l.bits;
    for (uint32_t i = 0; i < n && i < 256; ++i) {
      // Map values have 16 bits, of which the high byte is kept.
      doc->color_table[0][i] = static_cast<uint8_t>(d.color_map[i] >> 8);
      doc->color_table[1][i] = static_cast<uint8_t>(d.color_map[n + i] >> 8);
      doc->color_table[2][i] = static_cast<uint8_t>(d.color_map[2 * n + i] >> 8);
    }
  }
  // One buffer of the largest decoded size serves the strips in turn. It stays null when no strip
  // is used, and then the loop below skips them all too.
  auto* buf = largest ? static_cast<uint8_t*>(tessel_format_alloc(largest)) : nullptr;
  if (largest && !buf) rc = TESSEL_ERROR_ALLOCATION_FAILED;
  for (uint32_t j = 0; rc == TESSEL_OK && j < d.strip_offset_count; ++j) {
    Strip s{};
    // A skipped strip leaves rc at 0 and the loop goes on; an error ends it through the loop
    // condition.
    if (!locate_strip(d, l, j, size, &s, &rc)) continue;
    const uint64_t decoded = static_cast<uint64_t>(s.rows) * static_cast<uint64_t>(l.row_bytes);
    static const uint8_t kNone = 0;
    // An LZW strip of length 0 can pass the length check when it decodes to fewer than 3640 bytes,
    // so it gets the address of a real byte here; the decoder then reports the short output.
    rc = tessel_tiff_decode_strip(s.length ? data + s.offset : &kNone, s.length, d.compression, buf, decoded, s.rows,
                                  static_cast<int32_t>(l.row_bytes), d.width);
    if (rc == TESSEL_ERROR_INVALID_ARGUMENT) rc = TESSEL_ERROR_IO;  // damaged rows, not a bad call
    if (rc != TESSEL_OK) break;
    if (d.predictor == 2) apply_predictor(buf, s.rows, l.row_bytes, d.planar_configuration == 1 ? d.samples_per_pixel : 1);
    store_rows(doc, d, l, s, buf);
  }
  tessel_format_free(buf);
  // A failure in any strip discards the whole image; partly filled documents are not returned.
  if (rc != TESSEL_OK) {
    tessel_image_document_free(doc);
    return rc;
  }
  tessel_format_mark_read(doc, kTiffFormat);
  *out = doc;
  return TESSEL_OK;
}

}  // namespace

// The result is nulled before the arguments are checked, so a caller finds null after every
// failure. The directory is released on success and failure alike, since the document takes
// nothing from it but copied values.
int tessel_read_tiff_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!data || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselTiffDirectory d;
  tessel_tiff_directory_init(&d);
  const int rc = read_tiff(data, size, d, out);
  tessel_tiff_directory_release(&d);
  return rc;
}

int tessel_read_tiff_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_tiff_document_from_bytes(file.data, file.size, out);
  // The file bytes can go at once, as the samples and colours were copied into the document.
  tessel_format_free(file.data);
  return result;
}
