/*
 * The points of one drag become a styled path element that goes into the scene in one transaction.
 * Style and path data are settled first, and the id source is asked only once there is path data
 * to write. Inside the transaction the order is insert, remove the replaced node, select, commit;
 * a refused insert rolls everything back.
 */
#include "scene/path/pencil_stroke.h"

#include "scene/core/transaction.h"
#include "scene/path/curve_fitter.h"

namespace svgscene {

namespace {

// Zero and NaN fail the test too and become 1.
double unit_or_one(double v) { return (v > 0 && v <= 1) ? v : 1.0; }

}  // namespace

PencilStyle resolve_pencil_style(const PencilParams& params) {
  PencilStyle style;
  if (!is_no_paint(params.stroke_colour)) style.colour = params.stroke_colour;
  else if (!is_no_paint(params.fill_colour)) style.colour = params.fill_colour;
  else style.colour = "#000000";
  style.width = params.width > 0 ? params.width : 1.0;
  style.stroke_opacity = unit_or_one(params.stroke_opacity);
  style.opacity = unit_or_one(params.opacity);
  return style;
}

Node make_pencil_path(std::string_view id, std::string_view d, const PencilStyle& style) {
  Node n = new_element("path", {
                                   {"id", std::string(id)},
                                   {"d", std::string(d)},
                                   {"fill", "none"},
                                   {"stroke", style.colour},
                                   {"stroke-width", stroke_number_text(style.width)},
                                   {"stroke-opacity", stroke_number_text(style.stroke_opacity)},
                                   {"stroke-linecap", "round"},
                                   {"stroke-linejoin", "round"},
                                   {"opacity", stroke_number_text(style.opacity)},
                                   {"style", "pointer-events:inherit"},
                               });
  n.self_closing = true;
  n.tail = "/>";
  n.close_text.clear();
  return n;
}

StrokeResult pencil_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                           const std::vector<Point>& points, const PencilParams& params, const IdSource& ids,
                           bool select, const std::optional<PencilReplace>& replace, double zoom) {
  StrokeResult result;
  const PencilStyle style = resolve_pencil_style(params);
  // The tolerance shrinks in document units as the view is enlarged: 1.25 at zoom 2, 0.625 at zoom
  // 4.
  const double tolerance = zoom == 0 ? 2.5 : 2.5 / zoom;
  std::string d = pencil_path_d(points, tolerance);
  if (d.empty() || !ids) return result;

  Node path = make_pencil_path(ids(), d, style);
  std::string label = "Pencil Stroke";
  if (replace) {
    apply_attributes(path, replace->attrs);
    if (!replace->label.empty()) label = replace->label;
  }

  Transaction tx(scene, label);
  // The node is moved away here; d is still usable for the result because make_pencil_path copied
  // it into the attributes.
  const std::uint64_t nid = tx.insertNode(parent, index, std::move(path));
  if (nid == 0) {
    // No such parent: a redraw must not remove the old path without putting
    // the new one in, so nothing of the step is kept.
    tx.rollback();
    return result;
  }
  // Removal follows the insert, so index is applied while the old node is still in the tree, and a
  // failed insert never reaches this line.
  if (replace && replace->nid != 0) tx.removeNode(replace->nid);
  if (select) tx.setSelection({nid});
  tx.commit();

  result.ok = true;
  result.nid = nid;
  result.d = std::move(d);
  result.label = std::move(label);
  return result;
}

}  // namespace svgscene
