// The undo cursor after every history change: the boot dirty window, the
// bottom bar's undo count and, after a quiet period, the Edit menu's titles.
#include <chrono>

#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

namespace {
// Follows the history cursor to update the dirty state, the bottom bar and the Edit menu titles.
// While the boot window is open, cursor moves raise a baseline; once settling starts, the first
// move above it ends the window and, if the editor is ready, marks the document dirty. Two seconds
// without such a move end it without marking anything.
constexpr auto kUndoTitleQuiet = std::chrono::milliseconds(200);
constexpr auto kBootSettle = std::chrono::milliseconds(2000);
}  // namespace

void NorvDocManager::undo_stack_changed(std::int64_t cursor) {
  advance_boot_window(cursor);
  sync_color_mode_from_master();
  if (svg_bottom_panel_sui_vm.svg_undo_stack.get() != cursor) svg_bottom_panel_sui_vm.svg_undo_stack.set(cursor);
  // Each change restarts the wait, so a burst of edits less than 200 ms apart causes one title
  // refresh after the last.
  refresh_undo_titles_task.cancel();
  refresh_undo_titles_task = queue_->postDelayed(kUndoTitleQuiet, [weak = weak_from_this()] {
    if (auto m = weak.lock()) m->refresh_undo_titles();
  });
}

void NorvDocManager::advance_boot_window(std::int64_t cursor) {
  if (boot_window_ended) return;
  if (!boot_window_settling) {
    boot_window_undo_baseline = std::max(boot_window_undo_baseline, cursor);
    return;
  }
  // With a baseline of 3, cursors 2 and 3 are ignored during settling and 4 ends the window.
  if (cursor <= boot_window_undo_baseline) return;
  boot_window_ended = true;
  boot_window_settling = false;
  boot_settle_task.cancel();
  if (auto doc = xdoc.lock()) doc->end_boot_dirty_window();
  if (editor_ready)
    if (auto doc = xdoc.lock()) doc->mark_dirty();
}

void NorvDocManager::start_boot_window_settle() {
  task([](NorvDocManager& m) {
    // Repeated calls neither restart the two seconds nor reopen a window that has ended.
    if (m.boot_window_ended || m.boot_window_settling) return;
    m.boot_window_settling = true;
    m.boot_settle_task = m.queue_->postDelayed(kBootSettle, [weak = m.weak_from_this()] {
      auto self = weak.lock();
      if (!self || self->boot_window_ended) return;
      self->boot_window_ended = true;
      self->boot_window_settling = false;
      if (auto doc = self->xdoc.lock()) doc->end_boot_dirty_window();
    });
  });
}

void NorvDocManager::refresh_undo_titles() {
  task([](NorvDocManager& m) {
    if (m.has_photo_document()) {
      m.set_edit_menu_titles(m.photo_model->undoLabel(), m.photo_model->redoLabel());
      return;
    }
    if (!m.engine_) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.engine_;
    e->undo_redo_labels([&m](std::string undo, std::string redo) { m.set_edit_menu_titles(undo, redo); });
  });
}

void NorvDocManager::set_edit_menu_titles(const std::string& undoLabel, const std::string& redoLabel) {
  // An empty label gives the bare verb, without a trailing space.
  edit_undo_title_ = undoLabel.empty() ? std::string("Undo") : "Undo " + undoLabel;
  edit_redo_title_ = redoLabel.empty() ? std::string("Redo") : "Redo " + redoLabel;
  if (ui_host) ui_host->set_edit_menu_titles(edit_undo_title_, edit_redo_title_);
}

}  // namespace docmanager
