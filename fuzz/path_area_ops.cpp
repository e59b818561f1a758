// Area operations on arbitrary path data: the input is split at the first
// newline into two paths; booleans, stroke outlines and offsets must return
// (no exception, no crash) and give path data that reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/path_data.h"
#include "scene/path/area_ops.h"
#include "scene/path/offset_path.h"
#include "scene/path/shape_outline.h"

namespace {

void check(const svgscene::PathData& pd) {
  for (const svgscene::PathSeg& s : pd.segs)
    if (s.type == svgscene::SegType::arc) __builtin_trap();  // results hold no arcs
  const std::string text = svgscene::path_data_to_exact_string(pd);
  if (!svgscene::parse_path_data(text).ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // keep each run short: booleans grow with segment counts
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = text.find('\n');
  const svgscene::PathData a = svgscene::parse_path_data(text.substr(0, nl));
  const svgscene::PathData b =
      svgscene::parse_path_data(nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1));
  for (int code = 0; code < 4; ++code) {
    check(svgscene::path_boolean(a, b, code, false, false));
    check(svgscene::path_boolean(a, b, code, true, false));
  }
  check(svgscene::stroke_outline(a, "round", "round", 3, 4));
  check(svgscene::stroke_outline(b, "square", "miter", 2, 10));
  check(svgscene::offset_path_data(a, "bevel", false, 2.5, 4));
  check(svgscene::offset_path_data(b, "round", true, -1.5, 4));
  return 0;
}
