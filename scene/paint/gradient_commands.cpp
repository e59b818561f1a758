/*
 * Points the fill or stroke of elements at a gradient definition, reusing an equal one when the
 * document has it. apply_gradient does the work inside a transaction its caller owns: it measures
 * the shapes, builds the definition, finds or inserts it, then writes the references. set_gradient
 * wraps that in a transaction it commits, while GradientPreview keeps the transaction open in tx_
 * until it is committed or cleared. Both entry points refuse to start while another transaction is
 * open on the scene.
 */
#include "scene/paint/gradient_commands.h"

#include <utility>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

namespace svgscene {

namespace {

// What makes two gradient definitions equal: attributes apart from the id,
// and the texts of every stop in order.
struct GradientDescription {
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::string> stops;  // three texts per stop
  bool operator==(const GradientDescription&) const = default;
};

// Missing colour and opacity are filled in as "#000000" and "1", so a stop that omits them equals
// one that spells them out in just that way. The comparison is otherwise textual: an offset of
// "0.5" and one of "50%" do not match.
GradientDescription describe(const Node& g) {
  GradientDescription d;
  d.attrs = def_attr_signature(g);
  for (const Node& c : g.children) {
    if (!c.is_element() || local_name(c.name) != "stop") continue;
    d.stops.push_back(get_attr(c, "offset"));
    const auto& color = get_attr(c, "stop-color");
    d.stops.push_back(color.empty() ? "#000000" : color);
    const auto& opacity = get_attr(c, "stop-opacity");
    d.stops.push_back(opacity.empty() ? "1" : opacity);
  }
  return d;
}

}  // namespace

// The transform of `node` itself is not applied here; a caller that wants it must include it in
// `m`. Bounds and count are added to, not reset, so several calls can gather one joint box.
void accumulate_shape_bounds(const Node& node, const Mat3& m, Rect& bounds, std::size_t& count) {
  // Explicit stack: documents may nest far deeper than the call stack allows.
  std::vector<std::pair<const Node*, Mat3>> stack;
  stack.emplace_back(&node, m);
  while (!stack.empty()) {
    const auto [n, mat] = stack.back();
    stack.pop_back();
    if (n->is_element() && is_basic_shape(n->tag)) {
      const Rect box = path_bbox(shape_path_data(*n));
      if (!box.empty()) {
        Rect mapped;
        // All four corners are needed because the matrix may rotate. Turning a 10 by 10 box by 45
        // degrees puts two opposite corners on one vertical line, which alone would give a width
        // of zero.
        for (const Point p : {Point{box.xmin, box.ymin}, Point{box.xmax, box.ymin}, Point{box.xmin, box.ymax},
                              Point{box.xmax, box.ymax}})
          mapped.add_point(map_point(mat, p));
        bounds.add_rect(mapped);
        ++count;
      }
    }
    // Pushed in reverse so that children are popped in document order. Each child's matrix is the
    // parent's times its own, so the child's transform acts on a point first.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) stack.emplace_back(&*it, mat_mul(mat, node_transform(*it)));
  }
}

const Node* find_equivalent_gradient(const Node& root, const Node& built) {
  std::vector<const Node*> candidates;
  collect_elements_of_kind(root, built.tag, candidates);
  const GradientDescription want = describe(built);
  for (const Node* c : candidates)
    if (describe(*c) == want) return c;
  return nullptr;
}

PaintCommandResult apply_gradient(Node& root, Transaction& tx, const std::vector<std::uint64_t>& nids,
                                  PaintTarget target, const GradientSpec& spec, std::string_view id) {
  PaintCommandResult result;
  const std::vector<std::uint64_t> kept = existing_elements(root, nids);
  if (kept.empty()) {
    result.error = "empty selection";
    return result;
  }
  GradientSpec copy = spec;

  Rect bounds;
  std::size_t shapes = 0;
  // A single element is measured in its own coordinates, without its own transform. Several
  // elements have no such common system, so each is first carried through its accumulated
  // transform.
  if (kept.size() == 1) {
    accumulate_shape_bounds(*find_node(static_cast<const Node&>(root), kept.front()), Mat3{}, bounds, shapes);
  } else {
    for (const std::uint64_t nid : kept)
      accumulate_shape_bounds(*find_node(static_cast<const Node&>(root), nid), accumulated_transform(root, nid),
                              bounds, shapes);
  }
  // With fewer than two shapes the units and transform asked for in the spec stay as they are.
  // Otherwise the matrix stretches the unit square over the joint box: for x 10 to 110 and y 20 to
  // 70 it scales by 100 and 50 and moves by 10 and 20, so (0,0) lands on (10,20) and (1,1) on
  // (110,70). This replaces any transform in the spec.
  if (shapes >= 2 && !bounds.empty()) {
    double w = bounds.xmax - bounds.xmin;
    double h = bounds.ymax - bounds.ymin;
    // A flat box, such as that of two level lines, would give a scale of zero and a matrix that
    // cannot be inverted. The negated test also catches NaN.
    if (!(w > 0)) w = 1;
    if (!(h > 0)) h = 1;
    copy.user_space = true;
    copy.transform = "matrix(" + format_fixed4(w) + " 0 0 " + format_fixed4(h) + " " + format_fixed4(bounds.xmin) +
                     " " + format_fixed4(bounds.ymin) + ")";
  }

  Node built = build_gradient_node(copy);
  const Node* same = find_equivalent_gradient(root, built);
  // An equal definition without an id cannot be named in a url() reference, so it is passed over
  // and a new one is inserted.
  if (same != nullptr && !get_attr(*same, "id").empty()) {
    result.def_nid = same->nid;
    result.def_id = get_attr(*same, "id");
    result.reused = true;
  } else {
    result.def_nid = insert_def(root, tx, std::move(built), id);
    result.def_id = std::string(id);
  }

  const std::string paint = "url(#" + result.def_id + ")";
  for (const std::uint64_t nid : kept) set_paint_reference(tx, root, nid, paint_target_name(target), paint);
  result.ok = true;
  return result;
}

PaintCommandResult set_gradient(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                                const GradientSpec& spec, std::string_view id) {
  PaintCommandResult result;
  const std::vector<std::uint64_t> kept = existing_elements(scene.root(), nids);
  if (kept.empty()) {
    result.error = "empty selection";
    return result;
  }
  // A second transaction over an open one (a live preview) would commit on
  // top of edits that are later rolled back, corrupting the history.
  if (scene.inTransaction()) {
    result.error = "transaction open";
    return result;
  }
  Transaction tx(scene, paint_undo_label(target));
  result = apply_gradient(scene.root(), tx, kept, target, spec, id);
  if (result.ok) {
    // The filtered list is selected, so ids that no longer exist in the document do not enter the
    // selection.
    tx.setSelection(kept);
    tx.commit();
  } else {
    tx.rollback();
  }
  return result;
}

PaintCommandResult insert_gradient_def(Node& root, Transaction& tx, const GradientSpec& spec, std::string_view id) {
  PaintCommandResult result;
  Node built = build_gradient_node(spec);
  const Node* same = find_equivalent_gradient(root, built);
  if (same != nullptr && !get_attr(*same, "id").empty()) {
    result.ok = true;
    result.reused = true;
    result.def_nid = same->nid;
    result.def_id = get_attr(*same, "id");
    return result;
  }
  result.def_nid = insert_def(root, tx, std::move(built), id);
  // A node id of 0 signals that nothing was inserted.
  if (result.def_nid == 0) {
    result.error = "insertDef failed";
    return result;
  }
  result.ok = true;
  result.def_id = std::string(id);
  return result;
}

// ---------------------------------------------------------------------------
// Previews
// ---------------------------------------------------------------------------

PaintCommandResult GradientPreview::show(const std::vector<std::uint64_t>& nids, PaintTarget target,
                                         const GradientSpec& spec, std::string_view id) {
  // The earlier preview must go first: its own open transaction would trip the check below, and
  // the new gradient has to be applied to the document as it was before any preview.
  clear();
  PaintCommandResult result;
  if (scene_->inTransaction()) {
    result.error = "transaction open";
    return result;
  }
  tx_.emplace(*scene_, std::string(label), true);
  result = apply_gradient(scene_->root(), *tx_, nids, target, spec, id);
  if (!result.ok) clear();
  return result;
}

bool GradientPreview::commit(PaintTarget target) {
  if (!isOpen()) return false;
  tx_->commitWithLabel(paint_undo_label(target));
  // Dropping the finished transaction makes isOpen() false, so a later clear() or the destructor
  // finds nothing to roll back.
  tx_.reset();
  return true;
}

void GradientPreview::clear() {
  if (isOpen()) tx_->rollback();
  tx_.reset();
}

PaintCommandResult GradientPreview::set_gradient(const std::vector<std::uint64_t>& nids, PaintTarget target,
                                                 const GradientSpec& spec, std::string_view id) {
  clear();
  // The namespace is spelled out because the member of the same name hides the free function here.
  return svgscene::set_gradient(*scene_, nids, target, spec, id);
}

}  // namespace svgscene
