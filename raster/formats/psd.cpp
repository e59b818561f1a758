/*
 * Decodes the flattened image of a PSD file held in memory into 8-bit planes. The document reader
 * checks the fixed header, steps over three length-prefixed sections to reach the compression
 * word, and measures the image data before it allocates a document. The planes are then filled row
 * by row, channel after channel, and a failure at that stage frees the document again. Offsets are
 * kept in 64 bits and tested against the file size before the bytes behind them are read.
 */
#include "raster/formats/psd.h"

#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"

namespace {

constexpr int32_t kPsdFormat = 0;  // PSD files are read as the engine's own kind

struct Header {
  uint32_t channels, rows, cols, bits, mode;
};

// Gives -1 both for an unknown mode and for too few channels: CMYK with 3 channels is refused,
// while RGB with 4 is accepted and keeps its extra channel.
int engine_mode(const Header& h) {
  switch (h.mode) {
    case 1: return TESSEL_MODE_MONOCHROME;
    case 2: return TESSEL_MODE_INDEXED;
    case 3: return h.channels >= 3 ? TESSEL_MODE_RGB : -1;
    case 4: return h.channels >= 4 ? TESSEL_MODE_CMYK : -1;
    case 7: return h.channels >= 2 ? TESSEL_MODE_MULTICHANNEL : -1;
    default: return -1;
  }
}

// The image data must be there before the planes are allocated: raw planes
// whole, PackBits rows listed inside the file, each at least as long as the
// format's best ratio (2 bytes for 128) allows for a row.
int check_image_data(const uint8_t* file, uint64_t size, uint64_t at, const Header& h) {
  if (!tessel_range_is_inside(at, 2, size)) return TESSEL_ERROR_IO;
  const uint32_t compression = tessel_read_be16_from_bytes(file + at);
  // The caller has already limited bits to 8 or 16, so a sample takes one or two bytes here.
  const uint64_t row_bytes = static_cast<uint64_t>(h.cols) * (h.bits / 8);
  const uint64_t rows = static_cast<uint64_t>(h.rows) * h.channels;
  if (compression == 0) return tessel_range_is_inside(at + 2, rows * row_bytes, size) ? TESSEL_OK : TESSEL_ERROR_IO;
  if (compression != 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!tessel_range_is_inside(at + 2, rows * 2, size)) return TESSEL_ERROR_IO;
  // A row of 300 bytes needs at least (300 + 127) / 128 * 2 = 6 packed bytes. Without this floor a
  // tiny file could claim a huge canvas and have it allocated.
  const uint64_t least = (row_bytes + 127) / 128 * 2;
  uint64_t total = 0;
  for (uint64_t i = 0; i < rows; ++i) {
    const uint64_t n = tessel_read_be16_from_bytes(file + at + 2 + 2 * i);
    if (n < least) return TESSEL_ERROR_IO;
    total += n;
  }
  return tessel_range_is_inside(at + 2 + rows * 2, total, size) ? TESSEL_OK : TESSEL_ERROR_IO;
}

}  // namespace

// Row lengths come first for the whole image, then the rows themselves, one complete channel after
// another. On failure the planes may be partly filled; the document stays the caller's to free.
int tessel_psd_read_image_data(const uint8_t* file, uint64_t size, uint64_t at, int bits, TesselImageDocument* d) {
  if (!file || !d) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (bits != 8 && bits != 16) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!tessel_range_is_inside(at, 2, size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int c = 0; c < d->channels; ++c) {
    const TesselVMArray* a = d->channel_arrays[c];
    // One byte per sample is enough even for a 16-bit source, because the planes receive 8-bit
    // values.
    if (!a || !a->data || a->row_bytes < d->cols) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const uint32_t compression = tessel_read_be16_from_bytes(file + at);
  if (compression > 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t bytes_per = static_cast<uint64_t>(bits / 8);
  const uint64_t row_bytes = static_cast<uint64_t>(d->cols) * bytes_per;
  const uint64_t rows = static_cast<uint64_t>(d->rows) * static_cast<uint64_t>(d->channels);
  uint8_t* wide = nullptr;
  // A 16-bit row is twice as wide as a plane row, so it is unpacked into this scratch row first
  // and then narrowed.
  if (bits == 16) {
    wide = static_cast<uint8_t*>(tessel_format_alloc(row_bytes));
    if (!wide) return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  uint64_t data_at = at + 2;
  if (compression == 1) {
    if (!tessel_range_is_inside(data_at, rows * 2, size)) {
      tessel_format_free(wide);
      return TESSEL_ERROR_IO;
    }
    data_at += rows * 2;
  } else if (!tessel_range_is_inside(data_at, rows * row_bytes, size)) {
    tessel_format_free(wide);
    return TESSEL_ERROR_IO;
  }
  int rc = TESSEL_OK;
  for (int32_t c = 0; rc == TESSEL_OK && c < d->channels; ++c) {
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[c]);
    for (int32_t r = 0; rc == TESSEL_OK && r < d->rows; ++r) {
      uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
      uint8_t* target = bits == 16 ? wide : dst;
      if (compression == 1) {
        // The length table runs through the channels in order: with 100 rows, row 5 of channel 2
        // uses entry 205.
        const uint64_t index = static_cast<uint64_t>(c) * d->rows + r;
        const uint64_t n = tessel_read_be16_from_bytes(file + at + 2 + 2 * index);
        if (!tessel_range_is_inside(data_at, n, size)) {
          rc = TESSEL_ERROR_IO;
          break;
        }
        // A packed row of zero bytes cannot yield pixels and counts as damage.
        rc = n ? tessel_psd_decode_packbits_row(file + data_at, n, target, static_cast<int64_t>(row_bytes))
               : TESSEL_ERROR_IO;
        if (rc == TESSEL_ERROR_INVALID_ARGUMENT) rc = TESSEL_ERROR_IO;
        // The next row starts where the table says, not where the decoder stopped.
        data_at += n;
      } else {
        std::memcpy(target, file + data_at, row_bytes);
        data_at += row_bytes;
      }
      // 16-bit samples keep their high byte.
      if (rc == TESSEL_OK && bits == 16)
        for (int32_t k = 0; k < d->cols; ++k) dst[k] = wide[2 * k];
    }
  }
  tessel_format_free(wide);
  return rc;
}

int tessel_read_psd_document_from_bytes(const uint8_t* file, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!file || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  // 30 bytes cover the 26-byte header and the first section's length word. The signature is the
  // ASCII text 8BPS.
  if (size < 30 || tessel_read_be32_from_bytes(file) != 0x38425053u || tessel_read_be16_from_bytes(file + 4) != 1)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const Header h{tessel_read_be16_from_bytes(file + 12), tessel_read_be32_from_bytes(file + 14),
                 tessel_read_be32_from_bytes(file + 18), tessel_read_be16_from_bytes(file + 22),
                 tessel_read_be16_from_bytes(file + 24)};
  // These limits keep the later casts to int32_t exact and the size products far below 64 bits.
  if (h.channels < 1 || h.channels > 16 || h.rows < 1 || h.rows > 32767 || h.cols < 1 || h.cols > 32767 ||
      (h.bits != 8 && h.bits != 16))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const int mode = engine_mode(h);
  if (mode < 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;

  // Colour-mode data, image resources, layer and mask information: three
  // sections, each a length word and that many bytes.
  uint64_t at = 26;
  uint64_t color_data_at = 0;
  uint64_t color_data_len = 0;
  // After the third round, at stands on the compression word. Only the first section's place is
  // remembered, for the colour table.
  for (int section = 0; section < 3; ++section) {
    if (!tessel_range_is_inside(at, 4, size)) return TESSEL_ERROR_IO;
    const uint64_t len = tessel_read_be32_from_bytes(file + at);
    if (!tessel_range_is_inside(at + 4, len, size)) return TESSEL_ERROR_IO;
    if (section == 0) {
      color_data_at = at + 4;
      color_data_len = len;
    }
    at += 4 + len;
  }
  // 768 bytes are 256 entries of three components; the copy into the document below relies on this
  // test.
  if (mode == TESSEL_MODE_INDEXED && color_data_len < 768) return TESSEL_ERROR_IO;
  int rc = check_image_data(file, size, at, h);
  if (rc != TESSEL_OK) return rc;

  TesselImageDocument* doc = nullptr;
  rc = tessel_format_create_read_document(static_cast<int32_t>(h.rows), static_cast<int32_t>(h.cols), 8,
                                    static_cast<int32_t>(h.channels), mode, &doc);
  if (rc != TESSEL_OK) return rc;
  if (mode == TESSEL_MODE_INDEXED) std::memcpy(doc->color_table, file + color_data_at, 768);
  rc = tessel_psd_read_image_data(file, size, at, static_cast<int>(h.bits), doc);
  if (rc == TESSEL_ERROR_INVALID_ARGUMENT) rc = TESSEL_ERROR_IO;  // the file's damage, not the caller's
  if (rc != TESSEL_OK) {
    tessel_image_document_free(doc);
    return rc;
  }
  tessel_format_mark_read(doc, kPsdFormat);
  *out = doc;
  return TESSEL_OK;
}

int tessel_read_psd_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  // The file buffer can be released afterwards because the document holds copies of the samples
  // and the colour table.
  const int result = tessel_read_psd_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}
