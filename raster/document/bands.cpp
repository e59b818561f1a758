/*
 * Splits a row range into aligned bands, runs them through the host's runner, or directly when one
 * band is enough, and reduces their results to one error code.
 */
#include "raster/document/bands.h"

#include <algorithm>
#include <vector>

std::size_t tessel_band_count(const TesselBandRunner* runner) {
  return runner && runner->run && runner->bands > 1 ? runner->bands : 1;
}

TesselError tessel_run_row_bands(const TesselBandRunner* runner, std::int32_t rows, std::int32_t align,
                                 const std::function<TesselError(std::int32_t, std::int32_t)>& fn) {
  if (rows <= 0) return TESSEL_OK;
  if (align < 1) align = 1;
  const std::int64_t units = (static_cast<std::int64_t>(rows) + align - 1) / align;
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(tessel_band_count(runner)), units);
  if (count <= 1) return fn(0, rows);
  // Band i covers units [units * i / count, units * (i + 1) / count): sizes
  // differ by at most one unit.
  auto edge = [&](std::int64_t i) {
    // With rows = 10, align = 4 and two bands there are 3 units, giving rows 0 to 4 and 4 to 10;
    // the min trims 12 to 10.
    return static_cast<std::int32_t>(std::min<std::int64_t>(units * i / count * align, rows));
  };
  // Each band writes its own slot, so no lock is needed.
  std::vector<TesselError> codes(static_cast<std::size_t>(count), TESSEL_OK);
  runner->run(static_cast<std::size_t>(count), [&](std::size_t i) {
    const auto k = static_cast<std::int64_t>(i);
    codes[i] = fn(edge(k), edge(k + 1));
  });
  for (const TesselError c : codes) {
    if (c != TESSEL_OK) return c;
  }
  return TESSEL_OK;
}
