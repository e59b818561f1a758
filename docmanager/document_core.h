#pragma once
// DocumentCore: the toolkit-free part of a document of the application. It
// holds the SVG text of a vector document, its file and name, the edited
// state with the boot dirty window, and reads and saves the file. The
// window's document class wraps it; tools and tests use it directly.
//
// The boot dirty window keeps a document that is still being set up from
// showing as edited: while it is open, dirty and clean marks are held back.
//
//   operation              window closed            window open
//   request_dirty          edited                   remembered
//   mark_dirty             edited                   nothing
//   mark_clean             clean                    nothing
//   end_boot_dirty_window  nothing                  closes it; edited when a
//                                                   request was remembered,
//                                                   else clean
//
// All of it runs on the main thread; a mark made on another thread is queued
// onto the main queue and dropped if the document is gone by then.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "docmanager/document_text.h"
#include "util/kb_error.h"
#include "util/main_queue.h"
#include "util/result.h"
#include "util/serial_queue.h"

namespace docmanager {

class NorvDocManager;

enum class ChangeKind { done, cleared };

class DocumentCore : public std::enable_shared_from_this<DocumentCore> {
 public:
  // A new document with its manager (whose xdoc points back here). Without a
  // queue the process's main queue serves.
  static std::shared_ptr<DocumentCore> make(std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~DocumentCore();

  // ---------------------------------------------------------------------
  // Contents and identity
  // ---------------------------------------------------------------------
  const std::string& svg_string() const { return svg_string_; }
  // Stores the text, then marks the document edited (held back while the
  // boot dirty window is open).
  void set_svg_string(std::string text);
  const std::optional<std::filesystem::path>& fileURL() const { return file_url_; }
  void setFileURL(std::optional<std::filesystem::path> url) { file_url_ = std::move(url); }
  // The name given with setDisplayName, else the file's name
  // ("drawing.svg"), else "Untitled".
  std::string displayName() const;
  void setDisplayName(std::string name) { display_name_ = std::move(name); }
  // The type the document is saved as ("public.tiff"); empty until set.
  const std::string& fileType() const { return file_type_; }
  void setFileType(std::string type) { file_type_ = std::move(type); }
  const TextEncoding& encoding() const { return encoding_; }
  const std::shared_ptr<NorvDocManager>& doc_gui() const { return doc_gui_; }

  // ---------------------------------------------------------------------
  // Reading: the bytes are decoded (mark, declaration, UTF-8, else Latin-1)
  // into svg_string; the manager's opened_from_file is set first, also when
  // reading fails.
  // ---------------------------------------------------------------------
  kb::Status readFromURL(const std::filesystem::path& url);
  kb::Status readFromData(std::string_view bytes, std::string_view typeName);
  // The line the last text read was cut off at (elements still open at its
  // end); none for a whole text.
  std::optional<std::size_t> damagedAtLine() const { return damaged_at_line_; }

  // ---------------------------------------------------------------------
  // Edited state and the boot dirty window
  // ---------------------------------------------------------------------
  bool isDocumentEdited() const { return edited_; }
  bool bootDirtyWindowOpen() const { return boot_dirty_window_; }
  void updateChangeCount(ChangeKind kind);
  void request_dirty();
  void mark_dirty();
  void mark_clean();
  void end_boot_dirty_window();
  // Called when the edited state changes (the document tabs listen).
  std::function<void(bool edited)> onEditedChanged;

  // ---------------------------------------------------------------------
  // Saving: the text is serialised on the main thread, then encoded and
  // written on the save worker, replacing the file atomically; `done` runs
  // on the main thread with no error on success. A failed serialisation
  // writes nothing. On success the document takes the file and is clean.
  // ---------------------------------------------------------------------
  using SaveDone = std::function<void(std::optional<std::string> error)>;
  void saveToURL(const std::filesystem::path& url, SaveDone done);

 private:
  explicit DocumentCore(std::shared_ptr<kb::MainQueue> queue);
  // Runs fn now on the main thread, else later on it while the document lives.
  void onMain(std::function<void(DocumentCore&)> fn);

  std::shared_ptr<kb::MainQueue> queue_;
  std::string svg_string_;
  std::optional<std::filesystem::path> file_url_;
  std::optional<std::string> display_name_;
  std::string file_type_;
  std::optional<std::size_t> damaged_at_line_;
  TextEncoding encoding_;
  std::shared_ptr<NorvDocManager> doc_gui_;
  bool boot_dirty_window_ = true;
  bool boot_dirty_requested_ = false;
  bool edited_ = false;
};

// The worker that writes saved files (one per process, serial).
kb::SerialQueue& documentSaveQueue();

// Writes the engine's answer to a save: with an error, or without text (none
// or empty), it writes nothing and fails; otherwise the text is encoded
// (as the document was opened, see save_encoding) and replaces the file on
// the save worker. `done` runs on the main queue with the failure's message,
// or with none and the text that was written (which `done` may take).
void write_svg_file(const std::shared_ptr<kb::MainQueue>& queue, std::optional<std::string> value,
                    const std::optional<KBGenericError>& error, const std::filesystem::path& url,
                    TextEncoding opened,
                    std::function<void(std::optional<std::string> error, std::string* written)> done);

}  // namespace docmanager
