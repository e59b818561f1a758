/*
 * Reads entity declarations out of a DOCTYPE and replaces references to them, with one scanner
 * that serves both rule sets. expand_doctype_entities finds the end of the declaration, fills an
 * EntityTable from it, cuts it out and sends the remaining text through expand_at_depth, which
 * calls itself for replacement texts when the rules allow nesting. The output string and the byte
 * limit are handed down through all levels, so the limit covers the total and not a single value.
 * When it is reached, false passes up through the levels and the output is incomplete.
 */
#include "scene/core/doctype_entities.h"

#include <algorithm>

namespace svgscene {
namespace {

bool doctype_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool entity_name_start(char ch) {
  const auto u = static_cast<unsigned char>(ch);
  // Bytes from 0x80 up are accepted without decoding, so names in multi-byte UTF-8 work. The cast
  // is needed because plain char may be signed, and such bytes would then compare as negative.
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == ':' || u >= 0x80;
}

bool entity_name_char(char ch) {
  return entity_name_start(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
}

// The name of a reference starting at text[amp] == '&', and the offset after
// its ";"; false when there is no reference there under the rules.
bool reference_at(std::string_view text, std::size_t amp, const EntityRules& rules, std::string_view& name,
                  std::size_t& after) {
  if (rules.max_reference_bytes > 0) {
    // The window keeps the search for ";" short. For "&a;" at amp 0, semi is 1, the name is "a"
    // and after is 3. The name may hold blanks or be empty here, since the table lookup decides
    // whether it counts.
    const std::size_t window = std::min<std::size_t>(rules.max_reference_bytes, text.size() - amp - 1);
    const std::size_t semi = text.substr(amp + 1, window).find(';');
    if (semi == std::string_view::npos) return false;
    name = text.substr(amp + 1, semi);
    after = amp + semi + 2;
    return true;
  }
  std::size_t j = amp + 1;
  while (j < text.size() && entity_name_char(text[j])) ++j;
  if (j >= text.size() || text[j] != ';' || j == amp + 1 || !entity_name_start(text[amp + 1])) return false;
  name = text.substr(amp + 1, j - amp - 1);
  after = j + 1;
  return true;
}

bool expand_at_depth(std::string_view text, const EntityTable& table, const EntityRules& rules, std::size_t max_bytes,
                     int depth, std::string& out, std::uint32_t* expanded) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    const std::size_t stop = amp == std::string_view::npos ? text.size() : amp;
    // The remaining room is an unsigned subtraction, so out must not be longer than max_bytes on
    // entry. Each append below is checked first, which keeps this true for nested calls as well.
    if (out.size() + (stop - i) > max_bytes) {
      out.append(text.substr(i, max_bytes - out.size()));
      return false;
    }
    out.append(text.substr(i, stop - i));
    if (amp == std::string_view::npos) break;
    std::string_view name;
    std::size_t after = 0;
    const std::string* value = reference_at(text, amp, rules, name, after) ? table.find(name) : nullptr;
    // Too deep a nesting leaves the reference as written.
    if (!value || (rules.max_depth > 0 && depth >= rules.max_depth)) {
      // Only the "&" is copied and scanning goes on right behind it, so "&amp;" comes out as
      // written unless "amp" is declared. It also keeps later references alive: in "&x &a;" the
      // flat rules first try the name "x &a", fail, and then still find "&a;".
      if (out.size() + 1 > max_bytes) return false;
      out.push_back('&');
      i = amp + 1;
      continue;
    }
    if (expanded) ++*expanded;
    // With max_depth 0 the value goes in unscanned. Otherwise the depth limit is what ends
    // self-reference: with a limit of 8 and an entity a whose value is "&a;", eight replacements
    // are counted and the ninth reference stays as text.
    if (rules.max_depth == 0) {
      if (out.size() + value->size() > max_bytes) {
        out.append(*value, 0, max_bytes - out.size());
        return false;
      }
      out.append(*value);
    } else if (!expand_at_depth(*value, table, rules, max_bytes, depth + 1, out, expanded)) {
      return false;
    }
    i = after;
  }
  return true;
}

}  // namespace

// The index stores positions and not pointers, because entries_ may move its elements when it
// grows. For the same reason a pointer from find should not be kept across a later declare.
// Replacing a value leaves the entry in its first place.
void EntityTable::declare(std::string name, std::string value, bool first_binds) {
  auto it = index_.find(name);
  if (it != index_.end()) {
    if (!first_binds) entries_[it->second].second = std::move(value);
    return;
  }
  index_.emplace(name, entries_.size());
  entries_.emplace_back(std::move(name), std::move(value));
}

const std::string* EntityTable::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void read_entity_declarations(std::string_view decl, const EntityRules& rules, EntityTable& table) {
  constexpr std::string_view kEntity = "<!ENTITY";
  for (std::size_t at = decl.find(kEntity); at != std::string_view::npos; at = decl.find(kEntity, at + 1)) {
    std::size_t p = at + kEntity.size();
    while (p < decl.size() && doctype_space(decl[p])) ++p;
    const std::size_t name_start = p;
    while (p < decl.size() && !doctype_space(decl[p])) ++p;
    const std::string_view name = decl.substr(name_start, p - name_start);
    while (p < decl.size() && doctype_space(decl[p])) ++p;
    // A parameter entity ("%" before the name) or an external one has no
    // quoted value in this place.
    if (name.empty() || name == "%" || p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) continue;
    const char quote = decl[p];
    const std::size_t value_start = p + 1;
    // The value ends only at the quote character that opened it, so a value in double quotes may
    // contain single ones and the other way round.
    std::size_t value_end = decl.find(quote, value_start);
    if (value_end == std::string_view::npos) value_end = decl.size();
    table.declare(std::string(name), std::string(decl.substr(value_start, value_end - value_start)),
                  rules.first_declaration_binds);
  }
}

bool expand_entity_references(std::string_view text, const EntityTable& table, const EntityRules& rules,
                              std::size_t max_bytes, std::string& out, std::uint32_t* expanded) {
  return expand_at_depth(text, table, rules, max_bytes, 0, out, expanded);
}

DoctypeExpansion expand_doctype_entities(std::string_view text, std::size_t max_growth) {
  DoctypeExpansion result;
  constexpr std::string_view kDoctype = "<!DOCTYPE";
  const std::size_t start = text.find(kDoctype);
  if (start == std::string_view::npos || start + kDoctype.size() >= text.size()) {
    result.text = std::string(text);
    return result;
  }
  // The declaration ends at the first '>' outside the internal subset's
  // brackets, or runs to the end of the text when it is never closed.
  std::size_t end = text.size();
  int depth = 0;
  bool subset = false;
  // Brackets are counted so that a ">" ending an inner declaration is passed over. In `<!DOCTYPE
  // svg [<!ENTITY a "1">]><svg/>` the first ">" is met at depth 1 and the one after "]" at depth
  // 0, which sets end. A stray "]" must not take the depth below 0, or no later ">" would match.
  for (std::size_t i = start + kDoctype.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      ++depth;
      subset = true;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      end = i + 1;
      break;
    }
  }
  // Without a "[" there can be no internal declarations, so the text goes back whole with its
  // DOCTYPE still in it.
  if (!subset) {
    result.text = std::string(text);
    return result;
  }

  const std::string_view decl = text.substr(start, end - start);
  EntityTable entities;
  read_entity_declarations(decl, kFlatEntityRules, entities);

  // The table owns copies of the names and values, so it does not depend on the declaration being
  // cut out here. Text before the DOCTYPE is kept, and references in it are expanded too.
  std::string rebuilt;
  rebuilt.reserve(text.size() - decl.size());
  rebuilt.append(text.substr(0, start));
  rebuilt.append(text.substr(end));
  result.doctype_removed = true;
  if (entities.empty()) {
    result.text = std::move(rebuilt);
    return result;
  }

  std::string out;
  out.reserve(rebuilt.size());
  // The limit is measured from the text without its DOCTYPE: with 1000 bytes left and a max_growth
  // of 500, the output may reach 1500 bytes.
  if (!expand_entity_references(rebuilt, entities, kFlatEntityRules, rebuilt.size() + max_growth, out,
                                &result.entities_expanded)) {
    // The whole result is reset because doctype_removed is already set and some replacements may
    // have been counted, neither of which fits the unchanged text returned here.
    result = DoctypeExpansion{};
    result.text = std::string(text);
    result.limit_reached = true;
    return result;
  }
  result.text = std::move(out);
  return result;
}

}  // namespace svgscene
