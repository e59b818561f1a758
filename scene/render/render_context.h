#pragma once
// The drawing context of one renderer pass (`Ctx`), the statistics a pass
// returns (`RenderStats`), the cache records the renderer keeps between
// passes, and the per-element dispatch `draw_node` that every drawing routine
// uses to draw child content.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "scene/core/geometry.h"
#include "scene/core/gfx_bridge.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/render/computed_style.h"

namespace svgscene {

class TextEngine;  // made on first use by the text drawing

struct RenderStats {
  std::int32_t elements = 0;
  std::int32_t drawn = 0;
  std::int32_t images = 0;
  std::int32_t text_runs = 0;
  std::int32_t groups = 0;
  std::int32_t uses = 0;
  std::int32_t clips = 0;
  std::int32_t gradients = 0;
  std::int32_t patterns = 0;
  std::int32_t meshes = 0;
  std::int32_t markers = 0;
  std::int32_t filters = 0;
  std::int32_t masks = 0;
  std::int32_t stroke_align_clips = 0;
  std::int32_t nonscaling_strokes = 0;
  std::int32_t layers = 0;
  std::int32_t unresolved_total = 0;
  std::map<std::string, std::int32_t> unresolved;  // feature key -> count
  // The pass stopped early because its operation was cancelled
  // (kb::CancelScope): what it drew is not a whole picture.
  bool cancelled = false;
};

// Counts one reference or feature the renderer cannot draw.
void note_unresolved(RenderStats& stats, std::string_view key);
// "<path id="a">": how the log names an element.
std::string describe_node(const Node& node);
// Counts an element (or an effect of it) the renderer refuses to draw under
// `key` and logs why the first time the pass refuses under that key, so a
// hostile drawing cannot flood the log with one line per element.
void note_refused(RenderStats& stats, std::string_view key, const Node& node, std::string_view why);

// Paint-order number of a node and the number after its last descendant.
struct PaintRange {
  std::int32_t first = 0;
  std::int32_t end = 0;
  friend bool operator==(const PaintRange&, const PaintRange&) = default;
};

// Decoded picture of an image element and the href it was decoded from.
struct CachedImage {
  std::string href;
  gfx::ImagePtr image;  // null when decoding failed
};

// Software raster of a mesh-gradient fill, valid for `bounds`.
struct MeshRaster {
  Rect bounds;
  gfx::ImagePtr image;
  float width = 0;
  float height = 0;
};

using IdIndex = std::unordered_map<std::string, const Node*>;
using BoundsCache = std::unordered_map<std::uint64_t, Rect>;
using PathCache = std::unordered_map<std::uint64_t, gfx::Path>;
using ImageCache = std::unordered_map<std::uint64_t, CachedImage>;
using MeshCache = std::unordered_map<std::uint64_t, MeshRaster>;
using NidSet = std::unordered_set<std::uint64_t>;
using PaintRangeMap = std::unordered_map<std::uint64_t, PaintRange>;
using RecolorFn = std::function<std::uint32_t(std::uint32_t)>;

// Drawing below this many nested draw_node levels is cut off (counted under
// "depth-limit"), so hostile nesting cannot exhaust the stack.
inline constexpr int kMaxDrawDepth = 256;
// Elements one pass draws at most (counted once under "element-limit"), so
// instancing through use and patterns cannot multiply without bound.
inline constexpr std::int32_t kMaxPassElements = 2'000'000;

struct Ctx {
  gfx::Canvas* canvas = nullptr;
  const Node* root = nullptr;  // the document node of the pass, when known
  RenderStats* stats = nullptr;
  const IdIndex* ids = nullptr;
  BoundsCache* bounds_out = nullptr;  // non-null only in a full pass
  PathCache* path_cache = nullptr;
  ImageCache* image_cache = nullptr;
  MeshCache* mesh_cache = nullptr;
  const std::string* base_url = nullptr;
  std::shared_ptr<TextEngine>* text_engine = nullptr;  // the renderer's slot
  double viewport_w = 0;  // the nearest viewport (percentages)
  double viewport_h = 0;
  double root_w = 0;  // the outermost viewport (vw, vh)
  double root_h = 0;
  bool export_mode = false;
  bool outline = false;
  double outline_width = 1.0;
  double stroke_unit = 1.0;
  double nonscaling_scale = 1.0;
  bool gpu_mesh = false;
  std::int32_t quality = 1;
  const NidSet* only_nids = nullptr;
  std::int32_t only_mode = 0;  // 0 all, 1 all but only_nids, 2 only only_nids
  const PaintRangeMap* paint_range = nullptr;
  std::int32_t range_from = 0;
  std::int32_t range_to = 0;
  std::unordered_set<const Node*> active_masks;
  const Rect* text_bbox = nullptr;
  const NidSet* recolor_nids = nullptr;
  const RecolorFn* recolor_fn = nullptr;
  bool recolor_active = false;
  bool no_opacity = false;
  std::vector<const Node*>* run_nodes = nullptr;
  // The element whose fill and stroke context-fill / context-stroke name (the
  // shape of a marker, the use of an instance); null outside both.
  const ComputedStyle* context_style = nullptr;
  // Where a paint server taken through context-fill / context-stroke is laid
  // out: the context element's box in its user space, and the map from that
  // space into the frame `world` matrices of the content are given in.
  bool context_geometry = false;
  Rect context_box;
  Mat3 context_world;
  // Current nesting of draw_node calls (stack guard, see kMaxDrawDepth).
  int depth = 0;
  // The elements being drawn, innermost first: a `use` whose target is among
  // them refers back into its own content and draws nothing.
  struct DrawingLink {
    const Node* node;
    const DrawingLink* up;
  };
  const DrawingLink* drawing = nullptr;
  // Namespace declarations in scope (xmlns, xmlns:prefix), innermost first.
  struct NamespaceLink {
    std::string_view prefix;  // empty for the default namespace
    bool svg;                 // the SVG namespace
    const NamespaceLink* up;
  };
  const NamespaceLink* namespaces = nullptr;
};

// Content drawn apart from the document's own nodes (pattern tiles, feImage
// content, markers, use instances, mask content) is drawn whole: the subset a
// pass names (only_nids, only_mode, paint_range) speaks of document nodes.

// A copy of `ctx` that draws onto `canvas` with no subset and records no
// bounds (its nodes are not drawn where the document places them).
Ctx nested_ctx(const Ctx& ctx, gfx::Canvas* canvas);

// Clears the subset fields of `ctx` for its lifetime, then restores them.
class SubsetScope {
 public:
  explicit SubsetScope(Ctx& ctx)
      : ctx_(ctx), only_nids_(ctx.only_nids), only_mode_(ctx.only_mode), paint_range_(ctx.paint_range) {
    ctx.only_nids = nullptr;
    ctx.only_mode = 0;
    ctx.paint_range = nullptr;
  }
  ~SubsetScope() {
    ctx_.only_nids = only_nids_;
    ctx_.only_mode = only_mode_;
    ctx_.paint_range = paint_range_;
  }
  SubsetScope(const SubsetScope&) = delete;
  SubsetScope& operator=(const SubsetScope&) = delete;

 private:
  Ctx& ctx_;
  const NidSet* only_nids_;
  std::int32_t only_mode_;
  const PaintRangeMap* paint_range_;
};

// True when `node` is one of the elements being drawn.
bool is_being_drawn(const Ctx& ctx, const Node& node);

// Puts the namespace declarations of `node` in front of `chain`; `storage`
// holds the links and must outlive their use.
void push_namespace_declarations(const Node& node, std::vector<Ctx::NamespaceLink>& storage,
                                 const Ctx::NamespaceLink*& chain);
// True when the element's name resolves, through the declarations in scope,
// to a namespace other than SVG's.
bool in_foreign_namespace(const Ctx& ctx, const Node& node);

// The first svg element in document order (the node itself included).
const Node* findSvgRoot(const Node& node);
// Adds every element with a non-empty id; the first element of an id wins.
void build_id_index(const Node& node, IdIndex& index);
const Node* find_by_id(const Ctx& ctx, std::string_view id);
// First element child whose lower-cased local name is "textpath".
const Node* first_textpath_child(const Node& node);

// Conditional processing: false when requiredExtensions is present or no
// systemLanguage entry matches the user's language (primary subtag).
bool conditions_pass(const Node& node);
// The child a switch element draws: its first child element that can draw
// and whose conditions pass; null for none.
const Node* switch_choice(const Node& sw);

// Draws one element and its subtree. `parent_matrix` is the parent's world
// matrix (document coordinates, without the canvas's own matrix); the canvas
// carries the same transforms. `use_depth` counts nested use references.
void draw_node(Ctx& ctx, const Node& node, const ComputedStyle& parent_style, const Mat3& parent_matrix,
               int use_depth);

// gfx conversions of scene geometry.
gfx::Matrix to_sk_matrix(const Mat3& m);
gfx::Rect to_sk_rect(const Rect& r);
// to_sk_path (path data as a gfx path) comes from scene/core/gfx_bridge.h.

}  // namespace svgscene
