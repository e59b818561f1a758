// Which objects receive paint when an area text or its frame is selected:
// text paint goes to the text, shape paint to the frame, whichever of the
// two the user picked.
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

Keys NorvSkiaModel::masterPaintTargetNids(const Keys& keys, const std::optional<std::string>& family) const {
  return no_throw(keys, [&]() -> Keys {
    if (!_st->doc.master || keys.empty()) return keys;
    const bool text_paint = family && *family == "text";
    const svgscene::Scene& scene = *_st->doc.master;
    Keys out;
    out.reserve(keys.size());
    for (const std::string& key : keys) {
      const svgscene::Node* node = nullptr;
      const std::uint64_t nid = key.empty() ? 0 : norv_node_id_for_key(scene.root(), key);
      if (nid != 0) node = svgscene::find_node(scene.root(), nid);
      const svgscene::Node* partner = nullptr;
      if (node != nullptr && node->is_element()) {
        const bool is_text = svgscene::local_name(node->name) == "text";
        if (is_text && !text_paint) partner = norv_area_partner(scene, *node, "data-norv-area-shape");
        if (!is_text && text_paint) partner = norv_area_partner(scene, *node, "data-norv-area-text");
      }
      const std::string partner_key = partner ? svgscene::get_attr(*partner, kNidAttr).str() : key;
      // Keys are never dropped or merged: one answer per key, in order.
      out.push_back(partner_key.empty() ? key : partner_key);
    }
    return out;
  });
}

}  // namespace vectormodel
