// The Edit menu on the canvas (undo, redo, the clipboard commands and their
// validation), the canvas context menu, and the selection reports and
// selection commands that the host exchanges with the canvas as
// "data-norv-nid" texts.
#include <algorithm>
#include <unordered_set>

#include "canvas/debug_logs.h"
#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;

// ---------------------------------------------------------------------------
// Undo and redo
// ---------------------------------------------------------------------------

bool NorvSkiaView::penConsumeUndo() {
  if (activeTool_ != "path" || !pen_.active || pen_.anchors.empty()) return false;
  // A drag or closing gesture in progress refers to the anchor about to go, so it is ended first.
  pen_.dragging = pen_.handleStarted = pen_.closing = pen_.closingDragged = false;
  pen_.anchors.pop_back();
  // With two anchors placed, the first undo leaves one and the pen stays active; the second
  // empties the list and ends the path. The undo after that reaches the document.
  if (pen_.anchors.empty()) pen_.active = pen_.hasCur = false;
  cacheDirtyFull_ = true;
  renderNow();
  return true;
}

void NorvSkiaView::dropScratchPreviewBeforeHistory() {
  // Live previews edit inside a scratch transaction that the resize and
  // text-style gestures own; none is open outside their gestures.
  if (!rollbackPreview()) return;
  renderNow();
}

// The order matters: the pen path comes first, then open typing is sealed and any live preview is
// rolled back, and the host is asked to undo last. The host's history thus works on a scene
// without half-finished edits.
void NorvSkiaView::undo() {
  if (penConsumeUndo()) return;
  // Open typing becomes its step first, so undo takes back what was typed.
  if (textEdit_) teSealBurstBeforeAttrEdit();
  dropScratchPreviewBeforeHistory();
  if (callbacks.onDocumentUndo) callbacks.onDocumentUndo();
}

void NorvSkiaView::redo() {
  if (activeTool_ == "path" && pen_.active && !pen_.anchors.empty()) return;  // redo waits for the pen path
  if (textEdit_) teSealBurstBeforeAttrEdit();
  dropScratchPreviewBeforeHistory();
  if (callbacks.onDocumentRedo) callbacks.onDocumentRedo();
}

// Steps the scene's own history, while undo() passes the command to the host. Does nothing without
// a scene or an undoable step.
void NorvSkiaView::doUndo() {
  if (!scene_ || !scene_->canUndo()) return;
  // Read before the step is taken, because afterwards the scene's label belongs to the step before
  // it.
  const std::string label = scene_->undoLabel();
  scene_->undo();
  // The scene restores the selection that goes with the step. The view copies it before the report
  // and the redraw, both of which use the view's copy.
  selection_ = scene_->selection_;
  cacheDirtyFull_ = true;
  releaseDocPicture();
  NorvSkiaProtoLine("[SkiaProto] undo '%s' -> %zu selected", label.c_str(), selection_.size());
  emitSelectionChanged();
  renderNow();
}

void NorvSkiaView::doRedo() {
  if (!scene_ || !scene_->canRedo()) return;
  const std::string label = scene_->redoLabel();
  // Taken after the label was read, for the same reason as in doUndo.
  scene_->redo();
  selection_ = scene_->selection_;
  cacheDirtyFull_ = true;
  releaseDocPicture();
  NorvSkiaProtoLine("[SkiaProto] redo '%s' -> %zu selected", label.c_str(), selection_.size());
  emitSelectionChanged();
  renderNow();
}

// ---------------------------------------------------------------------------
// Clipboard commands
// ---------------------------------------------------------------------------

bool NorvSkiaView::photoEditAction(const std::string&) {
  return false;  // photo documents are not on the canvas yet
}

bool NorvSkiaView::photoEditValidate(const std::string&) { return false; }

// Cut, copy, paste and delete are offered to photo editing first, then to the text editor while
// text is edited, and go to the host as an editor action last.
void NorvSkiaView::cut() {
  if (photoEditAction("cut")) return;
  if (textEdit_) {
    teClipboardCopyCut(true);
    return;
  }
  if (callbacks.onEditorAction) callbacks.onEditorAction("cut");
}

void NorvSkiaView::copy() {
  if (photoEditAction("copy")) return;
  if (textEdit_) {
    teClipboardCopyCut(false);
    return;
  }
  if (callbacks.onEditorAction) callbacks.onEditorAction("copy");
}

void NorvSkiaView::paste() {
  if (photoEditAction("paste")) return;
  // The text editor may decline the clipboard's content; the paste then goes on to the host as it
  // would outside text editing.
  if (textEdit_ && teClipboardPaste()) return;
  if (callbacks.onEditorAction) callbacks.onEditorAction("paste");
}

void NorvSkiaView::deleteSelection() {
  if (photoEditAction("delete")) return;
  if (textEdit_) return teDeleteSelection();
  // In path edit the selection is anchors: Delete takes those.
  if (pathEdit_) return deletePathEditNodes();
  if (callbacks.onEditorAction) callbacks.onEditorAction("delete");
}

// Looks for the richest type first. The element type counts when it is not empty; the image and
// plain text types must contain "<svg", so copied prose such as "hello" does not count. Without a
// platform or clipboard the answer is false.
bool NorvSkiaView::norvPasteboardHasSVG() const {
  const ClipboardPort* cb = platform_ ? platform_->clipboard() : nullptr;
  if (!cb) return false;
  if (auto v = cb->text(kMimeSvgElements); v && !v->empty()) return true;
  if (auto v = cb->text(kMimeSvgImage); v && !v->empty() && v->find("<svg") != std::string::npos) return true;
  auto t = cb->text(kMimeText);
  return t && t->find("<svg") != std::string::npos;
}

bool NorvSkiaView::norvPasteboardHasPasteable() const {
  if (norvPasteboardHasSVG()) return true;
  const ClipboardPort* cb = platform_ ? platform_->clipboard() : nullptr;
  // Tests for the presence of these types alone, so validating a menu does not fetch image data.
  return cb && (cb->hasType(kMimePng) || cb->hasType(kMimeTiff) || cb->hasType(kMimePdf));
}

// ---------------------------------------------------------------------------
// Menu validation
// ---------------------------------------------------------------------------

bool NorvSkiaView::validateMenuItem(std::string_view action, const std::string& command, std::string* title) {
  const bool bound = sceneMode_ && scene_ != nullptr;
  if (action == "undo:" || action == "redo:") {
    const bool redoItem = action == "redo:";
    std::string t = redoItem ? "Redo" : "Undo";
    if (bound) {
      const std::string label = redoItem ? scene_->redoLabel() : scene_->undoLabel();
      if (!label.empty()) t += " " + label;
    }
    if (title) *title = t;
    // Enabled by the binding alone, not by the scene's history, since undo and redo are carried
    // out by the pen path or the host.
    return bound;
  }
  if (action == "x_zoom_in" || action == "x_zoom_out" || action == "x_zoom_fit" || action == "x_actual_size")
    return bound;
  if (action == "cut:" || action == "copy:" || action == "delete:") {
    if (!bound) return false;
    // While a path is edited and no text is, Delete removes anchors, so it depends on selected
    // points and not on selected elements.
    if (action == "delete:" && pathEdit_ && !textEdit_) return peSelectedPointTotal() > 0;
    return textEdit_ ? teHasSelection() : !selection_.empty();
  }
  if (action == "paste:") {
    if (!bound) return false;
    if (!textEdit_) return norvPasteboardHasPasteable();
    const ClipboardPort* cb = platform_ ? platform_->clipboard() : nullptr;
    if (!cb) return false;
    // During text editing a clipboard holding copied elements disables Paste, even when plain text
    // accompanies them. Otherwise non-empty plain text is needed.
    if (auto v = cb->text(kMimeSvgElements); v && !v->empty()) return false;
    auto t = cb->text(kMimeText);
    return t && !t->empty();
  }
  if (action == "ctxCommand:") {
    if (command.empty() || !ctxCommandIsNative(command) || !bound) return false;
    // Paste needs no selection, so it is decided before the general test at the end. The next
    // three commands each need something particular in the selection.
    if (command == "paste") return norvPasteboardHasPasteable();
    if (command == "fit_rect") return canFitAreaTextToContent();
    if (command == "reset_transform") return selectionHasOwnTransform();
    if (command == "ungroup") return selectionHasGroup();
    return !selection_.empty();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Context menu
// ---------------------------------------------------------------------------

bool NorvSkiaView::ctxCommandIsNative(const std::string& c) const {
  // Commands missing from this set are disabled by validateMenuItem and ignored by ctxCommand. In
  // the menu below that applies to "move_top", "move_bottom", "opacity" and "reset_pivot".
  static const std::unordered_set<std::string> kNative = {
      "cut", "copy", "paste", "delete", "move_up", "move_down", "group", "ungroup", "fit_rect", "reset_transform"};
  return kNative.count(c) != 0;
}

MenuModel NorvSkiaView::contextMenuModel() {
  MenuModel menu;
  menu.title = "Canvas";
  auto item = [&](const char* title, const char* command) {
    MenuItemModel m;
    m.title = title;
    m.command = command;
    // Validated while the menu is built, so the model is a snapshot: it must be made anew for each
    // opening, as rightMouseDown does.
    m.enabled = validateMenuItem("ctxCommand:", m.command, nullptr);
    menu.items.push_back(std::move(m));
  };
  auto separator = [&] {
    MenuItemModel m;
    m.separator = true;
    menu.items.push_back(std::move(m));
  };
  item("Cut", "cut");
  item("Copy", "copy");
  item("Paste", "paste");
  item("Delete", "delete");
  separator();
  item("Group", "group");
  item("Ungroup", "ungroup");
  separator();
  item("Bring to Front", "move_top");
  item("Bring Forward", "move_up");
  item("Send Backward", "move_down");
  item("Send to Back", "move_bottom");
  separator();
  {
    MenuItemModel t;
    t.title = "Transparency";
    t.submenuTitle = "Transparency";
    t.enabled = true;
    for (int pct : {100, 90, 75, 50, 30, 25, 10, 0}) {
      MenuItemModel m;
      m.title = std::to_string(pct) + "%";
      m.command = "opacity";
      m.enabled = validateMenuItem("ctxCommand:", m.command, nullptr);
      t.submenu.push_back(std::move(m));
    }
    menu.items.push_back(std::move(t));
  }
  separator();
  item("Reset Pivot", "reset_pivot");
  item("Reset Transformation", "reset_transform");
  item("Fit Frame to Text", "fit_rect");
  // Sets the shortcut on the item added just before, so nothing may be inserted between that call
  // and these two lines.
  menu.items.back().keyEquivalent = "c";
  menu.items.back().keyModifiers = kModCommand | kModOption;
  return menu;
}

void NorvSkiaView::rightMouseDown(const MouseEvent& ev) {
  if (!sceneMode_ || !scene_ || !platform_) return;
  platform_->popUpContextMenu(contextMenuModel(), ev.location);
}

// Sends a chosen command on its way: clipboard commands and the transform reset to the host's
// editor action, grouping and stacking as named platform actions, and fitting the frame to the
// view itself.
void NorvSkiaView::ctxCommand(const std::string& c) {
  if (!ctxCommandIsNative(c)) return;
  if (c == "cut" || c == "copy" || c == "paste" || c == "delete" || c == "reset_transform") {
    if (callbacks.onEditorAction) callbacks.onEditorAction(c);
  } else if (c == "group" || c == "ungroup" || c == "move_up" || c == "move_down") {
    const char* action = c == "group"     ? "x_group"
                         : c == "ungroup" ? "x_ungroup"
                         : c == "move_up" ? "x_bring_forward"
                                          : "x_send_backward";
    if (platform_) platform_->sendAction(action, {}, {});
  } else if (c == "fit_rect") {
    fitAreaTextToContent();
  }
}

bool NorvSkiaView::selectionHasOwnTransform() const {
  if (!scene_) return false;
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id : selection_) {
    // An area text and its partner element act as one object, so a transform on either counts. A
    // partner of 0 means there is none, and the search keeps an element out of the list when it is
    // already there.
    for (std::uint64_t x : {id, areaTextPartner(id)})
      if (x != 0 && std::find(ids.begin(), ids.end(), x) == ids.end()) ids.push_back(x);
  }
  for (std::uint64_t id : ids) {
    const Node* n = svgscene::find_node(scene_->root(), id);
    if (!n) continue;
    const auto& t = svgscene::get_attr(*n, "transform");
    // A transform that is present but changes nothing does not count, so the reset command is not
    // offered for it.
    if (!t.empty() && !svgscene::is_identity(svgscene::parse_transform(t))) return true;
  }
  return false;
}

bool NorvSkiaView::selectionHasGroup() const {
  if (!scene_) return false;
  for (std::uint64_t id : selection_) {
    const Node* n = svgscene::find_node(scene_->root(), id);
    // A link element holds children as a group does, so "a" counts along with "g".
    if (n && n->is_element() && (n->name == "g" || n->name == "a")) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Selection reports and commands
// ---------------------------------------------------------------------------

void NorvSkiaView::emitSelectionChanged() {
  if (!callbacks.onNativeSelectionChanged) return;
  NidList texts;
  bool dropped = false;
  for (std::uint64_t id : selection_) {
    const Node* n = scene_ ? svgscene::find_node(scene_->root(), id) : nullptr;
    if (!n) continue;
    const auto& t = svgscene::get_attr(*n, "data-norv-nid");
    if (t.empty())
      dropped = true;
    else
      texts.push_back(t);
  }
  const bool forced = forceNextSelEmit_;
  // Used up by this call whether or not the list changed, so one request forces one report.
  forceNextSelEmit_ = false;
  // Equal lists prove an equal selection only if nothing was left out of either. Selecting A with
  // an unmarked element and then A alone gives the list of A both times, so a dropped element now
  // or last time forces the report.
  if (!forced && !dropped && !lastEmitDroppedNid_ && texts == lastEmittedSelNids_) return;
  // Stored before the callback, so a report made from inside it compares against this selection.
  lastEmittedSelNids_ = texts;
  lastEmitDroppedNid_ = dropped;
  callbacks.onNativeSelectionChanged(texts);
}

// Unlike setSelectionByNids, this goes on even when the selection is the same and passes it
// through emitSelectionChanged, so the host hears of a selection it did not choose. Empty and
// unknown texts are skipped.
void NorvSkiaView::applySelectionNids(const std::vector<std::string>& nids) {
  if (!scene_) return;
  std::vector<std::uint64_t> ids;
  for (const std::string& t : nids)
    if (!t.empty())
      if (std::uint64_t id = findByNidText(t)) ids.push_back(id);
  selection_ = std::move(ids);
  syncSceneSelection();
  cacheDirtyFull_ = true;
  emitSelectionChanged();
  renderNow();
}

void NorvSkiaView::selectAllInLayer() {
  if (!scene_ || !masterModel_) return;
  applySelectionNids(masterModel_->masterSelectAllNids(std::nullopt));
}

void NorvSkiaView::menuSelectAll() {
  if (!scene_) return;
  if (textEdit_) {
    teSelectAll();
    return;
  }
  selectAllInLayer();
}

void NorvSkiaView::deselectAllSelection() {
  // An already empty selection causes neither a report nor a redraw.
  if (!scene_ || selection_.empty()) return;
  selection_.clear();
  syncSceneSelection();
  cacheDirtyFull_ = true;
  emitSelectionChanged();
  renderNow();
}

// Selects what the model finds for the criterion, starting from the present selection. Returns the
// number of elements selected, or -1 when the criterion is empty, no scene or model is bound, or
// the model gives no answer.
std::int64_t NorvSkiaView::selectByCriterion(const std::string& criterion) {
  if (!scene_ || !masterModel_ || criterion.empty()) return -1;
  // Comes before the texts are read, because an element without one is left out of the list handed
  // to the model.
  masterModel_->masterSeedUnmarkedNids();
  std::vector<std::uint64_t> ref = selection_;
  // Path editing empties the element selection, so the edited path stands in as the reference.
  if (ref.empty() && pathEdit_ && pathEditNode_ != 0) ref = {pathEditNode_};
  NidList current;
  for (std::uint64_t id : ref)
    if (std::string t = nidTextOf(id); !t.empty()) current.push_back(std::move(t));
  const std::optional<NidList> answer = masterModel_->masterSelectAdvanced(criterion, current);
  // No answer leaves the selection alone, whereas an empty answer is a valid result: it clears the
  // selection and returns 0, and path editing stays open.
  if (!answer) return -1;
  if (!answer->empty() && pathEdit_) exitPathEditReselect(false);
  applySelectionNids(*answer);
  // Counted after the lookup, so a text that matches no element is not included: five texts of
  // which four are found give 4.
  return static_cast<std::int64_t>(selection_.size());
}

}  // namespace canvas
