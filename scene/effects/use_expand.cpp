#include "scene/effects/use_expand.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "scene/effects/node_build.h"
// parse_leading_numbers: stops at the first word that is not a number, where
// the renderer's parse_number_list skips over it.
#include "scene/core/style_values.h"
#include "scene/structure/use_placement.h"

namespace svgscene {

namespace {

std::int64_t subtree_size(const Node& node) {
  std::int64_t n = 0;
  walk_preorder(node, [&](const Node&, std::size_t) {
    ++n;
    return true;
  });
  return n;
}

// Takes `nodes` copied nodes from the budget; false (and the budget marked
// exhausted) when there are not that many left.
bool take_nodes(UseExpandBudget& budget, std::int64_t nodes) {
  if (nodes > budget.nodes_left) {
    budget.exhausted = true;
    return false;
  }
  budget.nodes_left -= nodes;
  return true;
}

// The transform text of the group: the `use`'s own transform, its x and y,
// and for a viewport target the viewBox mapping into the width and height.
std::string expanded_placement_text(const Node& use, const Node& target, bool viewport) {
  std::string text = get_attr(use, "transform");
  const UsePlacement p =
      use_placement(use, target, viewport, parse_leading_numbers(get_attr(target, "viewBox")));
  if (p.x != 0 || p.y != 0)
    append_with_space(text, "translate(" + format_transform_number(p.x) + "," + format_transform_number(p.y) + ")");
  if (!p.mapped) return text;
  if (p.tx != 0 || p.ty != 0)
    append_with_space(text, "translate(" + format_transform_number(p.tx) + "," + format_transform_number(p.ty) + ")");
  if (p.sx != 1 || p.sy != 1) {
    if (p.sx == p.sy)
      append_with_space(text, "scale(" + format_transform_number(p.sx) + ")");
    else
      append_with_space(text, "scale(" + format_transform_number(p.sx) + "," + format_transform_number(p.sy) + ")");
  }
  return text;
}

// Lookups by id during one expansion. While a `use` is expanded into a
// detached group the document does not change, so after the first lookup the
// ids of the whole document are indexed once (first in document order wins,
// as find_element_by_id does) instead of walking it per reference. Expanding
// in place inside the document itself must not index: replacing a `use`
// would leave the index pointing at destroyed nodes.
class IdLookup {
 public:
  IdLookup(const Node& root, bool may_index) : root_(root), may_index_(may_index) {}
  const Node* find(std::string_view id) {
    if (lookups_++ == 0 || !may_index_) return find_element_by_id(root_, id);
    if (!indexed_) {
      walk_preorder(root_, [&](const Node& n, std::size_t) {
        if (n.is_element()) {
          if (const Attr* a = find_attr(n, "id")) index_.emplace(a->value, &n);
        }
        return true;
      });
      indexed_ = true;
    }
    const auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : it->second;
  }

 private:
  const Node& root_;
  bool may_index_;
  std::size_t lookups_ = 0;
  bool indexed_ = false;
  std::unordered_map<std::string, const Node*> index_;
};

bool expand_one(const Node& use, IdLookup& ids, int depth, Node& out, int& count, UseExpandBudget& budget);

void expand_nested(Node& node, IdLookup& ids, int depth, int& count, UseExpandBudget& budget) {
  // An explicit stack: copied artwork may nest deeply.
  struct Frame {
    Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack{{&node, 0}};
  while (!stack.empty() && !budget.exhausted) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    Node& child = f.n->children[f.next++];
    if (!child.is_element()) continue;
    if (local_name(child.name) == "use") {
      Node group;
      if (expand_one(child, ids, depth, group, count, budget)) {
        child = std::move(group);
        continue;
      }
    }
    if (!child.children.empty()) stack.push_back({&child, 0});
  }
}

bool expand_one(const Node& use, IdLookup& ids, int depth, Node& out, int& count, UseExpandBudget& budget) {
  depth = std::min(depth, kMaxUseDepth);
  if (depth <= 0) return false;
  const std::string ref = trim_blanks(href(use));
  if (ref.size() < 2 || ref[0] != '#') return false;
  const Node* target = ids.find(std::string_view(ref).substr(1));
  if (target == nullptr || target == &use || (use.nid != 0 && target->nid == use.nid)) return false;
  if (budget.uses_left <= 0) {
    budget.exhausted = true;
    return false;
  }

  Node group = make_element("g", {});
  for (const Attr& a : use.attrs)
    if (!use_attr_dropped_from_wrapper(local_name(a.name))) group.attrs.push_back(attr_from_pair(a.name, a.value));

  const std::string_view target_name = local_name(target->name);
  const bool viewport = target_name == "symbol" || target_name == "svg";
  const std::string transform = expanded_placement_text(use, *target, viewport);
  if (!transform.empty()) group.attrs.push_back(attr_from_pair("transform", transform));

  if (viewport) {
    Node inner = make_element("g", {});
    for (const Attr& a : target->attrs)
      if (!use_attr_dropped_from_inner(local_name(a.name))) inner.attrs.push_back(attr_from_pair(a.name, a.value));
    std::int64_t nodes = 0;
    for (const Node& c : target->children) {
      if (!c.is_element()) continue;
      const std::string_view cn = local_name(c.name);
      if (cn == "title" || cn == "desc") continue;
      nodes += subtree_size(c);
    }
    if (nodes == 0) return false;
    if (!take_nodes(budget, nodes)) return false;
    for (const Node& c : target->children) {
      if (!c.is_element()) continue;
      const std::string_view cn = local_name(c.name);
      if (cn == "title" || cn == "desc") continue;
      inner.children.push_back(clone_without_ids(c));
    }
    if (inner.attrs.empty())
      group.children = std::move(inner.children);
    else
      group.children.push_back(std::move(inner));
  } else {
    if (!take_nodes(budget, subtree_size(*target))) return false;
    group.children.push_back(clone_without_ids(*target));
  }

  --budget.uses_left;
  int nested = 0;
  expand_nested(group, ids, depth - 1, nested, budget);
  // A refused nested expansion would leave a half-expanded copy behind; the
  // whole expansion fails instead, so the caller can refuse cleanly.
  if (budget.exhausted) return false;
  count += nested + 1;
  out = std::move(group);
  return true;
}

}  // namespace

bool expand_use(const Node& use, const Node& root, int depth, Node& out, int& count, UseExpandBudget& budget) {
  IdLookup ids(root, true);
  return expand_one(use, ids, depth, out, count, budget);
}

bool expand_use(const Node& use, const Node& root, int depth, Node& out, int& count) {
  UseExpandBudget budget;
  return expand_use(use, root, depth, out, count, budget);
}

void expand_nested_uses(Node& node, const Node& root, int depth, int& count, UseExpandBudget& budget) {
  IdLookup ids(root, false);
  expand_nested(node, ids, std::min(depth, kMaxUseDepth), count, budget);
}

void expand_nested_uses(Node& node, const Node& root, int depth, int& count) {
  UseExpandBudget budget;
  expand_nested_uses(node, root, depth, count, budget);
}

void collect_use_nids(const Node& element, std::vector<std::uint64_t>& out) {
  walk_preorder(element, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return false;
    if (local_name(n.name) == "use") {
      out.push_back(n.nid);
      return false;
    }
    return true;
  });
}

}  // namespace svgscene
