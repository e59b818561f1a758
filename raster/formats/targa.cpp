/*
 * Decodes Targa streams into documents and encodes documents into a caller's buffer. Reading takes
 * the header, checks it, compares the claimed size with the bytes left, creates the document, then
 * reads the colour map and the pixels, which Placer turns from file order into rows and columns. A
 * document that fails part way is freed, never handed out. Writing rests on
 * tessel_targa_document_can_write for the planes and on the length function for the buffer size,
 * so those two and the row loop must agree.
 */
#include "raster/formats/targa.h"

#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_support.h"

namespace {

constexpr int kTargaFormat = 11;  // the historical format number of Targa files

// The 18-byte file header in file order. It is filled field by field, not read as one block,
// because the compiler pads the 16-bit members.
struct Header {
  uint8_t id_length;
  uint8_t map_type;
  uint8_t image_type;
  uint16_t map_first;
  uint16_t map_length;
  uint8_t map_entry_bits;
  uint16_t x_origin;
  uint16_t y_origin;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t descriptor;
};

bool read_header(std::FILE* f, Header* h) {
  return tessel_read_u8(f, &h->id_length) && tessel_read_u8(f, &h->map_type) && tessel_read_u8(f, &h->image_type) &&
         tessel_read_le16(f, &h->map_first) && tessel_read_le16(f, &h->map_length) &&
         tessel_read_u8(f, &h->map_entry_bits) && tessel_read_le16(f, &h->x_origin) &&
         tessel_read_le16(f, &h->y_origin) && tessel_read_le16(f, &h->width) && tessel_read_le16(f, &h->height) &&
         tessel_read_u8(f, &h->depth) && tessel_read_u8(f, &h->descriptor);
}

// A 5-bit channel widened to 8 bits (31 -> 255, 16 -> 131).
inline uint8_t widen5(uint32_t v) { return static_cast<uint8_t>((v * 2156535u) >> 18); }

// One colour of 16 (x1555), 24 (BGR) or 32 (BGRA) bits as red, green, blue.
void decode_color(const uint8_t* p, int bits, uint8_t rgb[3]) {
  // The top bit of a 16-bit colour is ignored, as is the fourth byte of a 32-bit one. 0x7C00 gives
  // red 31, widened to 255, with green and blue 0.
  if (bits == 16) {
    const uint32_t v = tessel_read_le16_from_bytes(p);
    rgb[0] = widen5((v >> 10) & 31);
    rgb[1] = widen5((v >> 5) & 31);
    rgb[2] = widen5(v & 31);
  } else {
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  }
}

// Bytes left in the stream after the current place, or -1 when it cannot tell.
int64_t bytes_left(std::FILE* f) {
  // Seeks to the end and back, so the caller's place is kept. A stream that cannot seek gives -1;
  // the reader then skips its size test and relies on catching short reads.
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// Writes pixel values to their places in the document, in file order.
struct Placer {
  TesselPlane planes[3];
  int nplanes;
  int32_t width, height;
  bool top_first, right_first;
  int bits;  // bits per pixel value

  // t counts pixels in file order and must stay below width * height, with a width above 0. In an
  // image 4 wide and 3 high, t = 1 is row 0, column 1; it becomes row 2 when the bottom row comes
  // first, and column 2 when the right column does.
  void put(uint64_t t, const uint8_t* value) const {
    int32_t row = static_cast<int32_t>(t / static_cast<uint64_t>(width));
    int32_t col = static_cast<int32_t>(t % static_cast<uint64_t>(width));
    if (!top_first) row = height - 1 - row;
    if (right_first) col = width - 1 - col;
    const int64_t at = static_cast<int64_t>(row) * planes[0].stride + col;
    if (nplanes == 1) {
      planes[0].data[at] = value[0];
    } else {
      uint8_t rgb[3];
      decode_color(value, bits, rgb);
      for (int i = 0; i < 3; ++i) planes[i].data[static_cast<int64_t>(row) * planes[i].stride + col] = rgb[i];
    }
  }
};

// The caller has checked type and depth, so a pixel is 1 to 4 bytes and fits value.
int read_pixels(std::FILE* f, const Header& h, const Placer& placer) {
  const uint64_t total = static_cast<uint64_t>(h.width) * h.height;
  const size_t bpp = static_cast<size_t>((h.depth + 7) / 8);
  const bool rle = h.image_type >= 9;
  uint8_t value[4];
  if (!rle) {
    // Whole rows at a time; the placer still decides where each pixel goes.
    const size_t row_bytes = bpp * h.width;
    uint8_t* row = static_cast<uint8_t*>(tessel_format_alloc(row_bytes));
    if (!row) return TESSEL_ERROR_ALLOCATION_FAILED;
    uint64_t t = 0;
    for (uint32_t r = 0; r < h.height; ++r) {
      if (std::fread(row, 1, row_bytes, f) != row_bytes) {
        tessel_format_free(row);
        return TESSEL_ERROR_IO;
      }
      for (uint32_t c = 0; c < h.width; ++c) placer.put(t++, row + c * bpp);
    }
    tessel_format_free(row);
    return TESSEL_OK;
  }
  uint64_t t = 0;
  // Each packet places at least one pixel, so t advances and the loop ends.
  while (t < total) {
    uint8_t head = 0;
    if (!tessel_read_u8(f, &head)) return TESSEL_ERROR_IO;
    // The low seven bits hold the count less one: head 0x83 is a run of 4 equal pixels, 0x03 is 4
    // separate pixels.
    const uint64_t count = (head & 127u) + 1u;
    // Packets may run across rows; one reaching past the last pixel is cut.
    const uint64_t use = count < total - t ? count : total - t;
    if (head & 128u) {
      if (std::fread(value, 1, bpp, f) != bpp) return TESSEL_ERROR_IO;
      for (uint64_t i = 0; i < use; ++i) placer.put(t++, value);
    } else {
      // All count values are read even when fewer are placed, which leaves the stream at the end
      // of the packet.
      for (uint64_t i = 0; i < count; ++i) {
        if (std::fread(value, 1, bpp, f) != bpp) return TESSEL_ERROR_IO;
        if (i < use) placer.put(t++, value);
      }
    }
  }
  return TESSEL_OK;
}

}  // namespace

int tessel_read_targa_document_from_stream(std::FILE* f, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!f || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  Header h{};
  if (!read_header(f, &h)) return TESSEL_ERROR_IO;
  const int type = h.image_type;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool mapped = type == 1 || type == 9;
  const bool truecolor = type == 2 || type == 10;
  if (mapped && h.map_type != 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Checked for true-colour and greyscale files too: a map present there still has to be read past
  // by its entry size.
  if (h.map_type == 1 && h.map_entry_bits != 16 && h.map_entry_bits != 24 && h.map_entry_bits != 32)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (truecolor ? (h.depth != 16 && h.depth != 24 && h.depth != 32) : h.depth != 8)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (h.width == 0 || h.height == 0) return TESSEL_ERROR_INVALID_ARGUMENT;

  // The file must hold what the header claims before the image is allocated:
  // every pixel uncompressed, or at best one packet of 128 pixels per
  // 1 + pixel-size bytes when run-length encoded.
  const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
  const uint64_t bpp = static_cast<uint64_t>((h.depth + 7) / 8);
  const uint64_t map_bytes =
      h.map_type == 1 ? static_cast<uint64_t>(h.map_length) * static_cast<uint64_t>((h.map_entry_bits + 7) / 8) : 0;
  // 300 run-length pixels of 3 bytes need at least 3 packets of 4 bytes, 12 in all; uncompressed
  // they need 900.
  const uint64_t pixel_bytes = type >= 9 ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
  const int64_t left = bytes_left(f);
  // left is measured after the header, so the identification field and the map count as well. A
  // left of -1 skips the test.
  if (left >= 0 && static_cast<uint64_t>(left) < h.id_length + map_bytes + pixel_bytes) return TESSEL_ERROR_IO;

  const int channels = truecolor ? 3 : 1;
  const int mode = mapped ? 2 : truecolor ? 3 : 1;
  TesselImageDocument* doc = nullptr;
  int rc = tessel_format_create_read_document(h.height, h.width, 8, channels, mode, &doc);
  if (rc != TESSEL_OK) return rc;
  rc = tessel_skip_bytes(f, h.id_length) ? TESSEL_OK : TESSEL_ERROR_IO;

  // A map is read whenever one is present, because its bytes lie before the pixels even in a file
  // whose pixels do not use it.
  if (rc == TESSEL_OK && h.map_type == 1) {
    const size_t entry = static_cast<size_t>((h.map_entry_bits + 7) / 8);
    uint8_t value[4];
    for (uint32_t i = 0; i < h.map_length; ++i) {
      if (std::fread(value, 1, entry, f) != entry) {
        rc = TESSEL_ERROR_IO;
        break;
      }
      // With map_first 250 and 10 entries, the first six fill places 250 to 255 and the last four
      // are dropped. Those are still read so that the pixels start at the right byte.
      const uint32_t index = h.map_first + i;
      if (index > 255) continue;  // read and dropped
      uint8_t rgb[3];
      decode_color(value, h.map_entry_bits, rgb);
      doc->color_table[0][index] = rgb[0];
      doc->color_table[1][index] = rgb[1];
      doc->color_table[2][index] = rgb[2];
    }
  }
  if (rc == TESSEL_OK) {
    Placer placer{};
    placer.nplanes = channels;
    for (int i = 0; i < channels; ++i) placer.planes[i] = tessel_vmarray_plane8(doc->channel_arrays[i]);
    placer.width = h.width;
    placer.height = h.height;
    // Bit 0x20 set means the top row comes first, bit 0x10 that the right column does; with both
    // clear the file starts at the bottom left.
    placer.top_first = (h.descriptor & 0x20) != 0;
    placer.right_first = (h.descriptor & 0x10) != 0;
    placer.bits = h.depth;
    rc = read_pixels(f, h, placer);
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(doc);
    return rc;
  }
  tessel_format_mark_read(doc, kTargaFormat);
  *out = doc;
  return TESSEL_OK;
}

int tessel_read_targa_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return TESSEL_ERROR_IO;
  const int rc = tessel_read_targa_document_from_stream(f, out);
  std::fclose(f);
  return rc;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

int written_planes(const TesselImageDocument* doc, int bits) {
  if (doc->mode != 3) return 1;
  return bits == 32 && doc->channels >= 4 ? 4 : 3;
}

}  // namespace

int tessel_targa_document_can_write(const TesselImageDocument* doc, int bits) {
  if (!doc || !tessel_image_document_valid_size(doc) || doc->depth != 8) return 0;
  if (doc->mode == 3) {
    if ((bits != 16 && bits != 24 && bits != 32) || doc->channels < 3) return 0;
  } else if (doc->mode != 1 && doc->mode != 2 && doc->mode != 7) {
    return 0;
  }
  const int n = written_planes(doc, bits);
  for (int i = 0; i < n; ++i) {
    // Each plane must have exactly the document's rows and at least cols bytes in width and
    // stride, because the writer takes cols bytes per row with no checks of its own.
    const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[i]);
    if (!p.data || p.height != doc->rows || p.width < doc->cols || p.stride < doc->cols) return 0;
  }
  return 1;
}

uint64_t tessel_targa_document_max_encoded_length(const TesselImageDocument* doc, int bits) {
  if (!tessel_targa_document_can_write(doc, bits)) return 0;
  const uint64_t bpp = doc->mode == 3 ? static_cast<uint64_t>(bits / 8) : 1;
  uint64_t pixels = 0;
  uint64_t bytes = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(doc->rows), static_cast<uint64_t>(doc->cols), &pixels) ||
      !tessel_core_mul_size(pixels, bpp, &bytes))
    return 0;
  // 44 is the 18-byte header and the 26-byte footer; 812 adds 256 colours of 3 bytes. A 10 by 4
  // image at 24 bits takes 120 + 44 = 164 bytes.
  const uint64_t extra = doc->mode == 2 ? 812 : 44;
  uint64_t total = 0;
  if (__builtin_add_overflow(bytes, extra, &total)) return 0;
  return total;
}

int tessel_targa_document_write_bytes(const TesselImageDocument* doc, int bits, uint8_t* out, uint64_t capacity,
                                      uint64_t* written) {
  if (!written || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  const uint64_t need = tessel_targa_document_max_encoded_length(doc, bits);
  // need is the exact size, as nothing is compressed, so this one test covers the direct row
  // writes further down.
  if (need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool indexed = doc->mode == 2;
  const bool rgb = doc->mode == 3;
  TesselFormatWriter w{out, capacity, 0, 1};
  const uint32_t header[] = {0, indexed ? 1u : 0u, indexed ? 1u : rgb ? 2u : 3u};
  int rc = TESSEL_OK;
  for (const uint32_t b : header)
    if (!rc) rc = tessel_format_writer_put_byte(&w, b);
  if (!rc) rc = tessel_format_writer_put_word(&w, 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, indexed ? 256 : 0);
  if (!rc) rc = tessel_format_writer_put_byte(&w, indexed ? 24 : 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->cols));
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->rows));
  if (!rc) rc = tessel_format_writer_put_byte(&w, rgb ? static_cast<uint32_t>(bits) : 8);
  // The origin bits 0x20 and 0x10 stay clear, which tells a reader that rows run bottom up and
  // left to right, as the loop below stores them.
  if (!rc) rc = tessel_format_writer_put_byte(&w, rgb && bits == 16 ? 1 : rgb && bits == 32 ? 8 : 0);
  for (int i = 0; indexed && !rc && i < 256; ++i) {
    const uint8_t bgr[3] = {doc->color_table[2][i], doc->color_table[1][i], doc->color_table[0][i]};
    rc = tessel_format_writer_put_bytes(&w, bgr, 3);
  }
  if (rc) return rc;

  const int n = written_planes(doc, bits);
  TesselPlane p[4] = {};
  for (int i = 0; i < n; ++i) p[i] = tessel_vmarray_plane8(doc->channel_arrays[i]);
  const int cols = doc->cols;
  for (int32_t r = doc->rows - 1; r >= 0; --r) {
    const uint8_t* row[4] = {};
    for (int i = 0; i < n; ++i) row[i] = p[i].data + static_cast<int64_t>(r) * p[i].stride;
    // Pixels bypass the writer's put functions, so position has to be advanced by hand by the same
    // number of bytes, or the next row and the footer land in the wrong place.
    uint8_t* dst = w.data + w.position;
    if (!rgb) {
      std::memcpy(dst, row[0], static_cast<size_t>(cols));
      w.position += static_cast<uint64_t>(cols);
    } else if (bits == 16) {
      for (int c = 0; c < cols; ++c) {
        // Keeps the top five bits of each channel. Red 255, green 128, blue 0 gives 31 << 10 | 16
        // << 5 = 0x7E00, stored low byte first as 00 7E.
        const uint32_t v = static_cast<uint32_t>(row[0][c] >> 3) << 10 | static_cast<uint32_t>(row[1][c] >> 3) << 5 |
                           static_cast<uint32_t>(row[2][c] >> 3);
        *dst++ = static_cast<uint8_t>(v);
        *dst++ = static_cast<uint8_t>(v >> 8);
      }
      w.position += 2 * static_cast<uint64_t>(cols);
    } else {
      for (int c = 0; c < cols; ++c) {
        *dst++ = row[2][c];
        *dst++ = row[1][c];
        *dst++ = row[0][c];
        // The descriptor announces eight alpha bits: a document without a
        // fourth channel is opaque, not transparent.
        if (bits == 32) *dst++ = n == 4 ? row[3][c] : 255;
      }
      w.position += static_cast<uint64_t>(bits / 8) * static_cast<uint64_t>(cols);
    }
  }
  static const uint8_t kFooter[26] = {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S',
                                      'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
  rc = tessel_format_writer_put_bytes(&w, kFooter, sizeof kFooter);
  if (rc) return rc;
  *written = w.position;
  return TESSEL_OK;
}
