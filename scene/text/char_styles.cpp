/*
 * Converts per-grapheme styles between the editor's list, the run list stored in an attribute and
 * the styled tspans of area text. Loading decodes Base64, reads the JSON through a cursor and maps
 * UTF-16 offsets onto graphemes; if that yields no style, the spans are matched against the text
 * instead. Saving goes the other way, joining neighbours with equal signatures into one run. All
 * of the editor methods share charStyles_, indexed by grapheme, where an empty list stands for
 * unstyled text. The offsets depend on content_ and graphemeOffsets_, so these must be up to date
 * before styles are loaded or saved.
 */
#include "scene/text/char_styles.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "scene/core/text_chars.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Sum of the UTF-16 units of the sequences that end at or before each of
// `limits` (one linear walk when the limits ascend, as grapheme boundaries
// do; a limit below the one before restarts the walk).
std::vector<std::uint64_t> utf16_at_limits(std::string_view text, const std::vector<std::size_t>& limits) {
  // For "a", a four-byte emoji and "b", the byte limits 0, 1, 5, 6 give 0, 1, 3, 4. A limit inside
  // a sequence leaves that sequence out, so limit 3 gives 1.
  std::vector<std::uint64_t> out;
  out.reserve(limits.size());
  std::size_t p = 0;
  std::uint64_t units = 0;
  std::size_t last = 0;
  for (const std::size_t limit : limits) {
    if (limit < last) {
      p = 0;
      units = 0;
    }
    last = limit;
    while (p < text.size()) {
      const std::size_t len = utf8_sequence_length(text, p);
      if (p + len > limit) break;
      units += utf16_units_at(text, p);
      p += len;
    }
    out.push_back(units);
  }
  return out;
}

// Reads one JSON object member by member: `member(key)` reads the value
// after the colon and says whether it was acceptable. False on any token out
// of place.
template <typename Member>
bool read_object(JsonCursor& c, Member&& member) {
  // Members are separated strictly: after a comma the loop demands another key, so a trailing
  // comma fails. The callback must leave the cursor just behind the value it read.
  json_cursor_skip_space(c);
  if (c.pos >= c.text.size() || c.text[c.pos] != '{') return false;
  ++c.pos;
  json_cursor_skip_space(c);
  if (c.pos < c.text.size() && c.text[c.pos] == '}') {
    ++c.pos;
    return true;
  }
  for (;;) {
    std::string key;
    if (!json_cursor_string(c, key)) return false;
    json_cursor_skip_space(c);
    if (c.pos >= c.text.size() || c.text[c.pos] != ':') return false;
    ++c.pos;
    if (!member(key)) return false;
    json_cursor_skip_space(c);
    if (c.pos >= c.text.size()) return false;
    const char sep = c.text[c.pos++];
    if (sep == '}') return true;
    if (sep != ',') return false;
  }
}

// One "st" object: string members only; empty values are not stored.
bool read_style_object(JsonCursor& c, CharStyle& style) {
  return read_object(c, [&](const std::string& key) {
    std::string value;
    if (!json_cursor_string(c, value)) return false;
    // A repeated key takes its last non-empty value; an empty repeat does not clear the earlier
    // one.
    if (!value.empty()) style[key] = std::move(value);
    return true;
  });
}

// One run: "s" and "e" integers (negative ones read as 0), "st" a style
// object, any other member a string that is ignored.
bool read_run_object(JsonCursor& c, CharStyleRun& run) {
  // A missing "s" or "e" keeps its default 0, so a run without "e" ends up empty and is dropped by
  // the parser. An unknown member whose value is a number or an object fails the whole run.
  return read_object(c, [&](const std::string& key) {
    if (key == "s" || key == "e") {
      std::int64_t v = 0;
      if (!json_cursor_integer(c, v)) return false;
      (key == "s" ? run.start : run.end) = v < 0 ? 0 : static_cast<std::uint64_t>(v);
      return true;
    }
    if (key == "st") {
      CharStyle style;
      if (!read_style_object(c, style)) return false;
      run.style = std::move(style);
      return true;
    }
    std::string ignored;
    return json_cursor_string(c, ignored);
  });
}

void append_run_json(std::string& json, const CharStyleRun& run) {
  json += "{\"s\":";
  json += std::to_string(run.start);
  json += ",\"e\":";
  json += std::to_string(run.end);
  json += ",\"st\":{";
  bool first = true;
  // Going through the fixed key list and not the map gives a stable order, and it means that a
  // style key outside the list is not written.
  for (const std::string_view key : char_style_run_keys()) {
    const auto it = run.style.find(std::string(key));
    if (it == run.style.end() || it->second.empty()) continue;
    if (!first) json += ',';
    first = false;
    json += '"';
    json += key;
    json += "\":\"";
    json += text_json_escape(it->second);
    json += '"';
  }
  json += "}}";
}

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

std::size_t utf8_sequence_length(std::string_view s, std::size_t p) {
  // Returning 1 even past the end guarantees that a loop adding this length always moves forward.
  if (p >= s.size()) return 1;
  const auto b = static_cast<unsigned char>(s[p]);
  std::size_t need = 0;
  if ((b & 0xE0) == 0xC0) {
    need = 1;
  } else if ((b & 0xF0) == 0xE0) {
    need = 2;
  } else if ((b & 0xF8) == 0xF0) {
    need = 3;
  } else {
    return 1;
  }
  // The lead byte takes one place itself, so `need` continuation bytes require more than `need`
  // bytes from p on. A four-byte lead with only three bytes left has 3 >= 3 and counts alone.
  if (need >= s.size() - p) return 1;
  for (std::size_t k = 1; k <= need; ++k) {
    if ((static_cast<unsigned char>(s[p + k]) & 0xC0) != 0x80) return 1;
  }
  return need + 1;
}

std::size_t utf16_units_at(std::string_view s, std::size_t p) {
  const std::size_t len = utf8_sequence_length(s, p);
  if (len != 4) return 1;
  const char32_t cp = (static_cast<char32_t>(static_cast<unsigned char>(s[p]) & 0x07) << 18) |
                      (static_cast<char32_t>(static_cast<unsigned char>(s[p + 1]) & 0x3F) << 12) |
                      (static_cast<char32_t>(static_cast<unsigned char>(s[p + 2]) & 0x3F) << 6) |
                      static_cast<char32_t>(static_cast<unsigned char>(s[p + 3]) & 0x3F);
  // The length check accepts overlong forms, so the decoded value decides: F0 9F 98 80 is U+1F600
  // and takes 2 units, while F0 80 80 80 decodes to 0 and takes 1.
  return cp >= 0x10000 ? 2 : 1;
}

// Skipping empty values makes a style holding only such entries equal to no style. The map's
// sorted order makes the text independent of the order in which settings were made.
std::string char_style_signature(const CharStyle& style) {
  std::string sig;
  for (const auto& [key, value] : style) {
    if (value.empty()) continue;
    sig += key;
    sig += '=';
    sig += value;
    sig += ';';
  }
  return sig;
}

const std::vector<std::string_view>& char_style_run_keys() {
  static const std::vector<std::string_view> keys = {"fill", "ff", "fs", "fw", "fi", "td",
                                                     "bs",   "tt", "fv", "ts", "vf", "fsw"};
  return keys;
}

void json_cursor_skip_space(JsonCursor& c) {
  while (c.pos < c.text.size() && is_blank(c.text[c.pos])) ++c.pos;
}

bool json_cursor_string(JsonCursor& c, std::string& out) {
  json_cursor_skip_space(c);
  bool ok = false;
  std::string s = read_json_string(c.text, c.pos, ok);
  if (!ok) return false;
  out = std::move(s);
  return true;
}

bool json_cursor_integer(JsonCursor& c, std::int64_t& out) {
  json_cursor_skip_space(c);
  // The scan takes minus signs anywhere, and the check that the conversion consumed all of it then
  // rejects text such as "1-2". For "1.5" it reads 1 and leaves the cursor on the point, where
  // read_object() finds no separator and fails.
  std::size_t end = c.pos;
  while (end < c.text.size() && (c.text[end] == '-' || (c.text[end] >= '0' && c.text[end] <= '9'))) ++end;
  if (end == c.pos) return false;
  std::int64_t v = 0;
  const char* first = c.text.data() + c.pos;
  const char* last = c.text.data() + end;
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return false;
  out = v;
  c.pos = end;
  return true;
}

std::vector<CharStyleRun> parse_char_style_runs(std::string_view value) {
  if (value.empty()) return {};
  std::string json;
  if (!base64_decode(value, json)) return {};
  // The cursor only views `json`, so that string has to outlive it; the runs returned hold their
  // own strings.
  JsonCursor c{json, 0};
  json_cursor_skip_space(c);
  if (c.pos >= json.size() || json[c.pos] != '[') return {};
  ++c.pos;
  json_cursor_skip_space(c);
  std::vector<CharStyleRun> runs;
  if (c.pos < json.size() && json[c.pos] == ']') return runs;
  for (;;) {
    CharStyleRun run;
    if (!read_run_object(c, run)) return {};
    // An empty or reversed run is dropped by itself, unlike a malformed one, which discards the
    // whole list.
    if (run.start < run.end) runs.push_back(std::move(run));
    json_cursor_skip_space(c);
    if (c.pos >= json.size()) return {};
    const char sep = json[c.pos++];
    // Reading stops at the closing bracket; whatever follows it is not examined.
    if (sep == ']') return runs;
    if (sep != ',') return {};
  }
}

std::string char_style_runs_json(const std::vector<CharStyleRun>& runs) {
  std::string json = "[";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i) json += ',';
    append_run_json(json, runs[i]);
  }
  json += ']';
  return json;
}

bool recolour_char_style_swatch(std::string_view value, std::string_view swatch_id, std::string_view colour,
                                std::string& out) {
  if (value.empty() || swatch_id.empty() || colour.empty()) return false;
  std::vector<CharStyleRun> runs = parse_char_style_runs(value);
  if (runs.empty()) return false;
  bool changed = false;
  for (CharStyleRun& run : runs) {
    const auto fsw = run.style.find("fsw");
    if (fsw == run.style.end() || fsw->second != swatch_id) continue;
    // Indexing creates an empty fill when a linked run has none. As `colour` is not empty, such a
    // run differs and receives the colour. The comparison is on exact text, so "#F00" and "#f00"
    // count as different.
    std::string& fill = run.style["fill"];
    if (fill == colour) continue;
    fill = std::string(colour);
    changed = true;
  }
  if (!changed) return false;
  out = base64_encode(char_style_runs_json(runs));
  return true;
}

// ---------------------------------------------------------------------------
// TextEditor: character styles

std::uint64_t TextEditor::utf16Offset(std::size_t index) const {
  // An index at or past the end of the offset table yields the length of the whole text. Each call
  // walks from the start, so use utf16Boundaries() when many offsets are needed.
  const std::size_t limit = index < graphemeOffsets_.size() ? graphemeOffsets_[index] : content_.size();
  return utf16_at_limits(content_, {limit}).front();
}

std::vector<std::uint64_t> TextEditor::utf16Boundaries() const {
  return utf16_at_limits(content_, graphemeOffsets_);
}

bool TextEditor::hasCharStyles() const {
  return std::any_of(charStyles_.begin(), charStyles_.end(), [](const CharStyle& s) { return !s.empty(); });
}

CharStyle TextEditor::charStyleAt(std::size_t index) const {
  return index < charStyles_.size() ? charStyles_[index] : CharStyle{};
}

// Collapses a list of nothing but empty styles to an empty list, the form that charStylesAttr()
// and spliceCharStyles() test for to return early. Call it after each edit of charStyles_.
void TextEditor::normalizeCharStyles() {
  if (!hasCharStyles()) charStyles_.clear();
}

std::string TextEditor::charStylesAttr() const {
  if (charStyles_.empty()) return {};
  const std::size_t n = graphemeCount();
  const std::size_t limit = std::min(n, charStyles_.size());
  const std::vector<std::uint64_t> units = utf16Boundaries();
  // An index past the table is clamped to the last boundary, so a run reaching the end of the text
  // still gets a valid end.
  auto unit_at = [&](std::size_t i) { return i < units.size() ? units[i] : units.empty() ? 0 : units.back(); };
  std::string json = "[";
  bool any = false;
  for (std::size_t j = 0; j < limit;) {
    // Runs are maximal stretches of equal signature, and unstyled graphemes leave gaps. For "a",
    // an emoji and "b" with only the first two red, a single run from 0 to 3 is written.
    const std::string sig = char_style_signature(charStyles_[j]);
    if (sig.empty()) {
      ++j;
      continue;
    }
    std::size_t e = j + 1;
    while (e < limit && char_style_signature(charStyles_[e]) == sig) ++e;
    if (any) json += ',';
    any = true;
    append_run_json(json, CharStyleRun{unit_at(j), unit_at(e), charStyles_[j]});
    j = e;
  }
  if (!any) return {};
  json += ']';
  return base64_encode(json);
}

void TextEditor::loadCharStyles() {
  charStyles_.clear();
  const Node* el = scene_ ? find_node(std::as_const(*scene_).root(), elementId_) : nullptr;
  if (!el) return;
  const auto& value = get_attr(*el, "data-norv-charstyles");
  const std::vector<CharStyleRun> runs = value.empty() ? std::vector<CharStyleRun>{} : parse_char_style_runs(value);
  if (!runs.empty()) {
    const std::size_t n = graphemeCount();
    const std::vector<std::uint64_t> units = utf16Boundaries();
    charStyles_.assign(n, CharStyle{});
    // The first run (in attribute order) that covers a grapheme's start wins:
    // painting the runs last to first leaves exactly that one.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      // A grapheme belongs to a run when its start lies in [start, end). With starts 0, 1, 3, a
      // run [2, 4) skips the grapheme at 1, although it reaches to 3, and styles only the one at
      // 3. The parser has already dropped runs with start >= end, so `last` cannot precede
      // `first`.
      const auto first = std::lower_bound(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(n), run->start);
      const auto last = std::lower_bound(first, units.begin() + static_cast<std::ptrdiff_t>(n), run->end);
      for (auto it = first; it != last; ++it) charStyles_[static_cast<std::size_t>(it - units.begin())] = run->style;
    }
    normalizeCharStyles();
  }
  // Also reached when the attribute did hold runs but none of them touched the present text.
  if (charStyles_.empty()) seedCharStylesFromSpans();
}

// Rebuilds styles by walking the tspans' text alongside content_. It gives up with false, leaving
// charStyles_ untouched, as soon as the structure or the text does not fit; the result is built in
// a local list for that reason.
bool TextEditor::seedCharStylesFromSpans() {
  if (!area_ || !scene_) return false;
  const Node* el = find_node(std::as_const(*scene_).root(), elementId_);
  if (!el) return false;
  double base = attr_number(*el, "font-size", 16);
  // Written as a negation so that NaN falls back to 16 as well.
  if (!(base > 0)) base = 16;

  struct Piece {
    std::string text;
    CharStyle style;
  };
  std::vector<Piece> pieces;
  for (const Node& line : el->children) {
    if (!line.is_element()) continue;  // text (and other non-element) children of the frame
    if (!is_element_named(line, "tspan")) return false;
    for (const Node& c : line.children) {
      if (c.kind == NodeKind::text) {
        pieces.push_back({decode_entities(c.text), {}});
      } else if (c.is_element()) {
        if (!is_element_named(c, "tspan") || !is_plain_style_span(c)) return false;
        std::string text;
        for (const Node& k : c.children) {
          if (k.kind == NodeKind::text) {
            text = decode_entities(k.text);
            break;
          }
        }
        pieces.push_back({std::move(text), node_char_style(c, base)});
      }
    }
  }
  // Without a styled piece that has text there is nothing to transfer, so the matching is skipped.
  if (std::none_of(pieces.begin(), pieces.end(),
                   [](const Piece& p) { return !p.style.empty() && !p.text.empty(); })) {
    return false;
  }

  const std::size_t n = graphemeCount();
  std::vector<CharStyle> styles(n);
  std::size_t g = 0;
  auto grapheme = [&](std::size_t i) {
    const std::size_t b = byteOffset(i);
    const std::size_t e = std::min(byteOffset(i + 1), content_.size());
    return std::string_view(content_).substr(b, e > b ? e - b : 0);
  };
  for (const Piece& piece : pieces) {
    for (std::size_t p = 0; p < piece.text.size();) {
      const std::size_t len = utf8_sequence_length(piece.text, p);
      const std::string_view seq = std::string_view(piece.text).substr(p, len);
      for (;;) {
        if (g >= n) return false;
        const std::string_view gr = grapheme(g);
        // Equality is tested before white space is skipped, so a blank present in the spans takes
        // its own style. Only white space that the spans lack is passed over: for content "ab",
        // line feed, "cd" and pieces "ab" and "cd", the line feed stays unstyled and "c" matches
        // the next grapheme.
        if (gr == seq) break;
        if (gr == "\n" || gr == " " || gr == "\t" || gr == "\r") {
          ++g;
          continue;
        }
        return false;
      }
      if (!piece.style.empty()) styles[g] = piece.style;
      ++g;
      p += len;
    }
  }
  charStyles_ = std::move(styles);
  normalizeCharStyles();
  return !charStyles_.empty();
}

// Keeps the list aligned with a text edit, in grapheme indices of the text before it. Inserted
// graphemes copy the left neighbour, or at the start the first survivor: replacing one grapheme at
// 1 by two turns R,R,B into R,R,R,B, while replacing two at 0 by one gives B,B. The style is
// copied before the erase, which would shift or destroy its source.
void TextEditor::spliceCharStyles(std::size_t start, std::size_t removed, std::size_t inserted) {
  if (charStyles_.empty()) return;
  const std::size_t len = charStyles_.size();
  CharStyle chosen;
  if (start > 0 && start - 1 < len) {
    chosen = charStyles_[start - 1];
  } else if (removed <= len && start < len - removed) {
    chosen = charStyles_[start + removed];
  }
  const std::size_t from = std::min(len, start);
  // Comparing with the remaining length first avoids overflow in from + removed when `removed` is
  // very large.
  const std::size_t to = removed > len - from ? len : from + removed;
  if (to > from) {
    charStyles_.erase(charStyles_.begin() + static_cast<std::ptrdiff_t>(from),
                      charStyles_.begin() + static_cast<std::ptrdiff_t>(to));
  }
  charStyles_.insert(charStyles_.begin() + static_cast<std::ptrdiff_t>(std::min(charStyles_.size(), start)), inserted,
                     chosen);
  normalizeCharStyles();
}

}  // namespace svgscene
