#pragma once
// The native raster-to-vector tracer behind two plain C entry points: straight
// 8-bit RGBA pixels in, SVG text in pixel coordinates out. Colours are
// reduced and clustered here; each colour layer is traced with potrace.
#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 4)
// 52 bytes, little-endian, no pointers: the record can cross any boundary.
struct tracer_options {
  std::uint32_t binary;            // 1: black and white; otherwise colour
  std::uint32_t hierarchy;         // 1: cut-out layers; otherwise stacked
  std::uint32_t curve_mode;        // 1: polygons; 2: unoptimised curves; otherwise optimised curves
  std::int32_t filter_speckle;     // 0..16 pixels; shapes below its square in area are dropped
  std::int32_t color_precision;    // significant bits per channel (1..8)
  std::int32_t layer_difference;   // 0..255: colours this close join one layer
  std::int32_t corner_threshold;   // 0..180 degrees
  std::uint8_t padding[4];
  double length_threshold;         // 3.5..10 (4 when not finite)
  std::int32_t max_iterations;     // 1..100
  std::int32_t splice_threshold;   // 0..180 degrees
  std::int32_t path_precision;     // 0..8 decimals
};
#pragma pack(pop)

static_assert(sizeof(tracer_options) == 52);
static_assert(offsetof(tracer_options, length_threshold) == 32);
static_assert(offsetof(tracer_options, max_iterations) == 40);
static_assert(offsetof(tracer_options, path_precision) == 48);

// A NUL-terminated SVG text the caller releases with tracer_free_string, or
// null for a null pointer, a size below 1, a null record or a failed trace.
// The pixels (width * height * 4 bytes) are copied before any work.
char* tracer_trace_rgba(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                        const tracer_options* options);
void tracer_free_string(char* text);

}  // extern "C"
