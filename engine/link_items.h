#pragma once
// One row of the Links palette: a linked or embedded image of the document,
// read from the attributes of its image element.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct NorvLinkItem {
  std::string id;    // the element's id attribute ("" without one)
  std::string name;  // se:link-name, "image" without one
  bool linked = false;
  std::string link;  // se:link-href: the file it was placed from
  std::string href;  // what the element shows (often a data URI)
  std::string orig;  // se:orig-href, the href without one
  std::int64_t w = 0, h = 0;
  bool preview = false;  // se:preview-scaled: a scaled-down stand-in is shown

  bool operator==(const NorvLinkItem&) const = default;
};

// The row of one image element's attributes (names as written): "name" is
// se:link-name, else "image"; "w" and "h" are the width and height when
// they are wholly numbers, truncated (0 otherwise: "100px" lists as 0).
NorvLinkItem imageItemFromAttributes(const std::map<std::string, std::string>& attrs);

// Every image start tag of SVG text in document order, as rows.
std::vector<NorvLinkItem> linkItemsFromSVG(std::string_view svg);

}  // namespace engine
