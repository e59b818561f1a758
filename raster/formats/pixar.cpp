/*
 * Reads tiled Pixar pictures into planar 8-bit documents and writes documents back as one dumped
 * tile. The reader checks the header, creates the document, then walks the tile table row by row;
 * each tile's rows pass through one reused buffer, decoded or copied, and are spread from there
 * over the channel planes. Blocks in encoded tiles are counted from position 0 of the cursor's
 * data, so the row decoder is given a cursor over the whole file and not over one tile. The writer
 * takes its exact size from the length function, where zero means the document cannot be written.
 */
#include "raster/formats/pixar.h"

#include <algorithm>
#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"

namespace {

constexpr uint32_t kMagic = 59520;
constexpr uint64_t kHeader = 512;
constexpr uint64_t kBlock = 1024;

// Bits above the low four are ignored, so the result is 0 to 4 and fits the reader's array of four
// planes. A mask of 14 (binary 1110) gives 3.
int channel_count(uint32_t mask) {
  int n = 0;
  for (int b = 0; b < 4; ++b) n += (mask >> b) & 1;
  return n;
}

// A 12-bit sample to 8 bits: values with bit 11 set are out of gamut, very
// bright below 0xC00 and negative from there on.
uint8_t narrow_12bit(uint32_t v) {
  if (v & 0x800) return ((v >> 8) & 0xF) < 12 ? 255 : 0;
  // Dropping three of the eleven in-range bits maps 0x400 to 128 and 0x7FF to 255.
  return static_cast<uint8_t>((v >> 3) & 0xFF);
}

// The can-write test, the length and the writer all take their plane count from here, so they
// cannot disagree about how many planes are checked, sized and written.
int32_t written_channels(const TesselImageDocument* d) {
  if (d->mode == TESSEL_MODE_RGB) return d->channels < 4 ? d->channels : 4;
  return 1;
}

// Run counts are as wide as a sample and hold the number of copies less one; the caller adds the
// one.
int read_count(TesselByteCursor* c, int sample_size, uint32_t* out) {
  if (sample_size == 1) {
    uint8_t b = 0;
    const int rc = tessel_cursor_read_u8(c, &b);
    *out = b;
    return rc;
  }
  uint16_t w = 0;
  const int rc = tessel_cursor_read_le16(c, &w);
  *out = w;
  return rc;
}

// Appends count copies of the pixel at row + at; -4 past the row's end.
int repeat_pixel(uint8_t* row, uint64_t row_size, uint64_t* at, const uint8_t* pixel, int p, uint64_t count) {
  // Dividing the space left, rather than multiplying count by p, keeps the comparison free of
  // overflow.
  if (count > (row_size - *at) / static_cast<uint64_t>(p)) return TESSEL_ERROR_IO;
  for (uint64_t i = 0; i < count; ++i, *at += static_cast<uint64_t>(p)) std::memcpy(row + *at, pixel, p);
  return TESSEL_OK;
}

}  // namespace

// Reads packets until the row is exactly full. The cursor stays behind the last packet, which is
// where the tile's next row begins.
int tessel_pixar_decode_row(TesselByteCursor* c, uint8_t* row, uint64_t row_size, int s, int p, uint64_t block) {
  if (!c || !row || row_size == 0 || s < 1 || p < s || block < 1 || p > 64) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t at = 0;
  uint8_t pixel[64];
  while (at < row_size) {
    // A two-byte packet header may not straddle a block, so a lone last byte is padding: with
    // 1024-byte blocks, position 2047 moves on to 2048.
    if (c->position % block == block - 1 && tessel_cursor_skip(c, 1) != TESSEL_OK) return TESSEL_ERROR_IO;
    uint16_t h = 0;
    if (tessel_cursor_read_le16(c, &h) != TESSEL_OK) return TESSEL_ERROR_IO;
    // The low 12 bits store a count less one, giving 1 to 4096, and the top four the operation:
    // 0x2004 is operation 2 with five runs.
    const uint64_t n = (h & 4095u) + 1;
    const uint32_t op = h >> 12;
    int rc = TESSEL_OK;
    switch (op) {
      case 0: {
        // Rounds up to the next block start and stays put when already on one: position 1500 with
        // 1024-byte blocks goes to 2048. No pixels are added, so the row carries on in the new
        // block.
        const uint64_t next = (c->position + block - 1) / block * block;
        rc = next <= c->size ? tessel_cursor_seek(c, next) : TESSEL_ERROR_IO;
        break;
      }
      case 1:
        // Here n counts pixels that are read straight into the row, so the room must be checked
        // before the read.
        if (n > (row_size - at) / static_cast<uint64_t>(p)) return TESSEL_ERROR_IO;
        rc = tessel_cursor_read_bytes(c, row + at, n * static_cast<uint64_t>(p));
        at += n * static_cast<uint64_t>(p);
        break;
      case 2:
        // Here n counts runs, not pixels, so the room left can only be checked run by run, in
        // repeat_pixel.
        for (uint64_t i = 0; i < n && rc == TESSEL_OK; ++i) {
          uint32_t count = 0;
          rc = read_count(c, s, &count);
          if (rc == TESSEL_OK) rc = tessel_cursor_read_bytes(c, pixel, static_cast<uint64_t>(p));
          if (rc == TESSEL_OK) rc = repeat_pixel(row, row_size, &at, pixel, p, uint64_t{count} + 1);
        }
        break;
      case 3:
      case 4: {
        // The pixel's last sample is read once and shared by the whole packet; each entry supplies
        // only the p - s bytes before it. Operation 4 reads a run count for each entry, while
        // operation 3 leaves count at 0 and so appends one copy.
        uint8_t sample[2] = {0, 0};
        rc = tessel_cursor_read_bytes(c, sample, static_cast<uint64_t>(s));
        for (uint64_t i = 0; i < n && rc == TESSEL_OK; ++i) {
          uint32_t count = 0;
          if (op == 4) rc = read_count(c, s, &count);
          if (rc == TESSEL_OK) rc = tessel_cursor_read_bytes(c, pixel, static_cast<uint64_t>(p - s));
          std::memcpy(pixel + (p - s), sample, static_cast<size_t>(s));
          if (rc == TESSEL_OK) rc = repeat_pixel(row, row_size, &at, pixel, p, uint64_t{count} + 1);
        }
        break;
      }
      default: return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    }
    if (rc != TESSEL_OK) return TESSEL_ERROR_IO;
  }
  return at == row_size ? TESSEL_OK : TESSEL_ERROR_IO;
}

int tessel_read_pixar_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The size test has to come first: the magic and the fields below are read straight from the 512
  // header bytes.
  if (size < kHeader || tessel_read_le32_from_bytes(data) != kMagic) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const int32_t rows = static_cast<int16_t>(tessel_read_le16_from_bytes(data + 416));
  const int32_t cols = static_cast<int16_t>(tessel_read_le16_from_bytes(data + 418));
  const uint32_t tile_h = tessel_read_le16_from_bytes(data + 420);
  const uint32_t tile_w = tessel_read_le16_from_bytes(data + 422);
  const int channels = channel_count(tessel_read_le16_from_bytes(data + 424));
  const uint32_t storage = tessel_read_le16_from_bytes(data + 426);
  const uint32_t block = tessel_read_le16_from_bytes(data + 428);
  if (rows <= 0 || cols <= 0 || tile_h == 0 || tile_w == 0 || channels == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (storage > 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Kinds 0 and 1 are packet encoded, 2 and 3 dumped; the odd kinds use two bytes a sample. The
  // block size matters to encoded tiles only.
  const bool encoded = storage < 2;
  if (encoded && block == 0) return TESSEL_ERROR_IO;
  const int32_t mode = channels == 1 ? TESSEL_MODE_MONOCHROME : channels == 2 ? TESSEL_MODE_MULTICHANNEL : TESSEL_MODE_RGB;
  TesselImageDocument* d = nullptr;
  int rc = tessel_format_create_read_document(rows, cols, 8, channels, mode, &d);
  if (rc != TESSEL_OK) return rc;
  const int s = (storage == 1 || storage == 3) ? 2 : 1;
  const int p = s * channels;
  const uint64_t row_size = uint64_t{tile_w} * static_cast<uint64_t>(p);
  auto* row = static_cast<uint8_t*>(tessel_format_alloc(row_size));
  if (!row) {
    tessel_image_document_free(d);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  TesselPlane planes[4];
  for (int j = 0; j < channels; ++j) planes[j] = tessel_vmarray_plane8(d->channel_arrays[j]);
  // Rounding up counts partial tiles: 1000 columns in tiles 512 wide make 2 tiles, the second
  // giving 488 columns.
  const uint64_t tile_rows = (static_cast<uint64_t>(rows) + tile_h - 1) / tile_h;
  const uint64_t tile_cols = (static_cast<uint64_t>(cols) + tile_w - 1) / tile_w;
  for (uint64_t i = 0; i < tile_rows && rc == TESSEL_OK; ++i) {
    for (uint64_t k = 0; k < tile_cols && rc == TESSEL_OK; ++k) {
      // Table entries are eight bytes apart, but only the first four, the tile's offset, are read.
      const uint64_t entry = kHeader + (i * tile_cols + k) * 8;
      if (!tessel_range_is_inside(entry, 4, size)) {
        rc = TESSEL_ERROR_IO;
        break;
      }
      const uint64_t offset = tessel_read_le32_from_bytes(data + entry);
      if (offset >= size) {
        rc = TESSEL_ERROR_IO;
        break;
      }
      TesselByteCursor cursor{data, size, offset};
      const uint64_t first_col = k * tile_w;
      const uint64_t take = std::min<uint64_t>(tile_w, static_cast<uint64_t>(cols) - first_col);
      for (uint64_t y = 0; y < tile_h && rc == TESSEL_OK; ++y) {
        rc = encoded ? tessel_pixar_decode_row(&cursor, row, row_size, s, p, block)
                     : tessel_cursor_read_bytes(&cursor, row, row_size);
        const uint64_t doc_row = i * tile_h + y;
        // Tile rows below the document are still decoded, so data that ends inside them is an
        // error; only the copy is skipped.
        if (rc != TESSEL_OK || doc_row >= static_cast<uint64_t>(rows)) continue;
        for (int j = 0; j < channels; ++j) {
          uint8_t* dst = planes[j].data + static_cast<int64_t>(doc_row) * planes[j].stride + first_col;
          const uint8_t* src = row + j * s;
          for (uint64_t x = 0; x < take; ++x, src += p)
            dst[x] = s == 1 ? src[0] : narrow_12bit(tessel_read_le16_from_bytes(src));
        }
      }
    }
  }
  tessel_format_free(row);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_pixar_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_pixar_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}

int tessel_pixar_document_can_write(const TesselImageDocument* d) {
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8) return 0;
  if (d->mode != TESSEL_MODE_MONOCHROME && d->mode != TESSEL_MODE_MULTICHANNEL &&
      !(d->mode == TESSEL_MODE_RGB && d->channels >= 3))
    return 0;
  // The writer takes cols bytes from each row of these planes, so each must be at least that
  // large.
  for (int32_t j = 0; j < written_channels(d); ++j) {
    const TesselVMArray* a = d->channel_arrays[j];
    if (!a || !a->data || a->rows != d->rows || a->row_bytes < d->cols || a->row_stride < d->cols) return 0;
  }
  return 1;
}

uint64_t tessel_pixar_document_max_encoded_length(const TesselImageDocument* d) {
  if (!tessel_pixar_document_can_write(d)) return 0;
  const uint64_t pixels = static_cast<uint64_t>(written_channels(d)) * static_cast<uint64_t>(d->rows) *
                          static_cast<uint64_t>(d->cols);
  // The tile's byte length is written as a 32-bit value.
  if (pixels >= (uint64_t{1} << 32)) return 0;
  // Header and tile table fill the first block and the pixels are rounded up to whole blocks: 100
  // x 100 grey needs 1024 + 10240 = 11264 bytes.
  return kBlock + (pixels + kBlock - 1) / kBlock * kBlock;
}

int tessel_pixar_document_write_bytes(const TesselImageDocument* d, uint8_t* out, uint64_t capacity,
                                      uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_pixar_document_max_encoded_length(d);
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int32_t n = written_channels(d);
  TesselFormatWriter w{out, capacity, 0, 1};
  tessel_format_writer_put_long(&w, kMagic);
  tessel_format_writer_put_word(&w, 1);
  tessel_format_writer_put_zeros(&w, 410);
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->rows));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->cols));
  // The tile repeats the image's size, so the table needs a single entry.
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->rows));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(d->cols));
  tessel_format_writer_put_word(&w, n == 1 ? 8 : n == 3 ? 14 : 15);
  tessel_format_writer_put_word(&w, 2);
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(kBlock));
  tessel_format_writer_put_zeros(&w, 82);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(kBlock));
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(static_cast<uint64_t>(n) * d->rows * d->cols));
  // Fills up to 1024, the tile offset just written; the pixels must start there.
  tessel_format_writer_put_zeros(&w, kBlock - w.position);
  const TesselVMArray* planes[4] = {};
  for (int32_t j = 0; j < n; ++j) planes[j] = d->channel_arrays[j];
  int rc = TESSEL_OK;
  if (n == 1) {
    rc = tessel_format_writer_put_raw_rows(&w, planes[0], d->cols, 0, d->rows);
  } else {
    rc = tessel_format_writer_put_interleaved_rows(&w, planes, n, 0, d->rows);
  }
  if (rc != TESSEL_OK) return rc;
  rc = tessel_format_writer_put_zeros(&w, need - w.position);
  if (rc != TESSEL_OK) return rc;
  *written = w.position;
  return TESSEL_OK;
}
