/*
 * Replaces selected `use` elements by groups that hold a copy of what they reference. The
 * selection is first narrowed to distinct `use` nodes in document order, then a wrapper is built
 * for each from the unchanged tree, and only after that does rewrite_each_node swap them in. The
 * wrapper combines attributes of instance and target with a transform made from the placement. An
 * instance that yields no wrapper stays as it is.
 */
#include "scene/structure/break_link.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "scene/core/geometry.h"
#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"
#include "scene/render/attr_readers.h"
#include "scene/structure/structure_helpers.h"
#include "scene/structure/use_placement.h"

namespace svgscene {

namespace {

bool is_href_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_href(std::string_view s) {
  while (!s.empty() && is_href_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_href_blank(s.back())) s.remove_suffix(1);
  return s;
}

void append_piece(std::string& text, const std::string& piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

// Reading stops at a fifth number, so a list that is too long can still be told from a proper one
// of four.
std::vector<double> read_view_box(std::string_view text) {
  std::vector<double> out;
  std::size_t pos = 0;
  double v = 0;
  while (out.size() < 5 && read_number(text, pos, v)) out.push_back(v);
  return out;
}

// The placement of the instance and the viewport mapping of an svg or symbol
// target, as transform text; empty when there is nothing to write.
std::string unlinked_placement_text(const Node& use, const Node& target, bool viewport_target) {
  std::string text = get_attr(use, "transform");
  const UsePlacement p = use_placement(use, target, viewport_target, read_view_box(get_attr(target, "viewBox")));
  // A transform list acts on the content from right to left, so the order of the pieces matters:
  // the scale first, then its offset, then p.x and p.y, and the instance's own transform last.
  // With "rotate(30)", p.x = 10 and a uniform factor of 2, the pieces are rotate, translate,
  // scale.
  if (p.x != 0 || p.y != 0) append_piece(text, "translate(" + format_fixed3(p.x) + "," + format_fixed3(p.y) + ")");
  if (!p.mapped) return text;
  if (p.tx != 0 || p.ty != 0) append_piece(text, "translate(" + format_fixed3(p.tx) + "," + format_fixed3(p.ty) + ")");
  if (p.sx != 1 || p.sy != 1)
    append_piece(text, p.sx == p.sy ? "scale(" + format_fixed3(p.sx) + ")"
                                    : "scale(" + format_fixed3(p.sx) + "," + format_fixed3(p.sy) + ")");
  return text;
}

// The wrapper that replaces the instance, or nothing when it cannot be resolved.
std::optional<Node> build_wrapper(const Scene& scene, const Node& use) {
  const std::string_view ref = trim_href(href(use));
  // A bare "#" or a reference that starts with a file name gives no wrapper.
  if (ref.size() < 2 || ref.front() != '#') return std::nullopt;
  const Node* target = find_element_by_id(scene.root(), ref.substr(1));
  if (target == nullptr || !target->is_element() || target == &use) return std::nullopt;

  Node wrapper = make_element("g", {});
  for (const Attr& a : use.attrs)
    if (!use_attr_dropped_from_wrapper(local_name(a.name))) wrapper.attrs.push_back(new_attr(a.name, a.value));
  const std::string_view tl = local_name(target->name);
  const bool viewport_target = tl == "svg" || tl == "symbol";
  const std::string placement = unlinked_placement_text(use, *target, viewport_target);
  if (!placement.empty()) wrapper.attrs.push_back(new_attr("transform", placement));

  if (!viewport_target) {
    wrapper.children.push_back(clone_without_ids(*target));
    return wrapper;
  }
  Node inner = make_element("g", {});
  for (const Attr& a : target->attrs)
    if (!use_attr_dropped_from_inner(local_name(a.name))) inner.attrs.push_back(new_attr(a.name, a.value));
  std::vector<Node> copies;
  // Text nodes, comments, title and desc are not copied. A target left with nothing else gives no
  // wrapper, so its instance is not replaced by an empty group.
  for (const Node& c : target->children) {
    if (!c.is_element()) continue;
    const std::string_view cl = local_name(c.name);
    if (cl == "title" || cl == "desc") continue;
    copies.push_back(clone_without_ids(c));
  }
  if (copies.empty()) return std::nullopt;
  // The second group exists just to carry the target's own attributes; without them the copies go
  // straight into the wrapper.
  if (inner.attrs.empty()) {
    wrapper.children = std::move(copies);
  } else {
    inner.children = std::move(copies);
    wrapper.children.push_back(std::move(inner));
  }
  return wrapper;
}

}  // namespace

CommandResult break_link_to_symbol(Scene& scene, const std::vector<std::uint64_t>& nids) {
  CommandResult result;
  std::vector<std::uint64_t> uses;
  for (std::uint64_t nid : nids) {
    const Node* n = scene.findNode(nid);
    if (n != nullptr && n->is_element() && local_name(n->name) == "use" &&
        std::find(uses.begin(), uses.end(), nid) == uses.end())
      uses.push_back(nid);
  }
  if (uses.empty()) {
    result.error = "no symbol instance in the selection";
    return result;
  }
  uses = sort_document_order(scene, uses);

  // If one selected instance shows a group that contains another, its copy still holds that inner
  // `use`, because no replacement has happened yet.
  std::vector<std::pair<std::uint64_t, Node>> pairs;
  for (std::uint64_t nid : uses)
    if (std::optional<Node> wrapper = build_wrapper(scene, *scene.findNode(nid)))
      pairs.emplace_back(nid, std::move(*wrapper));
  if (pairs.empty()) {
    result.error = "no resolvable symbol instance";
    return result;
  }

  std::vector<std::uint64_t> targets;
  targets.reserve(pairs.size());
  for (const auto& pair : pairs) targets.push_back(pair.first);
  std::size_t next = 0;
  result = rewrite_each_node(scene, "Break Link to Symbol", targets, [&](std::uint64_t nid, const Node*, Transaction&) {
    // The counter advances before the early exit below, which keeps wrappers and nids in step when
    // an instance is left alone. It relies on one call per target, in the order of `targets`.
    Node& wrapper = pairs[next++].second;
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!find_parent_nid(scene.root(), nid, parent, index) || parent == 0) return RewriteStep::leave(false);
    return RewriteStep::replace_at(parent, index, std::move(wrapper));
  });
  if (!result.ok) result.error = "nothing replaced";
  return result;
}

}  // namespace svgscene
