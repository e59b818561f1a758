/*
 * Writes an image document as a TIFF with one directory into memory the caller provides. A single
 * sizing step checks the document and computes the place of each part; the length query returns
 * its bound and the writer runs it again, so both agree on the layout. The writer puts down
 * header, entries, side tables and then the rows, raw in one strip or as LZW strips. Strip places
 * and lengths known only after compression are patched in afterwards. The buffer must hold the
 * maximum length queried with the same lzw choice.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_support.h"
#include "raster/formats/lzw.h"
#include "raster/formats/tiff.h"

namespace {

constexpr uint64_t kStripTarget = 8192;  // bytes of rows per LZW strip

// Everything about a document's file that follows from its geometry.
struct Sizes {
  uint64_t row_bytes = 0;
  uint64_t image_bytes = 0;
  uint64_t rows_per_strip = 0;
  uint64_t strips = 0;
  uint32_t entries = 0;
  // These places count from the start of the file; 0 means that the file has no such part.
  uint64_t bits_at = 0;      // RGB: the three bits-per-sample values
  uint64_t offsets_at = 0;   // several strips: offsets, then counts
  uint64_t rational_at = 0;
  uint64_t color_map_at = 0;
  uint64_t data_offset = 0;
  // Exact for an uncompressed file, an upper bound for LZW.
  uint64_t max_length = 0;
};

// With exact set, rows may have no slack at their end, as is asked of the RGB planes; otherwise
// longer rows are accepted.
bool plane_ok(const TesselImageDocument* d, int i, int64_t least_row_bytes, bool exact) {
  const TesselVMArray* a = d->channel_arrays[i];
  if (!a || !a->data || a->rows != d->rows) return false;
  return exact ? a->row_bytes == least_row_bytes : a->row_bytes >= least_row_bytes;
}

// Parts are placed in the order the writer emits them: bits, strip tables, resolution, colour map,
// pixel data. Changing one side means changing the other.
bool tiff_sizes(const TesselImageDocument* d, bool lzw, Sizes* s) {
  if (!d || !tessel_image_document_valid_size(d) || d->channels < 1) return false;
  const int mode = d->mode;
  const uint64_t cols = static_cast<uint64_t>(d->cols);
  if (mode == TESSEL_MODE_HALFTONE) {
    if (d->depth != 1 || !plane_ok(d, 0, (d->cols + 7) / 8, false)) return false;
    s->row_bytes = (cols + 7) / 8;
  } else if (mode == TESSEL_MODE_MONOCHROME || mode == TESSEL_MODE_INDEXED || mode == TESSEL_MODE_RGB ||
             mode == TESSEL_MODE_MULTICHANNEL) {
    if (d->depth != 8 || !plane_ok(d, 0, d->cols, false)) return false;
    if (mode == TESSEL_MODE_RGB) {
      if (d->channels < 3) return false;
      for (int i = 0; i < 3; ++i)
        if (!plane_ok(d, i, d->cols, true)) return false;
      s->row_bytes = cols * 3;
    } else {
      s->row_bytes = cols;
    }
  } else {
    return false;
  }
  const uint64_t rows = static_cast<uint64_t>(d->rows);
  if (!tessel_core_mul_size(rows, s->row_bytes, &s->image_bytes)) return false;
  // Rows of 300 bytes go 27 to a strip (8100 bytes), so 100 rows make 4 strips. A row longer than
  // the target gets a strip to itself, because the division would give 0 rows.
  s->rows_per_strip = !lzw ? rows : s->row_bytes > kStripTarget ? 1 : std::min(kStripTarget / s->row_bytes, rows);
  s->strips = (rows + s->rows_per_strip - 1) / s->rows_per_strip;
  const bool indexed = mode == TESSEL_MODE_INDEXED;
  const bool rgb = mode == TESSEL_MODE_RGB;
  // Thirteen entries are common to all files; RGB adds 284, palette images add 320 and LZW adds
  // 317. The sum must match the entries the writer puts.
  s->entries = 13 + (indexed || rgb ? 1 : 0) + (lzw ? 1 : 0);
  // This is the 8-byte header, the entry count, the entries and the 4-byte link. Uncompressed grey
  // has 13 entries, so its resolution lies at 170 and its pixels at 178.
  uint64_t at = 8 + 2 + 12ull * s->entries + 4;
  if (rgb) {
    s->bits_at = at;
    at += 6;
  }
  if (s->strips > 1) {
    s->offsets_at = at;
    at += 8 * s->strips;
  }
  s->rational_at = at;
  at += 8;
  if (indexed) {
    s->color_map_at = at;
    at += 1536;
  }
  s->data_offset = at;
  uint64_t total = at;
  if (!lzw) {
    total += s->image_bytes + (s->image_bytes & 1);
  } else {
    // Each strip is charged its worst case and one byte of padding. A bound of 0 is taken as
    // failure.
    for (uint64_t j = 0; j < s->strips; ++j) {
      const uint64_t strip_rows = std::min(s->rows_per_strip, rows - j * s->rows_per_strip);
      const uint64_t bound = tessel_lzw_max_encoded_length(strip_rows * s->row_bytes);
      if (bound == 0 || __builtin_add_overflow(total, bound + 1, &total)) return false;
    }
  }
  s->max_length = total;
  return true;
}

// A SHORT or LONG entry with one value in its value field.
int put_entry(TesselFormatWriter* w, uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
  int rc = tessel_format_writer_put_word(w, tag);
  if (!rc) rc = tessel_format_writer_put_word(w, type);
  if (!rc) rc = tessel_format_writer_put_long(w, count);
  if (rc) return rc;
  // A lone SHORT belongs in the first two bytes of the field in either byte order. Written as a
  // 32-bit value, it would land in the last two of a big-endian file.
  if (type == 3 && count == 1) {
    rc = tessel_format_writer_put_word(w, value);
    if (!rc) rc = tessel_format_writer_put_word(w, 0);
    return rc;
  }
  return tessel_format_writer_put_long(w, value);
}

// Writes a 32-bit value at a place already passed.
void patch_long(TesselFormatWriter* w, uint64_t at, uint32_t value) {
  // The position is put back so that the next write goes on where the output ended.
  const uint64_t keep = w->position;
  w->position = at;
  (void)tessel_format_writer_put_long(w, value);
  w->position = keep;
}

}  // namespace

// Looks at size and mode alone. Depth and planes are checked when sizing, so a document accepted
// here can still be refused by the writer.
int tessel_tiff_document_can_write(const TesselImageDocument* d) {
  if (!d || !tessel_image_document_valid_size(d)) return 0;
  const int m = d->mode;
  return m == 0 || m == 1 || m == 2 || m == 3 || m == 7 ? 1 : 0;
}

// Counts pixel data without header, tables or padding: 10 rows of 13 columns in mode 0 give 2 * 10
// = 20.
uint64_t tessel_tiff_document_data_fork_byte_count(const TesselImageDocument* d, uint32_t flags) {
  if (!d || (flags & 1) || !tessel_image_document_valid_size(d)) return 0;
  const int m = d->mode;
  if (m > 3 && m != 7) return 0;
  const uint64_t cols = static_cast<uint64_t>(d->cols);
  const uint64_t row_bytes = m == 3 ? cols * 3 : m == 0 ? (cols + 7) / 8 : cols;
  uint64_t n = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(d->rows), row_bytes, &n)) return 0;
  return n;
}

// Returns 0 for a document that cannot be written.
uint64_t tessel_tiff_document_max_encoded_length(const TesselImageDocument* d, int lzw) {
  Sizes s;
  return tiff_sizes(d, lzw != 0, &s) ? s.max_length : 0;
}

int tessel_tiff_document_write_bytes(const TesselImageDocument* d, int big_endian, int lzw, uint8_t* out,
                                     uint64_t capacity, uint64_t* written) {
  if (!written || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  Sizes s;
  // Capacity is compared with the bound, so a buffer that would have held the real LZW output may
  // still be refused.
  if (!tiff_sizes(d, lzw != 0, &s) || capacity < s.max_length) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Offsets and lengths in the file have 32 bits; the casts below rely on this limit.
  const uint64_t limit = uint64_t{1} << 32;
  if (s.max_length >= limit || s.image_bytes >= limit || s.data_offset >= limit) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int mode = d->mode;
  const bool rgb = mode == TESSEL_MODE_RGB;
  const bool indexed = mode == TESSEL_MODE_INDEXED;
  const bool predict = lzw && (mode == TESSEL_MODE_MONOCHROME || rgb || mode == TESSEL_MODE_MULTICHANNEL);
  // Mode 0 gets photometric 0, whose 1-bit rows the reader stores without inverting them.
  const uint32_t photometric = mode == 0 ? 0 : mode == 2 ? 3 : mode == 3 ? 2 : 1;
  const bool several = s.strips > 1;

  TesselFormatWriter w{out, capacity, 0, static_cast<uint8_t>(big_endian ? 0 : 1)};
  int rc = tessel_format_writer_put_bytes(&w, big_endian ? "MM" : "II", 2);
  if (!rc) rc = tessel_format_writer_put_word(&w, 42);
  if (!rc) rc = tessel_format_writer_put_long(&w, 8);
  if (!rc) rc = tessel_format_writer_put_word(&w, s.entries);
  const uint64_t first_entry = 10;
  // Entries whose value fields the strips fill in later.
  const uint64_t offsets_field = first_entry + 12 * 6 + 8;
  // Entry 279 is the tenth, so its value field is at 10 + 108 + 8 = 126; 273 is the seventh, at
  // 90. An entry inserted before them moves both.
  const uint64_t counts_field = first_entry + 12 * 9 + 8;
  const uint32_t strips = static_cast<uint32_t>(s.strips);
  // TIFF wants the entries in ascending tag order, so a new one has to go in its numerical place.
  if (!rc) rc = put_entry(&w, 254, 4, 1, 0);
  if (!rc) rc = put_entry(&w, 256, 3, 1, static_cast<uint32_t>(d->cols));
  if (!rc) rc = put_entry(&w, 257, 3, 1, static_cast<uint32_t>(d->rows));
  if (!rc) rc = rgb ? put_entry(&w, 258, 3, 3, static_cast<uint32_t>(s.bits_at)) : put_entry(&w, 258, 3, 1, mode == 0 ? 1 : 8);
  if (!rc) rc = put_entry(&w, 259, 3, 1, lzw ? 5 : 1);
  if (!rc) rc = put_entry(&w, 262, 3, 1, photometric);
  if (!rc) rc = put_entry(&w, 273, 4, strips, several ? static_cast<uint32_t>(s.offsets_at) : static_cast<uint32_t>(s.data_offset));
  if (!rc) rc = put_entry(&w, 277, 3, 1, rgb ? 3 : 1);
  if (!rc) rc = put_entry(&w, 278, 3, 1, static_cast<uint32_t>(s.rows_per_strip));
  if (!rc) rc = put_entry(&w, 279, 4, strips, several ? static_cast<uint32_t>(s.offsets_at + 4 * s.strips) : 0);
  // Both directions point at the same rational, so the pair is stored once.
  if (!rc) rc = put_entry(&w, 282, 5, 1, static_cast<uint32_t>(s.rational_at));
  if (!rc) rc = put_entry(&w, 283, 5, 1, static_cast<uint32_t>(s.rational_at));
  if (!rc && rgb) rc = put_entry(&w, 284, 3, 1, 1);
  if (!rc) rc = put_entry(&w, 296, 3, 1, d->style.resolution_unit == 1 ? 2 : 3);
  if (!rc && lzw) rc = put_entry(&w, 317, 3, 1, predict ? 2 : 1);
  if (!rc && indexed) rc = put_entry(&w, 320, 3, 768, static_cast<uint32_t>(s.color_map_at));
  if (!rc) rc = tessel_format_writer_put_long(&w, 0);
  for (int i = 0; !rc && rgb && i < 3; ++i) rc = tessel_format_writer_put_word(&w, 8);
  if (!rc && several) rc = tessel_format_writer_put_zeros(&w, 8 * s.strips);
  // Resolution in pixels per inch, or per centimetre when the document
  // shows centimetres.
  const int32_t stored = static_cast<int32_t>(d->style.resolution);
  // The stored resolution is 16.16 fixed point, with 72 used when it is not positive. For 300 per
  // inch the rational is 3000000 / 10000; in centimetres it is 1181102 / 10000.
  double x = stored > 0 ? stored / 65536.0 : 72.0;
  if (d->style.resolution_unit != 1) x /= 2.54;
  if (!rc) rc = tessel_format_writer_put_long(&w, static_cast<uint32_t>(std::floor(x * 10000 + 0.5)));
  if (!rc) rc = tessel_format_writer_put_long(&w, 10000);
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the reader's
  // shift by 8 restores the original value.
  for (int k = 0; !rc && indexed && k < 3; ++k)
    for (int i = 0; !rc && i < 256; ++i) rc = tessel_format_writer_put_word(&w, d->color_table[k][i] * 257u);
  if (rc) return rc;
  // The offsets already written assume this position, so any disagreement with the sizing step
  // stops the write before pixel data follows.
  if (w.position != s.data_offset) return TESSEL_ERROR_INVALID_ARGUMENT;

  const TesselVMArray* planes[3] = {d->channel_arrays[0], rgb ? d->channel_arrays[1] : nullptr,
                                    rgb ? d->channel_arrays[2] : nullptr};
  if (!lzw) {
    rc = rgb ? tessel_format_writer_put_interleaved_rows(&w, planes, 3, 0, d->rows)
             : tessel_format_writer_put_raw_rows(&w, planes[0], static_cast<int64_t>(s.row_bytes), 0, d->rows);
    if (rc) return rc;
    // The recorded length leaves out the padding byte that an odd image gets at the end.
    patch_long(&w, counts_field, static_cast<uint32_t>(s.image_bytes));
  } else {
    const uint64_t strip_bytes = s.rows_per_strip * s.row_bytes;
    auto* buf = static_cast<uint8_t*>(tessel_format_alloc(strip_bytes));
    if (!buf) return TESSEL_ERROR_ALLOCATION_FAILED;
    for (uint64_t j = 0; !rc && j < s.strips; ++j) {
      const int64_t first = static_cast<int64_t>(j * s.rows_per_strip);
      const int64_t count = std::min<int64_t>(static_cast<int64_t>(s.rows_per_strip), d->rows - first);
      const uint64_t n = static_cast<uint64_t>(count) * s.row_bytes;
      // Each strip is first gathered in buf through a writer of its own, which starts at 0 and
      // leaves the position in the output untouched.
      TesselFormatWriter gather{buf, strip_bytes, 0, 0};
      rc = rgb ? tessel_format_writer_put_interleaved_rows(&gather, planes, 3, first, count)
               : tessel_format_writer_put_raw_rows(&gather, planes[0], static_cast<int64_t>(s.row_bytes), first, count);
      if (rc) break;
      if (predict) {
        const uint64_t step = rgb ? 3 : 1;
        for (int64_t r = 0; r < count; ++r) {
          uint8_t* row = buf + static_cast<uint64_t>(r) * s.row_bytes;
          // Runs from right to left so that the left neighbour is still the original sample: 10,
          // 15, 9 becomes 10, 5, 250. The test sees i before it is lowered, so the body ends at i
          // = step.
          for (uint64_t i = s.row_bytes; i-- > step;) row[i] = static_cast<uint8_t>(row[i] - row[i - step]);
        }
      }
      const uint64_t bound = tessel_lzw_max_encoded_length(n);
      if (w.capacity - w.position < bound) {
        rc = TESSEL_ERROR_INVALID_ARGUMENT;
        break;
      }
      const uint64_t at = w.position;
      uint64_t len = 0;
      rc = tessel_lzw_compress_bytes(buf, n, 8, 1, 1, w.data + at, w.capacity - at, &len);
      if (rc) break;
      w.position = at + len;
      // The side table holds all offsets, then all lengths, 4 bytes each. With a single strip
      // there is no table and the values go into the entries themselves.
      if (several) {
        patch_long(&w, s.offsets_at + 4 * j, static_cast<uint32_t>(at));
        patch_long(&w, s.offsets_at + 4 * (s.strips + j), static_cast<uint32_t>(len));
      } else {
        patch_long(&w, offsets_field, static_cast<uint32_t>(at));
        patch_long(&w, counts_field, static_cast<uint32_t>(len));
      }
      // The pixel data starts at an even offset, so padding odd strips keeps every strip start
      // even. The byte is not part of the recorded length.
      if (len & 1) rc = tessel_format_writer_put_byte(&w, 0);
    }
    tessel_format_free(buf);
    if (rc) return rc;
  }
  // This pads an odd uncompressed body; LZW output is already even here.
  if ((w.position & 1) && (rc = tessel_format_writer_put_byte(&w, 0)) != TESSEL_OK) return rc;
  *written = w.position;
  return TESSEL_OK;
}
