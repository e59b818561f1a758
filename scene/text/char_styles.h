#pragma once
// Per-character styles of edited text outside the editor object: the
// comparison text of a style, the run list that area text keeps in
// `data-norv-charstyles` (Base64 of a compact JSON array of
// {"s":start,"e":end,"st":{key:value,...}} with UTF-16 offsets), the
// recolouring of swatch-linked runs, and the small JSON cursor the run reader
// is built on.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/text_editor.h"

namespace svgscene {

// One run of equally styled text: [start, end) in UTF-16 code units of the
// element's whole text.
struct CharStyleRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  CharStyle style;
  bool operator==(const CharStyleRun&) const = default;
};

// "key=value;" for every entry with a non-empty value, in key order; empty
// for a style without such entries. Equal signatures mean one run.
std::string char_style_signature(const CharStyle& style);

// The keys the run writer knows, in the order it writes them.
const std::vector<std::string_view>& char_style_run_keys();

// The runs of an attribute value. All or nothing: bad Base64, bad JSON or a
// value of the wrong kind gives no runs. Runs with start >= end are dropped;
// negative offsets read as 0.
std::vector<CharStyleRun> parse_char_style_runs(std::string_view value);

// The JSON text of runs in the writer's shape (no white space, members "s",
// "e", "st", style keys in the fixed order, empty values left out). Every
// run is written, even one whose style has nothing to write.
std::string char_style_runs_json(const std::vector<CharStyleRun>& runs);

// Sets `fill` to `colour` in every run linked to swatch `swatch_id` (its
// `fsw`) whose fill differs. True, with the new attribute value (Base64) in
// `out`, when at least one run changed; false and `out` untouched when an
// input is empty, the value holds no runs or nothing changed.
bool recolour_char_style_swatch(std::string_view value, std::string_view swatch_id, std::string_view colour,
                                std::string& out);

// Length of the UTF-8 sequence starting at byte `p`: a lead byte with the
// right number of continuation bytes inside the text, else 1 (a stray or
// malformed byte counts alone). The editor's character index uses the same
// rule.
std::size_t utf8_sequence_length(std::string_view text, std::size_t p);

// UTF-16 code units of the sequence starting at `p` (2 for code points from
// U+10000 on, 1 for everything else, stray bytes included).
std::size_t utf16_units_at(std::string_view text, std::size_t p);

// The eleven reported keys (every CharStyle key but the swatch link "fsw").
const std::vector<std::string_view>& char_style_report_keys();

// The character settings of a text element itself, for graphemes without a
// style of their own: fill, ff, fs ("16" when absent or 0), fw and fi
// ("normal"), td, bs, tt, fv, ts ("0" when nothing sets it) and vf. Without a
// node every key takes its default.
std::map<std::string, std::string> element_char_report(const Node* element);

// A read position in a JSON text.
struct JsonCursor {
  std::string_view text;
  std::size_t pos = 0;
};

// Skips blanks, tabs, line feeds and carriage returns.
void json_cursor_skip_space(JsonCursor& cursor);
// After white space: one JSON string with its escapes. False, with the
// cursor unchanged past the white space, when the next token is no string.
bool json_cursor_string(JsonCursor& cursor, std::string& out);
// After white space: the run of "-" and digits as a decimal integer. False
// when there is none or it is no integer that fits.
bool json_cursor_integer(JsonCursor& cursor, std::int64_t& out);

}  // namespace svgscene
