#pragma once
// The drawing form of a document tree. The tree the editor keeps is the
// source text byte for byte; some of what that text says only takes effect
// after a resolving step that the drawing routines should not each repeat:
//  - CSS style sheets (`style` elements) cascade onto elements together with
//    their `style` attributes and presentation attributes;
//  - general entities declared in the DOCTYPE's internal subset stand for
//    their replacement text in attribute values and element content;
//  - character references ("&#x20;") in attribute values stand for their
//    characters (the tree's values decode only the five predefined entities).
// prepare_render_tree makes a copy with both resolved: every declaration that
// wins the cascade becomes the element's presentation attribute of that name
// (the `style` attribute is dropped), and entity references are replaced
// (markup in a replacement becomes elements). Node ids are kept, so caches
// keyed by them stay valid.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/doctype_entities.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace svgscene {

// True when the tree holds a CSS style sheet, declares entities or has
// character references in attribute values, that is when drawing it needs
// prepare_render_tree.
bool needs_render_prep(const Node& root);

// The resolved copy of `root` (see above).
Node prepare_render_tree(const Node& root);

// One declaration of a rule or a `style` attribute.
struct CssDeclaration {
  std::string name;  // lower case
  std::string value;  // trimmed, without "!important"
  bool important = false;
};

// Declarations of a declaration block ("fill: red; stroke: blue !important").
// Semicolons inside quotes or parentheses (data URLs) do not split.
std::vector<CssDeclaration> parse_css_declarations(std::string_view block);

// Entity declarations of the internal subsets in `root`'s declarations under
// XML's rules (kXmlEntityRules); parameter entities and external ones are
// left out.
EntityTable doctype_entities(const Node& root);

// `text` with references to `entities` replaced, recursively (nested
// references are expanded up to a small depth; the result is capped in size,
// so "billion laughs" definitions cannot blow up). Other references, the
// predefined and the numeric ones included, stay as written.
std::string expand_entities(std::string_view text, const EntityTable& entities);

// Bounds of the shapes and images an svg element draws (their geometry, in
// its user units); content of defs and of elements drawn only by reference is
// left out. What a document without width, height and viewBox shows.
Rect content_extent(const Node& svg);

}  // namespace svgscene
