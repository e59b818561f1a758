#include "scene/render/scene_renderer.h"

#include "gfx/surface_budget.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "scene/core/tree_search.h"
#include "scene/render/computed_style.h"
#include "scene/render/element_effects.h"
#include "scene/render/render_parts.h"
#include "scene/render/render_prep.h"
#include "scene/core/style_values.h"

namespace svgscene {

SceneRenderer::SceneRenderer(const Node* root)
    : root_(root),
      path_cache_(std::make_unique<PathCache>()),
      image_cache_(std::make_unique<ImageCache>()),
      mesh_cache_(std::make_unique<MeshCache>()) {}

SceneRenderer::~SceneRenderer() = default;

RenderStats SceneRenderer::render(gfx::Canvas* canvas, const Rect& viewport, const kb::CancelToken* cancel) {
  return render_subset(canvas, nullptr, 0, viewport, nullptr, 0, 0, cancel);
}

RenderStats SceneRenderer::render_subset(gfx::Canvas* canvas, const NidSet* only_nids, std::int32_t only_mode,
                                         const Rect& viewport, const PaintRangeMap* paint_range,
                                         std::int32_t range_from, std::int32_t range_to,
                                         const kb::CancelToken* cancel) {
  std::optional<kb::CancelScope> scope;
  if (cancel) scope.emplace(*cancel);
  // Surfaces the pass makes for its effects share one budget; the caller's
  // own target is not counted.
  gfx::SurfaceBudgetScope budget(surface_budget_bytes_);
  RenderStats stats = draw(canvas, only_nids, only_mode, viewport, paint_range, range_from, range_to);
  // Cancelled inside the last element (between the batches of a heavy path):
  // no element after it noticed.
  if (!stats.cancelled && kb::cancel_requested()) stats.cancelled = true;
  // A cancelled pass drew (and, in full, measured) only part of the
  // document: the next pass must redraw everything.
  if (stats.cancelled) dirty_all_ = true;
  return stats;
}

RenderStats SceneRenderer::draw(gfx::Canvas* canvas, const NidSet* only_nids, std::int32_t only_mode,
                                const Rect& viewport, const PaintRangeMap* paint_range, std::int32_t range_from,
                                std::int32_t range_to) {
  RenderStats stats;
  if (!canvas || !root_) return stats;
  // Style sheets and DOCTYPE entities are resolved on a drawing copy.
  Node prepared;
  const Node* root = root_;
  if (!tree_frozen_ || !frozen_prep_) frozen_prep_ = needs_render_prep(*root_);
  if (*frozen_prep_) {
    prepared = prepare_render_tree(*root_);
    root = &prepared;
  }
  const Node* svg = findSvgRoot(*root);
  if (!svg) return stats;
  // Conditional processing holds for the outermost svg as for any element:
  // a root whose conditions fail draws nothing.
  if (!conditions_pass(*svg)) return stats;

  // A frozen tree keeps its id index from pass to pass (a prepared copy is
  // made anew each pass, and so is its index).
  IdIndex local_ids;
  IdIndex* idp = &local_ids;
  if (tree_frozen_ && root == root_) {
    if (!frozen_ids_) {
      frozen_ids_ = std::make_unique<IdIndex>();
      build_id_index(*root, *frozen_ids_);
    }
    idp = frozen_ids_.get();
  } else {
    build_id_index(*root, local_ids);
  }
  IdIndex& ids = *idp;

  Ctx ctx;
  ctx.canvas = canvas;
  ctx.root = root;  // the tree being drawn: the prepared copy when there is one
  ctx.stats = &stats;
  ctx.ids = &ids;
  const bool full = only_mode == 0 && paint_range == nullptr;
  if (full) {
    bounds_cache_.clear();
    ctx.bounds_out = &bounds_cache_;
  }
  ctx.path_cache = path_cache_.get();
  ctx.image_cache = image_cache_.get();
  ctx.mesh_cache = mesh_cache_.get();
  ctx.base_url = &base_url_;
  ctx.text_engine = &text_engine_;
  ctx.export_mode = export_mode_;
  ctx.outline = outline_;
  ctx.outline_width = outline_width_;
  ctx.stroke_unit = stroke_unit_;
  ctx.nonscaling_scale = 1.0;
  ctx.gpu_mesh = gpu_mesh_;
  ctx.quality = quality_;
  ctx.only_nids = only_nids;
  ctx.only_mode = only_mode;
  ctx.paint_range = paint_range;
  ctx.range_from = range_from;
  ctx.range_to = range_to;
  if (!recolor_nids_.empty() && recolor_fn_) {
    ctx.recolor_nids = &recolor_nids_;
    ctx.recolor_fn = &recolor_fn_;
  }

  const std::vector<double> vb = parse_number_list(get_attr(*svg, "viewBox"));
  if (vb.size() == 4) {
    ctx.viewport_w = vb[2];
    ctx.viewport_h = vb[3];
  } else {
    ctx.viewport_w = attr_number(*svg, "width", 0);
    ctx.viewport_h = attr_number(*svg, "height", 0);
  }

  gfx::AutoCanvasRestore guard(canvas, true);
  if (!viewport.empty()) canvas->clipRect(to_sk_rect(viewport), gfx::ClipOp::kIntersect, false);
  const Mat3 root_matrix = node_transform(*svg);
  if (!is_identity(root_matrix)) canvas->concat(to_sk_matrix(root_matrix));
  const Ctx::DrawingLink root_link{svg, nullptr};
  ctx.drawing = &root_link;
  std::vector<Ctx::NamespaceLink> root_namespaces;
  push_namespace_declarations(*svg, root_namespaces, ctx.namespaces);
  ctx.root_w = initial_viewport_w_ > 0 ? initial_viewport_w_ : ctx.viewport_w;
  ctx.root_h = initial_viewport_h_ > 0 ? initial_viewport_h_ : ctx.viewport_h;
  ComputedStyle base_style = default_style();
  base_style.viewport_w = ctx.viewport_w;
  base_style.viewport_h = ctx.viewport_h;
  const ComputedStyle root_style = computed_style(base_style, *svg);
  // The root's own effects (clip path, mask, filter, opacity) apply as a
  // group's do; without them its children are drawn directly.
  bool root_effects = false;
  for (const char* name : {"clip-path", "mask", "filter", "opacity"})
    root_effects = root_effects || find_attr(*svg, name) != nullptr;
  if (const Attr* st = find_attr(*svg, "style"); st && !root_effects)
    for (const char* name : {"clip-path", "mask", "filter", "opacity"})
      root_effects = root_effects || st->value.find(name) != std::string::npos;
  if (root_effects) {
    draw_group(ctx, *svg, root_style, root_matrix, 0);
    return stats;
  }
  for (const Node& child : svg->children)
    if (child.is_element()) draw_node(ctx, child, root_style, root_matrix, 0);
  return stats;
}

Rect SceneRenderer::subtree_world_bbox(std::uint64_t nid) const {
  if (!root_) return Rect{};
  // Answered from the scene's index on its own thread: every change asks
  // this for each node it touched, and a nudge of everything touches them all.
  const Node* found = nid == root_->nid ? nullptr : find_node(*root_, nid);
  if (!found) return Rect{};
  return subtree_geometry_bbox(*found, accumulated_transform(*root_, nid));
}

void SceneRenderer::onSceneChanged(const Change&, int, const TouchedIds& touched) {
  if (!touched.empty() && !mesh_cache_->empty()) mesh_cache_->clear();
  for (std::uint64_t id : touched) {
    path_cache_->erase(id);
    auto it = bounds_cache_.find(id);
    const bool had_old = it != bounds_cache_.end();
    if (had_old) dirty_.add_rect(it->second);
    const Rect now = subtree_world_bbox(id);
    if (now.empty()) {
      if (!had_old) dirty_all_ = true;
    } else {
      dirty_.add_rect(now);
    }
  }
}

Rect SceneRenderer::take_dirty_region() {
  const Rect r = dirty_;
  dirty_ = Rect{};
  dirty_all_ = false;
  return r;
}

PaintRangeMap SceneRenderer::paint_order() const {
  PaintRangeMap out;
  if (!root_) return out;
  const Node* svg = findSvgRoot(*root_);
  if (!svg) return out;
  static constexpr std::string_view kLeaves[] = {
      "symbol", "marker", "textpath", "metadata", "namedview", "rdf", "text", "tref",
      "mask", "desc", "tspan", "style", "title", "script", "font-face", "svgtestcase",
      "testdescription", "passcriteria", "operatorscript", "flowroot", "work", "format", "type"};
  auto visits_children = [](const Node& n) {
    if (n.tag == ElementKind::svg || n.tag == ElementKind::g) return true;
    if (n.tag != ElementKind::other) return false;
    const std::string name = ascii_lower(local_name(n.name));
    for (std::string_view k : kLeaves)
      if (name == k) return false;
    return true;
  };
  // Iterative pre/post-order walk: a frame closes a node's range after its children.
  struct Frame {
    const Node* n;
    std::int32_t first;
    std::size_t next;
    bool children;
  };
  std::int32_t counter = 0;
  std::vector<Frame> stack;
  auto open = [&](const Node& n) {
    stack.push_back({&n, counter, 0, visits_children(n)});
    ++counter;
  };
  for (const Node& top : svg->children) {
    if (!top.is_element()) continue;
    open(top);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.children) {
        while (f.next < f.n->children.size() && !f.n->children[f.next].is_element()) ++f.next;
        if (f.next < f.n->children.size()) {
          const Node& c = f.n->children[f.next++];
          open(c);
          continue;
        }
      }
      if (f.n->nid != 0) out[f.n->nid] = PaintRange{f.first, counter};
      stack.pop_back();
    }
  }
  return out;
}

void SceneRenderer::invalidate_node(std::uint64_t nid) {
  path_cache_->erase(nid);
  image_cache_->erase(nid);
  mesh_cache_->clear();
}

void SceneRenderer::set_recolor_preview(const NidSet& nids, RecolorFn fn) {
  if (nids.empty() || !fn) {
    recolor_nids_.clear();
    recolor_fn_ = RecolorFn{};
    return;
  }
  recolor_nids_ = nids;
  recolor_fn_ = std::move(fn);
}

void SceneRenderer::prime_image_textures(void* gpu_context) {
  // There is no GPU back end; without a context there is nothing to prime.
  (void)gpu_context;
}

int SceneRenderer::drop_linked_images() {
  int dropped = 0;
  for (auto it = image_cache_->begin(); it != image_cache_->end();) {
    const std::string& h = it->second.href;
    if (h.size() < 5 || ascii_lower(std::string_view(h).substr(0, 5)) != "data:") {
      it = image_cache_->erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

int SceneRenderer::drop_gpu_images() {
  // Images are never texture-backed here.
  return 0;
}

std::string SceneRenderer::texture_stats() const {
  int count = 0;
  const int textured = 0;
  double mb = 0;
  int last_w = 0, last_h = 0;
  for (const auto& [id, entry] : *image_cache_) {
    if (!entry.image) continue;
    ++count;
    mb += static_cast<double>(entry.image->width()) * entry.image->height() * 4.0 / 1048576.0;
    last_w = entry.image->width();
    last_h = entry.image->height();
  }
  if (count == 0) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, "images=%d textured=%d ~%lldMB last=%dx%d", count, textured,
                static_cast<long long>(std::floor(mb + 0.5)), last_w, last_h);
  return buf;
}

}  // namespace svgscene
