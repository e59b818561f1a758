/*
 * Builds a document together with its manager, fills its text from a file's bytes and keeps its
 * edited state. readFromURL passes the bytes on to readFromData, which decodes and tests them
 * before it keeps the text. The edit marks go through onMain and end in updateChangeCount, the one
 * place here that sets edited_. The boot dirty window starts open, so setup has to finish with
 * end_boot_dirty_window(), or later marks do not show.
 */
#include "docmanager/document_core.h"

#include <unistd.h>

#include <sys/stat.h>

#include "docmanager/norv_doc_manager.h"
#include "scene/core/reader.h"
#include "util/file_io.h"
#include "util/klogger.h"

namespace docmanager {

namespace fs = std::filesystem;

kb::SerialQueue& documentSaveQueue() {
  static kb::SerialQueue* queue = new kb::SerialQueue("document.save");
  return *queue;
}

std::shared_ptr<DocumentCore> DocumentCore::make(std::shared_ptr<kb::MainQueue> queue) {
  if (!queue) queue = kb::MainQueue::current();
  std::shared_ptr<DocumentCore> doc(new DocumentCore(queue));
  doc->doc_gui_ = std::make_shared<NorvDocManager>(queue);
  // The manager's xdoc is a weak pointer, so the document owns its manager without an ownership
  // cycle.
  doc->doc_gui_->xdoc = doc;
  return doc;
}

DocumentCore::DocumentCore(std::shared_ptr<kb::MainQueue> queue) : queue_(std::move(queue)) {}
DocumentCore::~DocumentCore() = default;

std::string DocumentCore::displayName() const {
  if (display_name_) return *display_name_;
  return file_url_ ? file_url_->filename().string() : std::string("Untitled");
}

void DocumentCore::set_svg_string(std::string text) {
  svg_string_ = std::move(text);
  mark_dirty();
}

kb::Status DocumentCore::readFromURL(const fs::path& url) {
  if (doc_gui_) doc_gui_->opened_from_file = true;
  auto bytes = kb::read_file(url);
  // A file that cannot be read leaves the old path and text in place.
  if (!bytes) return bytes.error();
  file_url_ = url;
  return readFromData(*bytes, "public.svg-image");
}

kb::Status DocumentCore::readFromData(std::string_view bytes, std::string_view /*typeName*/) {
  if (doc_gui_) doc_gui_->opened_from_file = true;
  // Cleared before the test, so refused bytes leave an empty text and not the previous one.
  svg_string_.clear();
  DecodedText decoded = decode_document_bytes(bytes);
  if (decoded.utf8.find("<svg") == std::string::npos)
    return kb::make_error("This file is neither an image nor an SVG/PDF page.");
  // Assigned directly, not with set_svg_string, because reading must not mark the document edited.
  svg_string_ = std::move(decoded.utf8);
  encoding_ = decoded.encoding;
  damaged_at_line_ = svgscene::truncated_at_line(svg_string_);
  return kb::ok_status();
}

// ---------------------------------------------------------------------------
// Edited state
// ---------------------------------------------------------------------------

void DocumentCore::onMain(std::function<void(DocumentCore&)> fn) {
  // On the main thread the mark has taken effect when the caller gets control back.
  if (queue_->isMainThread()) return fn(*this);
  queue_->post([weak = weak_from_this(), fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

void DocumentCore::updateChangeCount(ChangeKind kind) {
  const bool was = edited_;
  edited_ = kind == ChangeKind::done;
  // Two "done" marks in a row notify the listener once.
  if (was != edited_ && onEditedChanged) onEditedChanged(edited_);
}

void DocumentCore::request_dirty() {
  onMain([](DocumentCore& d) {
    if (d.boot_dirty_window_)
      d.boot_dirty_requested_ = true;
    else
      d.updateChangeCount(ChangeKind::done);
  });
}

void DocumentCore::mark_dirty() {
  onMain([](DocumentCore& d) {
    if (!d.boot_dirty_window_) d.updateChangeCount(ChangeKind::done);
  });
}

void DocumentCore::mark_clean() {
  onMain([](DocumentCore& d) {
    if (!d.boot_dirty_window_) d.updateChangeCount(ChangeKind::cleared);
  });
}

void DocumentCore::end_boot_dirty_window() {
  onMain([](DocumentCore& d) {
    // A second call does nothing, so it cannot wipe out edits marked since the window closed.
    if (!d.boot_dirty_window_) return;
    d.boot_dirty_window_ = false;
    const bool requested = d.boot_dirty_requested_;
    d.boot_dirty_requested_ = false;
    d.updateChangeCount(requested ? ChangeKind::done : ChangeKind::cleared);
  });
}

}  // namespace docmanager
