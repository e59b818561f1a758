// File bytes through the document text decoder and back: never a crash, and
// text read in an encoding that a save writes again comes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "docmanager/document_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  docmanager::DecodedText d = docmanager::decode_document_bytes(bytes);
  const docmanager::TextEncoding enc = docmanager::save_encoding(d.utf8, d.encoding);
  auto out = docmanager::encode_document_text(d.utf8, enc);
  if (out.ok() && enc == d.encoding) {
    docmanager::DecodedText again = docmanager::decode_document_bytes(*out);
    if (again.utf8 != d.utf8) std::abort();
  }
  return 0;
}
