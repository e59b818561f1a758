/*
 * Converts style values to and from text, looks properties up on a node and reads tokens from
 * JSON. The functions keep no state of their own. The two JSON readers advance the caller's
 * cursor, so they must be called in the order of the tokens.
 */
#include "scene/text/area/style_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"
#include "scene/text/text_editor.h"

namespace svgscene {

namespace {

}  // namespace

std::string format_decimal6(double value) {
  // The test also catches negative zero, so -0.0 gives "0", while -0.0000001 reaches the formatter
  // and keeps its sign.
  return value == 0 ? "0" : format_fixed_trimmed(value, 6, NegativeZero::kept);
}

std::string attr_or(const Node* node, std::string_view name, std::string_view fallback) {
  if (node) {
    if (const Attr* a = find_attr(*node, name); a && !a->value.empty()) return a->value;
  }
  return std::string(fallback);
}

std::string style_or_attr(const Node* node, std::string_view property) {
  if (!node) return {};
  const std::string_view style = get_attr(*node, "style");
  std::size_t pos = 0;
  while (pos < style.size()) {
    const std::size_t colon = style.find(':', pos);
    if (colon == std::string_view::npos) break;
    const std::size_t semi = style.find(';', colon + 1);
    const std::string_view key = trim_space_tab(style.substr(pos, colon - pos));
    const std::string_view value =
        trim_space_tab(style.substr(colon + 1, (semi == std::string_view::npos ? style.size() : semi) - colon - 1));
    // An empty value does not end the search: "fill:;fill:red" gives "red". Among non-empty
    // declarations of the property the first one wins.
    if (key == property && !value.empty()) return std::string(value);
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return get_attr(*node, property);
}

void copy_attr_to_style(const Node& node, CharStyle& style, std::string_view name, const std::string& key) {
  if (const Attr* a = find_attr(node, name); a && !a->value.empty()) style[key] = a->value;
}

std::string normalize_font_size(std::string& text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "px") == 0) text.resize(text.size() - 2);
  double v = leading_decimal(text, 0);
  if (!std::isfinite(v)) v = 0;
  return format_style_number(v);
}

// The cursor passes the token only on success. After a failure it has skipped no more than the
// blanks, so a loop over tokens must test the flag.
std::string json_read_string(JsonCursor& c, bool& ok) {
  while (c.pos < c.text.size() && is_blank(c.text[c.pos])) ++c.pos;
  if (c.pos >= c.text.size() || c.text[c.pos] != '"') {
    ok = false;
    return {};
  }
  std::string out;
  for (std::size_t p = c.pos + 1; p < c.text.size(); ++p) {
    char ch = c.text[p];
    if (ch == '"') {
      c.pos = p + 1;
      return out;
    }
    if (ch == '\\') {
      // The escaped character skips the quote test above, so \" does not end the string; a
      // backslash at the very end is a failure.
      if (++p >= c.text.size()) break;
      ch = c.text[p];
      if (ch == 't') {
        ch = '\t';
      } else if (ch == 'r') {
        ch = '\r';
      } else if (ch == 'n') {
        ch = '\n';
      }
    }
    out += ch;
  }
  ok = false;
  return {};
}

std::int64_t json_read_int(JsonCursor& c, bool& ok) {
  while (c.pos < c.text.size() && is_blank(c.text[c.pos])) ++c.pos;
  std::size_t e = c.pos;
  while (e < c.text.size() && (c.text[e] == '-' || (c.text[e] >= '0' && c.text[e] <= '9'))) ++e;
  if (e == c.pos) {
    ok = false;
    return 0;
  }
  const std::string_view run = c.text.substr(c.pos, e - c.pos);
  c.pos = e;
  // Whole numbers saturate at the type's ends; a run that starts with no
  // digit ("-", "--1") reads 0.
  std::int64_t v = 0;
  // Parsing stops at a sign inside the run: "12-3" reads 12, though the cursor already stands
  // after the "3".
  const auto r = std::from_chars(run.data(), run.data() + run.size(), v);
  // from_chars leaves v at 0 on overflow, so the sign picks the end.
  if (r.ec == std::errc::result_out_of_range)
    v = run[0] == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return v;
}

}  // namespace svgscene
