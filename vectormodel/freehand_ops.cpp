// Freehand drawing through the master model: a path from ready path data,
// the pencil (a smooth path through the dragged points, or a brush stroke
// while a brush is active, redrawing the one selected path in place), the
// spray (small stamps scattered around every point, one group) and the
// eraser (the swept area cut out of the filled shapes of every visible,
// unlocked layer). Fitting, stamping and the boolean geometry are the path
// engine's; this file chooses targets and places, and frames the steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_stamp.h"
#include "scene/effects/brush_stroke.h"
#include "scene/path/curve_fitter.h"
#include "scene/path/eraser_geometry.h"
#include "scene/path/pencil_stroke.h"
#include "scene/path/spray_stroke.h"
#include "scene/path/stroke_builders.h"
#include "scene/structure/layers.h"
#include "vectormodel/brush_ops.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;
using svgscene::Point;

namespace {

// Stamps one spray stroke may try to place (points times density) and the
// density one point may ask for. A drag of a few hundred points at the
// default density tries some thousands; beyond these the stroke is refused
// before anything is built, so a runaway density cannot fill memory.
constexpr std::int64_t kMaxSprayDensity = 10000;
constexpr std::int64_t kMaxSprayAttempts = 500000;
// Points one eraser stroke may carry. Every point widens the swept outline
// that is cut out of each candidate shape.
constexpr std::size_t kMaxEraserPoints = 100000;

// The pencil's tolerance: 2.5 screen units in document units.
double fit_tolerance(double zoom) { return zoom == 0 ? 2.5 : 2.5 / zoom; }

// The ancestors of the node with `nid` from its parent up to `root`
// (included); false when it is not below `root`.
bool norv_collect_ancestors(const Node& root, std::uint64_t nid, std::vector<const Node*>& out) {
  // The loop takes the last chain entry to be the node itself and starts one before it, and the
  // root is added by hand. A chain of A, B, node therefore comes out as B, A, root, nearest
  // ancestor first.
  std::vector<const Node*> chain;
  if (!svgscene::find_path_to(root, nid, chain) || chain.empty()) return false;
  for (std::size_t i = chain.size() - 1; i-- > 0;) out.push_back(chain[i]);
  out.push_back(&root);
  return true;
}

// Erasable shapes below `node` in painting order: groups are searched in
// place; hidden or locked elements, area text frames and everything that is
// not a basic shape are left out.
void norv_collect_erasable(const Node& node, std::vector<std::uint64_t>& out) {
  // Each entry pairs a parent with the index of its next child, so the walk can pause in a group
  // and resume after it. The explicit stack keeps deeply nested groups from using up the call
  // stack.
  std::vector<std::pair<const Node*, std::size_t>> stack{{&node, 0}};
  while (!stack.empty()) {
    // These references point into the stack's own storage and are fetched anew each round. Pushing
    // a group may reallocate the vector and leave them dangling, so the child index is advanced
    // before the push and neither name may be used after it.
    auto& [parent, next] = stack.back();
    if (next >= parent->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& child = parent->children[next++];
    if (!child.is_element()) continue;
    // A group skipped here is not pushed, so everything inside it is left out as well, whatever
    // its children say about themselves.
    if (svgscene::get_attr(child, "display") == "none" || svgscene::get_attr(child, "data-norv-locked") == "true" ||
        svgscene::get_attr(child, "data-locked") == "true")
      continue;
    const std::string_view name = svgscene::local_name(child.name);
    if (name == "g") {
      stack.emplace_back(&child, 0);
    } else if (name == "path" || name == "circle" || name == "ellipse" || name == "line" || name == "polyline" ||
               name == "polygon") {
      out.push_back(child.nid);
    } else if (name == "rect" && svgscene::get_attr(child, "data-norv-area-text").empty()) {
      out.push_back(child.nid);
    }
  }
}

// Boxes that only touch count as meeting: spans of 0 to 10 and 10 to 20 overlap at 10. An empty
// box meets nothing, so a shape without extent is passed over.
bool boxes_meet(const svgscene::Rect& a, const svgscene::Rect& b) {
  return !a.empty() && !b.empty() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// True for an empty list; the eraser tests the number of points before it asks.
bool all_finite(const std::vector<Point>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The spray settings a dictionary gives; keys of the wrong kind keep their
// defaults, and the clamps apply to the defaults too. False when the
// density asks for more than a stroke may place.
bool read_spray_params(const Dict& params, svgscene::SprayParams& p) {
  // Writes the output only when the key holds a number, which is how the defaults survive in the
  // calls below that ignore the result.
  auto number = [&](const char* key, double& out) {
    if (!params.is_object()) return false;
    const auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
  };
  auto text = [&](const char* key) -> std::string {
    if (!params.is_object()) return {};
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  double v = 0;
  if (number("width", v) && v > 0) p.width = v;
  if (number("density", v)) {
    const double rounded = std::round(v);  // halves away from zero
    // The negated comparison also refuses NaN, and it must stay ahead of the cast, since
    // converting a double outside the int32 range is undefined. 10000.4 rounds to 10000 and
    // passes; 10000.5 rounds to 10001 and refuses the whole stroke.
    if (!(rounded <= static_cast<double>(kMaxSprayDensity))) return false;
    // At least one stamp is tried per point: 1.4, 0 and -5 all give 1, while 2.5 gives 3.
    p.density = rounded < 2 ? 1 : static_cast<std::int32_t>(rounded);
  }
  number("dotWidth", p.dotWidth);
  number("dotVariance", p.dotVariance);
  number("opacity", p.opacity);
  number("opacityVar", p.opacityVar);
  number("edgeFade", p.edgeFade);
  number("direction", p.direction);
  number("spread", p.spread);
  p.dotWidth = std::max(p.dotWidth, 0.25);
  p.dotVariance = std::max(p.dotVariance, 0.0);
  p.opacity = std::clamp(p.opacity, 0.05, 1.0);
  p.opacityVar = std::clamp(p.opacityVar, 0.0, 1.0);
  p.edgeFade = std::clamp(p.edgeFade, 0.0, 1.0);
  p.spread = std::clamp(p.spread, 1.0, 360.0);
  const std::string shape = text("shape");
  // The position in this list plus one is the shape number handed to the stamping: square is 1,
  // hexagon is 6. A missing or unknown name leaves 0, so reordering the list changes what is
  // drawn.
  const char* shapes[] = {"square", "triangle", "diamond", "star", "cross", "hexagon"};
  p.shape = 0;
  for (int i = 0; i < 6; ++i)
    if (shape == shapes[i]) p.shape = i + 1;
  const std::string origin = text("origin");
  p.origin = origin == "center" ? 1 : origin == "edges" ? 2 : 0;
  p.rotate = text("rotate") == "random" ? 1 : 0;
  return true;
}

// The attributes of an erased shape that a replacing path carries.
constexpr const char* kErasedPaintProps[] = {"fill",           "fill-opacity",     "stroke",
                                             "stroke-width",   "stroke-opacity",   "stroke-dasharray",
                                             "stroke-linecap", "stroke-linejoin", "opacity"};

}  // namespace

// Turns timed points into pairs of position along the path (0 to 1) and speed (0 to 1). Points at
// x 0, 30 and 90 with times 0, 0.1 and 0.2 at zoom 1 have speeds 300 and 600, giving positions 0,
// 0.33, 1 and values 0.33, 0.33, 0.67. Fewer than two timed points or a path without length give
// an empty profile, which the caller must check for.
svgscene::VelocityProfile norv_speed_profile(const std::vector<Point>& points,
                                             const std::optional<std::vector<double>>& times, double zoom) {
  svgscene::VelocityProfile profile;
  // Only points that have a time count. When the lists differ in length, the surplus of the longer
  // one is ignored and position 1 falls on the last timed point.
  const std::size_t n = std::min(times ? times->size() : 0, points.size());
  if (n < 2) return profile;
  // Speed is measured in zoomed units, so the same movement of the hand gives the same value at
  // any positive zoom.
  const double k = zoom > 0 ? zoom : 1;
  std::vector<double> c(n, 0), s(n, 0);
  double v = 0;
  for (std::size_t j = 1; j < n; ++j) {
    const double seg = std::hypot(points[j].x - points[j - 1].x, points[j].y - points[j - 1].y);
    const double dt = (*times)[j] - (*times)[j - 1];
    // Two points with the same time, or a time running backwards, keep the previous speed instead
    // of dividing by zero or going negative.
    if (dt > 0) v = k * seg / dt;
    c[j] = c[j - 1] + seg;
    s[j] = v;
  }
  // Speeds belong to the segment that ends at a point. No segment ends at the first one, so it
  // borrows the speed of the second.
  s[0] = s[1];
  const double length = c[n - 1];
  // All points in one place would make the division below 0 by 0; the negated test stops NaN as
  // well.
  if (!(length > 0)) return profile;
  for (std::size_t j = 0; j < n; ++j) {
    profile.positions.push_back(c[j] / length);
    profile.values.push_back(std::clamp(s[j] / 900, 0.0, 1.0));
  }
  profile.positions.front() = 0;
  profile.positions.back() = 1;
  return profile;
}

// ---------------------------------------------------------------------------
// Path from path data
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterCreatePath(const std::optional<std::string>& d,
                                                           const std::optional<std::string>& layer, bool select) {
  // The path data is only tested for being present; it goes into the element as given, without
  // being parsed here.
  if (!d || d->empty()) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    // A missing layer name is passed as empty text along with the current layer. A result of 0
    // means there is no layer to draw on, and the call ends before a transaction is opened.
    const std::uint64_t target = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    if (target == 0) return std::nullopt;
    svgscene::IdAllocator ids(*scene);
    AttrPairList attrs{{"d", *d}, {"id", ids.next()}};
    norv_append_paint_attrs(attrs, _st->paint.shapeFill, _st->paint.shapeStroke, norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1"),
                            true);
    attrs.emplace_back("style", "pointer-events:inherit");
    svgscene::Transaction tx(*scene, "Create path");
    const std::uint64_t nid = tx.insertNode(target, svgscene::append_index, norv_make_element("path", attrs));
    // A refused insertion must not leave a step behind, so the transaction is rolled back before
    // returning.
    if (nid == 0) {
      tx.rollback();
      return std::nullopt;
    }
    // The selection changes before the commit, so that it belongs to the same step as the new
    // path.
    if (select) tx.setSelection({nid});
    tx.commit();
    const Keys keys = norv_keys_from_nids(*scene, {nid});
    if (keys.empty()) return std::nullopt;
    return keys.front();
  });
}

// ---------------------------------------------------------------------------
// Pencil
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterPencilStroke(const std::vector<Point>& points,
                                                             const std::optional<std::vector<double>>& times,
                                                             const std::optional<std::string>& layer, double zoom) {
  // A single point has no direction or length to fit a curve to, so a click without a drag draws
  // nothing.
  if (points.size() < 2) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const Node& root = scene->root();

    // The one selected path or brush stroke, outside definitions and
    // transformed groups, is redrawn in place.
    std::uint64_t redraw = 0;
    std::uint64_t parent = 0;
    std::size_t index = 0;
    bool redraw_path = false;
    // With several objects selected it would be unclear which one to redraw, so that case draws a
    // new stroke like an empty selection does.
    if (scene->selection_.size() == 1) {
      const std::uint64_t nid = scene->selection_.front();
      const Node* node = svgscene::find_node(root, nid);
      if (node != nullptr && node->is_element()) {
        const std::string_view name = svgscene::local_name(node->name);
        const bool candidate =
            name == "path" || (name == "g" && norv_has_class_token(*node, svgscene::brush_stroke_class));
        std::vector<const Node*> ancestors;
        if (candidate && norv_collect_ancestors(root, nid, ancestors)) {
          // The new outline is written in document coordinates, so inside a transformed group it
          // would land somewhere else. The node's own transform does not block the redraw, because
          // it is dropped when the attributes are copied further down.
          const bool blocked = std::any_of(ancestors.begin(), ancestors.end(), [](const Node* a) {
            if (!a->is_element()) return false;
            const std::string_view an = svgscene::local_name(a->name);
            return an == "defs" || an == "mask" || an == "symbol" || an == "marker" || an == "clipPath" ||
                   an == "pattern" || !svgscene::get_attr(*a, "transform").empty();
          });
          // Fills in the parent and index of the old stroke, so that the new one takes its place
          // in the painting order. If the lookup fails, redraw stays 0 and both are set again for
          // a new stroke.
          if (!blocked && svgscene::find_parent_nid(root, nid, parent, index)) {
            redraw = nid;
            redraw_path = name == "path";
          }
        }
      }
    }
    std::string label;
    if (redraw != 0) {
      label = "Redraw";
    } else {
      parent = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
      if (parent == 0) return std::nullopt;
      const Node* layer_node = svgscene::find_node(root, parent);
      if (layer_node == nullptr) return std::nullopt;
      // The index after the last child puts a new stroke on top of everything else in its layer.
      index = layer_node->children.size();
    }

    // Both generators share one allocator, and each copy of a lambda keeps it alive. If the brush
    // attempt has drawn ids and then fails, the pencil carries on from there instead of handing
    // out the same ids again.
    const auto ids = std::make_shared<svgscene::IdAllocator>(*scene);
    const svgscene::IdGenerator brush_ids = [ids] { return ids->next(); };
    const svgscene::IdSource pencil_ids = [ids] { return ids->next(); };

    // Stays 0 until one of the two builders succeeds. The brush is tried first, and any failure
    // there falls through to a plain pencil path, so an unusable brush still leaves a line.
    std::uint64_t made = 0;
    if (!_st->brush.markup.empty()) {
      const std::string spine = svgscene::pencil_path_d(points, fit_tolerance(zoom));
      std::unique_ptr<svgscene::ArcSampler> sampler = svgscene::resample_spine(spine);
      // The box measured from the brush markup comes first; the hint stored with the brush is used
      // only when measuring yields nothing.
      svgscene::Rect art = norv_markup_bounds(*scene, _st->brush.markup);
      if (art.empty()) art = _st->brush.bboxHint;
      // Art that is a single point cannot be scaled along the spine. A box that is flat in one
      // direction only, such as a straight horizontal line, is still accepted.
      const bool usable = sampler && !art.empty() && !(art.xmax - art.xmin == 0 && art.ymax - art.ymin == 0);
      if (usable) {
        svgscene::BrushDef def = _st->brush.def;
        def.markup = _st->brush.markup;
        std::optional<svgscene::VelocityProfile> profile;
        // The speed profile is worked out only when the brush reacts to speed in size, opacity or
        // spacing. A profile of fewer than two positions is dropped, and the brush then gets a
        // null pointer as if no times had been recorded.
        if (def.sizeVelocity != 0 || def.opacityVelocity != 0 || def.spacingVelocity != 0) {
          svgscene::VelocityProfile p = norv_speed_profile(points, times, zoom);
          if (p.positions.size() >= 2) profile = std::move(p);
        }
        const svgscene::BrushSpineInfo info{spine, _st->brush.id, norv_def_json_with_box(_st->brush.json, art), std::string()};
        const svgscene::BrushPaint paint{_st->paint.shapeFill, _st->paint.shapeStroke};
        const svgscene::BrushBBox box{art.xmin, art.ymin, art.xmax - art.xmin, art.ymax - art.ymin};
        // A redraw of 0 asks for a new stroke; otherwise it names the node to be replaced. The
        // info, profile and paint are passed as pointers to locals, so they have to outlive this
        // call.
        const svgscene::BrushStrokeResult r =
            svgscene::brush_stroke(*scene, parent, index, *sampler, box, def, brush_ids, true, redraw, label, &info,
                                   profile ? &*profile : nullptr, &paint);
        if (r.ok && r.nid != 0) made = r.nid;
      }
    }
    if (made == 0) {
      svgscene::PencilParams params;
      params.stroke_colour = _st->paint.shapeStroke;
      params.fill_colour = _st->paint.shapeFill;
      params.width = _st->paint.shapeStrokeWidth.value_or(1.0);
      std::optional<svgscene::PencilReplace> replace;
      if (redraw != 0) {
        svgscene::PencilReplace spec;
        spec.nid = redraw;
        spec.label = "Redraw";
        if (redraw_path) {
          // The redrawn path keeps its old attributes, paint and id included, except three: the
          // path data is what is being replaced, the transform would move points already in place,
          // and the node number is the model's own bookkeeping. A brush group redrawn as a pencil
          // line hands over none, since its attributes describe a group.
          for (const svgscene::Attr& a : svgscene::find_node(root, redraw)->attrs) {
            if (!a.has_value) continue;
            const std::string_view local = svgscene::local_name(a.name);
            if (local == "d" || local == "transform" || local == kNidAttr) continue;
            spec.attrs.emplace_back(a.name, a.value);
          }
        }
        replace = std::move(spec);
      }
      const svgscene::StrokeResult r =
          svgscene::pencil_stroke(*scene, parent, index, points, params, pencil_ids, true, replace, zoom);
      if (r.ok && r.nid != 0) made = r.nid;
    }
    if (made == 0) return std::nullopt;
    const Keys keys = norv_keys_from_nids(*scene, {made});
    if (keys.empty()) return std::nullopt;
    return keys.front();
  });
}

// ---------------------------------------------------------------------------
// Spray
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterSprayStroke(const std::vector<Point>& points,
                                                            const std::optional<std::string>& layer) {
  return masterSprayStroke(points, layer, Dict());
}

std::optional<std::string> NorvSkiaModel::masterSprayStroke(const std::vector<Point>& points,
                                                            const std::optional<std::string>& layer, double width) {
  Dict params = Dict::object();
  // A width of zero or less, or NaN, adds no key, so the default width applies instead of a spray
  // without extent.
  if (width > 0) params["width"] = width;
  return masterSprayStroke(points, layer, params);
}

// Settings and the size of the job are checked first, then the scene is opened for editing. All
// dots are computed before anything is inserted, so a stroke that places none leaves the drawing
// unchanged.
std::optional<std::string> NorvSkiaModel::masterSprayStroke(const std::vector<Point>& points,
                                                            const std::optional<std::string>& layer,
                                                            const Dict& params) {
  if (points.empty()) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    svgscene::SprayParams p;
    if (!read_spray_params(params, p)) return std::nullopt;
    // The count is widened to 64 bits before multiplying. 50 points at density 10000 make exactly
    // 500000 attempts and pass; 51 points make 510000 and are refused.
    const std::int64_t attempts = static_cast<std::int64_t>(points.size()) * std::max<std::int64_t>(1, p.density);
    if (attempts > kMaxSprayAttempts) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t target = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    if (target == 0) return std::nullopt;
    const Node* layer_node = svgscene::find_node(scene->root(), target);
    if (layer_node == nullptr) return std::nullopt;
    const double diameter = svgscene::spray_diameter(p, 1);
    const std::string colour = svgscene::pick_spray_fill(_st->paint.shapeFill, _st->paint.shapeStroke);
    // Only a positive number counts as a seed; a missing, zero or negative one is passed on as 0.
    double seed = 0;
    if (params.is_object()) {
      const auto it = params.find("seed");
      if (it != params.end() && it->is_number() && it->get<double>() > 0) seed = it->get<double>();
    }
    const svgscene::RandomSource random = svgscene::make_spray_random(seed);
    // The random source, the used positions and the dots are shared by the whole stroke. Creating
    // them anew for each point would restart the random sequence and forget where earlier points
    // placed their stamps.
    svgscene::SprayUsedPositions used;
    std::vector<svgscene::SprayDot> dots;
    for (const Point& pt : points) svgscene::spray_dots(p, random, used, dots, pt.x, pt.y, diameter);
    if (dots.empty()) return std::nullopt;
    const auto ids = std::make_shared<svgscene::IdAllocator>(*scene);
    // The layer's child count is read while the layer is still unchanged and places the group on
    // top. The node pointer must not be used once this call has inserted the group.
    const svgscene::SprayResult r =
        svgscene::spray_stroke(*scene, target, layer_node->children.size(), dots, colour, p.shape,
                               [ids] { return ids->next(); }, p.opacity);
    if (!r.ok || r.nid == 0) return std::nullopt;
    const Keys keys = norv_keys_from_nids(*scene, {r.nid});
    if (keys.empty()) return std::nullopt;
    return keys.front();
  });
}

// ---------------------------------------------------------------------------
// Eraser
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterEraseStroke(const std::vector<Point>& points) { return masterEraseStroke(points, 0); }

// Builds one swept outline in document coordinates, collects the candidate shapes, and carries a
// copy of the outline into each shape's own coordinates to cut it there. All cuts form one step,
// and the result is true only when that step is committed.
bool NorvSkiaModel::masterEraseStroke(const std::vector<Point>& points, double width) {
  // One NaN or infinite coordinate would spoil the outline and its box for every shape, so such
  // input is refused before any geometry is built.
  if (points.size() < 2 || points.size() > kMaxEraserPoints || !all_finite(points) || std::isnan(width) ||
      std::isinf(width))
    return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    const double radius = svgscene::eraser_width(width, 1.5) * 0.5;
    const svgscene::PathData outline = svgscene::eraser_shape(points, radius);
    if (outline.segs.empty()) return false;
    const svgscene::Rect reach = svgscene::path_bbox(outline);

    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Targets are kept as node numbers, not pointers, because the loop below removes and inserts
    // nodes while it works through them.
    std::vector<std::uint64_t> targets;
    for (const svgscene::LayerInfo& info : svgscene::list_layers(*scene)) {
      if (!info.visible || info.locked) continue;
      const Node* layer = svgscene::find_node(scene->root(), info.nid);
      if (layer == nullptr || svgscene::get_attr(*layer, "id") == "norv_guides_layer") continue;
      norv_collect_erasable(*layer, targets);
    }
    if (targets.empty()) return false;

    svgscene::IdAllocator ids(*scene);
    NodeIds made;
    svgscene::Transaction tx(*scene, "Erase");
    for (const std::uint64_t nid : targets) {
      // Looked up again each round, since earlier rounds may have changed the tree; a shape that
      // is gone is skipped.
      const Node* node = svgscene::find_node(scene->root(), nid);
      if (node == nullptr) continue;
      const svgscene::PathData shape = svgscene::shape_path_data(*node);
      if (shape.segs.empty()) continue;
      const svgscene::Mat3 m = svgscene::accumulated_transform(scene->root(), nid);
      svgscene::PathData world = shape;
      svgscene::transform_path(world, m);
      // A cheap test that spares shapes out of the eraser's reach the costly boolean cut.
      if (!boxes_meet(svgscene::path_bbox(world), reach)) continue;
      // Lines are collected as shapes but enclose no area, and a shape with fill none shows none,
      // so there is nothing for the eraser to cut out of either.
      if (svgscene::local_name(node->name) == "line") continue;
      if (norv_attr_or_style(*node, "fill") == "none") continue;

      // A determinant near zero means the shape is squashed to a line or point; its transform
      // cannot be undone, and the divisions below would blow up.
      const double det = m.a * m.d - m.c * m.b;
      if (std::fabs(det) < 1e-12) continue;
      svgscene::Mat3 inv;
      // The inverse takes document points back to the shape's coordinates. Scaling by 2 and moving
      // by (10, 20) has determinant 4 and gives a and d 0.5, e -5 and f -10, so the document point
      // (30, 40) becomes (10, 10).
      inv.a = m.d / det;
      inv.b = -m.b / det;
      inv.c = -m.c / det;
      inv.d = m.a / det;
      inv.e = -inv.a * m.e - inv.c * m.f;
      inv.f = -inv.b * m.e - inv.d * m.f;
      svgscene::PathData local = outline;
      svgscene::transform_path(local, inv);
      const bool even_odd = norv_attr_or_style(*node, "fill-rule") == "evenodd";
      const double inv_det = inv.a * inv.d - inv.c * inv.b;
      // The radius has to shrink or grow with the outline. A shape scaled by 2 has an inverse
      // determinant of 0.25, so a radius of 6 becomes 3. With uneven scaling this is a mean:
      // factors 4 and 1 also give 0.5.
      const double s = std::sqrt(std::fabs(inv_det));
      const double r = (std::isfinite(s) && inv_det != 0) ? radius * s : radius;

      const svgscene::EraseResult result = svgscene::erase_from_path(shape, local, even_odd, r);
      // Status 0 leaves the shape as it was and status 1 carries the remaining geometry. Any other
      // status, or geometry that turns into empty text, leads to the shape being removed.
      if (result.status == 0) continue;
      const std::string d = result.status == 1 ? svgscene::path_data_to_string(result.path) : std::string();
      if (d.empty()) {
        tx.removeNode(nid);
        continue;
      }
      // A path can hold the cut outline itself, so it keeps its element, id and place. The fill
      // rule is set along with the data, so that both describe the same area.
      if (svgscene::local_name(node->name) == "path") {
        tx.setAttr(nid, "d", d);
        tx.setAttr(nid, "fill-rule", std::string_view("evenodd"));
        continue;
      }
      std::uint64_t parent = 0;
      std::size_t index = 0;
      // Circles, rectangles and the like cannot hold path data and are replaced by a new path.
      // Parent and index are looked up before the removal, while the old node can still be found.
      if (!svgscene::find_parent_nid(scene->root(), nid, parent, index)) continue;
      AttrPairList attrs;
      for (const char* prop : kErasedPaintProps) {
        const std::string value = norv_attr_or_style(*node, prop);
        if (!value.empty()) attrs.emplace_back(prop, value);
      }
      // The cut was made in the shape's own coordinates, so the new path needs the same transform
      // to appear in the same place.
      if (const auto& transform = svgscene::get_attr(*node, "transform"); !transform.empty())
        attrs.emplace_back("transform", transform);
      attrs.emplace_back("id", ids.next());
      attrs.emplace_back("d", d);
      attrs.emplace_back("fill-rule", "evenodd");
      attrs.emplace_back("style", "pointer-events:inherit");
      Node path = norv_make_element("path", attrs);
      // The attributes were copied above because the old node must not be read after this. With it
      // removed, the same index puts the new path exactly where the shape stood among its
      // siblings.
      tx.removeNode(nid);
      const std::uint64_t inserted = tx.insertNode(parent, index, std::move(path));
      if (inserted != 0) made.push_back(inserted);
    }
    tx.setSelection({});
    // When the eraser touched nothing, the transaction is dropped so that no empty step is
    // committed.
    if (tx.pending().empty()) {
      tx.rollback();
      return false;
    }
    tx.commit();
    if (!made.empty()) norv_keys_from_nids(*scene, made);
    return true;
  });
}

}  // namespace vectormodel
