/*
 * Holds what the readers share: a cap on claimed pixels, the reason for a refusal, and the marks
 * left on a finished document. The cap is one atomic for the whole process, while the refusal text
 * belongs to a thread and must be asked for there. A successful creation does not erase an earlier
 * refusal.
 */
#include "raster/formats/format_support.h"

#include <atomic>
#include <string>

namespace {

std::atomic<uint64_t> g_max_read_pixels{TESSEL_DEFAULT_MAX_READ_PIXELS};
thread_local std::string t_read_refusal;

}  // namespace

uint64_t tessel_max_read_pixels() { return g_max_read_pixels.load(std::memory_order_relaxed); }

void tessel_set_max_read_pixels(uint64_t pixels) {
  g_max_read_pixels.store(pixels == 0 ? TESSEL_DEFAULT_MAX_READ_PIXELS : pixels, std::memory_order_relaxed);
}

int tessel_format_create_read_document(int32_t rows, int32_t cols, int32_t depth, int32_t channels, int32_t mode,
                                       TesselImageDocument** out) {
  if (out) *out = nullptr;
  const uint64_t cap = tessel_max_read_pixels();
  if (rows > 0 && cols > 0) {
    // Widened before multiplying, since 65536 x 65536 would overflow 32 bits.
    const uint64_t pixels = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
    if (pixels > cap) {
      t_read_refusal = "the file claims " + std::to_string(cols) + " x " + std::to_string(rows) + " pixels (" +
                       std::to_string(pixels) + "), above the cap of " + std::to_string(cap);
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  return tessel_image_document_create(rows, cols, depth, channels, mode, out);
}

// The pointer looks into this thread's string, so copy the text before another refusal or a clear.
const char* tessel_read_refusal() { return t_read_refusal.c_str(); }

void tessel_clear_read_refusal() { t_read_refusal.clear(); }

void tessel_format_mark_read(TesselImageDocument* d, int32_t format) {
  if (!d) return;
  d->file_format = format;
  if (format == 0) {
    d->native_file = 1;
  } else {
    d->foreign_file = 1;
  }
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
}
