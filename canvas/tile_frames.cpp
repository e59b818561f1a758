// The content of a frame drawn through document tiles (see tile_cache.h):
// the tiles of the current level that the frame shows are copied into it;
// those not drawn yet are drawn on the pool, as many batches as fit in the
// frame's time budget, and the rest of the frame shows the previous level
// scaled (or the bare page) until a later frame brings them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/tile_cache.h"
#include "canvas/view_internal.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

using svgscene::Mat3;

namespace {

constexpr int kTile = TileFrames::kTileSize;

// Copies `from` into `to` with its top-left corner at (x, y), clipped to `to`.
void tile_copy_into(gfx::Surface& from, gfx::Surface& to, int x, int y) {
  const std::uint32_t* src = from.pixels();
  std::uint32_t* dst = to.pixels();
  const std::size_t srcRow = from.rowBytes() / 4, dstRow = to.rowBytes() / 4;
  const int sx = std::max(0, -x), sy = std::max(0, -y);
  const int w = std::min(from.width(), to.width() - x) - sx, h = std::min(from.height(), to.height() - y) - sy;
  if (w <= 0 || h <= 0) return;
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + static_cast<std::size_t>(row + sy + y) * dstRow + static_cast<std::size_t>(sx + x),
                src + static_cast<std::size_t>(row + sy) * srcRow + static_cast<std::size_t>(sx),
                static_cast<std::size_t>(w) * 4);
}

std::size_t tile_threads() {
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hw == 0 ? 4 : hw, 1, 8);
}

}  // namespace

bool NorvSkiaView::tiledContentApplies(bool hasDoc) const {
  if (!hasDoc || tileThreshold_ == 0 || !scene_ || !renderer_) return false;
  if (scene_->document().counts.elements < tileThreshold_) return false;
  // Views that draw the document some other way, or furniture that follows
  // the frame's edges rather than the page (the transparency checker).
  if (pixelPreview_ || wireframe_ || dragMoved_ || showTransparency_ || (lutPreviewOn_ && lutPreviewFilter_))
    return false;
  // Open previews and editing sessions change the scene before telling its
  // observers: their frames are drawn whole.
  if (partial_.previewNoted || textEdit_ || pathEdit_) return false;
  // Only scales and translations keep tiles upright on the pixel grid.
  const Mat3 M = cameraMatrix();
  return M.b == 0 && M.c == 0 && M.a > 0 && M.d > 0;
}

void NorvSkiaView::drawTileFurniture(gfx::Canvas* c, const Mat3& M, bool over) {
  if (over) {
    drawPageBorder(c, M);
    drawPageMargin(c, M);
    return;
  }
  drawPageShadow(c, M);
  {
    gfx::AutoCanvasRestore r(c, true);
    c->concat(to_gfx(M));
    c->drawRect(gfx::Rect::MakeLTRB(wx_, wy_, wx_ + ww_, wy_ + wh_), gfx::Paint(0xFFFFFFFF));
  }
  if (showGrid_) drawGrid(c, M);
}

void NorvSkiaView::drawTile(gfx::Surface& tile, const Mat3& L, std::int32_t i, std::int32_t j,
                            svgscene::SceneRenderer& r, const std::unordered_set<std::uint64_t>* only) {
  // Runs on a pool thread: it reads the scene and this view's settings only.
  gfx::Canvas* c = tile.getCanvas();
  gfx::AutoCanvasRestore restore(c, true);
  c->resetMatrix();
  c->translate(-static_cast<double>(i) * kTile, -static_cast<double>(j) * kTile);
  c->concat(to_gfx(L));
  if (only)
    r.render_subset(c, only, 2, svgscene::Rect{}, nullptr, 0, 0);
  else
    r.render(c, svgscene::Rect{});
}

bool NorvSkiaView::drawTiledContent(gfx::Surface& surface, const Mat3& M, int W, int H) {
  const auto t0 = std::chrono::steady_clock::now();
  const svgscene::Node& root = scene_->root();
  if (!tiles_ || tiles_->root != &root) {
    if (tiles_) {
      auto& obs = scene_->observers();
      while (std::find(obs.begin(), obs.end(), tiles_.get()) != obs.end()) scene_->removeObserver(tiles_.get());
    }
    tiles_ = std::make_unique<TileFrames>(root, tile_threads());
    scene_->addObserver(tiles_.get());
  }
  TileFrames& t = *tiles_;
  const double su = nonScalingStrokeUnit();

  // The level: the camera without its whole pixels of translation.
  const double ox = std::floor(M.e), oy = std::floor(M.f);
  Mat3 L = M;
  L.e = M.e - ox;
  L.f = M.f - oy;
  TileLevelKey key;
  key.L = L;
  key.w = W;
  key.h = H;
  key.scale = backingScale();
  key.strokeUnit = su;
  key.showGrid = showGrid_;
  key.artboardHidden = artboardHidden_;
  key.gridOriginMargin = gridOriginMargin_;
  key.gridStep = gridStep_;
  key.gridMargin = gridMargin_;
  key.pageMargin = pageMargin_;
  key.subX = gridSubdivX_;
  key.subY = gridSubdivY_;
  key.wx = wx_;
  key.wy = wy_;
  key.ww = ww_;
  key.wh = wh_;

  // Edits since the last frame: only the tiles their boxes meet go.
  svgscene::TouchedIds touched;
  bool all = false;
  if (t.takeChanges(touched, all)) {
    t.dropRenderers();
    std::optional<svgscene::Rect> dirty;
    if (!all && t.cull.built()) dirty = t.cull.update(root, touched);
    if (!t.cull.built()) t.cull.build(root);
    if (!dirty || !t.level || !(t.level->L == L)) {
      t.dropAllTiles();
    } else if (!dirty->empty()) {
      const gfx::Rect d = device_bounds(t.level->L, dirty->xmin, dirty->ymin, dirty->xmax, dirty->ymax);
      t.dropTilesMeeting(d.left - 2, d.top - 2, d.right + 2, d.bottom + 2);
    }
  }
  if (!t.cull.built()) t.cull.build(root);
  t.enterLevel(key, M);
  const std::uint64_t now = ++t.clock;

  // The tiles this frame shows.
  const auto i0 = static_cast<std::int32_t>(std::floor(-ox / kTile));
  const auto i1 = static_cast<std::int32_t>(std::floor((W - 1 - ox) / kTile));
  const auto j0 = static_cast<std::int32_t>(std::floor(-oy / kTile));
  const auto j1 = static_cast<std::int32_t>(std::floor((H - 1 - oy) / kTile));
  std::vector<std::uint64_t> missing;
  for (std::int32_t j = j0; j <= j1; ++j)
    for (std::int32_t i = i0; i <= i1; ++i) {
      auto it = t.tiles_.find(TileFrames::pack(i, j));
      if (it != t.tiles_.end())
        it->second.used = now;
      else
        missing.push_back(TileFrames::pack(i, j));
    }
  // Nearest the middle of the frame first.
  const double mi = (i0 + i1) / 2.0, mj = (j0 + j1) / 2.0;
  std::stable_sort(missing.begin(), missing.end(), [&](std::uint64_t a, std::uint64_t b) {
    const double da = std::hypot(TileFrames::tileI(a) - mi, TileFrames::tileJ(a) - mj);
    const double db = std::hypot(TileFrames::tileI(b) - mi, TileFrames::tileJ(b) - mj);
    return da < db;
  });

  // Draw missing tiles in batches of one per pool thread, within the budget.
  const Mat3 Linv = inverse_or_identity(L);
  std::size_t next = 0;
  while (next < missing.size()) {
    const std::size_t n = std::min(missing.size() - next, t.pool.size());
    std::vector<std::shared_ptr<gfx::Surface>> made(n);
    std::vector<svgscene::NidSet> sets(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t id = missing[next + k];
      const std::int32_t i = TileFrames::tileI(id), j = TileFrames::tileJ(id);
      made[k] = std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(kTile, kTile));
      if (!made[k]) continue;
      // The page under the document, drawn here: the furniture asks the
      // window for its scale.
      gfx::Canvas* c = made[k]->getCanvas();
      c->resetMatrix();
      c->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
      {
        gfx::AutoCanvasRestore r(c, true);
        c->translate(-static_cast<double>(i) * kTile, -static_cast<double>(j) * kTile);
        drawTileFurniture(c, L, false);
      }
      // The world area the tile covers, widened by a pixel for the edge.
      svgscene::Rect world;
      for (const auto& [x, y] : {std::pair{i * kTile - 1, j * kTile - 1}, std::pair{(i + 1) * kTile + 1, j * kTile - 1},
                                 std::pair{i * kTile - 1, (j + 1) * kTile + 1},
                                 std::pair{(i + 1) * kTile + 1, (j + 1) * kTile + 1}})
        world.add_point(svgscene::map_point(Linv, {static_cast<double>(x), static_cast<double>(y)}));
      t.cull.query(world, sets[k]);
      t.unitsDrawn += sets[k].size();
    }
    const svgscene::SceneRenderer& model = *renderer_;
    t.pool.run(n, [&](std::size_t k) {
      if (!made[k]) return;
      std::unique_ptr<svgscene::SceneRenderer> r = t.takeRenderer([&] {
        auto fresh = std::make_unique<svgscene::SceneRenderer>(&root);
        fresh->gpu_mesh_ = model.gpu_mesh_;
        fresh->quality_ = model.quality_;
        fresh->base_url_ = model.base_url_;
        fresh->initial_viewport_w_ = model.initial_viewport_w_;
        fresh->initial_viewport_h_ = model.initial_viewport_h_;
        fresh->tree_frozen_ = true;  // the tiles drop their renderers at every change
        return fresh;
      });
      r->stroke_unit_ = std::isfinite(su) && su > 0 ? su : 1;
      const std::uint64_t id = missing[next + k];
      drawTile(*made[k], L, TileFrames::tileI(id), TileFrames::tileJ(id), *r, &sets[k]);
      t.giveRenderer(std::move(r));
    });
    for (std::size_t k = 0; k < n; ++k) {
      if (!made[k]) continue;
      const std::uint64_t id = missing[next + k];
      gfx::Canvas* c = made[k]->getCanvas();
      {
        gfx::AutoCanvasRestore r(c, true);
        c->resetMatrix();
        c->translate(-static_cast<double>(TileFrames::tileI(id)) * kTile,
                     -static_cast<double>(TileFrames::tileJ(id)) * kTile);
        drawTileFurniture(c, L, true);
      }
      made[k]->pixels();
      t.tiles_[id] = TileFrames::Tile{made[k], now};
      ++t.tilesDrawn;
    }
    next += n;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (spent > tileFrameBudget_) break;
  }
  const bool complete = next >= missing.size();

  // Compose: where tiles are missing the previous level, scaled, over the
  // bare page; then every tile of this level that the frame shows.
  gfx::Canvas* c = surface.getCanvas();
  c->resetMatrix();
  if (!complete) {
    c->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
    drawTileFurniture(c, M, false);
    if (!t.previous_.empty()) {
      // Old frame pixels to new ones.
      const Mat3 T = svgscene::mat_mul(M, inverse_or_identity(t.previousCamera));
      const double pox = std::floor(t.previousCamera.e), poy = std::floor(t.previousCamera.f);
      for (auto& [id, tile] : t.previous_) {
        const double x = TileFrames::tileI(id) * static_cast<double>(kTile) + pox;
        const double y = TileFrames::tileJ(id) * static_cast<double>(kTile) + poy;
        const gfx::Rect dst = device_bounds(T, x, y, x + kTile, y + kTile);
        if (dst.right < 0 || dst.bottom < 0 || dst.left > W || dst.top > H) continue;
        c->drawImageRect(tile.surface->makeImageSnapshot(), dst, gfx::SamplingOptions::Linear());
        tile.used = now;
      }
    }
    drawTileFurniture(c, M, true);
  }
  surface.pixels();
  for (std::int32_t j = j0; j <= j1; ++j)
    for (std::int32_t i = i0; i <= i1; ++i) {
      auto it = t.tiles_.find(TileFrames::pack(i, j));
      if (it == t.tiles_.end()) continue;
      tile_copy_into(*it->second.surface, surface, static_cast<int>(i * kTile + ox), static_cast<int>(j * kTile + oy));
    }
  t.trim(now);
  ++t.framesComposed;
  if (!complete) {
    ++t.framesIncomplete;
    setNeedsRender();
  } else {
    // The level is whole: the previous one is no longer needed.
    t.previous_.clear();
  }
  return true;
}

}  // namespace canvas
