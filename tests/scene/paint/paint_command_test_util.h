#pragma once
// Shared checks for the paint command tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene::test {

// An attribute's value (by local name), or "<absent>" when the element has
// none, so that a missing attribute and an empty one read apart.
inline std::string attr(const Node& n, std::string_view name) {
  const auto v = find_attr_value(n, name);
  return v ? *v : std::string("<absent>");
}

inline std::string attr(const Scene& s, std::string_view id, std::string_view name) {
  return attr(node_of(s, id), name);
}

// Runs a command that should make exactly one undo step labelled `label`,
// then checks that undo gives back the original bytes and redo the edited
// ones. Returns the edited text.
template <class Fn>
std::string run_undoable(Scene& s, const std::string& label, Fn&& command) {
  const std::string before = text_of(s);
  const auto cursor = s.undoCursor();
  command();
  const std::string after = text_of(s);
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(s.undoCursor(), cursor + 1);
  EXPECT_EQ(s.undoLabel(), label);
  EXPECT_NE(after, before);
  s.undo();
  EXPECT_EQ(text_of(s), before) << "undo must restore the original bytes";
  s.redo();
  EXPECT_EQ(text_of(s), after) << "redo must restore the edited bytes";
  return after;
}

// Runs a command that should change nothing and leave no step.
template <class Fn>
void run_unchanged(Scene& s, Fn&& command) {
  const std::string before = text_of(s);
  const auto cursor = s.undoCursor();
  const auto size = s.history().size();
  command();
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(text_of(s), before);
  EXPECT_EQ(s.undoCursor(), cursor);
  EXPECT_EQ(s.history().size(), size);
}

inline std::vector<const Node*> elements_of(const Scene& s, ElementKind kind) {
  std::vector<const Node*> out;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (n.is_element() && n.tag == kind) out.push_back(&n);
    return true;
  });
  return out;
}

}  // namespace svgscene::test
