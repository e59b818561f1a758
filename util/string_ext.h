#pragma once
// Small text and data helpers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Without leading and trailing white space and line breaks (ASCII white space,
// NEL, NBSP and the Unicode space, line and paragraph separators).
std::string kb_trim(std::string_view text);

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hash(std::string_view text);

// Standard Base64 of the bytes, with "=" fill, no line breaks.
std::string to_base64(std::string_view text);
// Decodes standard Base64; none on a character outside the alphabet or when
// the bytes are not UTF-8.
std::optional<std::string> from_base64(std::string_view text);

// The localized text for key. There are no translation tables yet: the
// default value when one is given, else the key.
std::string kb_localized(std::string_view key, std::string_view table = {}, std::string_view bundle = {},
                         std::string_view value = {}, std::string_view comment = {});

// The text with every character that is not a letter, mark or digit (in any
// script) removed: "a-b c_1" gives "abc1". Bytes that are not UTF-8 go too.
std::string removeNonAlpha(std::string_view text);

namespace kb {
bool is_valid_utf8(std::string_view bytes);
// Latin-1 bytes as UTF-8: every byte is its own code point.
std::string latin1_to_utf8(std::string_view bytes);
}

enum class kb_string_encoding { ascii, utf8, utf16LittleEndian, utf16BigEndian, isoLatin1 };

// A best guess at the encoding of the bytes: byte-order marks first, then
// ASCII, UTF-8, UTF-16 by its zero bytes, else Latin-1. None for no bytes.
std::optional<kb_string_encoding> stringEncoding(std::string_view bytes);

// Whether p names a folder (following links); false when it cannot be read.
// Named apart from std::filesystem::is_directory, which argument lookup would
// otherwise make ambiguous.
bool kb_is_directory(const std::filesystem::path& p);
