#pragma once
// Row bands: how a kernel spreads its rows over a host's threads. The engine
// starts no threads of its own; a host that has some hands a runner to the
// banded entries, which cut their output rows into at most `bands` pieces
// and give them to `run`. Every banded entry returns the same bytes whatever
// the band count: a band reads what it needs of the rows around it (the
// kernel's halo) from the source, never from what another band wrote.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "raster/document/conventions.h"

struct TesselBandRunner {
  // How many pieces to cut the rows into (the host's thread count).
  std::size_t bands = 1;
  // Calls band(i) once for every i in [0, count), on any threads in any
  // order, and returns when all calls are done. Empty: on the caller's thread.
  std::function<void(std::size_t count, const std::function<void(std::size_t)>& band)> run;
};

// The bands a runner asks for (1 without a runner).
std::size_t tessel_band_count(const TesselBandRunner* runner);

// Cuts rows [0, rows) into up to tessel_band_count(runner) bands of whole
// multiples of `align` rows (the last takes the rest) and calls
// fn(top, bottom) for each through the runner. Returns the error of the
// lowest band that failed, else TESSEL_OK.
TesselError tessel_run_row_bands(const TesselBandRunner* runner, std::int32_t rows, std::int32_t align,
                                 const std::function<TesselError(std::int32_t top, std::int32_t bottom)>& fn);
