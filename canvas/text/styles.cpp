// Character and paragraph styles of the selection while editing, the live
// character-style preview, and changing case in the session.
#include <algorithm>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "scene/text/change_case.h"

namespace canvas {

namespace {

// Reads and changes the styles and letter case of the text selected in an open editing session.
// Each edit follows one path: the typing burst is closed off, the editor changes the range, its
// session is committed, the view catches up, and the host is told if the undo cursor has left
// te_.syncedCursor. A character-style preview instead lives in an uncommitted transaction in
// te_.charPreviewTx, which has to be rolled back before the next preview or a real character style
// is applied.
std::pair<std::uint64_t, std::uint64_t> sel_range(const svgscene::TextEditor& ed) {
  return {std::min(ed.caret_.anchor, ed.caret_.focus), std::max(ed.caret_.anchor, ed.caret_.focus)};
}

}  // namespace

bool NorvSkiaView::textEditHasCharRange() const {
  return textEdit_ && te_.editor && te_.editor->editable_ && te_.editor->caret_.anchor != te_.editor->caret_.focus;
}

std::map<std::string, std::string> NorvSkiaView::textEditCharStyleReport() const {
  if (!textEditHasCharRange()) return {};
  // A selection made backwards has its anchor after its focus, so the ends are sorted: anchor 9
  // and focus 4 give [4, 9).
  const auto [a, b] = sel_range(*te_.editor);
  return te_.editor->charStyleReport(a, b);
}

bool NorvSkiaView::textEditApplyCharStyle(const std::map<std::string, std::string>& style) {
  if (!isSkiaMaster() || !textEditHasCharRange() || style.empty()) return false;
  // An open preview is rolled back first, so the real style is applied to the document's own
  // values and not on top of temporary ones.
  textEditClearCharStylePreview();
  teSealBurstBeforeAttrEdit();
  const auto [a, b] = sel_range(*te_.editor);
  te_.editor->applyCharStyle(a, b, style);
  te_.editor->commitSession();
  teAfterTextChanged();
  // The cursor is recorded before the host is told, so code run by the notification already finds
  // this history position marked as reported.
  if (scene_ && scene_->undoCursor() != te_.syncedCursor) {
    te_.syncedCursor = scene_->undoCursor();
    fireMasterCommit();
  }
  NorvSkiaProtoLog("[SkiaProto][textedit] char style applied to range [%zu,%zu)", static_cast<std::size_t>(a),
                   static_cast<std::size_t>(b));
  return true;
}

bool NorvSkiaView::textEditPreviewCharStyle(const std::map<std::string, std::string>& style) {
  if (!isSkiaMaster() || !scene_ || !textEditHasCharRange() || style.empty() || te_.editor->session_) return false;
  if (te_.charPreviewTx) {
    te_.charPreviewTx->rollback();
    te_.charPreviewTx.reset();
    te_.editor->clearCharStylePreview();
  }
  svgscene::Transaction tx(*scene_, "char-style-preview", true);
  const auto [a, b] = sel_range(*te_.editor);
  const bool ok = te_.editor->previewCharStyle(a, b, style, tx);
  if (ok) {
    // Keeping the transaction open is what makes this a preview: rolling it back later restores
    // the text.
    te_.charPreviewTx.emplace(std::move(tx));
    teRefreshAfterCharStylePreview();
  } else {
    tx.rollback();
  }
  return ok;
}

void NorvSkiaView::textEditClearCharStylePreview() {
  if (!te_.charPreviewTx) return;
  te_.charPreviewTx->rollback();
  te_.charPreviewTx.reset();
  if (te_.editor) te_.editor->clearCharStylePreview();
  teRefreshAfterCharStylePreview();
}

void NorvSkiaView::teRefreshAfterCharStylePreview() {
  if (!textEdit_ || !te_.editor) return;
  resolveTextFontFor(te_.node, te_.font, te_.anchor);
  rebuildTextMetrics();
  te_.caretVisible = true;
  if (renderer_) renderer_->invalidate_node(te_.node);
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

std::map<std::string, std::string> NorvSkiaView::textEditParaStyleReport() const {
  if (!textEdit_ || !te_.area || !te_.editor || !te_.editor->editable_) return {};
  const auto [a, b] = sel_range(*te_.editor);
  return te_.editor->paraStyleReport(a, b);
}

bool NorvSkiaView::textEditApplyParaStyle(const std::map<std::string, std::string>& style) {
  if (!isSkiaMaster() || !textEdit_ || !te_.area || !te_.editor || !te_.editor->editable_ || style.empty())
    return false;
  teSealBurstBeforeAttrEdit();
  const auto [a, b] = sel_range(*te_.editor);
  const bool changed = te_.editor->applyParaStyle(a, b, style);
  // The session is committed before the test below, so it is closed even when no paragraph
  // changed.
  te_.editor->commitSession();
  if (!changed) return false;
  teAfterTextChanged();
  if (scene_ && scene_->undoCursor() != te_.syncedCursor) {
    te_.syncedCursor = scene_->undoCursor();
    fireMasterCommit();
  }
  NorvSkiaProtoLog("[SkiaProto][textedit] paragraph style applied to the paragraphs of [%zu,%zu)",
                   static_cast<std::size_t>(a), static_cast<std::size_t>(b));
  return true;
}

bool NorvSkiaView::textEditChangeCase(const std::string& mode) {
  if (!isSkiaMaster() || !textEdit_ || !te_.editor || !te_.editor->editable_) return false;
  teSealBurstBeforeAttrEdit();
  // Success is judged by comparing the content: upper-casing "ABC" leaves it equal, so the session
  // is not marked as typed and the host hears nothing, yet the call still returns true.
  const std::string before = te_.editor->content_;
  svgscene::change_case_in_editor(*te_.editor, mode);
  te_.editor->commitSession();
  if (te_.editor->content_ != before) {
    te_.typed = true;
    teAfterTextChanged();
    if (scene_ && scene_->undoCursor() != te_.syncedCursor) {
      te_.syncedCursor = scene_->undoCursor();
      fireMasterCommit();
    }
    NorvSkiaProtoLog("[SkiaProto][textedit] change case '%s' applied to the live session", mode.c_str());
  }
  return true;
}

}  // namespace canvas
