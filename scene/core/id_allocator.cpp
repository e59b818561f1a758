#include "scene/core/id_allocator.h"

#include <charconv>

namespace svgscene {

namespace {

const Node* svg_element(const Node& root) {
  if (root.is_element() && root.tag == ElementKind::svg) return &root;
  for (const Node& c : root.children)
    if (c.is_element() && c.tag == ElementKind::svg) return &c;
  return nullptr;
}

}  // namespace

IdAllocator::IdAllocator(const Node& root) : prefix_("svg_") {
  if (const Node* svg = svg_element(root)) {
    const std::string& nonce = get_attr(*svg, "nonce");
    if (!nonce.empty()) prefix_ += nonce + "_";
  }
  walk_preorder(root, [&](const Node& n, std::size_t) {
    for (const Attr& a : n.attrs)
      if (!a.value.empty() && local_name(a.name) == "id") used_.insert(a.value);
    return true;
  });
}

std::string IdAllocator::next() {
  std::string id;
  do {
    ++counter_;
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, counter_);
    (void)ec;
    id = prefix_;
    id.append(buf, end);
  } while (used_.count(id));
  used_.insert(id);
  return id;
}

}  // namespace svgscene
