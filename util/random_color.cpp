#include "util/random_color.h"

#include <cmath>
#include <random>

KBColorRGBA kb_random_color() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // uniform_real_distribution excludes its upper end; widen it by one step.
  std::uniform_real_distribution<double> d(0.0, std::nextafter(1.0, 2.0));
  return KBColorRGBA{d(rng), d(rng), d(rng), 1.0};
}
