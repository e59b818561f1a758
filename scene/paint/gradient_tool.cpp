/*
 * Turns a finished drag into one undoable change of the scene. The two apply functions validate
 * their targets first, build a detached gradient element and hand it to commit_tool_gradient,
 * which inserts it as a definition and points the paints at it within one transaction. The edit
 * function takes the other path and changes the attributes of a definition already in the tree. A
 * refused request returns before a transaction is opened, so it leaves no undo step.
 */
#include "scene/paint/gradient_tool.h"

#include <utility>

#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

constexpr std::string_view kGradientToolLabel = "Gradient Tool";

// Builds the element without an id; the id is handed to insert_def separately. The flag only
// selects the gradientUnits text, and the coordinates are written as given, so the caller must
// supply them in the matching units.
Node tool_gradient(bool user_space, std::string_view start_color, double x1, double y1, double x2, double y2) {
  Node g = new_element("linearGradient", AttrPairs{
                                             {"gradientUnits", user_space ? "userSpaceOnUse" : "objectBoundingBox"},
                                             {"x1", format_fixed5(x1)},
                                             {"y1", format_fixed5(y1)},
                                             {"x2", format_fixed5(x2)},
                                             {"y2", format_fixed5(y2)},
                                         });
  // An empty start colour would leave the stop without a usable colour, so mid grey stands in. The
  // end stop is white whatever the start is.
  g.children.push_back(new_empty_element(
      "stop", {{"offset", "0"}, {"stop-color", start_color.empty() ? "#808080" : std::string(start_color)}}));
  g.children.push_back(new_empty_element("stop", {{"offset", "1"}, {"stop-color", "#ffffff"}}));
  return g;
}

// Callers pass only ids that is_element has accepted, since nothing is checked again here. The
// definition goes in before the references, and both belong to the same transaction, so one undo
// takes back the paints together with the gradient.
PaintCommandResult commit_tool_gradient(Scene& scene, const std::vector<std::uint64_t>& targets, PaintTarget target,
                                        Node def, std::string_view id) {
  PaintCommandResult result;
  Transaction tx(scene, std::string(kGradientToolLabel));
  result.def_nid = insert_def(scene.root(), tx, std::move(def), id);
  result.def_id = std::string(id);
  const std::string paint = "url(#" + result.def_id + ")";
  for (const std::uint64_t nid : targets) set_paint_reference(tx, scene.root(), nid, paint_target_name(target), paint);
  tx.commit();
  result.ok = true;
  return result;
}

// False for an id that is not in the tree as well as for a node that is not an element.
bool is_element(Scene& scene, std::uint64_t nid) {
  const Node* n = scene.findNode(nid);
  return n != nullptr && n->is_element();
}

}  // namespace

PaintCommandResult gradient_tool_apply(Scene& scene, std::uint64_t nid, PaintTarget target,
                                       std::string_view start_color, std::string_view id, double x1, double y1,
                                       double x2, double y2) {
  if (!is_element(scene, nid)) {
    PaintCommandResult result;
    result.error = "bad element";
    return result;
  }
  return commit_tool_gradient(scene, {nid}, target, tool_gradient(false, start_color, x1, y1, x2, y2), id);
}

PaintCommandResult gradient_tool_apply_multi(Scene& scene, const std::vector<std::uint64_t>& nids,
                                             PaintTarget target, std::string_view start_color, std::string_view id,
                                             double x1, double y1, double x2, double y2) {
  std::vector<std::uint64_t> kept;
  for (const std::uint64_t nid : nids)
    if (is_element(scene, nid)) kept.push_back(nid);
  // The count is taken after filtering: three ids of which two are text nodes leave one element
  // and are refused.
  if (kept.size() < 2) {
    PaintCommandResult result;
    result.error = "multi gradient needs >= 2 elements";
    return result;
  }
  return commit_tool_gradient(scene, kept, target, tool_gradient(true, start_color, x1, y1, x2, y2), id);
}

bool gradient_tool_edit(Scene& scene, std::uint64_t def_nid, const GradientEdit& edit) {
  const Node* def = scene.findNode(def_nid);
  if (def == nullptr || !def->is_element() ||
      (def->tag != ElementKind::linearGradient && def->tag != ElementKind::radialGradient))
    return false;
  // Pairs attribute names with pointers into the edit, so that the check and the write below run
  // over the same list. The pointers are valid only as long as the edit is.
  const std::pair<const char*, const std::optional<double>*> values[] = {
      {"x1", &edit.x1}, {"y1", &edit.y1}, {"x2", &edit.x2}, {"y2", &edit.y2}, {"cx", &edit.cx},
      {"cy", &edit.cy}, {"r", &edit.r},   {"fx", &edit.fx}, {"fy", &edit.fy},
  };
  // New units always count as a change. Without them, at least one coordinate must be present or
  // there must be a transform to remove; asking to clear a transform that is absent or empty
  // returns false and adds no undo step.
  if (!edit.units) {
    bool any = false;
    for (const auto& [name, v] : values) any = any || v->has_value();
    const bool transform_to_clear = edit.clear_transform && !get_attr(*def, "gradientTransform").empty();
    if (!any && !transform_to_clear) return false;
  }
  Transaction tx(scene, std::string(kGradientToolLabel));
  for (const auto& [name, v] : values)
    if (v->has_value()) tx.setAttr(def_nid, name, format_fixed5(**v));
  if (edit.units) tx.setAttr(def_nid, "gradientUnits", *edit.units);
  if (edit.clear_transform) tx.setAttr(def_nid, "gradientTransform", std::nullopt);
  tx.commit();
  return true;
}

}  // namespace svgscene
