/*
 * Ties one document's core to its file and its window. Files are read and classified first, and
 * only vector content is loaded into the core. Saving runs from save() through save_as(), if a
 * name is needed, to save_to(), and closing an edited document can pass through the same path. The
 * flags saving_ and asking_ and the stored close reply keep these operations from overlapping,
 * while in_place_ tells whether Save may write to the current file. Callbacks hold weak
 * references, so a document has to be owned by a shared_ptr.
 */
#include "app/document/document.h"

#include "canvas/export/norv_skia_export.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "util/file_io.h"
#include "util/klogger.h"

namespace norvdoc {
namespace {

// A document file is at most this big; larger files are refused before they
// are read into memory.
constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t(2) << 30;

std::string quoted(const std::string& name) { return "\xE2\x80\x9C" + name + "\xE2\x80\x9D"; }

}  // namespace

// The core is built from queue_, not from the parameter, which may already be moved from; queue_
// therefore has to be declared before core_.
Document::Document(std::shared_ptr<kb::MainQueue> queue)
    : queue_(queue ? std::move(queue) : kb::MainQueue::current()), core_(docmanager::DocumentCore::make(queue_)) {}

Document::~Document() = default;

kb::Result<std::shared_ptr<Document>> Document::open(const std::filesystem::path& path, PhotoReadPort& photo,
                                                     std::shared_ptr<kb::MainQueue> queue) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The limit itself, 2147483648 bytes, is still accepted. If the size cannot be found the check
  // is passed over, and the read below reports a failure.
  if (!ec && size > kMaxDocumentBytes) return kb::make_error("The file is too large to open.");
  // What a save killed mid-write left beside the file goes.
  kb::remove_stale_temporaries(path);
  auto bytes = kb::read_file(path);
  if (!bytes) return bytes.error();
  auto outcome = read_document_bytes(*bytes, path.string(), std::string(), photo);
  if (!outcome) return outcome.error();
  if (outcome->kind != ReadKind::vector_svg) return kb::make_error(std::string(NoPhotoModelPort::kMessage));

  std::shared_ptr<Document> doc(new Document(std::move(queue)));
  // When the SVG was embedded in another kind of file, the extracted text is loaded instead of the
  // file's bytes.
  const bool svg_file = !outcome->embedded;
  // The file's own bytes, so the document keeps their encoding; read once.
  kb::Status st = doc->core_->readFromData(svg_file ? std::string_view(*bytes) : std::string_view(outcome->svg),
                                           "public.svg-image");
  if (!st) return st.error();
  doc->core_->setFileURL(path);
  // A document extracted from another file must not be saved over it as SVG, so save() goes to
  // save_as() for it.
  doc->in_place_ = svg_file;
  if (const std::optional<std::size_t> line = doc->core_->damagedAtLine()) {
    // What was read opens, edited; Save asks for a new name, so the loss is
    // never written over the damaged file unasked.
    doc->damage_notice_ = "The document " + quoted(doc->display_name()) + " is damaged: it was read up to line " +
                          std::to_string(*line) + ".";
    doc->in_place_ = false;
    doc->core_->request_dirty();
  }
  return doc;
}

std::shared_ptr<Document> Document::make_new(std::shared_ptr<kb::MainQueue> queue) {
  // A new document has no file URL yet, so its first save asks for a name.
  return std::shared_ptr<Document>(new Document(std::move(queue)));
}

// Requires the core to have a manager; code that may run without one tests doc_gui() itself.
docmanager::NorvDocManager& Document::manager() { return *core_->doc_gui(); }

std::string Document::display_name() const { return core_->displayName(); }

std::optional<std::filesystem::path> Document::file() const { return core_->fileURL(); }

bool Document::is_edited() const { return core_->isDocumentEdited(); }

std::string Document::window_title() const {
  const auto& m = core_->doc_gui();
  return m ? m->window_title(display_name(), static_cast<std::int64_t>(m->current_zoom), true) : display_name();
}

void Document::report_save_failure(const std::string& reason) {
  ALog().generic_log("save failed: " + reason, klog_level::error);
  // Without a window the failure is only logged.
  if (window_) window_->show_alert("The document " + quoted(display_name()) + " could not be saved.", reason);
}

void Document::save_to(const std::filesystem::path& path, std::function<void(bool)> done) {
  if (saving_) {
    // A second press while the first save runs is ignored.
    return;
  }
  saving_ = true;
  std::weak_ptr<Document> weak = weak_from_this();
  // Worked out before the save starts, while fileURL() still names the earlier file; the
  // completion needs to know whether the document moved.
  const bool to_new_file = !core_->fileURL() || *core_->fileURL() != path;
  core_->saveToURL(path, [weak, done, to_new_file](std::optional<std::string> failure) {
    auto self = weak.lock();
    // If the document was released while the save ran, neither its state nor the caller's callback
    // is touched.
    if (!self) return;
    self->saving_ = false;
    if (failure) {
      self->report_save_failure(*failure);
    } else if (to_new_file) {
      self->in_place_ = true;  // the document's file is now the SVG just written
      self->core_->doc_gui()->sync_window_titles();
    }
    // done receives true only when the core reported no failure.
    if (done) done(!failure);
  });
}

void Document::save(std::function<void(bool)> done) {
  // Both conditions matter: a document can have a file and still not be allowed to write to it, as
  // after opening a damaged one.
  if (!core_->fileURL() || !in_place_) return save_as(std::move(done));
  save_to(*core_->fileURL(), std::move(done));
}

void Document::save_as(std::function<void(bool)> done) {
  if (saving_) return;
  std::filesystem::path suggested;
  if (auto f = core_->fileURL()) {
    suggested = *f;
    // An embedded document from "art.pdf" is offered as "art.svg" in the same folder.
    suggested.replace_extension(".svg");
  } else {
    suggested = "Untitled.svg";
  }
  // Having no window counts as a cancelled panel: nothing is written and done gets false.
  std::optional<std::filesystem::path> chosen = window_ ? window_->run_save_panel(suggested) : std::nullopt;
  if (!chosen) {
    if (done) done(false);
    return;
  }
  save_to(*chosen, std::move(done));
}

void Document::can_close(std::function<void(bool)> reply) {
  if (!is_edited()) return reply(true);
  if (asking_ || pending_close_reply_ || !window_) {
    // The question is already up (or a save for closing runs): this close
    // request is refused; the first one carries on.
    return reply(false);
  }
  // Set before the dialog opens, so a close request that arrives while it is up is refused above.
  // Each of the three answers clears it again.
  asking_ = true;
  NorvSaveChangesDialogModel model;
  model.documentName = norv_save_changes_document_name(file() ? file()->string() : std::string(), display_name());
  std::weak_ptr<Document> weak = weak_from_this();
  model.onCancel = [weak, reply] {
    if (auto self = weak.lock()) self->asking_ = false;
    reply(false);
  };
  model.onDontSave = [weak, reply] {
    if (auto self = weak.lock()) self->asking_ = false;
    reply(true);
  };
  model.onSave = [weak, reply] {
    auto self = weak.lock();
    if (!self) return;
    self->asking_ = false;
    // Keeping the reply in the document marks the close as still pending while the save runs,
    // after asking_ has been cleared.
    self->pending_close_reply_ = reply;
    self->save([weak](bool saved) {
      auto me = weak.lock();
      if (!me) return;
      // The reply is taken out and the member cleared before the call, so the reply may start
      // another close. The explicit null is needed because a moved-from std::function has no
      // defined content.
      auto r = std::move(me->pending_close_reply_);
      me->pending_close_reply_ = nullptr;
      // A failed save or a cancelled save panel answers false, which keeps the document open.
      if (r) r(saved);
    });
  };
  window_->run_save_changes_dialog(std::move(model));
}

void Document::close() {
  if (auto m = core_->doc_gui()) m->release_controller();
  // The window goes: its progress sheet with it, and its work is not wanted.
  if (long_work_) {
    // The port came from the window, so it is detached before window_ is dropped. Resetting
    // long_work_ also tells the print completion that its result is no longer wanted.
    long_work_->detach_port();
    long_work_->cancel();
    long_work_.reset();
  }
  window_ = nullptr;
}

// Reverting needs the callback as well as a file, because revert() calls it without a further
// test.
bool Document::can_revert() const { return core_->fileURL().has_value() && static_cast<bool>(reboot_after_vector_revert); }

kb::Status Document::revert() {
  if (!can_revert()) return kb::make_error("The document has no saved file to revert to.");
  const std::filesystem::path path = *core_->fileURL();
  NoPhotoModelPort photo;
  // Reading and classifying come before any change to the core, so a missing, unreadable or
  // non-vector file leaves the current content alone.
  auto bytes = kb::read_file(path);
  if (!bytes) return bytes.error();
  auto outcome = read_document_bytes(*bytes, path.string(), std::string(), photo);
  if (!outcome) return outcome.error();
  if (outcome->kind != ReadKind::vector_svg) return kb::make_error(std::string(NoPhotoModelPort::kMessage));
  const bool svg_file = !outcome->embedded;
  kb::Status st =
      core_->readFromData(svg_file ? std::string_view(*bytes) : std::string_view(outcome->svg), "public.svg-image");
  if (!st) return st;
  core_->setFileURL(path);
  // The content now matches the file, so the edited mark is cleared before the editor restarts.
  core_->updateChangeCount(docmanager::ChangeKind::cleared);
  // The restart uses the core's own text, not the raw file bytes.
  reboot_after_vector_revert(core_->svg_string());
  return {};
}

std::optional<std::string> Document::current_svg() {
  auto m = core_->doc_gui();
  if (!m || !m->has_engine()) return std::nullopt;
  std::optional<std::string> svg;
  m->current_skia_engine()->js_get_svg_string_block(
      [&](std::optional<std::string> v, std::optional<KBGenericError>) { svg = std::move(v); });
  if (!svg || svg->empty()) return std::nullopt;
  return svg;
}

namespace {

// The artwork's folder, which relative image references resolve against.
std::string print_base_dir(const std::optional<std::filesystem::path>& file) {
  return file ? file->parent_path().string() : std::string();
}

}  // namespace

std::optional<std::string> Document::print_pdf_data() {
  std::optional<std::string> svg = current_svg();
  if (!svg) return std::nullopt;
  // Getting here means current_svg() found a manager, so manager() can be dereferenced.
  const bool cmyk = manager().document_color_mode == docmanager::NorvColorMode::cmyk;
  return NorvSkiaExport::pdfDataForSVG(*svg, cmyk, print_base_dir(file()));
}

void Document::print(std::function<void(kb::Status)> done) {
  if (print_in_progress()) return;
  // The text is taken now, on the main thread; the worker only reads its copy.
  std::optional<std::string> svg = current_svg();
  if (!svg) {
    if (done) done(kb::make_error(std::string(kPrintRenderingFailed)));
    return;
  }
  const bool cmyk = manager().document_color_mode == docmanager::NorvColorMode::cmyk;
  // The worker fills this shared slot and the completion empties it; shared ownership keeps it
  // alive for whichever finishes last.
  auto pdf = std::make_shared<std::optional<std::string>>();
  std::weak_ptr<Document> weak = weak_from_this();
  long_work_ = NorvLongWork::start(
      queue_, window_ ? window_->progress_port() : nullptr, std::string(kPrintProgressTitle),
      [pdf, svg = std::move(*svg), cmyk, base_dir = print_base_dir(file())] {
        *pdf = NorvSkiaExport::pdfDataForSVG(svg, cmyk, base_dir);
      },
      [weak, pdf, done = std::move(done)](bool cancelled) {
        // A closed document forgot its work: nobody is left to tell.
        auto self = weak.lock();
        if (!self || !self->long_work_) return;
        // Cleared before the outcome is reported, on the cancelled path as well as the finished
        // one.
        self->long_work_.reset();
        if (cancelled) {
          // Cancelling is not an error: done gets the same empty status as after a successful
          // print.
          if (done) done({});
          return;
        }
        self->finish_print(std::move(*pdf), done);
      });
}

void Document::finish_print(std::optional<std::string> pdf, const std::function<void(kb::Status)>& done) {
  kb::Status st;
  // The checks go from rendering to printing: no data is a rendering failure, data that does not
  // begin with "%PDF" or a missing window is a preparation failure, and only then does the window
  // print and return its own failure text, if there is one.
  if (!pdf || pdf->empty()) st = kb::make_error(std::string(kPrintRenderingFailed));
  else if (pdf->rfind("%PDF", 0) != 0 || !window_) st = kb::make_error(std::string(kPrintPrepareFailed));
  else if (auto failure = window_->print_pdf(*pdf, display_name())) st = kb::make_error(*failure);
  if (done) done(st);
}

void Document::run_page_layout() {
  // An accepted page layout counts as a change to the document; a cancelled one, or having no
  // window, leaves the change count as it was.
  if (window_ && window_->run_page_layout()) core_->updateChangeCount(docmanager::ChangeKind::done);
}

}  // namespace norvdoc
