/*
 * Converts between packed one-bit page files and halftone documents. Reading skips the header and
 * unpacks row after row straight into the document's single plane; rows carry no stored length, so
 * the one cursor passed along is what finds the next row. Writing renders each image row through
 * the dither tables, shifts it to its place on a blank page row and packs that, so the page keeps
 * its full size whatever the image measures.
 */
#include "raster/formats/macpaint.h"

#include <cstring>

#include "raster/colour/dither_tables.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"

namespace {

constexpr int32_t kPageRows = 720;
constexpr int32_t kPageCols = 576;
constexpr int32_t kRowBytes = 72;
constexpr uint64_t kHeader = 512;

}  // namespace

int tessel_read_macpaint_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size <= kHeader) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  int rc = tessel_image_document_create(kPageRows, kPageCols, 1, 1, TESSEL_MODE_HALFTONE, &d);
  if (rc != TESSEL_OK) return rc;
  TesselByteCursor cursor{data, size, kHeader};
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  // A row must decode to exactly 72 bytes: a packet running past that fails the read instead of
  // spilling into the next row.
  for (int32_t r = 0; r < kPageRows; ++r) {
    rc = tessel_unpack_bits_cursor(&cursor, p.data + static_cast<int64_t>(r) * p.stride, kRowBytes);
    if (rc != TESSEL_OK) {
      tessel_image_document_free(d);
      return rc;
    }
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_macpaint_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_macpaint_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}

int tessel_macpaint_document_can_write(const TesselImageDocument* d) {
  if (!d || !tessel_image_document_valid_size(d) || d->mode != TESSEL_MODE_HALFTONE || d->depth != 1 ||
      d->channels != 1 || d->rows > kPageRows || d->cols > kPageCols)
    return 0;
  const TesselVMArray* a = d->channel_arrays[0];
  return a && a->data && a->rows == d->rows && a->row_bytes == tessel_image_document_logical_size(d->cols, 1);
}

uint64_t tessel_macpaint_document_max_encoded_length(const TesselImageDocument* d) {
  if (!tessel_macpaint_document_can_write(d)) return 0;
  return kPageRows * tessel_pack_bits_max_encoded_length(kRowBytes) + kHeader;
}

int tessel_macpaint_document_write_bytes(const TesselImageDocument* d, int centre, uint8_t* out, uint64_t capacity,
                                         uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_macpaint_document_max_encoded_length(d);
  // A need of 0 also covers a null or unsuitable document, so d is not dereferenced before this
  // check.
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, capacity, 0, 0};
  tessel_format_writer_put_zeros(&w, kHeader);
  // An odd remainder goes below the image: 701 rows leave 9 above and 10 beneath.
  const int32_t top = centre ? (kPageRows - d->rows) / 2 : 0;
  const int32_t left = centre ? (kPageCols - d->cols) / 2 : 0;
  TesselDitherTables t;
  int rc = tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, 1, 1, 0, 0);
  if (rc != TESSEL_OK) return rc;
  const int32_t row_bytes = tessel_dither_tables_comp_row_bytes(&t, d->cols);
  // bits holds one page row, so a wider rendered row must be refused before the loop fills it.
  if (row_bytes < 1 || row_bytes > kRowBytes) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint8_t bits[kRowBytes];
  uint8_t page_row[kRowBytes];
  uint8_t packed[kRowBytes + 1];
  for (int32_t y = 0; y < kPageRows; ++y) {
    // Rows above and below the image stay zero, which is white, and are still packed because the
    // reader expects 720 rows.
    std::memset(page_row, 0, sizeof page_row);
    const int32_t r = y - top;
    if (r >= 0 && r < d->rows) {
      // One bit a pixel, 1 for black, most significant bit first.
      rc = tessel_dither_tables_dither_rect(&t, d, 0, 1, tessel_point_make(r, 0), tessel_point_make(r + 1, d->cols),
                                            bits, static_cast<uint64_t>(row_bytes));
      if (rc != TESSEL_OK) return rc;
      // left need not be a multiple of eight, so bits move singly: with left 3, pixel 6 (mask 0x02
      // of byte 0) lands at x 9, mask 0x40 of byte 1.
      for (int32_t k = 0; k < d->cols; ++k) {
        if (!(bits[k >> 3] & (0x80 >> (k & 7)))) continue;
        const int32_t x = left + k;
        page_row[x >> 3] = static_cast<uint8_t>(page_row[x >> 3] | (0x80 >> (x & 7)));
      }
    }
    uint64_t n = 0;
    rc = tessel_pack_bits_bytes(page_row, kRowBytes, packed, sizeof packed, &n);
    if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(&w, packed, n);
    if (rc != TESSEL_OK) return rc;
  }
  *written = w.position;
  return TESSEL_OK;
}
