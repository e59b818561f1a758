/*
 * Makes new element ids by counting upward past the numbers that existing ids already use. A
 * constructor first settles the prefix from the svg element's nonce, then walks the tree once and
 * reduces each matching id to an integer in used_. next() and isUsed() both work from that set,
 * and next() adds to it.
 */
#include "scene/core/id_allocator.h"

#include <charconv>

#include "scene/core/scene.h"

namespace svgscene {

namespace {

// Accepts the root itself or one of its direct children; an svg element nested deeper is not
// found.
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
  // The prefix has to be set before the walk, because number_of() matches ids against it.
  prefix_ = prefix_for(svg);
  note_ids_under(scene.root());
}

IdAllocator::IdAllocator(const Node& root) : prefix_(prefix_for(svg_element(root))) { note_ids_under(root); }

void IdAllocator::note_ids_under(const Node& root) {
  walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element())
      if (const auto v = number_of(get_attr(n, "id"))) used_.insert(*v);
    return true;
  });
}

std::optional<std::int64_t> IdAllocator::number_of(std::string_view id) const {
  // Requiring more than the prefix also guarantees that digits.front() below has a character to
  // read.
  if (id.size() <= prefix_.size() || id.substr(0, prefix_.size()) != prefix_) return std::nullopt;
  const std::string_view digits = id.substr(prefix_.size());
  // With prefix "svg_", "svg_7" gives 7 while "svg_07" and "svg_-7" give nothing: next() never
  // writes those forms, so they cannot collide.
  if (digits.front() < '1' || digits.front() > '9') return std::nullopt;
  std::int64_t v = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Rejects trailing text such as "svg_7a" and numbers too large for 64 bits.
  if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

bool IdAllocator::isUsed(std::string_view id) const {
  const auto v = number_of(id);
  return v && used_.count(*v) != 0;
}

std::string IdAllocator::next() {
  // With 1, 2 and 4 in use, the first call yields 3 and the second 5. The counter never moves
  // back, so a later call resumes where the last one ended.
  do ++counter_;
  while (used_.count(counter_) != 0);
  used_.insert(counter_);
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, counter_);
  std::string id = prefix_;
  id.append(buf, res.ptr);
  return id;
}

std::string fresh_element_id(const Scene& scene) {
  IdAllocator ids(scene);
  return ids.next();
}

}  // namespace svgscene
