// Conversion and outline operations of the master model: shapes to paths,
// transforms baked into geometry, drop shadows expanded, transparency
// flattened, strokes outlined, offset paths, Expand and text outlines, with
// the capability queries the menus ask. Each runs one path, structure or
// text command that labels and ends its own transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/effects/brush_expand.h"
#include "scene/path/convert_to_path.h"
#include "scene/path/expand_shapes.h"
#include "scene/path/offset_path.h"
#include "scene/path/outline_stroke.h"
#include "scene/path/reset_bounding_box.h"
#include "scene/path/stroke_queries.h"
#include "scene/structure/expand_appearance.h"
#include "scene/structure/flatten_transparency.h"
#include "scene/structure/create_outlines.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::IdGenerator;
using svgscene::Node;
using svgscene::Scene;

Keys NorvSkiaModel::masterConvertToPath(const Keys& keys) {
  // The command works on node ids while callers hold keys, so norv_command_frame stands between
  // them: the lambda receives ids and an id generator and hands back the resulting ids. nullopt
  // marks a failed command, kept apart from one that succeeded with an empty list.
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::ConvertToPathResult r = svgscene::convert_to_path(scene, nids, next_id);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

Keys NorvSkiaModel::masterResetBoundingBox(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::ShapeEditResult r = svgscene::reset_bounding_box(scene, nids, next_id);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

bool NorvSkiaModel::masterCanResetBoundingBox(const Keys& keys) const {
  // The lambda gets a const scene, so the test cannot edit the document through it; the other
  // masterCan queries below work the same way.
  return norv_flag_query(*this, keys, [](const Scene& scene, const NodeIds& nids) {
    return svgscene::can_reset_bounding_box(scene, nids);
  });
}

Keys NorvSkiaModel::masterExpandAppearance(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::CommandResult r = svgscene::expand_appearance(scene, nids, next_id);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

bool NorvSkiaModel::masterCanExpandAppearance(const Keys& keys) const {
  return norv_flag_query(*this, keys, [](const Scene& scene, const NodeIds& nids) {
    return svgscene::can_expand_appearance(scene, nids);
  });
}

bool NorvSkiaModel::masterFlattenTransparency(const Keys& keys, const std::optional<std::string>& background) {
  // An absent or unreadable background is white.
  const std::string over = background.value_or(std::string());
  return norv_keyed_edit(*this, keys, [&](Scene& scene, const NodeIds& nids) {
    return norv_command_ok(svgscene::flatten_transparency(scene, nids, over));
  });
}

bool NorvSkiaModel::masterCanFlattenTransparency(const Keys& keys) const {
  return norv_flag_query(*this, keys, [](const Scene& scene, const NodeIds& nids) {
    return svgscene::can_flatten_transparency(scene, nids);
  });
}

Keys NorvSkiaModel::masterOutlineStroke(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::ShapeEditResult r = svgscene::outline_stroke(scene, nids, next_id);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

bool NorvSkiaModel::masterCanOutlineStroke(const Keys& keys) const {
  return norv_flag_query(*this, keys, [](const Scene& scene, const NodeIds& nids) {
    // One suitable object is enough, and ids without a node are skipped: given a missing id, an
    // unsuitable object and a suitable one, the third gives true. An empty list gives false.
    // masterOutlineStroke does not filter this way, so unsuitable objects reach outline_stroke
    // too.
    for (std::uint64_t nid : nids) {
      const Node* n = svgscene::find_node(scene.root(), nid);
      if (n != nullptr && svgscene::can_outline_stroke(*n)) return true;
    }
    return false;
  });
}

Keys NorvSkiaModel::masterOffsetPath(const Keys& keys, double dist, const std::optional<std::string>& join) {
  // Only an absent join becomes "miter"; a text that is present reaches offset_path unchanged.
  const std::string corner = join.value_or(std::string("miter"));
  return norv_command_frame(*this, keys, 1, [&](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::OffsetPathResult r = svgscene::offset_path(scene, nids, corner, next_id, dist);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

// Handles keys and ids itself instead of using norv_command_frame, because up to two commands run
// on parts of the selection and their keys are joined in one list.
Keys NorvSkiaModel::masterExpandSelection(const Keys& keys, bool outlineStroke) {
  return no_throw(Keys{}, [&]() -> Keys {
    Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    // Brush strokes expand into their artwork; everything else into paths.
    NodeIds brushes;
    NodeIds shapes;
    for (std::uint64_t nid : nids) {
      const Node* n = svgscene::find_node(scene->root(), nid);
      if (n == nullptr) continue;
      // collect_brush_stroke_groups appends to `brushes`, so the size before the call shows
      // whether this object added any: going from 2 to 4 means it did, while staying at 2 sends
      // the object itself to `shapes`.
      const std::size_t had = brushes.size();
      svgscene::collect_brush_stroke_groups(*n, brushes);
      if (brushes.size() == had) shapes.push_back(nid);
    }
    Keys out;
    if (!brushes.empty()) {
      // Brush results come first in `out` whatever the selection order: a shape followed by a
      // brush stroke returns the stroke's keys, then the shape's. When this command reports
      // failure it adds no keys, but the shapes below are still expanded.
      const svgscene::ExpandBrushResult r = svgscene::expand_brush_strokes(*scene, brushes, std::string());
      if (r.ok) {
        const Keys k = norv_keys_from_nids(*scene, r.nids);
        out.insert(out.end(), k.begin(), k.end());
      }
    }
    if (!shapes.empty()) {
      // `outlineStroke` matters only here; the brush expansion above does not receive it. The id
      // generator is made from the scene as that expansion left it.
      const svgscene::ShapeListResult r =
          svgscene::expand_shapes(*scene, shapes, norv_id_generator(*scene), outlineStroke);
      if (r.ok) {
        const Keys k = norv_keys_from_nids(*scene, r.nids);
        out.insert(out.end(), k.begin(), k.end());
      }
    }
    // Empty when neither command gave keys, which the caller cannot tell from a missing scene or
    // an unresolved selection.
    return out;
  });
}

Keys NorvSkiaModel::masterCreateOutlines(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const IdGenerator& next_id) {
    const svgscene::CommandResult r = svgscene::create_outlines(scene, nids, next_id);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

}  // namespace vectormodel
