// Style sheet cascade and DOCTYPE entity expansion for the drawing copy of a
// tree (see render_prep.h).
#include "scene/render/render_prep.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "scene/core/geometry.h"
#include "scene/core/non_rendering.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/core/style_values.h"
#include "scene/core/text_codecs.h"
#include "scene/core/tree_search.h"

namespace svgscene {

namespace prep_detail {

// These five bytes are the white space used throughout the selector, sheet and word-list code
// here.
bool css_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; }

// Bytes from 0x80 up count as identifier characters, so UTF-8 names pass through byte by byte
// without being decoded. The cast matters because plain char may be signed, and such bytes would
// then compare as negative. Digits and '-' are accepted in first position too.
bool ident_char(char ch) {
  const auto u = static_cast<unsigned char>(ch);
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
         ch == '_' || u >= 0x80;
}

// The size any one expanded text may reach.
constexpr std::size_t kMaxExpandedBytes = 1u << 20;

// ---------------------------------------------------------------------------
// Selectors

struct SimpleSel {
  enum Kind { kType, kUniversal, kId, kClass, kAttr, kFirstChild, kLastChild } kind = kUniversal;
  // Holds the type, id, class or attribute name; it stays empty for the universal and
  // child-position kinds.
  std::string name;
  char op = 0;  // attribute: 0 present, '=' equal, '~' word, '|' dash, '^' prefix, '$' suffix, '*' substring
  // Read for kAttr when op is not 0.
  std::string value;
};

// Tests that must hold for one and the same element, as in "rect.a[x]". After a successful parse
// it has at least one part.
struct Compound {
  std::vector<SimpleSel> parts;
};

// After a successful parse there is one combinator fewer than compounds, and combinators[k - 1]
// joins compounds k - 1 and k. match_from indexes on that basis.
struct Complex {
  std::vector<Compound> compounds;  // left to right
  std::vector<char> combinators;    // between compounds: ' ', '>', '+', '~'
  // "g > rect.a" has two types and one class, giving 102; "#x" gives 10000.
  int specificity = 0;              // ids * 10000 + classes * 100 + types
};

// One selector with its own copy of the declarations: "a, b { ... }" turns into two rules, since
// each selector brings its own specificity.
struct Rule {
  Complex selector;
  std::vector<CssDeclaration> decls;
  // Index in the rule list, which runs on across the sheets of a document; it decides between
  // rules of equal specificity.
  std::size_t order = 0;
};

// Recursive-descent parser for a single selector without commas. It holds a view, so the text must
// outlive it, and it is good for one parse because the position is not reset.
class SelectorParser {
 public:
  explicit SelectorParser(std::string_view s) : s_(s) {}

  // Alternates compounds and combinators until the text ends. On false, `out` may be partly filled
  // and has to be discarded, as parse_sheet does.
  bool parse(Complex& out) {
    skip_space();
    while (true) {
      Compound c;
      if (!compound(c)) return false;
      out.compounds.push_back(std::move(c));
      // White space may be a descendant combinator, mere padding around '>', '+' or '~', or
      // trailing. Which one it is shows only after looking at what follows, so the fact is kept.
      const bool had_space = skip_space();
      // Leaving before a combinator is stored keeps the count one below the compounds even with
      // trailing space. A dangling "g >" goes round again instead and fails on the empty compound.
      if (i_ >= s_.size()) break;
      char comb = ' ';
      if (s_[i_] == '>' || s_[i_] == '+' || s_[i_] == '~') {
        comb = s_[i_++];
        skip_space();
      } else if (!had_space) {
        // The compound stopped at a character it cannot read, with no space before it, as in
        // "rect!".
        return false;
      }
      out.combinators.push_back(comb);
    }
    int ids = 0, classes = 0, types = 0;
    for (const Compound& c : out.compounds)
      for (const SimpleSel& p : c.parts) {
        if (p.kind == SimpleSel::kId) ++ids;
        else if (p.kind == SimpleSel::kType) ++types;
        else if (p.kind != SimpleSel::kUniversal) ++classes;
      }
    // Capping each count at 99 keeps the classes from spilling over: 99 classes and 99 types make
    // 9999, still below the 10000 of a single id.
    out.specificity = std::min(ids, 99) * 10000 + std::min(classes, 99) * 100 + std::min(types, 99);
    return true;
  }

 private:
  bool skip_space() {
    const std::size_t from = i_;
    while (i_ < s_.size() && css_space(s_[i_])) ++i_;
    return i_ > from;
  }

  // Finds the extent first, stepping over each backslash together with the character after it,
  // then copies without the backslashes: "a\:b" gives "a:b". The result is empty when no
  // identifier starts here, which callers check for themselves.
  std::string ident() {
    const std::size_t from = i_;
    while (i_ < s_.size() && (ident_char(s_[i_]) || s_[i_] == '\\')) {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      ++i_;
    }
    std::string out;
    for (std::size_t k = from; k < i_; ++k) {
      if (s_[k] == '\\' && k + 1 < i_) ++k;
      out.push_back(s_[k]);
    }
    return out;
  }

  // Reads an optional type or '*', then any run of #id, .class, [attribute] and :pseudo parts. It
  // stops at the first other character and leaves that for parse() to judge.
  bool compound(Compound& c) {
    if (i_ < s_.size() && s_[i_] == '*') {
      ++i_;
      c.parts.push_back({SimpleSel::kUniversal, {}, 0, {}});
    } else if (i_ < s_.size() && ident_char(s_[i_])) {
      std::string name = ident();
      // A namespace prefix ("svg|rect") names the local element.
      if (i_ < s_.size() && s_[i_] == '|' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '=')) {
        ++i_;
        if (i_ < s_.size() && s_[i_] == '*') {
          ++i_;
          // "svg|*" leaves the name empty, which becomes a universal part below.
          name.clear();
        } else {
          name = ident();
        }
      }
      if (name.empty())
        c.parts.push_back({SimpleSel::kUniversal, {}, 0, {}});
      else
        c.parts.push_back({SimpleSel::kType, name, 0, {}});
    }
    while (i_ < s_.size()) {
      const char ch = s_[i_];
      if (ch == '#' || ch == '.') {
        ++i_;
        std::string name = ident();
        if (name.empty()) return false;
        c.parts.push_back({ch == '#' ? SimpleSel::kId : SimpleSel::kClass, std::move(name), 0, {}});
      } else if (ch == '[') {
        ++i_;
        skip_space();
        SimpleSel a{SimpleSel::kAttr, ident(), 0, {}};
        if (a.name.empty()) return false;
        skip_space();
        if (i_ < s_.size() && s_[i_] != ']') {
          if (s_[i_] == '=') {
            a.op = '=';
            ++i_;
          } else if (i_ + 1 < s_.size() && s_[i_ + 1] == '=' && std::string_view("~|^$*").find(s_[i_]) != std::string_view::npos) {
            // The operator is identified by its first character; the '=' after it was checked by
            // the condition, hence the step of two.
            a.op = s_[i_];
            i_ += 2;
          } else {
            return false;
          }
          skip_space();
          if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
            const char q = s_[i_++];
            // A quoted value runs to the next matching quote and is taken literally, backslashes
            // included.
            const std::size_t close = s_.find(q, i_);
            if (close == std::string_view::npos) return false;
            a.value = std::string(s_.substr(i_, close - i_));
            i_ = close + 1;
          } else {
            a.value = ident();
          }
          skip_space();
        }
        // Anything left between the value and the bracket, such as a case flag in [x="a" i], makes
        // the selector invalid.
        if (i_ >= s_.size() || s_[i_] != ']') return false;
        ++i_;
        c.parts.push_back(std::move(a));
      } else if (ch == ':') {
        ++i_;
        // Pseudo-class names compare without regard to case. For "::before" the second colon
        // yields an empty name, which is refused like an unknown one.
        const std::string name = ascii_lower(ident());
        if (name == "first-child")
          c.parts.push_back({SimpleSel::kFirstChild, {}, 0, {}});
        else if (name == "last-child")
          c.parts.push_back({SimpleSel::kLastChild, {}, 0, {}});
        else
          return false;  // a pseudo-class or -element we cannot match drops the rule
      } else {
        break;
      }
    }
    // Fails for an empty compound, as at the start of "> rect".
    return !c.parts.empty();
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// One element of the copy with the links selector matching needs.
struct ElemRef {
  // Points into the tree copy. The cascade changes attributes but not child lists, so the pointer
  // stays valid while the list is in use.
  Node* node;
  int parent;        // index in the list, -1 for the top
  int prev_sibling;  // previous element sibling, -1 for none
  // Stays false during the walk for elements below the top, and is set once the walk has seen
  // every sibling.
  bool last_child;
};

// Compares whole words: in "a bc" the word "bc" is found and "b" is not. An empty word, or one
// with a space in it, cannot match.
bool has_word(std::string_view list, std::string_view word) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && css_space(list[i])) ++i;
    const std::size_t from = i;
    while (i < list.size() && !css_space(list[i])) ++i;
    if (i > from && list.substr(from, i - from) == word) return true;
  }
  return false;
}

bool match_simple(const SimpleSel& s, const std::vector<ElemRef>& elems, int e) {
  const Node& n = *elems[e].node;
  switch (s.kind) {
    case SimpleSel::kUniversal: return true;
    // Case-sensitive, and on the local name, so an element written svg:rect matches "rect".
    case SimpleSel::kType: return local_name(n.name) == s.name;
    case SimpleSel::kId: return get_attr(n, "id") == s.name;
    case SimpleSel::kClass: return has_word(get_attr(n, "class"), s.name);
    // An element without a parent element, such as the outermost one, matches neither :first-child
    // nor :last-child.
    case SimpleSel::kFirstChild: return elems[e].parent >= 0 && elems[e].prev_sibling < 0;
    case SimpleSel::kLastChild: return elems[e].parent >= 0 && elems[e].last_child;
    case SimpleSel::kAttr: {
      const Attr* a = find_attr(n, s.name);
      if (!a) return false;
      const std::string_view v = a->value;
      switch (s.op) {
        case 0: return true;
        case '=': return v == s.value;
        case '~': return has_word(v, s.value);
        // With the value "en" this accepts "en" and "en-US" but not "english", because the
        // character after the prefix must be '-'.
        case '|': return v == s.value || (v.size() > s.value.size() && v.substr(0, s.value.size()) == s.value &&
                                          v[s.value.size()] == '-');
        // An empty operand would be a prefix, suffix and substring of every value, so these three
        // operators match nothing with it.
        case '^': return !s.value.empty() && v.substr(0, std::min(v.size(), s.value.size())) == s.value;
        case '$': return !s.value.empty() && ends_with(v, s.value);
        case '*': return !s.value.empty() && v.find(s.value) != std::string_view::npos;
        default: return false;
      }
    }
  }
  return false;
}

bool match_compound(const Compound& c, const std::vector<ElemRef>& elems, int e) {
  for (const SimpleSel& s : c.parts)
    if (!match_simple(s, elems, e)) return false;
  return true;
}

// Right-to-left match of compounds [0, k] ending at element e.
bool match_from(const Complex& sel, int k, const std::vector<ElemRef>& elems, int e) {
  // For "svg g > rect" the first call has k = 2 and tests rect on the element itself. The '>' then
  // requires its parent to be g, and the space looks for svg among the ancestors of that g.
  if (!match_compound(sel.compounds[k], elems, e)) return false;
  if (k == 0) return true;
  const char comb = sel.combinators[k - 1];
  switch (comb) {
    case '>': {
      const int p = elems[e].parent;
      return p >= 0 && match_from(sel, k - 1, elems, p);
    }
    case '+': {
      const int s = elems[e].prev_sibling;
      return s >= 0 && match_from(sel, k - 1, elems, s);
    }
    // Tries each earlier sibling in turn, since the nearest one that fits may fail further left in
    // the selector.
    case '~':
      for (int s = elems[e].prev_sibling; s >= 0; s = elems[s].prev_sibling)
        if (match_from(sel, k - 1, elems, s)) return true;
      return false;
    // Descendant combinator, with the same backtracking over ancestors. For "a > b c", a c inside
    // two nested b elements matches through the outer b when only that one is a child of a.
    default:
      for (int p = elems[e].parent; p >= 0; p = elems[p].parent)
        if (match_from(sel, k - 1, elems, p)) return true;
      return false;
  }
}

// ---------------------------------------------------------------------------
// Sheets

std::string strip_css_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      // An unclosed comment swallows the rest of the text.
      if (end == std::string_view::npos) break;
      i = end + 2;
      // The space keeps the text on both sides of the comment from running together.
      out.push_back(' ');
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// The end of a block opened just before `i` (one past its "}").
std::size_t block_end(std::string_view s, std::size_t i) {
  // Starts at 1 for the brace the caller has already passed. Braces inside quotes are not counted,
  // so content: "}" does not close the block; an unclosed block ends with the text.
  int depth = 1;
  char quote = 0;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '{') {
      ++depth;
    } else if (ch == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

// Appends the rules of one sheet to `rules`, so calling it sheet by sheet in document order
// produces the right order numbers.
void parse_sheet(std::string_view text, std::vector<Rule>& rules) {
  const std::string s = strip_css_comments(text);
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (css_space(s[i]) || s[i] == ';')) ++i;
    if (i >= s.size()) break;
    // The markers "<!--" and "-->" that may wrap a sheet are stepped over between rules; what they
    // enclose is read as usual.
    if (s.compare(i, 4, "<!--") == 0) {
      i += 4;
      continue;
    }
    if (s.compare(i, 3, "-->") == 0) {
      i += 3;
      continue;
    }
    if (s[i] == '@') {
      // At-rules (@import, @media, @font-face, ...) are not applied.
      const std::size_t semi = s.find(';', i), brace = s.find('{', i);
      // Whichever comes first decides the form: "@import ...;" ends at its semicolon, while
      // "@media ... { ... }" is skipped as a whole block, nested rules included.
      if (brace != std::string::npos && (semi == std::string::npos || brace < semi))
        i = block_end(s, brace + 1);
      else
        i = semi == std::string::npos ? s.size() : semi + 1;
      continue;
    }
    const std::size_t brace = s.find('{', i);
    if (brace == std::string::npos) break;
    const std::size_t end = block_end(s, brace + 1);
    const std::string_view prelude = std::string_view(s).substr(i, brace - i);
    // `end` is one past the closing brace, so "a{b:c}" with brace 1 and end 6 gives length 3. If
    // the text stops right after "{", end is brace + 1 and the unsigned subtraction wraps to a
    // huge number; the comparison then picks 0.
    const std::string_view body = std::string_view(s).substr(brace + 1, end - brace - 2 < s.size() ? end - brace - 2 : 0);
    i = end;
    // A selector list: any invalid selector drops the whole rule.
    std::vector<Complex> selectors;
    bool valid = true;
    std::size_t from = 0;
    while (valid) {
      const std::size_t comma = prelude.find(',', from);
      const std::string one = trim_whitespace(prelude.substr(from, comma == std::string_view::npos ? prelude.npos : comma - from));
      Complex c;
      // An empty entry, as from a trailing comma, is invalid too.
      if (one.empty() || !SelectorParser(one).parse(c))
        valid = false;
      else
        selectors.push_back(std::move(c));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (!valid || selectors.empty()) continue;
    std::vector<CssDeclaration> decls = parse_css_declarations(body);
    if (decls.empty()) continue;
    // The size is read before the push, so it equals the index the new rule gets. The declarations
    // are copied because each selector of the list needs them.
    for (Complex& c : selectors) rules.push_back({std::move(c), decls, rules.size()});
  }
}

// A missing or blank type means CSS; any type other than text/css leaves the sheet out.
bool is_css_style_element(const Node& n) {
  if (!n.is_element() || local_name(n.name) != "style") return false;
  const Attr* type = find_attr(n, "type");
  if (!type) return true;
  const std::string t = trim_lower(type->value);
  return t.empty() || t == "text/css";
}

std::string style_element_text(const Node& n) {
  std::string out;
  for (const Node& c : n.children) {
    if (c.kind == NodeKind::text) {
      // Text nodes keep their source spelling, so a combinator written as "&gt;" has to be decoded
      // before the selector parser sees it.
      out += unescape_attr_value(c.text);
    } else if (c.kind == NodeKind::cdata) {
      std::string_view t = c.text;
      // The node text includes its wrapper: 9 characters of "<![CDATA[" and 3 of "]]>". A node of
      // 20 characters therefore holds 8 of content, and nothing in it is unescaped.
      if (t.size() >= 12) out += t.substr(9, t.size() - 12);
    }
  }
  return out;
}

// Overwrites the unprefixed attribute of that name or appends a new one; a prefixed attribute with
// the same local name is left alone. The dirty flag records that the value no longer comes from
// the source text.
void set_attribute(Node& n, const std::string& name, const std::string& value) {
  for (Attr& a : n.attrs) {
    if (local_name(a.name) == name && a.name.find(':') == std::string::npos) {
      a.value = value;
      a.has_value = true;
      a.dirty = true;
      return;
    }
  }
  Attr a;
  a.set_lead(" ");
  a.name = name;
  a.has_value = true;
  a.value = value;
  a.dirty = true;
  n.attrs.push_back(std::move(a));
}

// Resolves the sheets and style attributes into plain attributes. It first lists the elements with
// their links, then picks a winning declaration per property for each element and writes it over
// any attribute of that name.
void apply_cascade(Node& root, const std::vector<Rule>& rules) {
  // The elements in document order with their parents and previous element
  // siblings; the walk skips what lies below non-elements.
  std::vector<ElemRef> elems;
  std::vector<int> last_child_of;  // per element, its last element child so far
  int top_last = -1;               // the same for a root that is no element
  std::vector<int> at_depth;       // the element at each depth of the walk; -1 for such a root
  search_preorder_depth(root, [&](Node& n, std::size_t depth) {
    if (depth == 0) {
      if (n.is_element()) {
        elems.push_back({&n, -1, -1, true});
        last_child_of.push_back(-1);
      }
      at_depth.push_back(n.is_element() ? 0 : -1);
      return Visit::descend;
    }
    if (!n.is_element()) return Visit::skip_children;
    // In a preorder walk the entry one level up belongs to the current node's parent, because
    // deeper entries are cut off whenever the walk comes back up.
    const int parent = at_depth[depth - 1];
    int& prev = parent >= 0 ? last_child_of[static_cast<std::size_t>(parent)] : top_last;
    const int idx = static_cast<int>(elems.size());
    elems.push_back({&n, parent, prev, false});
    // Must come before the push_back below: `prev` may refer into last_child_of, and growing that
    // vector can move its storage.
    prev = idx;
    last_child_of.push_back(-1);
    at_depth.resize(depth + 1);
    at_depth[depth] = idx;
    return Visit::descend;
  });
  // Which child is last is known only after the whole walk.
  for (const int last : last_child_of)
    if (last >= 0) elems[static_cast<std::size_t>(last)].last_child = true;
  if (top_last >= 0) elems[static_cast<std::size_t>(top_last)].last_child = true;

  struct Candidate {
    // Compared left to right. Against "#a { fill: red }" with (0, 0, 10000, 0), an inline fill
    // with (0, 1, 0, 0) wins, and "rect { fill: green !important }" with (1, 0, 1, 1) beats both.
    std::tuple<int, int, int, std::size_t> rank;  // important, inline, specificity, order
    // Points into `rules` or inline_decls, so neither may change until the winners have been
    // written.
    const std::string* value;
  };
  for (int e = 0; e < static_cast<int>(elems.size()); ++e) {
    Node& n = *elems[e].node;
    std::unordered_map<std::string, Candidate> winners;
    auto offer = [&](const CssDeclaration& d, int is_inline, int spec, std::size_t order) {
      Candidate c{{d.important ? 1 : 0, is_inline, spec, order}, &d.value};
      auto it = winners.find(d.name);
      if (it == winners.end())
        winners.emplace(d.name, c);
      else if (it->second.rank < c.rank)
        it->second = c;
    };
    for (const Rule& r : rules)
      if (match_from(r.selector, static_cast<int>(r.selector.compounds.size()) - 1, elems, e))
        for (const CssDeclaration& d : r.decls) offer(d, 0, r.selector.specificity, r.order);
    std::vector<CssDeclaration> inline_decls;
    auto style_it = std::find_if(n.attrs.begin(), n.attrs.end(),
                                 [](const Attr& a) { return a.name == "style"; });
    if (style_it != n.attrs.end()) {
      inline_decls = parse_css_declarations(style_it->value);
      // Its declarations now compete as candidates and end up as attributes. Left in place, it
      // would remain a second source for the same properties, even where an important sheet rule
      // won.
      n.attrs.erase(style_it);
    }
    // Position serves as the order, so of two equally important inline declarations of one
    // property the later wins.
    for (std::size_t k = 0; k < inline_decls.size(); ++k) offer(inline_decls[k], 1, 0, k);
    // The map has no fixed order, which does not affect the values since each property has one
    // winner; the order of newly added attributes is unspecified.
    for (const auto& [name, cand] : winners) set_attribute(n, name, *cand.value);
  }
}

// ---------------------------------------------------------------------------
// Entities

bool mentions_entity(std::string_view text, const EntityTable& entities) {
  // Looks for declared names only, so a text with nothing but "&amp;" is normally left as it is
  // and not marked dirty.
  if (text.find('&') == std::string_view::npos) return false;
  for (const auto& e : entities.entries())
    if (text.find("&" + e.first + ";") != std::string_view::npos) return true;
  return false;
}

// A node's own children may change while it is visited: the walk goes on to
// them only afterwards.
void expand_tree_entities(Node& root, const EntityTable& entities) {
  walk_preorder(root, [&](Node& node, std::size_t) {
    Node* n = &node;
    if (n->is_element()) {
      for (Attr& a : n->attrs) {
        if (!mentions_entity(a.value, entities)) continue;
        // Attribute values are kept decoded, so the replacement text is unescaped here. Text nodes
        // below keep their escaped form and are decoded by whoever reads them.
        a.value = unescape_attr_value(expand_entities(a.value, entities));
        a.dirty = true;
      }
    }
    // Content: replacement text with markup becomes nodes in place.
    for (std::size_t k = 0; k < n->children.size(); ++k) {
      Node& c = n->children[k];
      if (c.kind != NodeKind::text || !mentions_entity(c.text, entities)) continue;
      // A separate string, since the node it came from is erased before the parsed pieces go in.
      const std::string expanded = expand_entities(c.text, entities);
      if (expanded.find('<') == std::string::npos) {
        c.text = expanded;
        continue;
      }
      Document part = parse_document(expanded);
      std::vector<Node> pieces = std::move(part.root.children);
      n->children.erase(n->children.begin() + static_cast<std::ptrdiff_t>(k));
      n->children.insert(n->children.begin() + static_cast<std::ptrdiff_t>(k),
                         std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
      k += pieces.size();
      if (k > 0) --k;
    }
    return n->is_element() || n->kind == NodeKind::document;
  });
}

// Character references in attribute values ("&#x20;"). The tree keeps the
// value with only the five predefined entities decoded; an attribute whose
// source held a reference keeps its source text too (the value alone would
// not give it back), and drawing takes the value from there.
bool has_char_reference(const Attr& a) {
  // A dirty value has been replaced since parsing, so its source text no longer speaks for it.
  return !a.dirty && a.has_value && a.raw().find("&#") != std::string_view::npos;
}

// The quoted value of an attribute's source text, decoded in full.
std::optional<std::string> decoded_source_value(const Attr& a) {
  const std::string_view raw = a.raw();
  // The search starts behind the leading space and the name, so it finds the '=' that separates
  // name and value.
  const std::size_t eq = raw.find('=', a.lead_size() + a.name.size());
  if (eq == std::string_view::npos) return std::nullopt;
  std::size_t from = eq + 1;
  while (from < raw.size() && css_space(raw[from])) ++from;
  if (from >= raw.size() || (raw[from] != '"' && raw[from] != '\'')) return std::nullopt;
  const char quote = raw[from];
  const std::size_t to = raw.find(quote, from + 1);
  if (to == std::string_view::npos) return std::nullopt;
  // Decodes from the source, not from the stored value, in which "&amp;#65;" and a real reference
  // could look alike.
  return decode_entities(raw.substr(from + 1, to - from - 1));
}

// Attributes whose source has no quoted value keep what they have.
void decode_tree_char_references(Node& root) {
  walk_preorder(root, [](Node& node, std::size_t) {
    Node* n = &node;
    if (n->is_element()) {
      for (Attr& a : n->attrs) {
        if (!has_char_reference(a)) continue;
        if (std::optional<std::string> v = decoded_source_value(a)) {
          a.value = std::move(*v);
          a.dirty = true;
        }
      }
    }
    return n->is_element() || n->kind == NodeKind::document;
  });
}

}  // namespace prep_detail

using namespace prep_detail;

// Shared by rule bodies and style attributes. Unusable declarations are dropped one by one, and
// the rest of the block still counts.
std::vector<CssDeclaration> parse_css_declarations(std::string_view block) {
  std::vector<CssDeclaration> out;
  const std::string s = strip_css_comments(block);
  std::size_t i = 0;
  while (i < s.size()) {
    // One declaration: up to a ';' outside quotes and parentheses.
    std::size_t j = i;
    int parens = 0;
    char quote = 0;
    for (; j < s.size(); ++j) {
      const char ch = s[j];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '(') {
        ++parens;
      } else if (ch == ')') {
        // A stray ')' must not push the count below zero, or the following semicolons would no
        // longer separate declarations.
        if (parens > 0) --parens;
      } else if (ch == ';' && parens == 0) {
        // Inside parentheses a semicolon belongs to the value, as in
        // url(data:image/png;base64,AA).
        break;
      }
    }
    const std::string_view piece = std::string_view(s).substr(i, j - i);
    // Without a closing semicolon j is the text size, so i lands one past it and the loop ends.
    i = j + 1;
    // The first colon splits name and value; later ones, as in a URL, stay in the value.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    CssDeclaration d;
    d.name = trim_lower(piece.substr(0, colon));
    std::string value = trim_whitespace(piece.substr(colon + 1));
    const std::size_t bang = value.rfind('!');
    // The part after the last '!' is trimmed and lowercased, so "red ! Important" gives "red" with
    // the flag set.
    if (bang != std::string::npos && trim_lower(std::string_view(value).substr(bang + 1)) == "important") {
      d.important = true;
      value = trim_whitespace(std::string_view(value).substr(0, bang));
    }
    d.value = std::move(value);
    // Runs after the flag is cut off, so "fill: !important" is dropped as having no value.
    if (d.name.empty() || d.value.empty()) continue;
    // Names with other characters, such as "*zoom", are dropped; otherwise they would become
    // attribute names in set_attribute.
    bool name_ok = true;
    for (char ch : d.name)
      if (!ident_char(ch)) name_ok = false;
    if (name_ok) out.push_back(std::move(d));
  }
  return out;
}

// Declarations are looked for among the direct children of `root`, so the document node has to be
// passed, not the svg element.
EntityTable doctype_entities(const Node& root) {
  EntityTable out;
  for (const Node& d : root.children)
    if (d.kind == NodeKind::decl) read_entity_declarations(d.text, kXmlEntityRules, out);
  return out;
}

// The cap matters because entities may refer to each other: ten levels of ten references each
// would otherwise grow to 10^10 copies.
std::string expand_entities(std::string_view text, const EntityTable& entities) {
  std::string out;
  // Past the cap the text is cut, not refused: drawing shows what it can.
  expand_entity_references(text, entities, kXmlEntityRules, kMaxExpandedBytes, out);
  return out;
}

// Tells whether prepare_render_tree would have work to do, so the tree need not be copied
// otherwise. Its tests mirror the passes there: entity declarations, character references and CSS
// style elements. A style attribute alone does not count.
bool needs_render_prep(const Node& root) {
  bool found = false;
  for (const Node& d : root.children)
    if (d.kind == NodeKind::decl && d.text.find("<!ENTITY") != std::string::npos) return true;
  walk_preorder(root, [&](const Node& n, std::size_t) {
    // Returning false only keeps the walk from descending; the remaining siblings still come by
    // and leave here at once.
    if (found) return false;
    if (is_css_style_element(n)) found = true;
    for (const Attr& a : n.attrs)
      if (has_char_reference(a)) found = true;
    return n.is_element() || n.kind == NodeKind::document;
  });
  return found;
}

// Works on a copy and leaves the source tree as it was. The order of the passes matters, as each
// builds on the result of the one before.
Node prepare_render_tree(const Node& root) {
  Node copy = root;
  // Has to run before the other passes, which mark the attributes they change as dirty;
  // has_char_reference passes over those.
  decode_tree_char_references(copy);
  const auto entities = doctype_entities(root);
  if (!entities.empty()) expand_tree_entities(copy, entities);
  std::vector<Rule> rules;
  // Sheets are collected after expansion, so entities inside style text are already replaced and
  // style elements brought in by an entity are found.
  walk_preorder(static_cast<const Node&>(copy), [&](const Node& n, std::size_t) {
    if (is_css_style_element(n)) parse_sheet(style_element_text(n), rules);
    return n.is_element() || n.kind == NodeKind::document;
  });
  // Without any rule the cascade is skipped, and style attributes stay on their elements.
  if (!rules.empty()) apply_cascade(copy, rules);
  return copy;
}

// Bounds of the drawn shapes and images (their geometry, in the root's user
// units); content of defs and of elements drawn only by reference is left out.
Rect content_extent(const Node& svg) {
  // Remains a default Rect when nothing below the root has geometry.
  Rect out;
  // The map into the root's user units at each depth (the root's own
  // transform left out).
  std::vector<Mat3> at_depth{Mat3{}};
  walk_preorder(svg, [&](const Node& n, std::size_t depth) {
    if (depth == 0) return true;
    if (!n.is_element() || is_non_rendering(n)) return false;
    // Cuts off entries left from a deeper branch; the entry one level up is the parent's map, as
    // every visited ancestor has stored its own.
    at_depth.resize(depth + 1);
    const Mat3& m = at_depth[depth] = mat_mul(at_depth[depth - 1], node_transform(n));
    if (is_basic_shape(n.tag) || n.tag == ElementKind::image) {
      const PathData pd = shape_path_data(n);
      const Rect local = path_bbox(pd);
      if (!local.empty()) {
        // The four corners are mapped because a rotated box is no longer axis-aligned. The result
        // may exceed the shape: a circle of radius 5 turned by 45 degrees gets a box about 14.14
        // wide instead of 10.
        const Point corners[4] = {{local.xmin, local.ymin}, {local.xmax, local.ymin}, {local.xmax, local.ymax},
                                  {local.xmin, local.ymax}};
        for (const Point& p : corners) out.add_point(map_point(m, p));
      }
    }
    return true;
  });
  return out;
}

}  // namespace svgscene
