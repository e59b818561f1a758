/*
 * Turns style sheet rules into queued text edits on SVG start tags. inline_style_sheets first
 * reads the style blocks through read_sheet into one list of kept rules, then walks the tags and
 * picks a winner per property, by specificity and then by source order. Winners become attribute
 * edits; removals of class attributes and style blocks are queued with them. The source text
 * itself is not changed here. Winner slots share their index with the sorted property table and
 * point into the kept rules, so that list must stay unchanged while tags are matched.
 */
#include "canvas/export/style_inline.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/node.h"

namespace svgexport {
namespace {

// Sorted for binary search.
constexpr std::array<std::string_view, 27> kInlinedProperties = {
    "baseline-shift",   "clip-rule",      "display",           "fill",
    "fill-opacity",     "fill-rule",      "font-family",       "font-size",
    "font-stretch",     "font-style",     "font-variation-settings", "font-weight",
    "letter-spacing",   "mix-blend-mode", "opacity",           "stop-color",
    "stop-opacity",     "stroke",         "stroke-dasharray",  "stroke-dashoffset",
    "stroke-linecap",   "stroke-linejoin", "stroke-miterlimit", "stroke-opacity",
    "stroke-width",     "text-anchor",    "visibility",
};

// The binary search below relies on this order; a name added out of place stops the build here and
// does not turn into missed lookups.
static_assert(std::is_sorted(kInlinedProperties.begin(), kInlinedProperties.end()));

// Gives -1 for a name not in the table. lower_bound finds the first entry not less than the name,
// so equality needs its own test: "color" lands on "display" and gives -1, "fill" gives 3.
int property_index(std::string_view name) {
  const auto it = std::lower_bound(kInlinedProperties.begin(), kInlinedProperties.end(), name);
  if (it == kInlinedProperties.end() || *it != name) return -1;
  return static_cast<int>(it - kInlinedProperties.begin());
}

// Counted from the @ sign with whitespace kept, while the selector limit applies after whitespace
// has been squeezed.
constexpr std::size_t kAtRuleWarningBytes = 24;
constexpr std::size_t kSelectorWarningBytes = 41;

// The comma is absent because the list is already split at commas. The * is refused too, or it
// would be read as a type name.
bool css_unsupported_char(char c) {
  return c == '(' || c == '*' || c == '+' || c == ':' || c == '>' || c == '[' || c == ']' || c == '~';
}

// Reads one comma-separated piece of a selector list; none when unsupported.
std::optional<CssSelector> read_selector(std::string_view piece) {
  const std::string_view trimmed = trim_ws_view(piece);
  // Whitespace inside a compound selector is a descendant combinator, which
  // is not supported; squeezing it out would make "g rect" the type "grect".
  for (char c : trimmed)
    if (is_markup_space(c)) return std::nullopt;
  for (char c : trimmed)
    if (css_unsupported_char(c)) return std::nullopt;
  CssSelector sel;
  std::size_t p = 0;
  if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != '.') {
    p = std::min(trimmed.find_first_of("#."), trimmed.size());
    sel.type = std::string(trimmed.substr(0, p));
  }
  // On each pass p stands on a # or a dot, because the type and the names stop there or at the
  // end.
  while (p < trimmed.size()) {
    const char kind = trimmed[p];
    const std::size_t name_start = p + 1;
    const std::size_t name_end = std::min(trimmed.find_first_of("#.", name_start), trimmed.size());
    const std::string_view name = trimmed.substr(name_start, name_end - name_start);
    if (name.empty()) return std::nullopt;
    if (kind == '#') {
      // CssSelector has room for one id, so a second one refuses the whole piece.
      if (!sel.id.empty()) return std::nullopt;
      sel.id = std::string(name);
    } else {
      sel.classes.emplace_back(name);
    }
    p = name_end;
  }
  // "rect.a.b#c" gives 10000 + 200 + 1 = 10201. A piece with text in it scores at least 1, which
  // leaves -1 free to mean no match.
  sel.specificity = (sel.id.empty() ? 0 : 10000) + 100 * static_cast<std::int32_t>(sel.classes.size()) +
                    (sel.type.empty() ? 0 : 1);
  return sel;
}

// The selector list for a warning: whitespace removed, except that a run
// standing for a descendant combinator shows as one blank.
std::string selector_warning_text(std::string_view prelude) {
  auto joins = [](char c) { return c == ',' || c == '>' || c == '+' || c == '~' || c == '(' || c == ')'; };
  std::string out;
  std::size_t i = 0;
  while (i < prelude.size()) {
    if (!is_markup_space(prelude[i])) {
      out += prelude[i++];
      continue;
    }
    while (i < prelude.size() && is_markup_space(prelude[i])) ++i;
    // "g  rect , .a > b" becomes "g rect,.a>b": a run at either end or beside a joining character
    // leaves no blank.
    if (!out.empty() && i < prelude.size() && !joins(out.back()) && !joins(prelude[i])) out += ' ';
  }
  if (out.size() > kSelectorWarningBytes) out.resize(kSelectorWarningBytes);
  return out;
}

// After the "}" that closes the "{" at `open`, counting nested braces; the
// end of the sheet when it never closes.
std::size_t matching_brace_end(std::string_view css, std::size_t open) {
  // The brace at `open` raises the depth to 1, so it falls to 0 at its partner: "{a{}}" with open
  // 0 gives 5.
  int depth = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    if (css[i] == '{') ++depth;
    else if (css[i] == '}' && --depth == 0) return i + 1;
  }
  return css.size();
}

// next_order is the caller's and runs on from sheet to sheet, so a rule in a later sheet wins a
// tie against one in an earlier sheet.
void read_sheet(std::string_view css, std::int32_t& next_order, std::vector<CssRule>& kept, InlineCounters& counters,
                std::vector<std::string>& warnings) {
  std::size_t p = 0;
  while (p < css.size()) {
    if (css.substr(p, 2) == "/*") {
      const std::size_t close = css.find("*/", p + 2);
      if (close == std::string_view::npos) return;
      p = close + 2;
      continue;
    }
    if (is_markup_space(css[p])) {
      ++p;
      continue;
    }
    const std::size_t open = css.find('{', p);
    // Trailing text without a block ends the sheet with no warning and no count.
    if (open == std::string_view::npos) return;
    const std::string_view prelude = css.substr(p, open - p);
    const std::string_view lead = trim_ws_view(prelude);
    if (!lead.empty() && lead.front() == '@') {
      // An at-rule's block may hold whole rules; it ends at its own brace.
      p = matching_brace_end(css, open);
      // Rules nested in the block are not read, and the at-rule is left out of css_rules.
      ++counters.css_rules_skipped;
      warnings.push_back("unsupported at-rule skipped: " +
                         std::string(prelude.substr(prelude.find('@'), kAtRuleWarningBytes)));
      continue;
    }
    const std::size_t close = css.find('}', open + 1);
    const std::string_view body =
        css.substr(open + 1, (close == std::string_view::npos ? css.size() : close) - open - 1);
    p = close == std::string_view::npos ? css.size() : close + 1;

    CssRule rule;
    rule.declarations = parse_declarations(body);
    rule.order = next_order++;
    bool unsupported = false;
    std::size_t piece_start = 0;
    // The <= lets the last piece through: it ends at the prelude's length, and piece_start then
    // moves one past it to stop the loop.
    while (piece_start <= prelude.size()) {
      std::size_t comma = prelude.find(',', piece_start);
      if (comma == std::string_view::npos) comma = prelude.size();
      const std::string_view piece = prelude.substr(piece_start, comma - piece_start);
      piece_start = comma + 1;
      if (trim_ws_view(piece).empty()) continue;
      if (std::optional<CssSelector> sel = read_selector(piece))
        rule.selectors.push_back(std::move(*sel));
      else
        unsupported = true;
    }
    ++counters.css_rules;
    if (!rule.selectors.empty()) ++counters.css_rules_used;
    // One rule can count as both used and skipped: "rect, g > a" keeps rect and still warns.
    if (unsupported) {
      ++counters.css_rules_skipped;
      warnings.push_back("unsupported selector left unapplied: " + selector_warning_text(prelude));
    }
    if (!rule.selectors.empty() && !rule.declarations.empty()) kept.push_back(std::move(rule));
  }
}

// Both quote characters are escaped, so the result fits an existing attribute whichever quote
// encloses it, as well as the double quotes of an inserted one.
std::string escape_attr_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The set holds views into v, so the characters behind v must outlive it.
void split_class_tokens(std::string_view v, std::unordered_set<std::string_view>& out) {
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && is_markup_space(v[i])) ++i;
    const std::size_t s = i;
    while (i < v.size() && !is_markup_space(v[i])) ++i;
    if (i > s) out.insert(v.substr(s, i - s));
  }
}

// Best declaration so far for one property; a null value means that no matching rule sets it.
struct Winner {
  const std::string* value = nullptr;
  std::int32_t specificity = -1;
  std::int32_t order = -1;
};

}  // namespace

bool is_inlined_property(std::string_view name) { return property_index(name) >= 0; }

// Repeated names are all kept, in source order, which lets the matching give the last one the win.
// The value starts after the first colon, so later colons belong to it.
std::vector<CssDeclaration> parse_declarations(std::string_view text) {
  std::vector<CssDeclaration> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) semi = text.size();
    const std::string_view piece = text.substr(start, semi - start);
    start = semi + 1;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim_ws_view(piece.substr(0, colon)));
    // Property names compare without regard to ASCII case; the value keeps its case.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view value = trim_ws_view(piece.substr(colon + 1));
    if (name.empty() || value.empty() || !is_inlined_property(name)) continue;
    out.push_back({std::move(name), std::string(value)});
  }
  return out;
}

void inline_style_sheets(std::string_view text, const MarkupScan& scan, InlineCounters& counters,
                         std::vector<std::string>& warnings, std::vector<TextEdit>& edits) {
  std::vector<CssRule> kept;
  std::int32_t next_order = 0;
  // All sheets are read before the first tag, so a style element also reaches elements that come
  // before it.
  for (const StyleBlock& block : scan.styles) read_sheet(block.css, next_order, kept, counters, warnings);

  std::unordered_set<std::string_view> classes;
  std::unordered_set<std::string> inline_props;
  std::unordered_map<std::string_view, const ScannedAttr*> by_name;
  std::array<Winner, kInlinedProperties.size()> winners;
  for (const ScannedTag& tag : scan.tags) {
    const std::string_view type = svgscene::local_name(tag.name);
    if (type == "style") continue;
    classes.clear();
    inline_props.clear();
    by_name.clear();
    const ScannedAttr* id_attr = nullptr;
    const ScannedAttr* class_attr = nullptr;
    for (const ScannedAttr& a : tag.attrs) {
      if (a.name == "id") {
        id_attr = &a;
      } else if (a.name == "class") {
        class_attr = &a;
        split_class_tokens(a.value, classes);
      } else if (a.name == "style") {
        // Just the names matter here: a property set in the element's own style attribute blocks
        // the sheet's value further down.
        for (CssDeclaration& d : parse_declarations(a.value)) inline_props.insert(std::move(d.name));
      }
      by_name.emplace(a.name, &a);
    }
    if (classes.empty() && !id_attr && kept.empty()) continue;
    const std::string_view id = id_attr ? std::string_view(id_attr->value) : std::string_view();

    winners.fill(Winner{});
    for (const CssRule& rule : kept) {
      // A rule weighs as much as its strongest matching selector: "rect, #a" on a rect with id a
      // counts 10000, not 1.
      std::int32_t best = -1;
      for (const CssSelector& sel : rule.selectors) {
        if (!sel.type.empty() && sel.type != type) continue;
        if (!sel.id.empty() && (!id_attr || sel.id != id)) continue;
        bool all = true;
        for (const std::string& c : sel.classes)
          if (!classes.count(c)) {
            all = false;
            break;
          }
        if (all) best = std::max(best, sel.specificity);
      }
      if (best < 0) continue;
      for (const CssDeclaration& d : rule.declarations) {
        // The index cannot be -1, because parse_declarations drops names outside the table.
        Winner& w = winners[static_cast<std::size_t>(property_index(d.name))];
        // After ".a" (100, order 0), a "rect" rule (1, order 1) changes nothing, but ".b" (100,
        // order 2) takes over. Equal order passes as well, so "fill:red;fill:blue" in one rule
        // ends as blue.
        if (!w.value || w.specificity < best || (w.specificity == best && rule.order >= w.order))
          w = Winner{&d.value, best, rule.order};
      }
    }

    bool styled = false;
    for (std::size_t i = 0; i < winners.size(); ++i) {
      const Winner& w = winners[i];
      if (!w.value) continue;
      const std::string_view prop = kInlinedProperties[i];
      if (inline_props.count(std::string(prop))) continue;
      const std::string escaped = escape_attr_value(*w.value);
      // A sheet value replaces a presentation attribute that is already there, as CSS ranks such
      // attributes below sheet rules.
      if (const auto it = by_name.find(prop); it != by_name.end()) {
        const ScannedAttr& a = *it->second;
        // An unquoted value stays as written, and an equal one needs no edit; neither is counted
        // as applied.
        if (!a.quoted || a.value == escaped) continue;
        edits.push_back({a.value_start, a.value_end, escaped});
      } else {
        std::string inserted(1, ' ');
        inserted.append(prop).append("=\"").append(escaped).append("\"");
        // Start and end are the same, so this edit inserts and replaces nothing. The leading blank
        // parts it from what precedes it.
        edits.push_back({tag.attrs_end, tag.attrs_end, std::move(inserted)});
      }
      ++counters.declarations_applied;
      styled = true;
    }
    if (styled) ++counters.styled_elements;
    if (class_attr) {
      edits.push_back(attribute_removal(text, *class_attr));
      ++counters.class_attrs_removed;
    }
  }
  // An empty replacement deletes the block, including rules that were skipped. These edits come
  // after all tag edits, whatever their place in the text.
  for (const StyleBlock& block : scan.styles) edits.push_back({block.start, block.end, {}});
}

}  // namespace svgexport
