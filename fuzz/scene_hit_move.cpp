// Any document: the hit index builds and answers, every top-level element can
// be moved and resized by rewriting geometry, and undo gives back the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/command_harness.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/hit/hit_index.h"
#include "scene/path/move_geometry.h"
#include "scene/path/resize_geometry.h"

// Builds a scene and a hit index from the text, compares indexed picks with a plain scan, then
// moves and scales the top-level elements inside an undo check. The index stays registered as an
// observer during the edits, so the later picks run on an index that has seen changes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  svgscene::Scene scene(svgscene::parse_document(text));
  svgscene::HitIndex index(scene);
  scene.addObserver(&index);

  svgscene::PickQuery q;
  q.level = 1;
  q.area = true;
  for (double p : {0.0, 5.0, 50.0}) {
    const auto a = index.pick({p, p}, q);
    if (!(a == index.pickByScan({p, p}, q))) __builtin_trap();
    (void)index.hitsAt({p, p}, q);
  }
  (void)index.queryRect({-1e6, -1e6, 1e6, 1e6}, 0, 0);

  // Ids are collected before the edits, so the loop inside the transaction does not walk a child
  // list while the tree is being changed.
  std::vector<std::uint64_t> ids;
  if (const svgscene::Node* svg = svgscene::root_svg(scene.root())) {
    for (const svgscene::Node& c : svg->children) {
      if (c.is_element()) ids.push_back(c.nid);
    }
  }
  fuzz::check_undo(scene, [&] {
    svgscene::Transaction tx(scene, "Move");
    svgscene::move_nodes_by_rewriting(scene.root(), tx, ids, 3, -4);
    for (std::uint64_t id : ids) (void)svgscene::scale_node(scene.root(), tx, id, -2, 0.5, 1, 1);
    tx.commit();
    (void)index.pick({5, 5}, q);
  });
  (void)index.pick({5, 5}, q);
  // The index is declared after the scene and so is destroyed first; it must be unregistered
  // before that.
  scene.removeObserver(&index);
  return 0;
}
