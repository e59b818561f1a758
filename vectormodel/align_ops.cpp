// Align of the master model: the engine's align commands name objects by
// node keys and the edge or centre and the reference as texts; the scene's
// align command measures and moves them as one undo step ("position").
#include <optional>
#include <string>

#include "scene/core/scene.h"
#include "scene/structure/align.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

bool NorvSkiaModel::masterAlign(const Keys& keys, const std::optional<std::string>& code,
                                const std::optional<std::string>& relativeTo) {
  if (!code) return false;
  // Only the six one-letter codes, exactly: "L" or "left" align nothing.
  const std::optional<int> number = svgscene::align_code_from_letter(*code);
  if (!number) return false;
  // The move is committed history, so an open preview is ended first: its
  // later rollback would otherwise undo attributes under the committed step.
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const int mode = svgscene::reference_kind_from_word(relativeTo.value_or(std::string()));
    const svgscene::Rect page = svgscene::page_rect(scene);
    return svgscene::align_groups(scene, norv_area_units(scene, nids), *number, mode, page.xmin, page.ymin, page.xmax, page.ymax);
  });
}

}  // namespace vectormodel
