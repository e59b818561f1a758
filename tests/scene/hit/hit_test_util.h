/*
 * Markup is parsed into a scene that the Doc object owns, and tests then name elements by their id
 * attribute to get the node or its nid. Lookups walk the live tree on every call, so they reflect
 * edits made since the document was read. The PrintTo overloads are found by GoogleTest when an
 * assertion on a pick result or a rectangle fails.
 */
#pragma once
// Scenes read from markup or fixtures, with lookups by element id, for the
// hit index tests.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "scene/hit/hit_index.h"
#include "tests/support/test_support.h"

namespace svgscene {

// Readable failure messages.
inline void PrintTo(const PickResult& r, std::ostream* os) {
  *os << "{id " << r.id << ", nid " << r.nid << ", " << hit_kind_name(r.kind) << "}";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.xmin << ", " << r.ymin << ", " << r.xmax << ", " << r.ymax << ")";
}

}  // namespace svgscene

namespace svgscene::hit_test {

// The walk stops at the first match in document order, so a duplicated id yields its earliest
// element; the result is null when no element carries the id.
inline const Node* element_with_id(const Node& root, std::string_view id) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node*) {
    if (n.is_element()) {
      const Attr* a = find_attr(n, "id");
      if (a != nullptr && a->value == id) {
        found = &n;
        return Visit::stop;
      }
    }
    return Visit::descend;
  });
  return found;
}

class Doc {
 public:
  explicit Doc(std::string_view markup) : scene_(std::make_unique<Scene>(parse_document(markup))) {}
  static Doc fixture(std::string_view name) {
    return Doc(tavelle::test::read_bytes(tavelle::test::data_path("scene/hit/" + std::string(name))));
  }

  Scene& scene() { return *scene_; }
  const Node& root() const { return scene_->root(); }

  // An unknown id records a failure without ending the test, then falls back to the root so that
  // callers still get a valid reference.
  const Node& el(std::string_view id) const {
    const Node* n = element_with_id(scene_->root(), id);
    EXPECT_NE(n, nullptr) << "no element with id " << id;
    return n != nullptr ? *n : scene_->root();
  }
  std::uint64_t nid(std::string_view id) const { return el(id).nid; }

 private:
  std::unique_ptr<Scene> scene_;
};

inline std::string svg(std::string_view inner) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
         std::string(inner) + "</svg>";
}

}  // namespace svgscene::hit_test
