#pragma once
// The text of a document file: bytes to UTF-8 text when a file is opened, and
// back to bytes when it is saved, so that a file keeps its encoding.
//
// Opening decides, first match wins: a byte-order mark (UTF-8, UTF-16 LE or
// BE); the encoding the XML declaration names, when the bytes convert without
// error; UTF-8 when the bytes are valid UTF-8; else Latin-1, which reads any
// bytes. Saving writes the encoding the text's declaration names (the file's
// own UTF-16 when it was opened with a UTF-16 mark), else UTF-8; a mark the
// file had is written again. Characters the target encoding cannot hold are
// written as numeric character references.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace docmanager {

struct TextEncoding {
  std::string name = "UTF-8";  // as the conversion library knows it
  bool bom = false;
  friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};

struct DecodedText {
  std::string utf8;
  TextEncoding encoding;  // how the bytes were read
};

DecodedText decode_document_bytes(std::string_view bytes);

// The encoding named by the XML declaration at the start of the text (which
// must be ASCII-compatible to be read); none without one.
std::optional<std::string> declared_encoding(std::string_view text);

// The encoding a save of `utf8` writes, given how the document was opened.
TextEncoding save_encoding(std::string_view utf8, const TextEncoding& opened);

// The bytes of `utf8` in `encoding`; an error only when the conversion
// itself cannot be set up.
kb::Result<std::string> encode_document_text(std::string_view utf8, const TextEncoding& encoding);

}  // namespace docmanager
