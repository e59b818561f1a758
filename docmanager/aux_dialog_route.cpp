// The auxiliary dialog route: how a document's small dialogs (Move,
// Transform, shapes, filters...) are presented, remembered and closed. A
// document has at most one at a time; whichever way it closes, the on-close
// work ends every preview it may have started before any OK task runs.
#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

bool NorvDocManager::raise_aux_dialog() {
  if (!aux_dialog) return false;
  if (aux_dialog->window) aux_dialog->window->bring_to_front();
  return true;
}

bool NorvDocManager::present_aux_dialog(const std::shared_ptr<NorvDialogForm>& content, const std::string& title,
                                        std::function<void()> completion) {
  // A second dialog command never opens a second dialog.
  if (raise_aux_dialog()) return false;
  if (!dialog_host || !content) return false;
  auto dialog = std::make_shared<NorvFloatingDialog>();
  dialog->title = title;
  dialog->content = content;
  dialog->resizable = false;
  dialog->onClose = [cell = weak_cell(), completion = std::move(completion)] { end_aux_preview(cell, completion); };
  dialog->onCancel = NorvFloatingDialog::closeWeakClosure(dialog);
  aux_dialog = dialog;
  dialog->window = dialog_host->present(dialog);
  if (!dialog->window) {
    // Nothing could be shown: end as if it had closed at once.
    dialog->window_will_close();
    return false;
  }
  return true;
}

void NorvDocManager::close_aux_dialog(const WeakManagerCell& cell) {
  auto m = cell ? cell->lock() : nullptr;
  if (!m || !m->aux_dialog || m->aux_dialog->didClose) return;
  std::shared_ptr<NorvFloatingDialog> dialog = m->aux_dialog;
  if (dialog->window)
    dialog->window->close();
  else
    dialog->window_will_close();
}

void NorvDocManager::close_dialogs() {
  for (std::shared_ptr<NorvFloatingDialog> d : {aux_dialog, document_setup_dialog}) {
    if (!d || d->didClose) continue;
    if (d->window)
      d->window->close();
    else
      d->window_will_close();
  }
  // The colour window too: its opener hears "not committed".
  if (std::shared_ptr<ColorPanel> w = std::move(color_window)) w->close();
}

std::function<void()> NorvDocManager::closeAuxDialogForwarder(WeakManagerCell cell) {
  return [cell = std::move(cell)] { close_aux_dialog(cell); };
}

void NorvDocManager::end_aux_preview(const WeakManagerCell& cell, const std::function<void()>& completion) {
  auto m = cell ? cell->lock() : nullptr;
  if (!m) return;
  ++m->aux_dialog_ends;
  m->aux_dialog.reset();
  // Whatever the dialog was, no preview it started outlives it.
  m->transform_preview_task({}, -1);
  if (auto view = m->canvas()) view->clearRecolorPreview();
  // Documents of this program have no photo model and no web editor page:
  // the photo previews and the page's pivot dialog flag have nothing to end.
  if (completion) completion();
}

}  // namespace docmanager
