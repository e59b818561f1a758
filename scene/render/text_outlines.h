#pragma once
// The outlines of a text element as path data, each piece with the text
// node whose characters produced it (Create Outlines replaces text by them).
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/path_data.h"

namespace svgscene {

struct OutlinePiece {
  const Node* source = nullptr;  // the text node of the piece's characters, or null
  std::string d;                 // path data in the text element's user space
  std::string fill;              // "#rrggbb" of a colour-font layer, else empty
  std::string opacity;           // that layer's opacity, else empty
};

// The outline pieces of `text` (a text element below the svg root found
// under `root`, the document node). Empty for anything but an element, for
// an invisible text, an unresolved textPath reference, a path of zero length
// or without usable fonts. One text engine serves every call of the process.
std::vector<OutlinePiece> text_outline_pieces(const Node& root, const Node& text);

struct Ctx;
struct ComputedStyle;

// The glyph outlines of `text` as one path in its user space, laid out with
// `text_style` (its computed style) in the context of a drawing pass (fonts
// from the pass's text engine, references through its id index); the pass
// counts nothing for it. Empty when the text is invisible or draws no glyph.
// A text inside a clip path clips by these outlines.
PathData text_glyph_outline(Ctx& ctx, const Node& text, const ComputedStyle& text_style);

}  // namespace svgscene
