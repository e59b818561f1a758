#pragma once
// Smart objects: a placed file kept whole in its layer and drawn afresh at
// its placement. This module decides what a placed file is (SVG, PDF,
// PDF-based Illustrator, TIFF), measures it, turns vector sources into SVG
// text (the file, the source SVG the program's EPS/AI writer embeds, or a
// converted PDF page), decodes raster sources, draws any of them at a
// placement and resolution, and caches the rasters.
//
// Failures come back as false / null with one message in *err when an error
// string is given; nothing throws.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/image.h"
#include "gfx/surface.h"
#include "photodoc/layers.h"
#include "photodoc/planes.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace photodoc::smart_object {

using Bytes = std::span<const std::uint8_t>;

// --- sources ---------------------------------------------------------------

const char* kind_name(Kind kind);
const char* kind_extension(Kind kind);

bool looks_like_pdf(Bytes source);
bool looks_like_svg(Bytes source);
bool looks_like_tiff(Bytes source);
Kind sniff_kind(Bytes source, std::string_view name);
// FNV-1a 64 of the bytes.
std::uint64_t source_hash(Bytes source);

struct SourceInfo {
  Kind kind = svg;
  double width_pt = 0;
  double height_pt = 0;
  std::int32_t page_count = 1;
  std::string title;
  bool has_embedded_svg = false;
  std::int32_t pixel_width = 0;
  std::int32_t pixel_height = 0;
  double dpi_x = 0;
  double dpi_y = 0;
};

struct DecodedImage {
  std::uint64_t key = 0;
  gfx::ImagePtr image;  // premultiplied, shared with the cache
  std::int32_t pixel_width = 0;
  std::int32_t pixel_height = 0;
  double dpi_x = 72;
  double dpi_y = 72;
};

// A PDF opened for probing: its page count, page 1's media box and title.
struct PdfInfo {
  std::int32_t page_count = 0;
  bool has_page1 = false;
  double media_width = 0;
  double media_height = 0;
  std::string title;
};

bool extract_embedded_svg(Bytes source, std::string& out);
std::string strip_guides_layer(std::string_view svg);
bool probe(Bytes source, std::string_view name, SourceInfo& out, std::string* err);
bool probe_layer(const SmartObjectLayer& layer, SourceInfo& out, std::string* err);
bool open_pdf(Bytes source, PdfInfo& out);
std::string pdf_title(const PdfInfo& pdf);
bool svg_source_for(const SmartObjectLayer& layer, std::int32_t page_index, std::string& out, SourceInfo* info,
                    std::string* err);
bool decode_image(Bytes source, std::string_view name, DecodedImage& out, std::string* err);
void forget_decoded_image(std::uint64_t key);
void clear_decoded_images();
std::size_t decoded_image_count();
void clear_converted_pages();
std::size_t converted_page_count();
std::string temp_file_name(const SmartObjectLayer& layer);

// --- SVG geometry ------------------------------------------------------------

// The first element of kind svg below `node`, depth first; null when none.
const svgscene::Node* first_svg_element(const svgscene::Node& node);

struct SvgGeometry {
  svgscene::Document document;
  const svgscene::Node* root = nullptr;  // inside document
  bool has_view_box = false;
  double view_box[4] = {0, 0, 0, 0};  // x, y, width, height
  double size_pt[2] = {0, 0};
  double scale = 1;
  double offset[2] = {0, 0};
  svgscene::Rect view_rect;
  std::string title;

  SvgGeometry() = default;
  SvgGeometry(const SvgGeometry&) = delete;
  SvgGeometry& operator=(const SvgGeometry&) = delete;
};

bool parse_svg_geometry(std::string_view svg_text, SvgGeometry& out, std::string* err);
double parse_length_pt(std::string_view text);
void content_bounds(const svgscene::Node& node, const svgscene::Mat3& parent, svgscene::Rect& box,
                    const svgscene::Node* root = nullptr);

// --- placement and rasterisation --------------------------------------------

inline constexpr std::int32_t kMaxPlacedWidth = 30720;

struct RenderedSurface {
  std::shared_ptr<gfx::Surface> surface;  // premultiplied; null when nothing was drawn
  IRect bounds;
};

bool default_placement(const SourceInfo& info, std::int32_t rows, std::int32_t cols, double* out_placement,
                       double dpi);
// Box (min x, min y, max x, max y) in document pixels of a placed source.
bool smart_object_matrix_at_dpi(const double* placement, double* out_box, double width_pt, double height_pt,
                                double dpi);
IRect pixel_bounds(const double* box);
bool intrinsic_size_pt(const SmartObjectLayer& layer, std::int32_t page_index, double& width, double& height,
                       std::string* err);
bool raster_bounds(const SmartObjectLayer& layer, std::int32_t page_index, IRect& out, std::string* err, double dpi);
bool render_surface(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip, RenderedSurface& out,
                    std::string* err, double dpi);
bool read_surface_rgba(const RenderedSurface& surface, bool premultiplied, std::vector<std::uint8_t>& out);
bool rasterize_rgba(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip,
                    std::vector<std::uint8_t>& out, IRect& out_bounds, std::string* err, bool premultiplied,
                    double dpi);
bool rasterize_planes(const SmartObjectLayer& layer, std::int32_t page_index, const IRect& clip,
                      std::vector<Plane8>& out_planes, Plane8& out_alpha, IRect& out_bounds, std::string* err,
                      double dpi);
std::string parent_directory(std::string_view path);

// Installs rasterize_rgba (premultiplied, no message) as the compositor's
// smart-object rasteriser. The photo model calls it once at start-up.
void install_compositor_rasterizer();

// --- raster cache -------------------------------------------------------------

class RasterCache {
 public:
  struct Entry {
    std::vector<std::uint8_t> rgba;  // unpremultiplied rows, top-down
    IRect bounds;
  };
  struct Key {
    std::uint64_t source_hash = 0;
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    double dpi = 0;
    std::int32_t page = 0;
    IRect clip;
  };
  // Orders keys member by member; doubles by their bits, so that a NaN
  // cannot break the map's ordering.
  struct KeyLess {
    bool operator()(const Key& x, const Key& y) const;
  };

  explicit RasterCache(std::uint64_t budget) : budget_(budget) {}

  static Key make_key(const SmartObjectLayer& layer, std::int32_t page, const IRect& clip, double dpi);
  std::shared_ptr<Entry> find(const Key& key);
  std::shared_ptr<Entry> get_or_render(const SmartObjectLayer& layer, std::int32_t page, const IRect& clip,
                                       std::string* err, double dpi);
  void put(const Key& key, std::shared_ptr<Entry> entry);
  void evict_to(std::uint64_t target);
  void erase_source(std::uint64_t source_hash);
  void clear();
  void set_budget(std::uint64_t budget);

  std::uint64_t count() const { return count_; }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t budget() const { return budget_; }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  struct Slot {
    std::shared_ptr<Entry> entry;
    std::list<Key>::iterator position;
  };
  static std::uint64_t cost(const Entry& e) { return e.rgba.size() + 40; }
  void remove(std::map<Key, Slot, KeyLess>::iterator it);

  std::map<Key, Slot, KeyLess> map_;
  std::list<Key> recency_;
  std::uint64_t count_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t budget_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace photodoc::smart_object
