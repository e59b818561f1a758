#pragma once
// Run-time choice of the vector kernels.
//
// Every vectorised pixel loop of the engine has a scalar rule (the plain loop
// that defines its result) and, on x86-64, an SSE2 form (always present there)
// and an AVX2 form (compiled with target attributes and used only when the
// processor reports AVX2). Each must give the scalar rule's bytes exactly.
// Kernel families keep one table of function pointers per level and pick the
// table through tessel_simd_level() on every call, so the switch below takes
// effect at once.
//
// The switch: tessel_simd_force_scalar(1), or TESSEL_FORCE_SCALAR=1 in the
// environment when the process starts, makes every family run its scalar rule.
#include <cstdint>

inline constexpr int TESSEL_SIMD_SCALAR = 0;
inline constexpr int TESSEL_SIMD_SSE2 = 1;
inline constexpr int TESSEL_SIMD_AVX2 = 2;

// What the processor offers (scalar on other architectures).
int tessel_simd_detected_level();
// The level in use: the detected one, capped by the switch.
int tessel_simd_level();
// Caps the level (tests walk scalar, SSE2 and AVX2 in turn); a cap above the
// detected level has no effect beyond it. Negative values restore the default.
void tessel_simd_set_max_level(int level);
// The switch that forces the scalar rule everywhere (1) or lifts it (0).
void tessel_simd_force_scalar(int on);
// Whether the processor has AVX-512 byte permutes (VBMI with BW). Kernels of
// the AVX2 level may use them inside; capping the level below AVX2 still
// turns them off.
bool tessel_simd_has_byte_permute();

#if defined(__x86_64__) || defined(__i386__)
#define TESSEL_HAVE_X86_KERNELS 1
// Function attribute for AVX2 bodies; the translation unit itself keeps the
// baseline flags.
#define TESSEL_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define TESSEL_HAVE_X86_KERNELS 0
#define TESSEL_TARGET_AVX2
#endif

// The SSE2 and AVX2 tables of a family as two arguments, null where the
// architecture has none.
#if TESSEL_HAVE_X86_KERNELS
#define TESSEL_X86_TABLES(sse2, avx2) &(sse2), &(avx2)
#else
#define TESSEL_X86_TABLES(sse2, avx2) nullptr, nullptr
#endif

// A family's table at exactly one level, for tests that walk the levels: null
// when this processor lacks the level.
template <class Table>
const Table* tessel_simd_table_at(int level, const Table* scalar, const Table* sse2, const Table* avx2) {
  if (level == TESSEL_SIMD_SCALAR) return scalar;
  if (level > tessel_simd_detected_level()) return nullptr;
  if (level == TESSEL_SIMD_SSE2) return sse2;
  if (level == TESSEL_SIMD_AVX2) return avx2;
  return nullptr;
}

// Picks a family's table for the current level; a family without a table for
// a level (null) falls back to the next lower one.
template <class Table>
const Table* tessel_simd_pick(const Table* scalar, const Table* sse2, const Table* avx2, int level) {
  if (level >= TESSEL_SIMD_AVX2 && avx2) return avx2;
  if (level >= TESSEL_SIMD_SSE2 && sse2) return sse2;
  return scalar;
}
