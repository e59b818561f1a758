#include "raster/formats/gif.h"

#include <cstdlib>
#include <cstring>

#include "raster/colour/adaptive_palette.h"
#include "raster/colour/indexed.h"
#include "raster/document/image_document.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/lzw.h"

namespace {

constexpr int kGifFormat = 2;  // the historical format number of GIF files

// ---------------------------------------------------------------------------
// Reading

// A colour table of 2^((packed & 7) + 1) triples; the whole table must be
// there. Entries past it keep their values.
int read_color_table(TesselByteCursor* c, int packed, uint8_t (*color_table)[256], bool store) {
  const int count = 1 << ((packed & 7) + 1);
  if (!tessel_cursor_can_read(c, static_cast<uint64_t>(count) * 3)) return TESSEL_ERROR_IO;
  const uint8_t* p = c->data + c->position;
  if (store) {
    for (int i = 0; i < count; ++i) {
      color_table[0][i] = p[3 * i];
      color_table[1][i] = p[3 * i + 1];
      color_table[2][i] = p[3 * i + 2];
    }
  }
  c->position += static_cast<uint64_t>(count) * 3;
  return TESSEL_OK;
}

// Walks a chain of data sub-blocks, ended by a zero length. With a buffer, the
// data is gathered into it (grown by doubling from 256 bytes); either way
// *total receives the data's length.
struct SubBlockBuffer {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t capacity = 0;
  ~SubBlockBuffer() { tessel_format_free(data); }
};

int read_sub_blocks(TesselByteCursor* c, SubBlockBuffer* buffer, uint64_t* total) {
  *total = 0;
  if (buffer) buffer->size = 0;
  for (;;) {
    uint8_t len = 0;
    if (tessel_cursor_read_u8(c, &len) != TESSEL_OK) return TESSEL_ERROR_IO;
    if (len == 0) return TESSEL_OK;
    if (!tessel_cursor_can_read(c, len)) return TESSEL_ERROR_IO;
    if (buffer) {
      if (buffer->size + len > buffer->capacity) {
        uint64_t cap = buffer->capacity ? buffer->capacity : 256;
        while (cap < buffer->size + len) cap *= 2;
        auto* grown = static_cast<uint8_t*>(tessel_format_realloc(buffer->data, cap));
        if (!grown) return TESSEL_ERROR_ALLOCATION_FAILED;
        buffer->data = grown;
        buffer->capacity = cap;
      }
      std::memcpy(buffer->data + buffer->size, c->data + c->position, len);
      buffer->size += len;
    }
    c->position += len;
    *total += len;
  }
}

// The most pixels a code stream of the given length can produce: every code
// is at least minimum + 1 bits and spells at most 4096 pixels. A stream
// shorter than this bound allows is damaged whatever it holds.
bool stream_can_hold(uint64_t stream_bytes, int minimum_code_size, uint64_t pixels) {
  const uint64_t code_bits = static_cast<uint64_t>(minimum_code_size < 2 ? 2 : minimum_code_size) + 1;
  uint64_t most = 0;
  if (!tessel_core_mul_size(stream_bytes, 8 * 4096, &most)) return true;
  return most / code_bits >= pixels;
}

struct Screen {
  uint16_t width;
  uint16_t height;
  uint8_t packed;
  uint8_t background;
};

// One pass over the blocks after the header. Without a document it only
// checks the layout (sizes from headers are proved against the data before
// anything is allocated) and counts the images; with one it also decodes.
int walk_blocks(TesselByteCursor* c, const Screen& screen, TesselImageDocument* doc, int* images) {
  *images = 0;
  SubBlockBuffer stream;
  while (c->position < c->size) {
    uint8_t introducer = 0;
    (void)tessel_cursor_read_u8(c, &introducer);
    if (introducer == 0x3B) return TESSEL_OK;
    if (introducer == 0x21) {
      uint8_t label = 0;
      if (tessel_cursor_read_u8(c, &label) != TESSEL_OK) return TESSEL_ERROR_IO;
      uint64_t len = 0;
      // Extensions (transparency, delays, comments) are not interpreted.
      const int rc = read_sub_blocks(c, nullptr, &len);
      if (rc != TESSEL_OK) return rc;
      continue;
    }
    if (introducer != 0x2C) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (!tessel_cursor_can_read(c, 9)) return TESSEL_ERROR_IO;
    const uint8_t* d = c->data + c->position;
    const uint16_t left = tessel_read_le16_from_bytes(d);
    const uint16_t top = tessel_read_le16_from_bytes(d + 2);
    const uint16_t width = tessel_read_le16_from_bytes(d + 4);
    const uint16_t height = tessel_read_le16_from_bytes(d + 6);
    const uint8_t packed = d[8];
    c->position += 9;
    if (width == 0 || height == 0 || left + width > screen.width || top + height > screen.height)
      return TESSEL_ERROR_IO;
    if (packed & 0x80) {
      const int rc = read_color_table(c, packed, doc ? doc->color_table : nullptr, doc != nullptr);
      if (rc != TESSEL_OK) return rc;
    }
    uint8_t min_code = 0;
    if (tessel_cursor_read_u8(c, &min_code) != TESSEL_OK) return TESSEL_ERROR_IO;
    uint64_t len = 0;
    int rc = read_sub_blocks(c, doc ? &stream : nullptr, &len);
    if (rc != TESSEL_OK) return rc;
    // A minimum code size outside 2..8 is damage in the file, not a bad
    // argument of the caller.
    if (min_code < 2 || min_code > 8) return TESSEL_ERROR_IO;
    if (!stream_can_hold(len, min_code, static_cast<uint64_t>(width) * height)) return TESSEL_ERROR_IO;
    if (doc) {
      // The decoder refuses null data; an image without data bytes fails as
      // a stream that ends early.
      static const uint8_t kNone = 0;
      rc = tessel_gif_decode_lzw(stream.data ? stream.data : &kNone, stream.size, min_code, doc, top, left, height,
                                 width, (packed & 0x40) != 0);
      if (rc != TESSEL_OK) return rc == TESSEL_ERROR_INVALID_ARGUMENT ? TESSEL_ERROR_IO : rc;
    }
    ++*images;
  }
  return TESSEL_OK;  // a file that ends without a trailer is accepted
}

}  // namespace

int tessel_gif_decode_lzw(const uint8_t* data, uint64_t length, int minimum_code_size, TesselImageDocument* document,
                          int32_t top, int32_t left, int32_t height, int32_t width, int interlaced) {
  if (!data || !document || minimum_code_size < 2 || minimum_code_size > 8) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlane plane = tessel_vmarray_plane8(document->channel_arrays[0]);
  if (!plane.data) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselLzwTarget target{plane.data, plane.stride, plane.height, plane.width};
  return tessel_lzw_decode_gif_into(data, length, minimum_code_size, target, top, left, height, width,
                                    interlaced != 0);
}

int tessel_read_gif_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!data || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  Screen screen{tessel_read_le16_from_bytes(data + 6), tessel_read_le16_from_bytes(data + 8), data[10], data[11]};
  if (screen.width == 0 || screen.height == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;

  // First the layout alone: a damaged or image-less file is refused before
  // the screen is allocated.
  TesselByteCursor c{data, size, 13};
  int rc = TESSEL_OK;
  if (screen.packed & 0x80) rc = read_color_table(&c, screen.packed, nullptr, false);
  const uint64_t blocks_start = c.position;
  int images = 0;
  if (rc == TESSEL_OK) rc = walk_blocks(&c, screen, nullptr, &images);
  if (images == 0) return rc != TESSEL_OK ? rc : TESSEL_ERROR_UNSUPPORTED_FORMAT;

  TesselImageDocument* doc = nullptr;
  rc = tessel_format_create_read_document(screen.height, screen.width, 8, 1, 2, &doc);
  if (rc != TESSEL_OK) return rc;
  const TesselPlane plane = tessel_vmarray_plane8(doc->channel_arrays[0]);
  for (int32_t r = 0; r < plane.height; ++r)
    std::memset(plane.data + static_cast<int64_t>(r) * plane.stride, screen.background, plane.width);
  c.position = 13;
  if (screen.packed & 0x80) rc = read_color_table(&c, screen.packed, doc->color_table, true);
  if (rc == TESSEL_OK) {
    c.position = blocks_start;
    rc = walk_blocks(&c, screen, doc, &images);
  }
  if (rc == TESSEL_OK && images == 0) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (rc != TESSEL_OK) {
    tessel_image_document_free(doc);
    return rc;
  }
  tessel_format_mark_read(doc, kGifFormat);
  *out = doc;
  return TESSEL_OK;
}

int tessel_read_gif_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_gif_document_from_bytes(file.data, file.size, out);
  tessel_format_free(file.data);
  return result;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

int default_bits(const TesselImageDocument* doc) { return doc && doc->mode == 0 ? 1 : 8; }

// Palette indices of a document for a given number of bits, and the colours
// they stand for. Greyscale and multichannel documents quantise plane 0 onto
// an even grey ramp; bitmaps write white 0 and black 2^bits - 1; indexed
// documents keep their indices and colour table and need every index to fit.
// Reducing an indexed image to fewer colours is not done here; an RGB image
// goes through the conversion to indexed colour first (rgb_to_indexed).
struct IndexedImage {
  uint8_t* indices = nullptr;  // rows x cols
  uint8_t palette[3][256] = {};
  ~IndexedImage() { tessel_format_free(indices); }
};

int make_indices(const TesselImageDocument* doc, int bits, IndexedImage* img) {
  const int levels = 1 << bits;
  uint64_t count = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(doc->rows), static_cast<uint64_t>(doc->cols), &count))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  img->indices = static_cast<uint8_t*>(tessel_format_alloc(count));
  if (!img->indices) return TESSEL_ERROR_ALLOCATION_FAILED;
  const TesselPlane plane = tessel_vmarray_plane8(doc->channel_arrays[0]);
  const int cols = doc->cols;
  for (int32_t r = 0; r < doc->rows; ++r) {
    const uint8_t* src = plane.data + static_cast<int64_t>(r) * plane.stride;
    uint8_t* dst = img->indices + static_cast<uint64_t>(r) * static_cast<uint64_t>(cols);
    switch (doc->mode) {
      case 0:
        for (int c = 0; c < cols; ++c)
          dst[c] = tessel_tiff_unpack_bits_sample(src, static_cast<uint64_t>(c), 1) ? static_cast<uint8_t>(levels - 1) : 0;
        break;
      case 2:
        for (int c = 0; c < cols; ++c) {
          if (src[c] >= levels) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
          dst[c] = src[c];
        }
        break;
      default:
        if (bits == 8) {
          std::memcpy(dst, src, static_cast<size_t>(cols));
        } else {
          for (int c = 0; c < cols; ++c) dst[c] = static_cast<uint8_t>((src[c] * (levels - 1) + 127) / 255);
        }
        break;
    }
  }
  for (int i = 0; i < levels; ++i) {
    uint8_t rgb[3];
    if (doc->mode == 2) {
      rgb[0] = doc->color_table[0][i];
      rgb[1] = doc->color_table[1][i];
      rgb[2] = doc->color_table[2][i];
    } else if (doc->mode == 0) {
      // White at 0, black at the last index.
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(255 - (255 * i) / (levels - 1));
    } else {
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>((255 * i) / (levels - 1));
    }
    for (int k = 0; k < 3; ++k) img->palette[k][i] = rgb[k];
  }
  return TESSEL_OK;
}

bool is_rgb(const TesselImageDocument* doc) { return doc && doc->mode == TESSEL_MODE_RGB; }

// An indexed copy of an RGB document for a palette of 2^bits colours: the
// exact palette when the image has few enough colours, else an adaptive
// palette with error diffusion. The document itself is not changed.
int rgb_to_indexed(const TesselImageDocument* doc, int bits, TesselImageDocument** out) {
  *out = nullptr;
  TesselImageDocument* copy = nullptr;
  int rc = tessel_image_document_clone(doc, &copy);
  if (rc != TESSEL_OK) return rc;
  std::int32_t count = 0;
  rc = tessel_image_document_count_rgb_to_indexed_exact_colors(copy, &count);
  if (rc == TESSEL_OK) {
    if (count >= 0 && count <= (1 << bits)) {
      rc = tessel_image_document_convert_rgb_to_indexed_exact_depth(copy, bits);
    } else {
      rc = tessel_image_document_convert_rgb_to_indexed_adaptive_diffusion_depth(copy, bits);
    }
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(copy);
    return rc;
  }
  *out = copy;
  return TESSEL_OK;
}

}  // namespace

int tessel_document_palette_indices(const TesselImageDocument* doc, int bits, uint8_t** indices,
                                    uint8_t palette[3][256]) {
  if (indices) *indices = nullptr;
  if (!doc || !indices || !palette || bits < 1 || bits > 8 || !doc->channel_arrays[0]) return TESSEL_ERROR_INVALID_ARGUMENT;
  IndexedImage img;
  const int rc = make_indices(doc, bits, &img);
  if (rc != TESSEL_OK) return rc;
  std::memcpy(palette, img.palette, sizeof img.palette);
  *indices = img.indices;
  img.indices = nullptr;
  return TESSEL_OK;
}

int tessel_gif_document_can_write_with_depth(const TesselImageDocument* doc, int bits) {
  if (!doc || bits < 1 || bits > 8) return 0;
  if (!tessel_image_document_valid_size(doc)) return 0;
  if (doc->rows < 1 || doc->rows > 16383 || doc->cols < 1 || doc->cols > 16383) return 0;
  if (doc->mode == 0) {
    if (doc->depth != 1) return 0;
  } else if (doc->mode == 1 || doc->mode == 2 || doc->mode == 7) {
    if (doc->depth != 8) return 0;
  } else if (doc->mode == TESSEL_MODE_RGB) {
    // Through the conversion to indexed colour, whose palettes hold 8 to 256 colours.
    return bits >= 3 && tessel_image_document_rgb_to_indexed_checks(doc, bits) ? 1 : 0;
  } else {
    return 0;
  }
  const TesselVMArray* plane = doc->channel_arrays[0];
  if (!plane) return 0;
  const TesselPlane view = tessel_vmarray_plane8(plane);
  if (!view.data || view.height != doc->rows) return 0;
  if (doc->mode == 0) return view.width == tessel_image_document_logical_size(doc->cols, 1) ? 1 : 0;
  return view.width >= doc->cols ? 1 : 0;
}

int tessel_gif_document_can_write(const TesselImageDocument* doc) {
  return tessel_gif_document_can_write_with_depth(doc, default_bits(doc));
}

uint64_t tessel_gif_document_max_encoded_length_with_depth(const TesselImageDocument* doc, int bits) {
  if (!tessel_gif_document_can_write_with_depth(doc, bits)) return 0;
  uint64_t pixels = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(doc->rows), static_cast<uint64_t>(doc->cols), &pixels)) return 0;
  const uint64_t lzw = tessel_lzw_max_encoded_length(pixels);
  if (lzw == 0) return 0;
  uint64_t total = lzw;
  const uint64_t parts[] = {3ull << bits, lzw / 255 + (lzw % 255 != 0), 26};
  for (const uint64_t p : parts)
    if (__builtin_add_overflow(total, p, &total)) return 0;
  return total;
}

uint64_t tessel_gif_document_max_encoded_length(const TesselImageDocument* doc) {
  return tessel_gif_document_max_encoded_length_with_depth(doc, default_bits(doc));
}

int tessel_gif_document_write_bytes_with_depth(const TesselImageDocument* doc, int bits, uint8_t* out,
                                               uint64_t capacity, uint64_t* written) {
  if (!written) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  const uint64_t need = tessel_gif_document_max_encoded_length_with_depth(doc, bits);
  if (need == 0 || !out || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;

  IndexedImage img;
  int rc;
  if (is_rgb(doc)) {
    TesselImageDocument* indexed = nullptr;
    rc = rgb_to_indexed(doc, bits, &indexed);
    if (rc == TESSEL_OK) rc = make_indices(indexed, bits, &img);
    tessel_image_document_free(indexed);
  } else {
    rc = make_indices(doc, bits, &img);
  }
  if (rc != TESSEL_OK) return rc;
  const uint64_t pixels = static_cast<uint64_t>(doc->rows) * static_cast<uint64_t>(doc->cols);
  const uint64_t lzw_cap = tessel_lzw_max_encoded_length(pixels);
  auto* lzw = static_cast<uint8_t*>(tessel_format_alloc(lzw_cap));
  if (!lzw) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t lzw_len = 0;
  rc = tessel_lzw_compress_bytes(img.indices, pixels, bits < 2 ? 2 : bits, 0, 0, lzw, lzw_cap, &lzw_len);
  if (rc != TESSEL_OK) {
    tessel_format_free(lzw);
    return rc;
  }

  TesselFormatWriter w{out, capacity, 0, 1};
  const uint32_t b1 = static_cast<uint32_t>(bits - 1);
  rc = tessel_format_writer_put_bytes(&w, "GIF87a", 6);
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->cols));
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->rows));
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0x80 | b1 << 4 | b1);
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0);
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0);
  for (int i = 0; !rc && i < (1 << bits); ++i) {
    const uint8_t rgb[3] = {img.palette[0][i], img.palette[1][i], img.palette[2][i]};
    rc = tessel_format_writer_put_bytes(&w, rgb, 3);
  }
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0x2C);
  if (!rc) rc = tessel_format_writer_put_word(&w, 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, 0);
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->cols));
  if (!rc) rc = tessel_format_writer_put_word(&w, static_cast<uint32_t>(doc->rows));
  if (!rc) rc = tessel_format_writer_put_byte(&w, b1);
  if (!rc) rc = tessel_format_writer_put_byte(&w, static_cast<uint32_t>(bits < 2 ? 2 : bits));
  for (uint64_t at = 0; !rc && at < lzw_len; at += 255) {
    const uint64_t n = lzw_len - at < 255 ? lzw_len - at : 255;
    rc = tessel_format_writer_put_byte(&w, static_cast<uint32_t>(n));
    if (!rc) rc = tessel_format_writer_put_bytes(&w, lzw + at, n);
  }
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0);
  if (!rc) rc = tessel_format_writer_put_byte(&w, 0x3B);
  tessel_format_free(lzw);
  if (rc != TESSEL_OK) return rc;
  *written = w.position;
  return TESSEL_OK;
}

int tessel_gif_document_write_bytes(const TesselImageDocument* doc, uint8_t* out, uint64_t capacity,
                                    uint64_t* written) {
  return tessel_gif_document_write_bytes_with_depth(doc, default_bits(doc), out, capacity, written);
}
