#pragma once
// Byte-level building blocks of the historical image formats: stdio stream
// readers, little-endian readers over memory, a read cursor that never reads
// past its end, and an output writer that never writes past its capacity.
//
// Readers load a whole file into memory once and parse it with the cursor;
// writers ask their format for a maximum encoded length, allocate one buffer
// of that size and fill it through a TesselFormatWriter.
#include <cstdint>
#include <cstdio>

#include "raster/document/conventions.h"
#include "raster/document/format_services.h"

struct TesselVMArray;

// A read position over borrowed bytes. position may equal size; no cursor
// function reads at or beyond size.
struct TesselByteCursor {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

// An append position in a caller-owned output buffer. little_endian 0 writes
// words and longs most significant byte first, 1 least significant first.
// A refused put writes nothing and leaves position unchanged.
struct TesselFormatWriter {
  uint8_t* data;
  uint64_t capacity;
  uint64_t position;
  uint8_t little_endian;
};

// ---- stdio stream readers (truth values: 1 read, 0 null argument or end of data)

int tessel_read_u8(std::FILE* stream, uint8_t* out);
int tessel_read_le16(std::FILE* stream, uint16_t* out);
// 1 when n is not negative and seeking n bytes forward succeeds.
int tessel_skip_bytes(std::FILE* stream, int64_t n);

// ---- memory readers (no bounds check: prove the range with tessel_range_is_inside first)

inline uint16_t tessel_read_le16_from_bytes(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t tessel_read_le32_from_bytes(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The big-endian value of a four-character code ("PICT" -> 0x50494354);
// 0 for null. tessel_four_cc is the compile-time form.
uint32_t tessel_fourcc(const char* code);

// Sample i of a packed row of b-bit samples, most significant bit first.
// b = 8 gives byte i; b <= 0 gives 0.
uint32_t tessel_tiff_unpack_bits_sample(const uint8_t* row, uint64_t i, int bits);

// ---- cursor (every refusal, null arguments included, is -4)

int tessel_cursor_can_read(const TesselByteCursor* cursor, uint64_t n);
int tessel_cursor_read_u8(TesselByteCursor* cursor, uint8_t* out);
int tessel_cursor_read_bytes(TesselByteCursor* cursor, void* destination, uint64_t n);
int tessel_cursor_skip(TesselByteCursor* cursor, uint64_t n);
int tessel_cursor_seek(TesselByteCursor* cursor, uint64_t offset);
int tessel_cursor_read_be16(TesselByteCursor* cursor, uint16_t* out);
int tessel_cursor_read_be32(TesselByteCursor* cursor, uint32_t* out);
int tessel_cursor_read_le16(TesselByteCursor* cursor, uint16_t* out);

// ---- format writer (0, or -1 for a null writer or data, a bad argument or too little room)

int tessel_format_writer_put_bytes(TesselFormatWriter* writer, const void* source, uint64_t n);
int tessel_format_writer_put_byte(TesselFormatWriter* writer, uint32_t value);
int tessel_format_writer_put_word(TesselFormatWriter* writer, uint32_t value);
int tessel_format_writer_put_long(TesselFormatWriter* writer, uint32_t value);
int tessel_format_writer_put_zeros(TesselFormatWriter* writer, uint64_t n);
// The first row_bytes bytes of rows first .. first + count - 1 of a plane.
int tessel_format_writer_put_raw_rows(TesselFormatWriter* writer, const TesselVMArray* plane, int64_t row_bytes,
                                      int64_t first, int64_t count);
// Rows of several planes of equal row bytes, pixel-interleaved: for each row,
// for each byte index j, byte j of plane 0, plane 1, ... plane count - 1.
int tessel_format_writer_put_interleaved_rows(TesselFormatWriter* writer, const TesselVMArray* const* planes,
                                              int64_t plane_count, int64_t first, int64_t count);
