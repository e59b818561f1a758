// Colour commands of the master model: flat fill and stroke colours, the
// colour of one gradient stop (committed and live), swapping fill and stroke,
// and the eyedropper (from an object or from the canvas background). Each
// committed edit is one labelled undo step; nothing is recorded when nothing
// changed.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/set_color.h"
#include "scene/paint/stop_color.h"
#include "scene/text/char_styles.h"
#include "util/base64.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Turns caller keys into node ids and writes paint attributes on those nodes through transactions.
// The public operations check their input first, take an editable scene from beginEdit or the
// shared edit helper, then resolve the keys against that scene. The switch and the eyedropper
// reach shapes inside groups through for_each_leaf and finish in commit_if_changed. The two colour
// setters leave the writing to scene commands, while the stop preview writes into a preview
// transaction that stays open on success. The eyedropper's switches live in the shared model
// state.
constexpr std::string_view kCharStylesAttr = "data-norv-charstyles";

// Decides by element kind, so the eyedropper can leave the fill of open strokes alone. A path is
// not counted, even when its outline is open.
bool is_line_kind(const svgscene::Node& n) {
  return n.tag == svgscene::ElementKind::line || n.tag == svgscene::ElementKind::polyline;
}

// Elements among the ids whose local tag name is "text".
NodeIds text_objects(const svgscene::Scene& scene, const NodeIds& nids) {
  NodeIds out;
  for (const std::uint64_t nid : nids) {
    const svgscene::Node* n = svgscene::find_node(scene.root(), nid);
    if (n != nullptr && n->is_element() && svgscene::local_name(n->name) == "text") out.push_back(nid);
  }
  return out;
}

// Drops the per-run "fill" and swatch-link keys of each text object's run
// list, so a new fill of the whole object shows on every run. Run lists
// that cannot be read are left as they are.
void clear_run_fills(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& texts) {
  // Runs as the extra step of set_color and writes through the transaction it is handed, not one
  // of its own. Texts without a run list, or with an empty one, are skipped.
  for (const std::uint64_t nid : texts) {
    const svgscene::Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr) continue;
    const std::optional<std::string> value = svgscene::find_attr_value(*n, kCharStylesAttr);
    if (!value || value->empty()) continue;
    std::vector<svgscene::CharStyleRun> runs = svgscene::parse_char_style_runs(*value);
    if (runs.empty()) continue;
    bool changed = false;
    for (svgscene::CharStyleRun& run : runs) {
      // The compound assignment evaluates its right side even when changed is already true, so
      // both keys are erased. A short-circuiting "or" would leave "fsw" behind whenever "fill" was
      // found.
      changed |= run.style.erase("fill") > 0;
      changed |= run.style.erase("fsw") > 0;
    }
    // Written back only after a key was really removed; re-encoding an untouched list could alter
    // its text and record a change where there was none.
    if (changed) tx.setAttr(nid, kCharStylesAttr, kb::base64_encode(svgscene::char_style_runs_json(runs)));
  }
}

// The leaves the switch and the eyedropper paint: a "g" or "a" stands for its
// element children, nested "g" and "a" replaced by their own leaves.
NodeIds paint_leaves(const svgscene::Node& target) {
  // Walks depth first and keeps document order: a group holding a rect, a nested group with a
  // circle, and a path gives rect, circle, path. An empty group gives an empty list, so callers
  // then paint nothing for it.
  NodeIds out;
  auto is_container = [](const svgscene::Node& n) { return n.name == "g" || n.name == "a"; };
  if (!is_container(target)) {
    out.push_back(target.nid);
    return out;
  }
  // Explicit stack: groups nested arbitrarily deep in a foreign file stay safe.
  std::vector<std::pair<const svgscene::Node*, std::size_t>> stack{{&target, 0}};
  while (!stack.empty()) {
    // These names refer into the top stack entry, and a push may move the entries. The child index
    // is therefore advanced before the push, and neither name is used after it; `child` points
    // into the scene tree and stays valid.
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    const svgscene::Node& child = node->children[next++];
    if (!child.is_element()) continue;
    if (is_container(child))
      stack.push_back({&child, 0});
    else
      out.push_back(child.nid);
  }
  return out;
}

// Calls fn(leaf) for every existing leaf of every existing target.
template <class Fn>
void for_each_leaf(svgscene::Scene& scene, const NodeIds& targets, Fn&& fn) {
  for (const std::uint64_t nid : targets) {
    const svgscene::Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr) continue;
    // The leaves are held as ids and looked up again one by one, because fn edits the scene
    // between them and a node pointer kept from before might no longer hold.
    for (const std::uint64_t leaf : paint_leaves(*n)) {
      const svgscene::Node* l = svgscene::find_node(scene.root(), leaf);
      if (l != nullptr) fn(*l);
    }
  }
}

// Commits `tx` with the targets selected after redo when it recorded a
// change; otherwise rolls it back. The answer is whether it committed.
bool commit_if_changed(svgscene::Transaction& tx, const NodeIds& selection) {
  // Tested before the selection is set, so a call that only would have changed the selection
  // leaves no undo step.
  if (tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  tx.setSelection(selection);
  tx.commit();
  return true;
}

// The non-empty value of the attribute; none when absent or empty.
std::optional<std::string> present_value(const svgscene::Node& n, std::string_view name) {
  std::optional<std::string> v = svgscene::find_attr_value(n, name);
  // An empty attribute counts as absent, which lets the eyedropper's defaults apply: a source with
  // fill="" is read as "#000000".
  if (v && v->empty()) return std::nullopt;
  return v;
}

// The id a paint value "url(#id)" names; empty when it names none.
std::string referenced_id(const std::string& paint) {
  // Searching backwards from position 0 is a prefix test, so a flat colour or "none" ends here
  // with an empty id.
  if (paint.rfind("url(", 0) != 0) return {};
  const std::size_t hash = paint.find('#');
  if (hash == std::string::npos) return {};
  const std::size_t close = paint.find(')', hash + 1);
  // For url("#g1") the hash is at 5 and the bracket at 9, so three characters are taken, g1 and
  // the closing quote; the loop below strips the quote. Without a closing bracket the rest of the
  // text is taken.
  std::string id = paint.substr(hash + 1, close == std::string::npos ? std::string::npos : close - hash - 1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\t' || id.back() == '\n' || id.back() == '\r' ||
                         id.back() == '"' || id.back() == '\''))
    id.pop_back();
  return id;
}

// Searches the whole tree, not just defs, and returns the first match in document order when an id
// is repeated. Another kind of element with the same id does not end the search. Null when no
// linear or radial gradient matches.
const svgscene::Node* gradient_by_id(const svgscene::Node& root, const std::string& id) {
  const svgscene::Node* found = nullptr;
  svgscene::search_preorder(root, [&](const svgscene::Node& n, const svgscene::Node*) {
    if (n.is_element() &&
        (n.tag == svgscene::ElementKind::linearGradient || n.tag == svgscene::ElementKind::radialGradient)) {
      const std::optional<std::string> v = svgscene::find_attr_value(n, "id");
      if (v && *v == id) {
        found = &n;
        return svgscene::Visit::stop;
      }
    }
    return svgscene::Visit::descend;
  });
  return found;
}

// The elements whose paint a stop preview follows: a "g" stands for the
// elements below it (through nested "g" only); a lone line takes no fill.
NodeIds stop_preview_elements(const svgscene::Scene& scene, const NodeIds& nids, bool fill) {
  NodeIds out;
  for (const std::uint64_t nid : nids) {
    const svgscene::Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr || !n->is_element()) continue;
    if (svgscene::local_name(n->name) != "g") {
      const std::string_view local = svgscene::local_name(n->name);
      // Applies only to a line named directly; lines found inside a group below are still listed.
      if (fill && (local == "line" || local == "polyline")) continue;
      out.push_back(nid);
      continue;
    }
    std::vector<std::pair<const svgscene::Node*, std::size_t>> stack{{n, 0}};
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == node->children.size()) {
        stack.pop_back();
        continue;
      }
      const svgscene::Node& child = node->children[next++];
      if (!child.is_element()) continue;
      if (svgscene::local_name(child.name) == "g")
        stack.push_back({&child, 0});
      else
        out.push_back(child.nid);
    }
  }
  return out;
}

}  // namespace

bool NorvSkiaModel::masterSetColor(const Keys& keys, const std::optional<std::string>& target,
                                   const std::optional<std::string>& value) {
  if (!target || !value) return false;
  return no_throw(false, [&] {
    svgscene::Scene* scene = norvTextSceneForNids(keys);
    // Checked before beginEdit, so a call whose keys match nothing does not start an edit.
    if (scene == nullptr || norv_nids_from_keys(*scene, keys).empty()) return false;
    // The master scene starts from the committed document.
    if (scene == _st->doc.master.get()) scene = beginEdit();
    if (scene == nullptr) return false;
    // Resolved a second time because beginEdit may have changed the scene or returned another one;
    // ids from the first check are not reused.
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    const svgscene::PaintTarget paint = norv_paint_target(*target);
    std::function<void(svgscene::Transaction&)> extra;
    if (paint == svgscene::PaintTarget::fill) {
      const NodeIds texts = text_objects(*scene, nids);
      // The callback stays empty for strokes and for selections without text. It holds its own
      // copy of the id list, so it does not depend on the local one, which ends with this block.
      if (!texts.empty())
        extra = [scene, texts](svgscene::Transaction& tx) { clear_run_fills(*scene, tx, texts); };
    }
    svgscene::SwatchContext ctx;
    const svgscene::SetColorResult r = svgscene::set_color(*scene, nids, paint, *value, ctx, extra);
    // A colour that was accepted but altered nothing also answers false.
    return r.ok && r.changed;
  });
}

// Committed counterpart of the preview below. The colour text is passed on as given, without the
// "#" the preview adds.
bool NorvSkiaModel::masterSetGradientStopColor(const Keys& keys, const std::optional<std::string>& target,
                                               std::int64_t stopIndex, const std::optional<std::string>& value) {
  if (!target || !value) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return svgscene::set_gradient_stop_color(scene, nids, norv_paint_target(*target), static_cast<std::int32_t>(stopIndex),
                                             *value);
  });
}

// Shows a stop colour without committing it. On success the preview transaction is left open for a
// later call to end; on failure none stays open.
bool NorvSkiaModel::masterSetGradientStopColorPreview(const Keys& keys, const std::optional<std::string>& target,
                                                      std::int64_t stopIndex,
                                                      const std::optional<std::string>& value) {
  if (!target || !value) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    // Ends the preceding preview before anything is read, so repeated calls during a drag do not
    // build on each other. This happens even if the call then finds nothing to paint.
    endPreview();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return false;
    // Hex digits may come with or without the sign: "ff0000" and "#ff0000" both give "#ff0000".
    const std::string colour = value->rfind('#', 0) == 0 ? *value : "#" + *value;
    const bool fill = norv_paint_target(*target) == svgscene::PaintTarget::fill;
    const NodeIds elements = stop_preview_elements(*_st->doc.master, nids, fill);
    if (elements.empty()) return false;
    svgscene::Transaction* tx = beginPreview("gradient-stop-preview");
    if (tx == nullptr) return false;
    const std::int32_t index = std::max<std::int32_t>(0, static_cast<std::int32_t>(stopIndex));
    std::unordered_set<std::uint64_t> done;
    bool set = false;
    for (const std::uint64_t nid : elements) {
      const svgscene::Node* n = svgscene::find_node(_st->doc.master->root(), nid);
      if (n == nullptr) continue;
      const std::string id = referenced_id(svgscene::get_attr(*n, fill ? "fill" : "stroke"));
      if (id.empty()) continue;
      const svgscene::Node* gradient = gradient_by_id(_st->doc.master->root(), id);
      // Objects sharing a gradient lead to the same node; the set lets its stop be written once.
      // The null test must come first, since the insert reads the node.
      if (gradient == nullptr || !done.insert(gradient->nid).second) continue;
      NodeIds stops;
      for (const svgscene::Node& child : gradient->children)
        if (child.is_element() && svgscene::local_name(child.name) == "stop") stops.push_back(child.nid);
      if (stops.empty()) continue;
      // Out-of-range indexes settle on the nearest end: with three stops, 7 becomes 2, and -1 was
      // already raised to 0. The empty check above matters, because size minus one would wrap
      // around at zero.
      const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(index), stops.size() - 1);
      // The write goes to the gradient itself, so objects outside the selection that use it show
      // the new colour too.
      tx->setAttr(stops[at], "stop-color", colour);
      set = true;
    }
    if (!set) {
      endPreview();
      return false;
    }
    return true;
  });
}

bool NorvSkiaModel::masterSwitchPaint(const Keys& keys) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    svgscene::Transaction tx(scene, "Switch fill and stroke");
    bool switched = false;
    for_each_leaf(scene, nids, [&](const svgscene::Node& leaf) {
      const std::optional<std::string> fill = svgscene::find_attr_value(leaf, "fill");
      const std::optional<std::string> stroke = svgscene::find_attr_value(leaf, "stroke");
      // Leaves with neither attribute are left alone; the defaults below would otherwise give them
      // a black outline and no fill.
      if (!fill && !stroke) return;
      const std::optional<std::string> fill_opacity = svgscene::find_attr_value(leaf, "fill-opacity");
      const std::optional<std::string> stroke_opacity = svgscene::find_attr_value(leaf, "stroke-opacity");
      // The id and the four old values are copied before the first write, since `leaf` refers to
      // the live node and its attributes are about to be overwritten.
      const std::uint64_t nid = leaf.nid;
      // A missing attribute stands for its SVG initial value, no stroke and black fill. An object
      // with only fill="#ff0000" ends with fill "none" and stroke "#ff0000"; one with only a blue
      // stroke ends with blue fill and black stroke.
      tx.setAttr(nid, "fill", stroke ? *stroke : std::string("none"));
      tx.setAttr(nid, "stroke", fill ? *fill : std::string("#000000"));
      // Opacities are exchanged as they are, absence included, so a missing stroke opacity clears
      // the fill's.
      tx.setAttr(nid, "fill-opacity", stroke_opacity);
      tx.setAttr(nid, "stroke-opacity", fill_opacity);
      // A swatch link belongs to the paint it was set with; kept after the exchange, it would tie
      // the swatch to the other colour.
      tx.setAttr(nid, "fill-swatch", std::nullopt);
      tx.setAttr(nid, "stroke-swatch", std::nullopt);
      switched = true;
    });
    if (!switched) {
      tx.rollback();
      return false;
    }
    return commit_if_changed(tx, nids);
  });
}

bool NorvSkiaModel::masterEyedropperApply(const std::optional<std::string>& sourceKey, const Keys& targets) {
  if (!sourceKey) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    if (svgscene::find_node(_st->doc.master->root(), norv_node_id_for_key(_st->doc.master->root(), *sourceKey)) == nullptr ||
        norv_nids_from_keys(*_st->doc.master, targets).empty())
      return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // The source is looked up again in the scene being edited; the check above used the scene as
    // it was before beginEdit.
    const svgscene::Node* source = svgscene::find_node(scene->root(), norv_node_id_for_key(scene->root(), *sourceKey));
    const NodeIds nids = norv_nids_from_keys(*scene, targets);
    if (source == nullptr || nids.empty()) return false;

    // Everything is read from the source before the first write: the source
    // may be one of the targets.
    struct Copy {
      std::string_view name;
      bool enabled;
      std::optional<std::string> value;
    };
    // Fill and stroke have defaults, so a source without them still replaces the target's paint.
    // The other rows have none and are skipped when absent: a source with no stroke attributes
    // sets the target's stroke to "none" but leaves its width of 3.
    std::vector<Copy> copies = {
        {"fill", _st->eyedropper.fill, present_value(*source, "fill").value_or("#000000")},
        {"fill-opacity", _st->eyedropper.fill, present_value(*source, "fill-opacity")},
        {"stroke", _st->eyedropper.stroke, present_value(*source, "stroke").value_or("none")},
        {"stroke-opacity", _st->eyedropper.stroke, present_value(*source, "stroke-opacity")},
        {"stroke-width", _st->eyedropper.strokeWeight, present_value(*source, "stroke-width")},
        {"stroke-dasharray", _st->eyedropper.stroke, present_value(*source, "stroke-dasharray")},
        {"stroke-linecap", _st->eyedropper.stroke, present_value(*source, "stroke-linecap")},
        {"stroke-linejoin", _st->eyedropper.stroke, present_value(*source, "stroke-linejoin")},
    };
    const std::optional<std::string> opacity = present_value(*source, "opacity");

    svgscene::Transaction tx(*scene, "Eyedropper");
    for (const std::uint64_t nid : nids) {
      if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
      // Targets are taken one at a time because paint goes to the leaves while opacity goes to the
      // target itself. Opacity set on a group's children instead would let overlapping children
      // show through one another.
      for_each_leaf(*scene, NodeIds{nid}, [&](const svgscene::Node& leaf) {
        const bool line = is_line_kind(leaf);
        const std::uint64_t leaf_nid = leaf.nid;
        for (const Copy& c : copies) {
          if (!c.enabled || !c.value) continue;
          if (c.name == "fill" && line) continue;
          tx.setAttr(leaf_nid, c.name, *c.value);
        }
      });
      if (_st->eyedropper.opacity && opacity) tx.setAttr(nid, "opacity", *opacity);
    }
    return commit_if_changed(tx, nids);
  });
}

// A missing colour means white. The background has no outline to copy, so the stroke switch clears
// the target's stroke. With both switches off nothing is recorded and the answer is false.
bool NorvSkiaModel::masterEyedropperApplyBackgroundFill(const std::optional<std::string>& color, const Keys& targets) {
  const std::string colour = color.value_or("#ffffff");
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr || norv_nids_from_keys(*_st->doc.master, targets).empty()) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, targets);
    if (nids.empty()) return false;
    svgscene::Transaction tx(*scene, "Eyedropper");
    for_each_leaf(*scene, nids, [&](const svgscene::Node& leaf) {
      const std::uint64_t nid = leaf.nid;
      if (_st->eyedropper.fill && !is_line_kind(leaf)) tx.setAttr(nid, "fill", colour);
      if (_st->eyedropper.stroke) tx.setAttr(nid, "stroke", "none");
    });
    return commit_if_changed(tx, nids);
  });
}

}  // namespace vectormodel
