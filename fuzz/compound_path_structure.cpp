// Any document: compound paths, clipping masks, align and distribute and the
// guide commands either refuse or make one step that undoes to the bytes
// before it; splitting arbitrary path text never fails.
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
#include "scene/structure/align.h"
#include "scene/structure/clipping_mask.h"
#include "scene/structure/compound_path.h"
#include "scene/structure/guides.h"
#include "scene/structure/layers.h"

namespace {

using namespace svgscene;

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
  (void)split_subpaths(text);

  Scene scene(parse_document(text));
  auto ids = std::make_shared<IdAllocator>(scene);
  const IdGenerator next = [ids] { return ids->next(); };
  identify_layers(scene, next);
  scene.resetUndo();

  std::vector<std::uint64_t> content;
  for (const LayerInfo& l : list_layers(scene))
    if (const Node* n = find_node(scene.root(), l.nid))
      for (const Node& c : n->children)
        if (c.is_element()) content.push_back(c.nid);
  if (content.size() > 64) content.resize(64);

  for (int code = 0; code < 6; ++code)
    check(scene, [&] { align_nodes(scene, content, code, code % 4, 0, 0, 100, 100); });
  for (int type = 0; type < 9; ++type) check(scene, [&] { distribute_nodes(scene, content, type); });
  check(scene, [&] { create_guide(scene, "h", next, 10, 100, 100); });
  check(scene, [&] { make_guides(scene, content, next, 100, 100); });
  check(scene, [&] { guide_clear(scene); });
  for (std::uint64_t nid : content) check(scene, [&] { release_compound_path(scene, nid, next); });
  check(scene, [&] { make_compound_path(scene, content, ids->next()); });
  for (std::uint64_t nid : content) check(scene, [&] { release_clip_mask(scene, nid, next); });
  check(scene, [&] { make_clip_mask(scene, content, ids->next(), ids->next()); });
  for (const Node& c : scene.root().children)
    if (c.is_element()) check(scene, [&] { release_clip_mask(scene, c.nid, next); });
  return 0;
}
