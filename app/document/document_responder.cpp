/*
 * Lets one document window answer File and Edit commands: it says which actions it takes, whether
 * one is enabled now, and then runs it. Validation reads the current state of the document, its
 * manager and its canvas, except for the undo and redo titles, which are kept here and change only
 * through set_edit_titles. Actions without a branch of their own in perform reach the manager as
 * plain strings.
 */
#include "app/document/document_responder.h"

#include <array>

#include "app/document/document.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"

namespace norvdoc {
namespace {

namespace a = norv_action;

// The size must match the list: with fewer than 19 names the remaining entries would be empty
// views, and responds_to would accept an empty action.
constexpr std::array<std::string_view, 19> kDocumentActions{
    a::close, a::save,   a::save_as, a::revert,     a::page_setup, a::print,    a::undo,     a::redo,       a::cut,
    a::copy,  a::paste,  a::delete_, a::select_all, a::zoom_in,    a::zoom_out, a::zoom_fit, a::actual_size, a::x_print,
    a::x_revert_to_saved};

}  // namespace

DocumentResponder::DocumentResponder(std::shared_ptr<Document> doc, std::function<void()> close_window)
    : doc_(std::move(doc)), close_window_(std::move(close_window)) {}

bool DocumentResponder::responds_to(const NorvCommand& cmd) const {
  for (std::string_view n : kDocumentActions)
    if (n == cmd.action) return true;
  return false;
}

void DocumentResponder::set_edit_titles(std::string undo, std::string redo) {
  undo_title_ = std::move(undo);
  redo_title_ = std::move(redo);
}

NorvMenuValidation DocumentResponder::validate(const NorvCommand& cmd) const {
  const std::string_view action = cmd.action;
  docmanager::NorvDocManager& m = doc_->manager();
  // The title doubles as the enabled flag: a bare "Undo" means there is nothing to undo, while
  // "Undo Move" enables the item and becomes its text. Redo works the same way.
  if (action == a::undo) return {undo_title_ != "Undo", undo_title_};
  if (action == a::redo) return {redo_title_ != "Redo", redo_title_};
  if (action == a::save || action == a::save_as) return {!doc_->save_in_progress(), std::nullopt};
  if (action == a::print || action == a::x_print) return {!doc_->print_in_progress(), std::nullopt};
  if (action == a::revert || action == a::x_revert_to_saved) return {doc_->can_revert() && doc_->is_edited(), std::nullopt};
  if (action == a::cut || action == a::copy || action == a::delete_) return {m.has_engine() && m.has_selection(), std::nullopt};
  if (action == a::paste || action == a::select_all) return {m.has_engine(), std::nullopt};
  if (action == a::zoom_in || action == a::zoom_out || action == a::zoom_fit || action == a::actual_size) {
    auto c = m.canvas();
    return {c && c->zoomActionsEnabled(), std::nullopt};
  }
  return {true, std::nullopt};
}

void DocumentResponder::perform(const NorvCommand& cmd) {
  const std::string_view action = cmd.action;
  docmanager::NorvDocManager& m = doc_->manager();
  // print takes a copy of this callback and may call it after perform has returned, so the
  // responder must still exist when printing ends.
  auto report = [this](const kb::Status& st) {
    if (!st && on_error) on_error(st.error().message);
  };
  if (action == a::close) {
    if (close_window_) close_window_();
  } else if (action == a::save) {
    doc_->save();
  } else if (action == a::save_as) {
    doc_->save_as();
  } else if (action == a::revert || action == a::x_revert_to_saved) {
    report(doc_->revert());
  } else if (action == a::page_setup) {
    doc_->run_page_layout();
  } else if (action == a::print || action == a::x_print) {
    doc_->print(report);
  } else if (action == a::zoom_in || action == a::zoom_out || action == a::zoom_fit || action == a::actual_size) {
    if (auto c = m.canvas()) {
      if (action == a::zoom_in) c->x_zoom_in();
      else if (action == a::zoom_out) c->x_zoom_out();
      else if (action == a::zoom_fit) c->x_zoom_fit();
      else c->x_actual_size();
    }
  } else {
    // A name added to kDocumentActions without a branch above ends up here, so the manager has to
    // know it.
    m.exec_command(std::string(action));  // undo, redo, cut, copy, paste, delete, selectAll
  }
}

}  // namespace norvdoc
