#pragma once
// Deterministic SVG drawings for the benchmarks: the same arguments always
// give the same bytes, so runs can be compared.
#include <cstddef>
#include <string>

namespace bench {

enum class Placement {
  loose,     // every object a child of the root svg element, as drawings from other programs come
  in_layer,  // every object inside one layer group (a titled g), as the editor saves them
};

// A drawing of `objects` everyday objects (rectangles, circles, ellipses,
// lines, polylines, short paths, texts and small groups, with fills, strokes,
// transforms and ids), about 100 bytes each.
std::string flat_drawing(std::size_t objects, Placement placement);

// Groups nested `depth` deep, each holding `per_level` small objects before
// the next group.
std::string deep_drawing(std::size_t depth, std::size_t per_level);

// One group with `objects` children, no blanks between them.
std::string wide_drawing(std::size_t objects);

// A drawing of about `bytes` bytes in the shape editors write: gradients in
// defs, layers of groups of long paths, shapes and texts with entities.
std::string mixed_drawing(std::size_t bytes);

}  // namespace bench
