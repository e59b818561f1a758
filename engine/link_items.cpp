#include "engine/link_items.h"

#include <charconv>

#include "canvas/export/markup_scan.h"

namespace engine {

namespace {

// The five predefined entities; anything else stays as written.
std::string decode_entities(std::string_view v) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    bool replaced = false;
    if (v[i] == '&')
      for (const auto& [text, ch] : kEntities)
        if (v.substr(i, text.size()) == text) {
          out += ch;
          i += text.size();
          replaced = true;
          break;
        }
    if (!replaced) out += v[i++];
  }
  return out;
}

std::int64_t leading_integer(const std::string& text) {
  double v = 0;
  const char* b = text.data();
  while (b < text.data() + text.size() && svgexport::is_markup_space(*b)) ++b;
  auto r = std::from_chars(b, text.data() + text.size(), v);
  if (r.ec != std::errc() || !(v > -1e15 && v < 1e15)) return 0;
  return static_cast<std::int64_t>(v);
}

}  // namespace

NorvLinkItem linkItemFromImageAttributes(const std::map<std::string, std::string>& attrs) {
  auto get = [&](const char* key) -> const std::string* {
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
  };
  NorvLinkItem item;
  if (const std::string* v = get("id")) item.id = *v;
  if (const std::string* v = get("xlink:href"))
    item.href = *v;
  else if (const std::string* v2 = get("href"))
    item.href = *v2;
  if (const std::string* v = get("se:link-href")) item.link = *v;
  item.linked = !item.link.empty();
  const std::string* orig = get("se:orig-href");
  item.orig = orig ? *orig : item.href;
  const std::string* name = get("se:link-name");
  item.name = name && !name->empty() ? *name : "image";
  if (const std::string* v = get("width")) item.w = leading_integer(*v);
  if (const std::string* v = get("height")) item.h = leading_integer(*v);
  if (const std::string* v = get("se:preview-scaled")) item.preview = *v == "1" || *v == "true";
  return item;
}

std::vector<NorvLinkItem> linkItemsFromSVG(std::string_view svg) {
  std::vector<NorvLinkItem> out;
  constexpr std::string_view kOpen = "<image";
  for (std::size_t p = svg.find(kOpen); p != std::string_view::npos; p = svg.find(kOpen, p + 1)) {
    const std::size_t after = p + kOpen.size();
    if (after >= svg.size() || !svgexport::is_tag_name_end(svg[after])) continue;
    svgexport::ScannedTag tag;
    if (!svgexport::scan_start_tag(svg, p, tag)) break;
    std::map<std::string, std::string> attrs;
    for (const svgexport::ScannedAttr& a : tag.attrs) attrs.emplace(a.name, decode_entities(a.value));
    out.push_back(linkItemFromImageAttributes(attrs));
  }
  return out;
}

}  // namespace engine
