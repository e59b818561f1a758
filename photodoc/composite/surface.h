#pragma once
// LayerSurface: the cached display pixels of one layer, layer mask,
// selection or channel, exactly the size of the document rectangle it
// covers, in 256 × 256 tiles. Changes mark tiles dirty; a flush converts only
// the dirty tiles. There is no GPU here: surfaces always live in CPU memory.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "photodoc/layers.h"
#include "photodoc/planes.h"

namespace kb {
class WorkerPool;
}

namespace photodoc {

// The compositor's threads, parked between calls: frames come many times a
// second and uploads with them, each a few milliseconds of work, so one set
// serves every compositor of the process.
kb::WorkerPool& compositor_workers();

class LayerSurface {
 public:
  IRect rect;                                        // document rectangle covered
  std::set<std::pair<std::int32_t, std::int32_t>> dirty;  // (tile column, tile row)
  bool alpha_only = false;  // 1 byte a pixel (masks, selection) instead of premultiplied RGBA8
  bool on_gpu = false;
  const void* context = nullptr;

  bool ensure(const void* ctx, const IRect& r, bool alpha);
  bool allocate(const void* ctx, std::int32_t width, std::int32_t height, bool alpha);
  void invalidate(const IRect& document_rect);
  void invalidate_all();
  void clear_dirty() { dirty.clear(); }

  // Colour surfaces: converts the dirty tiles from the layer's planes. True
  // when an image is available afterwards.
  bool flush(const PixelLayer& layer, Mode mode, const std::uint8_t* colour_table, std::int32_t visible);
  // Alpha-only surfaces: copies the dirty tiles from the plane, whose rect
  // must be the surface rect.
  bool flush_plane(const Plane8* plane, const IRect& plane_rect);

  bool allocated() const { return width_ > 0; }
  bool has_image() const { return image_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t tile_cols() const { return tile_cols_; }
  std::int32_t tile_rows() const { return tile_rows_; }
  // Tiles converted since the surface was made (what a GPU would upload).
  std::uint64_t tiles_uploaded() const { return uploaded_; }

  // The pixels of surface row y from column x up to the end of its tile:
  // a pointer to them and their count (bytes per pixel: 4, or 1 alpha-only).
  const std::uint8_t* span(std::int32_t y, std::int32_t x, std::int32_t& count) const;

 private:
  std::vector<std::vector<std::uint8_t>> tiles_;  // row-major by tile row
  std::int32_t width_ = 0, height_ = 0, tile_cols_ = 0, tile_rows_ = 0;
  bool image_ = false;
  std::uint64_t uploaded_ = 0;
  std::vector<std::uint8_t>& tile(std::int32_t c, std::int32_t r) {
    return tiles_[static_cast<std::size_t>(r) * tile_cols_ + c];
  }
  std::int32_t tile_w(std::int32_t c) const { return std::min(kTileSize, width_ - kTileSize * c); }
  std::int32_t tile_h(std::int32_t r) const { return std::min(kTileSize, height_ - kTileSize * r); }
};

}  // namespace photodoc
