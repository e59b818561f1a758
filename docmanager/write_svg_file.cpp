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
    // Temporaries an earlier save left when it was killed mid-write go first.
    kb::remove_stale_temporaries(url);
    if (const TextEncoding encoding = save_encoding(*text, opened); encoding == TextEncoding{}) {
      // UTF-8 without a mark: the text is already the file's bytes.
      if (auto st = kb::write_file_to_destination(url, *text); !st) failure = st.error().message;
    } else {
      auto bytes = encode_document_text(*text, encoding);
      if (!bytes) {
        failure = bytes.error().message;
      } else if (auto st = kb::write_file_to_destination(url, *bytes); !st) {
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
