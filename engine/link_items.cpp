#include "engine/link_items.h"

#include <charconv>

#include "canvas/export/markup_scan.h"
#include "engine/norv_xml_scan.h"

namespace engine {

namespace {

// A width or height: the whole text (blanks around it aside) as a decimal
// number, truncated toward zero. A unit suffix, anything not finite and
// anything beyond a 64-bit integer lists as 0.
std::int64_t whole_integer(std::string_view text) {
  while (!text.empty() && svgexport::is_markup_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && svgexport::is_markup_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(v > -kLimit && v < kLimit)) return 0;
  return static_cast<std::int64_t>(v);
}

}  // namespace

NorvLinkItem imageItemFromAttributes(const std::map<std::string, std::string>& attrs) {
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
  item.name = name ? *name : "image";
  if (const std::string* v = get("width")) item.w = whole_integer(*v);
  if (const std::string* v = get("height")) item.h = whole_integer(*v);
  // The mark counts whatever its value.
  item.preview = get("se:preview-scaled") != nullptr;
  return item;
}

std::vector<NorvLinkItem> linkItemsFromSVG(std::string_view svg) {
  std::vector<NorvLinkItem> out;
  for (const NorvXMLScan::Attributes& attrs : NorvXMLScan::startTags("image", svg))
    out.push_back(imageItemFromAttributes(attrs));
  return out;
}

}  // namespace engine
