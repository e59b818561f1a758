#pragma once
// Paint of brush artwork. A brush drawn in one colour takes on the colours of
// the path it is applied to; a brush drawn in several colours keeps its own.
// These operations read and rewrite the fill and stroke of detached artwork
// nodes before they are stamped, and read the paint of an existing object so
// that a re-applied or re-stamped brush keeps the colours of what it replaces.
//
// A paint value is the text of a `fill` or `stroke` property, looked for
// first in the element's `style` attribute and then in the presentation
// attribute of that name, and written back where it was found.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

// The paint a brush takes on: colour texts as written in SVG, either may be
// empty.
struct BrushPaint {
  std::string fill;
  std::string stroke;
};

// A plain colour: after trimming and lower-casing, not empty, "none",
// "inherit", "transparent" or "currentcolor", and not a "url(" reference.
// Only concrete paints are ever collected or replaced.
bool is_concrete_paint(std::string_view paint);

// The value of `property` ("fill" or "stroke"): from the first `style`
// declaration of that name when its value is non-empty (`from_style` set to
// true), otherwise the attribute of that local name, "" when absent
// (`from_style` false). An empty style declaration ends the style search.
std::string paint_property(const Node& node, std::string_view property, bool* from_style = nullptr);

// Writes `value` back where paint_property found the property: into the
// first matching declaration of the `style` attribute (nothing changes when
// there is none), or into the attribute of that local name (appended when
// absent). Changes the node directly: for detached artwork only.
void set_paint_property(Node& node, std::string_view property, std::string_view value, bool from_style);

// The first concrete fill and the first concrete stroke of the subtree,
// breadth first, exactly as read.
BrushPaint brush_paint_of(const Node& node);

// Adds the normalised text of every concrete fill and stroke of the subtree.
void collect_artwork_colors(const Node& node, std::set<std::string>& colors);

// Replaces every concrete fill of the subtree by `fill` and every concrete
// stroke by `stroke`, each in the place it was read from.
void recolor_artwork(Node& node, std::string_view fill, std::string_view stroke);

// The recolouring of brush artworks (each a list of top-level nodes) for a
// target paint. Does nothing when both paint texts are empty or when the
// artworks use two or more distinct colours. Single-coloured artwork is
// repainted in the target's colours; artwork that declares no colour at all
// gets the target's fill on its top-level elements that declare neither fill
// nor stroke.
void recolor_brush_artworks(std::vector<std::vector<Node>>& artworks, const BrushPaint& paint);

}  // namespace svgscene
