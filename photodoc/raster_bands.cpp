/*
 * Binds the engine's band runner to one worker pool, built on first use.
 */
#include "photodoc/raster_bands.h"

#include "util/serial_queue.h"

namespace photodoc {

TesselBandRunner band_runner(kb::WorkerPool& pool) {
  TesselBandRunner r;
  r.bands = pool.size();
  // The runner holds only a reference, so the pool must outlive it.
  r.run = [&pool](std::size_t count, const std::function<void(std::size_t)>& band) { pool.run(count, band); };
  return r;
}

kb::WorkerPool& filter_workers() {
  static kb::WorkerPool pool;
  return pool;
}

const TesselBandRunner& filter_bands() {
  static const TesselBandRunner runner = band_runner(filter_workers());
  return runner;
}

}  // namespace photodoc
