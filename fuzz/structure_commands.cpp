// Any document: loading identifies its layers, and every layer, stacking and
// group command either refuses or makes one step that undoes to the bytes
// before it.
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
#include "scene/structure/group.h"
#include "scene/structure/layer_commands.h"
#include "scene/structure/layers.h"
#include "scene/structure/stacking.h"

namespace {

using namespace svgscene;

// Runs one command and checks its undo.
template <class Fn>
void check(Scene& scene, Fn&& fn) {
  const std::string before = serialize_document(scene.document());
  const std::size_t steps = scene.history().size();
  fn();
  if (scene.history().size() == steps) {
    if (serialize_document(scene.document()) != before) __builtin_trap();
    return;
  }
  scene.undo();
  if (serialize_document(scene.document()) != before) __builtin_trap();
  scene.redo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Scene scene(parse_document(text));
  auto ids = std::make_shared<IdAllocator>(scene);
  identify_layers(scene, [ids] { return ids->next(); });
  scene.resetUndo();

  std::vector<std::uint64_t> layers;
  for (const LayerInfo& l : list_layers(scene)) layers.push_back(l.nid);
  std::vector<std::uint64_t> content;
  for (std::uint64_t l : layers)
    if (const Node* n = find_node(scene.root(), l))
      for (const Node& c : n->children)
        if (c.is_element()) content.push_back(c.nid);
  if (content.size() > 64) content.resize(64);

  check(scene, [&] { move_up(scene, content); });
  check(scene, [&] { reorder_steps(scene, content, false, 3); });
  check(scene, [&] { send_to_back(scene, content); });
  check(scene, [&] { move_to_top(scene, content); });
  if (!layers.empty()) {
    check(scene, [&] { group_selection(scene, content, layers.back(), fresh_element_id(scene)); });
    check(scene, [&] { ungroup_selection(scene, content); });
    check(scene, [&] { rename_layer(scene, layers.front(), "a & <b>"); });
    check(scene, [&] { set_layer_options(scene, layers.front(), "x", "#000000", false, true); });
    check(scene, [&] { move_layer(scene, layers.front(), layers.size() - 1); });
    check(scene, [&] { duplicate_layer(scene, layers.back(), "copy", {"k1", "k2", "k3"}); });
    check(scene, [&] { merge_layer_down(scene, layers.back()); });
  }
  check(scene, [&] { create_layer(scene, "Layer 1"); });
  check(scene, [&] { reverse_layers(scene); });
  check(scene, [&] { merge_all_layers(scene); });
  if (!layers.empty()) check(scene, [&] { delete_layer(scene, layers.front()); });
  return 0;
}
