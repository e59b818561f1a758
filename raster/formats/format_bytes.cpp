/*
 * Moves bytes between files, memory and output buffers for image format code, with explicit byte
 * order and a range check ahead of each cursor or writer access. The cursor functions share one
 * pattern: tessel_cursor_can_read proves the range, the bytes are taken, and only then does
 * position advance, so a refused read leaves the cursor where it was. The put functions mirror
 * this with writer_has_room over the caller's buffer. The two row functions at the end copy rows
 * out of plane arrays, borrowing one row at a time and returning it before the next. Stream and
 * memory readers keep no state of their own.
 */
#include "raster/formats/format_bytes.h"

#include <cstring>
#include <limits>

#include "raster/document/vmarray.h"

// ---- stdio stream readers

int tessel_read_u8(std::FILE* stream, uint8_t* out) {
  if (!stream || !out) return 0;
  // Kept as int because fgetc reports EOF outside the byte range; narrowing first would confuse a
  // 0xFF byte with the end of data.
  const int c = std::fgetc(stream);
  if (c == EOF) return 0;
  *out = static_cast<uint8_t>(c);
  return 1;
}

int tessel_read_le16(std::FILE* stream, uint16_t* out) {
  if (!stream || !out) return 0;
  uint8_t b[2];
  // A lone last byte is consumed but gives 0, and out stays untouched.
  if (std::fread(b, 1, 2, stream) != 2) return 0;
  *out = tessel_read_le16_from_bytes(b);
  return 1;
}

int tessel_skip_bytes(std::FILE* stream, int64_t n) {
  if (!stream || n < 0) return 0;
  if (n == 0) return 1;
  // fseek takes a long, which is 32 bits on some platforms, so a larger distance is refused rather
  // than cut by the cast.
  if (n > static_cast<int64_t>(std::numeric_limits<long>::max())) return 0;
  // Seeking past the end of a file can succeed, so 1 does not prove that the skipped bytes exist;
  // the next read shows that.
  return std::fseek(stream, static_cast<long>(n), SEEK_CUR) == 0 ? 1 : 0;
}

// ---- memory readers

uint32_t tessel_fourcc(const char* code) {
  if (!code) return 0;
  uint32_t v = 0;
  // Reads exactly four characters. The cast to uint8_t stops a negative char from sign-extending
  // over the bytes already shifted in.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(code[i]);
  return v;
}

uint32_t tessel_tiff_unpack_bits_sample(const uint8_t* row, uint64_t i, int bits) {
  if (!row || bits <= 0) return 0;
  if (bits == 8) return row[i];
  if (bits > 8) return 0;
  // For bits = 2 and i = 5 the sample starts at bit 10: byte 1, offset 2, shift 8 - 2 - 2 = 4,
  // mask 3.
  const uint64_t bit = i * static_cast<uint64_t>(bits);
  const uint8_t byte = row[bit >> 3];
  const unsigned shift = 8u - static_cast<unsigned>(bit & 7) - static_cast<unsigned>(bits);
  return (byte >> shift) & ((1u << bits) - 1u);
}

// ---- cursor

int tessel_cursor_can_read(const TesselByteCursor* cursor, uint64_t n) {
  // Testing position against size first keeps the subtraction from wrapping, and subtracting
  // avoids the overflow that position + n could have. With n = 0 this holds even at the very end.
  return cursor && cursor->data && cursor->position <= cursor->size && cursor->size - cursor->position >= n;
}

int tessel_cursor_read_u8(TesselByteCursor* cursor, uint8_t* out) {
  if (!out || !tessel_cursor_can_read(cursor, 1)) return TESSEL_ERROR_IO;
  *out = cursor->data[cursor->position++];
  return TESSEL_OK;
}

int tessel_cursor_read_bytes(TesselByteCursor* cursor, void* destination, uint64_t n) {
  if (!destination || !tessel_cursor_can_read(cursor, n)) return TESSEL_ERROR_IO;
  if (n) std::memcpy(destination, cursor->data + cursor->position, n);
  cursor->position += n;
  return TESSEL_OK;
}

int tessel_cursor_skip(TesselByteCursor* cursor, uint64_t n) {
  if (!tessel_cursor_can_read(cursor, n)) return TESSEL_ERROR_IO;
  cursor->position += n;
  return TESSEL_OK;
}

int tessel_cursor_seek(TesselByteCursor* cursor, uint64_t offset) {
  // An offset equal to size is accepted; reads of one or more bytes then fail.
  if (!cursor || offset > cursor->size) return TESSEL_ERROR_IO;
  cursor->position = offset;
  return TESSEL_OK;
}

int tessel_cursor_read_be16(TesselByteCursor* cursor, uint16_t* out) {
  if (!out || !tessel_cursor_can_read(cursor, 2)) return TESSEL_ERROR_IO;
  const uint8_t* p = cursor->data + cursor->position;
  *out = static_cast<uint16_t>((p[0] << 8) | p[1]);
  cursor->position += 2;
  return TESSEL_OK;
}

int tessel_cursor_read_be32(TesselByteCursor* cursor, uint32_t* out) {
  if (!out || !tessel_cursor_can_read(cursor, 4)) return TESSEL_ERROR_IO;
  // Each high byte is widened to unsigned before shifting, since a first byte of 0x80 or more
  // shifted by 24 would overflow a signed int.
  const uint8_t* p = cursor->data + cursor->position;
  *out = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
  cursor->position += 4;
  return TESSEL_OK;
}

int tessel_cursor_read_le16(TesselByteCursor* cursor, uint16_t* out) {
  if (!out || !tessel_cursor_can_read(cursor, 2)) return TESSEL_ERROR_IO;
  *out = tessel_read_le16_from_bytes(cursor->data + cursor->position);
  cursor->position += 2;
  return TESSEL_OK;
}

// ---- format writer

namespace {

// The writer's counterpart of tessel_cursor_can_read, with the same wrap-free order of tests.
bool writer_has_room(const TesselFormatWriter* w, uint64_t n) {
  return w && w->data && w->position <= w->capacity && w->capacity - w->position >= n;
}

}  // namespace

int tessel_format_writer_put_bytes(TesselFormatWriter* writer, const void* source, uint64_t n) {
  // An empty put succeeds before any pointer is looked at, so even a null source or writer is
  // accepted here.
  if (n == 0) return TESSEL_OK;
  if (!source || !writer_has_room(writer, n)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memcpy(writer->data + writer->position, source, n);
  writer->position += n;
  return TESSEL_OK;
}

int tessel_format_writer_put_byte(TesselFormatWriter* writer, uint32_t value) {
  if (!writer_has_room(writer, 1)) return TESSEL_ERROR_INVALID_ARGUMENT;
  writer->data[writer->position++] = static_cast<uint8_t>(value);
  return TESSEL_OK;
}

int tessel_format_writer_put_word(TesselFormatWriter* writer, uint32_t value) {
  if (!writer_has_room(writer, 2)) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint8_t* p = writer->data + writer->position;
  // 0x1234 is stored as 34 12 when little_endian is set, otherwise as 12 34.
  if (writer->little_endian) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
  } else {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
  }
  writer->position += 2;
  return TESSEL_OK;
}

int tessel_format_writer_put_long(TesselFormatWriter* writer, uint32_t value) {
  if (!writer_has_room(writer, 4)) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint8_t* p = writer->data + writer->position;
  for (int i = 0; i < 4; ++i) {
    // Byte 0 takes shift 0 in little-endian order and shift 24 in big-endian order.
    const int shift = writer->little_endian ? 8 * i : 8 * (3 - i);
    p[i] = static_cast<uint8_t>(value >> shift);
  }
  writer->position += 4;
  return TESSEL_OK;
}

int tessel_format_writer_put_zeros(TesselFormatWriter* writer, uint64_t n) {
  if (n == 0) return TESSEL_OK;
  if (!writer_has_room(writer, n)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memset(writer->data + writer->position, 0, n);
  writer->position += n;
  return TESSEL_OK;
}

int tessel_format_writer_put_raw_rows(TesselFormatWriter* writer, const TesselVMArray* plane, int64_t row_bytes,
                                      int64_t first, int64_t count) {
  if (!writer || !writer->data || !plane || row_bytes < 0 || first < 0 || count < 0)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  // row_bytes may be less than the plane's own row length, which drops the tail of each row.
  if (first + count > plane->rows || row_bytes > plane->row_bytes) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t total = 0;
  // Room for all rows is proved before the first copy, so the loop needs no further capacity
  // check.
  if (!tessel_core_mul_size(static_cast<uint64_t>(row_bytes), static_cast<uint64_t>(count), &total) ||
      !writer_has_room(writer, total))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* array = const_cast<TesselVMArray*>(plane);
  for (int64_t r = first; r < first + count; ++r) {
    const int32_t row = static_cast<int32_t>(r);
    const uint8_t* p = tessel_vmarray_need_ptr(array, row, row);
    if (!p) return TESSEL_ERROR_INVALID_ARGUMENT;  // rows already appended stay appended
    std::memcpy(writer->data + writer->position, p, static_cast<size_t>(row_bytes));
    // The row is handed back only after the copy, as p is not used beyond this point.
    tessel_vmarray_done_with_ptr(array, row, row);
    writer->position += static_cast<uint64_t>(row_bytes);
  }
  return TESSEL_OK;
}

int tessel_format_writer_put_interleaved_rows(TesselFormatWriter* writer, const TesselVMArray* const* planes,
                                              int64_t plane_count, int64_t first, int64_t count) {
  if (!writer || !writer->data || !planes || plane_count < 1 || !planes[0]) return TESSEL_ERROR_INVALID_ARGUMENT;
  // With one plane, interleaving equals a plain copy of full rows; the range checks on first and
  // count then happen in that function.
  if (plane_count == 1) return tessel_format_writer_put_raw_rows(writer, planes[0], planes[0]->row_bytes, first, count);
  if (first < 0 || count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int32_t row_bytes = planes[0]->row_bytes;
  for (int64_t i = 0; i < plane_count; ++i) {
    // Every plane must match plane 0 in row length, because the copy loop reads that many bytes
    // from each.
    if (!planes[i] || planes[i]->row_bytes != row_bytes || first + count > planes[i]->rows)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  uint64_t per_row = 0;
  uint64_t total = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(row_bytes), static_cast<uint64_t>(plane_count), &per_row) ||
      !tessel_core_mul_size(per_row, static_cast<uint64_t>(count), &total) || !writer_has_room(writer, total))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int64_t r = first; r < first + count; ++r) {
    const int32_t row = static_cast<int32_t>(r);
    uint8_t* dst = writer->data + writer->position;
    for (int64_t i = 0; i < plane_count; ++i) {
      auto* array = const_cast<TesselVMArray*>(planes[i]);
      const uint8_t* p = tessel_vmarray_need_ptr(array, row, row);
      if (!p) return TESSEL_ERROR_INVALID_ARGUMENT;
      // With 3 planes, byte 2 of plane 1 lands at 2 * 3 + 1 = 7.
      for (int32_t j = 0; j < row_bytes; ++j) dst[static_cast<int64_t>(j) * plane_count + i] = p[j];
      tessel_vmarray_done_with_ptr(array, row, row);
    }
    // Advances only once all planes have filled the row, so a failed plane leaves position at the
    // start of that row.
    writer->position += per_row;
  }
  return TESSEL_OK;
}
