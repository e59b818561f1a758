#pragma once
// Helpers for the path-effect command tests.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene::test {

inline std::vector<std::uint64_t> ids_of(const Scene& s, std::initializer_list<const char*> ids) {
  std::vector<std::uint64_t> out;
  for (const char* id : ids) out.push_back(nid_of(s, id));
  return out;
}

// An id generator over a fresh allocator of the scene (kept alive by the
// returned function).
inline std::function<std::string()> id_gen(const Scene& s) {
  auto alloc = std::make_shared<IdAllocator>(s);
  return [alloc] { return alloc->next(); };
}

// The parsed `d` of the node with that nid.
inline PathData d_of(const Scene& s, std::uint64_t nid) {
  const Node* n = find_node(s.root(), nid);
  return n ? parse_path_data(get_attr(*n, "d")) : PathData{};
}

inline std::string letters(const PathData& p) {
  std::string out;
  for (const PathSeg& s : p.segs) out += "MLQCAZ"[static_cast<int>(s.type)];
  return out;
}

}  // namespace svgscene::test
