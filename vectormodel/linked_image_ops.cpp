// Linked images of the master model: the links palette records where an
// image came from, the file an embedded image was written out to, and the
// full-size reference kept while a reduced proxy is shown. Reading files and
// encoding images are the palette's work; here only attributes change, each
// operation as one undo step that is dropped again when it changed nothing.
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

constexpr std::string_view kHref = "xlink:href";
constexpr std::string_view kLinkHref = "se:link-href";
constexpr std::string_view kLinkName = "se:link-name";
constexpr std::string_view kOrigHref = "se:orig-href";
constexpr std::string_view kPreviewScaled = "se:preview-scaled";

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// The element named by `elementId` in the committed scene (any preview ended
// first), or 0.
std::uint64_t element_for_id(NorvSkiaModel& model, const std::optional<std::string>& elementId,
                             svgscene::Scene*& scene) {
  scene = detail::ModelFrame::master(model);
  if (scene == nullptr || !given(elementId)) return 0;
  if (norv_nid_for_id(scene->root(), *elementId) == 0) return 0;
  scene = detail::ModelFrame::beginEdit(model);
  if (scene == nullptr) return 0;
  // Found again: ending a preview may have removed the element it had made.
  return norv_nid_for_id(scene->root(), *elementId);
}


// The value of the element's first attribute whose local name is "href"
// (xlink:href or a plain href).
std::string first_href(const svgscene::Node& element) {
  for (const svgscene::Attr& a : element.attrs)
    if (svgscene::local_name(a.name) == "href") return a.value;
  return {};
}

}  // namespace

bool NorvSkiaModel::masterEmbedImageWithElementId(const std::optional<std::string>& elementId) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = nullptr;
    const std::uint64_t nid = element_for_id(*this, elementId, scene);
    if (nid == 0) return false;
    svgscene::Transaction tx(*scene, "Embed Image");
    tx.setAttr(nid, kLinkHref, std::nullopt);
    tx.setAttr(nid, kLinkName, std::nullopt);
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterUpdateImageWithElementId(const std::optional<std::string>& elementId,
                                                   const std::optional<std::string>& href,
                                                   const std::optional<std::string>& link,
                                                   const std::optional<std::string>& name, bool proxy, bool restore,
                                                   const std::optional<std::string>& orig,
                                                   std::optional<bool> preview) {
  if (!given(href)) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = nullptr;
    const std::uint64_t nid = element_for_id(*this, elementId, scene);
    if (nid == 0) return false;
    const svgscene::Node* element = scene->findNode(nid);
    if (element == nullptr) return false;
    svgscene::Transaction tx(*scene, "Update Link");
    // A full-size reference saved by an earlier proxy stays: the shown one
    // is then itself a proxy.
    if (proxy && svgscene::find_attr(*element, "orig-href") == nullptr) {
      const std::string shown = first_href(*element);
      if (!shown.empty()) tx.setAttr(nid, kOrigHref, shown);
    }
    if (restore) tx.setAttr(nid, kOrigHref, std::nullopt);
    if (given(orig)) tx.setAttr(nid, kOrigHref, *orig);
    tx.setAttr(nid, kHref, *href);
    if (given(link)) tx.setAttr(nid, kLinkHref, *link);
    if (given(name)) tx.setAttr(nid, kLinkName, *name);
    if (preview) tx.setAttr(nid, kPreviewScaled, *preview ? std::optional<std::string_view>("1") : std::nullopt);
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterExtractImageWithElementId(const std::optional<std::string>& elementId,
                                                    const std::optional<std::string>& link,
                                                    const std::optional<std::string>& name) {
  if (!given(link)) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = nullptr;
    const std::uint64_t nid = element_for_id(*this, elementId, scene);
    if (nid == 0) return false;
    svgscene::Transaction tx(*scene, "Extract Image");
    tx.setAttr(nid, kLinkHref, *link);
    if (given(name)) tx.setAttr(nid, kLinkName, *name);
    return norv_commit_if_changed(tx);
  });
}

}  // namespace vectormodel
