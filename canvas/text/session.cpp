// The text edit session: entering and leaving, the undo steps of typing
// bursts, keeping the view in step with the scene, the caret blink, the
// double-click routes onto text, and presses and drags while editing.
#include <cinttypes>
#include <utility>

#include "canvas/debug_logs.h"

#include "canvas/norv_skia_view.h"
#include "canvas/text/text_fonts.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"
#include "scene/render/scene_renderer.h"
#include "util/string_ext.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;

namespace {

// Accepts null, so the result of find_node can be passed in directly.
bool is_text_element(const Node* n) { return n && n->is_element() && n->tag == svgscene::ElementKind::text; }

// Width and height of "data-norv-area" as the session keeps frames: the
// second number 0 when there is no comma.
bool area_attr_at_least(const Node& n, double side) {
  const std::string v = svgscene::get_attr(n, "data-norv-area").str();
  if (v.empty()) return false;
  const std::size_t comma = v.find(',');
  // "120,60" gives 120 and 60. With "120" alone the width is the whole string and the height 0,
  // which fails for any positive side.
  const double w = svgscene::read_leading_number(v.substr(0, comma), 0);
  const double h = comma == std::string::npos ? 0 : svgscene::read_leading_number(v.substr(comma + 1), 0);
  return w >= side && h >= side;
}

}  // namespace

std::optional<std::string> NorvSkiaView::teNodeNidString() const {
  if (!textEdit_ || !scene_) return std::nullopt;
  const std::string nid = nidTextOf(te_.node);
  if (nid.empty()) return std::nullopt;
  return nid;
}

// Does nothing for a node that is no text element. If the new editor can't edit the text, it is
// dropped before textEdit_ is set, so callers read textEdit_ to learn whether a session began.
void NorvSkiaView::enterTextEditNode(std::uint64_t node, Point world, bool hasPoint) {
  if (!scene_) return;
  if (!is_text_element(svgscene::find_node(scene_->root(), node))) return;
  te_.editor.reset();
  te_.editor.emplace(*scene_, node);
  if (!te_.editor->editable_) {
    te_.editor.reset();
    return;
  }
  te_.area = te_.editor->area_;
  te_.textPath = te_.editor->textPath_;
  // The editor gets its measuring function before rebuildTextMetrics asks it for the area layout.
  if (te_.area) te_.editor->areaMeasure_ = areaMeasureFn();
  teDiscardMarkedViewState();
  textEdit_ = true;
  te_.node = node;
  // Marks the text as one that existed before, which makes exitTextEdit keep it even if nothing is
  // typed. A caller that has just created the text must set createNode after this call.
  te_.createNode = 0;
  te_.typed = false;
  const Node* n = svgscene::find_node(scene_->root(), node);
  // The order matters from here on: transform, position and font feed rebuildTextMetrics, and the
  // metrics and the inverse transform are needed to turn the click into a caret.
  te_.abs = svgscene::accumulated_transform(scene_->root(), node);
  te_.inv = inverse_or_identity(te_.abs);
  te_.elemX = svgscene::attr_number(*n, "x", 0);
  te_.elemY = svgscene::attr_number(*n, "y", 0);
  resolveTextFontFor(node, te_.font, te_.anchor);
  rebuildTextMetrics();
  const std::uint64_t caret = hasPoint ? teHitToCaretAtLocal(svgscene::map_point(te_.inv, world)) : 0;
  te_.editor->setCaret(caret);
  teSelDrag_ = false;
  teSelSigValid_ = false;
  // The undo cursor the host is taken to know. Later code compares against it to see whether
  // typing has added a step that still has to be reported.
  te_.syncedCursor = scene_->undoCursor();
  selection_.clear();
  scene_->selection_.clear();
  cacheDirtyFull_ = true;
  emitSelectionChanged();
  startCaretBlink();
  const std::string nid = nidTextOf(node);
  if (!nid.empty()) {
    // Called once the caret is set, since the host receives its index in UTF-16 units.
    if (callbacks.onNativeTextEditBegin) callbacks.onNativeTextEditBegin(nid, caretJSIndex());
  } else {
    NorvSkiaProtoLog("[SkiaProto][textedit] node not seeded (no data-norv-nid) — session stays LOCAL");
  }
  NorvSkiaProtoLog("[SkiaProto][textedit] enter node=%llu len=%zu", static_cast<unsigned long long>(node),
                   te_.editor->graphemeCount());
  renderNow();
}

// Drops the session without committing the typing or calling onNativeTextEditEnd.
// teAfterTextChangedResync uses it when the node is gone, is no text any more or can't be edited.
void NorvSkiaView::teEndLocally() {
  te_.editor.reset();
  textEdit_ = teSelDrag_ = false;
  te_.area = te_.textPath = false;
  stopCaretBlink();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

// Closes the session in a fixed order: settle the marked text, decide whether the text is kept,
// commit, clear the state, then report. The decision needs the editor and te_, which are both
// cleared halfway through.
void NorvSkiaView::exitTextEdit() {
  if (!textEdit_) return;
  forceNextSelEmit_ = true;
  textEditClearCharStylePreview();
  commitPendingMarkedText();
  const std::uint64_t node = te_.node;
  // Read now because te_.clear() comes before the end callback that needs it.
  const std::string nid = nidTextOf(node);
  stopCaretBlink();
  const bool master = isSkiaMaster();
  const Node* n = scene_ ? svgscene::find_node(scene_->root(), node) : nullptr;
  const bool wasArea = te_.area;
  bool discard = false;
  if (te_.editor) {
    // An area frame of at least 4 by 4 stays even when it is empty, as the frame itself is
    // something drawn.
    const bool keepFrame = wasArea && n && area_attr_at_least(*n, 4);
    const bool empty = te_.editor->content_.empty();
    if (!keepFrame) {
      // A text created in this session goes if nothing was typed or nothing is left. An older one
      // goes only if it is empty and no area text.
      if (te_.createNode == node && node != 0)
        discard = !te_.typed || empty;
      else
        discard = !wasArea && empty;
    }
  }
  // Taken just before commitSession, so the comparison further down shows whether the commit added
  // an undo step.
  const std::uint64_t cursorBefore = scene_ ? scene_->undoCursor() : 0;
  if (te_.editor) te_.editor->commitSession();
  te_.editor.reset();
  textEdit_ = teSelDrag_ = false;
  // Saved around te_.clear(), so the cursor last reported outlives the session.
  const std::uint64_t keptSynced = te_.syncedCursor;
  te_.clear();
  te_.syncedCursor = keptSynced;
  selection_.clear();
  // Looked up again, since the commit may have changed the tree and the old pointer must not be
  // relied on.
  n = scene_ ? svgscene::find_node(scene_->root(), node) : nullptr;
  if (!discard && n) {
    selection_ = {node};
    scene_->selection_ = selection_;
  } else if (scene_) {
    scene_->selection_.clear();
  }
  cacheDirtyFull_ = true;
  if (callbacks.onNativeTextEditEnd && !nid.empty()) callbacks.onNativeTextEditEnd(nid);
  // Only the master deletes the node itself; otherwise a discarded text is just left unselected.
  // The return at the end of this branch keeps the exit from being reported a second time below.
  if (discard && master && n) {
    svgscene::Transaction tx(*scene_, "Delete text");
    std::vector<std::uint64_t> gone{node};
    // The partner of an area text goes in the same transaction, so the two are removed together.
    if (wasArea)
      if (const std::uint64_t partner = areaTextPartner(node)) gone.push_back(partner);
    tx.removeNodes(gone);
    tx.setSelection({});
    tx.commit();
    releaseDocPicture();
    fireMasterCommit();
    NorvSkiaProtoLog("[SkiaProto][textedit] exit — discarded abandoned text node=%llu",
                     static_cast<unsigned long long>(node));
    renderNow();
    return;
  }
  if (master) {
    // The session's typing became an undo step: the host hears of it once.
    if (scene_ && scene_->undoCursor() != cursorBefore)
      fireMasterCommit();
    else
      emitSelectionChanged();
    NorvSkiaProtoLog("[SkiaProto][textedit] exit (master)");
  } else {
    emitSelectionChanged();
    NorvSkiaProtoLog("[SkiaProto][textedit] exit");
  }
  releaseDocPicture();
  renderNow();
}

void NorvSkiaView::commitTextEditAndSwitchToSelect() {
  // Remembered first, because exitTextEdit clears the flag. Without a session the host isn't asked
  // to change the tool.
  const bool was = textEdit_;
  exitTextEdit();
  if (was && callbacks.onNativeRequestSelectTool) callbacks.onNativeRequestSelectTool();
}

void NorvSkiaView::endTextEditSession() {
  if (textEdit_ && scene_) exitTextEdit();
}

// Closes the running burst of typing, so the attribute change that follows doesn't end up in the
// same undo step.
void NorvSkiaView::teSealBurstBeforeAttrEdit() {
  if (te_.editor) te_.editor->commitSession();
  if (isSkiaMaster() && scene_ && scene_->undoCursor() != te_.syncedCursor) {
    // Updated before the host is told, so a call that comes back in here sees no difference and
    // reports nothing twice.
    te_.syncedCursor = scene_->undoCursor();
    fireMasterCommit();
  }
}

// The caret shows at once after a move, whatever the phase of the blink. If the undo cursor has
// changed since the last report, the host is told now.
void NorvSkiaView::afterTextCaretMove() {
  te_.caretVisible = true;
  if (isSkiaMaster() && scene_ && scene_->undoCursor() != te_.syncedCursor) {
    te_.syncedCursor = scene_->undoCursor();
    fireMasterCommit();
  }
  renderNow();
}

// Marks the session as typed in, which exitTextEdit needs to keep a newly created text. Outside
// master mode the content goes to the host first, then the view is refreshed.
void NorvSkiaView::afterTextContentEdit() {
  te_.typed = true;
  if (!isSkiaMaster()) textEditWriteBack();
  teAfterTextChanged();
}

// Brings the view in step with the scene after a change. The editor reads its text again only if
// reload is set; transform, position, font and metrics are always taken anew.
void NorvSkiaView::teAfterTextChangedResync(bool reload) {
  if (!textEdit_ || !te_.editor || !scene_) return;
  textEditClearCharStylePreview();
  const Node* n = svgscene::find_node(scene_->root(), te_.node);
  if (!is_text_element(n)) {
    teEndLocally();
    return;
  }
  // While marked text or a typing burst is open, the editor holds the newest content, so it isn't
  // loaded from the model then.
  if (reload && !hasMarkedText() && !te_.editor->session_) {
    te_.editor->resyncFromModel();
    if (!te_.editor->editable_) {
      teEndLocally();
      return;
    }
    te_.area = te_.editor->area_;
    if (te_.area) te_.editor->areaMeasure_ = areaMeasureFn();
    te_.textPath = te_.editor->textPath_;
  }
  // The tree may have changed since the first lookup, so the node is fetched again before its
  // attributes are read.
  n = svgscene::find_node(scene_->root(), te_.node);
  te_.abs = svgscene::accumulated_transform(scene_->root(), te_.node);
  te_.inv = inverse_or_identity(te_.abs);
  te_.elemX = svgscene::attr_number(*n, "x", 0);
  te_.elemY = svgscene::attr_number(*n, "y", 0);
  resolveTextFontFor(te_.node, te_.font, te_.anchor);
  rebuildTextMetrics();
  te_.caretVisible = true;
  if (renderer_) renderer_->invalidate_node(te_.node);
  // Typing changes a line or a few: only their rows of the frame are drawn
  // again, over the kept raster.
  if (!teNoteEditedLines(*n, std::exchange(teEditFrom_, std::nullopt))) releaseDocPicture();
  cacheDirtyFull_ = true;
  teSelSigValid_ = false;
  renderNow();
}

// Hands the whole content to the host, not a difference. A node without a nid can't be named to
// the host, so its edit stays in the view.
void NorvSkiaView::textEditWriteBack() {
  if (!textEdit_ || !te_.editor) return;
  const std::string nid = nidTextOf(te_.node);
  if (nid.empty()) {
    NorvSkiaProtoLog("[SkiaProto][textedit] node not seeded (no data-norv-nid) — edit stays LOCAL");
    return;
  }
  if (!callbacks.onNativeTextEdit) return;
  checksumPending_ = false;
  const std::string& c = te_.editor->content_;
  const std::int64_t caret = caretJSIndex();
  // Content that is not valid UTF-8 is sent as an empty string.
  callbacks.onNativeTextEdit(nid, kb::is_valid_utf8(c) ? c : std::string(), caret);
  NorvSkiaProtoLog("[SkiaProto][write-back] textedit -> JS: nid=%s len=%zu caret=%ld", nid.c_str(), c.size(),
                   static_cast<long>(caret));
}

// ---------------------------------------------------------------------------
// Caret blink

void NorvSkiaView::startCaretBlink() {
  // Cancels the running timer first; otherwise each start would add another chain and the caret
  // would blink out of step.
  stopCaretBlink();
  te_.caretVisible = true;
  // Each tick posts the next one 0.6 seconds later. A tick may call stopCaretBlink, which puts an
  // empty token in place of the timer; the check for a valid token then ends the chain.
  struct Tick {
    static void arm(NorvSkiaView& v) {
      v.caretBlinkTimer_ = v.postDelayedWeak(0.6, [](NorvSkiaView& view) {
        view.caretBlinkTick();
        if (view.caretBlinkTimer_.valid()) arm(view);
      });
    }
  };
  Tick::arm(*this);
}

// Leaves the caret visible, so stopping in the dark half of a blink doesn't hide it.
void NorvSkiaView::stopCaretBlink() {
  caretBlinkTimer_.cancel();
  caretBlinkTimer_ = kb::PostToken();
  te_.caretVisible = true;
}

void NorvSkiaView::caretBlinkTick() {
  if (!textEdit_) {
    stopCaretBlink();
    return;
  }
  // With a selection or marked text the caret stays on. The timer keeps running, so blinking
  // resumes by itself once they are gone.
  if (te_.editor && (te_.editor->caret_.anchor != te_.editor->caret_.focus || hasMarkedText())) {
    te_.caretVisible = true;
    return;
  }
  te_.caretVisible = !te_.caretVisible;
  // Only the caret has changed, so the cached frame is presented instead of a full render.
  presentFromCache();
}

// ---------------------------------------------------------------------------
// Double clicks

bool NorvSkiaView::beginTextEditForDoubleClickAtWorld(Point world) {
  if (!scene_ || textEdit_ || pathEdit_) return false;
  const std::uint64_t t = textHitAtWorld(world);
  if (t == 0) return false;
  if (isolationGroup_ != 0) {
    const Node* parent = svgscene::find_parent(scene_->root(), t);
    // Inside an isolated group only its direct children can be opened, not texts nested deeper or
    // outside it.
    if (!parent || parent->nid != isolationGroup_) return false;
  }
  enterTextEditNode(t, world, true);
  // enterTextEditNode can refuse the text, so the flag gives the real outcome.
  return textEdit_;
}

bool NorvSkiaView::areaTypeOptionsForDoubleClickAtWorld(Point world) {
  if (!scene_ || textEdit_ || pathEdit_) return false;
  const std::uint64_t t = textHitAtWorld(world);
  const Node* n = t ? svgscene::find_node(scene_->root(), t) : nullptr;
  if (!is_text_element(n) || !svgscene::find_attr(*n, "data-norv-area")) return false;
  if (isolationGroup_ != 0) {
    const Node* parent = svgscene::find_parent(scene_->root(), t);
    if (!parent || parent->nid != isolationGroup_) return false;
  }
  // The action sent below carries no node id, so the text is made the only selected object first.
  // If it already is, no selection change is sent.
  if (!(selection_.size() == 1 && selection_[0] == t)) {
    selection_ = {t};
    syncSceneSelection();
    emitSelectionChanged();
    renderNow();
  }
  NorvSkiaProtoLog("[SkiaProto] ⌥dblclick → area type options nid=%llu", static_cast<unsigned long long>(t));
  if (callbacks.onEditorAction) callbacks.onEditorAction("areatypeoptions");
  return true;
}

// True means that the double click is used up. That holds for an embedded image too, though there
// is no file to open; false lets other handlers try.
bool NorvSkiaView::editOriginalForDoubleClickAtWorld(Point world) {
  if (!scene_ || !hit_) return false;
  const std::uint64_t id = pickAt(world, 1, true, true, nullptr, nullptr);
  const Node* n = id ? svgscene::find_node(scene_->root(), id) : nullptr;
  if (!n || !n->is_element() || n->tag != svgscene::ElementKind::image) return false;
  const std::string path = svgscene::get_attr(*n, "se:link-href").str();
  if (path.empty()) {
    NorvSkiaProtoLog("[SkiaProto] edit-original: image is EMBEDDED (no se:link-href) — nothing to open");
    return true;
  }
  NorvSkiaProtoLog("[SkiaProto] edit-original: %s", path.c_str());
  if (callbacks.onEditorAction) callbacks.onEditorAction("editoriginal:" + path);
  return true;
}

// ---------------------------------------------------------------------------
// Presses and drags while editing

bool NorvSkiaView::worldOnEditedText(Point world) {
  if (!scene_ || !te_.editor) return false;
  const Node* n = svgscene::find_node(scene_->root(), te_.node);
  if (!n) return false;
  if (te_.area) {
    double w = 0, h = 0;
    // Area text is hit anywhere in its frame, also where no glyphs are. A frame at x 10 with width
    // 100 accepts 7 to 113. Without a readable size the box of the text is used.
    if (norv_area_frame_size(*n, w, h)) {
      const Point l = svgscene::map_point(te_.inv, world);
      const double x = svgscene::attr_number(*n, "x", 0), y = svgscene::attr_number(*n, "y", 0);
      return l.x >= x - 3 && l.x <= x + w + 3 && l.y >= y - 3 && l.y <= y + h + 3;
    }
  }
  svgscene::Rect box;
  if (!textLocalBoxFor(*n, box)) return textHitAtWorld(world) == te_.node;
  // An empty text still has its caret line to click on.
  if (te_.editor->content_.empty() && !te_.metrics.caretX.empty()) {
    box.add_point({te_.metrics.caretX[0], te_.metrics.top});
    box.add_point({te_.metrics.caretX[0], te_.metrics.top + te_.metrics.height});
  }
  // The margin of 3 is in the text's own units, so its size in world units follows the scale of
  // the text.
  const Point l = svgscene::map_point(te_.inv, world);
  return l.x >= box.xmin - 3 && l.x <= box.xmax + 3 && l.y >= box.ymin - 3 && l.y <= box.ymax + 3;
}

// continuePress stays true where the caller is to go on with the press as usual, and becomes false
// where the press was used up here.
void NorvSkiaView::textEditPress(const MouseEvent& ev, Point world, bool* continuePress) {
  *continuePress = true;
  if (!te_.editor) {
    exitTextEdit();
    return;
  }
  const bool cmd = has_mod(ev.modifiers, kModCommand), shift = has_mod(ev.modifiers, kModShift),
             opt = has_mod(ev.modifiers, kModOption);
  if (cmd && !shift && !opt) {
    // Ends the editing with the text selected and arms a move of it, whatever
    // the tool: a Ctrl-drag carries the text just edited.
    exitTextEdit();
    // The exit selects the text it kept. If it was discarded, the selection is empty and there is
    // nothing to move.
    if (!selection_.empty()) {
      rebuildOrigTransforms();
      if (!origTransforms_.empty()) {
        armMove();
        *continuePress = false;
      }
    }
    renderNow();
    return;
  }
  if (worldOnEditedText(world)) {
    const Point local = svgscene::map_point(te_.inv, world);
    const std::uint64_t caret = teHitToCaretAtLocal(local);
    if (ev.clickCount >= 3) {
      // Word and paragraph selections turn dragging off; otherwise a small movement of the mouse
      // would replace them with a plain range.
      teSelDrag_ = false;
      selectParagraphAtGrapheme(caret);
    } else if (ev.clickCount == 2) {
      teSelDrag_ = false;
      selectWordAtGrapheme(caret, local);
    } else {
      // Shift keeps the anchor and moves only the focus: with anchor 2, a click at 7 selects 2 to
      // 7. A plain click puts both at 7.
      if (shift)
        te_.editor->setSelection(te_.editor->caret_.anchor, caret);
      else
        te_.editor->setCaret(caret);
      teSelDrag_ = true;
      // Read after the selection is set, so a shift-drag goes on from the old anchor and a plain
      // drag from the clicked place.
      te_.dragAnchor = te_.editor->caret_.anchor;
      afterTextCaretMove();
    }
    *continuePress = false;
    return;
  }
  // A press outside the text ends the session, and continuePress is still true, so the same press
  // can go on to act on what lies there.
  exitTextEdit();
}

// Returns false if no drag began in the text. The anchor stays where the press put it, so the
// selection can grow, shrink or cross over to the other side as the pointer moves.
bool NorvSkiaView::textSelectionDrag(Point world) {
  if (!teSelDrag_ || !textEdit_ || !te_.editor) return false;
  const std::uint64_t caret = teHitToCaretAtLocal(svgscene::map_point(te_.inv, world));
  te_.editor->setSelection(te_.dragAnchor, caret);
  te_.caretVisible = true;
  if (isSkiaMaster() && scene_ && scene_->undoCursor() != te_.syncedCursor) {
    te_.syncedCursor = scene_->undoCursor();
    fireMasterCommit();
  }
  // The drag changes the selection, not the text, so the cached frame is enough.
  presentFromCache();
  return true;
}

}  // namespace canvas
