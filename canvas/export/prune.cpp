/*
 * Removes unwanted markup by text edits alone. One scan lists the elements in start-tag order with
 * the byte ranges of their tags; a second loop judges each element by itself and queues edits
 * against the original text. The edits are applied together at the end, so the recorded offsets
 * hold until then. Content of a removed element stays in the text, and its child elements are
 * judged by their own entries in the list.
 */
#include "canvas/export/prune.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "canvas/export/markup_scan.h"

namespace svgexport {
namespace {

// Sorted by byte value for binary search.
constexpr std::array<std::string_view, 80> kPruneAllowed = {
    "a",            "annotation",     "annotation-xml", "circle",        "clipPath",       "defs",
    "desc",         "ellipse",        "feBlend",        "feColorMatrix", "feComponentTransfer",
    "feComposite",  "feDropShadow",   "feFlood",        "feFuncA",       "feFuncB",        "feFuncG",
    "feFuncR",      "feGaussianBlur", "feMerge",        "feMergeNode",   "feOffset",       "filter",
    "foreignObject", "g",             "image",          "line",          "linearGradient", "maction",
    "marker",       "mask",           "math",           "menclose",      "merror",         "meshgradient",
    "meshpatch",    "meshrow",        "metadata",       "mfrac",         "mi",             "mmultiscripts",
    "mn",           "mo",             "mover",          "mpadded",       "mphantom",       "mprescripts",
    "mroot",        "mrow",           "mspace",         "msqrt",         "mstyle",         "msub",
    "msubsup",      "msup",           "mtable",         "mtd",           "mtext",          "mtr",
    "munder",       "munderover",     "none",           "path",          "pattern",        "polygon",
    "polyline",     "radialGradient", "rect",           "se:title",      "semantics",      "stop",
    "style",        "svg",            "switch",         "symbol",        "text",           "textPath",
    "title",        "tspan",          "use",
};

// Only these attributes are tested for url() values.
constexpr std::array<std::string_view, 8> kPruneRefAttrs = {
    "clip-path", "fill", "filter", "marker-end", "marker-mid", "marker-start", "mask", "stroke",
};

// Binary search needs sorted tables, so an entry put in the wrong place stops the build. The order
// is by byte, with capitals before small letters.
static_assert(std::is_sorted(kPruneAllowed.begin(), kPruneAllowed.end()));
static_assert(std::is_sorted(kPruneRefAttrs.begin(), kPruneRefAttrs.end()));

bool prune_sorted_has(const auto& table, std::string_view name) {
  const auto it = std::lower_bound(table.begin(), table.end(), name);
  // lower_bound gives the first entry not less than the name, which can be the table's end or a
  // different, greater name; both have to be ruled out.
  return it != table.end() && *it == name;
}

// A start tag with where its element ends (`end` is the start tag's end).
struct ScannedElement : ScannedTag {
  // Offsets of the end tag's "</" and of the place after its ">"; both stay 0 until a matching end
  // tag is found.
  std::size_t close_start = 0;
  std::size_t close_end = 0;
  // Cleared only for elements still open when the scan stops.
  bool closed = true;
};

// Pairs start and end tags with a stack of open elements. Self-closing elements are listed but
// never put on it.
std::vector<ScannedElement> scan_elements(std::string_view text) {
  std::vector<ScannedElement> elements;
  std::vector<std::size_t> open;  // indexes into `elements`
  const std::size_t n = text.size();
  std::size_t p = 0;
  while (p < n) {
    const std::size_t lt = text.find('<', p);
    if (lt == std::string_view::npos) break;
    p = lt;
    const std::string_view rest = text.substr(p);
    std::size_t next = std::string_view::npos;
    if (const auto skipped = skip_non_tag(text, p)) {
      next = *skipped;
    } else if (rest.starts_with("</")) {
      std::size_t name_end = p + 2;
      while (name_end < n && !is_markup_space(text[name_end]) && text[name_end] != '>') ++name_end;
      const std::string_view name = text.substr(p + 2, name_end - p - 2);
      const std::size_t gt = text.find('>', name_end);
      next = gt == std::string_view::npos ? n : gt + 1;
      // The search runs from the innermost open element outwards, and an end tag that matches none
      // is ignored. The resize also drops elements opened inside the match: in "<a><b></a>" the
      // end tag closes a, and b leaves the stack with close_end still 0.
      for (std::size_t k = open.size(); k-- > 0;) {
        if (elements[open[k]].name != name) continue;
        elements[open[k]].close_start = p;
        elements[open[k]].close_end = next;
        open.resize(k);
        break;
      }
    } else {
      ScannedElement el;
      // A start tag that cannot be scanned ends the walk; the elements found so far are kept, and
      // those still open count as unclosed.
      if (!scan_start_tag(text, p, el)) break;
      next = el.end;
      if (!el.self_closing) open.push_back(elements.size());
      elements.push_back(std::move(el));
    }
    if (next == std::string_view::npos) break;
    p = next;
  }
  for (std::size_t k : open) elements[k].closed = false;
  return elements;
}

// Queues the removal of an element's tags; false when it has no end tag.
bool remove_tags(const ScannedElement& el, std::vector<TextEdit>& edits) {
  if (el.self_closing) {
    edits.push_back({el.start, el.end, {}});
    return true;
  }
  // Both tests are needed: closed is false for an element open to the end, while one dropped from
  // the stack by an outer end tag keeps closed true and shows only by close_end being 0.
  if (!el.closed || el.close_end == 0) return false;
  // Two separate edits leave the content between the tags in place. The end tag is queued before
  // the edits of child elements, so the list is not in text order.
  edits.push_back({el.start, el.end, {}});
  edits.push_back({el.close_start, el.close_end, {}});
  return true;
}

// The address of a url() value, or none when the value does not start with
// "url(" or its closing quote or bracket is missing.
std::optional<std::string_view> url_address(std::string_view v) {
  if (!v.starts_with("url(")) return std::nullopt;
  v.remove_prefix(4);
  // A quoted address ends at its own quote, so url("a)b") gives a)b, and url(#g) gives #g.
  char close = ')';
  if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
    close = v[0];
    v.remove_prefix(1);
  }
  const std::size_t end = v.find(close);
  if (end == std::string_view::npos) return std::nullopt;
  return v.substr(0, end);
}

}  // namespace

PrunedSVG prune_unsupported(std::string_view svg) {
  PrunedSVG out;
  const std::vector<ScannedElement> elements = scan_elements(svg);
  std::vector<TextEdit> edits;
  std::set<std::string> removed_names;
  for (const ScannedElement& el : elements) {
    if (!prune_sorted_has(kPruneAllowed, el.name)) {
      if (remove_tags(el, edits)) {
        ++out.unsupported_removed;
        // The set keeps each name once and in byte order, as removed_elements promises.
        removed_names.insert(el.name);
      } else {
        ++out.unclosed_skipped;
      }
      continue;
    }
    const ScannedAttr* xlink = nullptr;
    const ScannedAttr* plain = nullptr;
    std::vector<const ScannedAttr*> refs;
    for (const ScannedAttr& a : el.attrs) {
      if (a.name == "xlink:href") xlink = &a;
      else if (a.name == "href") plain = &a;
      else if (prune_sorted_has(kPruneRefAttrs, a.name)) refs.push_back(&a);
    }
    // xlink:href takes precedence when both are present. A link is local when it begins with "#";
    // a missing or empty one is not, so a use element without a link is removed too.
    const ScannedAttr* link = xlink ? xlink : plain;
    const bool local = link && !link->value.empty() && link->value[0] == '#';
    if (el.name == "use" && !local) {
      if (remove_tags(el, edits))
        ++out.external_uses_removed;
      else
        ++out.unclosed_skipped;
      // The start tag is already queued for removal, so edits to its attributes would overlap that
      // one.
      continue;
    }
    if (link && !local &&
        (el.name == "textPath" || el.name == "linearGradient" || el.name == "radialGradient" ||
         el.name == "filter" || el.name == "pattern")) {
      // Both spellings go, and each counts, so an element with the two adds 2. Elements not named
      // above, such as image and a, keep their links.
      for (const ScannedAttr* a : {xlink, plain}) {
        if (!a) continue;
        edits.push_back(attribute_removal(svg, *a));
        ++out.external_links_removed;
      }
    }
    for (const ScannedAttr* a : refs) {
      const std::optional<std::string_view> address = url_address(a->value);
      // "red" has no address and "url(#g)" points into the document, so both stay;
      // "url(other.svg#g)" is removed with its whole attribute.
      if (!address || address->empty() || address->front() == '#') continue;
      edits.push_back(attribute_removal(svg, *a));
      ++out.external_refs_removed;
    }
  }
  out.removed_elements.assign(removed_names.begin(), removed_names.end());
  // Read before the list is moved away in the next statement.
  out.changed = !edits.empty();
  out.text = apply_text_edits(svg, std::move(edits));
  return out;
}

}  // namespace svgexport
