// The compositor's readers of stored bytes: a layer's CLUT and HSLC
// parameter blocks, the document paths' markup and their path data. A block
// that decodes must build a filter that runs over pixels; whatever parses as
// path data is a non-empty path.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "photodoc/color_lookup.h"
#include "photodoc/composite/lookups.h"
#include "photodoc/composite/paths.h"
#include "photodoc/hsl_curves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  photodoc::ColorLookup lut;
  if (photodoc::decode_color_lookup(data, size, lut)) {
    if (!lut.valid()) __builtin_trap();
    auto f = photodoc::make_color_lookup_filter(lut);
    if (!f) __builtin_trap();
    std::uint8_t px[12] = {0, 0, 0, 255, 255, 255, 255, 255, 10, 20, 30, 40};
    f->filter_row(px, 3);
    if (photodoc::encode_color_lookup(lut).empty()) __builtin_trap();
  }
  std::vector<float> tables(photodoc::kHslCurveValues);
  std::vector<photodoc::HslCurvePoint> points;
  if (photodoc::decode_hsl_curves(data, size, tables.data(), &points)) {
    auto f = photodoc::make_hsl_curves_filter(tables.data());
    if (!f) __builtin_trap();
    std::uint8_t px[8] = {12, 200, 90, 255, 1, 2, 3, 4};
    f->filter_row(px, 2);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const photodoc::DocPath& p : photodoc::parse_paths_markup(text)) {
    gfx::Path path;
    if (photodoc::parse_path_data(p.d, path) && path.isEmpty()) __builtin_trap();
  }
  gfx::Path path;
  if (photodoc::parse_path_data(text, path) && path.isEmpty()) __builtin_trap();
  return 0;
}
