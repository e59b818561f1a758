/*
 * Gives the fill or stroke of selected objects a pattern paint. A ready-made tile is first turned
 * into a PatternContent; set_pattern then builds a detached pattern node from it, looks for an
 * equal definition in the document and inserts the new node only when there is none to reuse. The
 * input checks all come before the transaction is opened, so a refused call leaves the scene as it
 * was. Insertion, references, removed attributes and selection share that one transaction.
 */
#include "scene/paint/pattern_commands.h"

#include <utility>

#include "scene/core/transaction.h"
#include "scene/core/writer.h"
#include "scene/paint/gradient_defs.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// A text child is kept in source form, so markup characters are escaped here.
std::string escape_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

Node build_child(const MarkupElement& e) {
  const AttrPairs attrs(e.attrs.begin(), e.attrs.end());
  // Text wins over the flag: an element marked self-closing that carries text still becomes an
  // open element with one text child.
  if (e.self_closing && e.text.empty()) return new_empty_element(e.tag, attrs);
  Node n = new_element(e.tag, attrs);
  if (!e.text.empty()) {
    Node t;
    t.kind = NodeKind::text;
    t.text = escape_text(e.text);
    n.children.push_back(std::move(t));
  }
  return n;
}

}  // namespace

Node build_pattern_node(const PatternContent& content) {
  AttrPairs attrs = {{"patternUnits", "userSpaceOnUse"}};
  // The zero test looks at the unrounded offset, so a very small one still gets an attribute.
  if (content.x != 0) attrs.emplace_back("x", format_fixed4(content.x));
  if (content.y != 0) attrs.emplace_back("y", format_fixed4(content.y));
  attrs.emplace_back("width", format_fixed4(content.width));
  attrs.emplace_back("height", format_fixed4(content.height));
  if (!content.transform.empty()) attrs.emplace_back("patternTransform", content.transform);
  Node p = new_element("pattern", attrs);
  for (const MarkupElement& e : content.elements) p.children.push_back(build_child(e));
  return p;
}

std::string child_elements_text(const Node& node) {
  std::string out;
  for (const Node& c : node.children)
    if (c.is_element()) out += serialize_node(c);
  return out;
}

void collect_paint_descendants(const Node& node, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t depth) {
    // Depth 0 is the start node itself, which is passed over. Nested groups are not collected but
    // are walked into, and so are other elements: a text and the tspans inside it all land in the
    // list.
    if (depth == 0) return true;
    if (!n.is_element()) return false;
    if (n.tag != ElementKind::g) out.push_back(n.nid);
    return true;
  });
}

std::vector<std::uint64_t> expand_paint_targets(const Scene& scene, const std::vector<std::uint64_t>& nids,
                                                bool stroke) {
  std::vector<std::uint64_t> out;
  for (const std::uint64_t nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n == nullptr || !n->is_element()) continue;
    // The line and polyline exception below covers only directly selected elements; those found
    // inside a group are kept for a fill too. Selecting a group together with one of its children
    // lists that child twice.
    if (n->tag == ElementKind::g) {
      collect_paint_descendants(*n, out);
    } else if (stroke || (n->tag != ElementKind::line && n->tag != ElementKind::polyline)) {
      out.push_back(nid);
    }
  }
  return out;
}

std::optional<PatternContent> pattern_content_from_tile(const TileSpec& tile, std::string_view transform, double x,
                                                        double y) {
  TileMarkup markup = pattern_tile_elements(tile);
  if (!markup.ok) return std::nullopt;
  PatternContent c;
  // The cell takes its size from the generated markup, not from tile.size, because the generator
  // may raise it: a drawn tile of size 0.5 comes back as 1 by 1.
  c.width = markup.width;
  c.height = markup.height;
  c.x = x;
  c.y = y;
  c.transform = std::string(transform);
  c.elements = std::move(markup.elements);
  return c;
}

PaintCommandResult set_pattern(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                               const PatternContent& content, std::string_view new_id,
                               const std::vector<std::string>& clear_attrs) {
  PaintCommandResult result;
  std::vector<std::uint64_t> selected;
  for (const std::uint64_t nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && n->is_element()) selected.push_back(nid);
  }
  if (selected.empty()) {
    result.error = "empty selection";
    return result;
  }
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(content.width > 0) || !(content.height > 0)) {
    result.error = "pattern needs width/height > 0";
    return result;
  }
  if (content.elements.empty()) {
    result.error = "pattern needs content";
    return result;
  }

  Node built = build_pattern_node(content);
  const auto want_sig = def_attr_signature(built);
  // Children are compared as serialised text, so the same artwork with its elements in another
  // order counts as a different pattern.
  const std::string want_children = child_elements_text(built);
  std::vector<const Node*> patterns;
  collect_elements_of_kind(scene.root(), ElementKind::pattern, patterns);
  const Node* match = nullptr;
  for (const Node* p : patterns)
    if (def_attr_signature(*p) == want_sig && child_elements_text(*p) == want_children) {
      match = p;
      break;
    }

  Transaction tx(scene, paint_undo_label(target));
  // A matching definition without an id cannot be named in a url reference, so a new one is
  // inserted in that case.
  if (match != nullptr && !get_attr(*match, "id").empty()) {
    result.def_id = get_attr(*match, "id");
    result.def_nid = match->nid;
    result.reused = true;
  } else {
    result.def_id = std::string(new_id);
    result.def_nid = insert_def(scene.root(), tx, std::move(built), new_id);
  }
  const std::string paint = "url(#" + result.def_id + ")";
  for (const std::uint64_t nid : expand_paint_targets(scene, selected, target == PaintTarget::stroke))
    set_paint_reference(tx, scene.root(), nid, paint_target_name(target), paint);
  // These attributes come off the selected elements themselves, not the expanded targets: for a
  // selected group, off the group and not its children.
  for (const std::uint64_t nid : selected)
    for (const std::string& name : clear_attrs) tx.setAttr(nid, name, std::nullopt);
  tx.setSelection(selected);
  tx.commit();
  result.ok = true;
  return result;
}

PaintCommandResult set_pattern_tile(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                                    const TileSpec& tile, std::string_view transform, std::string_view new_id,
                                    const std::vector<std::string>& clear_attrs, double x, double y) {
  const std::optional<PatternContent> content = pattern_content_from_tile(tile, transform, x, y);
  // Tile failure is reported before the selection is looked at, so a bad tile with an empty
  // selection gives the tile error.
  if (!content) {
    PaintCommandResult result;
    result.error = "malformed tile spec";
    return result;
  }
  return set_pattern(scene, nids, target, *content, new_id, clear_attrs);
}

}  // namespace svgscene
