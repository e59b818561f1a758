// Shape and primitive creation of the master model: rectangles, ellipses,
// rounded rectangles, lines, regular polygons and stars. Each creator builds
// its element from the current shape paint, appends it on top of the target
// layer in one labelled step, selects it and answers its key.
#include "vectormodel/shape_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/path/coord_format.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// The text of a coordinate or length of a new shape: rounded to five
// decimals, as edited path data is, then the fewest digits that read back
// (40 is "40", not "4e+01"; a dragged 85.99999999999994 is "86").
std::string shape_number(double v) {
  std::string out;
  // The helper appends to the string it is given, so the text starts out empty.
  svgscene::append_coord_5(out, v);
  return out;
}

// Vertex i of `count` vertices, at angle rot + (k·π) / divisor with k an
// integer, rounded to thousandths (halves away from zero).
std::string vertex_path(std::int64_t count, std::int64_t divisor, std::int64_t step, double cx, double cy,
                        double rot, double outer, double inner) {
  // Shared by polygons and stars. The angle between neighbours is step·π / divisor: a hexagon
  // passes count 6, divisor 6, step 2 and gets π/3, while a five-pointed star passes count 10,
  // divisor 5, step 1 and gets π/5.
  std::string d;
  for (std::int64_t i = 0; i < count; ++i) {
    // The product i * step is formed in integers and the angle is computed afresh for each vertex,
    // so rounding errors do not add up along the outline as they would with a running sum.
    const double theta = rot + static_cast<double>(i * step) * std::numbers::pi / static_cast<double>(divisor);
    // Even vertices take the outer radius and odd ones the inner. Polygons pass the same radius
    // twice, which makes the alternation harmless even for an odd number of sides.
    const double r = (i % 2 == 0) ? outer : inner;
    // fma computes r·cos(theta) + cx with a single rounding. Scaling by 1000 around std::round
    // then keeps three decimals: 12.34567 becomes 12.346.
    const double x = std::round(1000.0 * std::fma(r, std::cos(theta), cx)) / 1000.0;
    const double y = std::round(1000.0 * std::fma(r, std::sin(theta), cy)) / 1000.0;
    // Finite input can still overflow here, since a coordinate near 1e306 exceeds the range of a
    // double once multiplied by 1000. The whole path is then dropped, and the creators read the
    // empty string as a refusal.
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    d += (i == 0) ? 'M' : 'L';
    svgscene::append_point_5(d, x, y);
  }
  // Z draws the last edge back to the first vertex, so that vertex is not repeated.
  d += 'Z';
  return d;
}

// Clamping happens in 64 bits, before the narrowing to int, so a huge count cannot wrap. Counts of
// 2, 0 or -5 become 3, and 20000 becomes 10000.
int vertex_count(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, 3, kMaxShapeVertexCount)); }

// True when no value is NaN or infinite. The creators call it before they compare sizes or format
// numbers.
bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Appends the element built by `build(id)` as the last child of the target
// layer in one step labelled `label`, selects it and answers its key.
template <class Build>
std::optional<std::string> create_on_layer(svgscene::Scene& scene, const std::optional<std::string>& layer,
                                           const std::string& current, std::string_view tag, const char* label,
                                           Build&& build) {
  // The layer asked for and the current layer are both passed on, with an absent request turned
  // into an empty text. A result of 0 means there is no layer to draw on, and the scene is left
  // unchanged.
  const std::uint64_t target = norv_target_layer(scene, layer.value_or(std::string()), current);
  if (target == 0) return std::nullopt;
  const svgscene::Node* layer_node = scene.findNode(target);
  if (layer_node == nullptr) return std::nullopt;
  // The id is drawn first because `build` writes it into the attribute list; the finished element
  // is then moved into the scene.
  const std::string id = svgscene::IdAllocator(scene).next();
  svgscene::Node element = norv_make_element(tag, build(id));
  // Inserting at the number of existing children makes the element the last child, which SVG
  // paints on top. The count is taken before the insertion changes the list.
  const std::size_t index = layer_node->children.size();
  svgscene::Transaction tx(scene, label);
  const std::uint64_t nid = tx.insertNode(target, index, std::move(element));
  if (nid == 0) return std::nullopt;  // the open transaction rolls back
  // The selection is set inside the open transaction, so it belongs to the same labelled step as
  // the insertion.
  tx.setSelection({nid});
  tx.commit();
  // Callers work with keys rather than node numbers, so the new node is translated before it is
  // returned.
  const Keys keys = norv_keys_from_nids(scene, {nid});
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

}  // namespace

std::string norv_polygon_path_d(int n, double cx, double cy, double r, double rot) {
  const int sides = vertex_count(n);
  // With divisor n and step 2 the vertices are 2π/n apart and make one full turn: four sides at
  // rot 0 stand at 0, π/2, π and 3π/2. Counting n again here also covers callers that did not
  // clamp it.
  return vertex_path(sides, sides, 2, cx, cy, rot, r, r);
}

std::string norv_star_path_d(int n, double cx, double cy, double outer, double inner, double rot) {
  const int points = vertex_count(n);
  // Twice as many vertices with step 1 lie π/n apart. For five points that is 36 degrees: outer
  // points at 0, 72, 144 and so on, with inner points at 36, 108 and so on.
  return vertex_path(2 * static_cast<std::int64_t>(points), points, 1, cx, cy, rot, outer, inner);
}

// ---------------------------------------------------------------------------
// Creators
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterCreateShape(const std::optional<std::string>& kind,
                                                            const std::optional<std::string>& layer, double x,
                                                            double y, double w, double h) {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    // Zero and negative sizes are refused, not flipped, so a box dragged up or to the left must be
    // normalised by the caller first.
    if (!kind || _st->doc.master == nullptr || !finite({x, y, w, h}) || !(w > 0) || !(h > 0)) return std::nullopt;
    // Any kind other than these two texts, unknown ones included, yields a plain rectangle. Only
    // an absent kind is refused.
    const bool ellipse = *kind == "ellipse";
    const bool rounded = *kind == "roundedrect";
    const double cx = x + w * 0.5;
    const double cy = y + h * 0.5;
    // Two finite numbers can add up to infinity, so the centre needs its own test. Rectangles are
    // written from x and y and do not use it.
    if (ellipse && !finite({cx, cy})) return std::nullopt;
    const std::string width = norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1.5");
    // Editing starts only after the arguments have passed, so a refused call returns without
    // having reached beginEdit.
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const char* label = ellipse ? "Create ellipse" : rounded ? "Create rounded rect" : "Create rect";
    return create_on_layer(*scene, layer, _st->doc.currentLayer, ellipse ? "ellipse" : "rect", label,
                           [&](const std::string& id) {
                             AttrPairList a;
                             if (ellipse) {
                               // The ellipse fills the given box: x 10 with w 40 gives cx 30 and
                               // rx 20.
                               a = {{"cx", shape_number(cx)},
                                    {"cy", shape_number(cy)},
                                    {"rx", shape_number(w * 0.5)},
                                    {"ry", shape_number(h * 0.5)}};
                             } else {
                               a = {{"x", shape_number(x)},
                                    {"y", shape_number(y)},
                                    {"width", shape_number(w)},
                                    {"height", shape_number(h)}};
                               if (rounded) {
                                 // This kind has a fixed corner radius of 10, whatever the size.
                                 // SVG itself limits the radius when drawing, so a width of 12
                                 // shows corners 6 wide. For a chosen radius there is
                                 // masterCreateRoundedRect.
                                 a.emplace_back("rx", shape_number(10));
                                 a.emplace_back("ry", shape_number(10));
                               }
                             }
                             a.emplace_back("id", id);
                             norv_append_paint_attrs(a, _st->paint.shapeFill, _st->paint.shapeStroke, width, true);
                             a.emplace_back("style", "pointer-events:inherit");
                             return a;
                           });
  });
}

std::optional<std::string> NorvSkiaModel::masterCreateRoundedRect(const std::optional<std::string>& layer, double x,
                                                                  double y, double w, double h, double rx) {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr || !finite({x, y, w, h, rx}) || !(w > 0) || !(h > 0)) return std::nullopt;
    // The radius is held between 0 and half the shorter side, the most a corner can take. In a 40
    // by 20 box, 15 becomes 10 and -3 becomes 0.
    const double radius = std::max(0.0, std::min(std::min(w, h) * 0.5, rx));
    const std::string width = norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1.5");
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    // The builder captures by reference, which holds because create_on_layer runs it before
    // returning.
    return create_on_layer(*scene, layer, _st->doc.currentLayer, "rect", "Create rounded rect", [&](const std::string& id) {
      AttrPairList a = {{"x", shape_number(x)},           {"y", shape_number(y)},
                        {"width", shape_number(w)},       {"height", shape_number(h)},
                        {"rx", shape_number(radius)},     {"ry", shape_number(radius)},
                        {"id", id}};
      norv_append_paint_attrs(a, _st->paint.shapeFill, _st->paint.shapeStroke, width, true);
      a.emplace_back("style", "pointer-events:inherit");
      return a;
    });
  });
}

std::optional<std::string> NorvSkiaModel::masterCreateLine(const std::optional<std::string>& layer, double x1,
                                                           double y1, double x2, double y2) {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    if (!finite({x1, y1, x2, y2}) || _st->doc.master == nullptr) return std::nullopt;
    // Both differences must be tiny for a refusal, so an exactly horizontal or vertical line
    // passes. The sign does not matter: a line may run in either direction.
    if (std::fabs(x2 - x1) < 1e-4 && std::fabs(y2 - y1) < 1e-4) return std::nullopt;  // a dot, not a line
    const std::string width = norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1.5");
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    return create_on_layer(*scene, layer, _st->doc.currentLayer, "line", "Create line", [&](const std::string& id) {
      AttrPairList a = {{"x1", shape_number(x1)},
                        {"y1", shape_number(y1)},
                        {"x2", shape_number(x2)},
                        {"y2", shape_number(y2)},
                        {"id", id}};
      // A line has no fill to show: its paint is the stroke alone.
      const bool stroked = !norv_is_no_paint(_st->paint.shapeStroke);
      // With no stroke paint the attribute is left out, and so are the join and cap below. The
      // width is still written, so the element keeps its weight even while nothing is painted.
      if (stroked) a.emplace_back("stroke", _st->paint.shapeStroke);
      a.emplace_back("stroke-width", width);
      if (stroked) {
        a.emplace_back("stroke-linejoin", "round");
        a.emplace_back("stroke-linecap", "round");
      }
      // An explicit none keeps the line from taking over a fill inherited from its parents.
      a.emplace_back("fill", "none");
      a.emplace_back("style", "pointer-events:inherit");
      return a;
    });
  });
}

namespace {

// A polygon or star: a `path` with the path data `d` and the shape paint.
std::optional<std::string> create_path_shape(svgscene::Scene& scene, const std::optional<std::string>& layer,
                                             const std::string& current, const std::string& d,
                                             const std::string& fill, const std::string& stroke,
                                             const std::string& width, const char* label) {
  // Empty path data means a vertex was not finite. Both creators test this before they begin the
  // edit; the check here keeps the rule for any further caller.
  if (d.empty()) return std::nullopt;
  return create_on_layer(scene, layer, current, "path", label, [&](const std::string& id) {
    // The path data was computed beforehand, so only the id has to wait for the builder.
    AttrPairList a = {{"d", d}, {"id", id}};
    norv_append_paint_attrs(a, fill, stroke, width, true);
    a.emplace_back("style", "pointer-events:inherit");
    return a;
  });
}

}  // namespace

std::optional<std::string> NorvSkiaModel::masterCreatePolygon(const std::optional<std::string>& layer, double cx,
                                                              double cy, double r, double rot) {
  // Passing a sixth argument selects the overload with a side count; the short form is a hexagon.
  return masterCreatePolygon(layer, cx, cy, r, 6, rot);
}

std::optional<std::string> NorvSkiaModel::masterCreatePolygon(const std::optional<std::string>& layer, double cx,
                                                              double cy, double r, std::int64_t sides, double rot) {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    if (!finite({cx, cy, r}) || _st->doc.master == nullptr || !(r > 0) || !std::isfinite(rot)) return std::nullopt;
    if (sides > kMaxShapeVertexCount) return std::nullopt;
    // The path is built before beginEdit, so a vertex that is not finite ends the call without an
    // edit having been started.
    const std::string d = norv_polygon_path_d(vertex_count(sides), cx, cy, r, rot);
    if (d.empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    return create_path_shape(*scene, layer, _st->doc.currentLayer, d, _st->paint.shapeFill, _st->paint.shapeStroke,
                             norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1.5"), "Create polygon");
  });
}

std::optional<std::string> NorvSkiaModel::masterCreateStar(const std::optional<std::string>& layer, double cx,
                                                           double cy, double r, double rot) {
  // The short form is a five-pointed star whose inner radius is half the outer one.
  return masterCreateStar(layer, cx, cy, r, r * 0.5, 5, rot);
}

std::optional<std::string> NorvSkiaModel::masterCreateStar(const std::optional<std::string>& layer, double cx,
                                                           double cy, double r1, double r2, std::int64_t points,
                                                           double rot) {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    // The second radius must be finite but may be zero or negative, which has a meaning of its own
    // below.
    if (!finite({cx, cy, r1, r2}) || _st->doc.master == nullptr || !(r1 > 0) || !std::isfinite(rot)) return std::nullopt;
    if (points > kMaxShapeVertexCount) return std::nullopt;
    // A second radius of 0 or less asks for the default: r1 = 40 with r2 = 0 gives an inner radius
    // of 20. The two are not put in order, so an r2 above r1 makes the odd vertices the outermost
    // ones.
    const double inner = r2 > 0 ? r2 : r1 * 0.5;
    const std::string d = norv_star_path_d(vertex_count(points), cx, cy, r1, inner, rot);
    if (d.empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    return create_path_shape(*scene, layer, _st->doc.currentLayer, d, _st->paint.shapeFill, _st->paint.shapeStroke,
                             norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1.5"), "Create star");
  });
}

}  // namespace vectormodel
