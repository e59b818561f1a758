#pragma once
// The outlines of a text element as path data, each piece with the text
// node whose characters produced it (Create Outlines replaces text by them).
#include <string>
#include <vector>

#include "scene/core/node.h"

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

}  // namespace svgscene
