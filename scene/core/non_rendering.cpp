/*
 * Sorts elements into those that draw where they stand and those that do not, first by kind. Only
 * kind `other` needs its name: the local part is lower-cased and looked up in a table sorted at
 * compile time. Nothing is kept between calls.
 */
#include "scene/core/non_rendering.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace svgscene {

namespace {

// Sorted for binary search: local names (lower-cased) of elements of kind
// `other` that never draw where they stand.
constexpr std::array<std::string_view, 23> kNonRenderingOther = {
    "desc",           "flowroot",     "font-face",   "font-face-src", "font-face-uri",   "format",
    "guide",          "marker",       "mask",        "metadata",      "namedview",       "operatorscript",
    "passcriteria",   "perspective",  "rdf",         "script",        "style",           "svgtestcase",
    "symbol",         "testdescription", "title",    "type",          "work",
};
// Binary search misses names in an unsorted table. An array size above the number of names also
// fails here, since the empty views at the end break the order.
static_assert(std::is_sorted(kNonRenderingOther.begin(), kNonRenderingOther.end()));

}  // namespace

bool is_non_rendering(const Node& element) {
  switch (element.tag) {
    case ElementKind::defs:
    case ElementKind::linearGradient:
    case ElementKind::radialGradient:
    case ElementKind::stop:
    case ElementKind::pattern:
    case ElementKind::clipPath:
    case ElementKind::filter:
    case ElementKind::filter_primitive:
    case ElementKind::meshgradient:
    case ElementKind::meshrow:
    case ElementKind::meshpatch:
      return true;
    case ElementKind::other: {
      std::string name(local_name(element.name));
      // Only ASCII letters change, whatever the locale: "flowRoot" is looked up as "flowroot".
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return std::binary_search(kNonRenderingOther.begin(), kNonRenderingOther.end(), std::string_view(name));
    }
    default:
      return false;
  }
}

}  // namespace svgscene
