#include "scene/core/id_allocator.h"

#include <charconv>

#include "scene/core/scene.h"

namespace svgscene {

namespace {

const Node* svg_element(const Node& root) {
  if (root.is_element() && root.tag == ElementKind::svg) return &root;
  for (const Node& c : root.children)
    if (c.is_element() && c.tag == ElementKind::svg) return &c;
  return nullptr;
}

std::string prefix_for(const Node* svg) {
  std::string prefix = "svg_";
  if (svg != nullptr) {
    const auto& nonce = get_attr(*svg, "nonce");
    if (!nonce.empty()) prefix += nonce + "_";
  }
  return prefix;
}

}  // namespace

void collect_element_ids(const Node& root, std::unordered_set<std::string>& ids) {
  walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element()) {
      const auto& id = get_attr(n, "id");
      if (!id.empty()) ids.insert(id);
    }
    return true;
  });
}

IdAllocator::IdAllocator(const Scene& scene) {
  // The root svg element is looked for among the top-level nodes only.
  const Node* svg = nullptr;
  for (const Node& c : scene.root().children)
    if (c.is_element() && c.tag == ElementKind::svg) {
      svg = &c;
      break;
    }
  prefix_ = prefix_for(svg);
  collect_element_ids(scene.root(), used_);
}

IdAllocator::IdAllocator(const Node& root) : prefix_(prefix_for(svg_element(root))) {
  collect_element_ids(root, used_);
}

std::string IdAllocator::next() {
  std::string id;
  do {
    ++counter_;
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, counter_);
    id = prefix_;
    id.append(buf, res.ptr);
  } while (used_.count(id));
  used_.insert(id);
  return id;
}

std::string fresh_element_id(const Scene& scene) {
  IdAllocator ids(scene);
  return ids.next();
}

}  // namespace svgscene
