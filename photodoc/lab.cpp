/*
 * Turns rows of Lab bytes into sRGB bytes by table lookup. The first conversion, or an explicit
 * init call, fills one shared set of tables; later calls only read it. Each pixel goes from Lab to
 * XYZ, through a 3 × 3 matrix to linear RGB, and through the encoding table to bytes.
 */
#include "photodoc/lab.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace photodoc {

namespace {

constexpr double kKappa = 24389.0 / 27.0;
constexpr double kWhiteX = 0.96422, kWhiteZ = 0.82521;
constexpr double kFScale = 1905.1162790697674;  // 4096 / 2.15: fx and fz from −0.5 to 1.65

double inverse_f(double u) { return u > 6.0 / 29.0 ? u * u * u : (116.0 * u - 16.0) / kKappa; }

double srgb_encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055; }

struct LabTables {
  float l_to_fy[256];
  float a_term[256];
  float b_term[256];
  float l_to_y[256];
  float x_from_fx[4098];  // 4097 entries plus a copy of the last for the interpolation
  float z_from_fz[4098];
  float encode[4098];
};

LabTables g_tables;
// 0 is not built, 1 is being built by one thread, 2 is ready to read.
std::atomic<int> g_state{0};

void build() {
  LabTables& t = g_tables;
  for (int i = 0; i < 256; ++i) {
    t.l_to_fy[i] = static_cast<float>((i * 100.0 / 255.0 + 16.0) / 116.0);
    t.a_term[i] = static_cast<float>((i - 128) / 500.0);
    t.b_term[i] = static_cast<float>((i - 128) / 200.0);
    t.l_to_y[i] = static_cast<float>(inverse_f(static_cast<double>(t.l_to_fy[i])));
  }
  for (int i = 0; i <= 4096; ++i) {
    const double u = i / kFScale - 0.5;
    t.x_from_fx[i] = static_cast<float>(inverse_f(u) * kWhiteX);
    t.z_from_fz[i] = static_cast<float>(inverse_f(u) * kWhiteZ);
    t.encode[i] = static_cast<float>(srgb_encode(i / 4096.0) * 255.0);
  }
  t.x_from_fx[4097] = t.x_from_fx[4096];
  t.z_from_fz[4097] = t.z_from_fz[4096];
  t.encode[4097] = t.encode[4096];
}

// s must lie in 0..4096. At exactly 4096 the read of table[i + 1] lands on the extra copied entry.
inline float lerp_table(const float* table, float s) {
  const int i = static_cast<int>(s);
  const float f = s - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

inline float clamp_scale(float v, float hi) { return std::min(std::max(v, 0.f), hi); }

}  // namespace

void init_lab_tables() {
  if (g_state.load(std::memory_order_acquire) == 2) return;
  int expected = 0;
  // The one thread that moves 0 to 1 builds; the others wait for 2. The release store after
  // build() pairs with the acquire loads, so whoever sees 2 also sees the finished tables.
  if (g_state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    build();
    g_state.store(2, std::memory_order_release);
    return;
  }
  while (g_state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

void lab8_to_rgb8_rows(const std::uint8_t* l, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* red,
                       std::uint8_t* green, std::uint8_t* blue, std::size_t count) {
  if (!l || !a || !b || !red || !green || !blue || count == 0) return;
  init_lab_tables();
  const LabTables& t = g_tables;
  constexpr float kS = 1905.1163f;
  for (std::size_t i = 0; i < count; ++i) {
    const float fy = t.l_to_fy[l[i]];
    const float sx = clamp_scale((fy + t.a_term[a[i]] + 0.5f) * kS, 4096.f);
    // The table range is wide enough for all bytes: fz runs from about −0.497 (L 0, b 255) to 1.64
    // (L 255, b 0).
    const float sz = clamp_scale((fy - t.b_term[b[i]] + 0.5f) * kS, 4096.f);
    const float X = lerp_table(t.x_from_fx, sx);
    const float Z = lerp_table(t.z_from_fz, sz);
    const float Y = t.l_to_y[l[i]];
    const float R = 3.1338561f * X - 1.6168667f * Y - 0.4906146f * Z;
    const float G = -0.9787684f * X + 1.9161415f * Y + 0.0334540f * Z;
    const float B = 0.0719453f * X - 0.2289914f * Y + 1.4052427f * Z;
    // Colours outside sRGB are clamped to 0..1 before the lookup, and adding 0.5 makes the cast
    // round. The inputs at i have been read by now, so the outputs may overwrite them.
    red[i] = static_cast<std::uint8_t>(lerp_table(t.encode, clamp_scale(R, 1.f) * 4096.f) + 0.5f);
    green[i] = static_cast<std::uint8_t>(lerp_table(t.encode, clamp_scale(G, 1.f) * 4096.f) + 0.5f);
    blue[i] = static_cast<std::uint8_t>(lerp_table(t.encode, clamp_scale(B, 1.f) * 4096.f) + 0.5f);
  }
}

}  // namespace photodoc
