// Binding the canvas view to a document: proto-mode text parsed into a local
// scene (or a display-only document), the master scene of the master model,
// the page rectangle, and the refresh after every change of the bound scene.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/export/normalize.h"
#include "canvas/view_internal.h"
#include "scene/core/number_text.h"
#include "scene/core/reader.h"
#include "scene/hit/hit_index.h"
#include "scene/render/computed_style.h"
#include "scene/render/root_page.h"
#include "scene/render/scene_renderer.h"
#include "scene/text/text_engine.h"
#include "util/klogger.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;

namespace {

// Tells the view, on the main queue, that the bound scene changed. Holds
// the view weakly: a change after the view has gone does nothing.
class ViewRepaintObserver final : public NorvSkiaView::SceneChangeCounter {
 public:
  ViewRepaintObserver(std::weak_ptr<NorvSkiaView*> view, std::shared_ptr<kb::MainQueue> queue)
      : view_(std::move(view)), queue_(std::move(queue)) {}
  void onSceneChanged(const svgscene::Change&, int, const svgscene::TouchedIds& touched) override {
    // The touched ids are noted at once, while the change is being reported; the view's refresh is
    // put off to the queue and so runs after the edit has returned.
    note(touched);
    if (view_.expired()) return;
    std::weak_ptr<NorvSkiaView*> weak = view_;
    queue_->post([weak] {
      // Locks again inside the task, because the view can go away between the posting and the run.
      if (auto v = weak.lock()) (*v)->masterSceneMutated();
    });
  }

 private:
  std::weak_ptr<NorvSkiaView*> view_;
  std::shared_ptr<kb::MainQueue> queue_;
};

// The first element, depth first, whose local name is "svg".
const Node* find_svg_root(const Node& node) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      if (!it->is_element()) continue;
      if (svgscene::local_name(it->name) == "svg") return &*it;
      stack.push_back(&*it);
    }
  }
  return nullptr;
}

// A width or height: blanks removed, the leading number, any unit ignored;
// nothing for an empty value, a percentage or a value without a number.
std::optional<double> read_length(std::string_view raw) {
  // Blanks go first, so " 210 mm" is read as "210mm" and gives 210. "50%" gives nothing, as there
  // is no size here to take a percentage of.
  std::string v;
  for (char c : raw)
    if (!std::isspace(static_cast<unsigned char>(c))) v.push_back(c);
  if (v.empty() || v.back() == '%') return std::nullopt;
  double d = 0;
  if (svgscene::scan_finite_decimal(v, d) == 0) return std::nullopt;  // also "inf", "nan"
  return d;
}

// The renderer is handed the root by pointer, so the scene behind it must stay alive while the
// renderer is in use. A quality other than 0 or 2 counts as 1, and a missing base folder becomes
// an empty string.
std::unique_ptr<svgscene::SceneRenderer> make_renderer(const Node& root, std::int64_t quality,
                                                       const std::optional<std::string>& baseDir) {
  auto r = std::make_unique<svgscene::SceneRenderer>(&root);
  r->gpu_mesh_ = gpuMeshRenderingEnabled();
  r->quality_ = quality == 0 ? 0 : quality == 2 ? 2 : 1;
  r->base_url_ = baseDir.value_or("");
  return r;
}

}  // namespace

// Returns 0 for an empty text, an unknown text or no scene, so callers can use the id directly as
// a condition.
std::uint64_t NorvSkiaView::findByNidText(std::string_view text) const {
  if (!scene_ || text.empty()) return 0;
  const Node* n = scene_->findByKey(text);
  return n ? n->nid : 0;
}

// The counterpart of findByNidText. Node ids belong to one parsed scene, while these texts are
// stored in the document, so they are what can be carried across a reparse. An element without the
// attribute gives an empty string.
std::string NorvSkiaView::nidTextOf(std::uint64_t id) const {
  if (!scene_) return {};
  const Node* n = svgscene::find_node(scene_->root(), id);
  return n ? svgscene::get_attr(*n, "data-norv-nid").str() : std::string();
}

void NorvSkiaView::resetTextEditing() {
  // The scene the editor worked on is going away: its open typing is
  // dropped with it, never committed into a scene that no longer exists.
  if (te_.editor) te_.editor->session_.reset();
  te_.charPreviewTx.reset();
  te_.clear();
  stopCaretBlink();
  textEdit_ = false;
  teSelDrag_ = false;
  teSelSigValid_ = false;
}

// Builds what depends on scene_, which must already point at the new scene. The master scene gets
// the repaint observer because it can be edited from outside the view; a local scene does without.
// The scene receives raw observer pointers, which is why callers run unbindSceneObservers before
// they replace these objects.
void NorvSkiaView::makeSceneHelpers(bool withRepaintObserver) {
  renderer_ = make_renderer(scene_->root(), displayQuality_, documentBaseDir_);
  hit_ = std::make_unique<svgscene::HitIndex>(*scene_);
  if (withRepaintObserver)
    masterRepaint_ = std::make_unique<ViewRepaintObserver>(self_, queue_);
  else
    masterRepaint_.reset();
  // What was kept belongs to the previous binding.
  ghostCache_.valid = false;
  partial_ = PartialContent{};
  scene_->addObserver(renderer_.get());
  scene_->addObserver(hit_.get());
  if (masterRepaint_) scene_->addObserver(masterRepaint_.get());
  // The renderer is new and carries no recolour preview, so the flag of the previous one must not
  // survive.
  recolorActive_ = false;
}

// Loads document text in proto mode. Empty text unbinds everything; otherwise the normalised text
// becomes a display-only document or, in scene mode, a fresh local scene, to which selection, path
// editing and a just created shape are reattached by their key texts. With a master model the text
// is ignored, since the shared scene is the document.
void NorvSkiaView::loadSVGString(const std::optional<std::string>& text) {
  if (masterModel_) {
    ALog().log_info("[SkiaProto][F4.5] loadSVGString ignored under master=skia (shared scene)");
    NorvSkiaProtoLog("[SkiaProto][F4.5] loadSVGString ignored under master=skia (shared scene)");
    return;
  }
  lastSVG_ = text.value_or("");
  guideDrag_ = false;
  guideOverride_ = false;
  if (lastSVG_.empty()) {
    // The editor is reset while its scene still exists. Observers are then unregistered and the
    // helpers destroyed before localScene_, which they refer to.
    resetTextEditing();
    dom_.reset();
    unbindSceneObservers();
    masterRepaint_.reset();
    hit_.reset();
    renderer_.reset();
    scene_ = nullptr;
    localScene_.reset();
    selection_.clear();
    releaseDocPicture();
    setNeedsRender();
    return;
  }
  // Only normalised text is parsed: style rules become presentation
  // attributes, entities are expanded.
  const std::string normalized = svgexport::normalize(lastSVG_).text;
  if (!sceneMode_) {
    buildDOMFrom(normalized);
  } else {
    // Editing state survives the rebuild by "data-norv-nid" values.
    std::vector<std::string> keptSel;
    // The selection is carried over just when this load answers a write-back. For any other text
    // buildSceneFrom leaves it empty. The texts have to be collected now, because the ids mean
    // nothing once the old scene has been replaced.
    if (checksumPending_)
      for (std::uint64_t id : selection_)
        if (std::string t = nidTextOf(id); !t.empty()) keptSel.push_back(t);
    // The edited path and its companions are remembered by text for the same reason; companions
    // keep their selected grip numbers along with it.
    std::string keptPathEdit = pathEdit_ ? nidTextOf(pathEditNode_) : std::string();
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> keptCompanions;
    if (pathEdit_)
      for (const PECompanion& c : pe_.co) keptCompanions.push_back({nidTextOf(c.nid), c.selected});
    buildSceneFrom(normalized);
    if (pathEdit_) {
      std::uint64_t id = findByNidText(keptPathEdit);
      const Node* n = id ? svgscene::find_node(scene_->root(), id) : nullptr;
      // The key may now be missing or belong to another kind of element. Path editing goes on only
      // for a path and is otherwise ended with its state cleared.
      if (n && n->tag == svgscene::ElementKind::path) {
        // The edited path and its companions, found again by their keys.
        pathEditNode_ = id;
        peLoadPrimary(id);
        // The new path may have fewer grips than the old one, so the remembered grip numbers are
        // filtered against the freshly loaded ones. The companions below get the same treatment.
        pe_.selected = keepAnchorSegs(pe_.selected, pe_.grips);
        pe_.co.clear();
        for (const auto& [text, sel] : keptCompanions) {
          const std::uint64_t cid = text.empty() ? 0 : findByNidText(text);
          if (cid && peAddCompanionNode(cid)) pe_.co.back().selected = keepAnchorSegs(sel, pe_.co.back().grips);
        }
        // While a path is edited its anchors are the selection, so the element selection is
        // emptied in both the view and the scene.
        selection_.clear();
        scene_->selection_.clear();
      } else {
        pathEdit_ = false;
        pathEditNode_ = 0;
        pe_ = pathedit::PathEditState{};
      }
    }
    if (checksumPending_) {
      // The answer to a write-back: check it carries what was written.
      verifyChecksum();
      // Elements that did not come back are dropped from the selection; the rest keep their order.
      // The scene's own copy is set to match, because undo and redo take the selection from there.
      selection_.clear();
      for (const std::string& t : keptSel)
        if (std::uint64_t id = findByNidText(t)) selection_.push_back(id);
      scene_->selection_ = selection_;
    }
    // A shape drawn on the canvas is selected once its text turns up in a loaded document. Until
    // then the text stays pending and is tried again on the next load. Recording it as already
    // emitted keeps the selection from being reported again as a change.
    if (!shape_.pendingCreatedNid.empty()) {
      if (std::uint64_t id = findByNidText(shape_.pendingCreatedNid)) {
        selection_ = {id};
        lastEmittedSelNids_ = {shape_.pendingCreatedNid};
        scene_->selection_ = selection_;
        shape_.pendingCreatedNid.clear();
      }
    }
  }
  cacheDirtyFull_ = true;
  notifyCameraChanged();
  setNeedsRender();
}

// Builds the display-only document: a scene with its own renderer and no hit index or observers.
// Text without an svg element clears the shown document and leaves the page rectangle as it was.
void NorvSkiaView::buildDOMFrom(std::string_view normalized) {
  auto doc = std::make_unique<DomDocument>();
  doc->scene = std::make_unique<svgscene::Scene>(svgscene::parse_document(normalized));
  const Node* root = find_svg_root(doc->scene->root());
  if (!root) {
    ALog().log_error("[NorvSkiaView] SkSVGDOM parse failed");
    dom_.reset();
    return;
  }
  double w = 0, h = 0;
  if (const std::optional<svgscene::RootViewBox> vb = svgscene::root_view_box(*root)) {
    w = vb->width;
    h = vb->height;
  } else {
    // The image's intrinsic size at 96 dots per inch.
    const double lw = svgscene::parse_length(svgscene::get_attr(*root, "width"), 16);
    const double lh = svgscene::parse_length(svgscene::get_attr(*root, "height"), 16);
    if (lw > 0 && lh > 0) {
      w = lw;
      h = lh;
    } else {
      // Both lengths must be positive to be used; if either is not, the page becomes a square of
      // 1024.
      w = h = 1024;
    }
  }
  docW_ = w;
  docH_ = h;
  doc->renderer = make_renderer(doc->scene->root(), displayQuality_, documentBaseDir_);
  // The renderer points into the scene owned by the same object. Moving the owning pointer leaves
  // both at their addresses, so that link stays valid.
  dom_ = std::move(doc);
  wx_ = 0;
  wy_ = 0;
  ww_ = docW_;
  wh_ = docH_;
}

void NorvSkiaView::buildSceneFrom(std::string_view normalized) {
  // The old scene is still alive here, so observers can be unregistered from it. The objects that
  // refer to it are destroyed next, and the assignment to localScene_ then frees it.
  unbindSceneObservers();
  masterRepaint_.reset();
  renderer_.reset();
  hit_.reset();
  localScene_ = std::make_unique<svgscene::Scene>(svgscene::parse_document(normalized));
  scene_ = localScene_.get();
  // An unset generation marks the scene as local; releaseMasterScene tests it and leaves such a
  // scene alone.
  sceneMasterGeneration_.reset();
  makeSceneHelpers(false);
  selection_.clear();
  releaseDocPicture();
  computePageRectFromRoot(scene_->root());
  docW_ = ww_;
  docH_ = wh_;
  char line[200];
  std::snprintf(line, sizeof line, "[SkiaProto] scene loaded: page rect [%.1f %.1f %.1fx%.1f] bytes=%zu", wx_, wy_,
                ww_, wh_, normalized.size());
  ALog().log_info(line);
  NorvSkiaProtoLog("%s", line);
}

void NorvSkiaView::computePageRectFromRoot(const Node& node) {
  wx_ = wy_ = ww_ = wh_ = 0;
  // find_svg_root looks at descendants and never at the node it is given, so the node itself is
  // tested first.
  const Node* root = node.is_element() && svgscene::local_name(node.name) == "svg" ? &node : find_svg_root(node);
  if (root) {
    // The box user space shows on the page: the viewBox, or the one absolute
    // width and height imply ("210mm" shows 793.7 user units across).
    if (const std::optional<svgscene::RootViewBox> vb = svgscene::root_view_box(*root)) {
      wx_ = vb->x;
      wy_ = vb->y;
      ww_ = vb->width;
      wh_ = vb->height;
    } else {
      auto w = read_length(svgscene::get_attr(*root, "width"));
      auto h = read_length(svgscene::get_attr(*root, "height"));
      if (w && h && *w > 0 && *h > 0) {
        ww_ = *w;
        wh_ = *h;
      }
    }
  }
  // Also catches NaN and the case where no size was found. A root with width "100%" and no viewBox
  // ends up with the page (0, 0, 1024, 1024).
  if (!(ww_ > 0) || !(wh_ > 0)) {
    wx_ = wy_ = 0;
    ww_ = wh_ = 1024;
  }
}

// Switches the view to the model's shared scene: ends text editing, detaches from the old scene,
// builds new helpers, takes over the scene's selection and fits the page. Without a master scene
// the present binding stays as it is.
void NorvSkiaView::bindMasterScene() {
  if (!masterModel_) return;
  masterModel_->setPhotoTextSceneOpaquePtr(std::weak_ptr<svgscene::Scene>{});
  svgscene::Scene* master = masterModel_->masterSceneOpaquePtr();
  if (!master) return;
  // A session on the scene being left ends on it, before it may go.
  if (textEdit_) exitTextEdit();
  unbindSceneObservers();
  localScene_.reset();
  scene_ = master;
  // The generation and the model are recorded together as the mark that scene_ is borrowed from
  // the model and not owned by the view.
  sceneMasterGeneration_ = masterModel_->masterGeneration();
  sceneMasterModel_ = masterModel_;
  masterRepaint_.reset();
  renderer_.reset();
  hit_.reset();
  makeSceneHelpers(true);
  selection_ = scene_->selection_;
  releaseDocPicture();
  // The page rectangle has to be known before fitPage below, which would otherwise fit the
  // previous document's page.
  computePageRectFromRoot(scene_->root());
  docW_ = ww_;
  docH_ = wh_;
  cacheDirtyFull_ = true;
  notifyCameraChanged();
  fitPage();
  setNeedsRender();
  char line[200];
  std::snprintf(line, sizeof line, "[SkiaProto][F4.5] bound to MASTER scene: page [%.1f %.1f %.1fx%.1f], %zu selected",
                wx_, wy_, ww_, wh_, selection_.size());
  ALog().log_info(line);
  NorvSkiaProtoLog("%s", line);
}

void NorvSkiaView::releaseMasterScene() {
  // Does nothing unless a master scene is bound. The observers are unregistered while scene_ still
  // points at it, and scene_ is then cleared without being destroyed, because the model owns it.
  if (!sceneMasterGeneration_) return;
  unbindSceneObservers();
  scene_ = nullptr;
  sceneMasterGeneration_.reset();
  masterRepaint_.reset();
  renderer_.reset();
  hit_.reset();
  releaseDocPicture();
}

// Makes scene_ match the model's current master and tells whether a scene is usable. A different
// master is bound on the spot, with the page fitted again. Without a model the answer is simply
// whether a local scene exists.
bool NorvSkiaView::ensureBoundToActiveScene() {
  if (!masterModel_) return scene_ != nullptr;
  svgscene::Scene* master = masterModel_->masterSceneOpaquePtr();
  if (master && master == scene_) return true;
  if (master) {
    bindMasterScene();
    return scene_ != nullptr;
  }
  // The scene the helpers observed is gone with the model's master.
  scene_ = nullptr;
  masterRepaint_.reset();
  renderer_.reset();
  hit_.reset();
  return false;
}

void NorvSkiaView::fireMasterCommit() {
  // Cleared before the callback runs, so a load started from inside it is not taken for the answer
  // to a write-back.
  checksumPending_ = false;
  if (callbacks.onMasterCommit) callbacks.onMasterCommit();
}

// Refreshes the view after the master scene has changed. Selection, page rectangle, path editing
// and text editing are brought in line with the scene in turn, and a full redraw is requested.
void NorvSkiaView::masterSceneMutated() {
  if (!masterModel_ || !scene_) return;
  // This runs from a queued task, so the model may have moved to another scene since the change.
  // In that case the view is bound again, and that refreshes everything below.
  if (masterModel_->masterSceneOpaquePtr() != scene_) {
    ensureBoundToActiveScene();
    return;
  }
  selection_ = scene_->selection_;
  // Rebuilds the record of reported texts from the scene's selection. That record would make the
  // next emitSelectionChanged look like a repeat, so the force flag makes it report once
  // regardless.
  lastEmittedSelNids_.clear();
  lastEmitDroppedNid_ = false;
  for (std::uint64_t id : selection_) {
    std::string t = nidTextOf(id);
    if (t.empty())
      lastEmitDroppedNid_ = true;
    else
      lastEmittedSelNids_.push_back(std::move(t));
  }
  forceNextSelEmit_ = true;
  const double ox = wx_, oy = wy_, ow = ww_, oh = wh_;
  computePageRectFromRoot(scene_->root());
  // A pan made for the old page would leave a moved or resized page off centre, so it is reset.
  // When the page is unchanged the user's pan survives the edit.
  if ((ox != wx_ || oy != wy_ || ow != ww_ || oh != wh_) && (pan_.x != 0 || pan_.y != 0)) {
    pan_ = {0, 0};
    notifyCameraChanged();
  }
  docPicture_.reset();
  cacheDirtyFull_ = true;
  peResyncAfterSceneChange();
  if (textEdit_) teAfterTextChangedResync(true);
  setNeedsRender();
}

void NorvSkiaView::refreshAfterExternalPreviewPresentNow(bool presentNow) {
  if (!masterModel_ || !scene_) return;
  if (masterModel_->masterSceneOpaquePtr() != scene_) {
    ensureBoundToActiveScene();
    return;
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  if (presentNow)
    renderNow();
  else
    setNeedsRender();
}

// Applies a selection that the host has chosen. Empty and unknown texts are skipped. The texts
// found are stored as already emitted and no callback is made, so the host does not hear its own
// choice back.
void NorvSkiaView::setSelectionByNids(const std::vector<std::string>& nids) {
  if (!sceneMode_ || !scene_) return;
  std::vector<std::uint64_t> ids;
  std::vector<std::string> texts;
  for (const std::string& t : nids) {
    if (t.empty()) continue;
    if (std::uint64_t id = findByNidText(t)) {
      ids.push_back(id);
      texts.push_back(t);
    }
  }
  // The comparison includes order: the same elements in another order count as a new selection.
  if (ids == selection_) return;
  selection_ = ids;
  lastEmittedSelNids_ = texts;
  scene_->selection_ = ids;
  cacheDirtyFull_ = true;
  renderNow();
}

}  // namespace canvas
