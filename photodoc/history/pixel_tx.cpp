/*
 * Saves pixels before they are painted over and puts them back on undo. A PixelTx finds or creates
 * one TileSwapChange per plane and has it copy the tiles about to change; the caller then writes
 * into the planes. Commit places those tile records in the open history step, and cancel rolls
 * everything back at once. Undo and redo are the same exchange of saved and live bytes, spread
 * over worker threads when there is enough data. In 16-bit documents the deep twin of each colour
 * or transparency plane is kept in step with its 8-bit plane.
 */
#include "photodoc/history/pixel_tx.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "util/serial_queue.h"

namespace photodoc {

// ---------------------------------------------------------------------------
// Plane references
// ---------------------------------------------------------------------------

std::optional<ResolvedPlane> resolve_plane(PhotoDocument& doc, std::uint64_t layer_id, PlaneRef ref) {
  // The result points into the document, so it is good only until the layer, channel or plane list
  // changes. That is why capture and swap resolve the plane anew on each call.
  const std::int32_t index = plane_ref_index(ref);
  if (index < 0) return std::nullopt;
  switch (plane_ref_kind(ref)) {
    case LayerColorPlane: {
      PixelLayer* p = as_pixel(doc.layers.find(layer_id));
      if (!p || static_cast<std::size_t>(index) >= p->planes.size()) return std::nullopt;
      return ResolvedPlane{&p->planes[static_cast<std::size_t>(index)], p->bounds};
    }
    case LayerTransparencyPlane: {
      PixelLayer* p = as_pixel(doc.layers.find(layer_id));
      if (!p || !p->transparency) return std::nullopt;
      return ResolvedPlane{&*p->transparency, p->bounds};
    }
    case LayerMaskPlane: {
      Layer* l = doc.layers.find(layer_id);
      if (!l || !l->mask) return std::nullopt;
      // A mask has bounds of its own, which may differ from the layer's. Using the wrong rectangle
      // would shift the saved tiles.
      return ResolvedPlane{&l->mask->plane, l->mask->bounds};
    }
    case AlphaChannelPlane:
      if (static_cast<std::size_t>(index) >= doc.alphas.size()) return std::nullopt;
      // Alpha channels and the selection belong to the document, so layer_id plays no part in
      // finding them.
      return ResolvedPlane{&doc.alphas[static_cast<std::size_t>(index)].plane, doc.canvas()};
    case SelectionMaskPlane:
      if (!doc.selection.mask) return std::nullopt;
      return ResolvedPlane{&*doc.selection.mask, doc.selection.rect};
    default: return std::nullopt;
  }
}

// Masks, alpha channels and the selection have no deep twin here and give nullopt. The owning
// layer is returned too, because swap may need it to rebuild 16-bit data from the 8-bit planes.
std::optional<ResolvedDeep> resolve_deep_plane(PhotoDocument& doc, std::uint64_t layer_id, PlaneRef ref) {
  const std::uint8_t kind = plane_ref_kind(ref);
  const std::int32_t index = plane_ref_index(ref);
  if (kind != LayerColorPlane && kind != LayerTransparencyPlane) return std::nullopt;
  PixelLayer* p = as_pixel(doc.layers.find(layer_id));
  if (!p || !p->has_deep_planes()) return std::nullopt;
  if (kind == LayerColorPlane) {
    if (index < 0 || static_cast<std::size_t>(index) >= p->deep_planes.size()) return std::nullopt;
    return ResolvedDeep{&p->deep_planes[static_cast<std::size_t>(index)], p->bounds, p};
  }
  if (!p->deep_transparency) return std::nullopt;
  return ResolvedDeep{&*p->deep_transparency, p->bounds, p};
}

// ---------------------------------------------------------------------------
// Tile records
// ---------------------------------------------------------------------------

namespace {
// Exchanges two byte runs a cache line at a time, through registers: undo moves
// each byte once each way, with no pass through a separate buffer.
void swap_bytes(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  // The two runs must not overlap. With n = 150 this loop moves two blocks of 64 and the one below
  // it the last 22 bytes.
  for (; i + 64 <= n; i += 64) {
    std::uint8_t t[64], u[64];
    std::memcpy(t, a + i, 64);
    std::memcpy(u, b + i, 64);
    std::memcpy(a + i, u, 64);
    std::memcpy(b + i, t, 64);
  }
  for (; i < n; ++i) std::swap(a[i], b[i]);
}
}  // namespace

// ---------------------------------------------------------------------------
// Tile workers
// ---------------------------------------------------------------------------

TileWorkers::TileWorkers() = default;
TileWorkers::~TileWorkers() = default;

// Dropping the pool makes the next pool() call build one of the new size. Do not call this while
// work is running on it.
void TileWorkers::set_max_threads(unsigned n) {
  if (n == max_threads_) return;
  max_threads_ = n;
  pool_.reset();
}

// Threads are created on first use, so a session of small edits never starts them. A limit of 0
// selects the default count.
kb::WorkerPool& TileWorkers::pool() {
  if (!pool_) {
    std::size_t n = max_threads_;
    // hardware_concurrency may return 0 when the count is unknown; the inner max turns that into
    // one thread.
    if (n == 0) n = std::min<std::size_t>(kDefaultThreads, std::max(1u, std::thread::hardware_concurrency()));
    pool_ = std::make_unique<kb::WorkerPool>(n);
  }
  return *pool_;
}

// ---------------------------------------------------------------------------
// Tile records
// ---------------------------------------------------------------------------

namespace {
// Below this much tile data, waking the workers costs more than it saves: a
// paint dab's few tiles stay on the caller's thread.
constexpr std::uint64_t kParallelBytes = std::uint64_t{1} << 20;
// Rows of one band exchanged per parallel work item.
constexpr std::int32_t kRowsPerPart = 64;
}  // namespace

// The threshold is 1,048,576 bytes, which is sixteen full 8-bit tiles of 256 by 256. A limit of
// one thread also stays on the caller's thread, since a pool would gain nothing.
bool TileSwapChange::spread(std::uint64_t bytes) const {
  return workers_ && bytes >= kParallelBytes && workers_->max_threads() != 1;
}

void TileSwapChange::for_each_part(std::size_t n, std::uint64_t bytes,
                                   const std::function<void(std::size_t)>& fn) const {
  // Callers pass functions that touch separate data for different i, as the order is not fixed
  // once the pool is used. They read the results as soon as this returns.
  if (n > 1 && spread(bytes)) {
    workers_->pool().run(n, fn);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) fn(i);
}

// Saves the tiles under r that are not saved yet and returns how many were added. It must run
// before the pixels change. A tile already saved is skipped, because by now it may hold painted
// pixels and the record must keep the first version.
int TileSwapChange::capture(PhotoDocument& doc, const IRect& r) {
  auto rp = resolve_plane(doc, layer_id_, ref_);
  if (!rp || !rp->plane->has_data() || r.empty()) return 0;
  Plane8& plane = *rp->plane;
  const IRect b = rp->bounds;
  // From document to plane coordinates, then clipped. With a 300 by 300 plane at top 100, left 50,
  // the request {90, 60, 400, 200} becomes {-10, 10, 300, 150} and is clipped to {0, 10, 300,
  // 150}. With tiles of 256 that touches tile rows 0 and 1 and tile column 0.
  const IRect local = intersect(offset(r, -b.top, -b.left), {0, 0, plane.rows(), plane.cols()});
  if (local.empty()) return 0;
  // Grows even if the tiles are already saved, since commit uses this area to refresh the 16-bit
  // twin.
  captured_ = unite(captured_, offset(local, b.top, b.left));
  DeepPlane* twin = nullptr;
  if (auto d = resolve_deep_plane(doc, layer_id_, ref_)) {
    // A twin of another size is left out, because the tile coordinates would not match its rows.
    if (d->plane->rows == plane.rows() && d->plane->cols == plane.cols()) twin = d->plane;
  }
  // The new tiles and their buffers are set up here, in capture order; the
  // copies into them (and the page faults of fresh buffers) may then run on
  // several threads, each tile being its own buffer.
  const std::int32_t ty0 = local.top / kTileSize, ty1 = (local.bottom - 1) / kTileSize;
  // Right and bottom edges are exclusive, hence the -1: an area ending at 256 stays within tile 0.
  const std::int32_t tx0 = local.left / kTileSize, tx1 = (local.right - 1) / kTileSize;
  std::vector<Tile> fresh;
  fresh.reserve(static_cast<std::size_t>(ty1 - ty0 + 1) * static_cast<std::size_t>(tx1 - tx0 + 1));
  std::uint64_t work = 0;
  for (std::int32_t ty = ty0; ty <= ty1; ++ty) {
    for (std::int32_t tx = tx0; tx <= tx1; ++tx) {
      // The plane's position is part of the key. After the plane has moved, the same tile numbers
      // cover other document pixels and must be saved again.
      if (keys_.count(std::make_tuple(tx, ty, b.top, b.left))) continue;
      const IRect t = plane.tile_rect(tx, ty);
      if (t.empty()) continue;
      const std::size_t n = static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height());
      Tile tile;
      tile.col = tx;
      tile.row = ty;
      tile.rect = offset(t, b.top, b.left);
      try {
        tile.bytes.reserve(n);
        if (twin) tile.deep.reserve(n);
      } catch (const std::bad_alloc&) {
        continue;  // not saved, and its key not stored: a later capture tries again
      }
      // One byte per pixel, plus two for the 16-bit sample: a full 256 by 256 tile with a twin
      // counts 196,608.
      work += n * (twin ? 3 : 1);
      fresh.push_back(std::move(tile));
    }
  }
  for_each_part(fresh.size(), work, [&](std::size_t i) {
    Tile& tile = fresh[i];
    plane.read_tile(tile.col, tile.row, tile.bytes);
    if (!twin) return;
    const IRect t = offset(tile.rect, -b.top, -b.left);
    // Samples are stored row by row without gaps, in the same order as the 8-bit bytes, so one
    // index formula serves both in swap.
    for (std::int32_t y = t.top; y < t.bottom; ++y) {
      tile.deep.insert(tile.deep.end(), twin->row(y) + t.left, twin->row(y) + t.right);
    }
  });
  int count = 0;
  for (Tile& tile : fresh) {
    // A tile that could not be read is dropped without a key. Keys, totals and the tile list are
    // updated here on the caller's thread, since the parallel part above must not touch shared
    // members.
    if (tile.bytes.empty()) continue;
    bytes_ += tile.bytes.size() + 2 * tile.deep.size();
    keys_.insert(std::make_tuple(tile.col, tile.row, b.top, b.left));
    tiles_.push_back(std::move(tile));
    ++count;
  }
  return count;
}

bool TileSwapChange::bands_disjoint(const Plane8& plane, const IRect& b, bool with_deep) const {
  // Tiles that sit on the plane's current tile grid, one to a cell, cannot
  // overlap. Tiles saved before the plane moved by other than whole tiles
  // are off the grid and fail the test: they keep the ordered exchange.
  const std::int32_t cols = (plane.cols() + kTileSize - 1) / kTileSize;
  // Rounds up so that a partial tile at the edge gets a cell: 300 rows give (300 + 255) / 256 = 2.
  const std::int32_t rows = (plane.rows() + kTileSize - 1) / kTileSize;
  std::vector<bool> seen(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  for (const Tile& t : tiles_) {
    // A twin rewritten from the 8-bit planes covers the whole layer's planes:
    // that stays on one thread.
    if (with_deep && t.deep.size() != t.bytes.size()) return false;
    const IRect local = offset(t.rect, -b.top, -b.left);
    if (local.top < 0 || local.left < 0 || local.top % kTileSize || local.left % kTileSize) return false;
    if (local.width() > kTileSize || local.height() > kTileSize) return false;
    const std::int32_t cx = local.left / kTileSize, cy = local.top / kTileSize;
    if (cx >= cols || cy >= rows) return false;
    const std::size_t cell = static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols) + cx;
    // Two tiles in one cell overlap, as happens when a plane moved by whole tiles between
    // captures.
    if (seen[cell]) return false;
    seen[cell] = true;
  }
  return true;
}

// Trades saved bytes for live ones, so after an undo the record holds what a redo needs. The
// direction decides only the order of the tiles. A spilled record does nothing here and must be
// read back first.
void TileSwapChange::swap(PhotoDocument& doc, bool forward) {
  if (spilled_) return;
  auto rp = resolve_plane(doc, layer_id_, ref_);
  if (!rp || !rp->plane->has_data()) return;
  Plane8& plane = *rp->plane;
  const IRect b = rp->bounds;
  std::optional<ResolvedDeep> deep = resolve_deep_plane(doc, layer_id_, ref_);
  if (deep && (deep->plane->rows != plane.rows() || deep->plane->cols != plane.cols())) deep.reset();
  // The row arithmetic below trusts the rectangle, so a tile whose buffer does not match it must
  // be skipped.
  auto fits = [&](const Tile& tile) {
    return tile.bytes.size() == static_cast<std::size_t>(tile.rect.width()) * static_cast<std::size_t>(tile.rect.height());
  };
  // Must follow the 8-bit exchange: a tile saved without 16-bit samples has its part of the twin
  // recomputed from the 8-bit plane, which has to hold the restored bytes by then.
  auto swap16 = [&](Tile& tile, const IRect& local, const IRect& c) {
    if (!deep) return;
    const std::int32_t w = tile.rect.width();
    if (tile.deep.size() == tile.bytes.size()) {
      for (std::int32_t y = c.top; y < c.bottom; ++y) {
        std::uint16_t* saved = tile.deep.data() + static_cast<std::size_t>(y - local.top) * w + (c.left - local.left);
        swap_bytes(reinterpret_cast<std::uint8_t*>(deep->plane->row(y) + c.left),
                   reinterpret_cast<std::uint8_t*>(saved), static_cast<std::size_t>(c.width()) * 2);
      }
    } else {
      deep->layer->update_deep_from_proxy(offset(tile.rect, -deep->layer->bounds.top, -deep->layer->bounds.left));
    }
  };
  // The general path for one tile, which may lie partly outside the plane. Bytes outside are left
  // in the record unchanged.
  auto one = [&](Tile& tile) {
    if (!fits(tile)) return;
    const std::int32_t w = tile.rect.width();
    const IRect local = offset(tile.rect, -b.top, -b.left);
    const IRect c = intersect(local, {0, 0, plane.rows(), plane.cols()});
    if (c.empty()) return;
    for (std::int32_t y = c.top; y < c.bottom; ++y) {
      // Skips the clipped part of the tile. If a tile 256 wide starts at local row -20, plane row
      // 0 matches saved row 20, so the offset is 20 * 256 = 5120.
      std::uint8_t* saved = tile.bytes.data() + static_cast<std::size_t>(y - local.top) * w + (c.left - local.left);
      swap_bytes(plane.row(y) + c.left, saved, static_cast<std::size_t>(c.width()));
    }
    swap16(tile, local, c);
  };
  // A run of side-by-side tiles of one tile row, wholly inside the plane, is
  // exchanged a plane row at a time: the plane is then read in long runs,
  // which the memory prefetcher follows far better than 256-byte pieces a
  // stride apart. Disjoint tiles make the order of the exchange irrelevant.
  auto band_end = [&](std::size_t first) {
    const IRect whole{0, 0, plane.rows(), plane.cols()};
    std::size_t last = first;
    while (last < tiles_.size()) {
      const Tile& t = tiles_[last];
      const IRect local = offset(t.rect, -b.top, -b.left);
      // Returning first itself tells the caller that this tile cannot go into a band.
      if (!fits(t) || !contains(whole, local)) break;
      if (last > first) {
        const Tile& prev = tiles_[last - 1];
        // Tiles must share top and bottom and run from left to right; gaps between them are
        // allowed. Columns 0-256 and 256-512 join, while a tile of the next row starts a new band.
        if (t.rect.top != prev.rect.top || t.rect.bottom != prev.rect.bottom || t.rect.left < prev.rect.right) break;
      }
      ++last;
    }
    return last;
  };
  struct Band {
    std::size_t first, last;
  };
  // Rows y0 .. y1-1 (counted from the band's top) of one band: the 8-bit
  // bytes, then the twin's samples.
  auto swap_band = [&](const Band& band, std::int32_t y0, std::int32_t y1) {
    const std::int32_t top = tiles_[band.first].rect.top - b.top;
    for (std::int32_t y = top + y0; y < top + y1; ++y) {
      std::uint8_t* live = plane.row(y);
      for (std::size_t k = band.first; k < band.last; ++k) {
        Tile& t = tiles_[k];
        const std::int32_t w = t.rect.width();
        swap_bytes(live + (t.rect.left - b.left), t.bytes.data() + static_cast<std::size_t>(y - top) * w,
                   static_cast<std::size_t>(w));
      }
    }
    for (std::size_t k = band.first; k < band.last; ++k) {
      const IRect local = offset(tiles_[k].rect, -b.top, -b.left);
      // The clip rectangle covers just this call's rows, so two parts of one band never touch the
      // same samples.
      swap16(tiles_[k], local, {top + y0, local.left, top + y1, local.right});
    }
  };
  std::vector<Band> bands;
  for (std::size_t first = 0; first < tiles_.size();) {
    const std::size_t last = band_end(first);
    if (last == first) {
      // One unfit tile sends the whole record down the tile-by-tile path, because mixing the two
      // could change the order of overlapping tiles.
      bands.clear();
      break;
    }
    bands.push_back({first, last});
    first = last;
  }
  if (!bands.empty()) {
    if (spread(bytes_) && bands_disjoint(plane, b, deep.has_value())) {
      // No two tiles overlap, so the parts may go in any order, at once.
      struct Part {
        std::size_t band;
        std::int32_t y0, y1;
      };
      std::vector<Part> parts;
      for (std::size_t i = 0; i < bands.size(); ++i) {
        const std::int32_t h = tiles_[bands[i].first].rect.height();
        // A band 256 rows high gives four parts of 64; one of 100 gives rows 0-64 and 64-100.
        for (std::int32_t y = 0; y < h; y += kRowsPerPart) parts.push_back({i, y, std::min(h, y + kRowsPerPart)});
      }
      for_each_part(parts.size(), bytes_,
                    [&](std::size_t i) { swap_band(bands[parts[i].band], parts[i].y0, parts[i].y1); });
      return;
    }
    // Bands in tile order (reversed for unapply, so that tiles of different
    // bands that overlap, from a plane that moved between captures, still go
    // in the right order).
    if (!forward) std::reverse(bands.begin(), bands.end());
    for (const Band& band : bands) swap_band(band, 0, tiles_[band.first].rect.height());
    return;
  }
  // Order matters where tiles overlap. Say A saved a pixel as 1, B later saved it as 2, and it is
  // now 3. Undo swaps B, making it 2, then A, making it 1. Redo swaps A, then B, and returns to 3.
  if (forward) {
    for (Tile& t : tiles_) one(t);
  } else {
    for (auto it = tiles_.rbegin(); it != tiles_.rend(); ++it) one(*it);
  }
}

void TileSwapChange::dirty_rects(DirtyList& out) const {
  if (tiles_.empty()) return;
  IRect u;
  for (const Tile& t : tiles_) u = unite(u, t.rect);
  const std::uint8_t kind = plane_ref_kind(ref_);
  // Relies on the order of the plane kinds: those up to LayerMaskPlane belong to a layer, the
  // later ones to the document and are reported under id 0. The rectangles stay in memory, so this
  // also works while the record is spilled.
  out.emplace_back(kind <= LayerMaskPlane ? layer_id_ : 0, u);
}

// Writes the tile count, then two records per tile. The 16-bit record is written even when it is
// empty, so the reader can rely on the pairing. Buffers are freed only once everything has been
// written.
bool TileSwapChange::spill(SpillSink& sink) {
  if (spilled_ || tiles_.empty()) return false;
  const auto count = static_cast<std::uint32_t>(tiles_.size());
  if (!write_bytes_record(sink, &count, 4)) return false;
  for (const Tile& t : tiles_) {
    if (!write_bytes_record(sink, t.bytes.data(), t.bytes.size())) return false;
    if (!write_bytes_record(sink, t.deep.data(), t.deep.size() * 2)) return false;
  }
  for (Tile& t : tiles_) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(t.bytes);
    std::vector<std::uint16_t>().swap(t.deep);
  }
  bytes_ = 0;
  spilled_ = true;
  return true;
}

// Everything is read into temporaries first, so a short or mismatched source leaves the record
// spilled and unchanged.
bool TileSwapChange::unspill(SpillSource& source) {
  if (!spilled_) return false;
  std::uint32_t count = 0;
  if (!read_exact_record(source, &count, 4) || count != tiles_.size()) return false;
  std::vector<std::vector<std::uint8_t>> bytes(tiles_.size());
  std::vector<std::vector<std::uint16_t>> deep(tiles_.size());
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const std::uint64_t n = static_cast<std::uint64_t>(tiles_[i].rect.width()) * tiles_[i].rect.height();
    if (!read_bytes_record(source, bytes[i], static_cast<std::int64_t>(n))) return false;
    std::uint64_t len = 0;
    // The expected size comes from the rectangle kept in memory: for a 256 by 256 tile the 16-bit
    // record must be 131,072 bytes, or 0 if no samples were saved.
    if (!source.begin_record(len) || (len != 0 && len != 2 * n)) return false;
    deep[i].resize(static_cast<std::size_t>(len / 2));
    if (!source.read(deep[i].data(), len) || !source.end_record()) return false;
  }
  bytes_ = 0;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    tiles_[i].bytes = std::move(bytes[i]);
    tiles_[i].deep = std::move(deep[i]);
    bytes_ += tiles_[i].bytes.size() + 2 * tiles_[i].deep.size();
  }
  spilled_ = false;
  return true;
}

// ---------------------------------------------------------------------------
// Transactions
// ---------------------------------------------------------------------------

PixelTx::PixelTx(PixelTx&& o) noexcept
    : deep_written(o.deep_written),
      history_(o.history_),
      doc_(o.doc_),
      step_(o.step_),
      tiles_(std::move(o.tiles_)),
      committed_(o.committed_),
      cancelled_(o.cancelled_) {
  // The source gives up the step. Otherwise its destructor would cancel the transaction that the
  // new object now runs.
  o.step_ = nullptr;
  o.history_ = nullptr;
}

// A transaction left open, by an early return or an exception, is rolled back.
PixelTx::~PixelTx() {
  if (is_open()) cancel();
}

// One record per plane, so that its keys can tell which tiles are already saved. The records are
// held by pointer, so a returned pointer stays good when the list grows.
TileSwapChange* PixelTx::tile_record(std::uint64_t layer_id, PlaneRef ref) {
  for (auto& t : tiles_) {
    if (t->layer_id() == layer_id && plane_ref_kind(t->plane_ref()) == plane_ref_kind(ref) &&
        plane_ref_index(t->plane_ref()) == plane_ref_index(ref)) {
      return t.get();
    }
  }
  tiles_.push_back(std::make_unique<TileSwapChange>(layer_id, ref, history_->tile_workers_));
  return tiles_.back().get();
}

int PixelTx::capture_plane(std::uint64_t layer_id, PlaneRef ref, const IRect& r) {
  if (!is_open()) return 0;
  return tile_record(layer_id, ref)->capture(*doc_, r);
}

// Covers the colour planes and the transparency but not the mask, which needs its own
// capture_plane call. The result counts tiles over the planes: two tiles in three colour planes
// and transparency give 8 if none was saved before.
int PixelTx::capture_layer(std::uint64_t layer_id, const IRect& r) {
  if (!is_open()) return 0;
  PixelLayer* p = as_pixel(doc_->layers.find(layer_id));
  if (!p) return 0;
  int n = 0;
  for (std::size_t i = 0; i < p->planes.size(); ++i) {
    n += capture_plane(layer_id, make_plane_ref(LayerColorPlane, static_cast<std::int32_t>(i)), r);
  }
  if (p->transparency) n += capture_plane(layer_id, make_plane_ref(LayerTransparencyPlane), r);
  return n;
}

// For a change already made in the document. The record is moved from only if it is accepted; with
// a closed transaction the caller still has it.
void PixelTx::push(RasterChangePtr& record) {
  if (!is_open() || !record) return;
  step_->push(std::move(record));
}

// For a change not made yet. Applying before storing keeps the step's records in the order in
// which they took effect, which undo relies on.
void PixelTx::apply_and_push(RasterChangePtr record) {
  if (!is_open() || !record) return;
  record->apply(*doc_);
  step_->push(std::move(record));
}

void PixelTx::mark_dirty(std::uint64_t layer_id, const IRect& r) {
  if (is_open()) step_->mark_dirty(layer_id, r);
}

void PixelTx::commit() {
  if (!is_open()) return;
  PhotoDocument& doc = *doc_;
  // The edit changed the 8-bit planes, so the twins are brought up to date over the captured
  // areas. A caller that wrote 16-bit samples itself sets deep_written, since widening the 8-bit
  // values would overwrite its finer ones.
  if (doc.depth == 16 && !deep_written) {
    for (auto& t : tiles_) {
      if (t->tiles().empty()) continue;
      const std::uint8_t kind = plane_ref_kind(t->plane_ref());
      if (kind != LayerColorPlane && kind != LayerTransparencyPlane) continue;
      PixelLayer* p = as_pixel(doc.layers.find(t->layer_id()));
      if (!p || !p->has_deep_planes()) continue;
      Plane8* plane = nullptr;
      DeepPlane* twin = nullptr;
      if (kind == LayerColorPlane) {
        const auto i = static_cast<std::size_t>(plane_ref_index(t->plane_ref()));
        if (i >= p->planes.size() || i >= p->deep_planes.size()) continue;
        plane = &p->planes[i];
        twin = &p->deep_planes[i];
      } else {
        if (!p->transparency || !p->deep_transparency) continue;
        plane = &*p->transparency;
        twin = &*p->deep_transparency;
      }
      if (!plane->has_data() || !twin->has_data()) continue;
      // The captured area is in document coordinates and the layer may have moved or been resized
      // since, so it is placed by the current bounds and clipped to both planes.
      const IRect local = offset(t->captured_bounds(), -p->bounds.top, -p->bounds.left);
      const IRect c = intersect(intersect(local, {0, 0, plane->rows(), plane->cols()}), {0, 0, twin->rows, twin->cols});
      for (std::int32_t y = c.top; y < c.bottom; ++y) widen_row(plane->row(y) + c.left, twin->row(y) + c.left, c.width());
    }
  }
  if (doc.depth == 16) {
    bool geometry = false;
    // The record is recognised by its name string, so that name must not change without this line.
    for (const auto& r : step_->records) geometry = geometry || std::strcmp(r->name(), "DocumentGeometry") == 0;
    if (geometry) {
      // A geometry change affects the whole document, so the twins of all pixel layers are
      // rebuilt, even if deep_written is set.
      doc.layers.for_each([](Layer& l) {
        if (PixelLayer* p = as_pixel(&l)) {
          p->drop_deep_planes();
          p->derive_deep_from_proxy();
        }
      });
    }
  }
  ensure_deep_consistent(doc);
  committed_ = true;
  // Tile records go first and the step's other records after them, so undoing in reverse restores
  // sizes and positions before the tiles are swapped back. Records that saved no tile are dropped.
  std::vector<RasterChangePtr> records;
  for (auto& t : tiles_) {
    if (!t->tiles().empty()) records.push_back(std::move(t));
  }
  tiles_.clear();
  for (auto& r : step_->records) records.push_back(std::move(r));
  step_->records = std::move(records);
  // Cleared before the step is handed over, as the history may change or free it from then on.
  step_ = nullptr;
  history_->commit_open_step();
}

void PixelTx::cancel() {
  if (!is_open()) return;
  cancelled_ = true;
  PhotoDocument& doc = *doc_;
  History& h = *history_;
  // The changed areas are gathered first, because the step and the tile records are gone by the
  // time listeners are told.
  DirtyList dirty;
  for (const auto& r : step_->records) r->dirty_rects(dirty);
  dirty.insert(dirty.end(), step_->own_dirty.begin(), step_->own_dirty.end());
  for (const auto& t : tiles_) t->dirty_rects(dirty);
  // Tile records mean that pixels changed, so the step is asked only when there are none.
  bool touches = true, props = false;
  if (tiles_.empty()) {
    touches = step_->touches_pixels();
    props = step_->props_only();
  }
  std::vector<std::uint64_t> masks;
  step_->collect_mask_ids(masks);
  // Newest first, so each record finds the document as it left it. The tiles follow last, when the
  // planes are back to the size and place they had, which is the order that commit sets up for a
  // later undo.
  for (auto it = step_->records.rbegin(); it != step_->records.rend(); ++it) (*it)->unapply(doc);
  ensure_deep_consistent(doc);
  while (!tiles_.empty()) {
    tiles_.back()->unapply(doc);
    tiles_.pop_back();
  }
  ensure_deep_consistent(doc);
  // The step belongs to the history's open_, so the pointer is dropped before that is freed.
  step_ = nullptr;
  h.open_.reset();
  // These fields describe the cancelled step and are set before notify, so a listener can read
  // them during the call.
  h.last_touches_pixels_ = touches;
  h.last_props_only_ = props;
  h.last_mask_ids_ = std::move(masks);
  h.notify(HistoryEvent::Cancel, dirty);
}

}  // namespace photodoc
