#pragma once
// A pixel transaction: the open history step as one photo operation sees it.
// The operation saves the before-image of what it will change as 256 × 256
// tiles, changes pixels in place, pushes structural records and commits; a
// transaction destroyed while open rolls the document back to its state at
// begin.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "photodoc/history/history.h"

namespace kb {
class WorkerPool;
}

namespace photodoc {

// Low byte: the kind; bits 32..63: an index (negative is invalid).
using PlaneRef = std::uint64_t;

enum PlaneKind : std::uint8_t {
  LayerColorPlane = 0,
  LayerTransparencyPlane = 1,
  LayerMaskPlane = 2,
  AlphaChannelPlane = 3,
  SelectionMaskPlane = 4,
};

constexpr PlaneRef make_plane_ref(PlaneKind kind, std::int32_t index = 0) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 32) | kind;
}
constexpr std::uint8_t plane_ref_kind(PlaneRef r) { return static_cast<std::uint8_t>(r & 0xFF); }
constexpr std::int32_t plane_ref_index(PlaneRef r) { return static_cast<std::int32_t>(r >> 32); }

struct ResolvedPlane {
  Plane8* plane = nullptr;
  IRect bounds;
};
struct ResolvedDeep {
  DeepPlane* plane = nullptr;
  IRect bounds;
  PixelLayer* layer = nullptr;
};
std::optional<ResolvedPlane> resolve_plane(PhotoDocument& doc, std::uint64_t layer_id, PlaneRef ref);
std::optional<ResolvedDeep> resolve_deep_plane(PhotoDocument& doc, std::uint64_t layer_id, PlaneRef ref);

// The worker threads a history lends the tile records of its transactions,
// to copy and exchange large sets of tiles. Started on first use and parked
// between uses; driven from the history's thread only.
class TileWorkers {
 public:
  // The copies are bound by memory bandwidth, which this many threads fill;
  // more only wait longer for a core on a busy machine.
  static constexpr unsigned kDefaultThreads = 8;

  TileWorkers();
  ~TileWorkers();
  TileWorkers(const TileWorkers&) = delete;
  TileWorkers& operator=(const TileWorkers&) = delete;

  // 0: one per core, at most kDefaultThreads; 1: none besides the caller.
  void set_max_threads(unsigned n);
  unsigned max_threads() const { return max_threads_; }
  kb::WorkerPool& pool();

 private:
  unsigned max_threads_ = 0;
  std::unique_ptr<kb::WorkerPool> pool_;
};

class TileSwapChange final : public RasterChange {
 public:
  struct Tile {
    std::int32_t col = 0;
    std::int32_t row = 0;
    IRect rect;  // document coordinates
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> deep;  // empty when the plane had no twin
  };

  TileSwapChange(std::uint64_t layer_id, PlaneRef ref, std::shared_ptr<TileWorkers> workers = nullptr)
      : layer_id_(layer_id), ref_(ref), workers_(std::move(workers)) {}

  // Tiles newly saved.
  int capture(PhotoDocument& doc, const IRect& r);
  void swap(PhotoDocument& doc, bool forward);

  void apply(PhotoDocument& doc) override { swap(doc, true); }
  void unapply(PhotoDocument& doc) override { swap(doc, false); }
  std::uint64_t bytes() const override { return bytes_; }
  void dirty_rects(DirtyList& out) const override;
  const char* name() const override { return "TileSwap"; }
  bool spill(SpillSink& sink) override;
  bool unspill(SpillSource& source) override;
  bool is_spilled() const override { return spilled_; }

  std::uint64_t layer_id() const { return layer_id_; }
  PlaneRef plane_ref() const { return ref_; }
  const std::vector<Tile>& tiles() const { return tiles_; }
  const IRect& captured_bounds() const { return captured_; }

 private:
  // fn(i) for i in [0, n): on this thread, or spread over the workers when
  // the work of `bytes` is large enough to pay for waking them. Records made
  // without workers keep to the caller's thread.
  void for_each_part(std::size_t n, std::uint64_t bytes, const std::function<void(std::size_t)>& fn) const;
  // Whether work of `bytes` goes to the workers.
  bool spread(std::uint64_t bytes) const;
  bool bands_disjoint(const Plane8& plane, const IRect& bounds, bool with_deep) const;

  std::uint64_t layer_id_;
  PlaneRef ref_;
  std::shared_ptr<TileWorkers> workers_;
  std::vector<Tile> tiles_;
  std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>> keys_;
  IRect captured_;
  std::uint64_t bytes_ = 0;
  bool spilled_ = false;
};

class PixelTx {
 public:
  // An unbound transaction: closed from the start, records nothing.
  PixelTx() = default;
  PixelTx(History& history, PhotoDocument& doc, History::Step* step)
      : history_(&history), doc_(&doc), step_(step) {}
  PixelTx(PixelTx&& other) noexcept;
  PixelTx& operator=(PixelTx&&) = delete;
  PixelTx(const PixelTx&) = delete;
  PixelTx& operator=(const PixelTx&) = delete;
  ~PixelTx();

  bool is_open() const { return step_ && !committed_ && !cancelled_; }
  bool committed() const { return committed_; }
  bool cancelled() const { return cancelled_; }

  int capture_plane(std::uint64_t layer_id, PlaneRef ref, const IRect& r);
  int capture_layer(std::uint64_t layer_id, const IRect& r);
  // On a closed transaction the record stays with the caller.
  void push(RasterChangePtr& record);
  void push(RasterChangePtr&& record) { push(record); }
  void apply_and_push(RasterChangePtr record);
  void mark_dirty(std::uint64_t layer_id, const IRect& r);
  void commit();
  void cancel();

  // Set by an operation that wrote the 16-bit planes itself.
  bool deep_written = false;

 private:
  TileSwapChange* tile_record(std::uint64_t layer_id, PlaneRef ref);

  History* history_ = nullptr;
  PhotoDocument* doc_ = nullptr;
  History::Step* step_ = nullptr;
  std::vector<std::unique_ptr<TileSwapChange>> tiles_;
  bool committed_ = false;
  bool cancelled_ = false;
};

}  // namespace photodoc
