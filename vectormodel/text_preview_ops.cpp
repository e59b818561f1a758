// The live text attribute preview of the master model: while the user hovers
// over fonts and sizes in the type controls, the attribute is shown on the
// text objects inside the model's preview transaction, without an undo step.
// The next preview replaces it, clearing rolls it back, and the final choice
// is applied by the ordinary text attribute setters.
#include <cstdint>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/appearance_commands.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

bool NorvSkiaModel::masterSetTextAttrPreview(const Keys& keys, const std::optional<std::string>& attr,
                                             const std::optional<std::string>& value, bool textOnly) {
  if (_st->doc.master == nullptr || !value || !attr || !norv_is_xml_name(*attr)) return false;
  return no_throw(false, [&] {
    endPreview();
    const NorvTextTargets targets = norv_collect_text_targets(*_st->doc.master, keys);
    if (!targets.found) return false;
    svgscene::Transaction* tx = beginPreview("font-preview");
    if (tx == nullptr) return false;
    for (const std::uint64_t nid : textOnly ? targets.texts : targets.resolved) {
      const svgscene::Node* node = svgscene::find_node(_st->doc.master->root(), nid);
      if (node != nullptr) svgscene::set_presentation_attribute(*tx, *node, *attr, *value);
    }
    // Area text re-wraps and text on a path refits while the preview shows.
    if (!tx->pending().empty() && norv_is_char_style_attr(*attr)) norv_relayout_text(*_st->doc.master, *tx, targets.texts);
    return true;
  });
}

}  // namespace vectormodel
