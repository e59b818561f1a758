#pragma once
// The per-run context behind `__scene`, node handles and the operations the
// script functions call, as plain C++ (the JavaScript binding in
// scene_object.cpp only converts values).
//
// Handles: 0 no node; 1 .. 2^30-1 the scene node with that id; 2^30 and up
// created node number handle - 2^30 (entry 0 is reserved, so the first
// created node is 2^30 + 1). A created node that was inserted acts as the
// scene node it became.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {

inline constexpr std::uint64_t kCreatedBase = std::uint64_t{1} << 30;

struct PendingNode {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // raw; escaped when inserted
  std::uint64_t parent = 0;
  std::vector<std::uint64_t> children;
  std::uint64_t nid = 0;  // the scene node it became, once inserted
};

struct RunCtx {
  Scene* scene = nullptr;
  Transaction* transaction = nullptr;
  std::vector<PendingNode> created = std::vector<PendingNode>(1);
  std::unique_ptr<IdAllocator> ids;
  std::function<void(const std::string&)> log;
  std::uint64_t root_id = 0;
  std::uint64_t current_layer_id = 0;
  std::vector<std::uint64_t> selection;
  // Service runs sample only data URIs and the images (node id and href)
  // present when the run began.
  bool service = false;
  std::unordered_set<std::string> start_images;
};

// An attribute the writer formats itself: one blank before it, double quotes.
Attr written_attr(std::string_view name, std::string_view value);

// What a handle denotes.
struct Ref {
  enum class Kind { missing, scene, created } kind = Kind::missing;
  std::uint64_t id = 0;  // node id, or created index
  Node* node = nullptr;  // the scene node
  explicit operator bool() const { return kind != Kind::missing; }
};

Ref resolve(RunCtx& ctx, std::uint64_t handle);
std::vector<std::uint64_t> element_children(RunCtx& ctx, const Ref& r);
std::string eff_text(RunCtx& ctx, const Ref& r);
std::string local_tag(RunCtx& ctx, const Ref& r);
// The handle's attribute (by local name), none when the node or attribute is missing.
std::optional<std::string> ref_attr(RunCtx& ctx, const Ref& r, std::string_view name);

// Node edits.
std::uint64_t scene_create(RunCtx& ctx, std::string tag);
std::string scene_next_id(RunCtx& ctx);
std::optional<std::string> scene_get_attr(RunCtx& ctx, std::uint64_t h, std::string_view name);
void scene_set_attr(RunCtx& ctx, std::uint64_t h, std::string_view name, std::string_view value);
void scene_remove_attr(RunCtx& ctx, std::uint64_t h, std::string_view name);
void scene_append(RunCtx& ctx, std::uint64_t parent, std::uint64_t child);
void scene_insert_before(RunCtx& ctx, std::uint64_t parent, std::uint64_t child, std::uint64_t reference);
void scene_remove(RunCtx& ctx, std::uint64_t h);
std::uint64_t scene_clone(RunCtx& ctx, std::uint64_t h, bool deep);

// Tree queries.
std::uint64_t scene_get_element_by_id(RunCtx& ctx, std::string_view id);
std::uint64_t scene_current_layer(RunCtx& ctx);
std::vector<std::uint64_t> scene_selection(RunCtx& ctx);
std::uint64_t scene_parent(RunCtx& ctx, std::uint64_t h);
std::uint64_t scene_first_child(RunCtx& ctx, std::uint64_t h);
std::uint64_t scene_sibling(RunCtx& ctx, std::uint64_t h, int step);
std::string scene_tag(RunCtx& ctx, std::uint64_t h);
std::vector<std::uint64_t> scene_children(RunCtx& ctx, std::uint64_t h);
std::vector<std::uint64_t> scene_descendants(RunCtx& ctx, std::uint64_t h, std::string_view filter);
std::string scene_serialize(RunCtx& ctx);
Mat3 scene_matrix(RunCtx& ctx, std::uint64_t h);

// Text and fonts.
struct TextRun {
  std::string text, style, fill;
};
struct FontAxis {
  std::string tag;
  double min = 0, def = 0, max = 0;
  bool hidden = false;
};
struct InstalledFont {
  std::string name, family, style;
};
std::string scene_get_text(RunCtx& ctx, std::uint64_t h);
void scene_set_text(RunCtx& ctx, std::uint64_t h, std::string_view text);
std::vector<TextRun> scene_text_runs(RunCtx& ctx, std::uint64_t h);
void scene_set_text_runs(RunCtx& ctx, std::uint64_t h, std::string_view json);
std::vector<FontAxis> scene_font_axes(std::string_view family);
const std::vector<InstalledFont>& scene_font_list();

// Bounding boxes: the untransformed box of the handle, empty when none.
Rect handle_bbox(RunCtx& ctx, std::uint64_t h);
// "property: value" lookup with the attribute winning (font properties).
std::string attr_or_style(RunCtx& ctx, const Ref& r, std::string_view property);

// Gradients and raster sampling. Results are none where scripts get null.
std::optional<std::string> scene_gradient_def(RunCtx& ctx, std::string_view json);
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};
std::optional<std::pair<int, int>> scene_raster_size(RunCtx& ctx, std::uint64_t h);
std::optional<Rgba> scene_raster_pixel(RunCtx& ctx, std::uint64_t h, double x, double y);
std::optional<std::pair<Mat3, Mat3>> scene_raster_matrix(RunCtx& ctx, std::uint64_t h);
std::optional<Rgba> scene_raster_average(RunCtx& ctx, std::uint64_t h, std::string_view json);

}  // namespace svgscene
