/*
 * Answers colour questions about image elements: their pixel size, one pixel, or the average under
 * a path. The element queries get their picture from image_bitmap, which keeps decoded pictures in
 * a small process-wide cache behind a mutex. Bitmaps are handed out as shared pointers, so one
 * that is evicted or cleared stays valid for whoever still holds it. For regions, pixel_map_for
 * ties pixel coordinates to world coordinates in both directions, and the averaging uses both.
 */
#include "scene/structure/image/raster_sampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "scene/core/path_geometry.h"
#include "scene/render/image_loading.h"
#include "scene/core/style_values.h"
#include "scene/structure/image/image_decode.h"

namespace svgscene {

namespace {

struct CacheEntry {
  std::uint64_t nid = 0;
  std::string href;         // exactly as read, not trimmed
  std::string base_folder;  // documents in different folders must not share an entry
  BitmapPtr bitmap;         // empty: the decode failed
  // The counter's value at the last use; the smallest stamp is evicted first.
  std::uint64_t stamp = 0;
};

// The mutex guards both the entries and the counter.
struct Cache {
  std::mutex mutex;
  std::vector<CacheEntry> entries;
  std::uint64_t counter = 0;
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: readers may run during exit
  return *c;
}

// Counts attempts, failed and uncached ones included. It orders no other data, so relaxed access
// is enough.
std::atomic<std::uint64_t> g_decodes{0};

bool is_image(const Node& node) { return node.is_element() && local_name(node.name) == "image"; }

PixelSample no_sample() { return PixelSample{}; }

// The preserveAspectRatio of the mapping: "defer", "none" and "slice" in any
// case; the align keywords as written.
struct Fit {
  bool none = false;
  bool slice = false;
  // Share of the spare room put before the picture on each axis: 0 start, 0.5 middle, 1 end.
  double ax = 0.5, ay = 0.5;
};

// Whatever is neither Min nor Max is centred, Mid included.
double align_keyword(std::string_view k) { return k == "Min" ? 0.0 : k == "Max" ? 1.0 : 0.5; }

// Splits at white space and reads an optional "defer", the align word, then an optional "slice".
// Unknown or missing words leave the defaults: centred, and fitted wholly inside the box.
Fit read_fit(std::string_view text) {
  std::vector<std::string> tokens;
  std::string cur;
  for (char ch : trim_whitespace(text)) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f') {
      if (!cur.empty()) tokens.push_back(std::move(cur));
      // Puts the moved-from string back into a known empty state.
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  Fit fit;
  std::size_t i = 0;
  if (i < tokens.size() && ascii_lower(tokens[i]) == "defer") ++i;
  if (i < tokens.size()) {
    const std::string& align = tokens[i++];
    if (ascii_lower(align) == "none") {
      fit.none = true;
    } else if (align.size() >= 4) {
      const std::size_t yp = align.find('Y');
      if (yp != std::string::npos && yp >= 1) {
        // In "xMinYMax" the Y is at 4, so "Min" sets the x share to 0 and "Max" sets the y share
        // to 1.
        fit.ax = align_keyword(std::string_view(align).substr(1, yp - 1));
        fit.ay = align_keyword(std::string_view(align).substr(yp + 1));
      }
    }
    if (i < tokens.size() && ascii_lower(tokens[i]) == "slice") fit.slice = true;
  }
  return fit;
}

}  // namespace

BitmapPtr decode_image_href(std::string_view href, std::string_view base_folder) {
  // Raised before loading, so failures count as well.
  g_decodes.fetch_add(1, std::memory_order_relaxed);
  auto bytes = load_image_bytes(href, base_folder);
  if (!bytes) return nullptr;
  DecodedImage decoded = decode_image_bytes(bytes.value().data(), bytes.value().size());
  if (!decoded.ok || decoded.width < 1 || decoded.height < 1) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = static_cast<std::int32_t>(decoded.width);
  bitmap->height = static_cast<std::int32_t>(decoded.height);
  bitmap->pixels.assign(decoded.rgba.begin(), decoded.rgba.end());
  return bitmap;
}

BitmapPtr image_bitmap(const Node& node, std::string_view base_folder) {
  if (!is_image(node)) return nullptr;
  const auto& ref = href(node);
  if (ref.empty()) return nullptr;
  // Id 0 cannot tell one node from another, so such nodes bypass the cache and are decoded on each
  // call.
  if (node.nid == 0) return decode_image_href(ref, base_folder);

  Cache& c = cache();
  // Held through the decode, so one picture is never decoded twice at once.
  std::lock_guard<std::mutex> lock(c.mutex);
  // A remembered failure is a hit too and returns the empty pointer, so a broken picture is not
  // decoded again on every query.
  for (CacheEntry& e : c.entries) {
    if (e.nid == node.nid && e.href == ref && e.base_folder == base_folder) {
      e.stamp = ++c.counter;
      return e.bitmap;
    }
  }
  BitmapPtr bitmap = decode_image_href(ref, base_folder);
  // Same node but another href or folder: its entry is overwritten, so a node never holds more
  // than one and nothing else has to be evicted.
  for (CacheEntry& e : c.entries) {
    if (e.nid == node.nid) {
      e.href = ref;
      e.base_folder = std::string(base_folder);
      e.bitmap = bitmap;
      e.stamp = ++c.counter;
      return bitmap;
    }
  }
  // A full cache gives up the least recently used entry before the new one is added.
  if (c.entries.size() >= kImageBitmapCacheSize) {
    auto oldest = std::min_element(c.entries.begin(), c.entries.end(),
                                   [](const CacheEntry& a, const CacheEntry& b) { return a.stamp < b.stamp; });
    c.entries.erase(oldest);
  }
  c.entries.push_back(CacheEntry{node.nid, ref, std::string(base_folder), bitmap, ++c.counter});
  return bitmap;
}

// Also forgets remembered failures, so those pictures are tried again on the next request.
void clear_image_bitmaps() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.entries.clear();
}

std::uint64_t image_bitmap_decode_count() { return g_decodes.load(std::memory_order_relaxed); }

PixelSize image_pixel_size(const Node& node, std::string_view base_folder) {
  const BitmapPtr bm = image_bitmap(node, base_folder);
  if (!bm) return {};
  return PixelSize{true, bm->width, bm->height};
}

// Colours come back as 0 to 255 and alpha as 0 to 1; a position outside the bitmap gives a sample
// with ok false.
PixelSample bitmap_pixel(const Bitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return no_sample();
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                         static_cast<std::size_t>(x)) * 4;
  PixelSample s;
  s.ok = true;
  s.r = bitmap.pixels[i];
  s.g = bitmap.pixels[i + 1];
  s.b = bitmap.pixels[i + 2];
  s.alpha = bitmap.pixels[i + 3] / 255.0;
  s.count = 1;
  return s;
}

PixelSample image_pixel_at(const Node& node, int x, int y, std::string_view base_folder) {
  const BitmapPtr bm = image_bitmap(node, base_folder);
  if (!bm) return no_sample();
  return bitmap_pixel(*bm, x, y);
}

namespace {

ImagePixelMap pixel_map_for(const Scene& scene, const Node& node, const Bitmap& bm) {
  ImagePixelMap map;
  const double W = bm.width, H = bm.height;
  const double x = attr_number(node, "x", 0), y = attr_number(node, "y", 0);
  const double width = attr_number(node, "width", 0), height = attr_number(node, "height", 0);
  // The negated form also turns away NaN; the map is then returned with ok false.
  if (!(W > 0 && H > 0 && width > 0 && height > 0)) return map;
  const Fit fit = read_fit(get_attr(node, "preserveAspectRatio"));
  double sx = width / W, sy = height / H;
  // A 200 by 100 picture in a 100 by 100 box has scales 0.5 and 1. Fitting takes 0.5 and leaves 50
  // spare in height, so centring adds 25 to y; slice takes 1 and overflows by 100 in width, so
  // centring moves x by -50.
  if (!fit.none) sx = sy = fit.slice ? std::max(sx, sy) : std::min(sx, sy);
  const double tx = x + (width - W * sx) * fit.ax;
  const double ty = y + (height - H * sy) * fit.ay;
  const Mat3 local{sx, 0, 0, sy, tx, ty};
  // A node with id 0 cannot be looked up in the tree, so its own box coordinates serve as world
  // coordinates.
  const Mat3 world = node.nid != 0 ? accumulated_transform(scene.root(), node.nid) : Mat3{};
  const Mat3 m = mat_mul(world, local);
  map.pixel_to_world = m;
  const double det = m.a * m.d - m.b * m.c;
  // A nearly flat transform has no usable inverse; ok then stays false although pixel_to_world is
  // already set.
  if (std::fabs(det) > 1e-12 && std::isfinite(det)) {
    // The 2 by 2 inverse divided by the determinant; the last two terms undo the translation.
    map.world_to_pixel = Mat3{m.d / det,  -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                              (m.b * m.e - m.a * m.f) / det};
    map.ok = true;
  }
  return map;
}

}  // namespace

ImagePixelMap image_pixel_map(const Scene& scene, const Node& node, std::string_view base_folder) {
  const BitmapPtr bm = image_bitmap(node, base_folder);
  if (!bm) return {};
  return pixel_map_for(scene, node, *bm);
}

// The region is in world coordinates. Its box is carried into pixel space to limit the search,
// then the centres of a grid of pixels are carried back and tested against the path itself.
PixelSample image_region_average(const Scene& scene, const Node& node, const PathData& region, bool even_odd,
                                 int samples, std::string_view base_folder) {
  if (region.segs.empty() || !is_image(node)) return no_sample();
  const BitmapPtr bm = image_bitmap(node, base_folder);
  if (!bm) return no_sample();
  const ImagePixelMap map = pixel_map_for(scene, node, *bm);
  if (!map.ok) return no_sample();
  const Rect box = path_bbox(region);
  if (box.empty()) return no_sample();

  // All four corners are needed, since a rotated image may turn any of them into an extreme.
  Rect pbox;
  for (const Point corner : {Point{box.xmin, box.ymin}, Point{box.xmax, box.ymin}, Point{box.xmin, box.ymax},
                             Point{box.xmax, box.ymax}}) {
    pbox.add_point(map_point(map.world_to_pixel, corner));
  }
  // Clamped in doubles first: a far-away region must not overflow the ints.
  const double W = bm->width, H = bm->height;
  // The ranges are half open: a box from 2.3 to 5.1 gives c0 = 2 and c1 = 6, so columns 2 to 5.
  const int c0 = static_cast<int>(std::clamp(std::floor(pbox.xmin), 0.0, W));
  const int c1 = static_cast<int>(std::clamp(std::ceil(pbox.xmax), 0.0, W));
  const int r0 = static_cast<int>(std::clamp(std::floor(pbox.ymin), 0.0, H));
  const int r1 = static_cast<int>(std::clamp(std::ceil(pbox.ymax), 0.0, H));
  if (!(std::isfinite(pbox.xmin) && std::isfinite(pbox.xmax) && std::isfinite(pbox.ymin) &&
        std::isfinite(pbox.ymax)) || c0 >= c1 || r0 >= r1) {
    return no_sample();
  }
  const int n = samples < 1 ? 32 : samples;
  // Rounded up so that no axis visits more than n pixels: 100 columns with n = 32 give a step of 4
  // and 25 visits.
  const int step_x = std::max(1, (c1 - c0 + n - 1) / n);
  const int step_y = std::max(1, (r1 - r0 + n - 1) / n);

  double sum_w = 0, sum_r = 0, sum_g = 0, sum_b = 0;
  std::int64_t count = 0;
  for (int r = r0; r < r1; r += step_y) {
    for (int c = c0; c < c1; c += step_x) {
      const Point world = map_point(map.pixel_to_world, Point{c + 0.5, r + 0.5});
      if (!point_in_path(region, world, even_odd)) continue;
      const std::uint8_t* p =
          &bm->pixels[(static_cast<std::size_t>(r) * static_cast<std::size_t>(bm->width) + static_cast<std::size_t>(c)) * 4];
      // Weighting by alpha keeps the colour of see-through pixels from tinting the result. An
      // opaque red pixel and a fully transparent one average to the same red, with alpha 0.5.
      const double w = p[3] / 255.0;
      sum_w += w;
      sum_r += p[0] * w;
      sum_g += p[1] * w;
      sum_b += p[2] * w;
      ++count;
    }
  }
  if (count > 0 && sum_w > 0) {
    PixelSample s;
    s.ok = true;
    s.r = static_cast<std::int32_t>(std::round(std::clamp(sum_r / sum_w, 0.0, 255.0)));
    s.g = static_cast<std::int32_t>(std::round(std::clamp(sum_g / sum_w, 0.0, 255.0)));
    s.b = static_cast<std::int32_t>(std::round(std::clamp(sum_b / sum_w, 0.0, 255.0)));
    // The plain mean over the visited pixels, transparent ones included, not weighted like the
    // colours.
    s.alpha = sum_w / static_cast<double>(count);
    s.count = count;
    return s;
  }
  if (count > 0) {
    PixelSample s;  // every visited pixel fully transparent
    // ok stays false here, but the count above 0 sets this apart from a region that missed the
    // image.
    s.count = count;
    return s;
  }
  // No pixel centre inside (a region thinner than a pixel): the pixel under
  // the region's centre.
  const Point centre =
      map_point(map.world_to_pixel, Point{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2});
  // Floor rather than a plain cast: -0.4 must become -1 and be refused, not be cut to column 0.
  const double fx = std::floor(centre.x), fy = std::floor(centre.y);
  if (!(fx >= 0 && fx < W && fy >= 0 && fy < H)) return no_sample();
  return bitmap_pixel(*bm, static_cast<int>(fx), static_cast<int>(fy));
}

}  // namespace svgscene
