/*
 * Sets plain colours on fill or stroke and keeps the links between elements and the document's
 * swatch library in step. set_color writes the paint, drops the old links and lets
 * sync_document_swatches create and link swatches over the whole document; swatch_autocreate runs
 * that last step alone. swatch_apply, swatch_update and swatch_delete_refs work from a swatch id
 * given by the caller and leave the library records untouched. Each command gathers its work in
 * one transaction, and later steps read back what earlier steps wrote.
 */
#include "scene/paint/set_color.h"

#include <cstdio>
#include <optional>

#include "scene/core/text_chars.h"
#include "scene/core/tree_search.h"
#include "scene/paint/color_value.h"
#include "scene/paint/gradient_defs.h"
#include "scene/text/char_styles.h"

namespace svgscene {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Names are compared without prefix and in lower case, so literals tested against this must be
// lower case too, as in "lineargradient".
std::string lower_local(const Node& n) { return ascii_lower(local_name(n.name)); }

// Links are written under this prefixed name and looked up by the local name from link_local, for
// example "se:fill-swatch" and "fill-swatch". The two must change together.
std::string link_qname(PaintTarget t) { return "se:" + std::string(paint_target_name(t)) + "-swatch"; }
std::string link_local(PaintTarget t) { return std::string(paint_target_name(t)) + "-swatch"; }

// Through the scene's index, so that document-wide passes stay linear.
const Node* element_at(Scene& scene, std::uint64_t nid) {
  const Node* n = scene.findNode(nid);
  return n && n->is_element() ? n : nullptr;
}

void remove_links_of_leaves(Scene& scene, Transaction& tx, const std::vector<std::uint64_t>& elements,
                            PaintTarget target) {
  // The ids are gathered before the first edit, so no tree walk is under way while attributes
  // change.
  std::vector<std::uint64_t> leaves;
  for (std::uint64_t id : elements)
    if (const Node* n = element_at(scene, id)) for_each_paint_leaf(*n, [&](std::uint64_t nid) { leaves.push_back(nid); });
  const std::string qname = link_qname(target);
  for (std::uint64_t nid : leaves) tx.setAttr(nid, qname, std::nullopt);
}

}  // namespace

// Brings a colour to the form "#RRGGBB", which serves as the key for comparing colours and finding
// swatches. "#1af" gives "#11AAFF" and "rgb(300, 0, 16)" gives "#FF0010". The result is empty for
// anything else, such as colour names, "none", url references, percentages and hex digits without
// the hash.
std::string canonical_color(std::string_view text) {
  const std::string_view t = trim_ascii_space(text);
  // Seven characters and the terminator; this fits because each channel is held to 0..255 and so
  // prints as two digits.
  char buf[8];
  if (t.size() == 4 && t[0] == '#' && is_hex(t[1]) && is_hex(t[2]) && is_hex(t[3])) {
    std::string out = "#";
    for (int i = 1; i < 4; ++i) out.append(2, ascii_upper_char(t[i]));
    return out;
  }
  if (t.size() == 7 && t[0] == '#') {
    std::string out = "#";
    for (int i = 1; i < 7; ++i) {
      if (!is_hex(t[i])) return {};
      out += ascii_upper_char(t[i]);
    }
    return out;
  }
  // Ten characters is the shortest possible form, "rgb(0,0,0)".
  if (t.size() >= 10 && (t[0] == 'r' || t[0] == 'R')) {
    const std::string l = ascii_lower(t);
    if (l.rfind("rgb(", 0) != 0 || l.back() != ')') return {};
    // Cuts the four characters of "rgb(" and the closing bracket: for "rgb(0,0,0)" that leaves the
    // five characters "0,0,0".
    const std::string_view inner = std::string_view(l).substr(4, l.size() - 5);
    int ch[3];
    int count = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = inner.find(',', start);
      const std::string_view part = trim_ascii_space(
          inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      // Refuses "1,,2" and a trailing comma, and stops a fourth part before it could be stored
      // past the end of ch.
      if (part.empty() || count == 3) return {};
      // Saturating, so that a long digit run reads as "very large", not as
      // whatever an overflowing integer wraps to.
      long v = 0;
      // Accepting digits alone also turns away signs, decimal points and percent marks.
      for (char c : part) {
        if (c < '0' || c > '9') return {};
        v = v * 10 + (c - '0');
        if (v > 255) v = 256;
      }
      ch[count++] = static_cast<int>(v > 255 ? 255 : v);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (count != 3) return {};
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ch[0], ch[1], ch[2]);
    return buf;
  }
  return {};
}

// swatch_apply repeats this two-word test on the raw value to choose how it compares paints, so a
// change here is needed there as well.
std::string paint_value_for_write(std::string_view value) {
  if (value == "none" || value == "one") return "none";
  return hash_prefixed_if_bare_hex(value);
}

void collect_group_paint_targets(const Node& group, std::vector<std::uint64_t>& out) {
  search_preorder(group, [&](const Node& n, const Node* parent) {
    // The start group has no parent in this walk and is left out. Unlike for_each_paint_leaf, the
    // walk goes on below non-group elements, so tspans are collected along with their text.
    if (!parent) return Visit::descend;
    if (!n.is_element()) return Visit::skip_children;
    if (lower_local(n) != "g") out.push_back(n.nid);
    return Visit::descend;
  });
}

std::vector<std::uint64_t> paint_targets(const Node& root, const std::vector<std::uint64_t>& elements,
                                         PaintTarget target) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : elements) {
    const Node* n = find_node(root, id);
    if (!n || !n->is_element()) continue;
    const std::string name = lower_local(*n);
    if (name == "g") {
      collect_group_paint_targets(*n, out);
    } else if ((name == "line" || name == "polyline") && target == PaintTarget::fill) {
      continue;
    } else {
      out.push_back(id);
    }
  }
  return out;
}

// Calls fn for the outermost non-group elements at or below the given one. For a text it reports
// the text and not its tspans; for a non-group element, just that element.
void for_each_paint_leaf(const Node& element, const std::function<void(std::uint64_t)>& fn) {
  search_preorder(element, [&](const Node& n, const Node*) {
    if (!n.is_element()) return Visit::skip_children;
    if (lower_local(n) == "g") return Visit::descend;
    fn(n.nid);
    return Visit::skip_children;
  });
}

std::unordered_set<std::uint64_t> collect_nonprinting_nids(const Node& root) {
  std::unordered_set<std::uint64_t> out;
  search_preorder(root, [&](const Node& n, const Node*) {
    // Non-elements are descended into because the walk may start at a document node that holds the
    // root element.
    if (!n.is_element()) return Visit::descend;
    if (get_attr(n, "id") == "norv_guides_layer" || find_attr(n, "data-norv-guides-layer") ||
        find_attr(n, "data-norv-guide") || find_attr(n, "data-norv-nonprint")) {
      // A mark covers the whole subtree, so all elements below go in at once and the outer walk
      // need not enter it.
      walk_preorder(n, [&](const Node& m, std::size_t) {
        if (m.is_element()) out.insert(m.nid);
        return true;
      });
      return Visit::skip_children;
    }
    return Visit::descend;
  });
  return out;
}

std::vector<std::uint64_t> collect_element_descendants(const Node& root) {
  std::vector<std::uint64_t> out;
  const Node* doc_el = document_element(root);
  if (!doc_el) return out;
  search_preorder(*doc_el, [&](const Node& n, const Node* parent) {
    // The document element has no parent in this walk and is left out. Ids are returned rather
    // than pointers, since callers edit the scene while going through them.
    if (parent && n.is_element()) out.push_back(n.nid);
    return Visit::descend;
  });
  return out;
}

void sync_document_swatches(Scene& scene, Transaction& tx, SwatchContext& ctx, std::int32_t& created,
                            std::int32_t& linked) {
  const Node* root_el = document_element(scene.root());
  if (!root_el) return;
  const std::uint64_t root_nid = root_el->nid;

  std::vector<SwatchRecord> library = read_swatch_library(scene);
  std::unordered_set<std::string> ids;
  // Holds positions, not pointers, because library grows in the loop below and may move its
  // records.
  std::map<std::string, std::size_t> by_hex;
  for (std::size_t i = 0; i < library.size(); ++i) {
    const SwatchRecord& r = library[i];
    if (!r.id.empty()) ids.insert(r.id);
    // Gradient records stay out, so a plain colour is not linked to a gradient swatch.
    if (!r.hex.empty() && !r.gradient) {
      std::string key = r.hex;
      for (char& c : key) c = ascii_upper_char(c);
      by_hex[key] = i;  // a later record of the same colour wins
    }
  }
  const std::set<std::string> tombs = read_swatch_tombs(scene);
  const auto nonprinting = collect_nonprinting_nids(scene.root());
  const auto elements = collect_element_descendants(scene.root());

  std::int32_t made = 0;
  std::int32_t links = 0;
  // Both passes share by_hex: a swatch made for a red fill is found again when the stroke pass
  // meets the same red.
  for (PaintTarget target : {PaintTarget::fill, PaintTarget::stroke}) {
    const std::string attr(paint_target_name(target));
    const std::string local = link_local(target);
    const std::string qname = link_qname(target);
    for (std::uint64_t nid : elements) {
      if (nonprinting.count(nid)) continue;
      const Node* n = element_at(scene, nid);
      if (!n) continue;
      const std::string name = lower_local(*n);
      if (name == "g" || name == "svg" || name == "defs" || name == "stop" || name == "title" ||
          name == "style" || name == "lineargradient" || name == "radialgradient")
        continue;
      // Text runs can bring a new swatch into the library but are not given a link themselves.
      const bool text_run = name == "tspan" || name == "textpath";
      const std::string color = canonical_color(get_attr(*n, attr));
      if (color.empty()) continue;
      const auto& link = get_attr(*n, local);
      // A link to a swatch still in the library is kept without comparing colours, which is why
      // set_color has to drop old links first. A link to an unknown id is treated as no link.
      if (!link.empty() && ids.count(link)) continue;
      std::string id;
      // The library is asked before the tombs: a listed colour is linked even if it is also in
      // tombs, while a colour found only there gets neither a new swatch nor a link.
      if (auto it = by_hex.find(color); it != by_hex.end()) {
        id = library[it->second].id;
      } else if (tombs.count(color)) {
        continue;
      } else {
        SwatchRecord r;
        r.id = ctx.new_id ? ctx.new_id() : random_uuid();
        r.name = color;
        r.hex = color;
        library.push_back(r);
        // Registers the new record at once, so the next element of this colour links to it instead
        // of making a second swatch.
        by_hex[color] = library.size() - 1;
        if (!r.id.empty()) ids.insert(r.id);
        id = r.id;
        ++made;
      }
      if (!text_run) {
        tx.setAttr(nid, qname, id);
        ++links;
      }
    }
  }
  // The whole library is written once after both passes, and not at all when nothing was made or
  // linked.
  if (made > 0 || links > 0) tx.setAttr(root_nid, "se:swatches", write_swatch_library(library));
  // Added to the caller's counters, not assigned, so they must start from a known value.
  created += made;
  linked += links;
}

SetColorResult set_color(Scene& scene, const std::vector<std::uint64_t>& ids, PaintTarget target,
                         std::string_view value, SwatchContext& ctx,
                         const std::function<void(Transaction&)>& extra) {
  SetColorResult res;
  const std::vector<std::uint64_t> elements = existing_elements(scene.root(), ids);
  if (elements.empty()) {
    res.error = "empty selection";
    return res;
  }
  const std::string attr(paint_target_name(target));
  const std::string written = paint_value_for_write(value);
  Transaction tx(scene, paint_undo_label(target));
  for (std::uint64_t nid : paint_targets(scene.root(), elements, target)) tx.setAttr(nid, attr, written);
  // Runs before the sync, so colours set by the callback are picked up in the same undo step.
  if (extra) extra(tx);
  // Has to come before the sync. An element linked to a blue swatch and repainted red would
  // otherwise keep the blue link, because the sync skips links it knows.
  remove_links_of_leaves(scene, tx, elements, target);
  sync_document_swatches(scene, tx, ctx, res.swatches_created, res.links_set);
  tx.setSelection(elements);
  // Counts everything pending at this point, including link edits, the library and the callback's
  // changes, not just repainted elements.
  res.changed = static_cast<std::int32_t>(tx.pending().size());
  tx.commit();
  res.ok = true;
  return res;
}

SetColorResult swatch_autocreate(Scene& scene, SwatchContext& ctx) {
  SetColorResult res;
  Transaction tx(scene, "Add Unused Colors");
  sync_document_swatches(scene, tx, ctx, res.swatches_created, res.links_set);
  res.changed = static_cast<std::int32_t>(tx.pending().size());
  tx.commit();
  res.ok = true;
  return res;
}

// Paints the selection and links it to swatch_id. Neither the id nor the value is checked against
// the library, so the caller must pass a matching pair. False means an empty selection, an empty
// id or nothing pending.
bool swatch_apply(Scene& scene, const std::vector<std::uint64_t>& ids, PaintTarget target,
                  std::string_view swatch_id, std::string_view value) {
  const std::vector<std::uint64_t> elements = existing_elements(scene.root(), ids);
  if (elements.empty() || swatch_id.empty()) return false;
  const std::string attr(paint_target_name(target));
  const std::string written = paint_value_for_write(value);
  const std::string canon = canonical_color(value);
  const bool none = value == "none" || value == "one";
  Transaction tx(scene, paint_undo_label(target));
  const std::vector<std::uint64_t> targets = paint_targets(scene.root(), elements, target);
  for (std::uint64_t nid : targets) tx.setAttr(nid, attr, written);
  // Comes before the linking loop, since it would otherwise strip the links just made.
  remove_links_of_leaves(scene, tx, elements, target);
  const std::string qname = link_qname(target);
  for (std::uint64_t nid : targets) {
    const Node* n = element_at(scene, nid);
    if (!n) continue;
    // Reads the paint back after the write and links only elements that really show the swatch's
    // colour. Colours with a canonical form are compared in it; others, such as names or url
    // references, must equal the written text.
    const auto& cur = get_attr(*n, attr);
    bool link = false;
    if (none)
      link = cur == "none";
    else if (!canon.empty())
      link = canonical_color(cur) == canon;
    else
      link = cur == written;
    if (link) tx.setAttr(nid, qname, swatch_id);
  }
  tx.setSelection(elements);
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

int swatch_update(Scene& scene, std::string_view swatch_id, std::string_view value) {
  // An empty id is refused because an element without a link reads as empty and would match it.
  if (swatch_id.empty() || value.empty() || !document_element(scene.root())) return 0;
  const auto elements = collect_element_descendants(scene.root());
  int count = 0;
  Transaction tx(scene, "Update Swatch");
  for (PaintTarget target : {PaintTarget::fill, PaintTarget::stroke}) {
    const std::string attr(paint_target_name(target));
    const std::string local = link_local(target);
    for (std::uint64_t nid : elements) {
      const Node* n = element_at(scene, nid);
      if (!n || get_attr(*n, local) != swatch_id) continue;
      // Counts links, not edits: an element already showing the value is counted, and one linked
      // by both fill and stroke counts twice.
      ++count;
      if (get_attr(*n, attr) != value) tx.setAttr(nid, attr, value);
    }
  }
  // Area text keeps per-character swatch links inside its style runs; those
  // runs follow the swatch too (they are not counted as links).
  for (std::uint64_t nid : elements) {
    const Node* n = element_at(scene, nid);
    if (!n) continue;
    const auto& runs = get_attr(*n, "data-norv-charstyles");
    std::string recoloured;
    if (!runs.empty() && recolour_char_style_swatch(runs, swatch_id, value, recoloured)) {
      tx.setAttr(nid, "data-norv-charstyles", recoloured);
    }
  }
  tx.commit();
  return count;
}

// Removes only the links to the swatch; the painted colours stay on the elements.
bool swatch_delete_refs(Scene& scene, std::string_view swatch_id) {
  if (swatch_id.empty() || !document_element(scene.root())) return false;
  const auto elements = collect_element_descendants(scene.root());
  Transaction tx(scene, "Delete Swatch");
  for (PaintTarget target : {PaintTarget::fill, PaintTarget::stroke}) {
    const std::string local = link_local(target);
    const std::string qname = link_qname(target);
    for (std::uint64_t nid : elements) {
      const Node* n = element_at(scene, nid);
      if (n && get_attr(*n, local) == swatch_id) tx.setAttr(nid, qname, std::nullopt);
    }
  }
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

std::map<std::string, int> swatch_usage(const Scene& scene) {
  std::map<std::string, int> out;
  const Node* root_el = document_element(scene.root());
  if (!root_el) return out;
  const auto nonprinting = collect_nonprinting_nids(scene.root());
  // Pointers are fine to keep here, as nothing edits the tree while they are in use.
  std::vector<const Node*> elements;
  search_preorder(*root_el, [&](const Node& n, const Node* parent) {
    if (parent && n.is_element()) elements.push_back(&n);
    return Visit::descend;
  });
  for (PaintTarget target : {PaintTarget::fill, PaintTarget::stroke}) {
    const std::string attr(paint_target_name(target));
    const std::string local = link_local(target);
    for (const Node* n : elements) {
      // Guides and other marked elements do not count as use, just as the sync passes over them.
      if (nonprinting.count(n->nid)) continue;
      const auto& link = get_attr(*n, local);
      if (link.empty()) continue;
      // A link beside a url paint is not counted, because the element does not show a plain colour
      // there.
      if (ascii_lower(get_attr(*n, attr)).rfind("url(", 0) == 0) continue;
      // Counted per property, so one element whose fill and stroke both link to a swatch adds two.
      // Ids are not checked against the library.
      ++out[link];
    }
  }
  return out;
}

}  // namespace svgscene
