// Any document: compound paths, clipping masks, align and distribute and the
// guide commands either refuse or make one step that undoes to the bytes
// before it; splitting arbitrary path text never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/structure/align.h"
#include "scene/structure/clipping_mask.h"
#include "scene/structure/compound_path.h"
#include "scene/structure/guides.h"
#include "scene/structure/layers.h"

using namespace svgscene;

// Runs structure commands one after another on a single loaded scene, each wrapped in
// fuzz::check_undo. Because check_undo redoes a recorded step once its undo has been checked, a
// command starts from what the earlier ones left. The ids in content are gathered once, before the
// first command, and are not refreshed between commands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto loaded = fuzz::load_scene(data, size);
  if (!loaded) return 0;
  (void)split_subpaths(fuzz::input_text(data, size));
  Scene& scene = *loaded;
  const IdGenerator next = fuzz::prepare_layers(scene);
  const std::vector<std::uint64_t> content = fuzz::layer_content(scene);

  // The argument after code is code % 4, so the six codes run with 0, 1, 2, 3, 0 and 1.
  for (int code = 0; code < 6; ++code)
    fuzz::check_undo(scene, [&] { align_nodes(scene, content, code, code % 4, 0, 0, 100, 100); });
  for (int type = 0; type < 9; ++type) fuzz::check_undo(scene, [&] { distribute_nodes(scene, content, type); });
  fuzz::check_undo(scene, [&] { create_guide(scene, "h", next, 10, 100, 100); });
  fuzz::check_undo(scene, [&] { make_guides(scene, content, next, 100, 100); });
  fuzz::check_undo(scene, [&] { guide_clear(scene); });
  for (std::uint64_t nid : content) fuzz::check_undo(scene, [&] { (void)release_compound_path(scene, nid, next); });
  // next() is called inside the lambda, so the id is drawn after check_undo has serialized the
  // starting bytes, even when the command then refuses.
  fuzz::check_undo(scene, [&] { (void)make_compound_path(scene, content, next()); });
  for (std::uint64_t nid : content) fuzz::check_undo(scene, [&] { (void)release_clip_mask(scene, nid, next); });
  fuzz::check_undo(scene, [&] { (void)make_clip_mask(scene, content, next(), next()); });
  for (const Node& c : scene.root().children)
    if (c.is_element()) fuzz::check_undo(scene, [&] { (void)release_clip_mask(scene, c.nid, next); });
  return 0;
}
