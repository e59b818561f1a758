#pragma once
// Document: one open drawing of the application. It wraps the toolkit-free
// DocumentCore (text, file, edited state, boot dirty window, saving) and its
// NorvDocManager, and decides what reading, saving, closing, reverting and
// printing do; its window implements DocumentWindowPort.
//
// Reading (read_dispatch.h): SVG text, and PDF, AI or EPS files carrying
// their source SVG, open as vector documents through the master model; they
// are never rasterised and never marked edited by loading. A file that is
// not SVG text (our PDF/AI/EPS) is never overwritten by Save with SVG: Save
// runs Save As for it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/document/read_dispatch.h"
#include "app/long_work.h"
#include "app/save_changes_dialog.h"
#include "util/main_queue.h"
#include "util/result.h"

namespace docmanager {
class DocumentCore;
class NorvDocManager;
}  // namespace docmanager

namespace norvdoc {

// What a document asks of its window.
class DocumentWindowPort {
 public:
  virtual ~DocumentWindowPort() = default;
  virtual void show_alert(const std::string& message, const std::string& informative) = 0;
  // The save panel; the chosen path or none when cancelled.
  virtual std::optional<std::filesystem::path> run_save_panel(const std::filesystem::path& suggested) = 0;
  // Shows the question; answers arrive through the model's closures.
  virtual void run_save_changes_dialog(NorvSaveChangesDialogModel model) = 0;
  // The print dialog for PDF pages; an error message when printing failed
  // (none also when the user cancelled).
  virtual std::optional<std::string> print_pdf(const std::string& pdf, const std::string& job_name) = 0;
  // The page setup dialog; true when confirmed.
  virtual bool run_page_layout() = 0;
  // The edited mark changed.
  virtual void edited_changed(bool edited) = 0;
  // Where long work of the document shows its progress and Cancel; none
  // shows nothing.
  virtual NorvProgressPort* progress_port() { return nullptr; }
};

class Document : public std::enable_shared_from_this<Document> {
 public:
  // Reads a file. Errors carry the reading message users see.
  static kb::Result<std::shared_ptr<Document>> open(const std::filesystem::path& path, PhotoReadPort& photo,
                                                    std::shared_ptr<kb::MainQueue> queue = nullptr);
  // Set by open for a file cut off before its end: what users are told once
  // its window is up.
  const std::optional<std::string>& damage_notice() const { return damage_notice_; }
  static constexpr std::string_view kDamageAdvice =
      "What could be read is open. Save it under a new name to keep it; the damaged file is left as it is.";
  // A new untitled document (its manager builds the page when it boots).
  static std::shared_ptr<Document> make_new(std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~Document();

  docmanager::DocumentCore& core() { return *core_; }
  const std::shared_ptr<docmanager::DocumentCore>& core_ptr() const { return core_; }
  docmanager::NorvDocManager& manager();
  void set_window(DocumentWindowPort* window) { window_ = window; }

  std::string display_name() const;
  std::optional<std::filesystem::path> file() const;
  bool is_edited() const;
  // Whether Save may write the file in place (SVG text files only).
  bool saves_in_place() const { return in_place_; }
  // The manager's window title at its current zoom.
  std::string window_title() const;

  // --- saving (done(true) when the file was written) ---
  void save(std::function<void(bool)> done = {});
  void save_as(std::function<void(bool)> done = {});
  void save_to(const std::filesystem::path& path, std::function<void(bool)> done = {});
  bool save_in_progress() const { return saving_; }

  // --- closing: reply(true) lets the window close ---
  void can_close(std::function<void(bool)> reply);
  void close();

  // --- revert: reads the file again and hands its text to the manager's
  // re-boot port; unavailable without a file or a port ---
  std::function<void(const std::string& svg)> reboot_after_vector_revert;
  bool can_revert() const;
  kb::Status revert();

  // --- printing ---
  // The artwork as PDF: the engine's SVG made PDF; none when a step gives
  // nothing.
  std::optional<std::string> print_pdf_data();
  // Prints. The PDF is made on the long-work worker, so the window keeps
  // drawing, and a progress sheet with Cancel shows when that takes a while;
  // then the print dialog opens. `done` gets the failure, none when printed
  // or cancelled (a cancelled print prints nothing).
  void print(std::function<void(kb::Status)> done = {});
  bool print_in_progress() const { return long_work_ && long_work_->running(); }
  void run_page_layout();

  // The long work running for this document, if any (its Cancel stops it).
  const std::shared_ptr<NorvLongWork>& long_work() const { return long_work_; }

  static constexpr std::string_view kPrintRenderingFailed = "Native print rendering failed.";
  static constexpr std::string_view kPrintPrepareFailed = "Could not prepare the artwork for printing.";
  static constexpr std::string_view kPrintProgressTitle = "Preparing to print…";

 private:
  explicit Document(std::shared_ptr<kb::MainQueue> queue);
  void report_save_failure(const std::string& reason);
  // The engine's SVG text for printing and exports; none without an engine.
  std::optional<std::string> current_svg();
  void finish_print(std::optional<std::string> pdf, const std::function<void(kb::Status)>& done);

  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<docmanager::DocumentCore> core_;
  DocumentWindowPort* window_ = nullptr;
  bool in_place_ = true;
  std::optional<std::string> damage_notice_;
  bool saving_ = false;
  bool asking_ = false;
  std::function<void(bool)> pending_close_reply_;
  std::shared_ptr<NorvLongWork> long_work_;
};

}  // namespace norvdoc
