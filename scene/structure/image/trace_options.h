#pragma once
// Settings of the two image tracers and what they answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/structure/image/raster_tracer.h"

namespace svgscene {

struct TraceOptions {
  std::int32_t mode = 0;  // 0 colour, 1 grey, 2 black and white
  std::int32_t colors = 16;
  double ltres = 1.0;
  double qtres = 1.0;
  std::int32_t pathomit = 8;
  double blur = 0;
  std::int32_t engine = 0;  // 1 selects the native raster-to-vector tracer
  std::int32_t colorPrecision = 6;
  std::int32_t filterSpeckle = 4;
  std::int32_t cornerThreshold = 60;
  std::int32_t layerDifference = 16;
  std::int32_t spliceThreshold = 45;
  double lengthThreshold = 4.0;
  std::int32_t maxIterations = 10;
  std::int32_t pathPrecision = 8;
  std::uint8_t curveMode = 0;
  std::uint8_t hierarchy = 0;
};

struct TraceOutput {
  bool ok = false;
  std::string svg;
  std::string error;
};

// The arguments of the trace operations, each optional; an absent or
// out-of-range argument leaves the default. Mode "bw" is 2, "gray" 1,
// anything else 0; engine "hq" is 1.
struct TraceArguments {
  std::optional<std::string> mode;
  std::optional<std::int32_t> colors;
  std::optional<std::int32_t> pathomit;
  std::optional<std::int32_t> blur;
  std::optional<double> ltres;
  std::optional<double> qtres;
  std::optional<std::string> engine;
  std::optional<std::int32_t> colorPrecision;
  std::optional<std::int32_t> filterSpeckle;
  std::optional<std::int32_t> cornerThreshold;
};
TraceOptions trace_options_from_arguments(const TraceArguments& args);

// A whole number below 1e15 in magnitude as "%.0f", anything else "%.10g".
std::string format_trace_number(double value);

// {"mode":..,"colors":..,"ltres":..,"qtres":..,"pathomit":..,"blur":..}
std::string trace_options_json(const TraceOptions& options);

// The plain record the native tracer reads.
tracer_options make_tracer_options(const TraceOptions& options);

}  // namespace svgscene
