/*
 * Turns scans held in memory into documents and documents into scans. Both directions share one
 * layout: a 512-byte header, then either one-bit rows or grey records, the grey followed by a
 * one-bit copy. The reader checks the header before it creates a document and takes grey pixels
 * from the records, not from the copy. The writer gets the exact size from the length function,
 * which first asks whether the document can be written; grey kinds then dither the rows in two
 * passes.
 */
#include "raster/formats/thunderscan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/colour/dither_tables.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"

namespace {

constexpr uint64_t kHeader = 512;

// Two pixels per byte for the upper four bits, then eight per byte for the lowest bit, each part
// rounded up: 9 columns take 5 + 2 = 7 bytes.
uint64_t grey_record_bytes(int32_t cols) {
  return static_cast<uint64_t>((cols + 1) / 2) + static_cast<uint64_t>((cols + 7) / 8);
}

}  // namespace

int tessel_read_thunderscan_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < kHeader) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (tessel_read_be16_from_bytes(data) != 0 || tessel_read_be32_from_bytes(data + 2) != 0)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The header's count may shrink below: a kind 5 scan of 600 rows at resolution 300 has (600 *
  // 200 + 199) / 300 = 400 stored rows.
  int64_t rows = tessel_read_be16_from_bytes(data + 6);
  // Read as signed, so a width above 32767 turns negative and is refused below.
  const int32_t cols = tessel_read_be_i16_from_bytes(data + 8);
  const uint32_t kind = tessel_read_be16_from_bytes(data + 10);
  const uint32_t resolution = tessel_read_be16_from_bytes(data + 12);
  const uint64_t image_offset = tessel_read_be32_from_bytes(data + 20);
  if (cols <= 0 || (kind != 1 && kind != 5)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Fine scans of grey kind store rows at 200 lines per inch at most.
  if (kind == 5 && resolution > 200) rows = (rows * 200 + 199) / resolution;
  if (rows < 1 || rows > 32767) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t record = grey_record_bytes(cols);
  if (kind == 1 && image_offset != kHeader) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // For kind 5 image_offset marks the one-bit copy, so the gap after the header must be whole
  // records, at least one per row; spare ones are accepted. The first test keeps the unsigned
  // subtraction from wrapping.
  if (kind == 5 && (image_offset < kHeader || (image_offset - kHeader) % record != 0 ||
                    (image_offset - kHeader) / record < static_cast<uint64_t>(rows)))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  int rc = kind == 1 ? tessel_format_create_read_document(static_cast<int32_t>(rows), cols, 1, 1, TESSEL_MODE_HALFTONE, &d)
                     : tessel_format_create_read_document(static_cast<int32_t>(rows), cols, 8, 1, TESSEL_MODE_MONOCHROME, &d);
  if (rc != TESSEL_OK) return rc;
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  TesselByteCursor cursor{data, size, kHeader};
  for (int64_t r = 0; r < rows && rc == TESSEL_OK; ++r) {
    uint8_t* dst = p.data + r * p.stride;
    if (kind == 1) {
      rc = tessel_cursor_read_bytes(&cursor, dst, static_cast<uint64_t>(p.width));
      continue;
    }
    // One test covers the whole record, so the two pointers below need no checks per pixel.
    if (!tessel_cursor_can_read(&cursor, record)) {
      rc = TESSEL_ERROR_IO;
      break;
    }
    const uint8_t* nibbles = data + cursor.position;
    const uint8_t* lows = nibbles + (cols + 1) / 2;
    for (int32_t c = 0; c < cols; ++c) {
      const uint32_t nibble = (c & 1) ? (nibbles[c >> 1] & 0x0F) : (nibbles[c >> 1] >> 4);
      const uint32_t low = (lows[c >> 3] >> (7 - (c & 7))) & 1;
      const uint32_t v = (nibble << 1) | low;  // 0 white .. 31 black
      // Widens 5 bits to 8 by repeating the top three, then inverts darkness to brightness: 31
      // gives 255 - 255 = 0, 16 gives 255 - 132 = 123.
      dst[c] = static_cast<uint8_t>(255 - ((v << 3) | (v >> 2)));
    }
    cursor.position += record;
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_thunderscan_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_thunderscan_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}

int tessel_thunderscan_document_can_write(const TesselImageDocument* d, int kind) {
  if (!d || !tessel_image_document_valid_size(d) || d->rows >= 65536 || d->cols >= 65536) return 0;
  const TesselVMArray* a = d->channel_arrays[0];
  if (!a || !a->data || a->rows != d->rows) return 0;
  // One-bit rows are copied raw, so the row size must match exactly; the grey kinds only need
  // enough bytes for cols.
  if (kind == 1)
    return d->mode == TESSEL_MODE_HALFTONE && d->depth == 1 && d->channels == 1 &&
           a->row_bytes == tessel_image_document_logical_size(d->cols, 1) && a->row_stride >= a->row_bytes;
  if (kind == 4 || kind == 5)
    return (d->mode == TESSEL_MODE_MONOCHROME || d->mode == TESSEL_MODE_MULTICHANNEL) && d->depth == 8 &&
           a->row_bytes >= d->cols && a->row_stride >= d->cols;
  return 0;
}

uint64_t tessel_thunderscan_document_max_encoded_length(const TesselImageDocument* d, int kind) {
  if (!tessel_thunderscan_document_can_write(d, kind)) return 0;
  const uint64_t packed = static_cast<uint64_t>(tessel_image_document_logical_size(d->cols, 1));
  uint64_t body = static_cast<uint64_t>(d->rows) * packed;
  if (kind != 1) body += (static_cast<uint64_t>(d->rows) + 2) * grey_record_bytes(d->cols);
  // The header keeps its offset and length in 32 bits, so totals of 4 GiB or more are refused with
  // 0.
  return body + kHeader >= (uint64_t{1} << 32) ? 0 : body + kHeader;
}

int tessel_thunderscan_document_write_bytes(const TesselImageDocument* d, int kind, uint8_t* out, uint64_t capacity,
                                            uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_thunderscan_document_max_encoded_length(d, kind);
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool grey = kind != 1;
  const uint64_t record = grey_record_bytes(d->cols);
  const uint32_t packed = static_cast<uint32_t>(tessel_image_document_logical_size(d->cols, 1));
  const uint64_t image_offset = grey ? kHeader + (static_cast<uint64_t>(d->rows) + 2) * record : kHeader;
  TesselFormatWriter w{out, capacity, 0, 0};
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_long(&w, 0);
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->rows));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->cols));
  tessel_format_writer_put_word(&w, grey ? 5 : 1);
  // A resolution of 100 stays under the reader's limit of 200, so the row count is taken unscaled.
  tessel_format_writer_put_word(&w, 100);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(static_cast<uint64_t>(d->rows) * packed));
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(image_offset));
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_word(&w, 50);
  // 28 bytes are out so far; 226 zeros, the next 2 bytes and the 256-byte ramp fill the header to
  // 512.
  tessel_format_writer_put_zeros(&w, 226);
  tessel_format_writer_put_word(&w, 65535);
  for (uint32_t i = 0; i < 256; ++i) tessel_format_writer_put_byte(&w, i);
  if (!grey) {
    const int rc = tessel_format_writer_put_raw_rows(&w, d->channel_arrays[0], packed, 0, d->rows);
    if (rc != TESSEL_OK) return rc;
  } else {
    // Grey rows as 5-bit darkness (0 white, 31 black), or 16 levels for
    // kind 4 whose low bit repeats the nibble's top bit; then a one-bit copy.
    TesselDitherTables t;
    const int32_t bits = kind == 5 ? 8 : 4;
    int rc = tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, bits, kind == 5 ? 5 : 4, 0, TESSEL_FORMAT_DITHER_PATTERN);
    if (rc != TESSEL_OK) return rc;
    const int32_t converted = tessel_dither_tables_comp_row_bytes(&t, d->cols);
    if (converted < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
    // Sized for the larger of the two passes, since the one-bit pass below reuses it.
    std::vector<uint8_t> row(static_cast<size_t>(std::max<int32_t>(converted, static_cast<int32_t>(packed))));
    std::vector<uint8_t> rec(record);
    const uint64_t nibble_bytes = (static_cast<uint64_t>(d->cols) + 1) / 2;
    for (int32_t r = 0; r < d->rows; ++r) {
      rc = tessel_dither_tables_dither_rect(&t, d, 0, 1, tessel_point_make(r, 0), tessel_point_make(r + 1, d->cols),
                                            row.data(), row.size());
      if (rc != TESSEL_OK) return rc;
      // Bits are OR-ed in, so those of the previous row must be cleared.
      std::fill(rec.begin(), rec.end(), 0);
      uint8_t* lows = rec.data() + nibble_bytes;
      for (int32_t c = 0; c < d->cols; ++c) {
        uint32_t nibble = 0, low = 0;
        if (kind == 5) {
          // Darkness 21 splits into nibble 10 and low bit 1, which the reader joins again as 10 <<
          // 1 | 1.
          const uint32_t e = row[static_cast<size_t>(c)] & 31u;
          nibble = e >> 1;
          low = e & 1;
          rec[static_cast<size_t>(c >> 1)] =
              static_cast<uint8_t>(rec[static_cast<size_t>(c >> 1)] | (c & 1 ? nibble : nibble << 4));
        } else {
          nibble = c & 1 ? row[static_cast<size_t>(c >> 1)] & 15u : row[static_cast<size_t>(c >> 1)] >> 4;
          // Repeating the top bit spreads 16 levels over the full range: nibble 15 reads back as
          // 31, 5 as 10 and 0 as 0.
          low = nibble >> 3;
        }
        if (low) lows[c >> 3] = static_cast<uint8_t>(lows[c >> 3] | (0x80 >> (c & 7)));
      }
      // Kind 4 rows are already packed two pixels to a byte; only the low bits that follow them
      // were built above.
      if (kind == 4) std::memcpy(rec.data(), row.data(), nibble_bytes);
      tessel_format_writer_put_bytes(&w, rec.data(), record);
    }
    // These blank records are counted in image_offset, so the copy must start after them.
    tessel_format_writer_put_zeros(&w, 2 * record);
    rc = tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, 1, 1, 0, TESSEL_FORMAT_DITHER_PATTERN);
    if (rc != TESSEL_OK) return rc;
    if (tessel_dither_tables_comp_row_bytes(&t, d->cols) != static_cast<int32_t>(packed))
      return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int32_t r = 0; r < d->rows; ++r) {
      rc = tessel_dither_tables_dither_rect(&t, d, 0, 1, tessel_point_make(r, 0), tessel_point_make(r + 1, d->cols),
                                            row.data(), row.size());
      if (rc != TESSEL_OK) return rc;
      tessel_format_writer_put_bytes(&w, row.data(), packed);
    }
  }
  *written = w.position;
  // need is exact, not just an upper bound, so any other end position is an error.
  return w.position == need ? TESSEL_OK : TESSEL_ERROR_IO;
}
