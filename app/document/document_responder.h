#pragma once
// The document window's place in the responder chain: the File and Edit
// actions of one document, validated from its state (edited mark, the
// manager's undo titles and selection, the canvas's zoom state). The x_
// commands go on to the document manager, next in the chain.
#include <functional>
#include <memory>
#include <string>

#include "app/menu_model.h"

namespace norvdoc {

class Document;

class DocumentResponder final : public NorvResponder {
 public:
  DocumentResponder(std::shared_ptr<Document> doc, std::function<void()> close_window);

  bool responds_to(const NorvCommand& cmd) const override;
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;

  // The Edit menu's titles as the manager last set them ("Undo Move").
  void set_edit_titles(std::string undo, std::string redo);
  const std::string& undo_title() const { return undo_title_; }
  const std::string& redo_title() const { return redo_title_; }

  // Where print and revert report failures (the window's alert).
  std::function<void(const std::string& message)> on_error;

 private:
  std::shared_ptr<Document> doc_;
  std::function<void()> close_window_;
  std::string undo_title_ = "Undo";
  std::string redo_title_ = "Redo";
};

}  // namespace norvdoc
