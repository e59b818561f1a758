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
      a.raw.clear();
      a.dirty = true;
      return;
    }
  }
  copy.attrs.push_back(
      Attr{.lead = " ", .name = "id", .value = id, .raw = {}, .has_value = true, .quote = '"', .dirty = true});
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

void translate_paint_servers(Node& root, Transaction& tx, const std::vector<std::uint64_t>& moved, double dx,
                             double dy) {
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

  std::vector<std::uint64_t> servers;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> users;
  for (std::uint64_t id : moved) {
    const Node* user = node_by_nid(id);
    if (user == nullptr || !user->is_element()) continue;
    const std::string ref = paint_url_id(get_attr(*user, "fill"));
    if (ref.empty()) continue;
    const Node* found = node_by_id(ref);
    if (found == nullptr) continue;
    const Node& server = *found;
    const std::string_view units = units_attr(server.tag);
    if (units.empty() || get_attr(server, units) != "userSpaceOnUse") continue;
    auto [u, fresh] = users.try_emplace(server.nid);
    if (fresh) servers.push_back(server.nid);
    u->second.push_back(id);
  }
  if (servers.empty()) return;
  const std::unordered_set<std::uint64_t> movedSet(moved.begin(), moved.end());

  // Copies may be inserted from here on: look nodes up afresh every time.
  IdAllocator ids(root);
  for (std::uint64_t snid : servers) {
    const Node* server = find_node(static_cast<const Node&>(root), snid);
    if (server == nullptr) continue;
    const std::vector<std::uint64_t>& recorded = users[snid];

    const Mat3 m = accumulated_transform(root, recorded.front());
    double u = dx;
    double v = dy;
    const double det = m.a * m.d - m.c * m.b;
    if (std::fabs(det) >= 1e-12) {
      u = (m.d * dx - m.c * dy) / det;
      v = (m.a * dy - m.b * dx) / det;
    }
    if (u == 0 && v == 0) continue;

    const ElementKind kind = server->tag;
    const std::string_view tattr = transform_attr(kind);
    Mat3 shift;
    shift.e = u;
    shift.f = v;
    const std::string text = matrix_text(mat_mul(shift, parse_transform(get_attr(*server, tattr))));

    std::vector<std::uint64_t> all;
    collect_fill_users(root, get_attr(*server, "id"), all);
    const bool onlyMoved =
        std::all_of(all.begin(), all.end(), [&](std::uint64_t id) { return movedSet.count(id) != 0; });
    const Node* parent = find_parent(static_cast<const Node&>(root), snid);
    if (all.empty() || onlyMoved || parent == nullptr) {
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
    const std::string fill = "url(#" + newId + ")";
    for (std::uint64_t user : recorded) tx.setAttr(user, "fill", std::string_view(fill));
  }
}

}  // namespace svgscene
