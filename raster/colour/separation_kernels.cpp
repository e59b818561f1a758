#include "raster/colour/separation_kernels.h"

#include <algorithm>

#include "raster/colour/grey.h"
#include "raster/document/simd.h"

namespace {

struct LightnessIndex {
  std::uint16_t v[256];
};

const LightnessIndex& lightness_index() {
  static const LightnessIndex index = [] {
    LightnessIndex t{};
    std::int32_t level[32];
    for (int g = 0; g < 32; ++g) level[g] = (255 * g + 15) / 31;
    for (int x = 0; x < 256; ++x) {
      for (int g = 0; g < 31; ++g) {
        if (level[g] <= x && x <= level[g + 1]) {
          const std::int32_t span = level[g + 1] - level[g];
          t.v[x] = static_cast<std::uint16_t>(32 * g + (32 * (x - level[g]) + span / 2) / span);
          break;
        }
      }
    }
    return t;
  }();
  return index;
}

inline std::uint8_t lerp(const std::int8_t* fm, std::int32_t f, std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>(a + fm[f * 512 + (static_cast<std::int32_t>(b) - a)]);
}

// Hue 0..1535 (256 a sextant), chroma 0..480 and the largest component.
inline void hue_chroma(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* d,
                       std::int32_t* top) {
  if (r >= g && g >= b) {
    if (r == b) {
      *h = 0;
      *d = 0;
    } else {
      *h = ((g - b) * 256 + (r - b) / 2) / (r - b);
      *d = ((r - b) * 480 + r / 2) / r;
    }
    *top = r;
  } else if (g > r && r >= b) {
    *h = 512 - ((r - b) * 256 + (g - b) / 2) / (g - b);
    *d = ((g - b) * 480 + g / 2) / g;
    *top = g;
  } else if (g >= b && b > r) {
    *h = 512 + ((b - r) * 256 + (g - r) / 2) / (g - r);
    *d = ((g - r) * 480 + g / 2) / g;
    *top = g;
  } else if (b > g && g > r) {
    *h = 1024 - ((g - r) * 256 + (b - r) / 2) / (b - r);
    *d = ((b - r) * 480 + b / 2) / b;
    *top = b;
  } else if (b > r && r >= g) {
    *h = 1024 + ((r - g) * 256 + (b - g) / 2) / (b - g);
    *d = ((b - g) * 480 + b / 2) / b;
    *top = b;
  } else {  // r >= b > g
    *h = 1536 - ((b - g) * 256 + (r - g) / 2) / (r - g);
    *d = ((r - g) * 480 + r / 2) / r;
    *top = r;
  }
}

void separate_scalar(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k, const std::uint8_t* table,
                     const std::int8_t* fm, std::size_t n) {
  const std::uint16_t* li = lightness_index().v;
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t h, d, top;
    hue_chroma(r[i], g[i], b[i], &h, &d, &top);
    const std::int32_t l = li[top];
    const std::int32_t base = (h >> 5) * 512 + (l >> 5) * 16 + (d >> 5);
    const std::int32_t fh = h & 31, fl = l & 31, fd = d & 31;
    // A neighbour of weight 0 is never read: the last cell's lies past the table.
    const std::int32_t nd = fd ? 1 : 0, nl = fl ? 16 : 0, nh = fh ? 512 : 0;
    std::uint8_t out[4];
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t* P = table + p * 25088 + base;
      const std::uint8_t q00 = lerp(fm, fd, P[0], P[nd]);
      const std::uint8_t q01 = lerp(fm, fd, P[nl], P[nl + nd]);
      const std::uint8_t lo = lerp(fm, fl, q00, q01);
      const std::uint8_t q10 = lerp(fm, fd, P[nh], P[nh + nd]);
      const std::uint8_t q11 = lerp(fm, fd, P[nh + nl], P[nh + nl + nd]);
      const std::uint8_t hi = lerp(fm, fl, q10, q11);
      out[p] = lerp(fm, fh, lo, hi);
    }
    r[i] = out[0];
    g[i] = out[1];
    b[i] = out[2];
    k[i] = out[3];
  }
}

inline void node_fraction(std::int32_t v, std::int32_t* node, std::int32_t* frac) {
  if (v == 255) {
    *node = 14;
    *frac = 17;
  } else {
    *node = v / 17;
    *frac = v % 17;
  }
}

void correct_scalar(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                    const std::int8_t* fm, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t nc, fc, nm, fmf, ny, fy;
    node_fraction(c[i], &nc, &fc);
    node_fraction(m[i], &nm, &fmf);
    node_fraction(y[i], &ny, &fy);
    const std::int32_t base = nc * 256 + nm * 16 + ny;
    std::uint8_t out[3];
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* P = table + p * 4096 + base;
      const std::uint8_t p00 = lerp(fm, fy, P[0], P[1]);
      const std::uint8_t p01 = lerp(fm, fy, P[16], P[17]);
      const std::uint8_t lo = lerp(fm, fmf, p00, p01);
      const std::uint8_t p10 = lerp(fm, fy, P[256], P[257]);
      const std::uint8_t p11 = lerp(fm, fy, P[272], P[273]);
      const std::uint8_t hi = lerp(fm, fmf, p10, p11);
      out[p] = lerp(fm, fc, lo, hi);
    }
    c[i] = out[0];
    m[i] = out[1];
    y[i] = out[2];
  }
}

constexpr TesselSeparationKernels kScalar{separate_scalar, correct_scalar};

}  // namespace

const std::uint16_t* tessel_separation_lightness_index() { return lightness_index().v; }

const TesselSeparationKernels* tessel_separation_kernels_at(int level) {
  return tessel_simd_table_at<TesselSeparationKernels>(level, &kScalar, nullptr, nullptr);
}

const TesselSeparationKernels* tessel_separation_kernels() {
  return tessel_simd_pick<TesselSeparationKernels>(&kScalar, nullptr, nullptr, tessel_simd_level());
}

std::int8_t* tessel_build_fm_table1_i8(std::int8_t* table) {
  if (!table) return nullptr;
  for (int f = 0; f < 18; ++f) {
    for (int j = 0; j < 512; ++j) {
      const std::int32_t p = f * (j - 256);
      table[f * 512 + j] = static_cast<std::int8_t>((p + (p >= 0 ? 8 : -8)) / 17);
    }
  }
  return table + 18 * 512;
}

void tessel_build_fm_table2_i8(std::int8_t* table) {
  if (!table) return;
  for (int f = 0; f < 32; ++f) {
    for (int j = 0; j < 512; ++j) {
      const std::int32_t p = f * (j - 256) + 16;
      table[f * 512 + j] = static_cast<std::int8_t>(p >= 0 ? p / 32 : -((-p + 31) / 32));
    }
  }
}

void tessel_do_replace_black_u8(std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3, const std::uint8_t* black,
                                const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                std::int32_t length) {
  if (!p1 || !p2 || !p3 || !black || !to_linear || !from_linear || length < 1) return;
  std::uint8_t* planes[3] = {p1, p2, p3};
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint32_t k = static_cast<std::uint32_t>(to_linear[black[i]]) * 16u;
    for (std::uint8_t* p : planes) {
      const std::uint32_t v = std::min<std::uint32_t>((k * to_linear[p[i]] + 32768u) >> 16, 4096u);
      p[i] = from_linear[v];
    }
  }
}

void tessel_do_color_correct_u8(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                                const std::int8_t* fm_table1, std::int32_t length) {
  if (!c || !m || !y || !table || !fm_table1 || length < 1) return;
  tessel_separation_kernels()->correct(c, m, y, table, fm_table1 + 256, static_cast<std::size_t>(length));
}

void tessel_do_separate_colors_u8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k,
                                  const std::uint8_t* table, const std::int8_t* fm_table2, std::int32_t length) {
  if (!r || !g || !b || !k || !table || !fm_table2 || length < 1) return;
  tessel_separation_kernels()->separate(r, g, b, k, table, fm_table2 + 256, static_cast<std::size_t>(length));
}

TesselError tessel_cmyk_to_gray_u8(TesselPlane cyan, TesselPlane magenta, TesselPlane yellow, TesselPlane black,
                                   TesselPlane grey, std::int32_t progress) {
  (void)progress;
  const TesselPlane* planes[5] = {&cyan, &magenta, &yellow, &black, &grey};
  for (const TesselPlane* p : planes) {
    if (!tessel_core_plane_is_valid(p) || p->width != grey.width || p->height != grey.height)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t lut[768];
  tessel_init_gray_lut(lut);
  for (std::int32_t r = 0; r < grey.height; ++r) {
    tessel_core_move_hands();
    tessel_core_update_progress(r, grey.height);
    tessel_do_cmyk_to_gray_u8(tessel_core_plane_const_row_ptr(cyan, r), tessel_core_plane_const_row_ptr(magenta, r),
                              tessel_core_plane_const_row_ptr(yellow, r), tessel_core_plane_const_row_ptr(black, r),
                              tessel_core_plane_row_ptr(grey, r), lut, grey.width);
  }
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}
