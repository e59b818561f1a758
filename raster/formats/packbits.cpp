/*
 * Codes and decodes byte runs as packets led by a signed count byte: zero or more announces that
 * many literal bytes plus one, a negative count a single byte to repeat. The encoder measures runs
 * inside chunks of 127 bytes, which keeps its counts clear of -128. Both decoding entry points
 * share one loop that stops as soon as the requested output is full, so a cursor ends where the
 * next row begins.
 */
#include "raster/formats/packbits.h"

#include <cstring>

#include "raster/formats/format_bytes.h"

uint64_t tessel_pack_bits_max_encoded_length(uint64_t n) {
  if (n == 0) return 0;
  // A started chunk can cost one extra header byte: 255 bytes need 255 + 3 = 258.
  const uint64_t extra = n / 127 + (n % 127 != 0);
  uint64_t sum;
  if (__builtin_add_overflow(n, extra, &sum)) return 0;
  return sum;
}

namespace {

// Length of the run of bytes equal to src[at], at most 127 and never past end.
uint64_t run_length(const uint8_t* src, uint64_t at, uint64_t end) {
  const uint64_t limit = at + 127 < end ? at + 127 : end;
  uint64_t i = at + 1;
  while (i < limit && src[i] == src[at]) ++i;
  return i - at;
}

}  // namespace

int tessel_pack_bits_bytes(const uint8_t* source, uint64_t n, uint8_t* destination, uint64_t capacity,
                           uint64_t* written) {
  if (!written) return TESSEL_ERROR_INVALID_ARGUMENT;
  if ((!source && n) || (!destination && capacity)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  if (n == 0) return TESSEL_OK;
  if (capacity < tessel_pack_bits_max_encoded_length(n)) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t out = 0;
  for (uint64_t chunk = 0; chunk < n; chunk += 127) {
    const uint64_t end = chunk + 127 < n ? chunk + 127 : n;
    uint64_t at = chunk;
    while (at < end) {
      uint64_t run = run_length(source, at, end);
      // A run of two saves nothing as a repeat packet and could cost another header by splitting a
      // literal, so it stays in the literal.
      if (run >= 3) {
        if (capacity - out < 2) {
          *written = out;
          return TESSEL_ERROR_INVALID_ARGUMENT;
        }
        // A run of 3 is stored as 254, which reads back as -2 and repeats 1 + 2 = 3 times.
        destination[out++] = static_cast<uint8_t>(257 - run);
        destination[out++] = source[at];
        at += run;
        continue;
      }
      // A literal: gather runs of one or two bytes until a run of three
      // begins or the chunk ends.
      const uint64_t start = at;
      at += run;
      while (at < end) {
        run = run_length(source, at, end);
        if (run >= 3) break;
        at += run;
      }
      const uint64_t len = at - start;
      if (capacity - out < len + 1) {
        *written = out;
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      destination[out++] = static_cast<uint8_t>(len - 1);
      std::memcpy(destination + out, source + start, len);
      out += len;
    }
  }
  *written = out;
  return TESSEL_OK;
}

namespace {

// The shared decoding loop over [src, src + len). Returns -4 on any shortage;
// *used receives the input bytes consumed.
int unpack(const uint8_t* src, uint64_t len, uint8_t* dst, uint64_t n, uint64_t* used) {
  uint64_t in = 0;
  uint64_t out = 0;
  while (out < n) {
    if (in >= len) return TESSEL_ERROR_IO;
    // The byte 0x80 gives -128, which matches neither branch below and is passed over without
    // output.
    const int h = static_cast<int8_t>(src[in++]);
    if (h >= 0) {
      const uint64_t count = static_cast<uint64_t>(h) + 1;
      if (len - in < count || n - out < count) return TESSEL_ERROR_IO;
      std::memcpy(dst + out, src + in, count);
      in += count;
      out += count;
    } else if (h != -128) {
      const uint64_t count = static_cast<uint64_t>(1 - h);
      if (in >= len || n - out < count) return TESSEL_ERROR_IO;
      std::memset(dst + out, src[in++], count);
      out += count;
    }
  }
  *used = in;
  return TESSEL_OK;
}

}  // namespace

int tessel_unpack_bits_cursor(TesselByteCursor* cursor, uint8_t* destination, int64_t n) {
  if (!cursor || !destination || n < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!cursor->data || cursor->position > cursor->size) return TESSEL_ERROR_IO;
  uint64_t used = 0;
  const int rc = unpack(cursor->data + cursor->position, cursor->size - cursor->position, destination,
                        static_cast<uint64_t>(n), &used);
  // The cursor moves only on success; after an error it still stands at the row's start, though
  // the destination may be partly written.
  if (rc != TESSEL_OK) return rc;
  cursor->position += used;
  return TESSEL_OK;
}

int tessel_psd_decode_packbits_row(const uint8_t* source, uint64_t source_length, uint8_t* destination, int64_t n) {
  if (!source || !destination || n <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t used = 0;
  // Source bytes left over once n bytes are produced are not an error.
  return unpack(source, source_length, destination, static_cast<uint64_t>(n), &used);
}
