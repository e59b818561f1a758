/*
 * Keeps a layer's display pixels, or a single alpha plane, in CPU memory as a grid of tiles and
 * refreshes only the tiles marked dirty. The expected order is ensure for the layer's rectangle,
 * invalidate for changed areas, then flush or flush_plane, and only then span to read. Dirty
 * entries are column and row pairs relative to the surface's own rectangle, so they remain correct
 * when the layer moves.
 */
#include "photodoc/composite/surface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "photodoc/composite/display.h"
#include "photodoc/perf_log.h"
#include "util/serial_queue.h"

namespace photodoc {

// One pool for the process, created on first use; the initialisation of a local static is
// thread-safe.
kb::WorkerPool& compositor_workers() {
  static kb::WorkerPool pool;
  return pool;
}

// Drops the old tiles first, and sets the size fields only once all the tiles exist, so a failure
// leaves a surface of size zero. The new pixels start as zero bytes.
bool LayerSurface::allocate(const void* ctx, std::int32_t width, std::int32_t height, bool alpha) {
  tiles_.clear();
  image_ = false;
  width_ = height_ = tile_cols_ = tile_rows_ = 0;
  if (width < 1 || height < 1) return false;
  // No GPU: a context, when given, is remembered but the surface is in CPU memory.
  on_gpu = false;
  context = ctx;
  alpha_only = alpha;
  // Rounds up, so a width of kTileSize + 1 gives two columns. Tiles at the right and bottom edges
  // are allocated at their cut size, which makes the row stride of a tile its own width.
  const std::int32_t cols = (width + kTileSize - 1) / kTileSize, rows = (height + kTileSize - 1) / kTileSize;
  const std::size_t bpp = alpha ? 1 : 4;
  try {
    tiles_.resize(static_cast<std::size_t>(cols) * rows);
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < cols; ++c) {
        const std::size_t w = static_cast<std::size_t>(std::min(kTileSize, width - kTileSize * c));
        const std::size_t h = static_cast<std::size_t>(std::min(kTileSize, height - kTileSize * r));
        tiles_[static_cast<std::size_t>(r) * cols + c].assign(w * h * bpp, 0);
      }
    }
  } catch (const std::bad_alloc&) {
    tiles_.clear();
    return false;
  }
  width_ = width;
  height_ = height;
  tile_cols_ = cols;
  tile_rows_ = rows;
  return true;
}

// Reuses the tiles when size, format and context all match; otherwise reallocates and marks the
// whole surface dirty.
bool LayerSurface::ensure(const void* ctx, const IRect& r, bool alpha) {
  if (allocated() && width_ == r.width() && height_ == r.height() && alpha_only == alpha && context == ctx) {
    rect = r;  // a move keeps the pixels and the tiles
    return true;
  }
  // Set before invalidate_all, which derives the tile grid from rect.
  rect = r;
  const bool ok = allocate(ctx, r.width(), r.height(), alpha);
  invalidate_all();
  return ok;
}

// An empty rectangle means that everything changed, whereas one that misses the surface changes
// nothing.
void LayerSurface::invalidate(const IRect& document_rect) {
  if (document_rect.empty()) {
    invalidate_all();
    return;
  }
  const IRect i = intersect(document_rect, rect);
  if (i.empty()) return;
  // Right and bottom are exclusive, hence the -1: a change that ends exactly on a tile boundary
  // does not mark the next tile.
  const std::int32_t c0 = (i.left - rect.left) / kTileSize, c1 = (i.right - rect.left - 1) / kTileSize;
  const std::int32_t r0 = (i.top - rect.top) / kTileSize, r1 = (i.bottom - rect.top - 1) / kTileSize;
  for (std::int32_t c = c0; c <= c1; ++c) {
    for (std::int32_t r = r0; r <= r1; ++r) dirty.emplace(c, r);
  }
}

void LayerSurface::invalidate_all() {
  dirty.clear();
  const std::int32_t w = rect.width(), h = rect.height();
  if (w < 1 || h < 1) return;
  for (std::int32_t c = 0; c < (w + kTileSize - 1) / kTileSize; ++c) {
    for (std::int32_t r = 0; r < (h + kTileSize - 1) / kTileSize; ++r) dirty.emplace(c, r);
  }
}

// Returns false without touching a tile when the surface is alpha-only or the layer does not match
// its size. The planes may be larger than the surface, but not smaller.
bool LayerSurface::flush(const PixelLayer& layer, Mode mode, const std::uint8_t* colour_table, std::int32_t visible) {
  if (!allocated() || alpha_only || layer.planes.empty() || layer.bounds.width() != width_ ||
      layer.bounds.height() != height_) {
    return false;
  }
  for (const Plane8& p : layer.planes) {
    if (!p.has_data() || p.rows() < height_ || p.cols() < width_) return false;
  }
  if (dirty.empty()) {
    image_ = true;
    return true;
  }
  const auto t0 = std::chrono::steady_clock::now();
  // Copied into a vector because the workers address their tiles by index.
  const std::vector<std::pair<std::int32_t, std::int32_t>> list(dirty.begin(), dirty.end());
  const auto convert = [&](std::size_t i) {
    const auto [c, r] = list[i];
    const std::int32_t w = tile_w(c), h = tile_h(r);
    if (w <= 0 || h <= 0) return;
    // Each job writes just the tile of its own list entry, so the jobs need no lock among
    // themselves. The row origin comes before the column origin.
    layer_to_rgba(layer, mode, colour_table, kTileSize * r, kTileSize * c, w, h, tile(c, r).data(),
                  static_cast<std::size_t>(w) * 4, visible);
  };
  try {
    compositor_workers().run(list.size(), convert);
  } catch (const std::bad_alloc&) {
    return false;  // the dirty set stays: the next flush converts every tile again
  }
  uploaded_ += list.size();
  dirty.clear();
  image_ = true;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  perf_log("  LayerSurface::flush %dx%d %s  %zu tile(s)  %.1f ms", width_, height_, on_gpu ? "GPU" : "CPU",
                 list.size(), ms);
  return image_;
}

// The alpha-only counterpart of flush. The plane must cover exactly the surface's rectangle,
// position included, since its rows are copied without an offset.
bool LayerSurface::flush_plane(const Plane8* plane, const IRect& plane_rect) {
  if (!allocated() || !alpha_only || !plane || !plane->has_data() || plane->cols() != width_ ||
      plane->rows() != height_ || !(plane_rect == rect)) {
    return false;
  }
  if (dirty.empty()) {
    image_ = true;
    return true;
  }
  for (const auto& [c, r] : dirty) {
    const std::int32_t w = tile_w(c), h = tile_h(r);
    std::uint8_t* dst = tile(c, r).data();
    for (std::int32_t y = 0; y < h; ++y) {
      std::memcpy(dst + static_cast<std::size_t>(y) * w, plane->row(kTileSize * r + y) + kTileSize * c,
                  static_cast<std::size_t>(w));
    }
  }
  uploaded_ += dirty.size();
  dirty.clear();
  image_ = true;
  return true;
}

// Returns the pixel at column x of row y, counted from the surface's corner, and sets count to the
// pixels that follow contiguously in its tile, itself included. To read a full row, advance x by
// count until the width is reached. Both coordinates must lie inside the surface, as nothing is
// checked here, and the pointer lasts only until the tiles are reallocated.
const std::uint8_t* LayerSurface::span(std::int32_t y, std::int32_t x, std::int32_t& count) const {
  const std::int32_t c = x / kTileSize, r = y / kTileSize;
  const std::int32_t w = std::min(kTileSize, width_ - kTileSize * c);
  const std::int32_t tx = x - kTileSize * c, ty = y - kTileSize * r;
  count = w - tx;
  const std::size_t bpp = alpha_only ? 1 : 4;
  return tiles_[static_cast<std::size_t>(r) * tile_cols_ + c].data() + (static_cast<std::size_t>(ty) * w + tx) * bpp;
}

}  // namespace photodoc
