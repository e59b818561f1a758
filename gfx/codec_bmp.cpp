// BMP decoding (our own reader): OS/2 core and Windows info headers up to V5,
// 1/2/4/8-bit palettes, 16/24/32-bit direct colour with or without bit
// fields, RLE4 and RLE8, bottom-up and top-down rows.
#include <algorithm>
#include <array>
#include <cstring>

#include "gfx/codec_internal.h"

namespace gfx::detail {
namespace {

// Assembled byte by byte, so neither alignment nor the host's byte order matters.
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a bit-field mask: where it sits and how to widen it to 8 bits.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    // An empty mask has no set bit for the loop below to stop at; such a field keeps max 0.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    // For mask 0x7C00 the shift is 10 and max is 31.
    max = m >> shift;
  }
  unsigned get(uint32_t px) const {
    // Also keeps the division below away from a max of 0.
    if (!mask) return 0;
    const uint32_t v = (px & mask) >> shift;
    // Scales 0..max to 0..255 with rounding: v = 16 and max = 31 give (4080 + 15) / 31 = 132. The
    // product is 64-bit because a mask may be up to 32 bits wide.
    return static_cast<unsigned>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
  }
};

enum : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

kb::Error Corrupt(const std::string& why) { return kb::make_error("BMP: " + why); }

}  // namespace

kb::Result<ImagePtr> DecodeBmp(std::span<const uint8_t> b, const DecodeOptions& options) {
  const size_t n = b.size();
  // The 14-byte file header plus the smallest info header; this covers the fixed reads at offsets
  // 10 and 14.
  if (n < 14 + 12) return Corrupt("file is truncated");
  const uint64_t pixel_offset = Le32(&b[10]);
  const uint32_t header_size = Le32(&b[14]);
  // The whole header must lie inside the file, so fields read through h below need no check of
  // their own as long as they lie within header_size.
  if (header_size < 12 || 14 + static_cast<uint64_t>(header_size) > n) return Corrupt("file is truncated");
  const uint8_t* h = &b[14];
  int64_t width = 0, height = 0;
  uint32_t bpp = 0, compression = kRGB, colors_used = 0;
  bool core = false;
  // The core header has 16-bit dimensions and no compression or colour count, so those keep their
  // defaults.
  if (header_size == 12) {
    core = true;
    width = Le16(h + 4);
    height = static_cast<int16_t>(Le16(h + 6));
    bpp = Le16(h + 10);
  } else if (header_size >= 40) {
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colors_used = Le32(h + 32);
  } else {
    return Corrupt("unsupported header size " + std::to_string(header_size));
  }
  const bool top_down = height < 0;
  // Held in 64 bits, so even a height of -2147483648 can be negated without overflow.
  if (top_down) height = -height;
  if (width < 0) return Corrupt("negative width");
  auto sink = RasterSink::Make(width, height, options, "BMP");
  if (!sink) return sink.error();
  const int w = sink->width(), hh = sink->height();

  // Bit fields: inside V2+ headers, or right after a 40-byte header.
  uint64_t after_header = 14 + static_cast<uint64_t>(header_size);
  // Order is red, green, blue, alpha. An alpha mask left at 0 makes the pixels opaque.
  std::array<uint32_t, 4> masks{};
  bool have_masks = false;
  if (compression == kBitfields || compression == kAlphaBitfields) {
    if (bpp != 16 && bpp != 32) return Corrupt("bit fields need 16 or 32 bits per pixel");
    const int count = compression == kAlphaBitfields ? 4 : 3;
    const uint8_t* m = nullptr;
    if (header_size >= 52) {
      m = h + 40;
    } else {
      if (after_header + 4u * count > n) return Corrupt("file is truncated");
      m = &b[after_header];
      // Masks behind the header push the palette start back by 12 or 16 bytes.
      after_header += 4u * count;
    }
    for (int i = 0; i < count; ++i) masks[i] = Le32(m + 4 * i);
    // Headers of 56 bytes and more have an alpha mask at offset 52, even when the compression
    // value announces only three masks.
    if (count == 3 && header_size >= 56) masks[3] = Le32(h + 52);
    have_masks = true;
  } else if (compression == kRGB && bpp == 16) {
    // 16-bit pixels without masks are 5-5-5, with the top bit ignored.
    masks = {0x7C00, 0x03E0, 0x001F, 0};
    have_masks = true;
  } else if (compression != kRGB && compression != kRLE8 && compression != kRLE4) {
    return Corrupt("unsupported compression " + std::to_string(compression));
  }
  if (compression == kRLE8 && bpp != 8) return Corrupt("RLE8 needs 8 bits per pixel");
  if (compression == kRLE4 && bpp != 4) return Corrupt("RLE4 needs 4 bits per pixel");
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Corrupt("unsupported bit depth " + std::to_string(bpp));

  // Palette.
  std::array<uint32_t, 256> palette{};
  uint32_t palette_size = 0;
  if (bpp <= 8) {
    const uint32_t entry = core ? 3 : 4;
    // A colour count of 0 means the full 2^bpp entries; the cap of 256 matches the array.
    uint32_t count = colors_used ? std::min<uint32_t>(colors_used, 256) : (1u << bpp);
    // The palette may reach only to the pixel data, or to the end of the file if the offset does
    // not lie behind the headers. With headers ending at 54 and pixels at 118 there is room for
    // (118 - 54) / 4 = 16 entries.
    const uint64_t end = std::min<uint64_t>(pixel_offset > after_header ? pixel_offset : n, n);
    if (after_header < end) count = static_cast<uint32_t>(std::min<uint64_t>(count, (end - after_header) / entry));
    else count = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = &b[after_header + i * entry];
      palette[i] = ColorSetARGB(255, p[2], p[1], p[0]);
    }
    palette_size = count;
  }
  if (pixel_offset >= n) return Corrupt("pixel data is missing");
  const uint8_t* px = b.data() + pixel_offset;
  const uint64_t avail = n - pixel_offset;
  // Maps file order to image order: in a bottom-up file of 10 rows, file row 0 lands in row 9.
  auto dest_row = [&](int64_t file_row) { return sink->row(static_cast<int>(top_down ? file_row : hh - 1 - file_row)); };
  // Indices beyond the loaded palette are legal input here and come out black.
  auto pal = [&](uint32_t idx) -> uint32_t { return idx < palette_size ? palette[idx] : kColorBlack; };

  if (compression == kRLE8 || compression == kRLE4) {
    // Pixels the run data never reaches stay transparent.
    int64_t x = 0, y = 0;
    uint64_t i = 0;
    // x advances even when the pixel is clipped, so runs that overshoot the right edge keep their
    // count without writing outside the row.
    auto put = [&](uint32_t idx) {
      if (x < w && y < hh) dest_row(y)[x] = pal(idx);
      ++x;
    };
    // A record takes at least two bytes. Data that stops without an end-of-bitmap marker is
    // accepted, and what was drawn so far is kept.
    while (i + 1 < avail && y < hh) {
      const uint8_t count = px[i], value = px[i + 1];
      i += 2;
      if (count > 0) {
        // An RLE4 run alternates the two nibbles, high one first: count 5 with value 0x12 draws 1,
        // 2, 1, 2, 1.
        for (int k = 0; k < count; ++k)
          put(compression == kRLE8 ? value : ((k & 1) ? (value & 0x0F) : (value >> 4)));
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++y;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // delta
        if (i + 1 >= avail) break;
        x += px[i];
        y += px[i + 1];
        i += 2;
      } else {  // absolute run of `value` pixels, padded to 16 bits
        const uint64_t bytes = compression == kRLE8 ? value : (value + 1u) / 2;
        if (i + bytes > avail) return Corrupt("run data is truncated");
        for (int k = 0; k < value; ++k) {
          const uint8_t byte = px[i + (compression == kRLE8 ? k : k / 2)];
          put(compression == kRLE8 ? byte : ((k & 1) ? (byte & 0x0F) : (byte >> 4)));
        }
        // Skips the padding too: 5 RLE4 pixels take 3 bytes and advance i by 4. If the pad byte is
        // missing at the end of the file, i passes avail and the loop ends.
        i += (bytes + 1) & ~uint64_t{1};
      }
    }
    // No premultiply pass is needed on this path: palette entries have alpha 255, and unwritten
    // pixels are transparent.
    ImagePtr img = sink->finish();
    if (!img) return Corrupt("could not create the image");
    return img;
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes.
  const uint64_t row_size = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  if (row_size * static_cast<uint64_t>(hh) > avail) return Corrupt("pixel data is truncated");
  const Field fr(masks[0]), fg(masks[1]), fb(masks[2]), fa(masks[3]);
  bool any_alpha = false;
  for (int64_t r = 0; r < hh; ++r) {
    const uint8_t* s = px + row_size * static_cast<uint64_t>(r);
    uint32_t* out = dest_row(r);
    for (int x = 0; x < w; ++x) {
      Color c = kColorBlack;
      switch (bpp) {
        // The leftmost pixel sits in the highest bits. Pixel 10 is in byte 1, shifted down by 7 -
        // 2 = 5.
        case 1: c = pal((s[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 2: c = pal((s[x >> 2] >> (6 - 2 * (x & 3))) & 3); break;
        case 4: c = pal((s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F); break;
        case 8: c = pal(s[x]); break;
        case 24: c = ColorSetARGB(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
        case 16:
        case 32: {
          const uint32_t v = bpp == 16 ? Le16(s + 2 * x) : Le32(s + 4 * x);
          if (have_masks) {
            c = ColorSetARGB(fa.mask ? fa.get(v) : 255, fr.get(v), fg.get(v), fb.get(v));
          } else {
            // 32-bit without bit fields: B, G, R and a fourth byte that is
            // alpha only when some pixel sets it (many writers leave it 0).
            c = ColorSetARGB(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
            if (v >> 24) any_alpha = true;
          }
          break;
        }
      }
      out[x] = c;  // unpremultiplied for now
    }
  }
  // Can only be decided once all pixels have been seen, which is why premultiplying is a second
  // pass.
  const bool opaque_fourth_byte = bpp == 32 && !have_masks && !any_alpha;
  for (int y = 0; y < hh; ++y) {
    uint32_t* out = sink->row(y);
    // With an unused fourth byte, alpha is forced to 255; premultiplying by its 0 would wipe out
    // the colours.
    for (int x = 0; x < w; ++x) out[x] = opaque_fourth_byte ? (out[x] | 0xFF000000u) : PremultiplyColor(out[x]);
  }
  ImagePtr img = sink->finish();
  if (!img) return Corrupt("could not create the image");
  return img;
}

}  // namespace gfx::detail
