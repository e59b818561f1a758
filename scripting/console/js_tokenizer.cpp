/*
 * Finds strings, comments, numbers, keywords and # directives in a range of UTF-16 script text,
 * and toggles // markers on the selected lines. tokenizeJS can go through a text piece by piece:
 * it returns what is still open at the end of a range, to be passed as `entry` for the range that
 * follows. Plain identifiers, operators and blanks produce no token, so the tokens come in text
 * order but with gaps. toggleLineComment doesn't use the tokens and looks only at how each line
 * begins.
 */
#include "scripting/console/js_tokenizer.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace scripting {

namespace {

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Everything above 127 counts as a letter, so accented names stay whole and the two halves of a
// surrogate pair stay together.
bool isIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'$' || c == u'_' || c > 127;
}

bool isIdentChar(char16_t c) { return isIdentStart(c) || isAsciiDigit(c); }

// Takes hex digits, x and dots in any mix, so 0xFF, 1.5 and 1e5 are one token each; the e of the
// exponent passes as a hex digit.
bool isNumberChar(char16_t c) {
  return isAsciiDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'x' || c == u'X' ||
         c == u'.';
}

const std::unordered_set<std::u16string_view>& jsKeywords() {
  // The views point at literals, which live as long as the program, so a lookup copies no string.
  static const std::unordered_set<std::u16string_view> words = {
      u"var",    u"let",     u"const",      u"function", u"return", u"if",       u"else",  u"for",
      u"while",  u"do",      u"break",      u"continue", u"switch", u"case",     u"default", u"new",
      u"delete", u"typeof",  u"instanceof", u"in",       u"of",     u"this",     u"null",  u"undefined",
      u"true",   u"false",   u"try",        u"catch",    u"finally", u"throw",   u"void",  u"with",
      u"class",  u"extends", u"super",      u"import",   u"export", u"yield",    u"async", u"await",
      u"static", u"get",     u"set"};
  return words;
}

// Only blanks between the start of its line and position i.
bool onlyBlanksBefore(std::u16string_view text, std::size_t i) {
  // Looks back through the whole text and not just the range being tokenized, so a range that
  // starts in the middle of a line still gets the right answer.
  while (i > 0) {
    const char16_t c = text[i - 1];
    if (c == u'\n') return true;
    if (c != u' ' && c != u'\t') return false;
    --i;
  }
  return true;
}

// The end of a string body opened by `quote`, scanning from j; `closed`
// tells whether the closing quote was found.
std::size_t stringEnd(std::u16string_view text, std::size_t j, std::size_t end, char16_t quote, bool& closed) {
  closed = false;
  while (j < end) {
    const char16_t c = text[j];
    if (c == u'\\') {
      // Skips the escaped character, be it a quote or a newline. This can step past `end`, which
      // is why the function finishes with `end` and not j.
      j += 2;
      continue;
    }
    if (c == quote) {
      closed = true;
      return j + 1;
    }
    // Single- and double-quoted strings stop before an unescaped newline; a template string runs
    // on across lines.
    if (c == u'\n' && quote != u'`') return j;
    ++j;
  }
  return end;
}

// The end of a block comment whose body starts at j.
std::size_t blockCommentEnd(std::u16string_view text, std::size_t j, std::size_t end, bool& closed) {
  // Both characters of the closing mark must lie inside the range.
  for (; j + 1 < end; ++j) {
    if (text[j] == u'*' && text[j + 1] == u'/') {
      closed = true;
      return j + 2;
    }
  }
  closed = false;
  return end;
}

void pushToken(std::vector<NorvJSToken>& out, std::size_t from, std::size_t to, NorvJSTokenKind kind,
               bool multiline) {
  // Offsets count from the start of the text, not of the range, and are stored in 32 bits.
  out.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), kind, multiline});
}

// Trims the toggle's line parts.
struct CommentLine {
  std::u16string_view indent, body, terminator;
};

// Cuts a line into three views that together give it back unchanged, so toggleLineComment can work
// between indent and body and keep each line's own ending.
CommentLine splitCommentLine(std::u16string_view line) {
  CommentLine l;
  std::size_t termLen = 0;
  if (line.size() >= 2 && line.substr(line.size() - 2) == u"\r\n")
    termLen = 2;
  else if (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
    termLen = 1;
  l.terminator = line.substr(line.size() - termLen);
  std::u16string_view rest = line.substr(0, line.size() - termLen);
  std::size_t indent = 0;
  while (indent < rest.size() && (rest[indent] == u' ' || rest[indent] == u'\t')) ++indent;
  l.indent = rest.substr(0, indent);
  l.body = rest.substr(indent);
  return l;
}

// Start of the line holding position i.
std::size_t lineStartAt(std::u16string_view text, std::size_t i) {
  while (i > 0 && text[i - 1] != u'\n' && text[i - 1] != u'\r') --i;
  return i;
}

// End of the line holding position i, after its terminator.
std::size_t lineEndAt(std::u16string_view text, std::size_t i) {
  while (i < text.size() && text[i] != u'\n' && text[i] != u'\r') ++i;
  if (i < text.size()) {
    // A \r\n pair is one terminator; stopping between the two would produce an extra empty line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') return i + 2;
    return i + 1;
  }
  return i;
}

}  // namespace

bool isJSKeyword(std::u16string_view word) { return jsKeywords().count(word) != 0; }

NorvJSOpen tokenizeJS(std::u16string_view text, std::size_t start, std::size_t end, std::vector<NorvJSToken>& out,
                      NorvJSOpen entry) {
  end = std::min(end, text.size());
  std::size_t i = std::min(start, end);
  // Resumes inside the string or comment that the previous range left open. The scan starts
  // directly in the body, as there is no opening mark to skip here.
  if (entry == NorvJSOpen::templateString && i < end) {
    bool closed = false;
    const std::size_t to = stringEnd(text, i, end, u'`', closed);
    pushToken(out, i, to, NorvJSTokenKind::string, true);
    if (!closed) return NorvJSOpen::templateString;
    i = to;
  } else if (entry == NorvJSOpen::blockComment && i < end) {
    bool closed = false;
    const std::size_t to = blockCommentEnd(text, i, end, closed);
    pushToken(out, i, to, NorvJSTokenKind::comment, true);
    if (!closed) return NorvJSOpen::blockComment;
    i = to;
  } else if (entry != NorvJSOpen::none) {
    return entry;  // an empty range stays inside what it was inside of
  }

  while (i < end) {
    const char16_t c = text[i];
    if (c == u'\'' || c == u'"' || c == u'`') {
      bool closed = false;
      const std::size_t to = std::min(stringEnd(text, i + 1, end, c, closed), end);
      const bool isTemplate = c == u'`';
      pushToken(out, i, to, NorvJSTokenKind::string, isTemplate);
      // Only templates report themselves as open. An unclosed string of the other two kinds has
      // ended at its newline or at the end of the range, and the next range starts afresh.
      if (isTemplate && !closed) return NorvJSOpen::templateString;
      i = to;
    } else if (c == u'/' && i + 1 < end && text[i + 1] == u'/') {
      // The search is limited to the range, and the newline itself stays outside the token.
      std::size_t to = text.substr(0, end).find(u'\n', i + 2);
      if (to == std::u16string_view::npos) to = end;
      pushToken(out, i, to, NorvJSTokenKind::comment, false);
      i = to;
    } else if (c == u'/' && i + 1 < end && text[i + 1] == u'*') {
      bool closed = false;
      const std::size_t to = blockCommentEnd(text, i + 2, end, closed);
      pushToken(out, i, to, NorvJSTokenKind::comment, true);
      if (!closed) return NorvJSOpen::blockComment;
      i = to;
    } else if (c == u'#' && i + 1 < end && isIdentChar(text[i + 1]) && onlyBlanksBefore(text, i)) {
      std::size_t to = i + 1;
      while (to < end && isIdentChar(text[to])) ++to;
      pushToken(out, i, to, NorvJSTokenKind::directive, false);
      i = to;
    } else if (isAsciiDigit(c) || (c == u'.' && i + 1 < end && isAsciiDigit(text[i + 1]))) {
      std::size_t to = i + 1;
      while (to < end && isNumberChar(text[to])) ++to;
      pushToken(out, i, to, NorvJSTokenKind::number, false);
      i = to;
    } else if (isIdentStart(c)) {
      std::size_t to = i + 1;
      while (to < end && isIdentChar(text[to])) ++to;
      // The whole word is compared and then skipped, so "format" yields no keyword for its first
      // three letters.
      if (isJSKeyword(text.substr(i, to - i))) pushToken(out, i, to, NorvJSTokenKind::keyword, false);
      i = to;
    } else {
      ++i;
    }
  }
  return NorvJSOpen::none;
}

// Returns the replacement for the full lines touched by the selection, as a start, an old length
// and the new text, or nothing when those lines are all blank. Start and length are clamped to the
// text first.
std::optional<NorvCommentToggle> toggleLineComment(std::u16string_view text, std::size_t selectionStart,
                                                   std::size_t selectionLength) {
  const std::size_t loc = std::min(selectionStart, text.size());
  const std::size_t len = std::min(selectionLength, text.size() - loc);
  const std::size_t first = lineStartAt(text, loc);
  // Measured from the last selected character, so a selection ending right after a newline doesn't
  // draw in the line below.
  const std::size_t last = len > 0 ? lineEndAt(text, loc + len - 1) : lineEndAt(text, loc);
  const std::u16string_view block = text.substr(first, last - first);

  std::vector<CommentLine> lines;
  for (std::size_t p = 0; p < block.size() || lines.empty();) {
    const std::size_t e = lineEndAt(block, p);
    lines.push_back(splitCommentLine(block.substr(p, e - p)));
    if (e == p) break;  // the empty block
    p = e;
  }

  bool anyBody = false, allCommented = true;
  std::size_t minIndent = block.size();
  for (const auto& l : lines) {
    if (l.body.empty()) continue;
    anyBody = true;
    // One line without a marker is enough to make the toggle add markers, even to lines that
    // already have one; blank lines have no say.
    allCommented = allCommented && l.body.substr(0, 2) == u"//";
    minIndent = std::min(minIndent, l.indent.size());
  }
  if (!anyBody) return std::nullopt;

  std::u16string result;
  result.reserve(block.size() + 3 * lines.size());
  for (const auto& l : lines) {
    if (l.body.empty()) {
      result.append(l.indent).append(l.terminator);
      continue;
    }
    if (allCommented) {
      std::u16string_view body = l.body.substr(2);
      // Takes off just the one blank that goes with the marker, so deeper indentation after it
      // survives.
      if (!body.empty() && body.front() == u' ') body.remove_prefix(1);
      result.append(l.indent).append(body).append(l.terminator);
    } else {
      // The markers line up at the smallest indent. Lines indented by 2 and 4 become "  // a" and
      // "  //   b", and toggling again restores both.
      result.append(l.indent.substr(0, minIndent)).append(u"// ").append(l.indent.substr(minIndent));
      result.append(l.body).append(l.terminator);
    }
  }
  if (result == block) return std::nullopt;
  return NorvCommentToggle{first, block.size(), std::move(result)};
}

}  // namespace scripting
