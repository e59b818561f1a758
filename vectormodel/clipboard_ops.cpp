// Copy, cut and paste as SVG markup. Copy writes the objects exactly as
// stored (keys left out) inside an `svg` element, preceded by the
// definitions they reference; paste reads such markup (or any SVG), maps it
// through the root's viewBox, clones it with fresh ids and inserts it into a
// layer or beside an anchor, optionally centred on a point. Putting the text
// on the system clipboard is the caller's business.
#include "vectormodel/clipboard_ops.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/doctype_entities.h"
#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/number_text.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/core/writer.h"
#include "scene/effects/referenced_defs.h"
#include "scene/paint/color_value.h"
#include "scene/path/move_geometry.h"
#include "scene/path/paint_servers.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_helpers.h"
#include "vectormodel/clone.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

using svgscene::Node;

// Whether an attribute of the subtree is written with "prefix:".
bool subtree_uses_prefix(const Node& node, std::string_view prefix) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const svgscene::Attr& a : n->attrs)
      if (a.name.size() > prefix.size() && std::string_view(a.name).substr(0, prefix.size()) == prefix &&
          a.name[prefix.size()] == ':')
        return true;
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
  }
  return false;
}

// Pasted elements may carry xlink: and se: attributes that the document's
// root never declared; without the declarations the saved file would not be
// namespace-well-formed XML. Declared in the paste's own step.
void declare_pasted_prefixes(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<Node>& pasted) {
  const Node* svg = svgscene::scene_svg_root(scene);
  if (svg == nullptr) return;
  const std::uint64_t svg_nid = svg->nid;
  const std::pair<std::string_view, std::string_view> prefixes[] = {{"xlink", svgscene::kXlinkNamespace},
                                                                    {"se", svgscene::kEditorNamespace}};
  for (const auto& [prefix, uri] : prefixes) {
    const std::string decl = "xmlns:" + std::string(prefix);
    bool declared = false;
    if (const Node* root = svgscene::find_node(scene.root(), svg_nid))
      for (const svgscene::Attr& a : root->attrs) declared = declared || a.name == decl;
    if (declared) continue;
    for (const Node& p : pasted)
      if (subtree_uses_prefix(p, prefix)) {
        tx.setAttr(svg_nid, decl, std::string(uri));
        break;
      }
  }
}

// Definitions travelling with a copy stop growing the text beyond this.
constexpr std::size_t kReferencedDefsLimit = 0x40000;

constexpr std::string_view kClipboardSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:se=\"";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }


// A leading number as strtod reads one (blanks and a '+' allowed in front),
// without the C locale: the number and what follows it.
std::optional<std::pair<double, std::string_view>> read_leading_number(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  double v = 0;
  // "inf" and "nan" are not numbers of a pasted size or view box.
  const std::size_t used = svgscene::scan_finite_decimal(s, v);
  if (used == 0) return std::nullopt;
  return std::make_pair(v, s.substr(used));
}

// The four numbers of a viewBox (commas count as blanks); none unless all
// four are read, finite, and the width and height are positive.
std::optional<svgscene::Rect> read_view_box(std::string text) {
  for (char& c : text)
    if (c == ',') c = ' ';
  std::string_view rest = text;
  double v[4];
  for (double& x : v) {
    const auto r = read_leading_number(rest);
    if (!r || !std::isfinite(r->first)) return std::nullopt;
    x = r->first;
    rest = r->second;
  }
  if (!(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return svgscene::Rect{v[0], v[1], v[2], v[3]};  // min x, min y, width, height
}

// Maps the pasted elements through the container's viewBox: groups (with
// only defs beside them) take the mapping in front of their own transform;
// anything else is wrapped into one new group that carries it.
void apply_view_box(const Node& container, std::vector<Node>& pasted) {
  const std::optional<svgscene::Rect> vb = read_view_box(svgscene::get_attr(container, "viewBox"));
  if (!vb) return;
  const double min_x = vb->xmin, min_y = vb->ymin, w = vb->xmax, h = vb->ymax;
  double sx = 1, sy = 1;
  double width_pt = 0, height_pt = 0;
  if (norv_length_to_pt(svgscene::get_attr(container, "width"), width_pt) &&
      norv_length_to_pt(svgscene::get_attr(container, "height"), height_pt) && width_pt > 0 && height_pt > 0) {
    sx = width_pt / w;
    sy = height_pt / h;
    if (!std::isfinite(sx) || !std::isfinite(sy)) sx = sy = 1;
  }
  std::string t;
  if (sx != 1 || sy != 1) t = "scale(" + svgscene::format_number_g(sx) + "," + svgscene::format_number_g(sy) + ")";
  if (min_x != 0 || min_y != 0) {
    if (!t.empty()) t += ' ';
    // 0 - v, not -v: a zero stays "0", never "-0".
    t += "translate(" + svgscene::format_number_g(0.0 - min_x) + "," + svgscene::format_number_g(0.0 - min_y) + ")";
  }

  bool any_group = false, only_groups_and_defs = true;
  for (const Node& n : pasted) {
    const std::string_view name = svgscene::local_name(n.name);
    if (name == "g") any_group = true;
    else if (name != "defs") only_groups_and_defs = false;
  }
  if (any_group && only_groups_and_defs) {
    for (Node& n : pasted) {
      if (svgscene::local_name(n.name) != "g") continue;
      if (!t.empty()) {
        const auto& own = svgscene::get_attr(n, "transform");
        norv_set_node_attr(n, "transform", own.empty() ? t : t + " " + own);
      }
      if (svgscene::get_attr(n, "data-name").empty()) {
        std::string name = svgscene::get_attr(n, "label");
        if (name.empty()) name = svgscene::get_attr(n, "id");
        if (!name.empty()) norv_set_node_attr(n, "data-name", name);
      }
    }
    return;
  }
  std::string markup = t.empty() ? std::string("<g>") : "<g transform=\"" + t + "\">";
  for (const Node& n : pasted) markup += svgscene::serialize_node(n);
  markup += "</g>";
  const svgscene::Document wrapped = svgscene::parse_document(markup);
  std::vector<Node> out;
  for (const Node& c : wrapped.root.children)
    if (c.is_element()) out.push_back(c);
  if (!out.empty()) pasted = std::move(out);
}

// The parent of `nid` below the document node, found the way the nudge and
// duplicate operations find it; null when the node is not in the tree.
const Node* parent_of(const Node& doc, std::uint64_t nid) {
  return svgscene::find_parent(doc, nid);
}

// Moves one pasted node by a world offset inside the paste's transaction:
// its geometry when it has movable geometry, else (groups included) a
// translate in front of its transform, converted into its parent's
// coordinates.
void norv_translate_node_in_tx(svgscene::Scene& scene, svgscene::Transaction& tx, std::uint64_t nid, double dx,
                               double dy) {
  const Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;
  if (!norv_is_named(*node, "g")) {
    const svgscene::RewriteResult r = svgscene::translate_node(scene.root(), tx, nid, dx, dy);
    if (!r.rewritten.empty() || r.fallback.empty()) {
      svgscene::translate_paint_servers(scene.root(), tx, r.rewritten, dx, dy);
      return;
    }
  }
  svgscene::Mat3 m;
  if (const Node* parent = parent_of(scene.root(), nid)) m = svgscene::accumulated_transform(scene.root(), parent->nid);
  double ldx = dx, ldy = dy;
  const double det = m.a * m.d - m.c * m.b;
  if (std::fabs(det) > 1e-12) {
    ldx = (m.d * dx - m.c * dy) / det;
    ldy = (-m.b * dx + m.a * dy) / det;
  }
  node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;
  const std::string old = svgscene::get_attr(*node, "transform");
  std::string value = "translate(" + svgscene::format_number_g(ldx) + "," + svgscene::format_number_g(ldy) + ")";
  if (!old.empty()) value += " " + old;
  tx.setAttr(nid, "transform", value);
}

// Centres the inserted nodes on the point (world coordinates).
void centre_on(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids, svgscene::Point at) {
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
  svgscene::Rect box;
  for (const std::uint64_t nid : nids)
    if (const Node* n = svgscene::find_node(scene.root(), nid)) box.add_rect(norv_subtree_world_bounds(scene, *n));
  if (box.empty()) return;
  const double dx = at.x - (box.xmin + box.xmax) / 2;
  const double dy = at.y - (box.ymin + box.ymax) / 2;
  if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
  for (const std::uint64_t nid : nids) norv_translate_node_in_tx(scene, tx, nid, dx, dy);
}

void set_changed(svgscene::Attr& a, std::string value) {
  a.value = std::move(value);
  a.has_value = true;
  if (a.quote == 0) a.quote = '"';
  a.clear_raw();
  a.dirty = true;
}

// url(#id) references inside a value re-pointed through the map; none when
// nothing changed.
std::optional<std::string> remap_urls(const std::string& value, const CloneIdMap& map) {
  std::string out = value;
  bool changed = false;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = out.find("url(", from);
    if (at == std::string::npos) break;
    std::size_t p = at + 4;
    char quote = 0;
    if (p < out.size() && (out[p] == '\'' || out[p] == '"')) quote = out[p++];
    if (p >= out.size() || out[p] != '#') {
      from = at + 4;
      continue;
    }
    const std::size_t id_start = p + 1;
    std::size_t id_end = out.find(')', id_start);
    if (quote != 0) id_end = std::min(id_end, out.find(quote, id_start));
    if (id_end == std::string::npos) break;
    const auto it = map.find(out.substr(id_start, id_end - id_start));
    if (it == map.end()) {
      from = id_end;
      continue;
    }
    out.replace(id_start, id_end - id_start, it->second);
    changed = true;
    from = id_start + it->second.size();
  }
  if (!changed) return std::nullopt;
  return out;
}

// Removes the area-text and thread links from the subtree.
void strip_object_links(Node& node) {
  svgscene::walk_preorder(node, [](Node& n, std::size_t) {
    std::erase_if(n.attrs, [](const svgscene::Attr& a) {
      const std::string_view name = svgscene::local_name(a.name);
      return name == "data-norv-area-shape" || name == "data-norv-area-text" || name == "data-norv-thread-next";
    });
    return true;
  });
}

// Where paste inserts.
struct PastePlace {
  std::uint64_t parent = 0;
  std::uint64_t index = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

bool norv_length_to_pt(std::string_view text, double& out) {
  if (text.empty()) return false;
  const auto r = read_leading_number(text);
  if (!r) return false;
  std::string unit;
  for (const char c : r->second)
    if (!is_space(c)) unit += c;
  static const std::unordered_map<std::string, double> kUnits = {
      {"", 1}, {"pt", 1}, {"px", 0.75}, {"in", 72}, {"mm", 72 / 25.4}, {"cm", 720 / 25.4}, {"pc", 12}};
  const auto it = kUnits.find(unit);
  // An infinite length would write "inf" into a transform.
  if (it == kUnits.end() || !std::isfinite(r->first)) return false;
  out = r->first * it->second;
  return true;
}

void norv_remap_id_refs(Node& node, const CloneIdMap& map) {
  svgscene::walk_preorder(node, [&](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    for (svgscene::Attr& a : n.attrs) {
      if (!a.has_value || a.value.empty()) continue;
      if (svgscene::local_name(a.name) == "href" && a.value.front() == '#') {
        const auto it = map.find(a.value.substr(1));
        if (it != map.end()) set_changed(a, "#" + it->second);
        continue;
      }
      if (std::optional<std::string> v = remap_urls(a.value, map)) set_changed(a, std::move(*v));
    }
    return true;
  });
}

std::optional<std::string> norv_expand_doctype_entities(std::string_view text) {
  svgscene::DoctypeExpansion expanded = svgscene::expand_doctype_entities(text, kMaxEntityExpansionGrowth);
  if (expanded.limit_reached) return std::nullopt;
  return std::move(expanded.text);
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterCopySelectionSVG(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const svgscene::Scene& scene = *_st->doc.master;
    const NodeIds nids = norv_nids_from_keys(scene, keys);
    if (nids.empty()) return std::nullopt;
    std::string elements;
    // The text searched for referenced definitions: the same copies without
    // their area-text and thread links. Those name objects, not definitions;
    // followed, they would put a copy of the linked text or frame into the
    // pasted defs.
    std::string scanned;
    for (const std::uint64_t nid : norv_with_area_partners(scene, nids)) {
      const Node* node = svgscene::find_node(scene.root(), nid);
      if (node == nullptr) continue;
      Node copy = *node;
      norv_strip_nid_attrs(copy);
      elements += svgscene::serialize_node(copy);
      strip_object_links(copy);
      scanned += svgscene::serialize_node(copy);
    }
    if (elements.empty()) return std::nullopt;
    const std::string defs = svgscene::collect_referenced_defs(scene.root(), scanned, kReferencedDefsLimit);
    std::string text(kClipboardSvgOpen);
    text += svgscene::editor_namespace_uri;
    text += "\">";
    if (!defs.empty()) text += "<defs>" + defs + "</defs>";
    text += elements;
    text += "</svg>";
    return norv_text_result(std::move(text));
  });
}

std::optional<std::string> NorvSkiaModel::masterCutSelectionSVG(const Keys& keys) {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    std::optional<std::string> markup = masterCopySelectionSVG(keys);
    if (!markup) return std::nullopt;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return markup;
    svgscene::Transaction tx(*scene, "Cut Elements");
    for (const std::uint64_t nid : norv_with_area_partners(*scene, nids))
      if (svgscene::find_node(scene->root(), nid) != nullptr) tx.removeNode(nid);
    tx.setSelection({});
    if (tx.pending().empty())
      tx.rollback();
    else
      tx.commit();
    return markup;
  });
}

Keys NorvSkiaModel::masterPasteSVG(const std::optional<std::string>& markup,
                                   const std::optional<std::string>& currentLayer,
                                   const std::optional<std::string>& place, const std::optional<std::string>& anchorNid,
                                   const std::optional<svgscene::Point>& centerAt,
                                   const std::optional<std::string>& label) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (!markup || markup->empty()) return {};
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const std::optional<std::string> text = norv_expand_doctype_entities(*markup);
    if (!text) return {};
    const svgscene::Document parsed = svgscene::parse_document(*text);
    const Node* container = &parsed.root;
    for (const Node& c : parsed.root.children)
      if (norv_is_named(c, "svg")) {
        container = &c;
        break;
      }
    std::vector<Node> pasted;
    for (const Node& c : container->children)
      if (c.is_element()) pasted.push_back(c);
    if (pasted.empty()) return {};
    if (container != &parsed.root) apply_view_box(*container, pasted);

    const std::string where = place.value_or("top");
    const std::string anchor = anchorNid.value_or(std::string());
    PastePlace at;
    if ((where == "front" || where == "back") && !anchor.empty()) {
      const std::uint64_t anchor_nid = norv_nid_for_key(scene->root(), anchor);
      std::uint64_t parent = 0;
      std::size_t index = 0;
      if (anchor_nid != 0 && svgscene::find_parent_nid(scene->root(), anchor_nid, parent, index)) {
        at.parent = parent;
        at.index = where == "front" ? index + 1 : index;
      }
    }
    if (at.parent == 0) {
      const std::uint64_t layer = norv_target_layer(*scene, currentLayer.value_or(std::string()), _st->doc.currentLayer);
      if (layer == 0) return {};
      const Node* layer_node = svgscene::find_node(scene->root(), layer);
      if (layer_node == nullptr) return {};
      at.parent = layer;
      at.index = where == "back" ? 0 : layer_node->children.size();
    }

    svgscene::IdAllocator ids(*scene);
    CloneIdMap map;
    svgscene::Transaction tx(*scene, label.value_or("Paste elements"));
    // Every element is cloned before any is inserted, so references between
    // them find their new ids.
    std::vector<Node> clones;
    clones.reserve(pasted.size());
    for (const Node& p : pasted) {
      Node c = norv_clone_reid(p, ids, &map);
      norv_clear_nids(c);
      norv_strip_nid_attrs(c);
      clones.push_back(std::move(c));
    }
    declare_pasted_prefixes(*scene, tx, clones);
    NodeIds inserted;
    for (Node& c : clones) {
      norv_remap_area_links(c, map);
      if (!map.empty()) norv_remap_id_refs(c, map);
      const std::uint64_t nid = tx.insertNode(at.parent, at.index++, std::move(c));
      if (nid != 0) inserted.push_back(nid);
    }
    if (centerAt && where == "top" && !inserted.empty()) centre_on(*scene, tx, inserted, *centerAt);
    tx.setSelection(inserted);
    if (tx.pending().empty()) {
      tx.rollback();
      return {};
    }
    tx.commit();
    return norv_keys_from_nids(*scene, inserted);
  });
}

}  // namespace vectormodel
