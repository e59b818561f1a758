// Path data reader: parse, write, parse the written text again. The writer's
// output must always read back without error and with the same segments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  svgscene::PathData pd = svgscene::parse_path_data(text);
  if (!pd.ok && pd.error_pos > size) __builtin_trap();
  const std::string written = svgscene::path_data_to_string(pd);
  const svgscene::PathData back = svgscene::parse_path_data(written);
  if (!back.ok || back.segs.size() != pd.segs.size()) __builtin_trap();
  for (std::size_t i = 0; i < pd.segs.size(); ++i)
    if (back.segs[i].type != pd.segs[i].type) __builtin_trap();

  // Cheap geometry over whatever was read: linear in the segment count.
  (void)svgscene::path_bbox(pd);
  svgscene::transform_path(pd, svgscene::Mat3{2, 0, 0, 2, 1, 1});
  (void)svgscene::path_data_to_string(pd);
  (void)svgscene::parse_points(text);
  return 0;
}
