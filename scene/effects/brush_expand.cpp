#include "scene/effects/brush_expand.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "scene/core/transaction.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/node_build.h"
#include "scene/effects/use_expand.h"

namespace svgscene {

namespace {

// How deep nested `use` elements of brush artwork are expanded.
constexpr int kBrushUseDepth = 8;

constexpr std::array<std::string_view, 3> kBrushAttrs = {brush_spine_attr, brush_id_attr, brush_def_attr};

// The class words without the brush token, joined by single blanks.
std::string class_without_brush_token(std::string_view cls) {
  std::string out;
  std::size_t i = 0;
  while (i < cls.size()) {
    while (i < cls.size() && is_markup_blank(cls[i])) ++i;
    const std::size_t start = i;
    while (i < cls.size() && !is_markup_blank(cls[i])) ++i;
    const std::string_view word = cls.substr(start, i - start);
    if (!word.empty() && word != brush_stroke_class) append_with_space(out, word);
  }
  return out;
}

}  // namespace

bool is_brush_stroke_group(const Node& node) {
  if (!node.is_element() || local_name(node.name) != "g") return false;
  return has_class_token(node, brush_stroke_class) || !get_attr(node, brush_spine_attr).empty();
}

void collect_brush_stroke_groups(const Node& node, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (is_brush_stroke_group(n)) {
      out.push_back(n.nid);
      return false;
    }
    return true;
  });
}

ExpandBrushResult expand_brush_groups(const Node& root, Transaction& tx, const std::vector<std::uint64_t>& nids) {
  ExpandBrushResult result;
  // One budget for the whole command: every stamp repeats the artwork's uses,
  // so the copies add up across groups.
  UseExpandBudget budget;
  // Lookups go through the scene's index when the root is the transaction's
  // scene: a stroke of many stamps holds many uses.
  Scene* scene = tx.scene() && &tx.scene()->root() == &root ? tx.scene() : nullptr;
  auto lookup = [&](std::uint64_t id) -> const Node* { return scene ? scene->findNode(id) : find_node(root, id); };
  for (const std::uint64_t nid : nids) {
    const Node* node = lookup(nid);
    if (!node || !node->is_element()) continue;

    std::vector<std::string_view> present;
    for (std::string_view name : kBrushAttrs) {
      if (find_attr(*node, name)) present.push_back(name);
    }
    std::optional<std::string> new_class;
    if (has_class_token(*node, brush_stroke_class)) new_class = class_without_brush_token(get_attr(*node, "class"));

    for (std::string_view name : present) tx.setAttr(nid, name, std::nullopt);
    if (new_class) {
      if (new_class->empty()) tx.setAttr(nid, "class", std::nullopt);
      else tx.setAttr(nid, "class", *new_class);
    }

    std::vector<std::uint64_t> uses;
    node = lookup(nid);
    if (node) collect_use_nids(*node, uses);
    for (const std::uint64_t use_nid : uses) {
      const Node* use = lookup(use_nid);
      if (!use) continue;
      Node group;
      int count = 0;
      if (!expand_use(*use, root, kBrushUseDepth, group, count, budget)) {
        if (budget.exhausted) {
          result.error = std::string(kUseExpansionTooLargeMessage);
          result.ok = false;
          return result;
        }
        continue;  // a use that cannot be expanded stays
      }
      const Node* parent = scene ? scene->findParent(use_nid) : find_parent(root, use_nid);
      if (!parent) continue;
      std::size_t index = 0;
      while (index < parent->children.size() && parent->children[index].nid != use_nid) ++index;
      tx.insertNode(parent->nid, index, std::move(group));
      tx.removeNode(use_nid);
      result.uses += count;
    }
    result.nids.push_back(nid);
    ++result.changed;
  }
  result.ok = !result.nids.empty();
  return result;
}

ExpandBrushResult expand_brush_strokes(Scene& scene, const std::vector<std::uint64_t>& nids,
                                       const std::string& label) {
  std::vector<std::uint64_t> groups;
  for (const std::uint64_t nid : nids) {
    const Node* node = scene.findNode(nid);
    if (!node) continue;
    std::vector<std::uint64_t> found;
    collect_brush_stroke_groups(*node, found);
    // A group reached through two of the given nodes (a layer and the group
    // itself) is handled once.
    for (const std::uint64_t g : found) {
      if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
  }
  if (groups.empty()) return {};

  const std::string used = label.empty() ? std::string(expand_brush_label) : label;
  Transaction tx(scene, used);
  ExpandBrushResult result = expand_brush_groups(scene.root(), tx, groups);
  if (!result.ok || tx.pending().empty()) {
    tx.rollback();
    ExpandBrushResult refused;
    refused.error = std::move(result.error);
    return refused;
  }
  tx.setSelection(result.nids);
  tx.commit();
  result.label = used;
  return result;
}

}  // namespace svgscene
