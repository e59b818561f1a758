#pragma once
// Helpers for the structure command tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/support/test_support.h"
#include "util/concat.h"

namespace svgscene::test {

inline std::string fixture(std::string_view name) {
  return tavelle::test::read_bytes(tavelle::test::data_path(std::string("scene/structure/") + std::string(name)));
}

inline std::vector<std::string> layer_names(const Scene& s) {
  std::vector<std::string> out;
  for (const LayerInfo& l : list_layers(s)) out.push_back(l.name);
  return out;
}

// The node ids of the elements with these `id`s, in the order given.
inline std::vector<std::uint64_t> nids(const Scene& s, std::initializer_list<const char*> ids) {
  std::vector<std::uint64_t> out;
  for (const char* id : ids) out.push_back(nid_of(s, id));
  return out;
}

// The `id`s of the element children of the node with id `parent_id` (the
// root svg when empty), in child order; elements without an id show as
// their local name in brackets.
inline std::vector<std::string> child_ids(const Scene& s, std::string_view parent_id = {}) {
  const Node* parent = parent_id.empty() ? scene_svg_root(s) : &node_of(s, parent_id);
  std::vector<std::string> out;
  for (const Node& c : parent->children) {
    if (!c.is_element()) continue;
    const auto& id = get_attr(c, "id");
    out.push_back(id.empty() ? kb::concat("[", local_name(c.name), "]") : id.str());
  }
  return out;
}

}  // namespace svgscene::test
