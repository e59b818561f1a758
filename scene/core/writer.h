#pragma once
// Writes a node tree back to SVG text.
//
// The writer has no formatting of its own: it concatenates the pieces the
// reader stored, so an unedited tree comes out byte for byte as it was read and
// an edit shows up only where a piece changed. Only dirty attributes are
// rebuilt from their fields. The walk is iterative, so any depth is safe.
#include <functional>
#include <string>
#include <string_view>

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
// The attribute rebuilt from its fields with `value` in place of its own.
void append_attr_text(const Attr& attr, std::string_view value, std::string& out);
// Bytes the two append_attr_text forms append.
std::size_t attr_text_size(const Attr& attr);
std::size_t attr_text_size(const Attr& attr, std::string_view value);

// Exact number of bytes write_node would append.
std::size_t serialized_size(const Node& node);

// write_node with every attribute written by `attr_out(attribute, out)`,
// which appends the attribute's text, other text in its place, or nothing,
// and sized by `attr_size(attribute)`, the bytes attr_out will append, so
// the output grows once. Both see the attributes in document order.
using AttrSize = std::function<std::size_t(const Attr&)>;
using AttrOut = std::function<void(const Attr&, std::string&)>;
void write_node_with(const Node& node, std::string& out, const AttrSize& attr_size, const AttrOut& attr_out);

}  // namespace svgscene
