#pragma once
// RasterCompositor: turns a photo document into premultiplied RGBA8 pixels,
// one 256 × 256 output tile at a time on all cores.
//
// Each pixel layer (and each layer mask) keeps a LayerSurface of display
// pixels; a change marks its tiles dirty and only those are converted again.
// A frame walks the layer tree per output tile: groups and clipping groups are
// isolated in nested tile buffers, layers are combined by the blend kernels
// with opacity, blend-if, masks and rounded corners, adjustment layers filter
// what lies below them. Everything stays premultiplied RGBA8 until the
// finished frame is turned into the drawing layer's ARGB32 once.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "gfx/path.h"
#include "photodoc/composite/color_filter.h"
#include "photodoc/composite/color_space.h"
#include "photodoc/composite/surface.h"
#include "photodoc/document.h"

namespace gfx {
class Canvas;
}

namespace photodoc {

struct RenderOptions {
  bool checkerboard = false;
  double checker_size = 8;
  std::uint32_t background = 0;  // ARGB; filled when its alpha byte is not 0
  bool show_selection_overlay = false;
  bool show_channel_overlay = false;
  bool clip_to_document = false;
  bool nearest_sampling = false;
};

// Smart-object raster cache key: the source's content hash (never its
// buffer's address, which moves when the bytes are reallocated), its size,
// the placement bit for bit, the resolution and the document rectangle.
struct SmartRasterKey {
  std::uint64_t source_hash = 0;
  std::size_t source_size = 0;
  std::uint64_t placement_bits[6] = {};
  double dpi = 0;
  IRect document;
  bool operator==(const SmartRasterKey&) const = default;
};

std::uint64_t source_hash(const std::vector<std::uint8_t>& bytes);

// One evaluated layer effect: premultiplied RGBA8 over `rect` (document
// coordinates), drawn before the layer's content (shadow, outer glow) or
// after it.
struct EffectImage {
  IRect rect;
  std::vector<std::uint8_t> rgba;
  bool before = false;
};

struct LayerEntry {
  LayerSurface colour;
  LayerSurface mask;
  std::uint64_t last_frame = 0;
  bool colour_ready = false;  // this frame: the colour surface flushed
  bool mask_ready = false;
  // Layer effects, kept while the pixels, bounds and parameters stay the same.
  std::vector<EffectImage> effects;
  bool effects_valid = false;
  std::uint64_t effects_pixels = 0;  // the colour surface's upload count they were made from
  IRect effects_bounds;
  LayerEffects effects_params;
  // Smart objects.
  bool smart_valid = false;
  SmartRasterKey smart_key;
  std::vector<std::uint8_t> smart_pixels;
  IRect smart_rect;
  std::uint64_t smart_rasterisations = 0;
  // Adjustment layers.
  bool adjust_valid = false;
  std::string adjust_kind;
  std::vector<std::uint8_t> adjust_params;
  ColorFilterPtr adjust_filter;
  std::uint64_t adjust_builds = 0;
};

class RasterCompositor {
 public:
  // There is no GPU: a context, when given, only keys the surfaces.
  explicit RasterCompositor(const void* context = nullptr);
  ~RasterCompositor();
  RasterCompositor(const RasterCompositor&) = delete;
  RasterCompositor& operator=(const RasterCompositor&) = delete;

  void set_context(const void* context);

  void invalidate_layer_rect(std::uint64_t layer_id, const IRect& document_rect);
  void invalidate_all();
  void selection_changed();
  void layer_props_changed() { ++generation_; }
  void prune_layers(const PhotoDocument& doc);

  // One frame into `canvas` in document pixel coordinates.
  void render_to_canvas(gfx::Canvas* canvas, const PhotoDocument& doc, const RenderOptions& options);
  // One frame into premultiplied RGBA8 rows (rows × cols pixels); false for
  // an empty document.
  bool render_rgba(const PhotoDocument& doc, const RenderOptions& options, std::uint8_t* out,
                   std::size_t row_bytes);

  // The path a layer's vector mask uses, or null (unset, disabled, or not
  // among the document's paths).
  const gfx::Path* vector_mask_path(const PhotoDocument& doc, const Layer& layer);

  // Previews and view modes.
  void set_blend_preview(std::uint64_t layer_id, int blend_index);
  void clear_blend_preview();
  void set_adjustment_preview(std::uint64_t layer_id, bool as_new_layer, ColorFilterPtr filter);
  void clear_adjustment_preview();
  // A colour filter shown on one layer; limited to the selection, it shows
  // only inside the document selection (weighted by its coverage) and not at
  // all while nothing is selected.
  void set_color_filter_preview(std::uint64_t layer_id, ColorFilterPtr filter, bool limited_to_selection = false);
  void clear_color_filter_preview();
  // A preview image of planes (the document mode's planes, optional
  // transparency) drawn in place of layer `layer_id`'s pixels inside `rect`,
  // scaled to fill it. False (and any old preview image dropped) for bad
  // arguments.
  bool preview_planes(std::uint64_t layer_id, const IRect& rect, Mode mode, const std::uint8_t* colour_table,
                      const std::vector<const Plane8*>& planes, const Plane8* transparency);
  void clear_preview_image();
  // Copies the previews of another compositor (for flattening what it shows).
  void copy_previews_from(const RasterCompositor& other);
  // The floating transform: layer `layer_id` drawn mapped so that `source`
  // fills the destination rectangle, or by a 3 × 3 matrix (row-major, document
  // pixels). A zero id, an empty source or destination clears it.
  void set_float_rect(std::uint64_t layer_id, const IRect& source, double dst_left, double dst_top, double dst_right,
                      double dst_bottom);
  void set_float_matrix(std::uint64_t layer_id, const double matrix[9]);
  void clear_float();
  void set_visible_channels(std::int32_t mask);
  void set_alpha_channel_view(std::int32_t index);
  void set_mask_view(std::uint64_t layer_id);

  // Brings the document colour space up to date: derived again only when the
  // mode's being RGB or the profile bytes changed.
  void update_color_space(const PhotoDocument& doc);
  const ColorSpace* color_space() const { return color_space_.get(); }

  std::uint64_t generation() const { return generation_; }
  std::uint64_t frame_stamp() const { return frame_; }
  std::int32_t visible_channels() const { return visible_; }
  const LayerEntry* entry(std::uint64_t layer_id) const;
  std::size_t entry_count() const { return layers_.size(); }

 private:
  struct Tile;
  struct Frame;

  void prepare(const PhotoDocument& doc, const std::vector<LayerPtr>& list, Frame& frame);
  void prepare_layer(const PhotoDocument& doc, const Layer& layer, Frame& frame);
  ColorFilterPtr adjustment_filter(const AdjustmentLayer& layer, LayerEntry& entry);
  void update_effects(const PixelLayer& layer, LayerEntry& entry);
  const std::vector<std::uint8_t>* vector_mask_coverage(const PhotoDocument& doc, const Layer& layer);
  void mark_everything_dirty();

  void draw_list(Tile& dst, const std::vector<LayerPtr>& list, const Frame& frame) const;
  void draw_layer(Tile& dst, const Layer& layer, std::uint8_t opacity, int blend, bool atop,
                  const Frame& frame) const;
  void draw_raster(Tile& dst, const Layer& layer, std::uint8_t opacity, int blend, bool atop,
                   const Frame& frame) const;
  void draw_group(Tile& dst, const GroupLayer& group, const Frame& frame) const;
  void draw_adjustment(Tile& dst, const AdjustmentLayer& layer, std::uint8_t opacity, int blend, bool atop,
                       const Frame& frame) const;
  void apply_mask(Tile& t, const Layer& layer, const Frame& frame) const;
  void offer_new_adjustment_preview(Tile& dst, std::uint64_t layer_id) const;
  int blend_of(const Layer& layer) const;
  static void overlay_row(Tile& t, std::int32_t y, const std::uint8_t* coverage, std::uint8_t r, std::uint8_t g,
                          std::uint8_t b, std::uint8_t a);
  static void draw_selection_overlay(Tile& t, const PhotoDocument& doc);
  static void draw_channel_overlay(Tile& t, const PhotoDocument& doc);

  const void* context_ = nullptr;
  std::map<std::uint64_t, LayerEntry> layers_;
  std::uint64_t generation_ = 1;
  std::uint64_t frame_ = 0;
  std::int32_t visible_ = -1;
  std::int32_t alpha_view_ = -1;
  std::uint64_t mask_view_ = 0;
  // Previews.
  std::uint64_t blend_preview_id_ = 0;
  int blend_preview_index_ = 0;
  bool adjust_preview_active_ = false;
  bool adjust_preview_as_new_ = false;
  std::uint64_t adjust_preview_id_ = 0;
  ColorFilterPtr adjust_preview_filter_;
  std::uint64_t filter_preview_id_ = 0;
  ColorFilterPtr filter_preview_;
  bool filter_preview_limited_ = false;
  std::uint64_t float_id_ = 0;
  double float_matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::uint8_t> preview_image_;  // premultiplied RGBA8
  std::int32_t preview_w_ = 0, preview_h_ = 0;
  IRect preview_rect_;
  // Vector masks: the document paths parsed from their markup (first path of
  // each id), and each path's coverage of the document.
  std::string paths_text_;
  bool paths_valid_ = false;
  std::map<std::string, gfx::Path> paths_;
  std::map<std::string, std::vector<std::uint8_t>> path_coverage_;
  IRect coverage_doc_;
  // Colour space.
  std::shared_ptr<const ColorSpace> color_space_;
  std::vector<std::uint8_t> cs_profile_;
  bool cs_rgb_ = false;
  bool cs_known_ = false;
};

// Free helpers of the layer walk.
bool contains_visible_adjustment(const std::vector<LayerPtr>& list);
IRect composite_bounds(const Layer& layer);
IRect layer_tree_bounds(const Layer& layer);
// The radius the rounded-corner clip uses on bounds b.
float corner_radius_for(const CornerRadiusEffect& e, const IRect& b);

// The whole document through a private compositor: premultiplied RGBA8
// rows (empty for an empty document or when memory runs out), or as an image.
std::vector<std::uint8_t> flatten_document_rgba(const PhotoDocument& doc);
gfx::ImagePtr flatten_document(const PhotoDocument& doc);
// The same with the live compositor's previews, as the canvas shows them.
gfx::ImagePtr flatten_with_previews(const RasterCompositor& live, const PhotoDocument& doc);

// Fills `rect` of premultiplied RGBA8 rows with the transparency checker in document
// pixels: grey 0xCC at even cells, white at odd ones.
void draw_checkerboard(std::uint8_t* rgba, std::size_t row_bytes, const IRect& rect, double cell);

}  // namespace photodoc
