#pragma once
// SceneRenderer draws one scene tree onto a gfx canvas (a raster surface, a
// picture recorder or a PDF page). It keeps caches that survive between
// passes (converted paths, decoded images, mesh rasters, world bounds) and,
// as an observer of the scene, drops the caches of touched nodes and grows a
// dirty region on every committed, undone or redone change.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "gfx/canvas.h"
#include "gfx/surface_budget.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/render/render_context.h"
#include "util/cancel_token.h"

namespace svgscene {

class SceneRenderer : public UndoObserver {
 public:
  // Does not register itself: the owner adds it to the scene's observers and
  // removes it before destroying it.
  explicit SceneRenderer(const Node* root);
  ~SceneRenderer() override;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // A full pass. `viewport` is in the canvas's current coordinates; an empty
  // Rect means no clip. With a token the pass runs under it (as under a
  // kb::CancelScope the caller installs): it is polled between elements and
  // between the edge batches of heavy paths, and a cancelled pass stops at
  // the next element with `cancelled` set in its statistics.
  RenderStats render(gfx::Canvas* canvas, const Rect& viewport, const kb::CancelToken* cancel = nullptr);
  // A pass restricted to some nodes (only_mode 1: all but `only_nids`, 2: only
  // them) and/or to a window of the paint order.
  RenderStats render_subset(gfx::Canvas* canvas, const NidSet* only_nids, std::int32_t only_mode,
                            const Rect& viewport, const PaintRangeMap* paint_range, std::int32_t range_from,
                            std::int32_t range_to, const kb::CancelToken* cancel = nullptr);

  // World bounds of the shape geometry of a subtree; empty when not found.
  Rect subtree_world_bbox(std::uint64_t nid) const;
  void onSceneChanged(const Change& change, int direction, const TouchedIds& touched) override;
  // Returns the dirty region and resets it (and the whole-view flag).
  Rect take_dirty_region();
  bool dirty_all() const { return dirty_all_; }

  // --- previews, textures and cache trims ---
  PaintRangeMap paint_order() const;
  void invalidate_node(std::uint64_t nid);
  void set_recolor_preview(const NidSet& nids, RecolorFn fn);
  // There is no GPU back end: with a null context this does nothing.
  void prime_image_textures(void* gpu_context);
  int drop_linked_images();
  int drop_gpu_images();
  std::string texture_stats() const;

  // Read-only views for tests and the canvas.
  const BoundsCache& bounds_cache() const { return bounds_cache_; }
  const PathCache& path_cache() const { return *path_cache_; }
  const ImageCache& image_cache() const { return *image_cache_; }
  ImageCache& image_cache() { return *image_cache_; }
  const MeshCache& mesh_cache() const { return *mesh_cache_; }
  MeshCache& mesh_cache() { return *mesh_cache_; }

 private:
  RenderStats draw(gfx::Canvas* canvas, const NidSet* only_nids, std::int32_t only_mode, const Rect& viewport,
                   const PaintRangeMap* paint_range, std::int32_t range_from, std::int32_t range_to);

  const Node* root_;
  BoundsCache bounds_cache_;
  Rect dirty_;
  bool dirty_all_ = false;
  std::unique_ptr<PathCache> path_cache_;
  std::unique_ptr<ImageCache> image_cache_;
  std::unique_ptr<MeshCache> mesh_cache_;

 public:
  // Set by the owner between passes.
  std::string base_url_;
  bool export_mode_ = false;
  bool outline_ = false;
  double outline_width_ = 1.0;
  bool gpu_mesh_ = false;
  double stroke_unit_ = 1.0;
  // Set by an owner that never changes the tree while this renderer lives
  // (it makes a new renderer after every change): what each pass would
  // otherwise read from the whole tree (whether it needs preparing, the
  // element ids) is read once and kept.
  bool tree_frozen_ = false;
  std::int32_t quality_ = 1;
  // Size of the window the document is shown in, in CSS px (what vw, vh,
  // vmin and vmax measure); zero: the root's own viewport.
  double initial_viewport_w_ = 0;
  double initial_viewport_h_ = 0;
  // Bytes of the surfaces one pass may hold at once for its effects (filter
  // layers, pattern tiles, masks); an element whose effect would go beyond
  // it draws without the effect, and the pass logs it once.
  std::uint64_t surface_budget_bytes_ = gfx::kRenderSurfaceBudgetBytes;

 private:
  std::optional<bool> frozen_prep_;
  std::unique_ptr<IdIndex> frozen_ids_;
  NidSet recolor_nids_;
  RecolorFn recolor_fn_;
  std::shared_ptr<TextEngine> text_engine_;
};

}  // namespace svgscene
