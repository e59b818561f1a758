/*
 * Scans SVG markup leniently for start tags, attributes and style blocks, and applies edits to the
 * text. The main loop hops from one "<" to the next, skips comments, CDATA, instructions,
 * declarations and end tags, and records each start tag with byte offsets into the full text.
 * Those offsets let a caller form edits, such as an attribute removal, and apply them together to
 * the same unchanged text. Constructs that never close end the scan with what was gathered so far,
 * except for an unclosed style element.
 */
#include "canvas/export/markup_scan.h"

#include <algorithm>

#include "scene/core/node.h"

namespace svgexport {
namespace {

bool scan_attr_name_end(char c) { return is_markup_space(c) || c == '/' || c == '=' || c == '>'; }

// Gives the position just past the needle, or npos when it is absent.
std::size_t after_needle(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t at = text.find(needle, from);
  return at == std::string_view::npos ? at : at + needle.size();
}

}  // namespace

// A ">" inside a quoted value does not close the tag, as in title="a>b". A quote that is never
// closed hides the rest of the text, and the result is npos.
std::size_t find_tag_close(std::string_view text, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// An internal subset holds declarations with their own ">", so only one outside square brackets
// ends the whole: in "<!DOCTYPE svg [<!ENTITY a 'b'>]>" the first is passed over. A stray "]"
// cannot push the depth below 0.
std::size_t skip_declaration(std::string_view text, std::size_t from) {
  int depth = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') ++depth;
    else if (c == ']') depth = std::max(0, depth - 1);
    else if (c == '>' && depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

std::string_view trim_ws_view(std::string_view s) {
  while (!s.empty() && is_markup_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_markup_space(s.back())) s.remove_suffix(1);
  return s;
}

void trim_ws(std::string& s) {
  const std::string_view t = trim_ws_view(s);
  // The view points into `s`, so the trimmed text is copied to a new string before `s` is
  // overwritten.
  if (t.size() != s.size()) s = std::string(t);
}

// Offsets are absolute in `text`, not relative to `from`. For id="a" starting at 5, the name
// starts at 5, the value spans 9 to 10 and the attribute ends at 11. Values are kept as written,
// with entities still encoded.
std::vector<ScannedAttr> scan_attributes(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<ScannedAttr> out;
  to = std::min(to, text.size());
  std::size_t p = from;
  while (p < to) {
    while (p < to && (is_markup_space(text[p]) || text[p] == '/')) ++p;
    if (p >= to) break;
    const std::size_t name_start = p;
    while (p < to && !scan_attr_name_end(text[p])) ++p;
    if (p == name_start) {  // a stray "=" (or ">")
      // Without this step an empty name would leave `p` in place and the loop would never end.
      ++p;
      continue;
    }
    ScannedAttr a;
    a.name = std::string(text.substr(name_start, p - name_start));
    a.name_start = name_start;
    const std::size_t name_end = p;
    std::size_t q = p;
    while (q < to && is_markup_space(text[q])) ++q;
    if (q >= to || text[q] != '=') {
      // A name without "=" is recorded with no value, ending right after the name. Scanning
      // resumes there, so the spaces examined in the search for "=" are not part of it.
      a.attr_end = name_end;
      out.push_back(std::move(a));
      p = name_end;
      continue;
    }
    ++q;
    while (q < to && is_markup_space(text[q])) ++q;
    if (q < to && (text[q] == '"' || text[q] == '\'')) {
      const char quote = text[q];
      a.value_start = q + 1;
      // Cutting the text at `to` without moving its start keeps positions absolute while stopping
      // a match beyond the range. An unclosed value then runs to `to`.
      std::size_t close = text.substr(0, to).find(quote, a.value_start);
      if (close == std::string_view::npos) {
        a.value_end = to;
        a.attr_end = to;
      } else {
        a.value_end = close;
        a.attr_end = close + 1;
      }
      a.quoted = true;
    } else {
      // An unquoted value ends at white space or ">", so a slash belongs to it, as in href=a/b.
      a.value_start = q;
      std::size_t e = q;
      while (e < to && !is_markup_space(text[e]) && text[e] != '>') ++e;
      a.value_end = e;
      a.attr_end = e;
    }
    a.value = std::string(text.substr(a.value_start, a.value_end - a.value_start));
    p = a.attr_end;
    out.push_back(std::move(a));
  }
  return out;
}

// Two kinds of failure are kept apart: nullopt means no such construct starts at `p`, while a
// contained npos means one starts but never closes. The "<!" test must follow the comment and
// CDATA tests, since it matches their openings as well.
std::optional<std::size_t> skip_non_tag(std::string_view text, std::size_t p) {
  const std::string_view rest = text.substr(p);
  if (rest.starts_with("<!--")) return after_needle(text, "-->", p + 4);
  if (rest.starts_with("<![CDATA[")) return after_needle(text, "]]>", p + 9);
  if (rest.starts_with("<?")) return after_needle(text, "?>", p + 2);
  if (rest.starts_with("<!")) return skip_declaration(text, p + 2);
  return std::nullopt;
}

// `p` must be at the "<". `tag` is written only once the closing ">" is known, so it is unchanged
// on failure.
bool scan_start_tag(std::string_view text, std::size_t p, ScannedTag& tag) {
  const std::size_t n = text.size();
  if (p + 1 >= n) return false;
  std::size_t name_end = p + 1;
  while (name_end < n && !is_tag_name_end(text[name_end])) ++name_end;
  const std::size_t gt = find_tag_close(text, name_end);
  if (gt == std::string_view::npos) return false;
  tag.name = std::string(text.substr(p + 1, name_end - p - 1));
  tag.start = p;
  tag.end = gt + 1;
  tag.self_closing = gt > p + 1 && text[gt - 1] == '/';
  tag.attrs_end = tag.self_closing ? gt - 1 : gt;
  // If the name scan went past attrs_end, the range becomes empty instead of reversed.
  tag.attrs = scan_attributes(text, name_end, std::max(name_end, tag.attrs_end));
  return true;
}

MarkupScan scan_start_tags(std::string_view text) {
  MarkupScan scan;
  const std::size_t n = text.size();
  std::size_t p = 0;
  while (p < n) {
    const std::size_t lt = text.find('<', p);
    if (lt == std::string_view::npos) break;
    p = lt;
    const std::string_view rest = text.substr(p);
    std::size_t next = std::string_view::npos;
    if (const auto skipped = skip_non_tag(text, p)) {
      next = *skipped;
    } else if (rest.starts_with("</")) {
      next = after_needle(text, ">", p + 2);
    } else {
      ScannedTag tag;
      // A start tag without an end makes the rest unreadable as markup; the tags found earlier are
      // still returned.
      if (!scan_start_tag(text, p, tag)) break;
      next = tag.end;
      if (!tag.self_closing && svgscene::local_name(tag.name) == "style") {
        const std::size_t close = text.find("</style", tag.end);
        if (close == std::string_view::npos) {
          // Left as written: the markup after it is still scanned.
          scan.unclosed_styles.push_back({p});
        } else {
          StyleBlock block;
          block.start = p;
          const std::size_t gt2 = text.find('>', close);
          // The block covers the start tag through the end tag, or the rest of the text when the
          // end tag lacks its ">".
          block.end = gt2 == std::string_view::npos ? n : gt2 + 1;
          std::string_view css = text.substr(tag.end, close - tag.end);
          // When the content has a CDATA section, only the text inside the first one is kept as
          // CSS; an unterminated section runs to the end of the content.
          if (const std::size_t cd = css.find("<![CDATA["); cd != std::string_view::npos) {
            css.remove_prefix(cd + 9);
            if (const std::size_t ce = css.find("]]>"); ce != std::string_view::npos) css = css.substr(0, ce);
          }
          block.css = std::string(css);
          // Resuming after the end tag keeps any "<" inside the CSS from being scanned as markup.
          // The style start tag itself is still added to the tag list.
          next = block.end;
          scan.styles.push_back(std::move(block));
        }
      }
      scan.tags.push_back(std::move(tag));
    }
    if (next == std::string_view::npos) break;
    p = next;
  }
  return scan;
}

TextEdit attribute_removal(std::string_view text, const ScannedAttr& attr) {
  TextEdit e;
  e.start = attr.name_start;
  // Takes one preceding white space character along, so removing y from <a x="1" y="2"> leaves <a
  // x="1"> without a gap.
  if (e.start > 0 && e.start <= text.size() && is_markup_space(text[e.start - 1])) --e.start;
  e.end = attr.attr_end;
  return e;
}

std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits) {
  if (edits.empty()) return std::string(text);
  // Offsets all refer to the unchanged text, so building the result front to
  // back gives what replacing from the end would, in one linear pass.
  // Insertions sort before a replacement that starts at the same offset. An
  // edit that does not fit the text, or overlaps one already applied, is
  // skipped.
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    // On "abcdef", inserting "Y" at 2 and replacing 2 to 4 with "X" gives "abYXef". Edits with
    // equal offsets keep the order they were passed in.
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::string built;
  built.reserve(text.size());
  std::size_t copied = 0;
  for (const TextEdit& e : edits) {
    // Touching edits both apply, since a start equal to `copied` is accepted; the bounds checks
    // also keep the substr positions in range.
    if (e.start > e.end || e.end > text.size() || e.start < copied) continue;
    built.append(text.substr(copied, e.start - copied));
    built.append(e.replacement);
    copied = e.end;
  }
  built.append(text.substr(copied));
  return built;
}

}  // namespace svgexport
