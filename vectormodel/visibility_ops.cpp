// Hiding, showing, locking and unlocking objects, and the two lookups that
// answer keys for a selection: every selectable object of a layer, and the
// selectable elements named by element ids.
//
// Hidden and locked are plain attributes: `visibility` "hidden" hides, and
// `se:locked` "1" with `pointer-events` "none" locks. Reading is wider than
// writing (a `display` of "none", an unprefixed `locked`, the layer lock
// attributes), so documents from elsewhere can be shown and unlocked too.
#include "vectormodel/visibility_ops.h"

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

using svgscene::get_attr;
using svgscene::Node;

constexpr std::string_view kLockAttr = "se:locked";

bool is_trim_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the argument, so the text behind it must outlive the result. A text of
// blanks alone becomes empty.
std::string_view trim_edges(std::string_view s) {
  while (!s.empty() && is_trim_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trim_char(s.back())) s.remove_suffix(1);
  return s;
}


// The node ids of the element ids, in order, repeats kept; empty and
// unknown ids dropped. Hidden, locked and defs content count like any other.
NodeIds nids_for_element_ids(const svgscene::Scene& scene, const std::vector<std::string>& ids) {
  NodeIds out;
  for (const std::string& id : ids) {
    if (id.empty()) continue;
    // Id 0 stands for not found, so it must not get into the list.
    const std::uint64_t n = norv_nid_for_id(scene.root(), id);
    if (n != 0) out.push_back(n);
  }
  return out;
}

// One labelled step over the elements with the given ids: `step(tx, nid)`
// for each; false, with nothing recorded, without a scene, without a known
// id or when no step changed anything.
template <class Step>
bool edit_elements_by_id(svgscene::Scene* scene, const std::vector<std::string>& ids, const std::string& label,
                         Step&& step) {
  // Null is accepted here so that callers can hand over the result of beginEdit() directly.
  if (scene == nullptr) return false;
  const NodeIds nids = nids_for_element_ids(*scene, ids);
  // Tested before the transaction is opened, so a call with unknown ids alone opens none.
  if (nids.empty()) return false;
  svgscene::Transaction tx(*scene, label);
  for (const std::uint64_t nid : nids) step(tx, nid);
  return norv_commit_if_changed(tx);
}

// Two attributes make up a lock: the mark itself, and pointer-events, which keeps the pointer from
// hitting the element when it is drawn. unlock_object must clear the same pair.
void lock(svgscene::Transaction& tx, std::uint64_t nid) {
  tx.setAttr(nid, kLockAttr, "1");
  tx.setAttr(nid, "pointer-events", "none");
}

// Both attributes are removed without looking at their values; an earlier pointer-events value is
// not restored.
void unlock_object(svgscene::Transaction& tx, std::uint64_t nid) {
  tx.setAttr(nid, kLockAttr, std::nullopt);
  tx.setAttr(nid, "pointer-events", std::nullopt);
}

// Either name can mark a locked layer, so both go, whichever one was found.
void unlock_layer_marks(svgscene::Transaction& tx, std::uint64_t nid) {
  tx.setAttr(nid, "data-norv-locked", std::nullopt);
  tx.setAttr(nid, "data-locked", std::nullopt);
}

// The style without its hiding declarations: none when nothing would change,
// else the new value ("" meaning the attribute goes).
std::optional<std::string> style_shown(const Node& node) {
  const auto& style = get_attr(node, "style");
  if (style.empty()) return std::nullopt;
  // The helper returns its input unchanged when it drops nothing, so plain comparison is enough to
  // detect a change. "display:none" alone becomes "", which set_or_remove_style turns into removal
  // of the attribute.
  std::string s = norv_style_without_visibility(style);
  if (s == style) return std::nullopt;
  return s;
}

void set_or_remove_style(svgscene::Transaction& tx, std::uint64_t nid, const std::string& style) {
  // Removes the attribute instead of leaving an empty style behind.
  if (style.empty())
    tx.setAttr(nid, "style", std::nullopt);
  else
    tx.setAttr(nid, "style", style);
}

// Each key-giving lookup calls this once before it reads a key, then draws fresh keys from the
// returned counter.
std::int64_t deduped_counter(svgscene::Scene& scene) {
  return norv_dedupe_nids(scene.root(), scene.largestKeyNumber());
}

// CSS property names ignore ASCII case. Changing just A to Z keeps the result independent of the
// locale and leaves other bytes alone.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

std::string norv_style_without_visibility(std::string_view style) {
  // These are views into the style argument, joined into a new string before the function returns.
  std::vector<std::string_view> kept;
  bool removed = false;
  std::size_t from = 0;
  // The bound includes the size itself: after a trailing semicolon one last empty piece is read
  // and skipped. Without a further semicolon, from becomes size + 1 and the loop ends.
  while (from <= style.size()) {
    const std::size_t semi = style.find(';', from);
    const std::size_t end = semi == std::string_view::npos ? style.size() : semi;
    const std::string_view decl = trim_edges(style.substr(from, end - from));
    from = end + 1;
    if (decl.empty()) continue;
    const std::size_t colon = decl.find(':');
    // A piece without a colon gets an empty property name, so it matches nothing and is kept as it
    // stands.
    const std::string property = ascii_lower(trim_edges(colon == std::string_view::npos ? std::string_view{} : decl.substr(0, colon)));
    // The value is not looked at: "visibility:visible" and "display:inline" are dropped just like
    // the hiding values.
    if (property == "display" || property == "visibility") {
      removed = true;
      continue;
    }
    kept.push_back(decl);
  }
  // Returning the original text keeps its spacing, which style_shown relies on to see that nothing
  // changed.
  if (!removed) return std::string(style);
  std::string out;
  // Only a changed style is respaced: "fill:red ;DISPLAY : none;stroke:blue" becomes "fill:red;
  // stroke:blue".
  for (const std::string_view d : kept) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

void norv_append_selectable_key(svgscene::Scene& scene, Node& node, std::int64_t& counter, Keys& keys) {
  // Appends nothing for a node that cannot be selected, and such a node is not given a key either.
  if (!norvIsSelectable(node)) return;
  std::string key = get_attr(node, kNidAttr);
  if (key.empty()) {
    // The counter is shared by reference across one lookup, so successive nodes draw from the same
    // sequence. When no key can be had, the node is left out of the answer.
    std::optional<std::string> fresh = norv_take_key(counter);
    if (!fresh) return;
    // The key is stored on the node before it is answered, so a later call with this key can find
    // the object again.
    norv_set_nid_key(scene, node, *fresh);
    key = std::move(*fresh);
  }
  keys.push_back(norv_text_result(std::move(key)).value_or(std::string()));
}

// ---------------------------------------------------------------------------
// Hiding and showing
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterHideSelection(const Keys& keys) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    svgscene::Transaction tx(*scene, "Hide");
    // Visibility is inherited in SVG, so hiding a group also hides its content, except for
    // descendants that set their own visibility.
    for (const std::uint64_t nid : nids) tx.setAttr(nid, "visibility", "hidden");
    // Clearing the selection belongs to the same transaction as the hiding, so both are committed
    // together.
    tx.setSelection({});
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterShowAll() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    std::set<std::uint64_t> layers;
    // Collected up front so that the walk can tell a layer from an ordinary group by its id.
    for (const svgscene::LayerInfo& l : svgscene::list_layers(*scene)) layers.insert(l.nid);

    // What the walk found on one element. Changes are applied from these records after the walk
    // has finished, so the tree is not edited while it is being traversed.
    struct Record {
      std::uint64_t nid;
      bool visibility;
      bool display;
      // Has a value only if the style must change; an empty string then means removing the
      // attribute.
      std::optional<std::string> style;
    };
    std::vector<Record> records;
    svgscene::walk_preorder(scene->root(), [&](const Node& n, std::size_t) {
      // A layer keeps its own hiding; what it holds is still shown.
      if (!n.is_element() || layers.count(n.nid) != 0) return true;
      const auto& visibility = get_attr(n, "visibility");
      // Only hiding values count for the two attributes, so an explicit visibility of "visible"
      // stays. In SVG "collapse" hides shapes just as "hidden" does.
      Record r{n.nid, visibility == "hidden" || visibility == "collapse", get_attr(n, "display") == "none",
               style_shown(n)};
      if (r.visibility || r.display || r.style) records.push_back(std::move(r));
      return true;
    });
    // Nothing hidden was found, so no transaction is opened.
    if (records.empty()) return false;

    svgscene::Transaction tx(*scene, "Show All");
    for (const Record& r : records) {
      if (r.visibility) tx.setAttr(r.nid, "visibility", std::nullopt);
      if (r.display) tx.setAttr(r.nid, "display", std::nullopt);
      if (r.style) set_or_remove_style(tx, r.nid, *r.style);
    }
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterSetElementsVisible(const std::vector<std::string>& elementIds, bool visible) {
  return no_throw(false, [&] {
    // Answered before beginEdit(), so an empty list does not start an edit.
    if (elementIds.empty()) return false;
    svgscene::Scene* scene = beginEdit();
    // The step uses the captured scene pointer without a test of its own; that holds because
    // edit_elements_by_id returns on null before it runs any step.
    return edit_elements_by_id(scene, elementIds, visible ? "Show" : "Hide",
                               [&](svgscene::Transaction& tx, std::uint64_t nid) {
                                 if (!visible) {
                                   // Hiding writes this one attribute and, unlike
                                   // masterHideSelection, leaves the selection alone.
                                   tx.setAttr(nid, "visibility", "hidden");
                                   return;
                                 }
                                 // There is no layer test here, so naming a layer's id shows the
                                 // layer itself, which masterShowAll does not do.
                                 tx.setAttr(nid, "visibility", std::nullopt);
                                 const Node* node = svgscene::find_node(scene->root(), nid);
                                 if (node == nullptr) return;
                                 // Other display values are kept; only "none" hides the element.
                                 if (get_attr(*node, "display") == "none") tx.setAttr(nid, "display", std::nullopt);
                                 if (const std::optional<std::string> style = style_shown(*node))
                                   set_or_remove_style(tx, nid, *style);
                               });
  });
}

// ---------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterLockSelection(const Keys& keys) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    svgscene::Transaction tx(*scene, "Lock");
    for (const std::uint64_t nid : nids) lock(tx, nid);
    // Locked objects leave the selection within the same transaction.
    tx.setSelection({});
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterUnlockAll() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Object locks and layer marks are cleared by different helpers, so they are gathered
    // separately. An element carrying both kinds appears in both lists.
    NodeIds objects;
    NodeIds layers;
    svgscene::walk_preorder(scene->root(), [&](const Node& n, std::size_t) {
      // Returning true keeps the walk going, so the content below a non-element such as the
      // document node is still reached.
      if (!n.is_element()) return true;
      if (get_attr(n, "locked") == "1") objects.push_back(n.nid);
      if (get_attr(n, "data-norv-locked") == "true" || get_attr(n, "data-locked") == "true") layers.push_back(n.nid);
      return true;
    });
    if (objects.empty() && layers.empty()) return false;
    svgscene::Transaction tx(*scene, "Unlock All");
    for (const std::uint64_t nid : objects) unlock_object(tx, nid);
    for (const std::uint64_t nid : layers) unlock_layer_marks(tx, nid);
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterSetElementsLocked(const std::vector<std::string>& elementIds, bool locked) {
  return no_throw(false, [&] {
    if (elementIds.empty()) return false;
    // The null check for beginEdit() lies in edit_elements_by_id, which also answers false if no
    // step changed anything.
    return edit_elements_by_id(beginEdit(), elementIds, locked ? "Lock" : "Unlock",
                               [&](svgscene::Transaction& tx, std::uint64_t nid) {
                                 if (locked) {
                                   lock(tx, nid);
                                   return;
                                 }
                                 // An id may name an object or a layer, so both kinds of lock are
                                 // cleared without asking which it is.
                                 unlock_object(tx, nid);
                                 unlock_layer_marks(tx, nid);
                               });
  });
}

// ---------------------------------------------------------------------------
// Lookups: no transaction; keys they give out are written straight onto the
// nodes, as key seeding does.
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterSelectAllNids(const std::optional<std::string>& layerName) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr) return {};
    svgscene::Scene& scene = *_st->doc.master;
    const std::uint64_t layer = norv_target_layer(scene, layerName.value_or(std::string()), _st->doc.currentLayer);
    // Runs before node pointers are taken and before keys are read, so the answer holds the keys
    // as they stand after this pass.
    std::int64_t counter = deduped_counter(scene);
    Keys keys;
    Node* svg = svgscene::scene_svg_root(scene);
    Node* layer_node = layer == 0 ? nullptr : svgscene::find_node(scene.root(), layer);
    // Only direct children are offered, so a group answers with one key and its members are not
    // listed. The layer's children come first, then the objects lying outside any layer.
    if (layer_node != nullptr) {
      for (Node& child : layer_node->children) norv_append_selectable_key(scene, child, counter, keys);
      if (svg != nullptr) {
        std::set<std::uint64_t> layers;
        for (const svgscene::LayerInfo& l : svgscene::list_layers(scene)) layers.insert(l.nid);
        for (Node& child : svg->children)
          if (layers.count(child.nid) == 0) norv_append_selectable_key(scene, child, counter, keys);
      }
      return keys;
    }
    // Reached when no layer was resolved or its node is gone: the direct children of the svg root
    // are offered instead.
    if (svg != nullptr)
      for (Node& child : svg->children) norv_append_selectable_key(scene, child, counter, keys);
    return keys;
  });
}

Keys NorvSkiaModel::masterNidsForElementIds(const std::vector<std::string>& elementIds) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr || elementIds.empty()) return {};
    svgscene::Scene& scene = *_st->doc.master;
    std::int64_t counter = deduped_counter(scene);
    Keys keys;
    // Holds keys, not element ids, so an object named twice is answered once: for the ids a, b, a
    // the result has two keys, in the order first met.
    std::unordered_set<std::string> answered;
    for (const std::string& id : elementIds) {
      if (id.empty()) continue;
      const std::uint64_t nid = norv_find_selectable_by_id(scene.root(), id, true);
      if (nid == 0) continue;
      Node* node = svgscene::find_node(scene.root(), nid);
      if (node == nullptr) continue;
      std::string key = get_attr(*node, kNidAttr);
      if (key.empty()) {
        std::optional<std::string> fresh = norv_take_key(counter);
        // Goes on instead of stopping, since later elements may already carry a key and need no
        // fresh one.
        if (!fresh) continue;
        norv_set_nid_key(scene, *node, *fresh);
        key = std::move(*fresh);
      }
      // The set takes its copy before the key is moved into the result, so the order of these two
      // steps matters.
      if (answered.insert(key).second) keys.push_back(norv_text_result(std::move(key)).value_or(std::string()));
    }
    return keys;
  });
}

}  // namespace vectormodel
