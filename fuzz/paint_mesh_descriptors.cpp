// Any document: paint descriptors, mesh previews and the mesh commands read
// whatever gradients, patterns and meshes it holds without crashing, loops in
// href chains end, and every mesh command either refuses or makes one step
// that undoes to the bytes before it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/paint/mesh_commands.h"
#include "scene/paint/mesh_previews.h"
#include "scene/paint/paint_descriptor.h"

using namespace svgscene;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto loaded = fuzz::load_scene(data, size);
  if (!loaded) return 0;
  Scene& scene = *loaded;

  const std::vector<std::uint64_t> elements = fuzz::first_elements(scene);

  for (std::uint64_t nid : elements) {
    std::ostringstream out;
    write_paint_descriptors(out, scene.root(), *find_node(scene.root(), nid), false, false);
    (void)get_mesh(scene, {nid}, PaintTarget::fill);
    (void)get_mesh(scene, {nid}, PaintTarget::stroke);
  }
  (void)mesh_previews_json(scene.root(), [](const Node& mesh, const Rect& box) {
    return mesh_preview_image(mesh, box, 16);
  });

  if (!elements.empty()) {
    const std::vector<std::uint64_t> first = {elements.back()};
    fuzz::check_undo(scene, [&] { set_mesh_corner(scene, first, PaintTarget::fill, 1, 1, "rgb(1,2,3)", 0.5, true); });
    fuzz::check_undo(scene, [&] {
      MeshParams p;
      p.rows = 2;
      p.cols = 3;
      (void)apply_mesh(scene, first, PaintTarget::stroke, p, "fuzz_mesh");
    });
    fuzz::check_undo(scene, [&] { set_mesh_corner(scene, first, PaintTarget::stroke, 2, 3, "#ABC", 2, true); });
  }
  return 0;
}
