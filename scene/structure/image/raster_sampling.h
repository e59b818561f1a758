#pragma once
// Reading the pixels of `image` elements: a small process-wide cache of
// decoded pictures keyed by node id and href, the map between an image's
// pixel grid and world coordinates, single pixels and region averages.
//
// Every function that takes a node wants an element whose local name is
// exactly "image" and fails (empty pointer, ok false) for anything else.
// Relative hrefs resolve against `base_folder`, the folder of the document;
// with no folder they are refused (the working directory is never used).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"

namespace svgscene {

// One decoded picture, never changed after decoding: straight R, G, B, A
// bytes, rows top to bottom, packed.
struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
using BitmapPtr = std::shared_ptr<const Bitmap>;

struct PixelSample {
  bool ok = false;
  std::int32_t r = 0, g = 0, b = 0;
  double alpha = 0;       // 0..1
  std::int64_t count = 0;  // pixels that contributed
};

struct PixelSize {
  bool ok = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Pixel (i, j) covers [i, i+1) x [j, j+1).
struct ImagePixelMap {
  bool ok = false;  // true only when world_to_pixel exists
  Mat3 pixel_to_world;
  Mat3 world_to_pixel;
};

// The cache holds at most this many pictures.
inline constexpr std::size_t kImageBitmapCacheSize = 6;

BitmapPtr decode_image_href(std::string_view href, std::string_view base_folder);
// Through the cache (a node without an id is decoded directly). A failed
// decode is remembered until the href changes or the entry is evicted.
BitmapPtr image_bitmap(const Node& node, std::string_view base_folder);
PixelSize image_pixel_size(const Node& node, std::string_view base_folder);
PixelSample image_pixel_at(const Node& node, int x, int y, std::string_view base_folder);
PixelSample bitmap_pixel(const Bitmap& bitmap, int x, int y);
ImagePixelMap image_pixel_map(const Scene& scene, const Node& node, std::string_view base_folder);
// The alpha-weighted mean colour and the mean alpha of the pixels whose
// centres lie inside `region` (world coordinates), visiting at most
// samples x samples pixels (32 per axis when samples < 1).
PixelSample image_region_average(const Scene& scene, const Node& node, const PathData& region, bool even_odd,
                                 int samples, std::string_view base_folder);
void clear_image_bitmaps();
// How many decodes the cache has run since the process started.
std::uint64_t image_bitmap_decode_count();

}  // namespace svgscene
