// Saving a vector document. The engine serialises the master on the main
// thread (the model has no lock of its own, so nothing may edit it while it
// is read); the text is then encoded and written on the save worker, so a
// large drawing does not stall the window, and replaces the file in one
// rename: the file holds its old content or all of the new.
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "util/file_io.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace docmanager {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSerializeFailed =
    "The document could not be serialized, so nothing was written \xE2\x80\x94 the file on disk is unchanged.";

// The destination as the save may write it: an existing file must be
// writable by us (replacing it by rename would otherwise slip past its
// permissions), and it keeps its permission bits.
kb::Result<mode_t> check_destination(const fs::path& url) {
  // The new content goes into a temporary file beside the old one, so the
  // folder must take new files; say so rather than name that temporary.
  const fs::path folder = url.has_parent_path() ? url.parent_path() : fs::path(".");
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    return kb::make_error("You don\xE2\x80\x99t have permission to save the file \xE2\x80\x9C" + url.filename().string() +
                          "\xE2\x80\x9D in the folder \xE2\x80\x9C" + folder.filename().string() + "\xE2\x80\x9D (" +
                          reason + ").");
  }
  struct stat st {};
  if (::stat(url.c_str(), &st) != 0) return static_cast<mode_t>(0644);
  if (!S_ISREG(st.st_mode))
    return kb::make_error("The file \xE2\x80\x9C" + url.filename().string() + "\xE2\x80\x9D is not a regular file.");
  // A file nobody may write is read-only even for the superuser.
  if ((st.st_mode & 0222) == 0 || ::access(url.c_str(), W_OK) != 0)
    return kb::make_error("The file \xE2\x80\x9C" + url.filename().string() +
                          "\xE2\x80\x9D could not be saved because you don\xE2\x80\x99t have permission.");
  return static_cast<mode_t>(st.st_mode & 07777);
}

}  // namespace

// Writes the engine's answer; `done` gets no error on success. Nothing is
// written unless the engine produced text.
void write_svg_file(const std::shared_ptr<kb::MainQueue>& queue, std::optional<std::string> value,
                    const std::optional<KBGenericError>& error, const fs::path& url, TextEncoding opened,
                    std::function<void(std::optional<std::string> error, std::string* written)> done) {
  if (error) return done(error->errorDescription(), nullptr);
  if (!value || value->empty()) return done(kb_localized(kSerializeFailed, {}, {}, {}, "save failure"), nullptr);
  // The text is moved, never copied, from the engine to the file and on
  // to the document: a large drawing is tens of megabytes.
  auto text = std::make_shared<std::string>(std::move(*value));
  documentSaveQueue().async([queue, text, url, opened, done = std::move(done)] {
    std::optional<std::string> failure;
    auto mode = check_destination(url);
    if (!mode) {
      failure = mode.error().message;
    } else if (const TextEncoding encoding = save_encoding(*text, opened); encoding == TextEncoding{}) {
      // UTF-8 without a mark: the text is already the file's bytes.
      if (auto st = kb::write_file_atomic(url, *text, *mode); !st) failure = st.error().message;
    } else {
      auto bytes = encode_document_text(*text, encoding);
      if (!bytes) {
        failure = bytes.error().message;
      } else if (auto st = kb::write_file_atomic(url, *bytes, *mode); !st) {
        failure = st.error().message;
      }
    }
    queue->post([failure, text, done] { done(failure, failure ? nullptr : text.get()); });
  });
}

void DocumentCore::saveToURL(const fs::path& url, SaveDone done) {
  ALog().log_info("controller_save " + displayName());
  std::shared_ptr<NorvDocManager> dm = doc_gui_;
  if (!dm || !dm->has_engine()) {
    if (done) done(std::string("The document has no engine to save from."));
    return;
  }
  std::optional<std::string> value;
  std::optional<KBGenericError> error;
  dm->current_skia_engine()->js_get_svg_string_block(
      [&](std::optional<std::string> v, std::optional<KBGenericError> e) {
        value = std::move(v);
        error = std::move(e);
      });
  std::weak_ptr<DocumentCore> weak = weak_from_this();
  write_svg_file(queue_, std::move(value), error, url, encoding_,
                 [weak, url, done](std::optional<std::string> failure, std::string* written) {
                   if (auto self = weak.lock(); self && !failure) {
                     // The document keeps what it wrote and is clean; set_svg_string's
                     // mark is superseded by the save itself.
                     self->set_svg_string(std::move(*written));
                     self->file_url_ = url;
                     self->updateChangeCount(ChangeKind::cleared);
                   }
                   if (done) done(failure);
                 });
}

}  // namespace docmanager
