// Any document: reading every element's gradient never fails, and every
// gradient and pattern command either refuses or makes one step that undoes
// to the bytes before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/paint/gradient_commands.h"
#include "scene/paint/gradient_defs.h"
#include "scene/paint/gradient_tool.h"
#include "scene/paint/pattern_commands.h"
#include "scene/paint/stop_color.h"

using namespace svgscene;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Scene scene(parse_document(text));

  std::vector<std::uint64_t> elements;
  std::vector<std::uint64_t> gradients;
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    if (!n.is_element()) return true;
    if (elements.size() < 64) elements.push_back(n.nid);
    if ((n.tag == ElementKind::linearGradient || n.tag == ElementKind::radialGradient) && gradients.size() < 8)
      gradients.push_back(n.nid);
    return true;
  });
  for (const std::uint64_t nid : elements) {
    (void)get_gradient(scene.root(), nid, PaintTarget::fill);
    (void)get_gradient(scene.root(), nid, PaintTarget::stroke);
  }

  GradientSpec spec;
  spec.kind = static_cast<GradientKind>(size % 4);
  spec.angle = static_cast<double>(size % 360);
  spec.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 0.5}};
  fuzz::check_undo(scene, [&] { set_gradient(scene, elements, PaintTarget::fill, spec, fresh_element_id(scene)); });
  {
    // Setting while previewing: the preview goes first, so undo returns to
    // the bytes from before the preview.
    const std::string plain = serialize_document(scene.document());
    const std::size_t steps = scene.history().size();
    GradientPreview preview(scene);
    preview.show(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    spec.angle += 45;
    preview.show(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    preview.set_gradient(elements, PaintTarget::stroke, spec, fresh_element_id(scene));
    if (preview.isOpen() || scene.inTransaction()) __builtin_trap();
    if (scene.history().size() != steps) {
      scene.undo();
      if (serialize_document(scene.document()) != plain) __builtin_trap();
      scene.redo();
    } else if (serialize_document(scene.document()) != plain) {
      __builtin_trap();
    }
  }
  fuzz::check_undo(scene, [&] { set_gradient_stop_color(scene, elements, PaintTarget::fill, 1, "00ff00"); });
  fuzz::check_undo(scene, [&] { set_gradient_stop_color(scene, elements, PaintTarget::stroke, -3, "#abc"); });
  TileSpec tile;
  tile.kind = static_cast<TileKind>(size % 8);
  tile.href = "data:,";
  tile.image_width = tile.image_height = 4;
  fuzz::check_undo(scene, [&] {
    set_pattern_tile(scene, elements, PaintTarget::fill, tile, "", fresh_element_id(scene), {"se:fill-swatch"}, 0, 0);
  });
  if (!elements.empty())
    fuzz::check_undo(scene, [&] {
      gradient_tool_apply(scene, elements.back(), PaintTarget::fill, "#123", fresh_element_id(scene), 0, 0, 1, 1);
    });
  fuzz::check_undo(scene, [&] {
    gradient_tool_apply_multi(scene, elements, PaintTarget::stroke, "", fresh_element_id(scene), 0, 0, 10, 10);
  });
  GradientEdit edit;
  edit.r = 0.25;
  edit.x2 = 2.0 / 3;
  edit.clear_transform = true;
  for (const std::uint64_t g : gradients) fuzz::check_undo(scene, [&] { gradient_tool_edit(scene, g, edit); });
  return 0;
}
