#pragma once
// Writes a node tree back to SVG text.
//
// The writer has no formatting of its own: it concatenates the pieces the
// reader stored, so an unedited tree comes out byte for byte as it was read and
// an edit shows up only where a piece changed. Only dirty attributes are
// rebuilt from their fields. The walk is iterative, so any depth is safe.
#include <string>

#include "scene/core/node.h"

namespace svgscene {

std::string serialize_node(const Node& node);
std::string serialize_document(const Document& doc);
// Appends the text of `node` and its subtree to `out`.
void write_node(const Node& node, std::string& out);

// The output text of one attribute: `raw` when clean; otherwise rebuilt from
// lead, name and value, the value escaped for its quote character.
std::string attr_text(const Attr& attr);
void append_attr_text(const Attr& attr, std::string& out);

// Exact number of bytes write_node would append.
std::size_t serialized_size(const Node& node);

}  // namespace svgscene
