// Markers: the content of marker elements placed and turned at the vertices
// of a path, line, polyline or polygon after its fill and stroke.
#include "scene/render/markers.h"

#include "scene/core/number_text.h"

#include <cmath>
#include <optional>
#include <unordered_set>

#include "scene/core/number_text.h"
#include "scene/core/path_geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"
#include "scene/render/viewport_fit.h"

namespace svgscene {

namespace {

constexpr double kMarkerEps = 1e-18;

double len2(Point d) { return d.x * d.x + d.y * d.y; }
double angle_of(Point d) { return std::atan2(d.y, d.x); }

// The first candidate direction longer than ε, else the last fallback.
Point pick(std::initializer_list<Point> candidates, Point fallback) {
  for (Point d : candidates)
    if (len2(d) > kMarkerEps) return d;
  return fallback;
}

struct VertexBuilder {
  std::vector<MarkerVertex> list;
  void set_prev_out(double a) {
    if (!list.empty() && !list.back().has_out) {
      list.back().out_angle = a;
      list.back().has_out = true;
    }
  }
  void add(Point p, bool has_in, double in) {
    MarkerVertex v;
    v.x = p.x;
    v.y = p.y;
    v.has_in = has_in;
    v.in_angle = has_in ? in : 0;
    list.push_back(v);
  }
  void curve(Point start_dir, Point end_dir, Point end) {
    set_prev_out(angle_of(start_dir));
    add(end, true, angle_of(end_dir));
  }
};

// The overflow keyword an element sets itself (its style property, else its
// attribute), trimmed and lower-cased; empty when it sets none.
std::string mk_own_overflow(const Node& n) {
  const StyleMap map = parse_style(get_attr(n, "style"));
  const std::optional<std::string_view> ov = style_value(map, n, "overflow");
  return ov ? trim_lower(*ov) : std::string();
}

// Whether a marker's content is clipped to its box: unless its overflow is
// visible or auto. "inherit" takes the parent's computed value: the
// parent's own, else hidden for the elements that clip by default (an inner
// svg, symbol, marker, pattern) and visible for any other.
bool mk_clips(const Ctx& ctx, const Node& marker) {
  std::string v = mk_own_overflow(marker);
  if (v == "inherit" && ctx.root) {
    const std::vector<const Node*> chain = path_to_node(*ctx.root, &marker);
    const Node* outer_svg = nullptr;
    for (const Node* n : chain)
      if (n->is_element() && ascii_lower(local_name(n->name)) == "svg") {
        outer_svg = n;
        break;
      }
    for (std::size_t i = chain.size() - 1; i-- > 0 && v == "inherit";) {
      const Node& p = *chain[i];
      if (!p.is_element()) {
        v = "visible";
        break;
      }
      v = mk_own_overflow(p);
      if (v.empty()) {
        const std::string name = ascii_lower(local_name(p.name));
        const bool clips_by_default =
            (name == "svg" && &p != outer_svg) || name == "symbol" || name == "marker" || name == "pattern";
        v = clips_by_default ? "hidden" : "visible";
      }
    }
  }
  return v != "visible" && v != "auto";
}

// Markers being drawn on this thread: content that uses a marker already in
// progress (directly or through uses and patterns) draws nothing, so a marker
// cannot recurse into itself.
thread_local std::unordered_set<const Node*> t_markers_in_progress;

void draw_one_marker(Ctx& ctx, const Node& marker, const MarkerVertex& v, double angle_rad,
                     const ComputedStyle& style) {
  if (ctx.stats) ++ctx.stats->markers;
  // Sizes and the reference point are lengths: units, and percentages of
  // the viewport the shape is drawn in.
  const LengthBasis basis = length_basis(ctx, style);
  const double w = attr_length(marker, "markerWidth", basis, LengthAxis::x, 3);
  const double h = attr_length(marker, "markerHeight", basis, LengthAxis::y, 3);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
  if (t_markers_in_progress.count(&marker)) return;
  const double ref_x = attr_length(marker, "refX", basis, LengthAxis::x, 0);
  const double ref_y = attr_length(marker, "refY", basis, LengthAxis::y, 0);
  double vb[4];
  const bool has_vb = read_view_box(marker, vb);
  ViewFit fit;
  double rx = ref_x, ry = ref_y;
  if (has_vb) {
    fit = fit_view_box(w, h, vb[2], vb[3], parse_preserve_aspect_ratio(get_attr(marker, "preserveAspectRatio")));
    rx = fit.sx * (ref_x - vb[0]) + fit.tx;
    ry = fit.sy * (ref_y - vb[1]) + fit.ty;
  }
  gfx::Canvas* canvas = ctx.canvas;
  gfx::AutoCanvasRestore restore(canvas, true);
  // The same placement as a matrix (marker content -> the shape's user
  // space), for paint servers laid out on the shape.
  const double cs = std::cos(angle_rad), sn = std::sin(angle_rad);
  Mat3 placed{cs, sn, -sn, cs, v.x, v.y};
  canvas->translate(v.x, v.y);
  canvas->rotate(angle_rad * 180.0 / kPi);
  if (trim_lower(get_attr(marker, "markerUnits")) != "userspaceonuse") {
    canvas->scale(style.stroke_width, style.stroke_width);
    placed = mat_mul(placed, Mat3{style.stroke_width, 0, 0, style.stroke_width, 0, 0});
  }
  canvas->translate(-rx, -ry);
  placed = mat_mul(placed, Mat3{1, 0, 0, 1, -rx, -ry});
  if (mk_clips(ctx, marker))
    canvas->clipRect(gfx::Rect::MakeWH(w, h), gfx::ClipOp::kIntersect, false);
  if (has_vb) {
    canvas->translate(fit.tx, fit.ty);
    canvas->scale(fit.sx, fit.sy);
    canvas->translate(-vb[0], -vb[1]);
    placed = mat_mul(placed, Mat3{fit.sx, 0, 0, fit.sy, fit.tx - fit.sx * vb[0], fit.ty - fit.sy * vb[1]});
  }
  Ctx nested = nested_ctx(ctx, ctx.canvas);
  if (nested.context_geometry) {
    if (const std::optional<Mat3> inv = invert_matrix(placed))
      nested.context_world = *inv;
    else
      nested.context_geometry = false;
  }
  // Marker content inherits from the marker, not from the shape.
  ComputedStyle base = default_style();
  base.viewport_w = has_vb ? vb[2] : w;
  base.viewport_h = has_vb ? vb[3] : h;
  const ComputedStyle marker_style = computed_style(base, marker);
  t_markers_in_progress.insert(&marker);
  for (const Node& child : marker.children)
    if (child.is_element()) draw_node(nested, child, marker_style, Mat3{}, 0);
  t_markers_in_progress.erase(&marker);
}

}  // namespace

std::vector<MarkerVertex> marker_vertices(const PathData& pd) {
  VertexBuilder b;
  Point cur, start;
  std::vector<Cubic> arc;
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        b.add(s.p1, false, 0);
        cur = start = s.p1;
        break;
      case SegType::line: {
        const Point d = point_sub(s.p1, cur);
        b.set_prev_out(angle_of(d));
        b.add(s.p1, true, angle_of(d));
        cur = s.p1;
        break;
      }
      case SegType::quad: {
        const Point fb{1, 0};
        const Point sd = pick({point_sub(s.p1, cur), point_sub(s.p2, cur)}, fb);
        const Point ed = pick({point_sub(s.p2, s.p1), point_sub(s.p2, cur)}, fb);
        b.curve(sd, ed, s.p2);
        cur = s.p2;
        break;
      }
      case SegType::cubic: {
        const Point last = point_sub(s.p3, cur);
        const Point sd = pick({point_sub(s.p1, cur), point_sub(s.p2, cur)}, last);
        const Point ed = pick({point_sub(s.p3, s.p2), point_sub(s.p3, s.p1)}, last);
        b.curve(sd, ed, s.p3);
        cur = s.p3;
        break;
      }
      case SegType::arc: {
        arc.clear();
        arc_to_cubics(cur, s.large_arc, s.sweep, s.p1, arc, s.rx, s.ry, s.rotation);
        Point sd, ed;
        if (arc.empty()) {
          sd = ed = pick({point_sub(s.p1, cur)}, Point{1, 0});
        } else {
          const Cubic& f = arc.front();
          const Cubic& l = arc.back();
          sd = pick({point_sub(f.p1, f.p0), point_sub(f.p2, f.p0)}, point_sub(f.p3, f.p0));
          ed = pick({point_sub(l.p3, l.p2), point_sub(l.p3, l.p1)}, point_sub(l.p3, l.p0));
        }
        b.curve(sd, ed, s.p1);
        cur = s.p1;
        break;
      }
      case SegType::close: {
        const Point d = point_sub(start, cur);
        if (len2(d) > kMarkerEps) {
          b.set_prev_out(angle_of(d));
          b.add(start, true, angle_of(d));
        }
        cur = start;
        break;
      }
    }
  }
  return std::move(b.list);
}

double marker_angle(const MarkerVertex& v, const std::string& orient, bool first) {
  if (orient == "auto" || orient == "auto-start-reverse") {
    double a = 0;
    if (v.has_in && v.has_out) {
      const double sx = std::sin(v.in_angle) + std::sin(v.out_angle);
      const double cx = std::cos(v.in_angle) + std::cos(v.out_angle);
      a = sx * sx + cx * cx < 1e-18 ? v.in_angle : std::atan2(sx, cx);
    } else if (v.has_in) {
      a = v.in_angle;
    } else if (v.has_out) {
      a = v.out_angle;
    }
    if (first && orient == "auto-start-reverse") a += kPi;
    return a;
  }
  // An angle: degrees by default, or in deg, grad, rad or turn.
  double angle = 0;
  const std::size_t used = scan_decimal(orient, angle);
  if (used == 0 || !std::isfinite(angle)) return 0.0;
  const std::string_view unit = std::string_view(orient).substr(used);
  if (unit == "rad") return angle;
  if (unit == "grad") return angle * kPi / 200.0;
  if (unit == "turn") return angle * 2 * kPi;
  if (!unit.empty() && unit != "deg") return 0.0;
  return angle * kPi / 180.0;
}

void draw_markers(Ctx& ctx, const Node& /*shape*/, const PathData& pd, const ComputedStyle& style,
                  const Mat3& /*world*/, const Node* marker_start, const Node* marker_mid, const Node* marker_end) {
  if (!ctx.canvas || (!marker_start && !marker_mid && !marker_end)) return;
  const std::vector<MarkerVertex> verts = marker_vertices(pd);
  for (std::size_t i = 0; i < verts.size(); ++i) {
    const Node* m = i == 0 ? marker_start : (i + 1 == verts.size() ? marker_end : marker_mid);
    if (!m) continue;
    const std::string orient = trim_lower(get_attr(*m, "orient"));
    draw_one_marker(ctx, *m, verts[i], marker_angle(verts[i], orient, i == 0), style);
  }
}

}  // namespace svgscene
