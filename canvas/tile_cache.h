#pragma once
// Tiles of the document for drawings too large to draw whole in a frame.
//
// A drawing of a hundred thousand objects takes seconds to draw once; the
// canvas cannot do that for every zoom, pan or nudge. Instead the frame's
// content (page, grid, document, border) is kept in device-pixel tiles of
// 256 x 256 for one camera scale (a "level"). A pan by whole pixels reuses
// every tile it still shows and draws only the new edge; a zoom shows the
// previous level's tiles scaled until the new ones are drawn; an edit drops
// only the tiles the changed objects' old and new boxes meet.
//
// Tiles are drawn by a pool of threads, each with a scene renderer of its
// own, and each tile draws only the units (top-level objects, or the
// objects of plain groups) whose conservative box meets it, in document
// order. The scene is only read while the pool runs: the frame that asked
// waits for its batch, and no edit can run meanwhile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gfx/surface.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "util/serial_queue.h"

namespace svgscene {
class SceneRenderer;
}

namespace canvas {

// The document split into units that draw independently, each with a world
// box that holds all of its ink (stroke, joins and caps included), or none
// when that is not known (filters, markers, references, text on a path):
// such units are drawn in every tile.
class TileCullIndex {
 public:
  void build(const svgscene::Node& root);
  bool built() const { return built_; }
  void clear();
  // The units that may paint inside `world`, unbounded ones included.
  void query(const svgscene::Rect& world, svgscene::NidSet& out) const;
  // Takes the changed nodes into account: the world area whose pixels may
  // have changed (the old and new boxes of the touched units), or none when
  // any pixel may have (the index is then rebuilt).
  std::optional<svgscene::Rect> update(const svgscene::Node& root, const svgscene::TouchedIds& touched);
  std::size_t unitCount() const { return units_.size(); }
  std::size_t unboundedCount() const { return unbounded_.size(); }

 private:
  struct Unit {
    std::uint64_t nid = 0;
    svgscene::Rect box;  // empty when unbounded
    bool bounded = false;
    // A stroked open outline of straight segments (lines, unfilled
    // polylines: long, thin and crossing many tiles) is tested segment by
    // segment, each widened by the stroke's reach.
    std::uint32_t segFirst = 0, segCount = 0;
    double reach = 0;
  };
  bool meets(const Unit& u, const svgscene::Rect& world) const;
  void measure(Unit& u, const svgscene::Node& n, const svgscene::ComputedStyle& parent, const svgscene::Mat3& m);
  std::vector<svgscene::Rect> segs_;  // segment ends as (x0, y0, x1, y1)
  void place(std::uint32_t index);
  void unplace(std::uint32_t index);
  std::vector<Unit> units_;
  std::unordered_map<std::uint64_t, std::uint32_t> byNid_;
  std::vector<std::uint32_t> unbounded_;
  // A uniform grid of buckets over the bounded boxes: each holds the units
  // whose box meets its cell.
  svgscene::Rect extent_;
  int cols_ = 0, rows_ = 0;
  double cellW_ = 1, cellH_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> outside_;  // bounded units beyond the grid (moved there since the build)
  bool built_ = false;
  mutable std::vector<std::uint32_t> stamps_;  // the last query that tested each unit
  mutable std::uint32_t stamp_ = 0;
};

// What a level's tiles depend on besides the document: the camera matrix
// without its whole-pixel translation, the frame size and the display
// switches that change the page's look.
struct TileLevelKey {
  svgscene::Mat3 L;
  int w = 0, h = 0;
  double scale = 0, strokeUnit = 0;
  bool showGrid = false, artboardHidden = false, gridOriginMargin = false;
  double gridStep = 0, gridMargin = 0, pageMargin = 0;
  std::int32_t subX = 0, subY = 0;
  double wx = 0, wy = 0, ww = 0, wh = 0;
  friend bool operator==(const TileLevelKey&, const TileLevelKey&) = default;
};

class TileFrames final : public svgscene::UndoObserver {
 public:
  static constexpr int kTileSize = 256;
  static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;
  static constexpr std::size_t kTileBytes = std::size_t{kTileSize} * kTileSize * 4;

  TileFrames(const svgscene::Node& root, std::size_t threads, std::size_t budgetBytes = kDefaultBudget);
  ~TileFrames() override;

  // Notes the touched nodes for the next frame (changes may come from the
  // thread that commits).
  void onSceneChanged(const svgscene::Change& change, int direction, const svgscene::TouchedIds& touched) override;

  struct Tile {
    std::shared_ptr<gfx::Surface> surface;
    std::uint64_t used = 0;
  };
  static std::uint64_t pack(std::int32_t i, std::int32_t j) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) | static_cast<std::uint32_t>(j);
  }
  static std::int32_t tileI(std::uint64_t k) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 32)); }
  static std::int32_t tileJ(std::uint64_t k) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(k)); }

  // Takes the changes noted since the last call: false when there were
  // none; `all` when any pixel may have changed.
  bool takeChanges(svgscene::TouchedIds& touched, bool& all);
  // Drops the current level's tiles that meet a device rectangle of the
  // level (whole tiles), or all of them; the previous level goes too, as
  // it shows the document before the change.
  void dropTilesMeeting(double left, double top, double right, double bottom);
  void dropAllTiles();
  // Starts a level (the old one becomes the previous level, shown scaled
  // until the new tiles are drawn) when the key differs from the current.
  void enterLevel(const TileLevelKey& key, const svgscene::Mat3& camera);
  // Evicts the least recently used tiles beyond the budget, the previous
  // level's first; tiles used at `now` stay.
  void trim(std::uint64_t now);
  std::size_t bytes() const { return (tiles_.size() + previous_.size()) * kTileBytes; }

  // A renderer for one tile job, taken from the pool's free list (made with
  // `make` when none is free) and put back after.
  template <class Make>
  std::unique_ptr<svgscene::SceneRenderer> takeRenderer(Make&& make) {
    std::lock_guard guard(renderersLock_);
    if (renderers_.empty()) return make();
    auto r = std::move(renderers_.back());
    renderers_.pop_back();
    return r;
  }
  void giveRenderer(std::unique_ptr<svgscene::SceneRenderer> r);
  // Worker renderers keep converted paths: an edit drops them all.
  void dropRenderers();

  const svgscene::Node* root = nullptr;
  TileCullIndex cull;
  kb::WorkerPool pool;
  std::size_t budget;
  std::optional<TileLevelKey> level;
  svgscene::Mat3 camera;          // the camera the current level was last shown at
  svgscene::Mat3 previousCamera;  // and the previous level
  std::unordered_map<std::uint64_t, Tile> tiles_;
  std::unordered_map<std::uint64_t, Tile> previous_;
  std::uint64_t clock = 0;
  // Counters for tests and benchmarks.
  std::uint64_t tilesDrawn = 0;
  std::uint64_t framesComposed = 0;
  std::uint64_t framesIncomplete = 0;
  std::uint64_t unitsDrawn = 0;  // units handed to tile jobs, summed

 private:
  std::mutex touchedLock_;
  svgscene::TouchedIds touched_;
  bool changed_ = false;
  bool changedAll_ = false;
  std::mutex renderersLock_;
  std::vector<std::unique_ptr<svgscene::SceneRenderer>> renderers_;
};

}  // namespace canvas
