#include "app/document/document_responder.h"

#include <array>

#include "app/document/document.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"

namespace norvdoc {
namespace {

namespace a = norv_action;
// The canvas sends these two view switches along the chain as well.
constexpr std::string_view kToggleOutline = "x_toggle_outline";
constexpr std::string_view kViewRulers = a::view_rulers;

constexpr std::array<std::string_view, 19> kDocumentActions{
    a::close,   a::save,       a::save_as, a::revert,   a::page_setup, a::print,          a::undo,
    a::redo,    a::cut,        a::copy,    a::paste,    a::delete_,    a::select_all,     a::zoom_in,
    a::zoom_out, a::zoom_fit, a::actual_size, kToggleOutline, kViewRulers};

}  // namespace

DocumentResponder::DocumentResponder(std::shared_ptr<Document> doc, std::function<void()> close_window)
    : doc_(std::move(doc)), close_window_(std::move(close_window)) {}

bool DocumentResponder::responds_to(std::string_view action) const {
  if (action.substr(0, a::select_tool_menu.size()) == a::select_tool_menu) return true;
  for (std::string_view n : kDocumentActions)
    if (n == action) return true;
  return false;
}

void DocumentResponder::set_edit_titles(std::string undo, std::string redo) {
  undo_title_ = std::move(undo);
  redo_title_ = std::move(redo);
}

NorvMenuValidation DocumentResponder::validate(std::string_view action) const {
  docmanager::NorvDocManager& m = doc_->manager();
  if (action == a::undo) return {undo_title_ != "Undo", undo_title_};
  if (action == a::redo) return {redo_title_ != "Redo", redo_title_};
  if (action == a::save || action == a::save_as) return {!doc_->save_in_progress(), std::nullopt};
  if (action == a::print) return {!doc_->print_in_progress(), std::nullopt};
  if (action == a::revert) return {doc_->can_revert() && doc_->is_edited(), std::nullopt};
  if (action == a::cut || action == a::copy || action == a::delete_) return {m.has_engine() && m.has_selection(), std::nullopt};
  if (action == a::paste || action == a::select_all) return {m.has_engine(), std::nullopt};
  if (action == a::zoom_in || action == a::zoom_out || action == a::zoom_fit || action == a::actual_size) {
    auto c = m.canvas();
    return {c && c->zoomActionsEnabled(), std::nullopt};
  }
  if (action.substr(0, a::select_tool_menu.size()) == a::select_tool_menu) return {m.has_engine(), std::nullopt};
  if (action == kViewRulers)
    return {true, std::string(LmPrefUIObj::shared().settings.view_rulers ? "Hide Rulers" : "Show Rulers")};
  return {true, std::nullopt};
}

void DocumentResponder::perform(std::string_view action) {
  docmanager::NorvDocManager& m = doc_->manager();
  auto report = [this](const kb::Status& st) {
    if (!st && on_error) on_error(st.error().message);
  };
  if (action.substr(0, a::select_tool_menu.size()) == a::select_tool_menu) {
    m.select_tool(std::string(action.substr(a::select_tool_menu.size())));
  } else if (action == a::close) {
    if (close_window_) close_window_();
  } else if (action == a::save) {
    doc_->save();
  } else if (action == a::save_as) {
    doc_->save_as();
  } else if (action == a::revert) {
    report(doc_->revert());
  } else if (action == a::page_setup) {
    doc_->run_page_layout();
  } else if (action == a::print) {
    doc_->print(report);
  } else if (action == kToggleOutline) {
    m.x_toggle_outline();
  } else if (action == kViewRulers) {
    m.x_view_rulers();
  } else if (action == a::zoom_in || action == a::zoom_out || action == a::zoom_fit || action == a::actual_size) {
    if (auto c = m.canvas()) {
      if (action == a::zoom_in) c->x_zoom_in();
      else if (action == a::zoom_out) c->x_zoom_out();
      else if (action == a::zoom_fit) c->x_zoom_fit();
      else c->x_actual_size();
    }
  } else {
    m.exec_command(std::string(action));  // undo, redo, cut, copy, paste, delete, selectAll
  }
}

}  // namespace norvdoc
