/*
 * Turns proposed names into file-name-safe script names and file names into display titles. Both
 * work on bytes and handle only ASCII specially, except that a title word's first character is
 * upper-cased by Unicode rules. Nothing is shared between calls, so they can run in any order.
 */
#include "scripting/library/script_names.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "util/string_ext.h"

namespace scripting {

namespace {

// Only `s` is folded, so the suffix must be given in lower case.
bool endsWithIgnoringAsciiCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool isScriptNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-';
}

// The word with its first character upper-cased (by Unicode, so "über"
// becomes "Über"); the rest stays as written.
std::string capitalisedWord(std::string_view word) {
  int32_t first = 0;
  UChar32 c;
  U8_NEXT(word.data(), first, static_cast<int32_t>(word.size()), c);
  // Malformed UTF-8 gives a negative code point; the word is then kept as it is.
  if (c < 0) return std::string(word);
  std::string head;
  icu::UnicodeString(c).toUpper().toUTF8String(head);
  return head + std::string(word.substr(static_cast<std::size_t>(first)));
}

}  // namespace

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> normalizedScriptName(std::string_view proposed) {
  std::string name = kb_trim(proposed);
  // One ending at most is dropped: "a.js.jsx" becomes "a.js", whose dot is then refused below.
  if (endsWithIgnoringAsciiCase(name, ".jsx"))
    name.resize(name.size() - 4);
  else if (endsWithIgnoringAsciiCase(name, ".js"))
    name.resize(name.size() - 3);
  // Dropping the ending can bare new blanks: "grid .jsx" leaves "grid ". A bare ".jsx" leaves
  // nothing and gives none.
  std::size_t b = name.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = name.find_last_not_of(" \t");
  name = name.substr(b, e - b + 1);
  if (name.size() > 64) return std::nullopt;
  for (char c : name)
    if (!isScriptNameChar(c)) return std::nullopt;
  return name;
}

std::string script_display_title(const std::filesystem::path& file) {
  std::string stem = file.stem().string();
  std::size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
  // The number goes only when a separator follows it, so "3d-box" becomes "3d Box" and "2024"
  // stays whole.
  if (digits > 0 && digits < stem.size() && (stem[digits] == '-' || stem[digits] == '_'))
    stem.erase(0, digits + 1);
  for (char& c : stem)
    if (c == '-' || c == '_') c = ' ';
  std::string title;
  std::size_t pos = 0;
  while (pos < stem.size()) {
    std::size_t end = stem.find(' ', pos);
    if (end == std::string::npos) end = stem.size();
    // Repeated separators leave empty pieces; skipping them keeps single spaces in the title and
    // never hands capitalisedWord an empty word.
    if (end > pos) {
      if (!title.empty()) title.push_back(' ');
      title += capitalisedWord(std::string_view(stem).substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return title;
}

}  // namespace scripting
