#pragma once
// Helpers for the image decoding, tracing and sampling tests.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "scene/render/image_loading.h"
#include "tests/support/test_support.h"

namespace svgscene::test {

inline std::string images_folder() { return tavelle::test::data_path("scene/images").string(); }

inline std::string image_bytes(std::string_view name) {
  return tavelle::test::read_bytes(tavelle::test::data_path("scene/images/" + std::string(name)));
}

inline std::string png_data_uri(std::string_view name) {
  return "data:image/png;base64," + encode_base64(image_bytes(name));
}

// Straight RGBA bytes from a list of pixels.
inline std::string rgba(std::initializer_list<std::array<int, 4>> pixels) {
  std::string out;
  for (const auto& p : pixels)
    for (int c : p) out.push_back(static_cast<char>(c));
  return out;
}

inline std::string resources_folder() { return tavelle::test::source_path("resources").string(); }

}  // namespace svgscene::test
