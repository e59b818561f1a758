/*
 * Reads and writes bare 8-bit samples, either plane after plane or pixel-interleaved. Such data
 * does not describe itself, so reading depends on the caller's options, which are range-checked,
 * turned into a byte count and compared with the file's length before a document is allocated.
 * Writing starts from the document instead: the writability test feeds the byte count, and a count
 * of 0 makes the writer refuse.
 */
#include "raster/formats/raw.h"

#include <cstdio>
#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_support.h"
#include "raster/formats/read_options.h"

namespace {

constexpr int kRawFormat = 9;  // the historical format number of raw files

}  // namespace

int tessel_read_raw_document(const char* path, const TesselReadOptions* o, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !o || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (o->rows <= 0 || o->cols <= 0 || o->channels < 1 || o->channels > 16 || o->header_bytes < 0 || o->mode < 0 ||
      o->mode > 7)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t plane_bytes = 0;
  uint64_t data_bytes = 0;
  // Two positive 32-bit sizes multiply within 64 bits, but sixteen channels of them may not, so
  // the products are checked.
  if (!tessel_core_mul_size(static_cast<uint64_t>(o->rows), static_cast<uint64_t>(o->cols), &plane_bytes) ||
      !tessel_core_mul_size(plane_bytes, static_cast<uint64_t>(o->channels), &data_bytes))
    return TESSEL_ERROR_INVALID_ARGUMENT;

  std::FILE* f = std::fopen(path, "rb");
  if (!f) return TESSEL_ERROR_IO;
  // The options claim a size; a file too short for it is refused before
  // the document is allocated.
  int rc = TESSEL_OK;
  if (std::fseek(f, 0, SEEK_END) != 0) rc = TESSEL_ERROR_IO;
  const long end = rc == TESSEL_OK ? std::ftell(f) : -1;
  // A negative end stands for a failed seek or tell. A longer file is accepted and its tail
  // ignored: a 128-byte header with 10 x 10 x 3 samples needs at least 428 bytes.
  if (end < 0 || static_cast<uint64_t>(end) < static_cast<uint64_t>(o->header_bytes) + data_bytes ||
      std::fseek(f, 0, SEEK_SET) != 0)
    rc = TESSEL_ERROR_IO;
  TesselImageDocument* doc = nullptr;
  if (rc == TESSEL_OK) rc = tessel_format_create_read_document(o->rows, o->cols, 8, o->channels, o->mode, &doc);
  // Both branches below read onwards from here, so the position must be on the first sample.
  if (rc == TESSEL_OK && !tessel_skip_bytes(f, o->header_bytes)) rc = TESSEL_ERROR_IO;

  const size_t cols = static_cast<size_t>(o->cols);
  const int channels = o->channels;
  if (rc == TESSEL_OK && o->interleaved == 1) {
    const size_t row_bytes = cols * static_cast<size_t>(channels);
    auto* buf = static_cast<uint8_t*>(tessel_format_alloc(row_bytes));
    if (!buf) rc = TESSEL_ERROR_ALLOCATION_FAILED;
    // Sixteen slots match the channel limit tested above. The planes are looked up once, before
    // the rows, since each row is spread over all of them.
    TesselPlane planes[16] = {};
    for (int j = 0; rc == TESSEL_OK && j < channels; ++j) {
      planes[j] = tessel_vmarray_plane8(doc->channel_arrays[j]);
      if (!planes[j].data) rc = TESSEL_ERROR_INVALID_ARGUMENT;
    }
    for (int32_t r = 0; rc == TESSEL_OK && r < o->rows; ++r) {
      if (std::fread(buf, 1, row_bytes, f) != row_bytes) {
        rc = TESSEL_ERROR_IO;
        break;
      }
      for (int j = 0; j < channels; ++j) {
        uint8_t* dst = planes[j].data + static_cast<int64_t>(r) * planes[j].stride;
        // Samples of channel j lie channels bytes apart: with three channels, pixel 2 of channel 1
        // is at offset 1 + 2 * 3 = 7.
        const uint8_t* src = buf + j;
        for (size_t k = 0; k < cols; ++k) dst[k] = src[k * static_cast<size_t>(channels)];
      }
    }
    tessel_format_free(buf);
  } else if (rc == TESSEL_OK) {
    for (int j = 0; rc == TESSEL_OK && j < channels; ++j) {
      const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[j]);
      if (!p.data) rc = TESSEL_ERROR_INVALID_ARGUMENT;
      // Rows are read one at a time because a plane's stride may differ from its width.
      for (int32_t r = 0; rc == TESSEL_OK && r < o->rows; ++r)
        if (std::fread(p.data + static_cast<int64_t>(r) * p.stride, 1, cols, f) != cols) rc = TESSEL_ERROR_IO;
    }
  }
  std::fclose(f);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(doc);
    return rc;
  }
  tessel_format_mark_read(doc, kRawFormat);
  *out = doc;
  return TESSEL_OK;
}

// The byte count and the writer depend on this test: each plane must match the document's size
// exactly, or rows would be read beyond a plane.
int tessel_raw_document_can_write(const TesselImageDocument* doc) {
  if (!doc || doc->depth != 8 || !tessel_image_document_valid_size(doc)) return 0;
  if (doc->channels < 1 || doc->channels > 16) return 0;
  for (int i = 0; i < doc->channels; ++i) {
    const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[i]);
    if (!p.data || p.height != doc->rows || p.width != doc->cols) return 0;
  }
  return 1;
}

// A result of 0 means the document cannot be written, not that the file would be empty.
uint64_t tessel_raw_document_data_fork_byte_count(const TesselImageDocument* doc, int64_t header_bytes) {
  if (header_bytes < 0 || !tessel_raw_document_can_write(doc)) return 0;
  uint64_t plane = 0;
  uint64_t all = 0;
  uint64_t total = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(doc->rows), static_cast<uint64_t>(doc->cols), &plane) ||
      !tessel_core_mul_size(plane, static_cast<uint64_t>(doc->channels), &all) ||
      __builtin_add_overflow(all, static_cast<uint64_t>(header_bytes), &total))
    return 0;
  return total;
}

int tessel_raw_document_write_bytes(const TesselImageDocument* doc, int64_t header_bytes, int interleaved,
                                    uint8_t* out, uint64_t capacity, uint64_t* written) {
  if (!written || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  // A null document, a negative header size and an overflow all arrive here as 0.
  const uint64_t need = tessel_raw_document_data_fork_byte_count(doc, header_bytes);
  if (need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, capacity, 0, 0};
  // The header is only reserved as zero bytes; no content is put in it.
  int rc = tessel_format_writer_put_zeros(&w, static_cast<uint64_t>(header_bytes));
  if (rc == TESSEL_OK && (interleaved & 1)) {
    rc = tessel_format_writer_put_interleaved_rows(&w, doc->channel_arrays, doc->channels, 0, doc->rows);
  } else {
    for (int i = 0; rc == TESSEL_OK && i < doc->channels; ++i)
      rc = tessel_format_writer_put_raw_rows(&w, doc->channel_arrays[i], doc->cols, 0, doc->rows);
  }
  // On failure written stays 0, although part of the output may already be filled.
  if (rc != TESSEL_OK) return rc;
  *written = w.position;
  return TESSEL_OK;
}
