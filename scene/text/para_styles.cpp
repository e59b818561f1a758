/*
 * Converts between the encoded attribute text and a list of ParaStyle records, in both directions.
 * Reading decodes the Base64 and walks the JSON with a small recursive reader whose single cursor
 * moves only forward; a failure at any level is passed up as false and the whole list is dropped.
 * Writing builds the JSON by hand under the same short keys and encodes it. A record's position in
 * the list is its paragraph number, so both directions trim empty records only at the end.
 * Clearing alignments is a read, an edit and a write.
 */
#include "scene/text/para_styles.h"

#include <cstdlib>

#include "scene/core/number_text.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A loose set that only finds where a number token ends; it does not check the token's form, so
// "1-2" passes as one token.
bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The leading numeric part, 0 when there is none (whatever the process locale).

class ParaStyleReader {
 public:
  explicit ParaStyleReader(std::string_view json) : s_(json) {}

  // On false, `out` may already hold the records read before the error, so the caller must discard
  // it.
  bool read(std::vector<ParaStyle>& out) {
    skip();
    if (at_end()) return true;  // only white space
    if (s_[p_] != '[') return false;
    ++p_;
    skip();
    if (!at_end() && s_[p_] == ']') return true;
    for (;;) {
      ParaStyle style;
      if (!element(style)) return false;
      out.push_back(std::move(style));
      skip();
      if (at_end()) return false;
      // After a comma another element is required, so "[null,]" fails.
      if (s_[p_] == ',') {
        ++p_;
        continue;
      }
      return s_[p_] == ']';  // anything after the list is not looked at
    }
  }

 private:
  bool at_end() const { return p_ >= s_.size(); }
  void skip() {
    while (!at_end() && is_json_blank(s_[p_])) ++p_;
  }
  // Moves the cursor only on a match, so alternatives can be tried one after another at the same
  // place.
  bool literal(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool element(ParaStyle& style) {
    skip();
    // The untouched style still becomes a list entry, which keeps later records on their own
    // paragraphs.
    if (literal("null")) return true;
    if (at_end() || s_[p_] != '{') return false;
    ++p_;
    skip();
    if (!at_end() && s_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      if (!member(style)) return false;
      skip();
      if (at_end()) return false;
      if (s_[p_] == ',') {
        ++p_;
        continue;
      }
      if (s_[p_] != '}') return false;
      ++p_;
      return true;
    }
  }

  bool member(ParaStyle& style) {
    skip();
    bool ok = false;
    const std::string key = read_json_string(s_, p_, ok);
    if (!ok) return false;
    skip();
    if (at_end() || s_[p_] != ':') return false;
    ++p_;
    skip();
    if (at_end()) return false;
    // Strings, numbers and booleans are all reduced to text first, so 1, "1" and true mean the
    // same for "hy". A null leaves the text empty.
    std::string value;
    if (s_[p_] == '"') {
      value = read_json_string(s_, p_, ok);
      if (!ok) return false;
    } else if (literal("null")) {
    } else if (literal("true")) {
      value = "1";
    } else if (literal("false")) {
      value = "0";
    } else {
      const std::size_t start = p_;
      while (!at_end() && is_number_char(s_[p_])) ++p_;
      // Also where a nested array or object ends up: neither '[' nor '{' is a number character, so
      // the read fails.
      if (p_ == start) return false;
      value.assign(s_.substr(start, p_ - start));
    }
    if (value.empty()) return true;  // an empty value sets nothing
    if (key == "align") {
      style.alignment = value;
    } else if (key == "il") {
      style.indent_left = leading_decimal(value, 0);
    } else if (key == "ir") {
      style.indent_right = leading_decimal(value, 0);
    } else if (key == "ifi") {
      style.first_indent = leading_decimal(value, 0);
    } else if (key == "sb") {
      style.space_before = leading_decimal(value, 0);
    } else if (key == "sa") {
      style.space_after = leading_decimal(value, 0);
    } else if (key == "hy") {
      style.hyphenate = leading_decimal(value, 0) != 0;
    } else if (key == "lead") {
      if (value == "auto") {
        style.auto_leading = true;
      } else {
        style.leading = leading_decimal(value, 0);
      }
    }
    // An unknown key is accepted and its value dropped; a repeated key overwrites the earlier
    // value.
    return true;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

void drop_trailing_empty(std::vector<ParaStyle>& styles) {
  while (!styles.empty() && styles.back().empty()) styles.pop_back();
}

}  // namespace

std::vector<ParaStyle> parse_para_styles(std::string_view value) {
  if (value.empty()) return {};
  std::string json;
  if (!base64_decode(value, json)) return {};
  std::vector<ParaStyle> styles;
  if (!ParaStyleReader(json).read(styles)) return {};
  drop_trailing_empty(styles);
  return styles;
}

std::string write_para_styles(const std::vector<ParaStyle>& styles) {
  // With records set, empty, set, empty, count drops from 4 to 3 and the second is written as
  // null.
  std::size_t count = styles.size();
  while (count > 0 && styles[count - 1].empty()) --count;
  if (count == 0) return {};
  std::string json = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) json += ',';
    const ParaStyle& s = styles[i];
    if (s.empty()) {
      json += "null";
      continue;
    }
    json += '{';
    bool first = true;
    auto key = [&](const char* name) {
      if (!first) json += ',';
      first = false;
      json += '"';
      json += name;
      json += "\":";
    };
    auto number = [&](const char* name, const std::optional<double>& v) {
      if (!v) return;
      key(name);
      json += format_number_6(*v);
    };
    if (s.alignment) {
      key("align");
      json += '"' + text_json_escape(*s.alignment) + '"';
    }
    number("il", s.indent_left);
    number("ir", s.indent_right);
    number("ifi", s.first_indent);
    number("sb", s.space_before);
    number("sa", s.space_after);
    if (s.hyphenate) {
      key("hy");
      json += *s.hyphenate ? '1' : '0';
    }
    // Both forms share one key, so automatic leading wins and a numeric leading beside it is not
    // written.
    if (s.auto_leading && *s.auto_leading) {
      key("lead");
      json += "\"auto\"";
    } else if (s.leading) {
      number("lead", s.leading);
    }
    json += '}';
  }
  json += ']';
  return base64_encode(json);
}

// A value that fails to parse yields no records and so returns false. If alignments were the only
// overrides, `out` becomes empty.
bool clear_para_align(std::string_view value, std::string& out) {
  std::vector<ParaStyle> styles = parse_para_styles(value);
  bool removed = false;
  for (ParaStyle& s : styles) {
    if (s.alignment) {
      s.alignment.reset();
      removed = true;
    }
  }
  if (!removed) return false;
  out = write_para_styles(styles);
  return true;
}

}  // namespace svgscene
