// Any document: reading every element's gradient never fails, and every
// gradient and pattern command either refuses or makes one step that undoes
// to the bytes before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/paint/gradient_commands.h"
#include "scene/paint/gradient_defs.h"
#include "scene/paint/gradient_tool.h"
#include "scene/paint/pattern_commands.h"
#include "scene/paint/stop_color.h"

using namespace svgscene;

// Loads a scene from the input and reads the fill and stroke gradient of the elements picked from
// it. Then runs gradient, preview, tile and gradient tool commands one after another, each inside
// check_undo, which holds it to the undo rule. All of them work on the same scene, with element
// and gradient ids gathered before the first command runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto loaded = fuzz::load_scene(data, size);
  if (!loaded) return 0;
  Scene& scene = *loaded;

  const std::vector<std::uint64_t> elements = fuzz::first_elements(scene);
  const std::vector<std::uint64_t> gradients = fuzz::elements_where(scene, 8, [](const Node& n) {
    return n.tag == ElementKind::linearGradient || n.tag == ElementKind::radialGradient;
  });
  for (const std::uint64_t nid : elements) {
    (void)get_gradient(scene.root(), nid, PaintTarget::fill);
    (void)get_gradient(scene.root(), nid, PaintTarget::stroke);
  }

  GradientSpec spec;
  // The input's length alone picks the kind and angle, so a length of 725 gives kind 1 and angle
  // 5.
  spec.kind = static_cast<GradientKind>(size % 4);
  spec.angle = static_cast<double>(size % 360);
  spec.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 0.5}};
  fuzz::check_undo(scene, [&] { (void)set_gradient(scene, elements, PaintTarget::fill, spec, fresh_element_id(scene)); });
  // Setting while previewing: the preview goes first, so undo returns to the
  // bytes from before the preview.
  fuzz::check_undo(scene, [&] {
    // The three calls share one undo check because they must count as one step. Each asks for its
    // own fresh id when it runs.
    GradientPreview preview(scene);
    (void)preview.show(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    // The new angle makes the second show differ from the first, so it has to replace a preview
    // already on the canvas.
    spec.angle += 45;
    (void)preview.show(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    (void)preview.set_gradient(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    // Setting must also end the preview, since one left open would keep its temporary change in
    // the scene.
    if (preview.isOpen()) __builtin_trap();
  });
  fuzz::check_undo(scene, [&] { set_gradient_stop_color(scene, elements, PaintTarget::fill, 1, "00ff00"); });
  // A negative stop index must be handled without a crash, as must the colour without a leading #
  // above.
  fuzz::check_undo(scene, [&] { set_gradient_stop_color(scene, elements, PaintTarget::stroke, -3, "#abc"); });
  TileSpec tile;
  tile.kind = static_cast<TileKind>(size % 8);
  tile.href = "data:,";
  tile.image_width = tile.image_height = 4;
  fuzz::check_undo(scene, [&] {
    (void)set_pattern_tile(scene, elements, PaintTarget::fill, tile, "", fresh_element_id(scene), {"se:fill-swatch"}, 0, 0);
  });
  // back() on an empty vector is undefined, so a scene that yields no elements skips this command.
  if (!elements.empty())
    fuzz::check_undo(scene, [&] {
      (void)gradient_tool_apply(scene, elements.back(), PaintTarget::fill, "#123", fresh_element_id(scene), 0, 0, 1, 1);
    });
  fuzz::check_undo(scene, [&] {
    (void)gradient_tool_apply_multi(scene, elements, PaintTarget::stroke, "", fresh_element_id(scene), 0, 0, 10, 10);
  });
  GradientEdit edit;
  edit.r = 0.25;
  edit.x2 = 2.0 / 3;
  edit.clear_transform = true;
  for (const std::uint64_t g : gradients) fuzz::check_undo(scene, [&] { gradient_tool_edit(scene, g, edit); });
  return 0;
}
