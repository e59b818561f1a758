/*
 * Reads PICT pictures into image documents and writes documents back as pictures or as resource
 * forks holding one. Reading walks the opcode stream with one cursor; the pixel opcodes hand it to
 * a parser that creates the document on first use, and later pixel operations paint into the same
 * document. Writing first settles depth, palette, row size and picture version in a layout, which
 * the checking, sizing and writing functions rebuild from the same arguments so that their answers
 * agree. The fork functions render the picture into memory and add colour resources where it has a
 * palette.
 */
#include "raster/formats/pict.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/colour/dither_tables.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/packbits.h"
#include "raster/formats/resource_fork.h"

namespace {

constexpr uint64_t kFileHeader = 512;

// Corners are signed 16-bit values, so a difference can be negative or reach 65535; test it before
// using it as a size.
int32_t width_of(const TesselPictRect& r) { return r.right - r.left; }
int32_t height_of(const TesselPictRect& r) { return r.bottom - r.top; }

int read_u16(TesselByteCursor* c, uint32_t* out) {
  uint16_t v = 0;
  const int rc = tessel_cursor_read_be16(c, &v);
  *out = v;
  return rc;
}

int read_u32(TesselByteCursor* c, uint32_t* out) { return tessel_cursor_read_be32(c, out); }

// A region: its 16-bit size (at least 2) and the rest skipped.
int skip_region(TesselByteCursor* c) {
  uint32_t size = 0;
  if (read_u16(c, &size) != TESSEL_OK) return TESSEL_ERROR_IO;
  // The size counts its own two bytes, so 10 means eight more to skip; a value below 2 would make
  // the subtraction wrap.
  if (size < 2) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return tessel_cursor_skip(c, size - 2);
}

// The picture's colour table of an indexed pixel map.
struct PictPalette {
  // Reds, then greens, then blues, the layout parse_copybits copies whole into the document's
  // colour table.
  uint8_t rgb[3][256];
  bool present = false;
  PictPalette() {
    // Entries the picture does not give keep the identity ramp.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 256; ++i) rgb[k][i] = static_cast<uint8_t>(i);
  }
};

// Reads an eight-byte head and then eight-byte entries: an index word and three colour words. The
// stored size is the entry count minus one, hence the inclusive loop: a size of 1 reads two
// entries.
int read_palette(TesselByteCursor* c, PictPalette* palette) {
  uint32_t seed = 0, flags = 0, size = 0;
  if (read_u32(c, &seed) != TESSEL_OK || read_u16(c, &flags) != TESSEL_OK || read_u16(c, &size) != TESSEL_OK)
    return TESSEL_ERROR_IO;
  if (size > 255) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  palette->present = true;
  for (uint32_t i = 0; i <= size; ++i) {
    uint8_t e[8];
    if (tessel_cursor_read_bytes(c, e, 8) != TESSEL_OK) return TESSEL_ERROR_IO;
    const uint32_t value = static_cast<uint32_t>(e[0] << 8 | e[1]);
    // An index beyond the table falls back to the entry's position. When two entries name the same
    // slot, the later one stands.
    const uint32_t at = value < 256 ? value : i;
    palette->rgb[0][at] = e[3];
    palette->rgb[1][at] = e[5];
    palette->rgb[2][at] = e[7];
  }
  return TESSEL_OK;
}

// Reads the next row of a pixel operation: raw, or a byte count (one byte
// up to 250 row bytes, else a word) and PackBits data of exactly n bytes.
int read_packed_row(TesselByteCursor* c, bool raw, uint32_t row_bytes, uint8_t* row, uint64_t n) {
  if (raw) return tessel_cursor_read_bytes(c, row, n);
  uint32_t count = 0;
  if (row_bytes > 250) {
    if (read_u16(c, &count) != TESSEL_OK) return TESSEL_ERROR_IO;
  } else {
    uint8_t b = 0;
    if (tessel_cursor_read_u8(c, &b) != TESSEL_OK) return TESSEL_ERROR_IO;
    count = b;
  }
  // The whole packed row must be present before decoding, because the decoder works on a bare
  // pointer and knows no limit but count.
  if (!tessel_cursor_can_read(c, count)) return TESSEL_ERROR_IO;
  const int rc = tessel_psd_decode_packbits_row(c->data + c->position, count, row, static_cast<int64_t>(n));
  // The cursor moves by the stored count, not by what the decoder used, so spare bytes after the
  // last packet do not shift the next row.
  c->position += count;
  return rc == TESSEL_OK ? TESSEL_OK : TESSEL_ERROR_IO;
}

// The rectangles common to both pixel operations. dst is made relative to
// the frame; the source must lie inside the pixel data's bounds, whose rows
// are width pixels wide, so that no row is read outside.
int check_rects(const TesselPictRect& bounds, int64_t pixels_per_row, const TesselPictRect& src, TesselPictRect* dst,
                const TesselPictRect& frame) {
  // With a frame at top 100, left 50, a destination at top 110, left 60 becomes row 10, column 10
  // of the document.
  dst->top -= frame.top;
  dst->bottom -= frame.top;
  dst->left -= frame.left;
  dst->right -= frame.left;
  const int32_t rows = height_of(frame), cols = width_of(frame);
  // The pixel loops copy one to one, so both rectangles must have the same size. Empty or inverted
  // source rectangles stop here as well.
  if (width_of(src) <= 0 || height_of(src) <= 0 || width_of(src) != width_of(*dst) ||
      height_of(src) != height_of(*dst))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (dst->top < 0 || dst->left < 0 || dst->bottom > rows || dst->right > cols) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The right edge is held against the pixels a row really stores, not against bounds.right, since
  // bounds may claim more columns than the row bytes can hold.
  if (src.top < bounds.top || src.bottom > bounds.bottom || src.left < bounds.left ||
      static_cast<int64_t>(src.right) - bounds.left > pixels_per_row)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return TESSEL_OK;
}

void fill_white(TesselImageDocument* d) {
  for (int32_t i = 0; i < d->channels; ++i) {
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[i]);
    for (int32_t r = 0; r < p.height; ++r) std::memset(p.data + static_cast<int64_t>(r) * p.stride, 255, p.width);
  }
}

int ensure_rgb(TesselImageDocument** d, int32_t rows, int32_t cols, int32_t channels) {
  // The white fill belongs to creation alone; repeating it for a second pixel operation would wipe
  // what the first one painted.
  const bool fresh = *d == nullptr;
  const int rc = tessel_pict_ensure_document(d, rows, cols, 8, channels, TESSEL_MODE_RGB);
  if (rc == TESSEL_OK && fresh) fill_white(*d);
  return rc;
}

// Handles one bitmap or indexed operation from just after its opcode to the end of its pixel rows.
// An error may leave a document in *d, which tessel_parse_pict_bytes frees.
int parse_copybits(TesselByteCursor* c, uint32_t opcode, const TesselPictRect& frame, TesselImageDocument** d) {
  uint32_t row_bytes = 0;
  TesselPictRect bounds{};
  if (read_u16(c, &row_bytes) != TESSEL_OK || tessel_pict_read_rect(c, &bounds) != TESSEL_OK) return TESSEL_ERROR_IO;
  // The top bit of this word tells two record forms apart: when set, a pixel map header and colour
  // table follow; when clear, the data is a plain one-bit bitmap. 0x8048 means a pixel map with 72
  // bytes a row.
  const bool pixmap = (row_bytes & 0x8000) != 0;
  row_bytes &= 0x7FFF;
  uint32_t pixel_size = 1;
  PictPalette palette;
  if (pixmap) {
    uint32_t version_pack = 0, pack_size = 0, hres = 0, vres = 0, pixel_type = 0, cmp_count = 0, cmp_size = 0;
    uint32_t plane_bytes = 0, table = 0, reserved = 0;
    if (read_u32(c, &version_pack) != TESSEL_OK || read_u32(c, &pack_size) != TESSEL_OK ||
        read_u32(c, &hres) != TESSEL_OK || read_u32(c, &vres) != TESSEL_OK || read_u16(c, &pixel_type) != TESSEL_OK ||
        read_u16(c, &pixel_size) != TESSEL_OK || read_u16(c, &cmp_count) != TESSEL_OK ||
        read_u16(c, &cmp_size) != TESSEL_OK || read_u32(c, &plane_bytes) != TESSEL_OK ||
        read_u32(c, &table) != TESSEL_OK || read_u32(c, &reserved) != TESSEL_OK)
      return TESSEL_ERROR_IO;
    // version_pack is two words read as one, so both must be zero. The limits on pixel_size keep
    // the division by it further down defined and the samples within 256 palette entries.
    if (version_pack != 0 || pixel_type != 0 || pixel_size < 1 || pixel_size > 8 || cmp_count != 1 ||
        cmp_size != pixel_size)
      return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    const int rc = read_palette(c, &palette);
    if (rc != TESSEL_OK) return rc;
  }
  TesselPictRect src{}, dst{};
  uint32_t mode = 0;
  if (tessel_pict_read_rect(c, &src) != TESSEL_OK || tessel_pict_read_rect(c, &dst) != TESSEL_OK ||
      read_u16(c, &mode) != TESSEL_OK)
    return TESSEL_ERROR_IO;
  // Modes 0 and 1 both end up replacing pixels; 34 adds to them.
  if (mode != 0 && mode != 1 && mode != 34) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // These two opcodes carry a region after the mode word. Its shape is not applied, but it has to
  // be stepped over to reach the rows.
  if (opcode == 0x91 || opcode == 0x99) {
    const int rc = skip_region(c);
    if (rc != TESSEL_OK) return rc;
  }
  const bool add_over = mode == 34;
  if (add_over && pixel_size != 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Row bytes turn into whole pixels: 10 bytes at 4 bits a pixel hold 20.
  int rc = check_rects(bounds, static_cast<int64_t>(row_bytes) * 8 / pixel_size, src, &dst, frame);
  if (rc != TESSEL_OK) return rc;
  const int32_t rows = height_of(frame), cols = width_of(frame);
  // The pixel form fixes the document type: adding needs three 8-bit channels, one bit gives a
  // halftone bitmap whatever its colour table says, and 2 to 8 bits give indexed bytes. A later
  // operation of another type fails in tessel_pict_ensure_document.
  if (add_over) {
    rc = ensure_rgb(d, rows, cols, 3);
  } else if (pixel_size == 1) {
    rc = tessel_pict_ensure_document(d, rows, cols, 1, 1, TESSEL_MODE_HALFTONE);
  } else {
    rc = tessel_pict_ensure_document(d, rows, cols, 8, 1, TESSEL_MODE_INDEXED);
    // The table belongs to the whole document, so a later indexed operation also recolours pixels
    // painted earlier.
    if (rc == TESSEL_OK && palette.present) std::memcpy((*d)->color_table, palette.rgb, sizeof palette.rgb);
  }
  if (rc != TESSEL_OK) return rc;
  if (row_bytes == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  auto* row = static_cast<uint8_t*>(tessel_format_alloc(row_bytes));
  if (!row) return TESSEL_ERROR_ALLOCATION_FAILED;
  // Rows under 8 bytes are stored without packing or count even under the packed opcodes;
  // layout_for applies the same limit when writing.
  const bool raw = opcode == 0x90 || opcode == 0x91 || row_bytes < 8;
  TesselPlane planes[3];
  for (int32_t i = 0; i < (*d)->channels && i < 3; ++i) planes[i] = tessel_vmarray_plane8((*d)->channel_arrays[i]);
  for (int32_t y = bounds.top; y < bounds.bottom && rc == TESSEL_OK; ++y) {
    rc = read_packed_row(c, raw, row_bytes, row, row_bytes);
    // Rows outside src have been read all the same, since the next row is found only by consuming
    // this one. After an error the loop condition ends the loop.
    if (rc != TESSEL_OK || y < src.top || y >= src.bottom) continue;
    const int64_t out_row = dst.top + (y - src.top);
    // With bounds.left 8 and src.left 11 the copy starts at index 3 of the stored row.
    const uint64_t first = static_cast<uint64_t>(src.left - bounds.left);
    for (int32_t j = 0; j < width_of(src); ++j) {
      const uint32_t v = tessel_tiff_unpack_bits_sample(row, first + static_cast<uint64_t>(j), static_cast<int>(pixel_size));
      const int32_t x = dst.left + j;
      if (add_over) {
        for (int k = 0; k < 3; ++k) {
          // The sum keeps its low eight bits, so it wraps instead of stopping at 255: 200 plus 100
          // leaves 44.
          uint8_t* px = planes[k].data + out_row * planes[k].stride + x;
          *px = static_cast<uint8_t>(*px + palette.rgb[k][v]);
        }
      } else if (pixel_size == 1) {
        uint8_t* byte = planes[0].data + out_row * planes[0].stride + (x >> 3);
        // Column 10 is byte 1, mask 0x20. Zero samples clear the destination bit, so the copy
        // replaces what was there and does not merge with it.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        *byte = static_cast<uint8_t>(v ? (*byte | mask) : (*byte & ~mask));
      } else {
        planes[0].data[out_row * planes[0].stride + x] = static_cast<uint8_t>(v);
      }
    }
  }
  tessel_format_free(row);
  return rc;
}

// Handles one direct-colour operation: pack_type picks how a row is stored and how its pixels are
// taken apart, and the resulting bytes go to the RGB planes. As in parse_copybits, a document
// created before an error stays in *d for the caller to free.
int parse_directbits(TesselByteCursor* c, uint32_t opcode, const TesselPictRect& frame, TesselImageDocument** d) {
  uint32_t base = 0, row_bytes = 0;
  TesselPictRect bounds{};
  if (read_u32(c, &base) != TESSEL_OK || read_u16(c, &row_bytes) != TESSEL_OK ||
      tessel_pict_read_rect(c, &bounds) != TESSEL_OK)
    return TESSEL_ERROR_IO;
  // Unlike in parse_copybits, the top bit decides nothing here; it is removed so that the rest can
  // serve as a byte count.
  row_bytes &= 0x7FFF;
  uint32_t version = 0, pack_type = 0, pack_size = 0, hres = 0, vres = 0, pixel_type = 0, pixel_size = 0;
  uint32_t cmp_count = 0, cmp_size = 0, plane_bytes = 0, table = 0, reserved = 0;
  if (read_u16(c, &version) != TESSEL_OK || read_u16(c, &pack_type) != TESSEL_OK ||
      read_u32(c, &pack_size) != TESSEL_OK || read_u32(c, &hres) != TESSEL_OK || read_u32(c, &vres) != TESSEL_OK ||
      read_u16(c, &pixel_type) != TESSEL_OK || read_u16(c, &pixel_size) != TESSEL_OK ||
      read_u16(c, &cmp_count) != TESSEL_OK || read_u16(c, &cmp_size) != TESSEL_OK ||
      read_u32(c, &plane_bytes) != TESSEL_OK || read_u32(c, &table) != TESSEL_OK ||
      read_u32(c, &reserved) != TESSEL_OK)
    return TESSEL_ERROR_IO;
  if (version != 0 || pack_type < 1 || pack_type > 4 || pack_size != 0 || pixel_type != 16 ||
      (pixel_size != 16 && pixel_size != 32))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselPictRect src{}, dst{};
  uint32_t mode = 0;
  if (tessel_pict_read_rect(c, &src) != TESSEL_OK || tessel_pict_read_rect(c, &dst) != TESSEL_OK ||
      read_u16(c, &mode) != TESSEL_OK)
    return TESSEL_ERROR_IO;
  if (opcode == 0x9B) {
    const int rc = skip_region(c);
    if (rc != TESSEL_OK) return rc;
  }
  if (pixel_size == 32 && cmp_count != 3 && cmp_count != 4) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (pixel_size == 16 && (cmp_count != 3 || cmp_size != 5)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Type 1 is open to both pixel sizes. Type 2 leaves out the spare byte of 32-bit pixels and so
  // needs exactly three components, type 3 packs 16-bit words and type 4 packs 32-bit pixels by
  // component plane.
  if ((pack_type == 2 && (pixel_size != 32 || cmp_count != 3)) || (pack_type == 3 && pixel_size != 16) ||
      (pack_type == 4 && pixel_size != 32))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Bytes of one row as stored, and how many pixels they hold.
  uint64_t stored = row_bytes;
  int64_t pixels_per_row = 0;
  // With row_bytes 400, type 1 holds 200 pixels of 16 bits or 100 of 32; type 2 stores 300 bytes
  // for 100 pixels; type 3 unpacks to 200 words; type 4 unpacks to 300 bytes for three components
  // or 400 for four, 100 pixels either way.
  switch (pack_type) {
    case 1: pixels_per_row = pixel_size == 16 ? row_bytes / 2 : row_bytes / 4; break;
    case 2: stored = row_bytes - row_bytes / 4; pixels_per_row = static_cast<int64_t>(stored / 3); break;
    case 3: stored = static_cast<uint64_t>(row_bytes / 2) * 2; pixels_per_row = row_bytes / 2; break;
    default: stored = row_bytes - (cmp_count == 3 ? row_bytes / 4 : 0); pixels_per_row = row_bytes / 4; break;
  }
  int rc = check_rects(bounds, pixels_per_row, src, &dst, frame);
  if (rc != TESSEL_OK) return rc;
  if (stored == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // A fourth component becomes a fourth document channel, so a picture mixing operations of three
  // and four components is refused by ensure_rgb.
  const int32_t channels = cmp_count == 4 ? 4 : 3;
  rc = ensure_rgb(d, height_of(frame), width_of(frame), channels);
  if (rc != TESSEL_OK) return rc;
  auto* row = static_cast<uint8_t*>(tessel_format_alloc(stored));
  auto* words = static_cast<uint16_t*>(tessel_format_alloc(static_cast<uint64_t>(pixels_per_row + 1) * 2));
  if (!row || !words) {
    tessel_format_free(row);
    tessel_format_free(words);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  TesselPlane planes[4];
  for (int32_t i = 0; i < channels; ++i) planes[i] = tessel_vmarray_plane8((*d)->channel_arrays[i]);
  // A component plane of a type 4 row takes a quarter of row_bytes even when three planes are
  // stored.
  const uint64_t plane_width = row_bytes / 4;
  for (int32_t y = bounds.top; y < bounds.bottom && rc == TESSEL_OK; ++y) {
    if (pack_type == 3) {
      uint32_t count = 0;
      if (row_bytes > 250) {
        rc = read_u16(c, &count);
      } else {
        uint8_t b = 0;
        rc = tessel_cursor_read_u8(c, &b);
        count = b;
      }
      if (rc == TESSEL_OK && !tessel_cursor_can_read(c, count)) rc = TESSEL_ERROR_IO;
      if (rc == TESSEL_OK) {
        // The sub-cursor ends where the row's count says, so a bad packet cannot draw words from
        // the next row. The main cursor then advances by the full count whatever the decoder
        // consumed.
        TesselByteCursor sub{c->data, c->position + count, c->position};
        rc = tessel_pict_unpack_words(&sub, words, static_cast<uint64_t>(pixels_per_row));
        c->position += count;
      }
    } else {
      // Of the types handled here, type 4 alone is packed. The width of its count follows
      // row_bytes while the decoded length is stored: 400 row bytes and three components mean a
      // word count and 300 bytes.
      rc = read_packed_row(c, pack_type != 4, row_bytes, row, stored);
    }
    if (rc != TESSEL_OK || y < src.top || y >= src.bottom) continue;
    const int64_t out_row = dst.top + (y - src.top);
    for (int32_t j = 0; j < width_of(src); ++j) {
      const uint64_t s = static_cast<uint64_t>(src.left - bounds.left + j);
      uint8_t px[4] = {0, 0, 0, 255};
      if (pack_type == 3 || (pack_type == 1 && pixel_size == 16)) {
        const uint32_t w = pack_type == 3 ? words[s] : static_cast<uint32_t>(row[2 * s] << 8 | row[2 * s + 1]);
        // Five bits are widened by repeating their top bits below them, so 31 becomes 255 and 16
        // becomes 132; a plain shift would stop at 248.
        const uint32_t r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
        px[0] = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
        px[1] = static_cast<uint8_t>(g5 << 3 | g5 >> 2);
        px[2] = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
      } else if (pack_type == 1) {
        // The extra byte of a 32-bit pixel comes first, ahead of red, green and blue. It reaches
        // the document only when there are four channels.
        px[0] = row[4 * s + 1];
        px[1] = row[4 * s + 2];
        px[2] = row[4 * s + 3];
        px[3] = row[4 * s];
      } else if (pack_type == 2) {
        px[0] = row[3 * s];
        px[1] = row[3 * s + 1];
        px[2] = row[3 * s + 2];
      } else {
        // With four components the alpha plane leads and moves the colours along by one plane: at
        // a plane width of 100, red of pixel 5 is byte 105, against byte 5 with three.
        const uint64_t o = cmp_count == 4 ? plane_width : 0;
        px[0] = row[o + s];
        px[1] = row[o + plane_width + s];
        px[2] = row[o + 2 * plane_width + s];
        if (cmp_count == 4) px[3] = row[s];
      }
      const int32_t x = dst.left + j;
      for (int32_t k = 0; k < channels; ++k) planes[k].data[out_row * planes[k].stride + x] = px[k];
    }
  }
  tessel_format_free(row);
  tessel_format_free(words);
  return rc;
}

}  // namespace

int tessel_pict_read_rect(TesselByteCursor* c, TesselPictRect* out) {
  uint8_t b[8];
  if (!out || tessel_cursor_read_bytes(c, b, 8) != TESSEL_OK) return TESSEL_ERROR_IO;
  out->top = tessel_read_be_i16_from_bytes(b);
  out->left = tessel_read_be_i16_from_bytes(b + 2);
  out->bottom = tessel_read_be_i16_from_bytes(b + 4);
  out->right = tessel_read_be_i16_from_bytes(b + 6);
  return TESSEL_OK;
}

// Creates the document for the first pixel operation and afterwards checks that a further one fits
// it. Size is not compared, because the parsers take it from the picture's one frame.
int tessel_pict_ensure_document(TesselImageDocument** d, int32_t rows, int32_t cols, int32_t depth, int32_t channels,
                                int32_t mode) {
  if (!d || rows < 1 || cols < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (*d) {
    return (*d)->depth == depth && (*d)->channels == channels && (*d)->mode == mode ? TESSEL_OK
                                                                                    : TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  return tessel_format_create_read_document(rows, cols, depth, channels, mode, d);
}

// The word form of PackBits. A count byte below 128 leads that many plus one literal words; from
// 128 up it repeats one word 257 minus the count times, so 254 means 3 copies. Unlike in the byte
// decoder, 128 is a real packet here and gives 129 copies.
int tessel_pict_unpack_words(TesselByteCursor* c, uint16_t* out, uint64_t count) {
  if (!c || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t at = 0;
  while (at < count) {
    uint8_t n = 0;
    if (tessel_cursor_read_u8(c, &n) != TESSEL_OK) return TESSEL_ERROR_IO;
    if (n < 128) {
      const uint64_t k = uint64_t{n} + 1;
      // The room left is compared before anything is stored, since out has space for just count
      // words.
      if (k > count - at) return TESSEL_ERROR_IO;
      for (uint64_t i = 0; i < k; ++i)
        if (tessel_cursor_read_be16(c, &out[at++]) != TESSEL_OK) return TESSEL_ERROR_IO;
    } else {
      const uint64_t k = 257 - uint64_t{n};
      uint16_t w = 0;
      if (k > count - at || tessel_cursor_read_be16(c, &w) != TESSEL_OK) return TESSEL_ERROR_IO;
      for (uint64_t i = 0; i < k; ++i) out[at++] = w;
    }
  }
  return TESSEL_OK;
}

int tessel_parse_pict_bytes(const uint8_t* data, uint64_t size, uint64_t start, TesselImageDocument** out) {
  if (out) *out = nullptr;
  // Ten bytes are the size word and the frame. Testing start against size first keeps the
  // subtraction from wrapping.
  if (!data || !out || start > size || size - start < 10) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteCursor c{data, size, start + 2};
  TesselPictRect frame{};
  if (tessel_pict_read_rect(&c, &frame) != TESSEL_OK) return TESSEL_ERROR_IO;
  if (frame.top >= frame.bottom || frame.left >= frame.right || height_of(frame) > 32767 || width_of(frame) > 32767)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselImageDocument* d = nullptr;
  // Opcodes are single bytes until a version above 1 is met. A version 2 picture has 00 11 02 FF
  // at offset 10: 00 does nothing, 11 takes the 02 and sets this flag, and the odd offset 13 then
  // steps over FF to 14, where word opcodes begin.
  bool version2 = false;
  int rc = TESSEL_OK;
  for (;;) {
    // Alignment counts from start, not from the beginning of the data. At the end of the data the
    // position stays put and the failing read ends the loop.
    if (version2 && ((c.position - start) & 1)) c.position = c.position < size ? c.position + 1 : c.position;
    uint32_t opcode = 0;
    if (version2) {
      if (read_u16(&c, &opcode) != TESSEL_OK) break;
    } else {
      uint8_t b = 0;
      if (tessel_cursor_read_u8(&c, &b) != TESSEL_OK) break;
      opcode = b;
    }
    switch (opcode) {
      // Opcodes that paint no pixels just have their operands stepped over. These lengths must be
      // exact, or operand bytes would be taken for opcodes.
      case 0x00:
      case 0x1E: break;
      case 0x01: rc = skip_region(&c); break;
      case 0x09: rc = tessel_cursor_skip(&c, 8); break;
      case 0x11: {
        uint8_t v = 0;
        rc = tessel_cursor_read_u8(&c, &v);
        if (rc == TESSEL_OK && v > 1) version2 = true;
        break;
      }
      case 0x1A:
      case 0x1B:
      case 0x1D:
      case 0x1F: rc = tessel_cursor_skip(&c, 6); break;
      case 0x90:
      case 0x91:
      case 0x98:
      case 0x99: rc = parse_copybits(&c, opcode, frame, &d); break;
      case 0x9A:
      case 0x9B: rc = parse_directbits(&c, opcode, frame, &d); break;
      case 0xA0: rc = tessel_cursor_skip(&c, 2); break;
      case 0xA1: {
        uint32_t kind = 0, n = 0;
        rc = read_u16(&c, &kind);
        if (rc == TESSEL_OK) rc = read_u16(&c, &n);
        if (rc == TESSEL_OK) rc = tessel_cursor_skip(&c, n);
        break;
      }
      case 0xFF:
        // A picture that ends properly without a pixel operation is unsupported, whereas one that
        // runs out of data without one is an input error.
        if (!d) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
        *out = d;
        return TESSEL_OK;
      case 0x0C00: rc = tessel_cursor_skip(&c, 24); break;
      // An unknown opcode has no known length to skip, so parsing cannot go on past it.
      default: rc = TESSEL_ERROR_UNSUPPORTED_FORMAT; break;
    }
    if (rc != TESSEL_OK) {
      // *out is still null here, so the partly painted document is released and the caller has
      // nothing to free.
      tessel_image_document_free(d);
      return rc;
    }
  }
  // The data ended without OpEndPic.
  if (!d) return TESSEL_ERROR_IO;
  *out = d;
  return TESSEL_OK;
}

int tessel_read_pict_document_from_bytes(const uint8_t* data, uint64_t size, int has_file_header,
                                         TesselImageDocument** out) {
  return tessel_parse_pict_bytes(data, size, has_file_header ? kFileHeader : 0, out);
}

int tessel_read_pict_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  // The header is taken for granted in a file; one too short for it plus ten more bytes comes back
  // as an invalid argument.
  const int result = tessel_parse_pict_bytes(file.data, file.size, kFileHeader, out);
  tessel_format_free(file.data);
  return result;
}

int tessel_read_pict_resource_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer fork{nullptr, 0};
  int rc = tessel_read_internal_resource_fork(path, &fork);
  if (rc != TESSEL_OK) return rc;
  rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The ids are tried in this order and the first one present decides the result: if its picture
  // fails to parse, the later ids are not tried.
  for (const int16_t id : {256, 1000, 5000, 0, 1, 128}) {
    TesselResourceData found{};
    const int f = tessel_resource_fork_find(fork.data, fork.size, tessel_four_cc('P', 'I', 'C', 'T'), id, &found);
    if (f == TESSEL_ERROR_UNSUPPORTED_FORMAT) continue;
    rc = f == TESSEL_OK ? tessel_parse_pict_bytes(found.data, found.length, 0, out) : f;
    break;
  }
  tessel_format_free(fork.data);
  return rc;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// How a document is written at one depth: the dither tables that turn its
// rows into pixels, and the picture's shape.
struct PictLayout {
  TesselDitherTables tables;
  int32_t channel;  // -1 for the colour composite of an RGB document
  int32_t depth;
  // At most 32767, which leaves the top bit free for the pixel map flag.
  uint32_t row_bytes;
  // Byte opcodes and plain bitmaps in bands, as opposed to word opcodes and a single pixel map.
  bool version1;
  bool packed;
  int32_t components;     // 32-bit: 3 or 4
  uint32_t palette_size;  // up to 8 bits
  int32_t band_rows;
};

// Converts pixels to points, with the resolution in 16.16 fixed point: 300 pixels at 150 << 16 are
// 144 points. The resolution must not be zero, which layout_for sees to by putting 72 in its
// place.
int32_t points_of(int32_t pixels, uint32_t resolution) {
  const double v = static_cast<double>(pixels) * 72.0 * 65536.0 / resolution;
  const double rounded = v + 0.5;
  if (rounded < 1) return 1;
  if (rounded > 32767) return 32767;
  return static_cast<int32_t>(rounded);
}

bool writable_mode(const TesselImageDocument* d) {
  return d->mode == TESSEL_MODE_HALFTONE || d->mode == TESSEL_MODE_MONOCHROME || d->mode == TESSEL_MODE_INDEXED ||
         d->mode == TESSEL_MODE_RGB || d->mode == TESSEL_MODE_MULTICHANNEL;
}

// Makes the choices that checking, sizing and writing share. L may be partly filled when this
// returns false, so it is to be used only after true.
bool layout_for(const TesselImageDocument* d, int32_t depth, PictLayout* L) {
  if (!d || !tessel_image_document_valid_size(d) || !writable_mode(d)) return false;
  // Picture rectangles hold signed words, so 32767 is the largest edge.
  if (d->rows < 1 || d->rows > 32767 || d->cols < 1 || d->cols > 32767) return false;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) return false;
  L->channel = d->mode == TESSEL_MODE_RGB ? -1 : 0;
  if (tessel_dither_tables_comp_tables(&L->tables, d, L->channel, 0, 0, depth, depth, 0, TESSEL_FORMAT_DITHER_PATTERN) != TESSEL_OK)
    return false;
  L->depth = depth;
  const int32_t r = tessel_dither_tables_comp_row_bytes(&L->tables, d->cols);
  if (r < 1 || r > 32767) return false;
  L->row_bytes = static_cast<uint32_t>(r);
  L->packed = L->row_bytes >= 8;
  L->components = 3;
  if (depth == 32 && d->mode == TESSEL_MODE_RGB && d->channels >= 4) {
    // The fourth channel counts as alpha only if its data covers the image; otherwise the picture
    // is written with three components and not refused.
    const TesselVMArray* a = d->channel_arrays[3];
    if (a && a->data && a->rows == d->rows && a->row_bytes >= d->cols) L->components = 4;
  }
  // One-bit pictures carry the fixed table (0 white, 1 black); 2..8 bits
  // the colours the tables chose.
  L->palette_size = 0;
  if (depth == 1) L->palette_size = 2;
  if (depth > 1 && depth <= 8) {
    if (L->tables.color_count < 1 || L->tables.color_count > 256) return false;
    L->palette_size = static_cast<uint32_t>(L->tables.color_count);
  }
  const uint32_t res = d->style.resolution ? d->style.resolution : 72u << 16;
  // The version 1 bitmap record is written without a resolution, so that version is chosen only
  // when a pixel measures one point both ways and the tables yield one bit.
  L->version1 = L->tables.out_bits == 1 && points_of(d->cols, res) == d->cols && points_of(d->rows, res) == d->rows;
  // A band holds up to 3072 bytes of unpacked rows: at 72 row bytes, 42 rows. The lower limit of
  // one covers rows wider than 3072 bytes, which would otherwise give a band of no rows and stall
  // the writing loop.
  L->band_rows = L->version1 ? std::max<int32_t>(1, std::min<int32_t>(static_cast<int32_t>(3072 / L->row_bytes), d->rows))
                             : d->rows;
  return true;
}

int put_rect(TesselFormatWriter* w, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  int rc = tessel_format_writer_put_word(w, static_cast<uint16_t>(top));
  if (rc == TESSEL_OK) rc = tessel_format_writer_put_word(w, static_cast<uint16_t>(left));
  if (rc == TESSEL_OK) rc = tessel_format_writer_put_word(w, static_cast<uint16_t>(bottom));
  if (rc == TESSEL_OK) rc = tessel_format_writer_put_word(w, static_cast<uint16_t>(right));
  return rc;
}

uint8_t palette_entry(const PictLayout& L, int32_t k, uint32_t i) {
  if (L.palette_size == 2 && L.depth == 1) return i == 0 ? 255 : 0;
  return L.tables.palette[k][i];
}

int put_clut(TesselFormatWriter* w, const PictLayout& L) {
  tessel_format_writer_put_long(w, 0);
  tessel_format_writer_put_word(w, 0);
  // read_palette expects the last index here, not the count.
  tessel_format_writer_put_word(w, L.palette_size - 1);
  int rc = TESSEL_OK;
  for (uint32_t i = 0; i < L.palette_size && rc == TESSEL_OK; ++i) {
    tessel_format_writer_put_word(w, i);
    // Multiplying by 257 repeats the byte in both halves of the word: 0x80 becomes 0x8080 and 255
    // becomes 65535.
    for (int k = 0; k < 3; ++k) rc = tessel_format_writer_put_word(w, palette_entry(L, k, i) * 257u);
  }
  return rc;
}

// Words packed the way 16-bit direct rows are: runs of three or more equal
// words become a repeat packet, the rest literal packets, at most 127 words
// each.
uint64_t pack_words(const uint8_t* row, uint64_t words, uint8_t* out) {
  auto word_at = [row](uint64_t i) { return static_cast<uint32_t>(row[2 * i]) << 8 | row[2 * i + 1]; };
  // The output stays within the byte coder's bound for the same row: a run saves at least three
  // bytes, more than the header of the literal before it, and a literal not cut short by a run is
  // 127 words long or the last.
  uint64_t n = 0, i = 0;
  while (i < words) {
    uint64_t run = 1;
    while (i + run < words && run < 127 && word_at(i + run) == word_at(i)) ++run;
    if (run >= 3) {
      // Three equal words are stored as 1 - 3 = -2, the byte 254, which tessel_pict_unpack_words
      // turns back into 257 - 254 = 3.
      out[n++] = static_cast<uint8_t>(1 - static_cast<int32_t>(run));
      out[n++] = row[2 * i];
      out[n++] = row[2 * i + 1];
      i += run;
      continue;
    }
    // A literal packet up to the next run of three.
    uint64_t end = i;
    // The first pass cannot break, because a run of three at i was taken above. A literal packet
    // therefore has at least one word, and i moves on.
    while (end < words && end - i < 127) {
      if (end + 2 < words && word_at(end) == word_at(end + 1) && word_at(end) == word_at(end + 2)) break;
      ++end;
    }
    out[n++] = static_cast<uint8_t>(end - i - 1);
    std::memcpy(out + n, row + 2 * i, 2 * (end - i));
    n += 2 * (end - i);
    i = end;
  }
  return n;
}

}  // namespace

int tessel_pict_put_opcode(TesselFormatWriter* w, uint32_t opcode, int version1) {
  if (!w) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (version1) return tessel_format_writer_put_byte(w, opcode);
  // Word opcodes start on even offsets, so a zero byte fills an odd one. The position is absolute,
  // which agrees with the reader's count from the picture start because the file header has an
  // even length.
  if (w->position & 1) {
    const int rc = tessel_format_writer_put_byte(w, 0);
    if (rc != TESSEL_OK) return rc;
  }
  return tessel_format_writer_put_word(w, opcode);
}

int tessel_pict_default_depth(const TesselImageDocument* d, int32_t* out_depth) {
  if (!d || !out_depth) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!tessel_image_document_valid_size(d) || !writable_mode(d)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  int32_t depth = 0;
  if (d->mode == TESSEL_MODE_RGB) {
    depth = 32;
  } else {
    // Tables for 8 bits that may lower the depth tell how many bits the
    // pixels need.
    TesselDitherTables t;
    if (tessel_dither_tables_comp_tables(&t, d, 0, 0, 0, 8, 8, 0, TESSEL_FORMAT_DITHER_PATTERN | 1) != TESSEL_OK)
      return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    // Takes the narrowest depth that holds what the tables report: 3 bits go to 4. More than 8
    // leaves depth at 0, and the document is refused below.
    for (const int32_t bits : {1, 2, 4, 8})
      if (bits >= t.depth) {
        depth = bits;
        break;
      }
  }
  PictLayout L{};
  if (depth == 0 || !layout_for(d, depth, &L)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  *out_depth = depth;
  return TESSEL_OK;
}

int tessel_pict_document_can_write_with_depth(const TesselImageDocument* d, int32_t depth) {
  PictLayout L{};
  return layout_for(d, depth, &L) ? 1 : 0;
}

int tessel_pict_document_can_write(const TesselImageDocument* d) {
  int32_t depth = 0;
  return tessel_pict_default_depth(d, &depth) == TESSEL_OK;
}

uint64_t tessel_pict_document_max_encoded_length_with_depth(const TesselImageDocument* d, int32_t depth,
                                                            int has_file_header) {
  PictLayout L{};
  if (!layout_for(d, depth, &L)) return 0;
  // An allowance for what lies outside the rows, the bands and the larger colour tables; with the
  // file header it is 320 + 512 = 832.
  uint64_t total = has_file_header ? 832 : 320;
  if (L.depth > 1 && L.depth <= 8) total += 8 * uint64_t{L.palette_size};
  // A packed row is preceded by its count, for which the wider form of two bytes is reserved.
  const uint64_t per_row = L.packed ? tessel_pack_bits_max_encoded_length(L.row_bytes) + 2 : L.row_bytes;
  total += static_cast<uint64_t>(d->rows) * per_row;
  // A version 1 band takes 29 bytes ahead of its rows: opcode 1, row bytes 2, three rectangles 24
  // and mode 2. The division rounds up for a short last band: 100 rows in bands of 42 make 3.
  if (L.version1) total += 40 * ((static_cast<uint64_t>(d->rows) + L.band_rows - 1) / L.band_rows);
  return total;
}

uint64_t tessel_pict_document_max_encoded_length(const TesselImageDocument* d, int has_file_header) {
  int32_t depth = 0;
  if (tessel_pict_default_depth(d, &depth) != TESSEL_OK) return 0;
  return tessel_pict_document_max_encoded_length_with_depth(d, depth, has_file_header);
}

int tessel_pict_document_write_bytes_with_depth(const TesselImageDocument* d, int32_t depth, int has_file_header,
                                                uint8_t* out, uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  if (!out || !written) return TESSEL_ERROR_INVALID_ARGUMENT;
  PictLayout L{};
  if (!layout_for(d, depth, &L)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The full bound is demanded up front, which is why many of the put calls below leave their
  // result untested.
  if (capacity < tessel_pict_document_max_encoded_length_with_depth(d, depth, has_file_header))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, capacity, 0, 0};
  if (has_file_header) tessel_format_writer_put_zeros(&w, kFileHeader);
  const uint64_t start = w.position;
  const int v1 = L.version1 ? 1 : 0;
  tessel_format_writer_put_word(&w, 0);  // picture size, patched below
  put_rect(&w, 0, 0, d->rows, d->cols);
  // Version 1 writes the version opcode, its number and the clip opcode as bytes. Version 2 writes
  // them as words with a 24-byte header between, whose first four bytes receive the length at the
  // end.
  if (v1) {
    tessel_format_writer_put_byte(&w, 0x11);
    tessel_format_writer_put_byte(&w, 0x01);
    tessel_format_writer_put_byte(&w, 0x01);
  } else {
    tessel_format_writer_put_word(&w, 0x0011);
    tessel_format_writer_put_word(&w, 0x02FF);
    tessel_format_writer_put_word(&w, 0x0C00);
    tessel_format_writer_put_zeros(&w, 12);
    tessel_format_writer_put_long(&w, static_cast<uint32_t>(d->rows) << 16);
    tessel_format_writer_put_long(&w, static_cast<uint32_t>(d->cols) << 16);
    tessel_format_writer_put_zeros(&w, 4);
    tessel_format_writer_put_word(&w, 0x0001);
  }
  // The clip region, the same in both versions: ten bytes counting this word, with a rectangle
  // over the whole image.
  tessel_format_writer_put_word(&w, 10);
  put_rect(&w, 0, 0, d->rows, d->cols);
  if (v1) {
    for (const uint32_t kind : {130u, 142u}) {
      tessel_format_writer_put_byte(&w, 0xA0);
      tessel_format_writer_put_word(&w, kind);
    }
  }
  const uint32_t resolution = d->style.resolution ? d->style.resolution : 72u << 16;
  const TesselPoint row_left = tessel_point_make(0, 0);
  const uint64_t row_buffer = tessel_dither_tables_buffer_size(&L.tables, row_left, tessel_point_make(1, d->cols));
  // row is the tables' output buffer and also the source of row_bytes bytes to store, so it takes
  // the larger of the two sizes.
  uint8_t* row = static_cast<uint8_t*>(tessel_format_alloc(std::max<uint64_t>(row_buffer, L.row_bytes)));
  uint8_t* planar = static_cast<uint8_t*>(tessel_format_alloc(L.row_bytes));
  const uint64_t packed_cap = tessel_pack_bits_max_encoded_length(L.row_bytes);
  uint8_t* packed = static_cast<uint8_t*>(tessel_format_alloc(packed_cap));
  // From here to the frees, errors travel through rc so that the three buffers are released on a
  // single path.
  int rc = row && planar && packed && row_buffer ? TESSEL_OK : TESSEL_ERROR_ALLOCATION_FAILED;
  const TesselPlane fourth = L.components == 4 ? tessel_vmarray_plane8(d->channel_arrays[3]) : TesselPlane{};
  for (int32_t top = 0; top < d->rows && rc == TESSEL_OK; top += L.band_rows) {
    const int32_t bottom = std::min(d->rows, top + L.band_rows);
    // Bitmap and indexed rows too short to pack go under 0x90, which the reader takes raw. Direct
    // pixels use 0x9A at any width and mark the difference in the pack type.
    const uint32_t opcode = L.depth > 8 ? 0x9A : L.packed ? 0x98 : 0x90;
    tessel_pict_put_opcode(&w, opcode, v1);
    if (L.depth > 8) tessel_format_writer_put_long(&w, 255);
    if (v1) {
      tessel_format_writer_put_word(&w, L.row_bytes);
      put_rect(&w, top, 0, bottom, d->cols);
    } else {
      tessel_format_writer_put_word(&w, L.row_bytes | 0x8000);
      put_rect(&w, 0, 0, d->rows, d->cols);
      tessel_format_writer_put_word(&w, 0);
      // Direct rows under 8 bytes become type 1, stored raw. An indexed map must carry 0 here, as
      // parse_copybits demands.
      const uint32_t pack_type = L.depth == 16 ? (L.packed ? 3 : 1) : L.depth == 32 ? (L.packed ? 4 : 1) : 0;
      tessel_format_writer_put_word(&w, pack_type);
      tessel_format_writer_put_long(&w, 0);
      tessel_format_writer_put_long(&w, resolution);
      tessel_format_writer_put_long(&w, resolution);
      tessel_format_writer_put_word(&w, L.depth > 8 ? 16 : 0);
      tessel_format_writer_put_word(&w, static_cast<uint32_t>(L.depth));
      tessel_format_writer_put_word(&w, L.depth == 32 ? static_cast<uint32_t>(L.components) : L.depth == 16 ? 3 : 1);
      tessel_format_writer_put_word(&w, L.depth == 32 ? 8 : L.depth == 16 ? 5 : static_cast<uint32_t>(L.depth));
      tessel_format_writer_put_zeros(&w, 12);
      if (L.depth <= 8) rc = put_clut(&w, L);
    }
    put_rect(&w, top, 0, bottom, d->cols);
    // Source and destination are the same rectangle, so nothing is scaled. In version 1 it is the
    // band's own, which places the band at its rows in the frame.
    if (v1) {
      put_rect(&w, top, 0, bottom, d->cols);
    } else {
      put_rect(&w, 0, 0, d->rows, d->cols);
    }
    tessel_format_writer_put_word(&w, L.depth > 8 ? 64 : 0);
    for (int32_t r = top; r < bottom && rc == TESSEL_OK; ++r) {
      rc = tessel_dither_tables_dither_rect(&L.tables, d, L.channel, 1, tessel_point_make(r, 0),
                                            tessel_point_make(r + 1, d->cols), row, row_buffer);
      if (rc != TESSEL_OK) break;
      if (L.components == 4) {
        const uint8_t* alpha = fourth.data + static_cast<int64_t>(r) * fourth.stride;
        // Alpha goes in the first byte of the pixel, where parse_directbits looks for it.
        for (int32_t c = 0; c < d->cols; ++c) row[4 * c] = alpha[c];
      }
      if (!L.packed) {
        rc = tessel_format_writer_put_bytes(&w, row, L.row_bytes);
        continue;
      }
      const uint8_t* source = row;
      uint64_t source_length = L.row_bytes;
      uint64_t n = 0;
      if (L.depth == 16) {
        n = pack_words(row, L.row_bytes / 2, packed);
      } else {
        if (L.depth == 32) {
          // Component planes: alpha first when present, then red, green, blue.
          const int32_t first = L.components == 4 ? 0 : 1;
          // Two pixels x1 r1 g1 b1 x2 r2 g2 b2 with three components become r1 r2 g1 g2 b1 b2, six
          // bytes out of eight. Those six match the length the reader derives for a type 4 row.
          uint64_t at = 0;
          for (int32_t k = first; k < 4; ++k)
            for (int32_t c = 0; c < d->cols; ++c) planar[at++] = row[4 * c + k];
          source = planar;
          source_length = at;
        }
        rc = tessel_pack_bits_bytes(source, source_length, packed, packed_cap, &n);
        if (rc != TESSEL_OK) break;
      }
      // The choice has to follow row_bytes and not n, because the reader makes it before it knows
      // n. One byte is enough up to 250, which packs to at most 252.
      if (L.row_bytes <= 250) {
        rc = n <= 255 ? tessel_format_writer_put_byte(&w, static_cast<uint32_t>(n)) : TESSEL_ERROR_INVALID_ARGUMENT;
      } else {
        rc = n <= 65535 ? tessel_format_writer_put_word(&w, static_cast<uint32_t>(n)) : TESSEL_ERROR_INVALID_ARGUMENT;
      }
      if (rc == TESSEL_OK) rc = tessel_format_writer_put_bytes(&w, packed, n);
    }
  }
  tessel_format_free(row);
  tessel_format_free(planar);
  tessel_format_free(packed);
  if (rc != TESSEL_OK) return rc;
  if (v1) {
    for (const uint32_t kind : {143u, 131u}) {
      tessel_format_writer_put_byte(&w, 0xA0);
      tessel_format_writer_put_word(&w, kind);
    }
  }
  rc = tessel_pict_put_opcode(&w, 0xFF, v1);
  if (rc != TESSEL_OK) return rc;
  const uint64_t length = w.position - start;
  if (length >= (uint64_t{1} << 32)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The leading word keeps just the low 16 bits: 70000 bytes are 0x11170 and leave 0x1170. Version
  // 2 carries the full value in its header.
  out[start] = static_cast<uint8_t>(length >> 8);
  out[start + 1] = static_cast<uint8_t>(length);
  if (!v1) {
    // The HeaderOp data begin 16 bytes into the picture.
    for (int i = 0; i < 4; ++i) out[start + 16 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
  *written = w.position;
  return TESSEL_OK;
}

int tessel_pict_document_write_bytes(const TesselImageDocument* d, int has_file_header, uint8_t* out,
                                     uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  int32_t depth = 0;
  if (tessel_pict_default_depth(d, &depth) != TESSEL_OK) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return tessel_pict_document_write_bytes_with_depth(d, depth, has_file_header, out, capacity, written);
}

// ---------------------------------------------------------------------------
// The picture as a resource fork

namespace {

// A leading word and 256 colours of three words: 2 + 256 * 6.
constexpr uint64_t kColrBytes = 1538;

// The resources of the fork, over the given picture bytes (or, for sizing,
// a stand-in of the picture's maximum length).
struct PictFork {
  // entries point into these vectors, so they must not be resized, nor the struct copied in place
  // of the original, until the fork has been written.
  std::vector<uint8_t> colr, clut;
  TesselResourceEntry entries[3];
  uint64_t count = 0;
};

int build_pict_fork(const TesselImageDocument* d, int32_t depth, int16_t id, const uint8_t* name,
                    uint64_t name_length, const uint8_t* picture, uint64_t picture_length, PictFork* F) {
  PictLayout L{};
  if (!layout_for(d, depth, &L)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Picture and name are held by pointer; the caller keeps them alive until the entries have been
  // used. Entries are appended, so count has to be 0 on the way in.
  F->entries[F->count++] = TesselResourceEntry{tessel_four_cc('P', 'I', 'C', 'T'), id, 0, picture, picture_length,
                                               name, name_length};
  // Depths of 16 and 32 bits have no palette, and their fork holds the picture alone.
  if (L.palette_size == 0) return TESSEL_OK;
  if (L.depth == 8) {
    F->colr.assign(kColrBytes, 0);
    TesselFormatWriter w{F->colr.data(), kColrBytes, 0, 0};
    tessel_format_writer_put_word(&w, 255);
    // Slots past the palette become zero so that the resource keeps its fixed length: 16 colours
    // leave 240 black entries.
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) tessel_format_writer_put_word(&w, i < L.palette_size ? palette_entry(L, k, i) * 257u : 0);
    if (w.position != kColrBytes) return TESSEL_ERROR_IO;
    F->entries[F->count++] = TesselResourceEntry{tessel_four_cc('C', 'O', 'L', 'R'), 999, 0, F->colr.data(),
                                                 kColrBytes, nullptr, 0};
  }
  // The eight-byte head and eight bytes an entry, as put_clut writes them: 256 colours take 2056
  // bytes.
  const uint64_t clut_bytes = 8 + 8 * uint64_t{L.palette_size};
  F->clut.assign(clut_bytes, 0);
  TesselFormatWriter w{F->clut.data(), clut_bytes, 0, 0};
  const int rc = put_clut(&w, L);
  if (rc != TESSEL_OK || w.position != clut_bytes) return TESSEL_ERROR_IO;
  F->entries[F->count++] = TesselResourceEntry{tessel_four_cc('c', 'l', 'u', 't'), 999, 0, F->clut.data(),
                                               clut_bytes, nullptr, 0};
  return TESSEL_OK;
}

// A result of 0 marks a document that cannot be written. layout_for refuses that depth, so the
// sizing functions can pass it on and get a length of 0.
int32_t default_depth_or_zero(const TesselImageDocument* d) {
  int32_t depth = 0;
  return tessel_pict_default_depth(d, &depth) == TESSEL_OK ? depth : 0;
}

}  // namespace

uint64_t tessel_pict_resource_fork_max_encoded_length_with_depth_and_name(const TesselImageDocument* d, int32_t depth,
                                                                          int16_t id, const uint8_t* name,
                                                                          uint64_t name_length) {
  const uint64_t picture = tessel_pict_document_max_encoded_length_with_depth(d, depth, 0);
  if (picture == 0) return 0;
  // Sizing looks only at lengths; a stand-in pointer serves for the data.
  static const uint8_t stand_in = 0;
  PictFork F;
  if (build_pict_fork(d, depth, id, name, name_length, &stand_in, picture, &F) != TESSEL_OK) return 0;
  // The colour resources have the same size here as in the real write, so the picture's maximum
  // length makes the whole an upper bound.
  return tessel_resource_fork_max_encoded_length(F.entries, F.count);
}

uint64_t tessel_pict_resource_fork_max_encoded_length_with_depth(const TesselImageDocument* d, int32_t depth,
                                                                 int16_t id) {
  return tessel_pict_resource_fork_max_encoded_length_with_depth_and_name(d, depth, id, nullptr, 0);
}

uint64_t tessel_pict_resource_fork_max_encoded_length_with_name(const TesselImageDocument* d, int16_t id,
                                                                const uint8_t* name, uint64_t name_length) {
  return tessel_pict_resource_fork_max_encoded_length_with_depth_and_name(d, default_depth_or_zero(d), id, name,
                                                                          name_length);
}

uint64_t tessel_pict_resource_fork_max_encoded_length(const TesselImageDocument* d, int16_t id) {
  return tessel_pict_resource_fork_max_encoded_length_with_name(d, id, nullptr, 0);
}

int tessel_pict_document_write_resource_fork_bytes_with_depth_and_name(const TesselImageDocument* d, int32_t depth,
                                                                      int16_t id, const uint8_t* name,
                                                                      uint64_t name_length, uint8_t* out,
                                                                      uint64_t capacity, uint64_t* written) {
  if (!written) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  if (!tessel_pict_document_can_write_with_depth(d, depth)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t picture_cap = tessel_pict_document_max_encoded_length_with_depth(d, depth, 0);
  const uint64_t need = tessel_pict_resource_fork_max_encoded_length_with_depth_and_name(d, depth, id, name, name_length);
  if (picture_cap == 0 || need == 0 || !out || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The picture is rendered to memory first because its true length is known only after packing,
  // and the fork entry needs that length.
  std::vector<uint8_t> picture(picture_cap);
  uint64_t n = 0;
  // A picture inside a resource goes without the 512-byte file header, as
  // tessel_read_pict_resource_document expects.
  int rc = tessel_pict_document_write_bytes_with_depth(d, depth, 0, picture.data(), picture_cap, &n);
  if (rc != TESSEL_OK) return rc;
  PictFork F;
  rc = build_pict_fork(d, depth, id, name, name_length, picture.data(), n, &F);
  if (rc != TESSEL_OK) return rc;
  return tessel_write_resource_fork_bytes(F.entries, F.count, out, capacity, written);
}

int tessel_pict_document_write_resource_fork_bytes_with_depth(const TesselImageDocument* d, int32_t depth, int16_t id,
                                                             uint8_t* out, uint64_t capacity, uint64_t* written) {
  return tessel_pict_document_write_resource_fork_bytes_with_depth_and_name(d, depth, id, nullptr, 0, out, capacity,
                                                                           written);
}

int tessel_pict_document_write_resource_fork_bytes_with_name(const TesselImageDocument* d, int16_t id,
                                                            const uint8_t* name, uint64_t name_length, uint8_t* out,
                                                            uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  const int32_t depth = default_depth_or_zero(d);
  // A null written outranks an unsupported document in the error returned.
  if (depth == 0) return written ? TESSEL_ERROR_UNSUPPORTED_FORMAT : TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_pict_document_write_resource_fork_bytes_with_depth_and_name(d, depth, id, name, name_length, out,
                                                                           capacity, written);
}

int tessel_pict_document_write_resource_fork_bytes(const TesselImageDocument* d, int16_t id, uint8_t* out,
                                                   uint64_t capacity, uint64_t* written) {
  return tessel_pict_document_write_resource_fork_bytes_with_name(d, id, nullptr, 0, out, capacity, written);
}
