#pragma once
// The layered photo document: the layer tree with its id allocation and visit
// order, alpha channels, the selection, guides and the colour profile; how a
// new document is made; its invariants as one check; and the whole-document
// 8/16-bit conversions that keep the twins in step with the 8-bit planes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photodoc/layers.h"

namespace photodoc {

class LayerStack {
 public:
  LayerStack() = default;
  // Root layers go from the top down.
  ~LayerStack() {
    while (!layers.empty()) layers.pop_back();
  }
  LayerStack(const LayerStack&) = delete;
  LayerStack& operator=(const LayerStack&) = delete;

  std::vector<LayerPtr> layers;  // root layers, bottom first
  std::uint64_t last_id = 0;

  struct Location {
    std::vector<LayerPtr>* list = nullptr;
    GroupLayer* parent = nullptr;
    int index = -1;
  };
  Location locate(std::uint64_t id);
  Layer* find(std::uint64_t id);
  const Layer* find(std::uint64_t id) const;
  Layer* parent_of(std::uint64_t id);
  int index_of(std::uint64_t id);
  // The layer's id, or 0 when refused (the layer then stays with the caller).
  std::uint64_t insert(std::uint64_t parent_id, LayerPtr& layer, int index);
  LayerPtr remove(std::uint64_t id);
  bool move(std::uint64_t id, std::uint64_t new_parent_id, int index);
  // Each list bottom to top, a group's children before the group.
  void for_each(const std::function<void(Layer&)>& fn);
  void for_each(const std::function<void(const Layer&)>& fn) const;
  std::vector<Layer*> flatten_order();
  std::vector<const Layer*> flatten_order() const;
  std::size_t count() const;
  std::size_t count_visible() const;
};

struct AlphaChannel {
  std::string name;
  Plane8 plane;  // canvas-sized
  std::uint32_t overlayRGBA = 0xFF0000FFu;
  std::uint8_t overlayOpacity = 128;
  bool is_quick_mask = false;
};

struct Selection {
  IRect rect;                  // empty: nothing selected
  std::optional<Plane8> mask;  // rect-sized coverage; absent: all of rect

  static bool is_whole_image(const Selection& s, std::int32_t rows, std::int32_t cols);
};

struct Guide {
  bool vertical = false;
  double pos = 0;
};

std::uint64_t next_document_serial();

// The raster engine's channel limit, shared by colour planes and alpha channels.
inline constexpr int kMaxDocumentChannels = 16;

class PhotoDocument {
 public:
  PhotoDocument();
  PhotoDocument(const PhotoDocument&) = delete;
  PhotoDocument& operator=(const PhotoDocument&) = delete;

  Mode mode = Mode::RGB;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::int32_t depth = 8;
  double dpi = 72;
  std::array<std::uint8_t, 768> colour_table{};
  LayerStack layers;
  std::uint64_t active = 0;
  std::vector<AlphaChannel> alphas;
  Selection selection;
  bool hidden = false;
  std::string paths_svg;
  std::string clippingPathName;
  double clippingFlatness = 0;
  std::vector<Guide> guides;
  std::vector<std::uint8_t> icc_profile;
  std::string icc_profile_name;
  std::vector<std::vector<std::uint8_t>> extra_resources;
  std::uint64_t serial = 0;

  IRect canvas() const { return {0, 0, rows, cols}; }
  PixelLayer* background_layer();
  PixelLayer* active_pixel_layer();
  int quick_mask_channel_index() const;
  // True when consistent; otherwise the message goes into *message.
  bool validate(std::string* message = nullptr) const;
};

std::unique_ptr<PhotoDocument> new_document(Mode mode, std::int32_t rows, std::int32_t cols, bool transparent,
                                             double dpi);
std::uint8_t white_value(Mode mode, int plane_index, const std::uint8_t* colour_table);
void init_gray_color_table(std::uint8_t* colour_table);
// Start-up check of the engine: 3 (channels of a 1×1 RGB record) or its error.
std::int32_t probe_engine();

bool convert_depth(PhotoDocument& doc, int target_depth);
unsigned ensure_deep_consistent(PhotoDocument& doc);
unsigned rederive_deep_from_proxy(PhotoDocument& doc);

}  // namespace photodoc
