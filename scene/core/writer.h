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
// Bytes append_attr_text appends.
std::size_t attr_text_size(const Attr& attr);
// attr_text_size without the bytes escapes add: exact for a value with
// nothing to escape, and found without reading the value.
std::size_t attr_text_size_hint(const Attr& attr);
// The attribute rebuilt from its fields with `value` in place of its own,
// written as it stands: `value` holds no '&', '<', '"' or '\''.
void append_attr_text_unescaped(const Attr& attr, std::string_view value, std::string& out);
// Bytes append_attr_text_unescaped appends.
std::size_t attr_text_size_unescaped(const Attr& attr, std::string_view value);
// append_attr_text_unescaped in two parts, before the value (lead, name,
// "=" and the opening quote) and after it (the closing quote), for a value
// written in place between them.
void append_attr_open(const Attr& attr, std::string& out);
void append_attr_close(const Attr& attr, std::string& out);

// Exact number of bytes write_node would append.
std::size_t serialized_size(const Node& node);

// write_node with every attribute written by `attr_out(attribute, out)`,
// which appends the attribute's text, other text in its place, or nothing,
// and sized by `attr_size(attribute)`, the bytes attr_out will append or
// a close lower bound (attr_text_size_hint): the output is reserved once,
// with a little room for escapes. Both see the attributes in document order.
using AttrSize = std::function<std::size_t(const Attr&)>;
using AttrOut = std::function<void(const Attr&, std::string&)>;
void write_node_with(const Node& node, std::string& out, const AttrSize& attr_size, const AttrOut& attr_out);

}  // namespace svgscene
