#pragma once
// A scene read from markup, with lookups by element id, for the geometry
// rewrite tests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/writer.h"
#include "scene/path/move_geometry.h"

namespace svgscene::rewrite_test {

class Doc {
 public:
  explicit Doc(std::string_view markup) : scene_(std::make_unique<Scene>(parse_document(markup))) {}

  Scene& scene() { return *scene_; }
  Node& root() { return scene_->root(); }

  // Node id of the element with this id attribute; fails the test when absent.
  std::uint64_t nid(std::string_view id) {
    const Node* n = find_element_by_id(scene_->root(), id);
    EXPECT_NE(n, nullptr) << "no element with id " << id;
    return n == nullptr ? 0 : n->nid;
  }

  std::optional<std::string> attr(std::string_view id, std::string_view name) {
    const Node* n = find_element_by_id(scene_->root(), id);
    if (n == nullptr) return std::nullopt;
    return find_attr_value(*n, name);
  }

  std::string text() const { return serialize_document(scene_->document()); }

 private:
  std::unique_ptr<Scene> scene_;
};

// Wraps content in an svg element.
inline std::string svg(std::string_view inner) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
         std::string(inner) + "</svg>";
}

}  // namespace svgscene::rewrite_test
