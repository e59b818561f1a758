// Small lookups shared by every operation source of the master model:
// attribute-or-style values, id generators, text results, elements by id,
// area-text partners and selectability.
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/id_allocator.h"
#include "scene/core/text_chars.h"
#include "scene/core/tree_search.h"
#include "util/string_ext.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The attribute wins whenever it is non-empty; otherwise the style text is scanned and the first
// declaration with this exact name answers, even if its value is empty. For "stroke" in
// "stroke-width:2; stroke:red", the match at 0 is dropped because '-' follows it, and the one at
// 16 passes both checks and gives "red".
std::string norv_attr_or_style(const svgscene::Node& element, std::string_view property) {
  const auto& direct = svgscene::get_attr(element, property);
  if (!direct.empty()) return direct;
  // An empty name matches at every position without moving `from` on, so the loop below might
  // never end.
  if (property.empty()) return {};
  const auto& style = svgscene::get_attr(element, "style");
  std::size_t from = 0;
  while (true) {
    const std::size_t at = style.find(property, from);
    if (at == std::string::npos) return {};
    // Moved on before the checks, so each `continue` resumes the search after the rejected match.
    from = at + property.size();
    // The name must start a declaration: at the start, after ';' or a blank.
    if (at > 0 && style[at - 1] != ';' && !is_space_or_tab(style[at - 1])) continue;
    std::size_t p = at + property.size();
    while (p < style.size() && is_space_or_tab(style[p])) ++p;
    if (p >= style.size() || style[p] != ':') continue;
    const std::size_t start = p + 1;
    const std::size_t end = style.find(';', start);
    const std::string_view value(style.data() + start, (end == std::string::npos ? style.size() : end) - start);
    return std::string(svgscene::trim_space_tab(value));
  }
}

svgscene::IdGenerator norv_id_generator(const svgscene::Scene& scene) {
  // Held by shared pointer so that copies of the returned lambda draw from one allocator instead
  // of each repeating the same ids.
  auto ids = std::make_shared<svgscene::IdAllocator>(scene);
  return [ids] { return ids->next(); };
}

std::optional<std::string> norv_text_result(std::string text) {
  if (!kb::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// ---------------------------------------------------------------------------
// Elements by id, area-text partners and selectability
// ---------------------------------------------------------------------------

namespace {

// The two halves of an area text point at each other: the text carries the shape link, the rect
// the text link, each written as '#' plus the other's id.
constexpr std::string_view kAreaShapeAttr = "data-norv-area-shape";
constexpr std::string_view kAreaTextAttr = "data-norv-area-text";

// An element without an id attribute never matches, not even when `id` is empty.
bool has_id(const svgscene::Node& n, std::string_view id) {
  const svgscene::Attr* a = svgscene::find_attr(n, "id");
  return a != nullptr && a->value == id;
}

}  // namespace

const svgscene::Node* norv_element_by_id(const svgscene::Node& start, std::string_view id) {
  return svgscene::find_element_by_name(start, "id", id);  // a scene's root answers from its id index
}

// An unselectable element hides its whole subtree, so an id inside a locked group is not found.
// With `isStart` the start node itself skips that test, which lets a search begin at a locked
// element and still reach its children. The answer is 0 when nothing matches.
std::uint64_t norv_find_selectable_by_id(const svgscene::Node& node, std::string_view id, bool isStart) {
  std::uint64_t found = 0;
  svgscene::search_preorder(node, [&](const svgscene::Node& n, const svgscene::Node*) {
    if (!n.is_element()) return svgscene::Visit::descend;
    const bool exempt = isStart && &n == &node;
    if (!exempt && !norvIsSelectable(n)) return svgscene::Visit::skip_children;
    if (has_id(n, id) && n.nid != 0) {
      found = n.nid;
      return svgscene::Visit::stop;
    }
    return svgscene::Visit::descend;
  });
  return found;
}

// Follows the link and checks it from the other side. A text "t1" linking to "#r1" gets its
// partner only if "r1" is a rect whose text link is empty, "#t1" or "t1"; a rect naming "#t2"
// gives null.
const svgscene::Node* norv_area_partner(const svgscene::Scene& scene, const svgscene::Node& element,
                                        std::string_view linkAttr) {
  const auto& link = svgscene::get_attr(element, linkAttr);
  // A bare "#" is refused here, before it could turn into a search for an empty id.
  if (link.size() < 2 || link[0] != '#') return nullptr;
  const svgscene::Node* partner = norv_element_by_id(scene.root(), std::string_view(link).substr(1));
  if (partner == nullptr) return nullptr;
  const bool shape_link = linkAttr == kAreaShapeAttr;
  if (svgscene::local_name(partner->name) != (shape_link ? "rect" : "text")) return nullptr;
  std::string_view back = svgscene::get_attr(*partner, shape_link ? kAreaTextAttr : kAreaShapeAttr);
  // A partner that names nobody is accepted; one that names someone must
  // name the element we started from.
  if (back.empty()) return partner;
  if (back.front() == '#') back.remove_prefix(1);
  const auto& own_id = svgscene::get_attr(element, "id");
  // The own id must be non-empty, since a back link of just "#" is empty by now and would
  // otherwise equal a missing id.
  return !own_id.empty() && back == own_id ? partner : nullptr;
}

const svgscene::Node* norvAreaPartnerOf(const svgscene::Scene& scene, const svgscene::Node& node) {
  if (!node.is_element()) return nullptr;
  const std::string_view name = svgscene::local_name(node.name);
  if (name == "text") return norv_area_partner(scene, node, kAreaShapeAttr);
  if (name == "rect") return norv_area_partner(scene, node, kAreaTextAttr);
  return nullptr;
}

namespace {

// The node's partner id, 0 when it has none (or the partner has no id).
std::uint64_t partner_nid(const svgscene::Scene& scene, const svgscene::Node& node) {
  const svgscene::Node* p = norvAreaPartnerOf(scene, node);
  return p == nullptr ? 0 : p->nid;
}

// The nodes of the listed ids, through the scene's index.
std::unordered_map<std::uint64_t, const svgscene::Node*> nodes_of(const svgscene::Scene& scene, const NodeIds& nids) {
  std::unordered_map<std::uint64_t, const svgscene::Node*> found;
  found.reserve(nids.size());
  // Ids that resolve to nothing are stored as null, so the callers' `at` succeeds for every listed
  // id.
  for (std::uint64_t id : nids) found.emplace(id, scene.findNode(id));
  return found;
}

}  // namespace

// Adds each node's partner next to it and drops repeats and zeros, keeping first occurrences. If
// text 5 has frame 3, {5, 8} becomes {3, 5, 8}. Ids without a node pass through unchanged.
NodeIds norv_with_area_partners(const svgscene::Scene& scene, const NodeIds& nids) {
  NodeIds out;
  std::unordered_set<std::uint64_t> seen;
  auto push = [&](std::uint64_t id) {
    if (id != 0 && seen.insert(id).second) out.push_back(id);
  };
  const auto nodes = nodes_of(scene, nids);
  for (std::uint64_t id : nids) {
    const svgscene::Node* node = nodes.at(id);
    if (node == nullptr) {
      push(id);
      continue;
    }
    const std::uint64_t partner = partner_nid(scene, *node);
    // Frame first, then its text, whichever of the two was given.
    if (partner != 0 && svgscene::local_name(node->name) == "text") {
      push(partner);
      push(id);
    } else {
      push(id);
      push(partner);
    }
  }
  return out;
}

// Splits the list into units of one or two ids, no id appearing twice. The listed id leads its
// unit, whether text or frame: with 3 the partner of 5, {5, 8, 3} gives {5, 3} and {8}, and the
// later 3 is skipped.
std::vector<NodeIds> norv_area_units(const svgscene::Scene& scene, const NodeIds& nids) {
  std::vector<NodeIds> units;
  std::unordered_set<std::uint64_t> placed;
  const auto nodes = nodes_of(scene, nids);
  for (std::uint64_t id : nids) {
    if (!placed.insert(id).second) continue;
    NodeIds unit{id};
    if (const svgscene::Node* node = nodes.at(id)) {
      const std::uint64_t partner = partner_nid(scene, *node);
      // A partner already placed stays in its earlier unit, and this node then stands alone.
      if (partner != 0 && placed.insert(partner).second) unit.push_back(partner);
    }
    units.push_back(std::move(unit));
  }
  return units;
}

// Judges the node by its own name and attributes only; a locked or hidden ancestor is not looked
// at. norv_find_selectable_by_id covers ancestors below its start by not descending into them.
bool norvIsSelectable(const svgscene::Node& node) {
  if (!node.is_element()) return false;
  const std::string_view name = svgscene::local_name(node.name);
  if (name == "title" || name == "defs" || name == "metadata" || name == "script" || name == "style") return false;
  using svgscene::get_attr;
  if (get_attr(node, "id") == "norv_guides_layer") return false;
  if (!get_attr(node, "data-norv-guide").empty()) return false;
  if (get_attr(node, "locked") == "1" || get_attr(node, "data-norv-locked") == "true" ||
      get_attr(node, "data-locked") == "true")
    return false;
  const auto& visibility = get_attr(node, "visibility");
  if (visibility == "hidden" || visibility == "collapse") return false;
  return get_attr(node, "display") != "none";
}

}  // namespace vectormodel
