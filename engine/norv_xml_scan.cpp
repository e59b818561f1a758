#include "engine/norv_xml_scan.h"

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

// The next start tag named `name` at or after `from`: the position just past
// the name, or npos. `open` is "<" + name.
std::size_t find_start_tag(std::string_view text, std::string_view open, std::size_t from) {
  while (true) {
    const std::size_t at = text.find(open, from);
    if (at == std::string_view::npos) return at;
    const std::size_t after = at + open.size();
    if (after < text.size() && ends_tag_name(text[after])) return after;
    from = at + 1;
  }
}

std::string escape_attribute(std::string_view s) {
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

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return is_blank(c) || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

namespace NorvXMLScan {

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

std::vector<Attributes> startTags(std::string_view name, std::string_view text) {
  std::vector<Attributes> out;
  const std::string open = "<" + std::string(name);
  std::size_t pos = 0;
  while (true) {
    const std::size_t after = find_start_tag(text, open, pos);
    if (after == std::string_view::npos) break;
    const std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) break;
    out.push_back(attributes(text.substr(after, close - after)));
    pos = close + 1;
  }
  return out;
}

std::vector<Block> blocks(std::string_view name, std::string_view text) {
  std::vector<Block> out;
  const std::string open = "<" + std::string(name);
  const std::string end = "</" + std::string(name);
  std::size_t pos = 0;
  while (true) {
    const std::size_t after = find_start_tag(text, open, pos);
    if (after == std::string_view::npos) break;
    const std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) break;
    const std::string_view tag = text.substr(after, close - after);
    Block block{attributes(tag), {}};
    if (!tag.empty() && tag.back() == '/') {
      out.push_back(std::move(block));
      pos = close + 1;
      continue;
    }
    const std::size_t endAt = text.find(end, close + 1);
    if (endAt == std::string_view::npos) break;
    block.inner = std::string(text.substr(close + 1, endAt - close - 1));
    out.push_back(std::move(block));
    const std::size_t endClose = text.find('>', endAt + end.size());
    pos = endClose == std::string_view::npos ? endAt : endClose + 1;
  }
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

std::optional<NorvSymbolDef> buildSymbolDef(const NorvXMLScan::Block& symbol, std::string_view definitions,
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
  def.previewSvg += escape_attribute(viewBox);
  def.previewSvg += "\">";
  def.previewSvg += definitions;
  def.previewSvg += body;
  def.previewSvg += "</svg>";
  if (const auto n = useCounts.find(def.id); n != useCounts.end()) def.uses = n->second;
  return def;
}

std::vector<NorvSymbolDef> listDocumentSymbols(std::string_view svg) {
  std::unordered_map<std::string, std::int64_t> uses;
  for (const auto& attrs : NorvXMLScan::startTags("use", svg)) {
    auto ref = attrs.find("href");
    if (ref == attrs.end()) ref = attrs.find("xlink:href");
    if (ref != attrs.end() && !ref->second.empty() && ref->second.front() == '#') ++uses[ref->second.substr(1)];
  }
  std::string definitions;
  for (const auto& block : NorvXMLScan::blocks("defs", svg)) {
    definitions += "<defs>";
    definitions += block.inner;
    definitions += "</defs>";
  }
  std::vector<NorvSymbolDef> out;
  for (const auto& block : NorvXMLScan::blocks("symbol", svg))
    if (auto def = buildSymbolDef(block, definitions, uses)) out.push_back(std::move(*def));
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
