#include "scene/path/paint_servers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/core/text_chars.h"
#include "scene/core/tree_search.h"
#include "scene/path/element_builders.h"
#include "scene/path/move_geometry.h"
#include "scene/path/number_format.h"

namespace svgscene {

namespace {

// The attribute that holds a server's units and the one that holds its
// transform; empty for kinds that are not paint servers.
std::string_view units_attr(ElementKind k) {
  switch (k) {
    case ElementKind::linearGradient:
    case ElementKind::radialGradient:
      return "gradientUnits";
    case ElementKind::pattern:
      return "patternUnits";
    default:
      return {};
  }
}

std::string_view transform_attr(ElementKind k) {
  return k == ElementKind::pattern ? "patternTransform" : "gradientTransform";
}

void set_copy_id(Node& copy, const std::string& id) {
  for (Attr& a : copy.attrs) {
    if (a.name == "id") {
      a.value = id;
      a.has_value = true;
      a.clear_raw();
      a.dirty = true;
      return;
    }
  }
  Attr a;
  a.set_lead(" ");
  a.name = "id";
  a.value = id;
  a.has_value = true;
  a.quote = '"';
  a.dirty = true;
  copy.attrs.push_back(std::move(a));
}

}  // namespace

std::string paint_url_id(std::string_view paint) {
  if (paint.substr(0, 4) != "url(") return {};
  const std::size_t hash = paint.find('#');
  if (hash == std::string_view::npos) return {};
  const std::size_t close = paint.find(')', hash + 1);
  std::string_view id = paint.substr(hash + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                : close - hash - 1);
  while (!id.empty() && is_blank_or_quote(id.back())) id.remove_suffix(1);
  return std::string(id);
}

void collect_fill_users(const Node& node, std::string_view id, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element() && paint_url_id(get_attr(n, "fill")) == id) out.push_back(n.nid);
    return true;
  });
}

namespace {

// The servers an element paints with through `fill` and `stroke`, each from
// its `style` when declared there (that wins over the attribute), else from
// the attribute; `styled` says which. One pass over the attributes: the
// tree-wide scan below asks this of every element.
struct PaintRefs {
  std::string fill, stroke;
  bool fill_styled = false, stroke_styled = false;
};

PaintRefs paint_refs(const Node& el) {
  std::string_view fill, stroke, style;
  for (const Attr& a : el.attrs) {
    // Told apart by the last letter first: every moved element is asked.
    const std::string_view name = a.name;
    if (name.empty()) continue;
    std::string_view* slot = nullptr;
    switch (name.back()) {
      case 'l': slot = has_local_name(name, "fill") ? &fill : nullptr; break;
      case 'e':
        slot = has_local_name(name, "style") ? &style : has_local_name(name, "stroke") ? &stroke : nullptr;
        break;
      default: break;
    }
    if (slot != nullptr && slot->data() == nullptr) *slot = a.value;
  }
  PaintRefs out;
  if (!style.empty()) {
    // The last declaration of each wins; an empty one leaves the attribute.
    std::string_view styled_fill, styled_stroke;
    for_each_style_declaration(style, [&](std::string_view name, std::string_view value) {
      if (same_property(name, "fill")) styled_fill = value;
      else if (same_property(name, "stroke")) styled_stroke = value;
    });
    if (!styled_fill.empty()) {
      fill = styled_fill;
      out.fill_styled = true;
    }
    if (!styled_stroke.empty()) {
      stroke = styled_stroke;
      out.stroke_styled = true;
    }
  }
  out.fill = paint_url_id(fill);
  out.stroke = paint_url_id(stroke);
  return out;
}

bool same_server_family(ElementKind a, ElementKind b) {
  return units_attr(a) == units_attr(b) && !units_attr(a).empty();
}

}  // namespace

void translate_paint_servers(Node& root, Transaction& tx, const std::vector<std::uint64_t>& moved, double dx,
                             double dy, const std::vector<const Node*>* moved_nodes) {
  if (moved.empty() || (dx == 0 && dy == 0)) return;

  // Lookups of the recording step (the tree does not change during it): a
  // scene answers from its indexes; any other tree is indexed in one pass.
  const Scene* scene = Scene::owning(root);
  std::unordered_map<std::uint64_t, const Node*> byNid;
  std::unordered_map<std::string, const Node*> byId;
  if (scene == nullptr) {
    walk_preorder(static_cast<const Node&>(root), [&](const Node& n, std::size_t) {
      byNid.emplace(n.nid, &n);
      if (n.is_element()) {
        if (const Attr* a = find_attr(n, "id")) byId.emplace(a->value, &n);
      }
      return true;
    });
  }
  auto node_by_nid = [&](std::uint64_t nid) -> const Node* {
    if (scene != nullptr) return scene->findNode(nid);
    auto it = byNid.find(nid);
    return it == byNid.end() ? nullptr : it->second;
  };
  auto node_by_id = [&](const std::string& id) -> const Node* {
    if (scene != nullptr) return scene->findById(id);
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  };
  // A server's attribute, taken through its chain of href references to
  // servers of the same family when it does not set it itself (a few links
  // at most; a cycle ends the chain).
  auto inherited = [&](const Node& server, std::string_view name) -> std::string {
    const Node* n = &server;
    for (int depth = 0; n != nullptr && depth < 16; ++depth) {
      if (const Attr* a = find_attr(*n, name); a != nullptr && a->has_value) return std::string(a->value);
      std::string_view ref = href(*n);
      if (ref.empty() || ref.front() != '#') break;
      const Node* next = node_by_id(std::string(ref.substr(1)));
      if (next == nullptr || next == n || !same_server_family(next->tag, server.tag)) break;
      n = next;
    }
    return {};
  };

  struct Use {
    std::uint64_t element;
    std::string_view prop;
    bool styled;
  };
  std::vector<std::uint64_t> servers;
  std::unordered_map<std::uint64_t, std::vector<Use>> users;
  const bool held = moved_nodes != nullptr && moved_nodes->size() == moved.size();
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const std::uint64_t id = moved[i];
    const Node* user = held ? (*moved_nodes)[i] : node_by_nid(id);
    if (user == nullptr || !user->is_element()) continue;
    const PaintRefs refs = paint_refs(*user);
    for (int k = 0; k < 2; ++k) {
      const std::string& ref = k == 0 ? refs.fill : refs.stroke;
      const std::string_view prop = k == 0 ? "fill" : "stroke";
      const bool styled = k == 0 ? refs.fill_styled : refs.stroke_styled;
      if (ref.empty()) continue;
      const Node* found = node_by_id(ref);
      if (found == nullptr) continue;
      const Node& server = *found;
      const std::string_view units = units_attr(server.tag);
      if (units.empty() || inherited(server, units) != "userSpaceOnUse") continue;
      auto [u, fresh] = users.try_emplace(server.nid);
      if (fresh) servers.push_back(server.nid);
      u->second.push_back({id, prop, styled});
    }
  }
  if (servers.empty()) return;
  const std::unordered_set<std::uint64_t> movedSet(moved.begin(), moved.end());

  // The shifted transform of every server, worked out before anything is
  // written: a server's transform may be inherited from another that is
  // itself shifted. The shift goes in front of the transform the server
  // draws with; written on the server, it replaces an inherited one.
  std::unordered_map<std::uint64_t, std::string> shifted;
  for (std::uint64_t snid : servers) {
    const Node* server = node_by_nid(snid);
    if (server == nullptr) continue;
    const Mat3 m = accumulated_transform(root, users[snid].front().element);
    double u = dx;
    double v = dy;
    const double det = m.a * m.d - m.c * m.b;
    if (std::fabs(det) >= 1e-12) {
      u = (m.d * dx - m.c * dy) / det;
      v = (m.a * dy - m.b * dx) / det;
    }
    if (u == 0 && v == 0) continue;
    Mat3 shift;
    shift.e = u;
    shift.f = v;
    shifted.emplace(snid, matrix_text(mat_mul(shift, parse_transform(inherited(*server, transform_attr(server->tag))))));
  }

  // Who else paints with the servers, in one pass over the tree: a server
  // that an element which stays also uses is copied for the moved ones.
  struct Usage {
    bool any = false;
    bool stays = false;
  };
  std::unordered_map<std::uint64_t, Usage> usages;
  std::unordered_map<std::string, std::uint64_t> serverById;
  for (std::uint64_t snid : servers) {
    if (const Node* server = node_by_nid(snid)) serverById.emplace(std::string(get_attr(*server, "id")), snid);
  }
  walk_preorder(static_cast<const Node&>(root), [&](const Node& n, std::size_t) {
    if (!n.is_element()) return true;
    const PaintRefs refs = paint_refs(n);
    for (const std::string* r : {&refs.fill, &refs.stroke}) {
      const std::string& ref = *r;
      if (ref.empty()) continue;
      auto it = serverById.find(ref);
      if (it == serverById.end()) continue;
      Usage& usage = usages[it->second];
      usage.any = true;
      if (movedSet.count(n.nid) == 0) usage.stays = true;
    }
    return true;
  });

  // Copies may be inserted from here on: look nodes up afresh every time.
  IdAllocator ids(root);
  for (std::uint64_t snid : servers) {
    const Node* server = find_node(static_cast<const Node&>(root), snid);
    auto found = shifted.find(snid);
    if (server == nullptr || found == shifted.end()) continue;
    const std::vector<Use>& recorded = users[snid];
    const std::string_view tattr = transform_attr(server->tag);
    const std::string& text = found->second;

    const std::string serverId(get_attr(*server, "id"));
    const Usage& usage = usages[snid];
    const bool any = usage.any;
    const bool onlyMoved = !usage.stays;
    const Node* parent = find_parent(static_cast<const Node&>(root), snid);
    if (!any || onlyMoved || parent == nullptr) {
      tx.setAttr(snid, tattr, std::string_view(text));
      continue;
    }

    // Shared with elements that stay: the moved ones get a shifted copy.
    const std::string newId = ids.next();
    std::uint64_t index = 0;
    while (index < parent->children.size() && parent->children[index].nid != snid) ++index;
    Node copy = *server;
    clear_nids(copy);
    set_copy_id(copy, newId);
    const std::uint64_t parentNid = parent->nid;
    const std::uint64_t copyNid = tx.insertNode(parentNid, index + 1, std::move(copy));
    if (copyNid == 0) continue;
    tx.setAttr(copyNid, tattr, std::string_view(text));
    const std::string paint = "url(#" + newId + ")";
    for (const Use& use : recorded) {
      const Node* user = find_node(static_cast<const Node&>(root), use.element);
      if (user == nullptr) continue;
      if (!use.styled) {
        tx.setAttr(use.element, use.prop, std::string_view(paint));
        continue;
      }
      // Named in the `style` attribute: the reference is renamed there.
      std::string style(get_attr(*user, "style"));
      const std::string old = "#" + serverId;
      std::size_t at = style.find(old);
      while (at != std::string::npos) {
        const std::size_t after = at + old.size();
        if (after >= style.size() || style[after] == ')' || style[after] == '\'' || style[after] == '"' ||
            is_blank(style[after])) {
          break;
        }
        at = style.find(old, after);
      }
      if (at == std::string::npos) continue;
      style.replace(at, old.size(), "#" + newId);
      tx.setAttr(use.element, "style", std::string_view(style));
    }
  }
}

}  // namespace svgscene
