#pragma once
// The check the command fuzz targets share: a scene command either refuses,
// leaving the bytes as they were, or makes undo steps that bring the bytes
// back; it never leaves a transaction open. Any breach traps, so the fuzzer
// (and the replay of its corpus) stops on it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/structure/layers.h"

namespace fuzz {

// The fuzz input as text.
inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The document of a fuzz input as a scene; null for inputs above 32 KiB,
// which only repeat what smaller documents reach and make each run slow.
inline std::unique_ptr<svgscene::Scene> load_scene(const std::uint8_t* data, std::size_t size) {
  if (size > 32 * 1024) return nullptr;
  return std::make_unique<svgscene::Scene>(svgscene::parse_document(input_text(data, size)));
}

// Runs `command` on the scene, undoes what it recorded and checks the bytes,
// then redoes it so that the next command starts from its result.
template <class Fn>
void check_undo(svgscene::Scene& scene, Fn&& command) {
  const std::string before = svgscene::serialize_document(scene.document());
  const std::size_t steps = scene.history().size();
  command();
  if (scene.inTransaction()) __builtin_trap();
  if (scene.history().size() == steps) {
    if (svgscene::serialize_document(scene.document()) != before) __builtin_trap();
    return;
  }
  scene.undo();
  if (svgscene::serialize_document(scene.document()) != before) __builtin_trap();
  scene.redo();
}

// Identifies the layers of a freshly loaded scene as loading does (without an
// undo step) and returns the id generator the commands draw new ids from.
inline svgscene::IdGenerator prepare_layers(svgscene::Scene& scene) {
  auto ids = std::make_shared<svgscene::IdAllocator>(scene);
  svgscene::IdGenerator next = [ids] { return ids->next(); };
  svgscene::identify_layers(scene, next);
  scene.resetUndo();
  return next;
}

// The elements of the scene that `keep` accepts, in document order, at most
// `cap` of them.
template <class Keep>
std::vector<std::uint64_t> elements_where(const svgscene::Scene& scene, std::size_t cap, Keep&& keep) {
  std::vector<std::uint64_t> out;
  svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n, std::size_t) {
    if (n.is_element() && out.size() < cap && keep(n)) out.push_back(n.nid);
    return out.size() < cap;
  });
  return out;
}

// The first `cap` elements of the scene in document order.
inline std::vector<std::uint64_t> first_elements(const svgscene::Scene& scene, std::size_t cap = 64) {
  return elements_where(scene, cap, [](const svgscene::Node&) { return true; });
}

// The element children of every layer, in layer order, at most `cap` of them.
inline std::vector<std::uint64_t> layer_content(const svgscene::Scene& scene, std::size_t cap = 64) {
  std::vector<std::uint64_t> content;
  for (const svgscene::LayerInfo& l : svgscene::list_layers(scene))
    if (const svgscene::Node* n = svgscene::find_node(scene.root(), l.nid))
      for (const svgscene::Node& c : n->children)
        if (c.is_element() && content.size() < cap) content.push_back(c.nid);
  return content;
}

}  // namespace fuzz
