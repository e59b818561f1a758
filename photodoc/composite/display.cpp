/*
 * Builds each output row on its own. layer_to_rgba picks three source rows for red, green and
 * blue, which are plane rows, constant rows for hidden channels or scratch rows filled by a colour
 * conversion, then premultiplies them by the transparency plane. A row whose planes are missing
 * comes out fully transparent. The CMYK path reads one process-wide table set, built on first use
 * and only read afterwards; if that build fails, a plain ink-times-black formula takes over.
 */
#include "photodoc/composite/display.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "photodoc/lab.h"
#include "raster/colour/cmyk_solve.h"
#include "raster/colour/separation_kernels.h"

namespace photodoc {

bool build_cmyk_tables(CmykTables& tables) {
  // Cleared first, so either early return below leaves the tables marked unusable.
  tables.ready = false;
  // The engine builds its default separation set-up and its tables once per
  // process; the display keeps its own copy of the parts the row kernels read
  // (the gamma pair that puts the black back, the CMY-to-RGB grid and the
  // interpolation table).
  const TesselCmykSetup* setup = tessel_default_cmyk_setup();
  if (!setup) return false;
  const TesselCmykTables* engine = tessel_default_cmyk_tables();
  if (!engine) return false;
  // The copies below are raw bytes, so a table that changes size in the engine must stop the build
  // here instead of overrunning an array.
  static_assert(sizeof tables.black_table == sizeof setup->to_linear);
  static_assert(sizeof tables.black_curve == sizeof setup->from_linear);
  static_assert(sizeof tables.colour_correction == sizeof engine->cmy_to_rgb);
  static_assert(sizeof tables.fm_table == sizeof engine->fm_table1);
  std::memcpy(tables.black_table, setup->to_linear, sizeof tables.black_table);
  std::memcpy(tables.black_curve, setup->from_linear, sizeof tables.black_curve);
  std::memcpy(tables.colour_correction, engine->cmy_to_rgb, sizeof tables.colour_correction);
  std::memcpy(tables.fm_table, engine->fm_table1, sizeof tables.fm_table);
  tables.ready = true;
  return true;
}

// The build result is dropped because callers test ready instead. Concurrent first callers wait
// for the one build, and a failed build is not tried again in this process.
const CmykTables& cmyk_tables() {
  static CmykTables tables;
  static std::once_flag once;
  std::call_once(once, [] { build_cmyk_tables(tables); });
  return tables;
}

void cmyk_rows_to_rgb(const std::uint8_t* c, const std::uint8_t* m, const std::uint8_t* y, const std::uint8_t* k,
                      std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::ptrdiff_t count) {
  if (count < 1) return;
  const CmykTables& t = cmyk_tables();
  if (t.ready) {
    // The engine's kernels take 32-bit counts.
    for (std::ptrdiff_t at = 0; at < count;) {
      const std::ptrdiff_t n = std::min<std::ptrdiff_t>(count - at, std::ptrdiff_t{1} << 30);
      const auto bytes = static_cast<std::size_t>(n);
      // The kernels work in place, so the inks are first copied into the output rows. memcpy
      // forbids overlap, so r, g and b must not share memory with the ink rows.
      std::memcpy(r + at, c + at, bytes);
      std::memcpy(g + at, m + at, bytes);
      std::memcpy(b + at, y + at, bytes);
      const auto len = static_cast<std::int32_t>(n);
      tessel_do_color_correct_u8(r + at, g + at, b + at, t.colour_correction, t.fm_table, len);
      // Needs the RGB result of the colour correction, so it must run second; black was left out
      // of the grid lookup.
      tessel_do_replace_black_u8(r + at, g + at, b + at, k + at, t.black_table, t.black_curve, len);
      at += n;
    }
    return;
  }
  // Without the engine's tables: the inks multiplied by the black.
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    // 255 means no black and keeps the ink value. Adding 127 rounds to nearest: ink 128 with black
    // 128 gives (16384 + 127) / 255 = 64.
    const unsigned kv = k[i];
    r[i] = static_cast<std::uint8_t>((c[i] * kv + 127u) / 255u);
    g[i] = static_cast<std::uint8_t>((m[i] * kv + 127u) / 255u);
    b[i] = static_cast<std::uint8_t>((y[i] * kv + 127u) / 255u);
  }
}

namespace {
// Rounded premultiply: 200 at alpha 128 gives 100. With c at most 255 the result never exceeds a,
// which premultiplied pixels require.
inline std::uint8_t pm(unsigned c, unsigned a) { return static_cast<std::uint8_t>((c * a + 127u) / 255u); }
}  // namespace

// The column window is not clipped here, so first_col and width must stay inside the planes. Bytes
// between the end of a row's pixels and the next row are left untouched.
void layer_to_rgba(const PixelLayer& layer, Mode mode, const std::uint8_t* colour_table, std::int32_t first_row,
                   std::int32_t first_col, std::int32_t width, std::int32_t rows, std::uint8_t* out,
                   std::size_t out_row_bytes, std::int32_t visible) {
  if (!out || width < 1 || rows < 1) return;
  const Plane8* alpha = layer.has_transparency_data() ? &*layer.transparency : nullptr;
  const int n = static_cast<int>(layer.planes.size());
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for more than 31 planes.
  const std::uint32_t all = n > 31 ? 0xFFFFFFFFu : ((1u << n) - 1u);
  const std::uint32_t mask = static_cast<std::uint32_t>(visible) & all;
  // A mask that selects none of the existing planes counts as no mask, so visible = 8 on three
  // planes shows the full image. Indexed ignores the mask because its plane holds table indices,
  // not a colour channel.
  const bool masking = n > 1 && mask != 0 && mask != all && mode != Mode::Indexed;
  int single = -1;
  // Clearing the lowest set bit leaves zero only when one bit was set. Mask 2 gives single = 1,
  // the second plane.
  if (masking && (mask & (mask - 1)) == 0) single = __builtin_ctz(mask);

  const std::size_t w = static_cast<std::size_t>(width);
  // Constant rows for hidden channels and the intermediate RGB rows, made once a call.
  std::vector<std::uint8_t> hidden0(w), hidden_other(w), rr(w), gg(w), bb(w);
  // A hidden channel reads as a neutral value: 255 is no ink in CMYK, 0 is black in RGB, and Lab
  // takes lightness 0 with a and b at 128.
  std::memset(hidden0.data(), mode == Mode::CMYK ? 255 : 0, w);
  std::memset(hidden_other.data(), mode == Mode::CMYK ? 255 : (mode == Mode::Lab ? 128 : 0), w);

  // Indexes the planes unchecked, so call it only after need() has confirmed them.
  auto channel = [&](int i, std::int32_t ly) -> const std::uint8_t* {
    if (masking && !(mask & (1u << i))) return i == 0 ? hidden0.data() : hidden_other.data();
    return layer.planes[static_cast<std::size_t>(i)].row(ly) + first_col;
  };
  auto need = [&](int planes) {
    for (int i = 0; i < planes; ++i) {
      if (i >= n || !layer.planes[static_cast<std::size_t>(i)].has_data()) return false;
    }
    return true;
  };

  for (std::int32_t row = 0; row < rows; ++row) {
    const std::int32_t ly = first_row + row;
    std::uint8_t* o = out + static_cast<std::size_t>(row) * out_row_bytes;
    const std::uint8_t* a = alpha ? alpha->row(ly) + first_col : nullptr;
    const std::uint8_t *R = nullptr, *G = nullptr, *B = nullptr;
    // A lone visible channel is shown as grey from its raw bytes, skipping colour conversion. If
    // its plane or an earlier one has no data, the normal mode path decides.
    if (single >= 0 && need(single + 1)) {
      R = G = B = layer.planes[static_cast<std::size_t>(single)].row(ly) + first_col;
    } else {
      switch (mode) {
        case Mode::Bitmap:
        case Mode::Grayscale:
        case Mode::Multichannel:
          if (need(1)) R = G = B = channel(0, ly);
          break;
        case Mode::Indexed:
          if (need(1) && colour_table) {
            // The table is planar, 256 reds, then greens, then blues: index 5 reads bytes 5, 261
            // and 517.
            const std::uint8_t* v = layer.planes[0].row(ly) + first_col;
            for (std::size_t x = 0; x < w; ++x) {
              rr[x] = colour_table[v[x]];
              gg[x] = colour_table[256 + v[x]];
              bb[x] = colour_table[512 + v[x]];
            }
            R = rr.data(), G = gg.data(), B = bb.data();
          }
          break;
        case Mode::RGB:
          if (need(3)) R = channel(0, ly), G = channel(1, ly), B = channel(2, ly);
          break;
        case Mode::CMYK:
          if (need(4)) {
            cmyk_rows_to_rgb(channel(0, ly), channel(1, ly), channel(2, ly), channel(3, ly), rr.data(), gg.data(),
                             bb.data(), static_cast<std::ptrdiff_t>(w));
            R = rr.data(), G = gg.data(), B = bb.data();
          }
          break;
        case Mode::Lab:
          if (need(3)) {
            mode_ops::lab_rows_to_rgb(channel(0, ly), channel(1, ly), channel(2, ly), rr.data(), gg.data(), bb.data(),
                                      w);
            R = rr.data(), G = gg.data(), B = bb.data();
          }
          break;
      }
    }
    // No usable source for this row: zero bytes are valid premultiplied transparency, whatever the
    // transparency plane holds.
    if (!R) {
      std::memset(o, 0, 4 * w);
      continue;
    }
    if (!a) {
      for (std::size_t x = 0; x < w; ++x) {
        o[4 * x] = R[x];
        o[4 * x + 1] = G[x];
        o[4 * x + 2] = B[x];
        o[4 * x + 3] = 255;
      }
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        const unsigned al = a[x];
        o[4 * x] = pm(R[x], al);
        o[4 * x + 1] = pm(G[x], al);
        o[4 * x + 2] = pm(B[x], al);
        o[4 * x + 3] = static_cast<std::uint8_t>(al);
      }
    }
  }
}

}  // namespace photodoc
