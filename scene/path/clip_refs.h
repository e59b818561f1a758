#pragma once
// Resolution of clip-path and mask references for the geometry rewrites, which
// leave clipped or masked content to a transform (rewriting the content would
// move it against its clip).
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/path/move_geometry.h"

namespace svgscene::detail {

// Resolves clip and mask references against one tree; the id map is built on
// the first reference that needs it.
class ClipRefs {
 public:
  explicit ClipRefs(const Node& root) : root_(root) {}

  // Counts filters too: a filter's region, light sources and noise are laid
  // out in the user space of the element, so rewriting its geometry would
  // move it against them.
  void include_filters() { filters_ = true; }

  // The element itself is clipped or masked (or filtered, see above) by a
  // reference that resolves, given as an attribute or in its `style`.
  bool element_is_clipped(const Node& el) {
    if (!el.is_element()) return false;
    // One pass over the attributes: every element a move visits asks.
    std::string_view values[3];
    std::string_view style;
    constexpr std::string_view kNames[3] = {"clip-path", "mask", "filter"};
    for (const Attr& a : el.attrs) {
      // Told apart by the last letter first.
      const std::string_view name = a.name;
      if (name.empty()) continue;
      std::string_view* slot = nullptr;
      switch (name.back()) {
        case 'h': slot = has_local_name(name, kNames[0]) ? &values[0] : nullptr; break;
        case 'k': slot = has_local_name(name, kNames[1]) ? &values[1] : nullptr; break;
        case 'r': slot = has_local_name(name, kNames[2]) ? &values[2] : nullptr; break;
        case 'e': slot = has_local_name(name, "style") ? &style : nullptr; break;
        default: break;
      }
      if (slot != nullptr && slot->data() == nullptr) *slot = a.value;
    }
    // The style's last declaration of each, read in one pass.
    std::string_view styled[3];
    if (!style.empty()) {
      for_each_style_declaration(style, [&](std::string_view name, std::string_view value) {
        for (int k = 0; k < 3; ++k) {
          if (same_property(name, kNames[k])) {
            styled[k] = value;
            break;
          }
        }
      });
    }
    for (int k = 0; k < 3; ++k) {
      if (k == 2 && !filters_) continue;
      if (!values[k].empty()) {
        const std::string id = clip_reference_id(values[k]);
        if (!id.empty() && resolves(id)) return true;
      }
      if (styled[k].empty()) continue;
      const std::string ref = clip_reference_id(styled[k]);
      if (!ref.empty() && resolves(ref)) return true;
    }
    return false;
  }

  // Nodes of the subtree under `top` (itself included) for which
  // has_clip_or_mask_ref holds, computed in one pass.
  std::unordered_set<const Node*> clipped_subtrees(const Node& top) {
    std::unordered_set<const Node*> out;
    bool leaf = true;
    for (const Node& c : top.children) leaf = leaf && !c.is_element();
    if (leaf) {
      // A leaf (most objects a move visits; a text with only characters)
      // needs no walk.
      if (element_is_clipped(top)) out.insert(&top);
      return out;
    }
    struct Frame {
      const Node* n;
      std::size_t next;
      bool any;
    };
    std::vector<Frame> stack;
    stack.push_back({&top, 0, element_is_clipped(top)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.n->children.size()) {
        const Node& c = f.n->children[f.next++];
        if (c.is_element()) stack.push_back({&c, 0, element_is_clipped(c)});
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (done.any) {
        out.insert(done.n);
        if (!stack.empty()) stack.back().any = true;
      }
    }
    return out;
  }

 private:
  bool resolves(const std::string& id) {
    // A scene answers from its id index; other trees are indexed here once.
    if (!scene_checked_) {
      scene_ = Scene::owning(root_);
      scene_checked_ = true;
    }
    if (scene_ != nullptr) return find_element_by_name(root_, "id", id) != nullptr;
    if (!ids_) {
      ids_.emplace();
      walk_preorder(root_, [this](const Node& n, std::size_t) {
        if (n.is_element()) {
          if (const Attr* a = find_attr(n, "id")) ids_->emplace(a->value, &n);
        }
        return true;
      });
    }
    return ids_->count(id) != 0;
  }

  const Node& root_;
  bool filters_ = false;
  const Scene* scene_ = nullptr;
  bool scene_checked_ = false;
  std::optional<std::unordered_map<std::string, const Node*>> ids_;
};

}  // namespace svgscene::detail
