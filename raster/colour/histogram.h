#pragma once
// Histograms of a document's levels (a composite and one per colour, limited
// to the selection or to a pending float of the channel) and the figures a
// histogram display shows.
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/image_document.h"

inline constexpr int TESSEL_HISTOGRAM_COUNTERS = 1024;  // composite, red, green, blue

struct TesselHistogramStatistics {
  std::int64_t pixel_count;
  std::int32_t mean_x100;
  std::int32_t std_dev_x100;  // sample standard deviation
  std::int32_t median;
  std::int64_t level_count;
  std::int32_t percentile_x100;  // share at or below the level, 0..10000
  std::uint8_t has_mean;
  std::uint8_t has_std_dev;
  std::uint8_t has_median;
  std::uint8_t has_level_count;
  std::uint8_t has_percentile;
};

// Fills histograms[0..1023]; count is the number of counters given (at least
// 1024). Channel -1 counts the three colours of an RGB document; with
// use_luminosity the composite counts the grey of each pixel, otherwise it is
// the sum of the three colour histograms. On -1 after the counters were
// cleared they stay zero.
TesselError tessel_image_document_get_histograms(const TesselImageDocument* document, std::int32_t channel,
                                                 int use_luminosity, std::int64_t* histograms, std::int32_t count);
// The same with the rows counted in bands on a host's threads (the same
// counts for any band count).
TesselError tessel_image_document_get_histograms_banded(const TesselImageDocument* document, std::int32_t channel,
                                                        int use_luminosity, std::int64_t* histograms,
                                                        std::int32_t count, const TesselBandRunner* runner);
TesselError tessel_histogram_statistics(const std::int64_t* histogram, std::int32_t bins, std::uint32_t level,
                                        TesselHistogramStatistics* statistics);
// The indexed-colour step: index counts in the composite become colour counts.
void tessel_histograms_from_color_table(const TesselImageDocument* document, int use_luminosity,
                                        const std::uint8_t* grey_table, std::int64_t* histograms);
