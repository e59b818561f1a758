// The Links palette's image edits: select an image by its element id, embed
// a linked image, relink or replace its picture, record where a picture was
// extracted to. Only the element's attributes change; no picture is
// re-encoded.
#include "engine/norv_skia_engine.h"

namespace engine {

void NorvSkiaEngine::js_select_image_a(const std::string& elementId, Done done) {
  if (haveMasterAfterRecovery()) {
    const Keys ids = native_model->masterNidsForElementIds({elementId});
    if (!ids.empty() && onApplySelectionNids) onApplySelectionNids(ids);
  }
  if (done) done();
}

void NorvSkiaEngine::js_embed_image_a(const std::string& elementId, Done done) {
  // An image without link marks changes nothing and leaves no step.
  if (haveMasterAfterRecovery() && native_model->masterEmbedImageWithElementId(elementId)) commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                       const std::string& name, bool proxy, bool restore,
                                       const std::optional<std::string>& orig, const std::optional<bool>& preview,
                                       Done done) {
  if (haveMasterAfterRecovery() &&
      native_model->masterUpdateImageWithElementId(elementId, href, link, name, proxy, restore, orig, preview))
    commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_extract_image_a(const std::string& elementId, const std::string& /*href*/,
                                        const std::string& link, const std::string& name, Done done) {
  // The picture stays in the element; only where it was written is kept.
  if (haveMasterAfterRecovery() && native_model->masterExtractImageWithElementId(elementId, link, name))
    commitAndSync("commit");
  if (done) done();
}

}  // namespace engine
