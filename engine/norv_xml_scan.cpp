#include "engine/norv_xml_scan.h"

#include <algorithm>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/core/vocabulary.h"

namespace engine {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name may start with a letter, "_" or ":"; any byte of a multi-byte
// character counts as a letter.
constexpr bool starts_name(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

constexpr bool ends_name(char c) { return c == '=' || is_blank(c) || c == '/' || c == '>'; }

constexpr bool ends_tag_name(char c) { return is_blank(c) || c == '>' || c == '/'; }

struct Entity {
  std::string_view text;
  char decoded;
};
constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};

// The first occurrence of `needle` (two characters or more) at or after
// `from`, or npos. Markup has a "<" every few dozen bytes, so searching for
// the "<" alone stops far too often; this tests the first two characters of
// sixteen positions at once and compares the rest only where both match.
std::size_t find_markup(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t n = text.size(), m = needle.size();
  if (m < 2) return text.find(needle, from);
  const char* d = text.data();
  const char c0 = needle[0], c1 = needle[1];
  const auto rest_matches = [&](std::size_t at) {
    return at + m <= n && std::memcmp(d + at + 2, needle.data() + 2, m - 2) == 0;
  };
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(c0), second = _mm_set1_epi8(c1);
  for (; i + 17 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second))));
    while (mask) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (rest_matches(at)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + 1 < n; ++i)
    if (d[i] == c0 && d[i + 1] == c1 && rest_matches(i)) return i;
  return std::string_view::npos;
}

// The next start tag named `name` at or after `from`: the position just past
// the name, or npos. `open` is "<" + name.
std::size_t find_start_tag(std::string_view text, std::string_view open, std::size_t from) {
  while (true) {
    const std::size_t at = find_markup(text, open, from);
    if (at == std::string_view::npos) return at;
    const std::size_t after = at + open.size();
    if (after < text.size() && ends_tag_name(text[after])) return after;
    from = at + 1;
  }
}

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return is_blank(c) || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

namespace NorvXMLScan {

std::string escapeAttribute(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}


// One pass: the five entities cannot overlap one another (each starts with
// "&", and none holds one), and a decoded character is never "&", so this
// matches replacing them one after the other with "&amp;" last.
std::string decodeEntities(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (amp != std::string_view::npos) {
    out.append(text.substr(from, amp - from));
    std::size_t next = amp + 1;
    char decoded = '&';
    for (const Entity& e : kEntities)
      if (text.substr(amp, e.text.size()) == e.text) {
        decoded = e.decoded;
        next = amp + e.text.size();
        break;
      }
    out += decoded;
    from = next;
    amp = text.find('&', from);
  }
  out.append(text.substr(from));
  return out;
}

Attributes attributes(std::string_view t) {
  Attributes out;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && !starts_name(t[i])) ++i;
    if (i >= n) break;
    const std::size_t nameStart = i;
    while (i < n && !ends_name(t[i])) ++i;
    const std::string_view name = t.substr(nameStart, i - nameStart);
    while (i < n && is_blank(t[i])) ++i;
    if (i >= n || t[i] != '=') continue;  // a bare attribute: dropped
    ++i;
    while (i < n && is_blank(t[i])) ++i;
    if (i >= n) break;
    const char quote = t[i];
    if (quote != '"' && quote != '\'') continue;  // unquoted: dropped, scan on from here
    const std::size_t valueStart = i + 1;
    std::size_t close = t.find(quote, valueStart);
    if (close == std::string_view::npos) close = n;
    out.insert_or_assign(std::string(name), decodeEntities(t.substr(valueStart, close - valueStart)));
    i = close + 1;
  }
  return out;
}

}  // namespace NorvXMLScan

namespace {

using NorvXMLScan::Attributes;
using NorvXMLScan::Block;

// One scan of the text for the elements of one name, as start tags or as
// blocks. A scan takes the matches of its name in document order, each one
// only when it lies at or after where the scan goes on (`next`); after a
// match it says where it goes on, or that it is over. Several scans can so
// share one walk over the text and still each see exactly what it would
// have seen alone.
struct Scan {
  std::string open;  // "<" + name
  std::string end;   // "</" + name, for blocks
  bool asBlocks = false;
  std::size_t next = 0;
  bool over = false;
  std::function<void(Attributes&&)> onTag;  // for start tags
  std::vector<Block>* blocks = nullptr;

  Scan(std::string_view name, bool blocksOfIt) : open("<" + std::string(name)), asBlocks(blocksOfIt) {
    if (asBlocks) end = "</" + std::string(name);
  }

  // A start tag of the name ends just before `after`.
  void take(std::string_view text, std::size_t after) {
    const std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) {
      over = true;
      return;
    }
    const std::string_view tag = text.substr(after, close - after);
    if (!asBlocks) {
      onTag(NorvXMLScan::attributes(tag));
      next = close + 1;
      return;
    }
    Block block{NorvXMLScan::attributes(tag), {}};
    if (!tag.empty() && tag.back() == '/') {
      blocks->push_back(std::move(block));
      next = close + 1;
      return;
    }
    const std::size_t endAt = find_markup(text, end, close + 1);
    if (endAt == std::string_view::npos) {
      over = true;  // this block and the rest are dropped
      return;
    }
    block.inner = std::string(text.substr(close + 1, endAt - close - 1));
    blocks->push_back(std::move(block));
    const std::size_t endClose = text.find('>', endAt + end.size());
    next = endClose == std::string_view::npos ? endAt : endClose + 1;
  }

  // Runs the scan alone to the end of the text.
  void run(std::string_view text) {
    while (!over) {
      const std::size_t after = find_start_tag(text, open, next);
      if (after == std::string_view::npos) return;
      take(text, after);
    }
  }
};

// Runs the scans (names of two characters or more, distinct second
// characters after the "<") in one walk over the text.
void run_together(std::string_view text, std::vector<Scan*> scans) {
  const std::size_t n = text.size();
  const char* d = text.data();
  const auto at_candidate = [&](std::size_t at) {
    for (Scan* s : scans) {
      if (s->over || at < s->next || d[at + 1] != s->open[1]) continue;
      const std::size_t after = at + s->open.size();
      if (after >= n || !ends_tag_name(d[after])) continue;
      if (text.compare(at, s->open.size(), s->open) != 0) continue;
      s->take(text, after);
    }
  };
  const auto all_over = [&] {
    for (const Scan* s : scans)
      if (!s->over) return false;
    return true;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  __m128i seconds[3];
  const std::size_t kinds = std::min<std::size_t>(scans.size(), 3);
  for (std::size_t k = 0; k < kinds; ++k) seconds[k] = _mm_set1_epi8(scans[k]->open[1]);
  if (scans.size() <= 3) {
    for (; i + 17 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
      __m128i second = _mm_cmpeq_epi8(y, seconds[0]);
      for (std::size_t k = 1; k < kinds; ++k) second = _mm_or_si128(second, _mm_cmpeq_epi8(y, seconds[k]));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, lt), second)));
      while (mask) {
        at_candidate(i + static_cast<std::size_t>(__builtin_ctz(mask)));
        mask &= mask - 1;
      }
      if (all_over()) return;
    }
  }
#endif
  for (; i + 1 < n; ++i)
    if (d[i] == '<') at_candidate(i);
}

}  // namespace

namespace NorvXMLScan {

std::vector<Attributes> startTags(std::string_view name, std::string_view text) {
  std::vector<Attributes> out;
  Scan scan(name, false);
  scan.onTag = [&out](Attributes&& attrs) { out.push_back(std::move(attrs)); };
  scan.run(text);
  return out;
}

std::vector<Block> blocks(std::string_view name, std::string_view text) {
  std::vector<Block> out;
  Scan scan(name, true);
  scan.blocks = &out;
  scan.run(text);
  return out;
}

}  // namespace NorvXMLScan

std::optional<std::string> documentTitle(std::string_view fragment) {
  const std::size_t at = fragment.find("<title");
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t close = fragment.find('>', at + 6);
  if (close == std::string_view::npos) return std::nullopt;
  const std::size_t end = fragment.find("</title>", close + 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view text = trim(fragment.substr(close + 1, end - close - 1));
  if (text.empty()) return std::nullopt;
  return NorvXMLScan::decodeEntities(text);
}

std::string removeFirstElement(std::string_view name, std::string_view fragment) {
  const std::string open = "<" + std::string(name);
  const std::size_t at = fragment.find(open);
  if (at == std::string_view::npos) return std::string(fragment);
  const std::size_t close = fragment.find('>', at + open.size());
  if (close == std::string_view::npos) return std::string(fragment);
  std::size_t cutEnd;
  if (fragment[close - 1] == '/') {
    cutEnd = close + 1;
  } else {
    const std::string end = "</" + std::string(name);
    const std::size_t endAt = fragment.find(end, close + 1);
    if (endAt == std::string_view::npos) return std::string(fragment);
    const std::size_t endClose = fragment.find('>', endAt + end.size());
    if (endClose == std::string_view::npos) return std::string(fragment);
    cutEnd = endClose + 1;
  }
  std::string out(fragment.substr(0, at));
  out.append(fragment.substr(cutEnd));
  return out;
}

std::optional<NorvSymbolDef> symbolDefFromBlock(const NorvXMLScan::Block& symbol, std::string_view definitions,
                                            const std::unordered_map<std::string, std::int64_t>& useCounts) {
  const auto id = symbol.attrs.find("id");
  if (id == symbol.attrs.end() || id->second.empty()) return std::nullopt;
  const auto box = symbol.attrs.find("viewBox");
  const std::string viewBox = box != symbol.attrs.end() ? box->second : "0 0 100 100";
  NorvSymbolDef def;
  def.id = id->second;
  def.name = documentTitle(symbol.inner).value_or(def.id);
  const std::string body = removeFirstElement("title", symbol.inner);
  // The view box was decoded from the attribute: written back escaped, so a
  // quote in it cannot end the attribute early.
  def.previewSvg.reserve(definitions.size() + body.size() + 160);
  def.previewSvg += "<svg";
  def.previewSvg += " xmlns=\"";
  def.previewSvg += svgscene::kSvgNamespace;
  def.previewSvg += "\" xmlns:xlink=\"";
  def.previewSvg += svgscene::kXlinkNamespace;
  def.previewSvg += '"';
  def.previewSvg += " viewBox=\"";
  def.previewSvg += NorvXMLScan::escapeAttribute(viewBox);
  def.previewSvg += "\">";
  def.previewSvg += definitions;
  def.previewSvg += body;
  def.previewSvg += "</svg>";
  if (const auto n = useCounts.find(def.id); n != useCounts.end()) def.uses = n->second;
  return def;
}

std::vector<NorvSymbolDef> listDocumentSymbols(std::string_view svg) {
  // The use references, the defs blocks and the symbol blocks: three scans
  // of the document, made in one walk over it (a 20 MB drawing is read from
  // memory once instead of three times).
  std::unordered_map<std::string, std::int64_t> counts;
  std::vector<Block> defsBlocks, symbolBlocks;
  Scan uses("use", false), defs("defs", true), symbols("symbol", true);
  uses.onTag = [&counts](Attributes&& attrs) {
    auto ref = attrs.find("href");
    if (ref == attrs.end()) ref = attrs.find("xlink:href");
    if (ref != attrs.end() && !ref->second.empty() && ref->second.front() == '#') ++counts[ref->second.substr(1)];
  };
  defs.blocks = &defsBlocks;
  symbols.blocks = &symbolBlocks;
  run_together(svg, {&uses, &defs, &symbols});

  std::string definitions;
  for (const auto& block : defsBlocks) {
    definitions += "<defs>";
    definitions += block.inner;
    definitions += "</defs>";
  }
  std::vector<NorvSymbolDef> out;
  for (const auto& block : symbolBlocks)
    if (auto def = symbolDefFromBlock(block, definitions, counts)) out.push_back(std::move(*def));
  return out;
}

std::string librarySymbolId(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto u = static_cast<unsigned char>(name[i]);
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    out += keep ? static_cast<char>(u) : '_';
    // One "_" per character: skip the continuation bytes of a multi-byte one.
    ++i;
    if (u >= 0x80)
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
  }
  if (out.empty()) out = "glyph";
  return "norv_libsym_" + out;
}

}  // namespace engine
