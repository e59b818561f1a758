// The text creation tools: point text, area text, type on a path; the area
// measuring function the session and the area commands lay text out with.
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "scene/render/scene_renderer.h"
#include "scene/text/text_engine.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;

// The accessor runs before the member is read, so whatever it sets up in textMeasureEngine_ is in
// place when the measuring function is built from that member.
svgscene::TextEditor::AreaMeasure NorvSkiaView::areaMeasureFn() {
  textMeasureEngine();
  return NorvAreaMeasureWith(textMeasureEngine_);
}

// Without a scene the answer is 0, the node number this code uses for "no node".
std::uint64_t NorvSkiaView::areaBoxAtWorld(Point world) const {
  return scene_ ? norv_area_box_at(scene_->root(), world) : 0;
}

// Shared last step of the point and area tools. Entering can fail, which shows as textEdit_ being
// unset, and then no session state is touched. On success the whole content is selected, so the
// first text inserted replaces what the new node was created with.
void NorvSkiaView::teAfterCreation(std::uint64_t node) {
  enterTextEditNode(node, {}, false);
  if (!textEdit_) return;
  te_.createNode = node;
  te_.typed = false;
  te_.editor->selectAll();
  te_.caretVisible = true;
}

void NorvSkiaView::textToolCreatePointAt(Point world) {
  if (!isSkiaMaster() || !scene_) return;
  // The model hands back an id string, but the session needs a node number. That is read from the
  // end of the scene's selection, so an empty selection counts as a failed creation.
  const std::optional<std::string> id = masterModel_->masterCreateTextAtX(world.x, world.y, std::nullopt);
  if (!id || id->empty() || scene_->selection_.empty()) return;
  teAfterCreation(scene_->selection_.back());
  fireMasterCommit();
  renderNow();
}

void NorvSkiaView::textToolCreateAreaFrom(Point from, Point to, bool paragraphEngine) {
  if (!isSkiaMaster() || !scene_) return;
  // The drag may run in any direction, so the box is normalised: from (50, 80) to (10, 20) gives x
  // 10, y 20, width 40 and height 60.
  const double x = std::min(from.x, to.x), y = std::min(from.y, to.y);
  const double w = std::fabs(to.x - from.x), h = std::fabs(to.y - from.y);
  const std::optional<std::string> id = masterModel_->masterCreateAreaTextAtX(x, y, w, h, paragraphEngine, std::nullopt);
  if (!id || id->empty() || scene_->selection_.empty()) return;
  teAfterCreation(scene_->selection_.back());
  fireMasterCommit();
  renderNow();
}

// Decides in order: edit the type on a path that was hit, else edit the text already bound to the
// outline that was hit, else create new text on that outline. A click that finds neither text nor
// outline only redraws.
void NorvSkiaView::typeOnPathClickAtWorld(Point world) {
  if (!isSkiaMaster() || !scene_) return;
  auto hasTextPath = [](const Node& n) {
    for (const Node& c : n.children)
      if (c.is_element()) {
        const std::string_view ln = svgscene::local_name(std::string_view(c.name));
        if (ln == "textPath" || ln == "textpath") return true;
      }
    return false;
  };
  // 0 means no text to edit has been found yet.
  std::uint64_t target = 0;
  if (const std::uint64_t t = textHitAtWorld(world)) {
    const Node* n = svgscene::find_node(scene_->root(), t);
    if (n && n->tag == svgscene::ElementKind::text && hasTextPath(*n)) target = t;
  }
  const tools::OutlinePick pick = target ? tools::OutlinePick{} : scissorPickAt(world, true);
  if (!target && pick.found) {
    const Node* path = svgscene::find_node(scene_->root(), pick.node);
    const std::string id = path ? svgscene::get_attr(*path, "id").str() : std::string();
    // An outline without an id cannot be referred to by a text. Skipping the search also keeps an
    // empty id from matching a textPath whose reference is empty.
    if (!id.empty())
      svgscene::walk_preorder(scene_->root(), [&](const Node& n, std::size_t) {
        // The first matching text in document order wins; this check keeps later ones from
        // replacing it.
        if (target) return false;
        if (n.is_element() && n.tag == svgscene::ElementKind::text)
          for (const Node& c : n.children)
            if (c.is_element() && (svgscene::local_name(std::string_view(c.name)) == "textPath" ||
                                   svgscene::local_name(std::string_view(c.name)) == "textpath")) {
              std::string ref = svgscene::href(c).str();
              // References are written as a fragment, so "#p1" is compared as "p1".
              if (!ref.empty() && ref[0] == '#') ref.erase(0, 1);
              if (ref == id) target = n.nid;
              break;
            }
        return true;
      });
  }
  if (target) {
    isolationGroup_ = 0;
    enterTextEditNode(target, world, true);
    // If no session started, the text is at least selected, and the scene and listeners are told.
    if (!textEdit_) {
      selection_ = {target};
      syncSceneSelection();
      emitSelectionChanged();
    }
    renderNow();
    return;
  }
  if (!pick.found) {
    renderNow();
    return;
  }
  // The model binds text to its host by this id and not by the scene's node number, so an outline
  // lacking it ends the click here.
  const std::string nid = nidTextOf(pick.node);
  if (nid.empty()) {
    NorvSkiaProtoLog("[SkiaProto][textpath] host path not seeded (no data-norv-nid) — cannot bind");
    return;
  }
  const std::optional<std::string> id = masterModel_->masterCreateTextOnPathForNid(nid, std::nullopt);
  if (id && !id->empty() && !scene_->selection_.empty()) {
    // The creation changed the scene's selection, so the view's copy is taken from it first; the
    // invalidation, the notification and the edit session below all work from that copy.
    selection_ = scene_->selection_;
    releaseDocPicture();
    cacheDirtyFull_ = true;
    if (renderer_) {
      // Both the host outline and the new text are invalidated, after the cached document picture
      // has been released.
      renderer_->invalidate_node(pick.node);
      for (std::uint64_t s : selection_) renderer_->invalidate_node(s);
    }
    emitSelectionChanged();
    fireMasterCommit();
    if (!selection_.empty() && selection_.front() != 0) {
      enterTextEditNode(selection_.front(), {}, false);
      if (textEdit_) {
        te_.editor->selectAll();
        te_.caretVisible = true;
        teSelSigValid_ = false;
      }
    }
  }
  renderNow();
}

}  // namespace canvas
