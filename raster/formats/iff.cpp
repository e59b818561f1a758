/*
 * Converts ILBM images between interleaved bit planes and documents with one byte per pixel.
 * Reading finds the form, gathers header, palette and body from its chunks, creates an indexed
 * document within the pixel cap and decodes the planes into it; one kind of image is then expanded
 * to RGB. Writing first passes the can-write check and the length bound, then dithers, splits and
 * packs each row, and fills in the headers last, when the body's length is known.
 */
#include "raster/formats/iff.h"

#include <algorithm>
#include <cstring>

#include "raster/colour/dither_tables.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"

namespace {

constexpr uint32_t kForm = tessel_four_cc('F', 'O', 'R', 'M');
constexpr uint32_t kIlbm = tessel_four_cc('I', 'L', 'B', 'M');
constexpr uint32_t kBmhd = tessel_four_cc('B', 'M', 'H', 'D');
constexpr uint32_t kCmap = tessel_four_cc('C', 'M', 'A', 'P');
constexpr uint32_t kBody = tessel_four_cc('B', 'O', 'D', 'Y');

// Bytes of one plane row: whole 16-bit words.
uint64_t plane_row_bytes(int64_t width) { return static_cast<uint64_t>((width + 15) / 16) * 2; }

// A null document gets 8 here and is turned away later by the can-write check.
int default_planes(const TesselImageDocument* d) { return d && d->mode == TESSEL_MODE_HALFTONE ? 1 : 8; }

// Each row holds its planes one after another, followed by a mask row when masked. At 20 pixels a
// plane row takes 4 bytes, so 4 planes and a mask make 20 bytes per row. The mask has to be
// fetched to keep the cursor in step, but the plane loop stops before it.
int decode_body(TesselImageDocument* d, const uint8_t* body, uint64_t size, int planes, bool masked, bool packed) {
  const uint64_t row = plane_row_bytes(d->cols);
  if (row > 4096) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t total = row * static_cast<uint64_t>(planes + (masked ? 1 : 0));
  auto* buffer = static_cast<uint8_t*>(tessel_format_alloc(total));
  if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselByteCursor c{body, size, 0};
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  int rc = TESSEL_OK;
  for (int32_t r = 0; r < d->rows && rc == TESSEL_OK; ++r) {
    rc = packed ? tessel_unpack_bits_cursor(&c, buffer, static_cast<int64_t>(total))
                : tessel_cursor_read_bytes(&c, buffer, total);
    if (rc != TESSEL_OK) break;
    uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
    // The planes are ORed in one bit at a time, so the row must start at zero; this also clears
    // any padding past the last column.
    std::memset(dst, 0, static_cast<size_t>(p.width));
    for (int j = 0; j < planes; ++j) {
      const uint8_t* bits = buffer + row * static_cast<uint64_t>(j);
      // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under mask 0x20. Plane j
      // supplies bit j of the value, so plane 0 is the least significant.
      for (int32_t k = 0; k < d->cols; ++k)
        if (bits[k >> 3] & (0x80 >> (k & 7))) dst[k] = static_cast<uint8_t>(dst[k] | (1 << j));
    }
  }
  tessel_format_free(buffer);
  return rc;
}

// Hold-and-modify: a value below 16 takes a palette entry, above it keeps
// the previous pixel's colour and replaces one component.
int expand_ham6(TesselImageDocument** doc) {
  // On success the indexed document is freed and *doc points to the RGB one. If the creation
  // fails, *doc is unchanged and still the caller's to free.
  TesselImageDocument* src = *doc;
  TesselImageDocument* rgb = nullptr;
  const int rc = tessel_image_document_create(src->rows, src->cols, 8, 3, TESSEL_MODE_RGB, &rgb);
  if (rc != TESSEL_OK) return rc;
  const TesselPlane in = tessel_vmarray_plane8(src->channel_arrays[0]);
  TesselPlane out[3];
  for (int k = 0; k < 3; ++k) out[k] = tessel_vmarray_plane8(rgb->channel_arrays[k]);
  for (int32_t r = 0; r < src->rows; ++r) {
    // Each row starts again from palette entry 0, so no colour is held over from the end of the
    // row above.
    uint8_t colour[3] = {src->color_table[0][0], src->color_table[1][0], src->color_table[2][0]};
    const uint8_t* row = in.data + static_cast<int64_t>(r) * in.stride;
    for (int32_t c = 0; c < src->cols; ++c) {
      const uint8_t v = row[c];
      // Times 17 spreads 0..15 over 0..255, as 5 becomes 85 and 15 becomes 255. With six planes v
      // is at most 63, so the selector v >> 4 is 0..3: 0x25 keeps components 1 and 2 and sets
      // component 0 to 85.
      const uint8_t level = static_cast<uint8_t>((v & 15) * 17);
      switch (v >> 4) {
        case 0:
          for (int k = 0; k < 3; ++k) colour[k] = src->color_table[k][v];
          break;
        case 1: colour[2] = level; break;
        case 2: colour[0] = level; break;
        default: colour[1] = level; break;
      }
      for (int k = 0; k < 3; ++k) out[k].data[static_cast<int64_t>(r) * out[k].stride + c] = colour[k];
    }
  }
  tessel_image_document_free(src);
  *doc = rgb;
  return TESSEL_OK;
}

}  // namespace

int tessel_read_iff_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  // Null data passes only with size 0, and is then refused as too short.
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < 12) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Find the FORM ILBM among the top-level chunks.
  uint64_t at = 0, form_end = 0;
  // Other chunks, including a FORM of another type, are skipped whole. Every step moves at least 8
  // bytes forward, so the search ends when 12 bytes no longer fit.
  for (;;) {
    if (!tessel_range_is_inside(at, 12, size)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    const uint32_t id = tessel_read_be32_from_bytes(data + at);
    const uint64_t n = tessel_read_be32_from_bytes(data + at + 4);
    if (id == kForm && n > 3 && tessel_read_be32_from_bytes(data + at + 8) == kIlbm) {
      // A form length that runs past the data is cut to what is there, so a wrong outer length
      // alone does not refuse the file.
      form_end = std::min<uint64_t>(size, at + 8 + n);
      at += 12;
      break;
    }
    if (id == kForm && n <= 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    // Chunks are padded to an even length that their size field leaves out: a size of 5 advances
    // 14 bytes.
    at += 8 + n + (n & 1);
  }
  if (form_end < at || form_end - at < 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  bool have_bmhd = false;
  int32_t width = 0, height = 0;
  int planes = 0, masking = 0, compression = 0;
  uint8_t table[3][256] = {};
  uint32_t entries = 0;
  const uint8_t* body = nullptr;
  uint64_t body_size = 0;
  while (form_end - at >= 8) {
    const uint32_t id = tessel_read_be32_from_bytes(data + at);
    const uint64_t n = tessel_read_be32_from_bytes(data + at + 4);
    const uint8_t* chunk = data + at + 8;
    if (n > form_end - at - 8) return TESSEL_ERROR_IO;
    if (id == kBmhd) {
      if (n != 20) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      width = tessel_read_be_i16_from_bytes(chunk);
      height = tessel_read_be_i16_from_bytes(chunk + 2);
      // These are the three bytes used after the size; the rest of the header is ignored. Masking
      // values 0 to 3 are accepted, but only 1 adds a mask row to the body.
      planes = chunk[8];
      masking = chunk[9];
      compression = chunk[10];
      if (width <= 0 || height <= 0 || planes < 1 || planes > 8 || masking > 3 || compression > 1)
        return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      have_bmhd = true;
    } else if (id == kCmap) {
      if (n % 3 != 0 || n < 3 || n > 768) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      // A later palette replaces the earlier one completely, and entries it does not give are
      // black.
      std::memset(table, 0, sizeof table);
      entries = static_cast<uint32_t>(n / 3);
      // Stays true only if the low four bits of every component are zero. A single value such as
      // 0x18 leaves the whole palette as stored, because it shows that the low bits are in use.
      bool four_bit = true;
      for (uint32_t i = 0; i < entries; ++i)
        for (int k = 0; k < 3; ++k) {
          table[k][i] = chunk[3 * i + k];
          if (table[k][i] & 0x0F) four_bit = false;
        }
      // A 4-bit palette stretched to full range: 0xF0 becomes 0xFF.
      if (four_bit)
        for (uint32_t i = 0; i < entries; ++i)
          for (int k = 0; k < 3; ++k) table[k][i] = static_cast<uint8_t>(table[k][i] | table[k][i] >> 4);
    } else if (id == kBody) {
      // The body is not copied, so it is valid only as long as the input bytes. The walk stops
      // here, which means that the header and palette must come before the body to be seen.
      body = chunk;
      body_size = n;
      break;
    }
    at += 8 + n + (n & 1);
  }
  if (!body || !have_bmhd || entries == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  int rc = tessel_format_create_read_document(height, width, 8, 1, TESSEL_MODE_INDEXED, &d);
  if (rc != TESSEL_OK) return rc;
  std::memcpy(d->color_table, table, sizeof table);
  rc = decode_body(d, body, body_size, planes, masking == 1, compression == 1);
  // Hold-and-modify is recognised by its shape alone: six planes give values up to 63, while 16
  // entries cover only the first quarter of them. If the expansion fails, d is still the indexed
  // document and is freed below.
  if (rc == TESSEL_OK && entries == 16 && planes == 6) rc = expand_ham6(&d);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_iff_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_iff_document_from_bytes(file.data, file.size, out);
  // The pixels have been decoded into the document by now, so the file's bytes can go whatever the
  // result was.
  tessel_format_free(file.data);
  return result;
}

int tessel_iff_document_can_write_with_depth(const TesselImageDocument* d, int planes) {
  if (!d || planes < 1 || planes > 8 || !tessel_image_document_valid_size(d)) return 0;
  if (d->mode == TESSEL_MODE_HALFTONE) {
    if (d->depth != 1) return 0;
  } else if (d->mode == TESSEL_MODE_MONOCHROME || d->mode == TESSEL_MODE_INDEXED ||
             d->mode == TESSEL_MODE_MULTICHANNEL) {
    if (d->depth != 8) return 0;
  } else {
    return 0;
  }
  const TesselVMArray* a = d->channel_arrays[0];
  if (!a || !a->data || a->rows != d->rows) return 0;
  // A bitmap's row length must match exactly, while byte-per-pixel rows may be longer than the
  // image is wide.
  if (d->mode == TESSEL_MODE_HALFTONE) return a->row_bytes == tessel_image_document_logical_size(d->cols, 1);
  return a->row_bytes >= d->cols;
}

int tessel_iff_document_can_write(const TesselImageDocument* d) {
  return tessel_iff_document_can_write_with_depth(d, default_planes(d));
}

uint64_t tessel_iff_document_max_encoded_length_with_depth(const TesselImageDocument* d, int planes) {
  if (!tessel_iff_document_can_write_with_depth(d, planes)) return 0;
  // The bound takes each plane row at its worst packed length, since the writer packs the rows
  // separately.
  const uint64_t packed = tessel_pack_bits_max_encoded_length(plane_row_bytes(d->cols));
  uint64_t body = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(d->rows) * static_cast<uint64_t>(planes), packed, &body)) return 0;
  // The 57 is 12 bytes of form header, 28 for BMHD, 8 each for the CMAP and BODY headers, and 1
  // for a possible pad byte.
  const uint64_t total = body + 3 * (uint64_t{1} << planes) + 57;
  return total < body ? 0 : total;
}

uint64_t tessel_iff_document_max_encoded_length(const TesselImageDocument* d) {
  return tessel_iff_document_max_encoded_length_with_depth(d, default_planes(d));
}

int tessel_iff_document_write_bytes_with_depth(const TesselImageDocument* d, int planes, uint8_t* out,
                                               uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_iff_document_max_encoded_length_with_depth(d, planes);
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Palette indices a byte each, from the dither tables for that many planes.
  TesselDitherTables t;
  int rc = tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, 8, planes, 0, TESSEL_FORMAT_DITHER_PATTERN);
  if (rc != TESSEL_OK) return rc;
  if (tessel_dither_tables_comp_row_bytes(&t, d->cols) < d->cols) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Sized for a single row, because the loop below dithers one row at a time into the same block.
  const uint64_t index_bytes =
      tessel_dither_tables_buffer_size(&t, tessel_point_make(0, 0), tessel_point_make(1, d->cols));
  if (index_bytes == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* indices = static_cast<uint8_t*>(tessel_format_alloc(index_bytes));
  const uint64_t row = plane_row_bytes(d->cols);
  const uint64_t packed_cap = tessel_pack_bits_max_encoded_length(row);
  auto* bits = static_cast<uint8_t*>(tessel_format_alloc(row));
  auto* packed = static_cast<uint8_t*>(tessel_format_alloc(packed_cap));
  // The three blocks are checked together, so a failure skips the row loop and still reaches the
  // common release below it.
  if (!indices || !bits || !packed) rc = TESSEL_ERROR_ALLOCATION_FAILED;
  // The body goes straight after its header; its length is patched in.
  const uint64_t entries = uint64_t{1} << planes;
  // Where the body starts depends only on the plane count: 4 planes have 16 entries, so it begins
  // at 56 + 48 = 104.
  const uint64_t body_at = 56 + 3 * entries;
  TesselFormatWriter w{out, capacity, body_at, 0};
  for (int32_t r = 0; r < d->rows && rc == TESSEL_OK; ++r) {
    rc = tessel_dither_tables_dither_rect(&t, d, 0, 1, tessel_point_make(r, 0), tessel_point_make(r + 1, d->cols),
                                          indices, index_bytes);
    for (int j = 0; j < planes && rc == TESSEL_OK; ++j) {
      // Clearing also leaves the bits beyond the last column zero, up to the 16-bit word boundary.
      std::memset(bits, 0, row);
      for (int32_t k = 0; k < d->cols; ++k)
        if (indices[k] & (1 << j)) bits[k >> 3] = static_cast<uint8_t>(bits[k >> 3] | (0x80 >> (k & 7)));
      uint64_t n = 0;
      rc = tessel_pack_bits_bytes(bits, row, packed, packed_cap, &n);
      if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(&w, packed, n);
    }
  }
  tessel_format_free(indices);
  tessel_format_free(bits);
  tessel_format_free(packed);
  if (rc != TESSEL_OK) return rc;
  const uint64_t body = w.position - body_at;
  if (body >= (uint64_t{1} << 32)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The pad byte counts towards the form's length but not the body's own, which was taken before
  // it.
  if (body & 1) tessel_format_writer_put_byte(&w, 0);
  // Must be saved before the position goes back to 0 for the headers, as it is the file size
  // returned.
  const uint64_t end = w.position;
  // Everything after the form's own id and length, hence 48 and not 56. With 4 planes and a body
  // of 101 bytes this is 101 + 48 + 1 + 48 = 198, in a file of 206.
  const uint64_t form = body + 3 * entries + (body & 1) + 48;
  if (form >= (uint64_t{1} << 32)) return TESSEL_ERROR_INVALID_ARGUMENT;
  w.position = 0;
  tessel_format_writer_put_long(&w, kForm);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(form));
  tessel_format_writer_put_long(&w, kIlbm);
  tessel_format_writer_put_long(&w, kBmhd);
  tessel_format_writer_put_long(&w, 20);
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->cols));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->rows));
  tessel_format_writer_put_zeros(&w, 4);
  // Plane count, no mask, packed rows: bytes 8, 9 and 10 of the header, where the reader looks for
  // them.
  tessel_format_writer_put_byte(&w, static_cast<uint32_t>(planes));
  tessel_format_writer_put_byte(&w, 0);
  tessel_format_writer_put_byte(&w, 1);
  tessel_format_writer_put_byte(&w, 0);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_byte(&w, 1);
  tessel_format_writer_put_byte(&w, 1);
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->cols));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->rows));
  tessel_format_writer_put_long(&w, kCmap);
  // The entry count is a power of two from 2 up, so this length is even and the palette needs no
  // pad byte.
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(3 * entries));
  // All 2^planes entries are written, black past the colours in use, because body_at already
  // counts them. The clamp to 0 keeps a negative count from turning into a huge unsigned one.
  for (uint64_t i = 0; i < entries; ++i)
    for (int k = 0; k < 3; ++k)
      tessel_format_writer_put_byte(&w, i < static_cast<uint64_t>(std::max(t.color_count, 0)) ? t.palette[k][i] : 0);
  tessel_format_writer_put_long(&w, kBody);
  rc = tessel_format_writer_put_long(&w, static_cast<uint32_t>(body));
  // The headers must end exactly where the body begins; otherwise there would be a gap or
  // overwritten body bytes. The size is reported only after this holds.
  if (rc != TESSEL_OK || w.position != body_at) return TESSEL_ERROR_IO;
  *written = end;
  return TESSEL_OK;
}

int tessel_iff_document_write_bytes(const TesselImageDocument* d, uint8_t* out, uint64_t capacity,
                                    uint64_t* written) {
  return tessel_iff_document_write_bytes_with_depth(d, default_planes(d), out, capacity, written);
}
