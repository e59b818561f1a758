/*
 * Keeps one process-wide normaliser behind a mutex. Each call copies it under the lock and runs
 * the copy after unlocking, so slow work never blocks an install.
 */
#include "canvas/svg_normalizer_seam.h"

#include <mutex>

namespace canvas {

namespace {
std::mutex g_normalizer_mutex;
SvgNormalizer& normalizer_slot() {
  static SvgNormalizer fn;
  return fn;
}
}  // namespace

void setSvgNormalizer(SvgNormalizer fn) {
  std::lock_guard lock(g_normalizer_mutex);
  normalizer_slot() = std::move(fn);
}

std::string normalizeSvgForCanvas(std::string_view text) {
  SvgNormalizer fn;
  {
    std::lock_guard lock(g_normalizer_mutex);
    fn = normalizer_slot();
  }
  return fn ? fn(text) : std::string(text);
}

}  // namespace canvas
