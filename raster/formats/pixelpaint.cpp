/*
 * Reads and writes paint canvases of fixed sizes with a 256-colour palette. A leading big-endian
 * number picks the path on reading: one value hands the rest to the picture parser, the other
 * leads through palette and patterns to row records, each made of sixteen separately packed
 * 64-byte segments. The writer produces only the second kind, placing the document on a canvas
 * large enough to hold it, and its header, palette and patterns must add up to the fixed offset
 * where the rows begin. A separate function builds the resource fork, whose thumbnail is the same
 * for every document.
 */
#include "raster/formats/pixelpaint.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/colour/dither_tables.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"
#include "raster/formats/pict.h"
#include "raster/formats/resource_fork.h"

namespace {

constexpr uint32_t kVersion1 = 32767;
constexpr uint32_t kVersion2 = 32768;
// 1062 header bytes, 256 palette entries of 8 bytes and 144 patterns of 8 bytes: 1062 + 2048 +
// 1152 = 4262.
constexpr uint64_t kRows = 4262;          // where the row records begin
constexpr uint64_t kPictureBytes = 4422;  // the fork's picture
constexpr int kSegments = 16;

struct Canvas {
  int32_t rows, cols;
};

// Zero rows mark an unknown code; callers test for that. No canvas is wider than 1024, the sixteen
// segments of a row record.
Canvas canvas_of(int32_t code) {
  switch (code) {
    case 1: return {720, 576};
    case 2: return {512, 512};
    case 3: return {1024, 1024};
    case 4: return {768, 1024};
    default: return {0, 0};
  }
}

// The position in an ordered 8 x 8 dither of bit (row, column).
int bayer(int r, int c) {
  // Each pass appends two bits made from one bit of r and c, the highest first, so the quadrant
  // weighs most: (4, 4) gives 16, (0, 4) gives 32 and (4, 0) gives 48.
  int v = 0;
  for (int bit = 0; bit < 3; ++bit) {
    const int rb = (r >> (2 - bit)) & 1, cb = (c >> (2 - bit)) & 1;
    v = v * 4 + ((rb ^ cb) << 1 | rb);
  }
  return v;
}

// A pattern of the 64 darkest-first dither positions below count.
void dither_pattern(int count, uint8_t out[8]) {
  // A count of 0 leaves the pattern empty and 64 fills it; the leftmost column is the high bit.
  for (int r = 0; r < 8; ++r) {
    out[r] = 0;
    for (int c = 0; c < 8; ++c)
      if (bayer(r, c) < count) out[r] = static_cast<uint8_t>(out[r] | (0x80 >> c));
  }
}

// 144 patterns: a ramp of 64 from empty through a checkerboard to solid, 48
// line and check patterns, and a ramp of 32 from sparse dots to solid.
void put_patterns(TesselFormatWriter* w) {
  uint8_t p[8];
  for (int k = 0; k < 64; ++k) {
    // The two exceptions make entry 31 exactly half full and entry 63 solid, which the plain index
    // would miss by one position.
    dither_pattern(k == 63 ? 64 : k == 31 ? 32 : k, p);
    tessel_format_writer_put_bytes(w, p, 8);
  }
  for (int k = 0; k < 48; ++k) {
    for (int r = 0; r < 8; ++r) {
      // The four kinds alternate while step runs from 1 to 12. Horizontal lines are step % 8 + 1
      // rows apart: 2 at step 1, 8 at step 7, and 1, a solid pattern, at step 8.
      const int kind = k % 4, step = k / 4 + 1;
      uint8_t v = 0;
      if (kind == 0) v = (r % (step % 8 + 1)) == 0 ? 0xFF : 0;            // horizontal lines
      if (kind == 1) v = static_cast<uint8_t>(0x80 >> (step % 8));         // vertical lines
      if (kind == 2) v = static_cast<uint8_t>(0x80 >> ((r + step) % 8));   // diagonals
      if (kind == 3) v = ((r / 2 + step) & 1) ? 0xCC : 0x33;               // checks
      p[r] = v;
    }
    tessel_format_writer_put_bytes(w, p, 8);
  }
  for (int k = 0; k < 32; ++k) {
    dither_pattern(k == 31 ? 64 : 2 * k + 2, p);
    tessel_format_writer_put_bytes(w, p, 8);
  }
}

// Emits exactly 1062 bytes, with the canvas code at 292 where the reader looks for it. Changing
// the length of any run here moves the palette and the rows, and the writer's position check then
// fails.
void put_header(TesselFormatWriter* w, int32_t code) {
  const bool two = code == 2;
  tessel_format_writer_put_long(w, kVersion1);
  tessel_format_writer_put_zeros(w, 288);
  for (const uint32_t v : {uint32_t(code), 8u, 5u, 1u}) tessel_format_writer_put_word(w, v);
  tessel_format_writer_put_byte(w, 1);
  tessel_format_writer_put_byte(w, 0);
  for (const uint32_t v : {5u, 51u, two ? 28u : 8u, 467u, two ? 611u : 632u}) tessel_format_writer_put_word(w, v);
  tessel_format_writer_put_long(w, 0);
  for (const uint32_t v : {56u, 401u, two ? 568u : 609u}) tessel_format_writer_put_word(w, v);
  tessel_format_writer_put_zeros(w, 20);
  for (const uint32_t v : {401u, two ? 512u : 553u, 1u}) tessel_format_writer_put_word(w, v);
  tessel_format_writer_put_zeros(w, 10);
  tessel_format_writer_put_word(w, 3);
  tessel_format_writer_put_zeros(w, 32);
  for (int i = 0; i < 7; ++i) {
    tessel_format_writer_put_word(w, 0);
    tessel_format_writer_put_word(w, 5);
    tessel_format_writer_put_zeros(w, 42);
    tessel_format_writer_put_word(w, 1);
    tessel_format_writer_put_zeros(w, 10);
    tessel_format_writer_put_word(w, 1);
    tessel_format_writer_put_zeros(w, 32);
  }
  for (const uint32_t v : {0u, 1u, 40u, 170u, 3u, 255u, 9u}) tessel_format_writer_put_word(w, v);
  const uint8_t flags[6] = {1, 0, 1, 1, 1, 1};
  tessel_format_writer_put_bytes(w, flags, 6);
  for (const uint32_t v : {2u, 256u, 128u}) tessel_format_writer_put_word(w, v);
}

}  // namespace

int tessel_read_pixelpaint_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < 4) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint32_t magic = tessel_read_be32_from_bytes(data);
  if (magic == kVersion2) {
    if (size < 4 + 3254) return TESSEL_ERROR_IO;
    return tessel_parse_pict_bytes(data, size, 4 + 3254, out);
  }
  if (magic != kVersion1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Splits two kinds of short file: one that ends before the canvas code at 292 is not recognised,
  // one that ends inside the code is short data.
  if (size < 4 + 288 + 2) return size < 4 + 288 ? TESSEL_ERROR_UNSUPPORTED_FORMAT : TESSEL_ERROR_IO;
  const int32_t code = static_cast<int32_t>(tessel_read_be16_from_bytes(data + 292));
  const Canvas canvas = canvas_of(code);
  if (canvas.rows == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (size < 294 + 768) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  int rc = tessel_format_create_read_document(canvas.rows, canvas.cols, 8, 1, TESSEL_MODE_INDEXED, &d);
  if (rc != TESSEL_OK) return rc;
  TesselByteCursor c{data, size, 1062};
  for (int i = 0; i < 256 && rc == TESSEL_OK; ++i) {
    uint8_t e[8];
    rc = tessel_cursor_read_bytes(&c, e, 8);
    if (rc != TESSEL_OK) break;
    // An entry is four big-endian words. The first is ignored, and of each colour word only the
    // high byte is kept, so 0xC800 reads as 200.
    d->color_table[0][i] = e[2];
    d->color_table[1][i] = e[4];
    d->color_table[2][i] = e[6];
  }
  // Passes over the 144 patterns, which the document does not keep.
  if (rc == TESSEL_OK) rc = tessel_cursor_skip(&c, 1152);
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  // Segments that carry canvas columns: 9 for 576 columns, 8 for 512. The record still holds
  // sixteen, so the rest are stepped over by their lengths without being decoded.
  const int used = (canvas.cols + 63) / 64;
  uint8_t row[1024];
  for (int32_t r = 0; r < canvas.rows && rc == TESSEL_OK; ++r) {
    std::memset(row, 0, sizeof row);
    for (int s = 0; s < kSegments && rc == TESSEL_OK; ++s) {
      uint32_t length = 0;
      rc = tessel_cursor_read_be32(&c, &length);
      if (rc != TESSEL_OK) break;
      // 64 bytes pack into 2 bytes at best, a single run, and 65 at worst, one literal packet.
      // Checking the length against the data left also covers the direct use of the pointer below.
      if (length < 2 || length > 65 || !tessel_cursor_can_read(&c, length)) {
        rc = TESSEL_ERROR_IO;
        break;
      }
      if (s < used) {
        rc = tessel_psd_decode_packbits_row(data + c.position, length, row + 64 * s, 64) == TESSEL_OK
                 ? TESSEL_OK
                 : TESSEL_ERROR_IO;
      }
      c.position += length;
    }
    if (rc == TESSEL_OK) std::memcpy(p.data + static_cast<int64_t>(r) * p.stride, row, static_cast<size_t>(canvas.cols));
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_pixelpaint_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_pixelpaint_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}

// Resolves code 0 to a canvas and returns 0 when the document does not fit. Automatic choice never
// gives code 2: 512 x 512 gets code 1, 700 rows by 600 columns code 4, and 800 rows code 3. The
// width is checked only afterwards, so 1100 columns fail whatever the code.
int32_t tessel_pixelpaint_canvas_code(const TesselImageDocument* d, int32_t code) {
  if (!d) return 0;
  if (code == 0) code = d->rows <= 720 && d->cols <= 576 ? 1 : d->rows <= 768 ? 4 : 3;
  const Canvas canvas = canvas_of(code);
  if (canvas.rows == 0 || d->rows > canvas.rows || d->cols > canvas.cols) return 0;
  return code;
}

int tessel_pixelpaint_document_can_write(const TesselImageDocument* d, int32_t code) {
  if (!d || !tessel_image_document_valid_size(d) || tessel_pixelpaint_canvas_code(d, code) == 0) return 0;
  const TesselVMArray* a = d->channel_arrays[0];
  if (!a || !a->data || a->rows != d->rows) return 0;
  if (d->mode == TESSEL_MODE_HALFTONE)
    return d->depth == 1 && d->channels == 1 && a->row_bytes == tessel_image_document_logical_size(d->cols, 1) &&
           a->row_stride >= a->row_bytes;
  // Grey and indexed documents must have exactly one channel; multichannel ones may have more, but
  // only the first plane is checked here.
  if ((d->mode == TESSEL_MODE_MONOCHROME || d->mode == TESSEL_MODE_INDEXED) && d->channels != 1) return 0;
  if (d->mode != TESSEL_MODE_MONOCHROME && d->mode != TESSEL_MODE_INDEXED && d->mode != TESSEL_MODE_MULTICHANNEL)
    return 0;
  return d->depth == 8 && a->row_bytes >= d->cols && a->row_stride >= d->cols;
}

// The worst case, 4262 + 1024 * 16 * 69 = 1134758 bytes, with a 4-byte length and 65 packed bytes
// for each segment. It is the same for every canvas because 1024 rows are always written.
uint64_t tessel_pixelpaint_document_max_encoded_length(const TesselImageDocument* d, int32_t code) {
  return tessel_pixelpaint_document_can_write(d, code) ? kRows + 1024ull * kSegments * (65 + 4) : 0;
}

// The buffer must hold the worst case even though the packed result is usually smaller; written
// tells how much was used.
int tessel_pixelpaint_document_write_bytes(const TesselImageDocument* d, int32_t code, int centred, uint8_t* out,
                                           uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_pixelpaint_document_max_encoded_length(d, code);
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  // From here on code is a real canvas code; the length above is nonzero only when one was found.
  code = tessel_pixelpaint_canvas_code(d, code);
  const Canvas canvas = canvas_of(code);
  TesselFormatWriter w{out, capacity, 0, 0};
  put_header(&w, code);
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb[3];
    if (d->mode == TESSEL_MODE_INDEXED) {
      for (int k = 0; k < 3; ++k) rgb[k] = d->color_table[k][i];
    } else if (d->mode == TESSEL_MODE_HALFTONE) {
      rgb[0] = rgb[1] = rgb[2] = i == 0 ? 255 : 0;
    } else {
      // The ramp runs from white at index 0 to black at 255, so the zero bytes used around the
      // image show as white.
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint32_t>(255 - i);
    }
    tessel_format_writer_put_word(&w, 0);
    // Multiplying by 256 puts the value in the high byte, the one the reader keeps.
    for (const uint32_t v : rgb) tessel_format_writer_put_word(&w, v * 256);
  }
  put_patterns(&w);
  if (w.position != kRows) return TESSEL_ERROR_IO;
  // An odd remainder leaves the extra row or column at the bottom or right. A 512 x 512 document
  // centred on 720 x 576 starts at row 104, column 32.
  const int32_t top = centred ? (canvas.rows - d->rows) / 2 : 0;
  const int32_t left = centred ? (canvas.cols - d->cols) / 2 : 0;
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  std::vector<uint8_t> row(1024);
  uint8_t segment[64], packed[66];
  // Bitmaps and grey go through the dither tables to one byte a pixel
  // (bits to 0 white and 255 black, grey through the inverted ramp); indexed
  // rows are their own palette indices.
  const bool convert = d->mode != TESSEL_MODE_INDEXED;
  TesselDitherTables t;
  std::vector<uint8_t> converted;
  int rc = TESSEL_OK;
  if (convert) {
    rc = tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, 8, 8, 0, TESSEL_FORMAT_DITHER_PATTERN);
    if (rc != TESSEL_OK) return rc;
    // Sizes the buffer for a strip of one row, as the loop below converts row by row. Fewer than
    // cols bytes would make the copy into row read past its end.
    const uint64_t n = tessel_dither_tables_buffer_size(&t, tessel_point_make(0, 0), tessel_point_make(1, d->cols));
    if (n < static_cast<uint64_t>(d->cols)) return TESSEL_ERROR_INVALID_ARGUMENT;
    converted.resize(n);
  }
  for (int32_t y = 0; y < 1024 && rc == TESSEL_OK; ++y) {
    const int32_t r = y - top;
    const bool inside = r >= 0 && r < d->rows;
    if (inside) {
      const uint8_t* src = p.data + static_cast<int64_t>(r) * p.stride;
      if (convert) {
        rc = tessel_dither_tables_dither_rect(&t, d, 0, 1, tessel_point_make(r, 0), tessel_point_make(r + 1, d->cols),
                                              converted.data(), converted.size());
        if (rc != TESSEL_OK) break;
        src = converted.data();
      }
      std::fill(row.begin(), row.end(), 0);
      // Cannot overrun the 1024 bytes, since left + cols stays within the canvas width.
      std::memcpy(row.data() + left, src, static_cast<size_t>(d->cols));
    }
    for (int s = 0; s < kSegments && rc == TESSEL_OK; ++s) {
      const int32_t from = 64 * s;
      // With left 32 and 512 columns the image covers columns 32 to 543, so segments 0 to 8
      // overlap it and 9 to 15 are written as empty.
      const bool overlaps = inside && from < left + d->cols && from + 64 > left;
      if (!overlaps) {
        // An empty segment is a fixed two-byte PackBits run: 0xC1 is -63 as a signed byte, which
        // repeats the next byte, 0, 64 times.
        tessel_format_writer_put_long(&w, 2);
        tessel_format_writer_put_byte(&w, 0xC1);
        rc = tessel_format_writer_put_byte(&w, 0);
        continue;
      }
      std::memset(segment, 0, sizeof segment);
      for (int i = 0; i < 64; ++i) {
        const int32_t x = from + i;
        if (x >= left && x < left + d->cols) segment[i] = row[static_cast<size_t>(x)];
      }
      uint64_t n = 0;
      rc = tessel_pack_bits_bytes(segment, 64, packed, sizeof packed, &n);
      // A longer segment would break both the length bound and the reader's limit of 65.
      if (rc == TESSEL_OK && n > 65) rc = TESSEL_ERROR_IO;
      if (rc == TESSEL_OK) rc = tessel_format_writer_put_long(&w, static_cast<uint32_t>(n));
      if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(&w, packed, n);
    }
  }
  if (rc != TESSEL_OK) return rc;
  *written = w.position;
  return TESSEL_OK;
}

uint64_t tessel_pixelpaint_resource_fork_max_encoded_length() { return kPictureBytes + 310; }

// Takes no document. The picture's id, 5000, is one of those the picture resource reader looks
// for.
int tessel_pixelpaint_write_resource_fork_bytes(uint8_t* out, uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  if (!written || !out || capacity < tessel_pixelpaint_resource_fork_max_encoded_length())
    return TESSEL_ERROR_INVALID_ARGUMENT;
  // The thumbnail: a 288 x 288 one-bit picture of a framed checkerboard,
  // padded after its end to the fixed size.
  TesselImageDocument* thumb = nullptr;
  int rc = tessel_image_document_create(288, 288, 1, 1, TESSEL_MODE_HALFTONE, &thumb);
  if (rc != TESSEL_OK) return rc;
  const TesselPlane p = tessel_vmarray_plane8(thumb->channel_arrays[0]);
  for (int32_t r = 0; r < 288; ++r) {
    uint8_t* row = p.data + static_cast<int64_t>(r) * p.stride;
    const bool edge = r < 2 || r >= 286;
    // One row is 36 bytes of 8 pixels. Alternating 0xF0 and 0x0F every eight rows gives checks 4
    // pixels wide and 8 tall; the first and last two rows are solid, and the masks below set the
    // two outermost pixels on each side.
    for (int32_t c = 0; c < 36; ++c) row[c] = edge ? 0xFF : ((r / 8) & 1 ? 0x0F : 0xF0);
    if (!edge) {
      row[0] = static_cast<uint8_t>(row[0] | 0xC0);
      row[35] = static_cast<uint8_t>(row[35] | 0x03);
    }
  }
  std::vector<uint8_t> picture(kPictureBytes, 0);
  uint64_t n = 0;
  // The picture writer is given a buffer of its own stated bound; the result is then copied into
  // the zero-filled block of fixed size.
  const uint64_t cap = tessel_pict_document_max_encoded_length_with_depth(thumb, 1, 0);
  std::vector<uint8_t> scratch(cap);
  rc = tessel_pict_document_write_bytes_with_depth(thumb, 1, 0, scratch.data(), cap, &n);
  // Freed before the result is tested, so the failure path releases it too.
  tessel_image_document_free(thumb);
  if (rc != TESSEL_OK) return rc;
  if (n > kPictureBytes) return TESSEL_ERROR_IO;
  std::memcpy(picture.data(), scratch.data(), n);
  return tessel_write_single_resource_fork_bytes(tessel_four_cc('P', 'I', 'C', 'T'), 5000, 32, picture.data(),
                                                 kPictureBytes, out, capacity, written);
}
