/*
 * Decides which vector level the pixel loops may use: the smaller of what the processor offers and
 * a cap taken from the environment or set by a caller. Both values are worked out on first use and
 * kept in atomics, with -1 marking a value not yet known.
 */
#include "raster/document/simd.h"

#include <atomic>
#include <cstdlib>

namespace {

int detect_level() {
#if TESSEL_HAVE_X86_KERNELS
  __builtin_cpu_init();
  // AVX2 needs the operating system to save the wide registers too; GCC's
  // check answers for the processor and the OS together.
  if (__builtin_cpu_supports("avx2")) return TESSEL_SIMD_AVX2;
#if defined(__x86_64__)
  return TESSEL_SIMD_SSE2;  // part of the x86-64 baseline
#else
  return __builtin_cpu_supports("sse2") ? TESSEL_SIMD_SSE2 : TESSEL_SIMD_SCALAR;
#endif
#else
  return TESSEL_SIMD_SCALAR;
#endif
}

int initial_cap() {
  const char* env = std::getenv("TESSEL_FORCE_SCALAR");
  // Only the first character counts, so "10" also selects the scalar level.
  return (env && env[0] == '1') ? TESSEL_SIMD_SCALAR : TESSEL_SIMD_AVX2;
}

// -1: not yet decided.
std::atomic<int> g_detected{-1};
std::atomic<int> g_cap{-1};

}  // namespace

int tessel_simd_detected_level() {
  int level = g_detected.load(std::memory_order_relaxed);
  if (level < 0) {
    level = detect_level();
    // Threads that race here store the same level and publish no other data with it, so relaxed
    // order is enough.
    g_detected.store(level, std::memory_order_relaxed);
  }
  return level;
}

int tessel_simd_level() {
  int cap = g_cap.load(std::memory_order_relaxed);
  if (cap < 0) {
    cap = initial_cap();
    g_cap.store(cap, std::memory_order_relaxed);
  }
  const int detected = tessel_simd_detected_level();
  return cap < detected ? cap : detected;
}

void tessel_simd_set_max_level(int level) {
  // A negative level reads the environment again, so lifting the switch while
  // TESSEL_FORCE_SCALAR=1 is set still leaves the scalar level.
  g_cap.store(level < 0 ? initial_cap() : level, std::memory_order_relaxed);
}

bool tessel_simd_has_byte_permute() {
#if TESSEL_HAVE_X86_KERNELS
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }();
  return yes;
#else
  return false;
#endif
}

void tessel_simd_force_scalar(int on) { tessel_simd_set_max_level(on ? TESSEL_SIMD_SCALAR : -1); }
