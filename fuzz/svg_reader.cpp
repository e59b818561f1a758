// Fuzz target for the SVG reader and writer.
//
// Reading never fails, so the checks are on the result: writing the tree back
// must give the input byte for byte, and so must a deep copy of the tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const svgscene::Document doc = svgscene::parse_document(in);
  const std::string out = svgscene::serialize_document(doc);
  if (out != in) std::abort();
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
