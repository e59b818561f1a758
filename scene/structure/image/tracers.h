#pragma once
// The two image tracers: the script tracer (a tracing script and its driver
// run in a fresh JavaScriptCore context) and the native raster-to-vector
// tracer. Both take straight 8-bit RGBA pixels and answer SVG text whose
// coordinates are pixels.
#include <cstdint>
#include <string>

#include "scene/structure/image/trace_options.h"

namespace svgscene {

// How long one script trace may run before the engine stops it.
inline constexpr double kScriptTraceTimeLimitSeconds = 60.0;

// The bundled scripts under a resource folder ("<resources>/pallum/js/lib/...").
std::string tracer_library_script_path(const std::string& resource_dir);
std::string tracer_driver_script_path(const std::string& resource_dir);

// `rgba` holds width * height * 4 bytes. Errors: "empty RGBA", "cannot read
// <script path>", "load: <exception>", "run: <exception>", "tracer returned
// nothing". A script still running after `time_limit_seconds` is stopped and
// reported through "run: ".
TraceOutput trace_rgba_script(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options, const std::string& library_path,
                              const std::string& driver_path,
                              double time_limit_seconds = kScriptTraceTimeLimitSeconds);

// Errors: "empty RGBA", "raster tracer failed", "raster tracer produced empty SVG".
TraceOutput trace_rgba_native(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options);

}  // namespace svgscene
