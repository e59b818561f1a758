#pragma once
// Layers as the document keeps them: titled `g` children of the root `svg`
// element. Listing, titles and names, and the pass that every loaded
// document goes through so that all content sits in a layer and every
// content element has an id.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace svgscene {

// A callable handing out successive fresh element ids (see IdAllocator).
using IdGenerator = std::function<std::string()>;

struct LayerInfo {
  std::uint64_t nid = 0;
  std::string name;
  bool visible = true;
  bool locked = false;
};

// The first top-level element of kind svg, or null.
Node* scene_svg_root(Scene& scene);
const Node* scene_svg_root(const Scene& scene);

// The first child element whose local name is "title", or null.
const Node* layer_title(const Node& layer);
Node* layer_title(Node& layer);
// The title's text nodes concatenated, character references decoded.
std::string layer_title_text(const Node& title);
// "&", "<" and ">" escaped for a text node; nothing else.
std::string escape_text(std::string_view text);

// A g child of the root svg that has a title child. `node` must be a child
// of the root svg for the answer to mean anything.
bool is_layer_element(const Node& node);
// The guides layer: a g whose id is "norv_guides_layer" or that carries a
// non-empty data-norv-guides-layer.
bool is_guides_layer(const Node& node);
bool layer_visible(const Node& layer);
bool layer_locked(const Node& layer);

// Bottom layer first.
std::vector<LayerInfo> list_layers(const Scene& scene);

// "Layer N".
std::string default_layer_name(std::uint64_t n);

// A detached layer: a `g` whose only child is an se:title holding `name`.
Node make_layer_element(std::string_view name);

// Run on every loaded document, outside the undo history: content standing
// outside any layer is wrapped into new layers where it stands (each run of
// it in its own layer, so painting order is kept), a document without any
// `g` gets an empty layer, and content elements inside the root's children
// without an id get one from `next_id` (skipped when empty). True when the
// document changed.
bool identify_layers(Scene& scene, const IdGenerator& next_id);

}  // namespace svgscene
