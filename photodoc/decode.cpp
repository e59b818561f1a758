/*
 * Turns image bytes, or an image already decoded as stored, into a photo document with one pixel
 * layer. The file and byte entry points funnel into decode_image_bytes, which sniffs and decodes,
 * and then into decode_image_source, which picks a converter by colour model and depth. Deep grey
 * and RGB sources try decode_deep first and drop to the 8-bit path when it gives up. The 8-bit
 * converters fill planes and hand them to document_from_planes. Orientation is applied last, to
 * the finished document, so the converters can work in stored row order.
 */
#include "photodoc/decode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "photodoc/perf_log.h"
#include "util/serial_queue.h"

namespace photodoc {
namespace {

// The text repeats the values of kMaxDecodeCols and kMaxDecodeRows, so it has to change together
// with them.
constexpr const char* kSizeMessage = "image size unsupported (max 30720 wide / 32767)";

// Zero and negative sizes fail here too, so the later casts to size_t cannot wrap. The largest
// size accepted, 30720 × 32767, is 1006602240 pixels, which still fits a signed 32-bit integer.
bool size_supported(const gfx::NativeImage& img) {
  return img.width >= 1 && img.width <= kMaxDecodeCols && img.height >= 1 && img.height <= kMaxDecodeRows;
}

// Rounds to the nearest 8-bit value instead of taking the high byte: 200 gives (51000 + 32767) /
// 65535 = 1, where the high byte would be 0. The product stays within 32 bits even for 65535.
std::uint8_t to8(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

// Sample k of pixel x in row y at 8 bits, whatever the stored depth.
std::uint8_t sample8(const gfx::NativeImage& img, std::size_t y, std::size_t x, int k) {
  // Rows are row_samples apart, not width × channels, so a row may be longer than its pixels need.
  // The index counts samples, not bytes, for both depths: with 3 channels and 12 samples a row,
  // sample 2 of pixel 1 in row 2 is 24 + 3 + 2 = 29.
  const std::size_t i = y * img.row_samples + x * static_cast<std::size_t>(img.channels()) + static_cast<std::size_t>(k);
  return img.bits == 16 ? to8(img.samples16[i]) : img.samples8[i];
}

// Reads one palette index from a row packed 1, 2, 4 or 8 bits a pixel, with the leftmost pixel in
// the high bits. At 2 bits, x = 5 is the second pixel of byte 1: the shift is 8 - 2 × 2 = 4 and
// the mask 3, which picks bits 5 and 4.
int packed_index(const std::uint8_t* row, std::int32_t x, int bits) {
  if (bits == 8) return row[x];
  const int per_byte = 8 / bits;
  const std::uint8_t byte = row[x / per_byte];
  return (byte >> (8 - ((x % per_byte) + 1) * bits)) & ((1 << bits) - 1);
}

}  // namespace

// Expects a size already checked by the caller, since the casts below would turn a negative one
// into a huge count. The output is tightly packed, 4 bytes a pixel with no row padding, and
// decode_rgba8 relies on that when it steps through it.
bool render_native_rgba8(const gfx::NativeImage& img, std::vector<std::uint8_t>& out) {
  const std::size_t w = static_cast<std::size_t>(img.width), h = static_cast<std::size_t>(img.height);
  try {
    out.assign(w * h * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* o = out.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, o += 4) {
      std::uint8_t r = 0, g = 0, b = 0, a = 255;
      switch (img.model) {
        case gfx::ColorModel::kGray:
          r = g = b = sample8(img, y, x, 0);
          if (img.has_alpha) a = sample8(img, y, x, 1);
          break;
        case gfx::ColorModel::kRGB:
          r = sample8(img, y, x, 0);
          g = sample8(img, y, x, 1);
          b = sample8(img, y, x, 2);
          if (img.has_alpha) a = sample8(img, y, x, 3);
          break;
        case gfx::ColorModel::kCMYK: {
          // Ink amounts become light by subtracting from 255, and the black ink then scales all
          // three. Cyan 55 with black 55 gives 200 × 200 / 255 = 156, rounded down. Alpha stays
          // 255 for this model.
          const unsigned k = 255u - sample8(img, y, x, 3);
          r = static_cast<std::uint8_t>((255u - sample8(img, y, x, 0)) * k / 255u);
          g = static_cast<std::uint8_t>((255u - sample8(img, y, x, 1)) * k / 255u);
          b = static_cast<std::uint8_t>((255u - sample8(img, y, x, 2)) * k / 255u);
          break;
        }
        case gfx::ColorModel::kIndexed: {
          const int i = packed_index(img.samples8.data() + y * img.row_samples, static_cast<std::int32_t>(x), img.bits);
          // An index past the end of the palette leaves the pixel opaque black instead of reading
          // beyond the table.
          if (i < img.palette_count) {
            r = img.palette[3 * static_cast<std::size_t>(i)];
            g = img.palette[3 * static_cast<std::size_t>(i) + 1];
            b = img.palette[3 * static_cast<std::size_t>(i) + 2];
          }
          break;
        }
      }
      // Premultiplies with rounding to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // At alpha 255 the value comes through unchanged, so opaque images lose nothing here.
      o[0] = static_cast<std::uint8_t>((r * a + 127u) / 255u);
      o[1] = static_cast<std::uint8_t>((g * a + 127u) / 255u);
      o[2] = static_cast<std::uint8_t>((b * a + 127u) / 255u);
      o[3] = a;
    }
  }
  return true;
}

namespace {

// Records the reason and returns null, so that a decoder can report and leave in one statement.
std::unique_ptr<PhotoDocument> fail(const char* message, std::string* error) {
  set_error(message, error);
  return nullptr;
}

// 16 bits per channel for grey and RGB sources of more than 8 bits; null
// (to fall back to 8 bits) whenever it cannot be made.
std::unique_ptr<PhotoDocument> decode_deep(const gfx::NativeImage& img, double dpi) {
  // No error text is set on the way out of this function, because null here means only that
  // decode_image_source should try the 8-bit path. An unsupported size therefore gets its message
  // from the second decoder.
  const bool grey = img.model == gfx::ColorModel::kGray;
  // Grey with alpha goes to the 8-bit path, so past this point alpha implies three colour planes.
  if (grey && img.has_alpha) return nullptr;
  if (!size_supported(img) || img.samples16.empty()) return nullptr;
  const std::int32_t rows = img.height, cols = img.width;
  const int colours = grey ? 1 : 3;
  std::vector<DeepPlane> twins;
  for (int i = 0; i < colours; ++i) {
    // Planes are allocated one by one and tested at once, so running short of memory ends in the
    // 8-bit fallback before a document exists.
    twins.push_back(make_deep_plane(rows, cols, 0));
    if (!twins.back().has_data()) return nullptr;
  }
  std::optional<DeepPlane> alpha;
  if (img.has_alpha) {
    alpha = make_deep_plane(rows, cols, 65535);
    if (!alpha->has_data()) return nullptr;
  }
  bool transparent = false;
  const int ch = img.channels();
  // Division by each alpha as a multiply and shift: for d with
  // 2^(s-1) < d <= 2^s, m = floor(2^(32+s) / d) + 1 gives floor(n / d)
  // exactly for every 32-bit n.
  std::vector<std::uint64_t> magic;
  std::vector<std::uint8_t> shift;
  if (img.has_alpha) {
    // Indexed directly by alpha, 1 to 65535. Entry 0 stays zero and is not used, because the loop
    // handles alpha 0 before it looks anything up.
    magic.resize(65536);
    shift.resize(65536);
    for (std::uint32_t d = 1; d < 65536; ++d) {
      // Finds the smallest s with 2^s >= d. For d = 3 that is s = 2, so the shift is 34 and the
      // multiplier 5726623062; n = 10 then gives 57266230620 >> 34 = 3, the same as 10 / 3.
      std::uint32_t s = 0;
      while ((1u << s) < d) ++s;
      shift[d] = static_cast<std::uint8_t>(32 + s);
      magic[d] = ((std::uint64_t{1} << (32 + s)) / d) + 1;
    }
  }
  auto doc = std::make_unique<PhotoDocument>();
  doc->mode = grey ? Mode::Grayscale : Mode::RGB;
  doc->rows = rows;
  doc->cols = cols;
  doc->dpi = dpi;
  doc->depth = 16;
  init_gray_color_table(doc->colour_table.data());
  auto layer = std::make_unique<PixelLayer>();
  // The 8-bit proxies are written in the same pass as the twins (the high
  // byte of each sample); the transparency plane goes again when every
  // pixel turns out opaque.
  if (!layer->reset_planes(doc->canvas(), colours, img.has_alpha, 0, 255)) return nullptr;
  // Rows in bands across the cores: the pass is as much first touches of
  // fresh pages as arithmetic.
  constexpr std::int32_t kBand = 64;
  // Shared by the bands, which only ever set it to true, so the order in which they do so does not
  // matter.
  std::atomic<bool> any_transparent{false};
  // Converts one row and writes to that row alone in each plane. This is what lets the bands run
  // side by side without locks; the lookup tables and the source are only read.
  auto convert_row = [&](std::int32_t y) {
    bool row_transparent = false;
    // The source steps by row_samples per row and by ch per pixel, so extra samples at the end of
    // a row are skipped.
    const std::uint16_t* src = img.samples16.data() + static_cast<std::size_t>(y) * img.row_samples;
    std::uint16_t* out[3] = {twins[0].row(y), colours > 1 ? twins[1].row(y) : nullptr,
                             colours > 2 ? twins[2].row(y) : nullptr};
    std::uint16_t* out_alpha = img.has_alpha ? alpha->row(y) : nullptr;
    std::uint8_t* proxy[3] = {layer->planes[0].row(y), colours > 1 ? layer->planes[1].row(y) : nullptr,
                              colours > 2 ? layer->planes[2].row(y) : nullptr};
    std::uint8_t* proxy_alpha = img.has_alpha ? layer->transparency->row(y) : nullptr;
    for (std::int32_t x = 0; x < cols; ++x, src += ch) {
      if (!img.has_alpha) {
        // Without alpha there is nothing to divide out, so the samples are copied exactly and only
        // the 8-bit proxy loses precision.
        for (int k = 0; k < colours; ++k) {
          out[k][x] = src[k];
          proxy[k][x] = narrow_sample(src[k]);
        }
        continue;
      }
      // Alpha is the last sample of the pixel, after the colours.
      const std::uint32_t a = src[ch - 1];
      out_alpha[x] = static_cast<std::uint16_t>(a);
      proxy_alpha[x] = narrow_sample(static_cast<std::uint16_t>(a));
      if (a == 65535 || a == 0) {
        // Drawing premultiplied and taking the alpha out again changes
        // nothing at full alpha, and leaves what was drawn at zero.
        for (int k = 0; k < colours; ++k) {
          // Colour under zero alpha is cleared, so whatever the file stored beneath fully
          // transparent pixels does not reach the document.
          out[k][x] = a ? src[k] : 0;
          proxy[k][x] = narrow_sample(out[k][x]);
        }
        if (a == 0) row_transparent = true;
        continue;
      }
      row_transparent = true;
      // Drawn premultiplied first, the way the bitmap context holds it, then
      // un-premultiplied: (pm × 65535 + ⌊a/2⌋) / a, which fits 32 bits.
      const std::uint64_t m = magic[a];
      const unsigned sh = shift[a];
      for (int k = 0; k < colours; ++k) {
        // Rounding to nearest keeps pm at or below a, which is what keeps n within 32 bits on the
        // next line. The round trip can cost a step: 40000 at alpha 32768 gives pm = 20000, n =
        // 1310716384 and a result of 39999.
        const std::uint32_t pm = (src[k] * a + 32767u) / 65535u;
        const std::uint32_t n = pm * 65535u + a / 2;
        // The multiplier can reach 33 bits and n 32, so the product may pass 64 bits; hence the
        // 128-bit multiplication before the shift.
        const auto q = static_cast<std::uint32_t>((static_cast<unsigned __int128>(n) * m) >> sh);
        out[k][x] = static_cast<std::uint16_t>(q > 65535 ? 65535 : q);
        proxy[k][x] = narrow_sample(out[k][x]);
      }
    }
    if (row_transparent) any_transparent.store(true, std::memory_order_relaxed);
  };
  // The band count rounds up and the last band stops at rows: 100 rows make two bands, 0 to 63 and
  // 64 to 99.
  kb::parallel_for(static_cast<std::size_t>((rows + kBand - 1) / kBand), [&](std::size_t band) {
    const std::int32_t y0 = static_cast<std::int32_t>(band) * kBand;
    for (std::int32_t y = y0; y < std::min(rows, y0 + kBand); ++y) convert_row(y);
  });
  transparent = any_transparent.load();
  layer->deep_planes = std::move(twins);
  // Decides the kind of layer from the pixels, not from the file's claim to have alpha: an alpha
  // channel that is 65535 throughout still gives a background, and its twin is dropped with the
  // local variable.
  if (transparent) {
    layer->deep_transparency = std::move(alpha);
    layer->name = "Layer 0";
  } else {
    layer->name = "Background";
    layer->is_background = true;
  }
  if (!transparent) layer->transparency.reset();
  // Called once the planes, twins and transparency have their final form; apply_orientation calls
  // it again after it has replaced them.
  layer->record_deep_sources();
  LayerPtr l = std::move(layer);
  doc->active = doc->layers.insert(0, l, -1);
  if (!doc->active) return nullptr;
  doc->icc_profile = copy_icc_profile(img);
  if (doc->icc_profile.empty())
    perf_log("open:   16-bit decode, but the image's colour space has no ICC form — the document opens untagged");
  perf_log("open:   deep decode: %d bpc source → depth 16, %zu byte profile", img.bits, doc->icc_profile.size());
  return doc;
}

// Four separate 8-bit planes without transparency. Deeper CMYK sources come here as well, since
// decode_deep takes only grey and RGB; sample8 narrows them.
std::unique_ptr<PhotoDocument> decode_cmyk(const gfx::NativeImage& img, std::string* error, double dpi) {
  if (!size_supported(img)) return fail(kSizeMessage, error);
  std::vector<Plane8> planes;
  for (int k = 0; k < 4; ++k) {
    planes.push_back(make_plane8(img.height, img.width, 0));
    if (!planes.back().has_data()) return fail("plane allocation failed", error);
  }
  for (std::int32_t y = 0; y < img.height; ++y) {
    for (std::int32_t x = 0; x < img.width; ++x) {
      for (int k = 0; k < 4; ++k) {
        // The document keeps ink amounts inverted.
        planes[static_cast<std::size_t>(k)].row(y)[x] =
            static_cast<std::uint8_t>(255 - sample8(img, static_cast<std::size_t>(y), static_cast<std::size_t>(x), k));
      }
    }
  }
  return document_from_planes(Mode::CMYK, img.height, img.width, std::move(planes), std::nullopt, nullptr, dpi);
}

// Keeps the palette and the indices when the source can be read that way. Otherwise the image
// becomes an RGB document through decode_rgba8, with the palette already looked up.
std::unique_ptr<PhotoDocument> decode_indexed(const gfx::NativeImage& img, std::string* error, double dpi) {
  const bool packed_ok = img.bits == 1 || img.bits == 2 || img.bits == 4 || img.bits == 8;
  // packed_index divides 8 by the bit count, so it only works for depths that fill a byte evenly.
  if (!packed_ok) return decode_rgba8(img, false, error, false, nullptr, dpi);
  if (!size_supported(img)) return fail(kSizeMessage, error);
  if (img.samples8.size() < static_cast<std::size_t>(img.height) * img.row_samples)
    return decode_rgba8(img, false, error, false, nullptr, dpi);
  // The document's table has 256 entries a colour, so a larger palette would overrun it, and the
  // palette must hold three bytes for every entry it counts.
  if (img.palette_count < 1 || img.palette_count > 256 ||
      img.palette.size() < static_cast<std::size_t>(img.palette_count) * 3)
    return decode_rgba8(img, false, error, false, nullptr, dpi);
  std::array<std::uint8_t, 768> table{};
  // Entries past the end of the palette keep the grey ramp. The loop below overwrites the first
  // palette_count entries only: the green of entry 5 moves from palette byte 16 to table byte 261.
  init_gray_color_table(table.data());
  // The document's table is planar: 256 red, 256 green, 256 blue.
  for (int i = 0; i < img.palette_count; ++i) {
    for (int k = 0; k < 3; ++k)
      table[static_cast<std::size_t>(256 * k + i)] = img.palette[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
  }
  Plane8 plane = make_plane8(img.height, img.width, 0);
  if (!plane.has_data()) return fail("plane allocation failed", error);
  for (std::int32_t y = 0; y < img.height; ++y) {
    const std::uint8_t* row = img.samples8.data() + static_cast<std::size_t>(y) * img.row_samples;
    std::uint8_t* dst = plane.row(y);
    // Widens every index to a whole byte, whatever the packing. The index is stored as it is, even
    // when it lies past the palette.
    for (std::int32_t x = 0; x < img.width; ++x) dst[x] = static_cast<std::uint8_t>(packed_index(row, x, img.bits));
  }
  std::vector<Plane8> planes;
  planes.push_back(std::move(plane));
  return document_from_planes(Mode::Indexed, img.height, img.width, std::move(planes), std::nullopt, table.data(),
                              dpi);
}

// One loop for 8-bit and deep planes: make allocates the result and at gives a row pointer, which
// hides the differences between the two plane types. R and C are the size of the source. For each
// target pixel (i, j) the switch finds the source pixel, so every target pixel is written exactly
// once.
template <class PlaneT, class MakeFn>
PlaneT orient_any(const PlaneT& src, std::int32_t R, std::int32_t C, int o, const MakeFn& make,
                  const auto& at) {
  // Orientations 5 to 8 exchange rows and columns, so the result is C rows by R columns.
  const bool swap = o >= 5;
  PlaneT out = make(swap ? C : R, swap ? R : C);
  if (!out.has_data()) return out;
  const std::int32_t rows = swap ? C : R, cols = swap ? R : C;
  for (std::int32_t i = 0; i < rows; ++i) {
    auto* dst = at(out, i);
    for (std::int32_t j = 0; j < cols; ++j) {
      std::int32_t sr = i, sc = j;
      switch (o) {
        case 2: sc = C - 1 - j; break;
        case 3: sr = R - 1 - i; sc = C - 1 - j; break;
        case 4: sr = R - 1 - i; break;
        case 5: sr = j; sc = i; break;
        // A quarter turn clockwise. With R = 2 and C = 3 the result is 3 × 2, and its top left
        // pixel comes from source row 1, column 0, the bottom left corner.
        case 6: sr = R - 1 - j; sc = i; break;
        case 7: sr = R - 1 - j; sc = C - 1 - i; break;
        // A quarter turn the other way: the top left pixel comes from source row 0, column C - 1,
        // the top right corner.
        case 8: sr = j; sc = C - 1 - i; break;
        default: break;
      }
      dst[j] = at(src, sr)[sc];
    }
  }
  return out;
}

// Turns the active layer's pixels; on any failure the document keeps them
// unturned.
void apply_orientation(PhotoDocument& doc, int o, double dpi_y) {
  // Orientation 1 is upright already, and values outside 1 to 8 are ignored.
  if (o < 2 || o > 8) return;
  PixelLayer* layer = doc.active_pixel_layer();
  if (!layer) return;
  const bool swap = o >= 5;
  // The rows become the columns, and the column limit is the lower of the two: an image 31000 rows
  // high would end up wider than 30720, so it stays unturned.
  if (swap && doc.rows > kMaxDecodeCols) return;
  std::vector<Plane8> planes;
  for (const Plane8& p : layer->planes) {
    // All turned copies are built in local variables first. The layer is not touched until every
    // one exists, so an early return cannot leave some planes turned and others not.
    planes.push_back(orient_plane(p, o));
    if (!planes.back().has_data()) return;
  }
  std::optional<Plane8> transparency;
  if (layer->has_transparency_data()) {
    transparency = orient_plane(*layer->transparency, o);
    if (!transparency->has_data()) return;
  }
  const bool deep = layer->has_deep_planes();
  std::vector<DeepPlane> twins;
  std::optional<DeepPlane> deep_alpha;
  if (deep) {
    for (const DeepPlane& d : layer->deep_planes) {
      twins.push_back(orient_deep_plane(d, o));
      if (!twins.back().has_data()) return;
    }
    if (layer->deep_transparency && layer->deep_transparency->has_data()) {
      deep_alpha = orient_deep_plane(*layer->deep_transparency, o);
      if (!deep_alpha->has_data()) return;
    }
  }
  // From here nothing returns early. Planes, transparency, twins, document size and bounds must
  // change together, as they all describe the same pixel grid.
  layer->planes = std::move(planes);
  if (transparency) layer->transparency = std::move(transparency);
  if (deep) {
    layer->deep_planes = std::move(twins);
    if (deep_alpha) layer->deep_transparency = std::move(deep_alpha);
  }
  if (swap) {
    std::swap(doc.rows, doc.cols);
    // The document holds one resolution, taken from the horizontal one. After a quarter turn the
    // file's vertical resolution runs across the image; a value of 0 means the file gave none, and
    // the old one stays.
    if (dpi_y > 0) doc.dpi = dpi_y;
  }
  layer->bounds = {0, 0, doc.rows, doc.cols};
  layer->record_deep_sources();
}

}  // namespace

// An orientation outside 2 to 8 gives a plain copy, because the switch in orient_any then leaves
// the coordinates alone.
Plane8 orient_plane(const Plane8& plane, int orientation) {
  if (!plane.has_data()) return Plane8();
  return orient_any(
      plane, plane.rows(), plane.cols(), orientation,
      [](std::int32_t r, std::int32_t c) { return make_plane8(r, c, 0); },
      [](const Plane8& p, std::int32_t r) { return p.row(r); });
}

DeepPlane orient_deep_plane(const DeepPlane& twin, int orientation) {
  if (!twin.has_data()) return DeepPlane();
  return orient_any(
      twin, twin.rows, twin.cols, orientation,
      [](std::int32_t r, std::int32_t c) { return make_deep_plane(r, c, 0); },
      [](const DeepPlane& p, std::int32_t r) { return p.row(r); });
}

std::vector<std::uint8_t> copy_icc_profile(const gfx::NativeImage& image) { return image.icc; }

// The profile counts as named when the image carries any profile bytes; no name is read.
bool image_has_profile_name(const gfx::NativeImage& image) { return !image.icc.empty(); }

// The planes must already measure rows by cols, and a transparency plane at least that, since
// neither is checked here. Both are taken by value, so callers move them in and no pixels are
// copied.
std::unique_ptr<PhotoDocument> document_from_planes(Mode mode, std::int32_t rows, std::int32_t cols,
                                                    std::vector<Plane8> planes, std::optional<Plane8> transparency,
                                                    const std::uint8_t* colour_table, double dpi) {
  auto doc = std::make_unique<PhotoDocument>();
  doc->mode = mode;
  doc->rows = rows;
  doc->cols = cols;
  doc->dpi = dpi;
  if (colour_table)
    std::memcpy(doc->colour_table.data(), colour_table, 768);
  else
    init_gray_color_table(doc->colour_table.data());
  bool transparent = false;
  if (transparency && transparency->has_data()) {
    for (std::int32_t y = 0; y < rows && !transparent; ++y) {
      const std::uint8_t* r = transparency->row(y);
      // One value below 255 settles the question, so both loops stop there. A fully opaque image
      // is read to the end, and its transparency plane is then dropped.
      for (std::int32_t x = 0; x < cols; ++x) {
        if (r[x] != 255) {
          transparent = true;
          break;
        }
      }
    }
  }
  auto layer = std::make_unique<PixelLayer>();
  layer->bounds = {0, 0, rows, cols};
  layer->planes = std::move(planes);
  if (transparent) {
    layer->name = "Layer 0";
    layer->transparency = std::move(transparency);
  } else {
    layer->name = "Background";
    layer->is_background = true;
  }
  LayerPtr l = std::move(layer);
  doc->active = doc->layers.insert(0, l, -1);
  if (!doc->active) return nullptr;
  return doc;
}

// Every pixel goes through premultiplied RGBA and back. For grey only the red byte is used, as the
// rendering puts the same value in all three.
std::unique_ptr<PhotoDocument> decode_rgba8(const gfx::NativeImage& image, bool grey, std::string* error,
                                            bool keep_colour_space, bool* colour_space_used, double dpi) {
  if (colour_space_used) *colour_space_used = false;
  if (!size_supported(image)) return fail(kSizeMessage, error);
  std::vector<std::uint8_t> rgba;
  if (!render_native_rgba8(image, rgba)) return fail("the image could not be converted to RGBA", error);
  // Set only after the rendering has succeeded. decode_image_source attaches the profile when it
  // finds this true.
  if (keep_colour_space && colour_space_used) *colour_space_used = true;
  const std::int32_t rows = image.height, cols = image.width;
  const int n = grey ? 1 : 3;
  std::vector<Plane8> planes;
  for (int i = 0; i < n; ++i) {
    planes.push_back(make_plane8(rows, cols, 0));
    if (!planes.back().has_data()) return fail("plane allocation failed", error);
  }
  const bool alpha = image.has_alpha;
  std::optional<Plane8> alpha_plane;
  if (alpha) {
    alpha_plane = make_plane8(rows, cols, 255);
    if (!alpha_plane->has_data()) return fail("alpha plane allocation failed", error);
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* p = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) * 4;
    for (std::int32_t x = 0; x < cols; ++x, p += 4) {
      const std::uint8_t a = p[3];
      std::uint8_t r = p[0], g = p[1], b = p[2];
      if (alpha) {
        // Undoes the premultiplication of the rendering, which can cost a step: 200 at alpha 128
        // was stored as 100 and returns as (25500 + 64) / 128 = 199.
        r = unpremultiply8(r, a);
        g = unpremultiply8(g, a);
        b = unpremultiply8(b, a);
        alpha_plane->row(y)[x] = a;
      }
      planes[0].row(y)[x] = r;
      if (!grey) {
        planes[1].row(y)[x] = g;
        planes[2].row(y)[x] = b;
      }
    }
  }
  return document_from_planes(grey ? Mode::Grayscale : Mode::RGB, rows, cols, std::move(planes),
                              std::move(alpha_plane), nullptr, dpi);
}

std::unique_ptr<PhotoDocument> decode_image_source(const gfx::NativeImage* source, std::string* error,
                                                   bool require_profile_name) {
  if (!source) return fail("there is no image to open", error);
  const gfx::NativeImage& img = *source;
  // A missing or non-positive resolution becomes 72, so the document does not start with 0.
  const double dpi = img.dpi_x > 0 ? img.dpi_x : 72;
  const int orientation = img.orientation >= 1 && img.orientation <= 8 ? img.orientation : 1;
  std::unique_ptr<PhotoDocument> doc;
  // Indexed and CMYK images stay on the 8-bit path whatever their depth.
  const bool deep_candidate =
      img.bits > 8 && (img.model == gfx::ColorModel::kGray || img.model == gfx::ColorModel::kRGB);
  if (deep_candidate) {
    doc = decode_deep(img, dpi);
    if (!doc)
      perf_log("open:   >8-bit source, but no 16-bit context was possible — falling back to the 8-bit decode");
  }
  if (!doc) {
    switch (img.model) {
      case gfx::ColorModel::kGray: doc = decode_rgba8(img, true, error, false, nullptr, dpi); break;
      case gfx::ColorModel::kRGB:
        if (!require_profile_name || image_has_profile_name(img)) {
          // An image without a profile gives an empty vector, which turns keep_colour_space off;
          // used then stays false and the document untagged.
          std::vector<std::uint8_t> icc = copy_icc_profile(img);
          bool used = false;
          doc = decode_rgba8(img, false, error, !icc.empty(), &used, dpi);
          if (doc && used) doc->icc_profile = std::move(icc);
        } else {
          doc = decode_rgba8(img, false, error, false, nullptr, dpi);
        }
        break;
      case gfx::ColorModel::kCMYK: doc = decode_cmyk(img, error, dpi); break;
      case gfx::ColorModel::kIndexed: doc = decode_indexed(img, error, dpi); break;
    }
  }
  // Runs for deep and 8-bit documents alike. It reports nothing, so a turn that fails still gives
  // the caller a document, with its pixels as stored.
  if (doc && orientation != 1) apply_orientation(*doc, orientation, img.dpi_y > 0 ? img.dpi_y : 0);
  return doc;
}

std::unique_ptr<PhotoDocument> decode_image_bytes(const std::uint8_t* bytes, std::size_t length,
                                                  std::string_view /*type_hint*/, std::string* error,
                                                  bool require_profile_name) {
  if (!bytes || length == 0) return fail("no bytes", error);
  const std::span<const std::uint8_t> data(bytes, length);
  // Sniffing before decoding lets an unknown format get its own message, apart from that of a
  // known format whose data will not decode.
  if (gfx::SniffImageFormat(data) == gfx::ImageFormat::kUnknown) {
    // Say what the file is when it is a kind users know by name.
    if (length >= 4 && std::memcmp(bytes, "8BPS", 4) == 0)
      return fail("the file is a Photoshop document (PSD), not an image this reader opens", error);
    return fail("the file is not an image in a format Tavelle reads (PNG, JPEG, WebP, GIF, BMP or TIFF)", error);
  }
  auto native = gfx::DecodeNative(data);
  if (!native) {
    set_error("the image could not be decoded (" + native.error().message + ")", error);
    return nullptr;
  }
  return decode_image_source(&native.value(), error, require_profile_name);
}

std::unique_ptr<PhotoDocument> decode_image_file(std::string_view path, std::string* error) {
  // An embedded zero byte would end the name early when the system opens it, so a different file
  // could be opened than the one asked for.
  if (path.empty() || path.find('\0') != std::string_view::npos) return fail("bad path", error);
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    set_error("the file could not be opened (" + std::string(std::strerror(errno)) + ")", error);
    return nullptr;
  }
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("the file could not be read to its end", error);
  if (bytes.empty()) return fail("the file is empty", error);
  return decode_image_bytes(bytes.data(), bytes.size(), {}, error, true);
}

std::unique_ptr<PhotoDocument> decode_image_data(const std::uint8_t* bytes, std::size_t length,
                                                 std::string_view type_hint, std::string* error) {
  return decode_image_bytes(bytes, length, type_hint, error, true);
}

std::unique_ptr<PhotoDocument> decode_pasted_image(const std::uint8_t* bytes, std::size_t length,
                                                   std::string_view type_hint, std::string* error) {
  return decode_image_bytes(bytes, length, type_hint, error, false);
}

}  // namespace photodoc
