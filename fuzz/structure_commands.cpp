// Any document: loading identifies its layers, and every layer, stacking and
// group command either refuses or makes one step that undoes to the bytes
// before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/structure/group.h"
#include "scene/structure/layer_commands.h"
#include "scene/structure/layers.h"
#include "scene/structure/stacking.h"

using namespace svgscene;

// Loads a scene, prepares its layers, then runs stacking, group and layer commands one after
// another on the same scene, each in its own undo check. The layer and content ids are gathered
// once at the start and passed to the later commands without being refreshed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto loaded = fuzz::load_scene(data, size);
  if (!loaded) return 0;
  Scene& scene = *loaded;
  fuzz::prepare_layers(scene);

  // Listed after prepare_layers, so the ids describe the prepared scene.
  std::vector<std::uint64_t> layers;
  for (const LayerInfo& l : list_layers(scene)) layers.push_back(l.nid);
  const std::vector<std::uint64_t> content = fuzz::layer_content(scene);

  fuzz::check_undo(scene, [&] { move_up(scene, content); });
  fuzz::check_undo(scene, [&] { reorder_steps(scene, content, false, 3); });
  fuzz::check_undo(scene, [&] { send_to_back(scene, content); });
  fuzz::check_undo(scene, [&] { move_to_top(scene, content); });
  // These commands need an existing layer: front() and back() are undefined on an empty vector,
  // and size() - 1 would wrap round to the largest value. With three layers, move_layer gets
  // target 2.
  if (!layers.empty()) {
    fuzz::check_undo(scene, [&] { (void)group_selection(scene, content, layers.back(), fresh_element_id(scene)); });
    fuzz::check_undo(scene, [&] { (void)ungroup_selection(scene, content); });
    fuzz::check_undo(scene, [&] { rename_layer(scene, layers.front(), "a & <b>"); });
    fuzz::check_undo(scene, [&] { set_layer_options(scene, layers.front(), "x", "#000000", false, true); });
    fuzz::check_undo(scene, [&] { move_layer(scene, layers.front(), layers.size() - 1); });
    fuzz::check_undo(scene, [&] { duplicate_layer(scene, layers.back(), "copy", {"k1", "k2", "k3"}); });
    fuzz::check_undo(scene, [&] { merge_layer_down(scene, layers.back()); });
  }
  fuzz::check_undo(scene, [&] { create_layer(scene, "Layer 1"); });
  fuzz::check_undo(scene, [&] { reverse_layers(scene); });
  fuzz::check_undo(scene, [&] { merge_all_layers(scene); });
  // Runs last, with its own empty check because it also takes front().
  if (!layers.empty()) fuzz::check_undo(scene, [&] { delete_layer(scene, layers.front()); });
  return 0;
}
