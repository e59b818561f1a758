#include "scene/core/doctype_entities.h"

#include <algorithm>
#include <unordered_map>

namespace svgscene {
namespace {

bool doctype_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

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
  if (!subset) {
    result.text = std::string(text);
    return result;
  }

  const std::string_view decl = text.substr(start, end - start);
  std::unordered_map<std::string_view, std::string_view> entities;
  constexpr std::string_view kEntity = "<!ENTITY";
  for (std::size_t at = decl.find(kEntity); at != std::string_view::npos; at = decl.find(kEntity, at + 1)) {
    std::size_t p = at + kEntity.size();
    while (p < decl.size() && doctype_space(decl[p])) ++p;
    const std::size_t name_start = p;
    while (p < decl.size() && !doctype_space(decl[p])) ++p;
    const std::string_view name = decl.substr(name_start, p - name_start);
    while (p < decl.size() && doctype_space(decl[p])) ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) continue;
    const char quote = decl[p];
    const std::size_t value_start = p + 1;
    std::size_t value_end = decl.find(quote, value_start);
    if (value_end == std::string_view::npos) value_end = decl.size();
    entities[name] = decl.substr(value_start, value_end - value_start);
  }

  std::string rebuilt;
  rebuilt.reserve(text.size() - decl.size());
  rebuilt.append(text.substr(0, start));
  rebuilt.append(text.substr(end));
  result.doctype_removed = true;
  if (entities.empty()) {
    result.text = std::move(rebuilt);
    return result;
  }

  const std::size_t limit = rebuilt.size() + max_growth;
  const std::string_view src = rebuilt;
  std::string out;
  out.reserve(rebuilt.size());
  std::size_t copied = 0;  // src bytes before this are in `out`
  for (std::size_t amp = src.find('&'); amp != std::string_view::npos; amp = src.find('&', amp + 1)) {
    const std::size_t window = std::min<std::size_t>(40, src.size() - amp - 1);
    const std::size_t semi = src.substr(amp + 1, window).find(';');
    if (semi == std::string_view::npos) continue;
    const auto it = entities.find(src.substr(amp + 1, semi));
    if (it == entities.end()) continue;
    out.append(src.substr(copied, amp - copied));
    if (out.size() + it->second.size() > limit) {
      result = DoctypeExpansion{};
      result.text = std::string(text);
      result.limit_reached = true;
      return result;
    }
    out.append(it->second);
    ++result.entities_expanded;
    copied = amp + semi + 2;
    amp = copied - 1;
  }
  out.append(src.substr(copied));
  if (out.size() > limit) {
    result = DoctypeExpansion{};
    result.text = std::string(text);
    result.limit_reached = true;
    return result;
  }
  result.text = std::move(out);
  return result;
}

}  // namespace svgscene
