#pragma once
// The script editor's colouring and its comment toggle, as plain functions
// over UTF-16 text (the editor's own units), so the console and its tests
// share them without a toolkit.
//
// The colouring is a single forward walk without regular expressions: it
// knows strings (' " and `), line and block comments, preprocessor
// directives ("#target"), numbers and the keywords, and nothing of regular
// expression literals or template substitutions. Template strings and block
// comments may span lines; the walk reports when its range ends inside one,
// so the editor can recolour on to the end of the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

enum class NorvJSTokenKind : std::uint8_t { string, comment, directive, number, keyword };

// One coloured run. `multiline` marks template strings and block comments
// (closed or not): an edit inside one recolours from its start to its end.
struct NorvJSToken {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  NorvJSTokenKind kind = NorvJSTokenKind::string;
  bool multiline = false;

  bool operator==(const NorvJSToken&) const = default;
};

// What the walk is inside of at a range's end (or, given as `entry`, at its
// start: a line-by-line colourer carries it from one line to the next).
enum class NorvJSOpen : std::uint8_t { none, templateString, blockComment };

// The 43 keywords, case-sensitive ("Function" and "IF" are not).
bool isJSKeyword(std::u16string_view word);

// Appends the coloured runs of text[start, end) to `out` (plain text gets
// none) and returns what is open at `end`. Never reads past `end`, except
// that a "#" looks back over its own line to see whether only blanks lead
// up to it. `end` is clamped to the text.
NorvJSOpen tokenizeJS(std::u16string_view text, std::size_t start, std::size_t end, std::vector<NorvJSToken>& out,
                      NorvJSOpen entry = NorvJSOpen::none);

// The whole text at once.
inline NorvJSOpen tokenizeJS(std::u16string_view text, std::vector<NorvJSToken>& out) {
  return tokenizeJS(text, 0, text.size(), out);
}

// Ctrl+/ on the lines a selection touches (terminators included; a
// selection ending right after a line break does not take the next line).
// Comments them at the smallest indent ("// " then the rest of each line's
// indent), or, when every non-blank line already starts with "//", removes
// that and one space after it. Blank lines stay; "\r\n", "\n" and "\r" are
// kept as they are.
struct NorvCommentToggle {
  std::size_t start = 0;        // the rewritten range: start and length in the old text
  std::size_t length = 0;
  std::u16string replacement;   // what replaces it
  // The selection afterwards: from `start` over the replacement.
  std::size_t selectionStart() const { return start; }
  std::size_t selectionLength() const { return replacement.size(); }
};
// None when nothing changes (all lines blank).
std::optional<NorvCommentToggle> toggleLineComment(std::u16string_view text, std::size_t selectionStart,
                                                   std::size_t selectionLength);

}  // namespace scripting
