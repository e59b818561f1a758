// Fuzz target for the SVG reader and writer.
//
// Reading never fails, so the checks are on the result: writing the tree back
// must give the input, except for the bytes the reader drops inside start tags
// by design ("/" between attributes with the blanks before it, a stray "=" or
// quoted ">" where a name should start). So the output must be the input with
// only such bytes removed. A deep copy of the tree must write the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace {

bool droppable(char c) {
  return c == '/' || c == '=' || c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Greedy subsequence match; skipping only droppable bytes. Greedy is exact
// here: a byte that could not be dropped is never matched early.
bool is_input_less_droppable_bytes(std::string_view in, std::string_view out) {
  std::size_t i = 0;
  for (const char c : out) {
    while (i < in.size() && in[i] != c) {
      if (!droppable(in[i])) return false;
      ++i;
    }
    if (i == in.size()) return false;
    ++i;
  }
  for (; i < in.size(); ++i)
    if (!droppable(in[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const svgscene::Document doc = svgscene::parse_document(in);
  const std::string out = svgscene::serialize_document(doc);
  if (!is_input_less_droppable_bytes(in, out)) std::abort();
  // Without a start tag that could drop anything the text comes back whole.
  if (in.find('<') == std::string_view::npos && out != in) std::abort();
  if (svgscene::serialized_size(doc.root) != out.size()) std::abort();

  const svgscene::Node copy = doc.root;
  if (svgscene::serialize_node(copy) != out) std::abort();
  std::size_t elements = 0;
  svgscene::walk_preorder(copy, [&](const svgscene::Node& n, std::size_t) {
    if (n.kind == svgscene::NodeKind::element) {
      ++elements;
      (void)svgscene::href(n);
      (void)svgscene::attr_number(n, "width", 0);
      if (n.tag != svgscene::element_kind(n.name)) std::abort();
    }
    return true;
  });
  if (elements != doc.counts.elements) std::abort();
  return 0;
}
