#pragma once
// The Qt side of bringing content in: the system clipboard as the general
// pasteboard, the PDF page-choice alert around the page picker's grid, and
// new untitled windows for imported pages.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/pasteboard.h"

class NorvDocumentOpener;
namespace docmanager {
class PagePickerModel;
}

// The system clipboard: text/plain as text, every other type as bytes.
class QtPasteboard final : public engine::Pasteboard {
 public:
  void clearAndDeclare(const std::vector<std::string>& types) override;
  void setString(const std::string& type, const std::string& text) override;
  std::optional<std::string> stringForType(const std::string& type) const override;

 private:
  std::vector<std::string> declared_;
  std::vector<std::pair<std::string, std::string>> pending_;
};

// Where new untitled documents are opened (the document controller).
void set_untitled_document_opener(NorvDocumentOpener* opener);
void open_untitled_document_from_svg(const std::string& svg);

// The page-choice alert: message, informative text, the picker's grid,
// "Open" and "Cancel". Runs modally; `done` gets the 0-based page or none.
void run_pdf_page_choice(QWidget* parent, std::shared_ptr<docmanager::PagePickerModel> picker,
                         const std::string& title, const std::string& informative,
                         const std::function<void(std::optional<std::int64_t>)>& done);

// A warning alert with one OK button, as a sheet on the window.
void show_warning_alert(QWidget* parent, const std::string& message, const std::string& informative);
