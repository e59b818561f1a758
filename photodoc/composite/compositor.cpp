/*
 * Renders a photo document's layer tree into premultiplied RGBA8, tile by tile. render_rgba first
 * runs prepare on the calling thread, which refreshes the cached entry of each visible layer and
 * gathers pointers to them in a Frame; workers then run draw_list, each call on a Tile of its own,
 * reading the Frame and the cache without changing them. Previews and view modes are state on the
 * compositor that alters how those entries are drawn, and changing them bumps generation_.
 * render_to_canvas adds the conversion to sRGB, and the flatten functions use a temporary
 * compositor.
 */
#include "photodoc/composite/compositor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "gfx/canvas.h"
#include "photodoc/composite/blend.h"
#include "photodoc/composite/blend_if.h"
#include "photodoc/composite/display.h"
#include "photodoc/composite/effects.h"
#include "gfx/filter/image_filter.h"
#include "gfx/path.h"
#include "photodoc/composite/hooks.h"
#include "photodoc/composite/paths.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/surface.h"
#include "util/serial_queue.h"

namespace photodoc {

// One output tile (or a nested buffer of the same rectangle): premultiplied
// RGBA8 rows of r's width. `clear` holds while every pixel is still the
// transparent black it starts as; whatever draws into the tile drops it.
struct RasterCompositor::Tile {
  IRect r;
  std::vector<std::uint8_t> px;
  bool clear = true;
  explicit Tile(const IRect& rect) : r(rect), px(static_cast<std::size_t>(rect.width()) * rect.height() * 4, 0) {}
  // Takes document coordinates, row first. In a 256-wide tile whose top left corner is (256, 256),
  // at(257, 258) is byte (1 · 256 + 2) · 4 = 1032. There is no range check, so callers intersect
  // with r beforehand.
  std::uint8_t* at(std::int32_t y, std::int32_t x) {
    return px.data() + (static_cast<std::size_t>(y - r.top) * r.width() + (x - r.left)) * 4;
  }
  const std::uint8_t* at(std::int32_t y, std::int32_t x) const {
    return px.data() + (static_cast<std::size_t>(y - r.top) * r.width() + (x - r.left)) * 4;
  }
};

// What prepare() found for this frame, read by the tile workers.
struct RasterCompositor::Frame {
  const PhotoDocument* doc = nullptr;
  // Borrowed pointers into layers_; an entry must not be erased while tiles are being drawn. The
  // eviction in render_rgba therefore waits until the workers are done.
  std::map<std::uint64_t, const LayerEntry*> entries;
  std::map<std::uint64_t, ColorFilterPtr> filters;  // adjustment layers
  // Also borrowed, from path_coverage_, with one byte per canvas pixel and rows of doc.cols bytes.
  std::map<std::uint64_t, const std::vector<std::uint8_t>*> vector_masks;  // document-sized coverage
};

std::uint64_t source_hash(const std::vector<std::uint8_t>& bytes) {
  // FNV-1a over 64-bit words, then the tail bytes.
  std::uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
  // The length is already mixed into the start value, so inputs that differ only by trailing zero
  // bytes begin from different states.
  const std::size_t words = bytes.size() / 8;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t w;
    // memcpy reads the word without asking for alignment. The word takes the machine's byte order,
    // so the hash suits comparisons in memory and not a stored file.
    std::memcpy(&w, bytes.data() + 8 * i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    // Multiplication carries a change only toward higher bits; this shift brings the high bits
    // back down, so later words mix with them.
    h ^= h >> 29;
  }
  for (std::size_t i = words * 8; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

RasterCompositor::RasterCompositor(const void* context) : context_(context) {}
RasterCompositor::~RasterCompositor() = default;

// The cached surfaces were set up with the old context, which prepare_layer hands to ensure, so a
// new context drops all entries and the next frame rebuilds them.
void RasterCompositor::set_context(const void* context) {
  if (context == context_) return;
  context_ = context;
  layers_.clear();
  ++generation_;
}

// The rectangle is in document coordinates and goes to both surfaces of the layer. A layer that
// has no entry yet has nothing to mark, but generation_ still moves because the document changed.
void RasterCompositor::invalidate_layer_rect(std::uint64_t layer_id, const IRect& document_rect) {
  auto it = layers_.find(layer_id);
  if (it != layers_.end()) {
    it->second.colour.invalidate(document_rect);
    it->second.mask.invalidate(document_rect);
  }
  ++generation_;
}

// Leaves generation_ alone; the callers raise it themselves, so one change counts once.
void RasterCompositor::mark_everything_dirty() {
  for (auto& [id, e] : layers_) {
    e.colour.invalidate_all();
    e.mask.invalidate_all();
  }
}

void RasterCompositor::invalidate_all() {
  mark_everything_dirty();
  ++generation_;
}

void RasterCompositor::selection_changed() { ++generation_; }

void RasterCompositor::prune_layers(const PhotoDocument& doc) {
  for (auto it = layers_.begin(); it != layers_.end();) {
    // erase returns the following iterator, so the loop must not step again after removing an
    // entry.
    it = doc.layers.find(it->first) ? std::next(it) : layers_.erase(it);
  }
}

// Null for a layer that was never prepared or has been evicted. The pointer lasts only as long as
// the entry stays in the cache.
const LayerEntry* RasterCompositor::entry(std::uint64_t layer_id) const {
  auto it = layers_.find(layer_id);
  return it == layers_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Previews and view modes
// ---------------------------------------------------------------------------

void RasterCompositor::set_blend_preview(std::uint64_t layer_id, int blend_index) {
  // Setting the same preview again is not a change, so generation_ stays put.
  if (layer_id == blend_preview_id_ && blend_index == blend_preview_index_) return;
  blend_preview_id_ = layer_id;
  blend_preview_index_ = blend_index;
  ++generation_;
}

void RasterCompositor::clear_blend_preview() {
  if (!blend_preview_id_) return;
  blend_preview_id_ = 0;
  blend_preview_index_ = 0;
  ++generation_;
}

// Two forms share this state: an edit of an existing adjustment layer, used by draw_adjustment in
// place of that layer's own filter, and a layer that does not exist yet, drawn by
// offer_new_adjustment_preview just above layer_id. Id 0 means no layer and clears the preview.
void RasterCompositor::set_adjustment_preview(std::uint64_t layer_id, bool as_new_layer, ColorFilterPtr filter) {
  if (layer_id == 0) {
    clear_adjustment_preview();
    return;
  }
  // A null filter still activates the preview. For an existing layer draw_adjustment then finds no
  // filter and leaves the backdrop as it is, as though the adjustment were off.
  adjust_preview_active_ = true;
  adjust_preview_as_new_ = as_new_layer;
  adjust_preview_id_ = layer_id;
  adjust_preview_filter_ = std::move(filter);
  ++generation_;
}

void RasterCompositor::clear_adjustment_preview() {
  if (!adjust_preview_active_) return;
  adjust_preview_active_ = adjust_preview_as_new_ = false;
  adjust_preview_id_ = 0;
  adjust_preview_filter_.reset();
  ++generation_;
}

void RasterCompositor::set_color_filter_preview(std::uint64_t layer_id, ColorFilterPtr filter,
                                                bool limited_to_selection) {
  // The id is shared with the image preview of preview_planes, so setting one moves the other to
  // the same layer.
  filter_preview_id_ = layer_id;
  filter_preview_ = std::move(filter);
  filter_preview_limited_ = limited_to_selection;
  ++generation_;
}

void RasterCompositor::clear_color_filter_preview() {
  if (!filter_preview_id_ && !filter_preview_) return;
  filter_preview_id_ = 0;
  filter_preview_.reset();
  filter_preview_limited_ = false;
  ++generation_;
}

// Converts a set of planes to an RGBA image that draw_raster shows in place of the layer inside
// rect, without touching the document. The image may be smaller than rect, in which case it is
// stretched, but not larger. Unusable input returns false and also removes an earlier preview
// image.
bool RasterCompositor::preview_planes(std::uint64_t layer_id, const IRect& rect, Mode mode,
                                      const std::uint8_t* colour_table, const std::vector<const Plane8*>& planes,
                                      const Plane8* transparency) {
  // Dropping the image releases the layer id only when no filter preview still needs it. Without
  // an earlier image there is nothing to undo, and generation_ does not move.
  auto fail = [&] {
    if (!preview_image_.empty()) {
      preview_image_.clear();
      preview_rect_ = {};
      if (!filter_preview_) filter_preview_id_ = 0;
      ++generation_;
    }
    return false;
  };
  if (layer_id == 0 || rect.width() < 1 || rect.height() < 1 || planes.empty() || !planes[0] ||
      !planes[0]->has_data() || planes[0]->rows() < 1 || planes[0]->cols() < 1) {
    return fail();
  }
  const std::int32_t rows = planes[0]->rows(), cols = planes[0]->cols();
  if (rect.width() < cols || rect.height() < rows) return fail();
  PixelLayer tmp;
  for (const Plane8* p : planes) {
    // The first plane sets the size of the image, so a plane of another size fails the whole
    // preview.
    if (!p || !p->has_data() || p->rows() != rows || p->cols() != cols) return fail();
    tmp.planes.push_back(p->clone());
  }
  // Unlike a colour plane, a transparency plane of the wrong size is just left out, and the
  // preview goes on without it.
  if (transparency && transparency->has_data() && transparency->rows() == rows && transparency->cols() == cols) {
    tmp.transparency = transparency->clone();
  }
  tmp.bounds = {rect.top, rect.left, rect.top + rows, rect.left + cols};
  std::vector<std::uint8_t> img;
  try {
    img.resize(static_cast<std::size_t>(rows) * cols * 4);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  layer_to_rgba(tmp, mode, colour_table, 0, 0, cols, rows, img.data(), static_cast<std::size_t>(cols) * 4, -1);
  preview_image_ = std::move(img);
  preview_w_ = cols;
  preview_h_ = rows;
  preview_rect_ = rect;
  filter_preview_id_ = layer_id;
  ++generation_;
  return true;
}

void RasterCompositor::clear_preview_image() {
  if (preview_image_.empty()) return;
  preview_image_.clear();
  preview_rect_ = {};
  if (!filter_preview_) filter_preview_id_ = 0;
  ++generation_;
}

// Takes over the previews and the floating transform, but not the view modes, the visible channels
// or the cached layers. The receiver prepares its own entries when it renders.
void RasterCompositor::copy_previews_from(const RasterCompositor& o) {
  blend_preview_id_ = o.blend_preview_id_;
  blend_preview_index_ = o.blend_preview_index_;
  adjust_preview_active_ = o.adjust_preview_active_;
  adjust_preview_as_new_ = o.adjust_preview_as_new_;
  adjust_preview_id_ = o.adjust_preview_id_;
  adjust_preview_filter_ = o.adjust_preview_filter_;
  filter_preview_id_ = o.filter_preview_id_;
  filter_preview_ = o.filter_preview_;
  filter_preview_limited_ = o.filter_preview_limited_;
  preview_image_ = o.preview_image_;
  preview_w_ = o.preview_w_;
  preview_h_ = o.preview_h_;
  preview_rect_ = o.preview_rect_;
  float_id_ = o.float_id_;
  std::copy(o.float_matrix_, o.float_matrix_ + 9, float_matrix_);
  ++generation_;
}

void RasterCompositor::set_float_rect(std::uint64_t layer_id, const IRect& source, double dst_left, double dst_top,
                                      double dst_right, double dst_bottom) {
  // The comparisons are negated so that NaN edges are caught along with empty and reversed
  // rectangles.
  if (layer_id == 0 || source.empty() || !(dst_right - dst_left > 0) || !(dst_bottom - dst_top > 0)) {
    clear_float();
    return;
  }
  const double sx = (dst_right - dst_left) / source.width(), sy = (dst_bottom - dst_top) / source.height();
  // Row-major, mapping document points of the source to the destination. For a source from x = 10
  // to 110 and a destination from 20 to 220, sx is 2 and the shift is 20 − 10 · 2 = 0, so 10 goes
  // to 20 and 110 to 220.
  const double m[9] = {sx, 0, dst_left - source.left * sx, 0, sy, dst_top - source.top * sy, 0, 0, 1};
  set_float_matrix(layer_id, m);
}

// The nine values are copied, so the caller's array need not outlive the call. draw_raster inverts
// the matrix for each tile and draws nothing for a singular one.
void RasterCompositor::set_float_matrix(std::uint64_t layer_id, const double matrix[9]) {
  if (layer_id == 0) {
    clear_float();
    return;
  }
  float_id_ = layer_id;
  std::copy(matrix, matrix + 9, float_matrix_);
  ++generation_;
}

void RasterCompositor::clear_float() {
  if (!float_id_) return;
  float_id_ = 0;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, float_matrix_);
  ++generation_;
}

void RasterCompositor::set_visible_channels(std::int32_t mask) {
  // An empty mask would hide every channel, so it is read as all bits set.
  if (mask == 0) mask = -1;
  if (mask == visible_) return;
  visible_ = mask;
  // Cached colour tiles are converted with visible_ when they are flushed, so the old ones no
  // longer fit the new mask.
  mark_everything_dirty();
  ++generation_;
}

void RasterCompositor::set_alpha_channel_view(std::int32_t index) {
  // All negative values mean off and fold to −1, which keeps the comparison below from seeing −2
  // as a change from −1.
  if (index < 0) index = -1;
  if (index == alpha_view_) return;
  alpha_view_ = index;
  mark_everything_dirty();
  ++generation_;
}

// The mask is drawn straight from the document in render_rgba, so no cached tile has to be marked
// dirty. Id 0 returns to the normal view.
void RasterCompositor::set_mask_view(std::uint64_t layer_id) {
  if (layer_id == mask_view_) return;
  mask_view_ = layer_id;
  ++generation_;
}

// A preview on this layer wins over its stored mode. An index outside 0 to kBlendCount − 1 falls
// back to 0, normal, so the result can be used to pick a kernel.
int RasterCompositor::blend_of(const Layer& layer) const {
  const int b = blend_preview_id_ && blend_preview_id_ == layer.id ? blend_preview_index_ : layer.blend;
  return b >= 0 && b < kBlendCount ? b : 0;
}

// ---------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------

namespace {

bool active_pixel_mask(const Layer& l) {
  return l.mask && l.mask->enabled && l.mask->plane.has_data() && !l.mask->bounds.empty();
}

bool is_neutral(const BlendIfRange& r) { return r == BlendIfRange{}; }

}  // namespace

// The rectangle in which the layer's own pixels can show, effects excluded. A mask narrows it only
// when its outside value is 0; with any other value, pixels beyond the mask's bounds still show.
// Kinds other than pixel layers and smart objects start from the default rectangle.
IRect composite_bounds(const Layer& layer) {
  IRect b;
  if (const PixelLayer* p = as_pixel(&layer)) {
    b = p->bounds;
  } else if (layer.kind() == LayerKind::smart_object) {
    b = static_cast<const SmartObjectLayer&>(layer).bounds;
  }
  if (layer.mask && layer.mask->enabled && layer.mask->plane.has_data() && layer.mask->outside == 0) {
    b = intersect(b, layer.mask->bounds);
  }
  return b;
}

// A group gives the union of its children, hidden ones included, going down through nested groups.
IRect layer_tree_bounds(const Layer& layer) {
  if (const GroupLayer* g = as_group(&layer)) {
    IRect u;
    for (const auto& c : g->children) u = unite(u, layer_tree_bounds(*c));
    return u;
  }
  return composite_bounds(layer);
}

bool contains_visible_adjustment(const std::vector<LayerPtr>& list) {
  for (const auto& l : list) {
    if (!l->visible) continue;
    if (l->kind() == LayerKind::adjustment) return true;
    // Only pass-through groups are searched. Another group draws its children into a buffer of its
    // own, so an adjustment inside it never meets the document's background.
    if (const GroupLayer* g = as_group(l.get()); g && g->passThrough && contains_visible_adjustment(g->children)) {
      return true;
    }
  }
  return false;
}

float corner_radius_for(const CornerRadiusEffect& e, const IRect& b) {
  if (!e.enabled || b.empty()) return 0;
  // Half the shorter side is the largest radius whose corners do not overlap: a 40 × 20 layer gets
  // at most 10.
  const float half = 0.5f * static_cast<float>(std::min(b.width(), b.height()));
  return std::clamp(e.radius, 0.f, half);
}

// ---------------------------------------------------------------------------
// Preparation (main thread): surfaces flushed, caches refreshed
// ---------------------------------------------------------------------------

ColorFilterPtr RasterCompositor::adjustment_filter(const AdjustmentLayer& layer, LayerEntry& e) {
  // The filter is rebuilt only when the kind or the parameters change. A null result is remembered
  // as well, so adjust_valid tells whether a build took place and adjust_filter alone does not.
  if (e.adjust_valid && e.adjust_kind == layer.adjustment_kind && e.adjust_params == layer.params) {
    return e.adjust_filter;
  }
  const AdjustmentFilterBuilder builder = adjustment_filter_builder();
  e.adjust_filter = builder ? builder(layer) : nullptr;
  e.adjust_kind = layer.adjustment_kind;
  e.adjust_params = layer.params;
  e.adjust_valid = true;
  ++e.adjust_builds;
  return e.adjust_filter;
}

// Returns the parsed outline of the layer's vector mask, or null when it has none, it is switched
// off, or its id is not among the readable paths. The pointer holds until the path markup changes.
const gfx::Path* RasterCompositor::vector_mask_path(const PhotoDocument& doc, const Layer& layer) {
  if (!layer.vectorMaskPathId || layer.vectorMaskPathId->empty() || !layer.vectorMaskEnabled) return nullptr;
  // The whole markup text is the cache key. The rasterised coverages go along with the paths
  // because they are stored under the same ids, and an id may now name another shape.
  if (!paths_valid_ || doc.paths_svg != paths_text_) {
    paths_.clear();
    path_coverage_.clear();
    for (const DocPath& p : parse_paths_markup(doc.paths_svg)) {
      gfx::Path path;
      // The first readable path of an id wins. One that fails to parse does not take the id, so a
      // later path with the same id can still be used.
      if (!p.id.empty() && !paths_.count(p.id) && parse_path_data(p.d, path)) paths_.emplace(p.id, std::move(path));
    }
    paths_text_ = doc.paths_svg;
    paths_valid_ = true;
  }
  auto it = paths_.find(*layer.vectorMaskPathId);
  return it == paths_.end() ? nullptr : &it->second;
}

const std::vector<std::uint8_t>* RasterCompositor::vector_mask_coverage(const PhotoDocument& doc, const Layer& layer) {
  const gfx::Path* path = vector_mask_path(doc, layer);
  if (!path) return nullptr;
  // Coverages are as large as the canvas, so a new canvas rectangle makes all of them the wrong
  // shape.
  if (!(coverage_doc_ == doc.canvas())) {
    path_coverage_.clear();
    coverage_doc_ = doc.canvas();
  }
  auto it = path_coverage_.find(*layer.vectorMaskPathId);
  if (it != path_coverage_.end()) return &it->second;
  auto surface = gfx::Surface::MakeRaster(doc.cols, doc.rows);
  if (!surface) return nullptr;  // the layer draws unmasked
  gfx::Paint paint(0xFF000000u);
  paint.setAntiAlias(true);
  // With antialiased opaque black on an empty surface, the alpha byte of each pixel is exactly the
  // path's coverage there.
  surface->getCanvas()->drawPath(*path, paint);
  std::vector<std::uint8_t> cov(static_cast<std::size_t>(doc.rows) * doc.cols);
  const std::uint32_t* px = surface->pixels();
  // Surface rows can be longer than the canvas is wide, hence a separate stride in pixels; the
  // stored coverage is packed to doc.cols.
  const std::size_t stride = surface->rowBytes() / 4;
  for (std::int32_t y = 0; y < doc.rows; ++y) {
    for (std::int32_t x = 0; x < doc.cols; ++x) {
      cov[static_cast<std::size_t>(y) * doc.cols + x] = static_cast<std::uint8_t>(px[y * stride + x] >> 24);
    }
  }
  // The Frame keeps this address while other layers add theirs, so the container must not move its
  // elements on insertion.
  return &path_coverage_.emplace(*layer.vectorMaskPathId, std::move(cov)).first->second;
}

void RasterCompositor::prepare_layer(const PhotoDocument& doc, const Layer& layer, Frame& frame) {
  // The reference stays in use while a group's children add entries of their own, and its address
  // goes into the frame below, so layers_ has to keep elements in place when it grows.
  LayerEntry& e = layers_[layer.id];
  if (const auto* cov = vector_mask_coverage(doc, layer)) frame.vector_masks[layer.id] = cov;
  e.last_frame = frame_;
  // Both flags are earned again in every frame. If a surface cannot be allocated or flushed now,
  // the tile workers skip the layer or its mask and do not draw old pixels.
  e.colour_ready = e.mask_ready = false;
  if (active_pixel_mask(layer)) {
    const LayerMask& m = *layer.mask;
    // Without mask_ready, apply_mask leaves the layer unmasked for this frame.
    if (e.mask.ensure(context_, m.bounds, true)) e.mask_ready = e.mask.flush_plane(&m.plane, m.bounds);
  }
  switch (layer.kind()) {
    case LayerKind::pixel: {
      const PixelLayer& p = static_cast<const PixelLayer&>(layer);
      if (p.bounds.empty() || p.planes.empty()) break;
      // A failed allocation or flush skips the layer this frame; its tiles stay dirty.
      if (e.colour.ensure(context_, p.bounds, false)) {
        e.colour_ready = e.colour.flush(p, doc.mode, doc.colour_table.data(), visible_);
      }
      // The effects read the layer through e.colour.span, so they can only follow a successful
      // flush.
      if (e.colour_ready) update_effects(p, e);
      break;
    }
    case LayerKind::group:
      // The children enter the same flat frame, keyed by id, so drawing needs no second tree walk
      // to find them.
      prepare(doc, static_cast<const GroupLayer&>(layer).children, frame);
      break;
    case LayerKind::smart_object: {
      const SmartObjectLayer& s = static_cast<const SmartObjectLayer&>(layer);
      const SmartObjectRasterizer raster = smart_object_rasterizer();
      if (!raster) break;
      SmartRasterKey key;
      key.source_hash = source_hash(s.source);
      key.source_size = s.source.size();
      // Comparing bits makes any change of placement count, however small, and lets a NaN equal
      // itself; compared as doubles, a NaN would force a new rasterisation in every frame.
      for (int i = 0; i < 6; ++i) key.placement_bits[i] = std::bit_cast<std::uint64_t>(s.placement[i]);
      key.dpi = doc.dpi;
      key.document = doc.canvas();
      if (!e.smart_valid || !(e.smart_key == key)) {
        // The old result goes before the attempt, so a failed one leaves no pixels from an earlier
        // placement.
        e.smart_valid = false;
        e.smart_pixels.clear();
        e.smart_rect = {};
        std::vector<std::uint8_t> bytes;
        IRect rect;
        ++e.smart_rasterisations;
        // When the rasteriser fails, smart_valid stays false and the next frame tries again. When
        // it succeeds with an empty rectangle or too few bytes, the key is kept with no pixels, so
        // the object draws nothing and is not tried again until the key changes.
        if (raster(s, doc.dpi, 0, doc.canvas(), bytes, rect)) {
          e.smart_key = key;
          e.smart_valid = true;
          const std::size_t need = static_cast<std::size_t>(std::max(0, rect.width())) *
                                   static_cast<std::size_t>(std::max(0, rect.height())) * 4;
          if (!rect.empty() && bytes.size() >= need) {
            e.smart_pixels = std::move(bytes);
            e.smart_rect = rect;
          }
        }
      }
      break;
    }
    case LayerKind::adjustment:
      // The stored filter may be null; draw_adjustment treats that as no adjustment.
      frame.filters[layer.id] = adjustment_filter(static_cast<const AdjustmentLayer&>(layer), e);
      break;
  }
  frame.entries[layer.id] = &e;
}

// Renders each enabled effect of a pixel layer to an image of its own, which draw_raster later
// blends under or over the layer's content. It runs on the calling thread before any tile is drawn
// and reads the flushed colour surface.
void RasterCompositor::update_effects(const PixelLayer& p, LayerEntry& e) {
  const LayerEffects& fx = p.effects;
  if (!effects_present(fx)) {
    e.effects.clear();
    e.effects_valid = false;
    return;
  }
  // The count of uploaded tiles stands in for the pixels: an edit makes flush upload tiles, the
  // count moves and the effects are rendered again. Bounds are compared separately because they
  // also place the gradient and the image rectangles.
  if (e.effects_valid && e.effects_pixels == e.colour.tiles_uploaded() && e.effects_bounds == p.bounds &&
      e.effects_params == fx) {
    return;
  }
  e.effects.clear();
  e.effects_valid = true;
  e.effects_pixels = e.colour.tiles_uploaded();
  e.effects_bounds = p.bounds;
  e.effects_params = fx;
  struct Job {
    gfx::ImageFilterPtr filter;
    bool before;
  };
  // The order here is the drawing order, bottom first. Jobs with before set go under the layer's
  // content, the others over it.
  std::vector<Job> jobs;
  if (fx.dropShadow.enabled) jobs.push_back({make_drop_shadow_filter(fx.dropShadow), true});
  if (fx.outerGlow.enabled) jobs.push_back({make_outer_glow_filter(fx.outerGlow), true});
  if (fx.gradientOverlay.enabled) jobs.push_back({make_gradient_overlay_filter(fx.gradientOverlay, p.bounds), false});
  if (fx.colorOverlay.enabled) jobs.push_back({make_color_overlay_filter(fx.colorOverlay), false});
  if (fx.satin.enabled) jobs.push_back({make_satin_filter(fx.satin), false});
  if (fx.innerGlow.enabled) jobs.push_back({make_inner_glow_filter(fx.innerGlow), false});
  if (fx.innerShadow.enabled) jobs.push_back({make_inner_shadow_filter(fx.innerShadow), false});
  if (fx.stroke.enabled) jobs.push_back({make_stroke_filter(fx.stroke), false});
  if (fx.bevel.enabled) {
    // The bevel makes two images; its second is queued first, so its first ends up on top.
    BevelFilters b = make_bevel_filters(fx.bevel);
    jobs.push_back({b.second, false});
    jobs.push_back({b.first, false});
  }
  // Rounding up leaves room for the whole reach of the effects on all sides. An outset of 3.2
  // gives k = 4, so a 100 × 50 layer gets a 108 × 58 image.
  const auto k = static_cast<std::int32_t>(std::ceil(effects_outset(fx)));
  const IRect R{p.bounds.top - k, p.bounds.left - k, p.bounds.bottom + k, p.bounds.right + k};
  const std::size_t w = static_cast<std::size_t>(R.width()), h = static_cast<std::size_t>(R.height());
  std::vector<std::uint32_t> source;
  for (const Job& job : jobs) {
    if (!job.filter) continue;
    // The conversion waits for the first job that has a filter, and the jobs after it share the
    // result.
    if (source.empty()) {
      // The layer's display pixels in the drawing layer's ARGB32, once.
      try {
        source.assign(w * h, 0);
      } catch (const std::bad_alloc&) {
        return;
      }
      for (std::int32_t y = 0; y < p.bounds.height(); ++y) {
        for (std::int32_t x = 0; x < p.bounds.width();) {
          std::int32_t count = 0;
          // span hands back a run of adjacent pixels and its length, which may be shorter than the
          // row, so x advances run by run. The layer lands k pixels in from the top and left of
          // the larger image.
          const std::uint8_t* s = e.colour.span(y, x, count);
          std::uint32_t* o = source.data() + static_cast<std::size_t>(y + k) * w + static_cast<std::size_t>(x + k);
          for (std::int32_t i = 0; i < count; ++i, s += 4) {
            o[i] = (std::uint32_t{s[3]} << 24) | (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
          }
          x += count;
        }
      }
    }
    // ApplyImageFilter writes its result over its input, so each effect starts from a fresh copy
    // of the layer and not from the previous effect's output.
    std::vector<std::uint32_t> px = source;
    const gfx::IRect gr{R.left, R.top, R.right, R.bottom};
    // A filter that fails leaves out its own effect; the remaining ones are still rendered.
    if (!gfx::ApplyImageFilter(*job.filter, gfx::Matrix{}, gr, px.data(), w * 4)) continue;
    EffectImage img;
    img.rect = R;
    img.before = job.before;
    img.rgba.resize(w * h * 4);
    // Back from ARGB words to R, G, B, A bytes: 0x80402010 becomes 40 20 10 80 in hexadecimal.
    for (std::size_t i = 0; i < px.size(); ++i) {
      const std::uint32_t v = px[i];
      img.rgba[4 * i] = static_cast<std::uint8_t>(v >> 16);
      img.rgba[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      img.rgba[4 * i + 2] = static_cast<std::uint8_t>(v);
      img.rgba[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
    e.effects.push_back(std::move(img));
  }
}

// Hidden layers are passed over, and with a hidden group all its children too, so they have no
// entry in the frame. The drawing code looks entries up with find and copes with their absence.
void RasterCompositor::prepare(const PhotoDocument& doc, const std::vector<LayerPtr>& list, Frame& frame) {
  for (const auto& l : list) {
    if (l->visible) prepare_layer(doc, *l, frame);
  }
}

// ---------------------------------------------------------------------------
// Tile drawing (any thread; reads only the frame and the entries)
// ---------------------------------------------------------------------------

namespace {

// How much of document pixel (x, y) is selected: 0 outside the selection
// rectangle, its mask byte inside (255 without a usable mask).
std::uint8_t selection_coverage(const Selection& sel, std::int32_t y, std::int32_t x) {
  if (y < sel.rect.top || y >= sel.rect.bottom || x < sel.rect.left || x >= sel.rect.right) return 0;
  // A mask smaller than the selection rectangle cannot be read at every point of it, so it is
  // ignored and the whole rectangle counts as selected.
  const bool mask = sel.mask && sel.mask->has_data() && sel.mask->rows() >= sel.rect.height() &&
                    sel.mask->cols() >= sel.rect.width();
  return mask ? sel.mask->row(y - sel.rect.top)[x - sel.rect.left] : 255;
}

// Coverage of pixel (x, y) by the rounded rectangle of b with radius r.
float corner_coverage(const IRect& b, float r, std::int32_t x, std::int32_t y) {
  const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
  const float l = static_cast<float>(b.left) + r, t = static_cast<float>(b.top) + r;
  const float rr = static_cast<float>(b.right) - r, bb = static_cast<float>(b.bottom) - r;
  // (cx, cy) is the point nearest the pixel centre in b shrunk by r on each side. If either
  // coordinate is unchanged, the pixel lies beside a straight edge or inside and is fully covered;
  // otherwise it is in a corner and its distance to the arc decides.
  const float cx = px < l ? l : (px > rr ? rr : px);
  const float cy = py < t ? t : (py > bb ? bb : py);
  if (cx == px || cy == py) return 1.f;
  const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
  // The half gives a one-pixel soft edge. For b from (0, 0) and r = 10, pixel (3, 2) is 9.92 from
  // the arc's centre, so it gets 10 − 9.92 + 0.5 = 0.58.
  return std::clamp(r - d + 0.5f, 0.f, 1.f);
}

// src scaled by opacity / 255: what every blend mode gives over transparent
// black (the backdrop's terms all carry its zero alpha).
void copy_scaled_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  std::memcpy(dst, src, 4 * n);
  scale_row(dst, n, opacity);
}

// onto_clear: dst is still transparent black, so the first layer drawn on a
// tile is copied instead of blended.
void composite_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity, int blend,
                   bool atop, const BlendIfRange* under, std::int32_t channel, std::vector<std::uint8_t>& scratch,
                   bool onto_clear = false) {
  // The shortcut is barred in two cases: source-atop over transparent black must leave it
  // transparent, and an underlying range must still judge the empty backdrop's value.
  if (onto_clear && !atop && !under) {
    copy_scaled_row(dst, src, n, opacity);
    return;
  }
  // A clipped row ignores both the blend index and the underlying range.
  if (atop) {
    source_atop_row(dst, src, n, opacity);
    return;
  }
  if (!under) {
    blend_row(blend, dst, src, n, opacity);
    return;
  }
  // blend_row overwrites dst, so the backdrop is saved first; blend_if_under_row needs it both for
  // its value and as the colour to return to.
  scratch.assign(dst, dst + 4 * n);
  blend_row(blend, dst, src, n, opacity);
  blend_if_under_row(dst, scratch.data(), n, *under, channel);
}

}  // namespace

void RasterCompositor::apply_mask(Tile& t, const Layer& layer, const Frame& frame) const {
  // The vector mask and the pixel mask each scale the tile in turn, so where both exist their
  // coverages multiply.
  if (auto v = frame.vector_masks.find(layer.id); v != frame.vector_masks.end()) {
    // Everything outside the path is cleared.
    const std::size_t cols = static_cast<std::size_t>(frame.doc->cols);
    const IRect a = intersect(t.r, frame.doc->canvas());
    for (std::int32_t y = a.top; y < a.bottom; ++y) {
      // The coverage has rows of the full canvas width, so the start is y · cols + left in
      // document coordinates.
      scale_by_coverage_row(t.at(y, a.left), v->second->data() + static_cast<std::size_t>(y) * cols + a.left,
                            static_cast<std::size_t>(a.width()));
    }
  }
  if (!active_pixel_mask(layer)) return;
  auto it = frame.entries.find(layer.id);
  if (it == frame.entries.end() || !it->second->mask_ready) return;  // unmasked this frame
  const LayerSurface& ms = it->second->mask;
  const LayerMask& m = *layer.mask;
  std::vector<std::uint8_t> cov(static_cast<std::size_t>(t.r.width()));
  for (std::int32_t y = t.r.top; y < t.r.bottom; ++y) {
    // Pixels beyond the mask's rectangle take its outside value; the part within is then
    // overwritten with the stored bytes. The fill is repeated for each row because the previous
    // row left its own coverage there.
    std::fill(cov.begin(), cov.end(), m.outside);
    if (y >= m.bounds.top && y < m.bounds.bottom) {
      const std::int32_t x0 = std::max(t.r.left, m.bounds.left), x1 = std::min(t.r.right, m.bounds.right);
      for (std::int32_t x = x0; x < x1;) {
        std::int32_t count = 0;
        const std::uint8_t* s = ms.span(y - m.bounds.top, x - m.bounds.left, count);
        count = std::min(count, x1 - x);
        std::memcpy(cov.data() + (x - t.r.left), s, static_cast<std::size_t>(count));
        x += count;
      }
    }
    scale_by_coverage_row(t.at(y, t.r.left), cov.data(), cov.size());
  }
}

// Draws one pixel layer or smart object into a tile. It finds the area the layer can touch, then
// takes one of two routes: a plain layer is blended straight from its source runs, and any other
// is gathered into a content tile where blend-if, rounded corners, masks and the preview filter
// act in that order before blending. Effects marked before are drawn first and the others last, on
// both routes.
void RasterCompositor::draw_raster(Tile& dst, const Layer& layer, std::uint8_t opacity, int blend, bool atop,
                                   const Frame& frame) const {
  auto it = frame.entries.find(layer.id);
  if (it == frame.entries.end()) return;
  const LayerEntry& e = *it->second;
  const LayerSurface* surface = nullptr;
  const std::uint8_t* flat = nullptr;
  IRect src_rect;
  if (layer.kind() == LayerKind::pixel) {
    // A layer that was not flushed this frame is left out altogether, its effects included.
    if (!e.colour_ready) return;
    surface = &e.colour;
    src_rect = static_cast<const PixelLayer&>(layer).bounds;
  } else {
    if (e.smart_pixels.empty() || e.smart_rect.empty()) return;
    flat = e.smart_pixels.data();
    src_rect = e.smart_rect;
  }
  IRect area = intersect(src_rect, dst.r);
  // With an outside value of 0 nothing can show beyond the mask, so those pixels need no work.
  if (layer.mask && layer.mask->enabled && layer.mask->plane.has_data() && layer.mask->outside == 0) {
    area = intersect(area, layer.mask->bounds);
  }

  const bool masked = active_pixel_mask(layer) || frame.vector_masks.count(layer.id);
  const float radius = layer.kind() == LayerKind::pixel ? corner_radius_for(layer.effects.cornerRadius, src_rect) : 0;
  const bool self_if = !is_neutral(layer.blendIf.thisLayer);
  const bool under_if = !is_neutral(layer.blendIf.underlying);
  const ColorFilter* preview = filter_preview_ && filter_preview_id_ == layer.id ? filter_preview_.get() : nullptr;
  // Limited to the selection, the preview shows only where something is selected.
  const Selection& selection = frame.doc->selection;
  const bool preview_in_selection = preview && filter_preview_limited_;
  // With nothing selected a limited filter would change nothing, and dropping it lets the layer
  // take the plain route.
  if (preview_in_selection && selection.rect.empty()) preview = nullptr;
  const bool image_preview = !preview_image_.empty() && !preview_rect_.empty() && filter_preview_id_ == layer.id;
  // The preview rectangle may reach beyond the layer's own pixels or its mask. The area grows to
  // include it, and apply_mask still cuts the result.
  if (image_preview) area = unite(area, intersect(preview_rect_, dst.r));
  // A floating transform draws the layer mapped by its matrix (nearest samples).
  const bool floating = float_id_ != 0 && float_id_ == layer.id && layer.kind() == LayerKind::pixel;
  double inv[9] = {};
  if (floating) {
    const double* m = float_matrix_;
    // The inverse is the adjugate over the determinant. Drawing walks the tile's pixels and looks
    // back into the source, which leaves no gaps when the layer is enlarged.
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::fabs(det) < 1e-12) return;
    inv[0] = (m[4] * m[8] - m[5] * m[7]) / det, inv[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) / det, inv[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) / det, inv[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    inv[6] = (m[3] * m[7] - m[4] * m[6]) / det, inv[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    // The corners of the layer, chosen by the bits of c: bit 0 selects right over left, bit 1
    // bottom over top. Since w is positive at all four, their bounding box contains the whole
    // mapped layer.
    for (int c = 0; c < 4; ++c) {
      const double px = c & 1 ? src_rect.right : src_rect.left, py = c & 2 ? src_rect.bottom : src_rect.top;
      const double wq = m[6] * px + m[7] * py + m[8];
      if (wq <= 0) return;  // behind the eye: nothing sensible to draw
      const double qx = (m[0] * px + m[1] * py + m[2]) / wq, qy = (m[3] * px + m[4] * py + m[5]) / wq;
      x0 = std::min(x0, qx), x1 = std::max(x1, qx), y0 = std::min(y0, qy), y1 = std::max(y1, qy);
    }
    // Casting a double outside the int32 range is undefined, and a strong perspective can throw a
    // corner very far, so the value is clamped first.
    const auto clampi = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)); };
    area = intersect(IRect{clampi(std::floor(y0)), clampi(std::floor(x0)), clampi(std::ceil(y1)), clampi(std::ceil(x1))},
                     dst.r);
  }
  // An underlying range does not rule out the plain route, because composite_row handles it from
  // the backdrop alone.
  const bool plain = !masked && radius <= 0 && !self_if && !preview && !image_preview && !floating;

  std::vector<std::uint8_t> scratch;
  const BlendIfRange* under = under_if ? &layer.blendIf.underlying : nullptr;
  const std::size_t w = static_cast<std::size_t>(area.width());
  // Effects draw through the layer's opacity and blend, without blend-if.
  auto draw_effects = [&](bool before) {
    // Layers clipped to a base are drawn atop and show no effects.
    if (atop) return;
    for (const EffectImage& fx : e.effects) {
      if (fx.before != before) continue;
      const IRect a = intersect(fx.rect, dst.r);
      for (std::int32_t y = a.top; y < a.bottom; ++y) {
        const std::uint8_t* s =
            fx.rgba.data() + (static_cast<std::size_t>(y - fx.rect.top) * fx.rect.width() + (a.left - fx.rect.left)) * 4;
        composite_row(dst.at(y, a.left), s, static_cast<std::size_t>(a.width()), opacity, blend, false, nullptr, 0,
                      scratch, dst.clear);
      }
      // The flag drops only after the last row, so all rows of the first effect image can be
      // copied, and the next image is blended over them.
      if (!a.empty()) dst.clear = false;
    }
  };
  draw_effects(true);
  // A shadow or glow can reach a tile that the layer's pixels do not, so both sets of effects are
  // drawn even with an empty area.
  if (area.empty()) {
    draw_effects(false);
    return;
  }
  // The effects after the content, on every way out below.
  struct After {
    // The destructor runs at each later return. What the lambda refers to, scratch among it, is
    // declared earlier and is therefore still alive at that point.
    std::function<void(bool)> fn;
    ~After() { fn(false); }
  } after{draw_effects};
  if (plain) {
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
      for (std::int32_t x = area.left; x < area.right;) {
        std::int32_t count = 0;
        const std::uint8_t* s;
        if (surface) {
          // Surface coordinates start at the layer's corner, not the document's. The run can end
          // before the area does or go past it, hence the clamp below and the loop.
          s = surface->span(y - src_rect.top, x - src_rect.left, count);
        } else {
          s = flat + (static_cast<std::size_t>(y - src_rect.top) * src_rect.width() + (x - src_rect.left)) * 4;
          count = area.right - x;
        }
        count = std::min(count, area.right - x);
        composite_row(dst.at(y, x), s, static_cast<std::size_t>(count), opacity, blend, atop, under,
                      layer.blendIf.channel, scratch, dst.clear);
        x += count;
      }
    }
    // Dropped after the loop and not inside it: the rows and runs still to come lie on untouched
    // pixels and can use the copy shortcut too.
    dst.clear = false;
    return;
  }

  // The layer's own pixels first gather into a tile buffer, where blend-if,
  // the rounded corners and the mask act before the result is combined.
  Tile content(dst.r);
  std::vector<std::uint8_t> cov(w);
  // The area may be wider than the layer because of a preview image. Only this part may be read
  // from the source; the rest of the content tile stays transparent unless the preview fills it.
  const IRect from = intersect(area, src_rect);  // where the layer itself has pixels
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint8_t* row = content.at(y, area.left);
    const bool has_row = !floating && y >= from.top && y < from.bottom;
    for (std::int32_t x = area.left; floating && x < area.right; ++x) {
      // The pixel's centre is mapped back, and floor picks the source pixel that contains the
      // point.
      const double px = x + 0.5, py = y + 0.5;
      const double wq = inv[6] * px + inv[7] * py + inv[8];
      if (wq <= 0) continue;
      const double u = std::floor((inv[0] * px + inv[1] * py + inv[2]) / wq);
      const double v = std::floor((inv[3] * px + inv[4] * py + inv[5]) / wq);
      // Points that fall outside the layer stay transparent, which gives the turned or slanted
      // layer its outline.
      if (u < src_rect.left || u >= src_rect.right || v < src_rect.top || v >= src_rect.bottom) continue;
      std::int32_t count = 0;
      const std::uint8_t* sp =
          surface->span(static_cast<std::int32_t>(v) - src_rect.top, static_cast<std::int32_t>(u) - src_rect.left, count);
      std::memcpy(row + 4 * static_cast<std::size_t>(x - area.left), sp, 4);
    }
    // On a row without layer pixels the loop starts at its end and so copies nothing.
    for (std::int32_t x = has_row ? from.left : from.right; x < from.right;) {
      std::int32_t count = 0;
      const std::uint8_t* s;
      if (surface) {
        s = surface->span(y - src_rect.top, x - src_rect.left, count);
      } else {
        s = flat + (static_cast<std::size_t>(y - src_rect.top) * src_rect.width() + (x - src_rect.left)) * 4;
        count = from.right - x;
      }
      count = std::min(count, from.right - x);
      std::memcpy(row + 4 * static_cast<std::size_t>(x - area.left), s, 4 * static_cast<std::size_t>(count));
      x += count;
    }
    if (image_preview && y >= preview_rect_.top && y < preview_rect_.bottom) {
      // The preview image, scaled to fill its rectangle (nearest), replaces the layer there.
      const std::int32_t x0 = std::max(area.left, preview_rect_.left), x1 = std::min(area.right, preview_rect_.right);
      // Integer nearest sampling: with an image 50 rows high in a rectangle of 200, row 101 reads
      // 101 · 50 / 200 = 25. The product is formed in 64 bits so that large sizes do not overflow,
      // and the offset stays below the height, so the index stays inside the image.
      const std::int64_t sy = static_cast<std::int64_t>(y - preview_rect_.top) * preview_h_ / preview_rect_.height();
      for (std::int32_t x = x0; x < x1; ++x) {
        const std::int64_t sx = static_cast<std::int64_t>(x - preview_rect_.left) * preview_w_ / preview_rect_.width();
        std::memcpy(row + 4 * static_cast<std::size_t>(x - area.left),
                    preview_image_.data() + (static_cast<std::size_t>(sy) * preview_w_ + static_cast<std::size_t>(sx)) * 4, 4);
      }
    }
    // Runs before the corners and the mask lower the alpha. The value is found by dividing by
    // alpha, which gets coarse once the bytes are small.
    if (self_if) blend_if_self_row(row, w, layer.blendIf.thisLayer, layer.blendIf.channel);
    // The corner shape is computed from the layer's untransformed rectangle, so it does not apply
    // to a floating layer.
    if (radius > 0 && !floating) {
      for (std::size_t i = 0; i < w; ++i) {
        const float c = corner_coverage(src_rect, radius, area.left + static_cast<std::int32_t>(i), y);
        cov[i] = static_cast<std::uint8_t>(c * 255.f + 0.5f);
      }
      scale_by_coverage_row(row, cov.data(), w);
    }
  }
  // Masks act on the assembled content, so they cut a preview image or a floating layer as well,
  // at their own place in the document.
  apply_mask(content, layer, frame);
  std::vector<std::uint8_t> filtered(preview_in_selection && preview ? 4 * w : 0);
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint8_t* row = content.at(y, area.left);
    // The filter sees the masked pixels, after blend-if and corners, just before they are blended.
    if (preview && !preview_in_selection) {
      preview->filter_row(row, w);
    } else if (preview) {
      // The filtered pixels replace the layer's by the selection's coverage.
      std::memcpy(filtered.data(), row, 4 * w);
      preview->filter_row(filtered.data(), w);
      for (std::size_t i = 0; i < w; ++i) {
        const unsigned s = selection_coverage(selection, y, area.left + static_cast<std::int32_t>(i));
        if (s == 0) continue;
        for (std::size_t c = 4 * i; c < 4 * i + 4; ++c) {
          // A weighted mean by the selection: a layer byte of 200, a filtered byte of 100 and s =
          // 128 give (200 · 127 + 100 · 128) / 255 = 150. The sum never exceeds 255 · 255, the
          // upper limit of div255.
          row[c] = static_cast<std::uint8_t>(div255(row[c] * (255u - s) + filtered[c] * s));
        }
      }
    }
    composite_row(dst.at(y, area.left), row, w, opacity, blend, atop, under, layer.blendIf.channel, scratch,
                  dst.clear);
  }
  dst.clear = false;
}

// Draws the children either straight onto the tile or into a buffer that is blended as one
// picture. The group's own opacity and blend are applied here, so callers must not apply them a
// second time.
void RasterCompositor::draw_group(Tile& dst, const GroupLayer& group, const Frame& frame) const {
  const int b = blend_of(group);
  // While the group's blend is being previewed, the previewed index alone decides whether it
  // passes through, not the stored flag.
  const bool pass = blend_preview_id_ == group.id ? b == kBlendPassThrough : group.passThrough;
  // Opacity, masks and a real blend mode have to act on the group as a whole, so any of them
  // forces a separate buffer, even for a pass-through group.
  const bool isolated = !pass || group.opacity != 255 || active_pixel_mask(group) || frame.vector_masks.count(group.id) ||
                        (b != kBlendPassThrough && b != kBlendNormal);
  // The children blend directly with what lies below the group, and its adjustments reach that
  // backdrop too.
  if (!isolated) {
    draw_list(dst, group.children, frame);
    return;
  }
  Tile inner(dst.r);
  draw_list(inner, group.children, frame);
  apply_mask(inner, group, frame);
  std::vector<std::uint8_t> scratch;
  const std::size_t w = static_cast<std::size_t>(dst.r.width());
  for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) {
    // Pass-through only says where the children blend. Once they sit in a buffer, that buffer is
    // combined as normal.
    composite_row(dst.at(y, dst.r.left), inner.at(y, dst.r.left), w, group.opacity,
                  b == kBlendPassThrough ? kBlendNormal : b, false, nullptr, 0, scratch, dst.clear);
  }
  dst.clear = false;
}

void RasterCompositor::draw_adjustment(Tile& dst, const AdjustmentLayer& layer, std::uint8_t opacity, int blend,
                                       bool atop, const Frame& frame) const {
  const ColorFilter* f = nullptr;
  // An active preview for this layer takes the place of its own filter even when the preview's
  // filter is null.
  if (adjust_preview_active_ && !adjust_preview_as_new_ && adjust_preview_id_ == layer.id) {
    f = adjust_preview_filter_.get();
  } else if (auto it = frame.filters.find(layer.id); it != frame.filters.end()) {
    f = it->second.get();
  }
  if (!f) return;
  // The adjusted copy of everything below replaces it through the layer's
  // opacity, blend and mask.
  Tile adjusted(dst.r);
  // Starts from all that is already in the tile, so the adjustment affects precisely the layers
  // drawn into it before. Inside a clipping group that is only the group's own buffer.
  adjusted.px = dst.px;
  const std::size_t w = static_cast<std::size_t>(dst.r.width());
  for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) f->filter_row(adjusted.at(y, dst.r.left), w);
  // Masking the adjusted copy makes it transparent where the mask is 0, so blending it leaves the
  // unadjusted pixels showing there.
  apply_mask(adjusted, layer, frame);
  std::vector<std::uint8_t> scratch;
  for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) {
    composite_row(dst.at(y, dst.r.left), adjusted.at(y, dst.r.left), w, opacity, blend, atop, nullptr, 0, scratch);
  }
  dst.clear = false;
}

void RasterCompositor::draw_layer(Tile& dst, const Layer& layer, std::uint8_t opacity, int blend, bool atop,
                                  const Frame& frame) const {
  switch (layer.kind()) {
    case LayerKind::pixel:
    case LayerKind::smart_object:
      draw_raster(dst, layer, opacity, blend, atop, frame);
      break;
    case LayerKind::group: {
      const GroupLayer& g = static_cast<const GroupLayer&>(layer);
      if (!atop) {
        // draw_group takes opacity and blend from the group itself; the arguments of this call do
        // not reach it.
        draw_group(dst, g, frame);
      } else {
        // Source-atop needs the group as a finished picture, so it is drawn on an empty tile
        // first. draw_group has then already applied the group's opacity, and draw_list passes 255
        // for it.
        Tile inner(dst.r);
        draw_group(inner, g, frame);
        std::vector<std::uint8_t> scratch;
        const std::size_t w = static_cast<std::size_t>(dst.r.width());
        for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) {
          source_atop_row(dst.at(y, dst.r.left), inner.at(y, dst.r.left), w, opacity);
        }
      }
      break;
    }
    case LayerKind::adjustment:
      draw_adjustment(dst, static_cast<const AdjustmentLayer&>(layer), opacity, blend, atop, frame);
      break;
  }
  // Set even if the layer turned out to draw nothing. A needless false costs only the copy
  // shortcut, while a wrong true would make the next layer overwrite what is there.
  dst.clear = false;
}

// Stands in for an adjustment layer that would sit directly above layer_id: the filter runs over
// everything drawn in the tile so far, at full strength and without a mask. draw_list calls it
// after each layer, and only the matching id acts.
void RasterCompositor::offer_new_adjustment_preview(Tile& dst, std::uint64_t layer_id) const {
  if (!adjust_preview_active_ || !adjust_preview_as_new_ || adjust_preview_id_ != layer_id || !adjust_preview_filter_) {
    return;
  }
  const std::size_t w = static_cast<std::size_t>(dst.r.width());
  for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) adjust_preview_filter_->filter_row(dst.at(y, dst.r.left), w);
  dst.clear = false;
}

// Draws the list from its first element upward, so the first layer is the lowest. Layers with
// clipToBelow form a run with the unclipped layer under them, and that run is composed in its own
// buffer before it meets the tile.
void RasterCompositor::draw_list(Tile& dst, const std::vector<LayerPtr>& list, const Frame& frame) const {
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Layer& L = *list[i];
    if (!L.visible) {
      // A new adjustment may be placed above a hidden layer, so the preview is offered here as
      // well.
      offer_new_adjustment_preview(dst, L.id);
      if (!L.clipToBelow) {
        // A hidden base hides its clipping group.
        while (i + 1 < n && list[i + 1]->clipToBelow) offer_new_adjustment_preview(dst, list[++i]->id);
      }
      continue;
    }
    // One past the last clipped layer of the run. With a base at index 2 and clipped layers at 3
    // and 4 it is 5, and the loop resumes there.
    std::size_t run_end = i + 1;
    while (run_end < n && list[run_end]->clipToBelow) ++run_end;
    // A clipped layer that is reached on its own, such as the first of the list, has no base below
    // it and is drawn as an ordinary layer.
    const bool base = run_end > i + 1 && !L.clipToBelow;
    const int blend = blend_of(L);
    if (!base) {
      draw_layer(dst, L, L.opacity, blend, false, frame);
      offer_new_adjustment_preview(dst, L.id);
      continue;
    }
    // Clipping group: the base alone in its own buffer, the clipped layers
    // atop it, then the whole through the base's opacity and blend.
    const bool group_base = L.kind() == LayerKind::group;
    Tile clip(dst.r);
    // Full opacity and normal blend for now: the base's own settings act once on the finished
    // buffer, so the clipped layers fade and blend together with it.
    draw_layer(clip, L, 255, kBlendNormal, false, frame);
    // The base's shape, recorded before any clipped layer is drawn into the buffer.
    std::vector<std::uint8_t> base_alpha(static_cast<std::size_t>(dst.r.width()) * dst.r.height());
    for (std::size_t p = 0; p < base_alpha.size(); ++p) base_alpha[p] = clip.px[4 * p + 3];
    for (std::size_t j = i + 1; j < run_end; ++j) {
      const Layer& C = *list[j];
      if (!C.visible) continue;
      const bool c_group = C.kind() == LayerKind::group;
      // draw_group applies a group's opacity itself, so 255 here keeps it from counting twice.
      const std::uint8_t cop = c_group ? 255 : C.opacity;
      const int cb = blend_of(C);
      // Source-atop knows no blend mode, so a clipped layer with one is drawn alone, cut to the
      // base's alpha and then blended into the buffer. Where the base is transparent it adds
      // nothing.
      if (C.kind() != LayerKind::adjustment && cb != kBlendNormal && cb != kBlendPassThrough) {
        Tile own(dst.r);
        draw_layer(own, C, 255, kBlendNormal, false, frame);
        const std::size_t w = static_cast<std::size_t>(dst.r.width());
        std::vector<std::uint8_t> scratch;
        for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) {
          const std::size_t off = static_cast<std::size_t>(y - dst.r.top) * w;
          scale_by_coverage_row(own.at(y, dst.r.left), base_alpha.data() + off, w);
          composite_row(clip.at(y, dst.r.left), own.at(y, dst.r.left), w, cop, cb, false, nullptr, 0, scratch);
        }
        clip.clear = false;
      } else {
        // Source-atop leaves the buffer's alpha as it is: sa·da + da·(1 − sa) = da, so the base's
        // shape is kept.
        draw_layer(clip, C, cop, kBlendNormal, true, frame);
      }
    }
    std::vector<std::uint8_t> scratch;
    const std::size_t w = static_cast<std::size_t>(dst.r.width());
    for (std::int32_t y = dst.r.top; y < dst.r.bottom; ++y) {
      // A group used as base has already had its opacity applied by draw_group, unlike a pixel
      // base, which was drawn at 255.
      composite_row(dst.at(y, dst.r.left), clip.at(y, dst.r.left), w, group_base ? 255 : L.opacity, blend, false,
                    nullptr, 0, scratch, dst.clear);
    }
    dst.clear = false;
    offer_new_adjustment_preview(dst, L.id);
    // A preview above a clipped layer is offered only after the whole run is in the tile, so its
    // filter covers the layers below the run as well.
    for (std::size_t j = i + 1; j < run_end; ++j) offer_new_adjustment_preview(dst, list[j]->id);
    // The loop's own increment then moves on to the first layer after the run.
    i = run_end - 1;
  }
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

namespace {

// Whether anything was drawn.
bool fill_background(std::uint8_t* px, std::size_t row_bytes, const IRect& r, const RenderOptions& o) {
  const std::uint32_t bg = o.background;
  const std::uint8_t ba = static_cast<std::uint8_t>(bg >> 24);
  const bool checker = o.checkerboard && o.checker_size > 0;
  if (checker) draw_checkerboard(px, row_bytes, r, o.checker_size);
  // A fully transparent colour adds nothing, so only the checkerboard decides whether the tile
  // still counts as clear.
  if (ba == 0) return checker;
  // The background is an unpremultiplied ARGB word: 0x80FF0000 becomes the bytes 128, 0, 0, 128.
  const std::uint8_t src[4] = {premultiply(static_cast<std::uint8_t>(bg >> 16), ba),
                               premultiply(static_cast<std::uint8_t>(bg >> 8), ba),
                               premultiply(static_cast<std::uint8_t>(bg), ba), ba};
  std::vector<std::uint8_t> row(static_cast<std::size_t>(r.width()) * 4);
  for (std::size_t i = 0; i < row.size(); i += 4) std::memcpy(&row[i], src, 4);
  for (std::int32_t y = 0; y < r.height(); ++y) {
    // Blended and not copied, so a half-transparent background lets the checkerboard show through.
    blend_row(kBlendNormal, px + static_cast<std::size_t>(y) * row_bytes, row.data(),
              static_cast<std::size_t>(r.width()), 255);
  }
  return true;
}

void grey_plane(const Plane8& plane, const IRect& at, std::uint8_t* out, std::size_t row_bytes, const IRect& doc) {
  // `at` says where the plane lies in the document, and only its overlap with the canvas is
  // written. The output is addressed from the canvas origin, the plane from its own corner.
  const IRect r = intersect(at, doc);
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* s = plane.row(y - at.top);
    std::uint8_t* o = out + static_cast<std::size_t>(y) * row_bytes;
    for (std::int32_t x = r.left; x < r.right; ++x) {
      const std::uint8_t v = s[x - at.left];
      o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = v;
      o[4 * x + 3] = 255;
    }
  }
}

}  // namespace

// The tint rows of an overlay: colour (r, g, b) at alpha a × (255 − v) / 255
// for each coverage value v, drawn over the tile.
void RasterCompositor::overlay_row(Tile& t, std::int32_t y, const std::uint8_t* coverage, std::uint8_t r,
                                   std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const std::size_t w = static_cast<std::size_t>(t.r.width());
  std::vector<std::uint8_t> row(4 * w);
  for (std::size_t i = 0; i < w; ++i) {
    // The tint is strongest where coverage is 0 and absent at 255. With a = 128 and a coverage of
    // 127 it is 128 · 128 / 255 = 64.
    const std::uint8_t al = static_cast<std::uint8_t>(div255(a * (255u - coverage[i])));
    row[4 * i] = premultiply(r, al);
    row[4 * i + 1] = premultiply(g, al);
    row[4 * i + 2] = premultiply(b, al);
    row[4 * i + 3] = al;
  }
  blend_row(kBlendNormal, t.at(y, t.r.left), row.data(), w, 255);
}

void RasterCompositor::draw_selection_overlay(Tile& t, const PhotoDocument& doc) {
  // Half-transparent red everywhere outside the selection.
  std::vector<std::uint8_t> cov(static_cast<std::size_t>(t.r.width()));
  for (std::int32_t y = t.r.top; y < t.r.bottom; ++y) {
    for (std::int32_t x = t.r.left; x < t.r.right; ++x) {
      cov[static_cast<std::size_t>(x - t.r.left)] = selection_coverage(doc.selection, y, x);
    }
    overlay_row(t, y, cov.data(), 255, 0, 0, 0x80);
  }
}

void RasterCompositor::draw_channel_overlay(Tile& t, const PhotoDocument& doc) {
  // The quick-mask channel's tint stays where the channel is dark.
  const int index = doc.quick_mask_channel_index();
  if (index < 0 || index >= static_cast<int>(doc.alphas.size())) return;
  const AlphaChannel& ch = doc.alphas[static_cast<std::size_t>(index)];
  // The rows are read at document positions without further checks, so the plane has to cover the
  // whole canvas.
  if (!ch.plane.has_data() || ch.overlayOpacity == 0 || ch.plane.rows() < doc.rows || ch.plane.cols() < doc.cols) {
    return;
  }
  // The colour sits in the upper three bytes, red highest. The lowest byte is not used; the
  // strength comes from overlayOpacity.
  const std::uint8_t r = static_cast<std::uint8_t>(ch.overlayRGBA >> 24), g = static_cast<std::uint8_t>(ch.overlayRGBA >> 16),
                     b = static_cast<std::uint8_t>(ch.overlayRGBA >> 8);
  for (std::int32_t y = t.r.top; y < t.r.bottom; ++y) overlay_row(t, y, ch.plane.row(y) + t.r.left, r, g, b, ch.overlayOpacity);
}

void draw_checkerboard(std::uint8_t* rgba, std::size_t row_bytes, const IRect& rect, double cell) {
  if (!rgba || cell <= 0) return;
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    std::uint8_t* o = rgba + static_cast<std::size_t>(y - rect.top) * row_bytes;
    // Cells are counted from the document origin and not from the tile, so the pattern runs on
    // across tile edges. floor also keeps the cells left of 0 at full width, where truncation
    // would make the one at 0 twice as wide.
    const auto cy = static_cast<std::int64_t>(std::floor(y / cell));
    for (std::int32_t x = rect.left; x < rect.right; ++x) {
      const auto cx = static_cast<std::int64_t>(std::floor(x / cell));
      // With a cell of 8, pixel (0, 0) is 0xCC, x = 7 is still in the same cell, and x = 8 starts
      // a 0xFF one.
      const std::uint8_t v = ((cx + cy) & 1) ? 0xFF : 0xCC;
      std::uint8_t* p = o + 4 * static_cast<std::size_t>(x - rect.left);
      p[0] = p[1] = p[2] = v;
      p[3] = 0xFF;
    }
  }
}

// Draws one frame into out, whose rows are row_bytes apart. A view mode that can be shown returns
// early; otherwise the order is prepare on this thread, tiles on the workers, then eviction of
// dead entries. Returns false for a null buffer, an empty canvas or a failed tile allocation.
bool RasterCompositor::render_rgba(const PhotoDocument& doc, const RenderOptions& options, std::uint8_t* out,
                                   std::size_t row_bytes) {
  if (!out || doc.rows <= 0 || doc.cols <= 0) return false;
  // Raised before prepare, which stamps each entry it visits with this number; the eviction at the
  // end compares against it.
  ++frame_;
  const IRect D = doc.canvas();
  // Every path below writes each pixel of the canvas (the view modes and the
  // tiles alike), so the output is not cleared first: clearing 48 MB on one
  // thread cost as much as a third of a ten-layer frame. A frame that fails
  // part way clears what it had written.
  const auto clear_out = [&] {
    for (std::int32_t y = 0; y < D.bottom; ++y) std::memset(out + static_cast<std::size_t>(y) * row_bytes, 0, 4u * D.right);
  };

  // View modes draw instead of the layers.
  if (alpha_view_ >= 0 && alpha_view_ < static_cast<std::int32_t>(doc.alphas.size()) &&
      doc.alphas[static_cast<std::size_t>(alpha_view_)].plane.has_data()) {
    grey_plane(doc.alphas[static_cast<std::size_t>(alpha_view_)].plane, D, out, row_bytes, D);
    return true;
  }
  // If the layer is gone or has no mask data, the view falls through to the ordinary picture.
  if (mask_view_) {
    const Layer* l = doc.layers.find(mask_view_);
    if (l && l->mask && l->mask->plane.has_data()) {
      // The whole canvas first takes the outside value, because the stored plane covers only the
      // mask's own bounds.
      const std::uint8_t v = l->mask->outside;
      for (std::int32_t y = 0; y < D.bottom; ++y) {
        std::uint8_t* o = out + static_cast<std::size_t>(y) * row_bytes;
        for (std::int32_t x = 0; x < D.right; ++x) {
          o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = v;
          o[4 * x + 3] = 255;
        }
      }
      grey_plane(l->mask->plane, l->mask->bounds, out, row_bytes, D);
      return true;
    }
  }

  Frame frame;
  frame.doc = &doc;
  // Must be complete before the workers start: it changes the caches that they read without
  // locking.
  prepare(doc, doc.layers.layers, frame);

  // An adjustment filters all that is in the tile, so a background already drawn there would be
  // adjusted as well. In that case the layers are drawn on transparency and the background goes
  // underneath afterwards.
  const bool isolate = contains_visible_adjustment(doc.layers.layers) ||
                       (adjust_preview_active_ && adjust_preview_filter_);
  // Rounded up, so a remainder at the right or bottom edge gets a tile of its own, which draw_tile
  // cuts to the canvas.
  const std::int32_t tcols = (D.right + kTileSize - 1) / kTileSize, trows = (D.bottom + kTileSize - 1) / kTileSize;
  const auto draw_tile = [&](std::size_t i) {
    const std::int32_t c = static_cast<std::int32_t>(i % tcols), r = static_cast<std::int32_t>(i / tcols);
    const IRect tr{r * kTileSize, c * kTileSize, std::min(D.bottom, (r + 1) * kTileSize),
                   std::min(D.right, (c + 1) * kTileSize)};
    Tile tile(tr);
    const std::size_t trow = static_cast<std::size_t>(tr.width()) * 4;
    // The copy shortcut stays available for the first layer only if neither checkerboard nor
    // colour was drawn.
    if (!isolate) tile.clear = !fill_background(tile.px.data(), trow, tr, options);
    draw_list(tile, doc.layers.layers, frame);
    if (isolate && (options.background >> 24 || options.checkerboard)) {
      Tile under(tr);
      fill_background(under.px.data(), trow, tr, options);
      for (std::int32_t y = tr.top; y < tr.bottom; ++y) {
        blend_row(kBlendNormal, under.at(y, tr.left), tile.at(y, tr.left), static_cast<std::size_t>(tr.width()), 255);
      }
      // The finished picture is in under; the swap puts it back in tile without a copy, where the
      // overlays and the final copy expect it.
      tile.px.swap(under.px);
    }
    // Overlays come after the background has been joined, so no adjustment layer changes their
    // tint.
    if (options.show_channel_overlay) draw_channel_overlay(tile, doc);
    if (options.show_selection_overlay && !doc.selection.rect.empty()) draw_selection_overlay(tile, doc);
    for (std::int32_t y = tr.top; y < tr.bottom; ++y) {
      // Each tile writes only its own rectangle of the output, so the workers need no lock between
      // them.
      std::memcpy(out + static_cast<std::size_t>(y) * row_bytes + 4 * static_cast<std::size_t>(tr.left),
                  tile.at(y, tr.left), trow);
    }
  };
  // A tile buffer that cannot be had fails the frame, not the process.
  try {
    compositor_workers().run(static_cast<std::size_t>(tcols) * trows, draw_tile);
  } catch (const std::bad_alloc&) {
    // Other tiles may already be in the output, so it is cleared to avoid leaving a partial
    // picture.
    clear_out();
    return false;
  }

  // Entries that were not drawn and whose layers are gone leave the cache.
  for (auto it = layers_.begin(); it != layers_.end();) {
    // Both conditions are needed: a hidden layer is not drawn but is still in the document, and
    // keeps its cache for when it is shown again.
    it = it->second.last_frame != frame_ && !doc.layers.find(it->first) ? layers_.erase(it) : std::next(it);
  }
  return true;
}

namespace {
gfx::ImagePtr to_image(const std::vector<std::uint8_t>& rgba, std::int32_t w, std::int32_t h) {
  // The one conversion to the drawing layer's layout.
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint8_t* p = &rgba[4 * i];
    argb[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return gfx::Image::MakeRasterCopy(w, h, argb.data(), static_cast<std::size_t>(w) * 4);
}
}  // namespace

void RasterCompositor::update_color_space(const PhotoDocument& doc) {
  const bool rgb = doc.mode == Mode::RGB;
  // The profile is compared byte for byte, so the costly derivation runs only on a change. A null
  // result is remembered too, which is why cs_known_ exists apart from the pointer.
  if (cs_known_ && rgb == cs_rgb_ && doc.icc_profile == cs_profile_) return;
  cs_known_ = true;
  cs_rgb_ = rgb;
  cs_profile_ = doc.icc_profile;
  color_space_ = derive_color_space(doc.mode, doc.icc_profile);
}

void RasterCompositor::render_to_canvas(gfx::Canvas* canvas, const PhotoDocument& doc, const RenderOptions& options) {
  if (!canvas || doc.rows <= 0 || doc.cols <= 0) return;
  update_color_space(doc);
  std::vector<std::uint8_t> rgba;
  try {
    rgba.resize(static_cast<std::size_t>(doc.rows) * doc.cols * 4);
  } catch (const std::bad_alloc&) {
    return;
  }
  // After a failed render the canvas is left as it was.
  if (!render_rgba(doc, options, rgba.data(), static_cast<std::size_t>(doc.cols) * 4)) return;
  // The canvas is sRGB: the document's colours are converted there once.
  if (color_space_) color_space_->to_srgb(rgba.data(), rgba.size() / 4);
  if (auto image = to_image(rgba, doc.cols, doc.rows)) canvas->drawImage(image, 0, 0);
}

// Uses a fresh compositor, so no preview or view mode can get into the result. The pixels stay in
// the document's own colour space, and an empty vector means an empty canvas or no memory for the
// image.
std::vector<std::uint8_t> flatten_document_rgba(const PhotoDocument& doc) {
  std::vector<std::uint8_t> rgba;
  if (doc.rows <= 0 || doc.cols <= 0) return rgba;
  try {
    rgba.resize(static_cast<std::size_t>(doc.rows) * doc.cols * 4);
  } catch (const std::bad_alloc&) {
    return {};
  }
  RasterCompositor compositor;
  RenderOptions options;
  options.clip_to_document = true;
  options.nearest_sampling = true;
  compositor.render_rgba(doc, options, rgba.data(), static_cast<std::size_t>(doc.cols) * 4);
  return rgba;
}

// Copies the previews into a temporary compositor, so the live one keeps its cache and generation.
// View modes are not copied, and the image is not converted to sRGB.
gfx::ImagePtr flatten_with_previews(const RasterCompositor& live, const PhotoDocument& doc) {
  if (doc.rows <= 0 || doc.cols <= 0) return nullptr;
  std::vector<std::uint8_t> rgba;
  try {
    rgba.resize(static_cast<std::size_t>(doc.rows) * doc.cols * 4);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  RasterCompositor compositor;
  compositor.copy_previews_from(live);
  compositor.render_rgba(doc, {}, rgba.data(), static_cast<std::size_t>(doc.cols) * 4);
  return to_image(rgba, doc.cols, doc.rows);
}

gfx::ImagePtr flatten_document(const PhotoDocument& doc) {
  const std::vector<std::uint8_t> rgba = flatten_document_rgba(doc);
  // Also keeps to_image from being called with a size that has no pixels behind it.
  if (rgba.empty()) return nullptr;
  return to_image(rgba, doc.cols, doc.rows);
}

}  // namespace photodoc
