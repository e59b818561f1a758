#pragma once
// The raster engine's banded filters and geometry on this program's parked
// worker threads: the engine starts no threads, the photo document lends it
// these.
#include "raster/document/bands.h"

namespace kb {
class WorkerPool;
}

namespace photodoc {

// A runner that cuts one band per thread of `pool` (the caller's included)
// and runs the bands on it.
TesselBandRunner band_runner(kb::WorkerPool& pool);

// The threads filters and geometry share: one per core, started on first
// use, apart from the compositor's so that a long filter never holds up a
// frame.
kb::WorkerPool& filter_workers();

// band_runner(filter_workers()).
const TesselBandRunner& filter_bands();

}  // namespace photodoc
