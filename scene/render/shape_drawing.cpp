// Fill, stroke, markers and effects of the basic shapes and paths.
#include "scene/render/shape_drawing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "gfx/sampling.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/element_effects.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Draws one shape from its resolved style: draw_shape builds the geometry, records its world
// bounds, nests canvas saves for clip, opacity, mask and filter, paints fill, stroke and markers
// inside them, and unwinds the saves in reverse. Paint servers are resolved on the way, either
// into a shader on the paint or, for meshes, straight onto the canvas. The steps share the Ctx,
// whose caches and statistics they update and whose context-element fields are swapped while
// markers draw. Paths are drawn in the shape's own units and `world` is never applied here, so the
// canvas must already carry the node's transform.
double mat_area_scale(const Mat3& m) { return std::sqrt(std::max(std::fabs(m.a * m.d - m.c * m.b), 1e-12)); }

bool is_gradient(const Node* n) {
  return n && (n->tag == ElementKind::linearGradient || n->tag == ElementKind::radialGradient);
}

// What a fill or stroke paints with.
enum class Source { kNothing, kPaint, kMesh };

// Prepares `paint` for a fill or stroke referencing `url` (may be empty) with
// the given colour and opacity. Mesh paints are drawn here directly.
// `server_space`, when given, maps the space the paint server is laid out in
// (a context element's) into the shape's user space.
Source prepare_paint(Ctx& ctx, const std::string& url, std::uint32_t color, double opacity, double multiplier,
                     const Rect& box, const gfx::Path& path, gfx::Paint& paint,
                     const Mat3* server_space = nullptr) {
  RenderStats& stats = *ctx.stats;
  if (!url.empty()) {
    const Node* ref = find_by_id(ctx, url);
    // A reference that finds nothing is counted and then falls through to the fallback colour
    // below, as does a gradient or pattern that yields no shader.
    if (!ref) {
      note_unresolved(stats, "paint-unresolved");
    } else if (ref->tag == ElementKind::meshgradient) {
      // The mesh paints itself through the path as a clip, so kMesh tells the caller not to draw
      // the path again. It is returned on failure too: a mesh that cannot be drawn leaves the area
      // unpainted instead of using the fallback colour.
      if (draw_mesh_fill(ctx, *ref, box, path, opacity))
        ++stats.meshes;
      else
        note_unresolved(stats, "mesh");
      return Source::kMesh;
    } else if (is_gradient(ref) || ref->tag == ElementKind::pattern) {
      const bool gradient = ref->tag != ElementKind::pattern;
      // Only gradients receive `multiplier`. It differs from 1 just when draw_shape has folded the
      // element's opacity into a lone gradient, so a pattern loses nothing by not getting it.
      gfx::ShaderPtr shader =
          gradient ? make_gradient_shader(ctx, *ref, box, multiplier) : make_pattern_shader(ctx, *ref, box);
      if (shader && server_space) shader = shader->makeWithLocalMatrix(to_sk_matrix(*server_space));
      if (shader) {
        ++(gradient ? stats.gradients : stats.patterns);
        paint.setShader(std::move(shader));
        // The opaque colour goes in first because setColor also sets the alpha; in the other order
        // the opacity set by setAlphaf would be overwritten.
        paint.setColor(0xFF000000u);
        paint.setAlphaf(opacity);
        return Source::kPaint;
      }
    } else {
      note_unresolved(stats, "paint-unresolved");
    }
    // Fallback colour: the opacity multiplier applies, the recolour preview does not.
    paint.setColor(with_alpha(color, multiplier * opacity));
    return Source::kPaint;
  }
  paint.setColor(with_alpha(color, opacity));
  apply_recolor(ctx, paint);
  return Source::kPaint;
}

gfx::Paint::Cap cap_of(int c) {
  return c == 1 ? gfx::Paint::Cap::kRound : c == 2 ? gfx::Paint::Cap::kSquare : gfx::Paint::Cap::kButt;
}
gfx::Paint::Join join_of(int j) {
  return j == 1 ? gfx::Paint::Join::kRound : j == 2 ? gfx::Paint::Join::kBevel : gfx::Paint::Join::kMiter;
}

// True for basic shape functions as well as for references to a clipPath; draw_shape tells the two
// apart.
bool has_clip_ref(const Node& node) {
  const std::string v = trim_lower(get_attr(node, "clip-path"));
  return !v.empty() && v != "none";
}

// The local area an opacity group of a plain shape can receive paint in:
// its box grown by the stroke's farthest reach (miter joins, square caps).
// Without it the group spans the whole surface, and a drawing of many
// translucent shapes clears and composites a full-size layer for each.
// Shapes whose drawing can reach past their geometry (markers, filters,
// masks) keep the unbounded group.
std::optional<gfx::Rect> opacity_layer_area(const Node& node, const ComputedStyle& style, const Rect& box,
                                            double half_width_scale) {
  if (!style.marker_start.empty() || !style.marker_mid.empty() || !style.marker_end.empty()) return std::nullopt;
  if (has_filter_or_mask(node)) return std::nullopt;
  if (box.empty()) return std::nullopt;
  double reach = 0;
  if (!style.stroke_none && style.stroke_width > 0) {
    const double half = half_width_scale * style.stroke_width;
    // A miter join reaches at most miter_limit half widths from the outline and a square cap's
    // corner about 1.414, which the floor of 1.5 covers. With width 4, limit 4 and a scale of 0.5,
    // half is 2 and the box grows by 8 on each side.
    reach = half * std::max(style.miter_limit, 1.5);
  }
  const gfx::Rect r = gfx::Rect::MakeLTRB(box.xmin - reach, box.ymin - reach, box.xmax + reach, box.ymax + reach);
  if (!r.isFinite()) return std::nullopt;
  return r;
}

}  // namespace

// Scales the alpha the colour already has instead of replacing it: 0x80 at fraction 0.5 gives 64,
// that is 0x40. The colour channels stay as they are, and fractions outside 0 to 1 are clamped.
std::uint32_t with_alpha(std::uint32_t argb, double fraction) {
  if (!(fraction > 0)) fraction = 0;  // NaN too
  if (fraction > 1) fraction = 1;
  const double a = static_cast<double>((argb >> 24) & 0xFF);
  const auto na = static_cast<std::uint32_t>(std::lround(fraction * a));
  return (argb & 0x00FFFFFFu) | (na << 24);
}

bool is_non_scaling_stroke(const Node& node) {
  const Attr* st = find_attr(node, "style");
  if (st && st->has_value && st->value.find("vector-effect") != std::string::npos) {
    // The substring test above merely saves parsing most style text; the name could also occur
    // inside another property's value. Only a real declaration decides here and overrides the
    // presentation attribute, even when it says something else; otherwise the attribute is read.
    const StyleMap map = parse_style(st->value);
    auto it = map.find("vector-effect");
    if (it != map.end()) return ascii_lower(it->second).find("non-scaling-stroke") != std::string::npos;
  }
  return ascii_lower(get_attr(node, "vector-effect")).find("non-scaling-stroke") != std::string::npos;
}

// Boxes the four mapped corners, not the shape itself, so the result can be larger than the
// shape's tight bounds: the box of a circle of diameter 10 turned by 45 degrees comes out about
// 14.14 wide.
Rect transform_bounds(const Rect& r, const Mat3& m) {
  if (r.empty()) return Rect{};
  Rect out;
  const Point corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
  for (const Point& c : corners) out.add_point(map_point(m, c));
  return out;
}

void apply_recolor(const Ctx& ctx, gfx::Paint& paint) {
  if (!ctx.recolor_active || !ctx.recolor_fn || !*ctx.recolor_fn || paint.getShader()) return;
  // The mapped colour is made opaque because kSrcIn multiplies it by the alpha of what is drawn;
  // the paint's own opacity therefore survives, and an alpha returned by the callback has no
  // effect. Paints with a shader were turned away above.
  const std::uint32_t mapped = (*ctx.recolor_fn)(paint.getColor()) | 0xFF000000u;
  paint.setColorFilter(gfx::BlendColorFilter{mapped, gfx::BlendMode::kSrcIn});
}

// Fills `clip` with the mesh, as patches when gpu_mesh is set and the mesh yields them, otherwise
// as a raster image laid over `box`. False means that nothing was drawn, which the caller counts
// as unresolved.
bool draw_mesh_fill(Ctx& ctx, const Node& mesh, const Rect& box, const gfx::Path& clip, double opacity) {
  if (!ctx.canvas) return false;
  gfx::Canvas& canvas = *ctx.canvas;
  if (ctx.gpu_mesh) {
    std::vector<MeshPatch> patches;
    if (mesh_patches(mesh, box, patches)) {
      gfx::AutoCanvasRestore guard(&canvas, true);
      canvas.clipPath(clip, gfx::ClipOp::kIntersect, true);
      gfx::Paint paint;
      // Smoothing the shared edges of neighbouring patches would let the background show through
      // as seams; the shape's outer edge is smoothed by the anti-aliased clip instead.
      paint.setAntiAlias(false);
      // Negative values and NaN become 0 and values above 255 become 255, so rounding cannot spill
      // into a neighbouring channel.
      auto channel = [](double v) {
        if (!(v > 0)) return 0u;
        return static_cast<unsigned>(std::lround(std::min(v, 255.0)));
      };
      for (const MeshPatch& p : patches) {
        std::array<gfx::Point, 12> pts;
        for (int i = 0; i < 12; ++i) pts[i] = gfx::Point(p.points[i].x, p.points[i].y);
        std::array<gfx::Color, 4> colors;
        for (int i = 0; i < 4; ++i) {
          const auto& c = p.colors[i];
          double a = std::clamp(c[3], 0.0, 255.0) * opacity;
          colors[i] = gfx::ColorSetARGB(channel(a), channel(c[0]), channel(c[1]), channel(c[2]));
        }
        canvas.drawPatch(pts, colors, gfx::BlendMode::kDst, paint);
      }
      return true;
    }
  }
  gfx::ImagePtr image;
  float w = 0, h = 0;
  if (ctx.mesh_cache && mesh.nid != 0) {
    auto it = ctx.mesh_cache->find(mesh.nid);
    if (it != ctx.mesh_cache->end() && it->second.image) {
      // There is one raster per mesh node, valid only for the box it was made for. Two shapes with
      // different boxes that share a mesh replace each other's entry. SceneRenderer empties this
      // cache when nodes change, since the box alone would not reveal an edited mesh.
      const Rect& b = it->second.bounds;
      if (std::fabs(b.xmin - box.xmin) <= 1e-9 && std::fabs(b.ymin - box.ymin) <= 1e-9 &&
          std::fabs(b.xmax - box.xmax) <= 1e-9 && std::fabs(b.ymax - box.ymax) <= 1e-9) {
        image = it->second.image;
        w = it->second.width;
        h = it->second.height;
      }
    }
  }
  if (!image) {
    MeshImage mi = mesh_image(mesh, box);
    image = mi.image;
    w = static_cast<float>(mi.width);
    h = static_cast<float>(mi.height);
    if (image && ctx.mesh_cache && mesh.nid != 0) (*ctx.mesh_cache)[mesh.nid] = MeshRaster{box, image, w, h};
  }
  if (!image) return false;
  gfx::AutoCanvasRestore guard(&canvas, true);
  canvas.clipPath(clip, gfx::ClipOp::kIntersect, true);
  gfx::Paint paint;
  // Opacity is applied at drawing time, not in the raster, so one cached image serves shapes of
  // any opacity.
  paint.setAlphaf(opacity);
  canvas.drawImageRect(image, gfx::Rect::MakeXYWH(box.xmin, box.ymin, w, h), gfx::SamplingOptions::Linear(),
                       &paint);
  return true;
}

// Replaces context-fill and context-stroke with the context element's paint. Kind 1 takes its fill
// and any other non-zero kind its stroke, so a fill may end up with a stroke's colour. The shape's
// own opacities are kept, and the flags are cleared because nothing is left to resolve.
void resolve_context_paint(const Ctx& ctx, ComputedStyle& s) {
  auto take = [&](std::int8_t kind, bool& none, std::string& url, std::uint32_t& color) {
    const ComputedStyle* c = ctx.context_style;
    if (!c) {
      none = true;  // no context element: nothing to paint with
      return;
    }
    none = kind == 1 ? c->fill_none : c->stroke_none;
    url = kind == 1 ? c->fill_url : c->stroke_url;
    color = kind == 1 ? c->fill_color : c->stroke_color;
  };
  if (s.fill_context) take(s.fill_context, s.fill_none, s.fill_url, s.fill_color);
  if (s.stroke_context) take(s.stroke_context, s.stroke_none, s.stroke_url, s.stroke_color);
  s.fill_context = s.stroke_context = 0;
}

void draw_shape(Ctx& ctx, const Node& node, const ComputedStyle& given_style, const Mat3& world) {
  if (!ctx.canvas || !ctx.stats) return;
  ComputedStyle context_resolved;
  if (given_style.fill_context || given_style.stroke_context) {
    context_resolved = given_style;
    resolve_context_paint(ctx, context_resolved);
  }
  // Later steps still test the context flags on given_style, since resolving clears them in the
  // copy.
  const ComputedStyle& style =
      given_style.fill_context || given_style.stroke_context ? context_resolved : given_style;
  gfx::Canvas& canvas = *ctx.canvas;
  RenderStats& stats = *ctx.stats;

  // 1. geometry
  const PathData pd = resolved_shape_path(node, length_basis(ctx, style));
  // A shape without segments leaves before its bounds are recorded and is not counted as drawn.
  if (pd.segs.empty()) return;

  // 2. stroke alignment
  const std::string align = trim_lower(get_attr(node, "data-norv-stroke-align"));
  const bool inside = align == "inside";
  const bool outside = align == "outside";
  // An outside stroke lies wholly beyond the outline, so its full width counts towards bounds and
  // layer size; otherwise half of it does.
  const double grow_factor = outside ? 1.0 : 0.5;

  // 3. non-scaling factor
  const bool non_scaling = is_non_scaling_stroke(node);
  double k = 1.0;
  if (non_scaling) {
    // Cancels the scale of `world` so that the stroke keeps its width. Under a uniform scale of 4
    // the area scale is sqrt(16) = 4, and with a stroke_unit of 1, k is 0.25: a width of 2 is set
    // as 0.5 and shows as 2. Uneven scales are averaged, so 2 by 8 also gives 4.
    k = ctx.stroke_unit / mat_area_scale(world);
    if (!(k > 0) || !std::isfinite(k)) k = 1.0;
  }
  const bool stroke_on = !style.stroke_none;

  // 4. world bounds, also for invisible shapes
  const Rect local_box = path_bbox(pd);
  // bounds_out is set only for full passes. onSceneChanged later uses these entries to dirty the
  // place a node used to occupy, which is why hidden shapes are recorded before the visibility
  // test.
  if (ctx.bounds_out && node.nid != 0) {
    Rect wb = transform_bounds(local_box, world);
    if (stroke_on && !wb.empty()) {
      // Converts the local stroke reach to world units: a centred width of 4 under scale 3 adds
      // 0.5 * 1 * 4 * 3 = 6 on each side. For a non-scaling stroke k cancels the scale, and the
      // same width adds 2 times stroke_unit.
      const double g = grow_factor * k * style.stroke_width * mat_area_scale(world);
      if (std::isfinite(g) && g > 0) {
        wb.xmin -= g;
        wb.ymin -= g;
        wb.xmax += g;
        wb.ymax += g;
      }
    }
    (*ctx.bounds_out)[node.nid] = wb;
  }

  // 5. visibility
  if (!style.visible) return;

  // 6. path, cached per node
  gfx::Path local_path;
  gfx::Path* path = &local_path;
  const int fill_type = style.fill_evenodd ? 1 : 0;
  if (ctx.path_cache && node.nid != 0) {
    // A hit ignores `pd`, so changed geometry shows only after the node's entry is erased, as
    // onSceneChanged and invalidate_node do. `path` points into the cache until the function ends;
    // nothing drawn in between may remove or move this entry.
    auto it = ctx.path_cache->find(node.nid);
    if (it == ctx.path_cache->end()) it = ctx.path_cache->emplace(node.nid, to_sk_path(pd, fill_type)).first;
    path = &it->second;
  } else {
    local_path = to_sk_path(pd, fill_type);
  }
  // The fill rule may be inherited, so it is set at every draw.
  path->setFillType(style.fill_evenodd ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
  if (path->isEmpty()) return;
  const Rect box = local_box;
  const bool aa = ctx.quality != 0;

  const int base_count = canvas.getSaveCount();
  // 7. clip
  if (has_clip_ref(node)) {
    const Node* clip = find_by_id(ctx, parse_paint(get_attr(node, "clip-path")).url);
    // A reference to an element of another kind clips nothing. Only a value that finds no element
    // at all is tried as a basic shape.
    if (clip && clip->tag == ElementKind::clipPath) {
      canvas.save();
      applyClip(ctx, *clip, box);
      ++stats.clips;
    } else if (!clip) {
      // The second box includes half the stroke width for shapes measured against it: a box from 0
      // to 10 with width 4 becomes -2 to 12.
      Rect stroke_box = box;
      if (!style.stroke_none && style.stroke_width > 0) {
        const double half = style.stroke_width / 2;
        stroke_box = Rect{box.xmin - half, box.ymin - half, box.xmax + half, box.ymax + half};
      }
      apply_basic_shape_clip(ctx, get_attr(node, "clip-path"), box, stroke_box);
    }
  }

  // 8. opacity, folded into a lone gradient paint in export mode
  const double o = ctx.no_opacity ? 1.0 : element_opacity(node);
  double multiplier = 1.0;
  bool folded = false;
  if (ctx.export_mode && o < 1) {
    const Node* fill_ref = !style.fill_none && !style.fill_url.empty() ? find_by_id(ctx, style.fill_url) : nullptr;
    const Node* stroke_ref =
        !style.stroke_none && !style.stroke_url.empty() ? find_by_id(ctx, style.stroke_url) : nullptr;
    // With a single paint there is no overlap between fill and stroke to composite first, so
    // scaling the gradient's own alpha can stand in for an opacity layer. Once both are painted, a
    // shared layer is needed, or the fill would show through the stroke.
    const bool stroke_absent = style.stroke_none || !(style.stroke_width > 0);
    if ((!style.fill_none && is_gradient(fill_ref) && stroke_absent) ||
        (style.fill_none && !stroke_absent && is_gradient(stroke_ref))) {
      multiplier = o;
      folded = true;
    }
  }
  if (!folded && !ctx.outline && o < 1) {
    // The layer takes a byte: opacity 0.5 gives 127.5, which rounds to 128.
    const unsigned alpha = static_cast<unsigned>(std::lround(o * 255));
    if (const std::optional<gfx::Rect> area = opacity_layer_area(node, style, box, grow_factor * k))
      canvas.saveLayerAlphaAround(*area, alpha);
    else
      canvas.saveLayerAlpha(nullptr, alpha);
    ++stats.layers;
  }

  // 9. outline view
  if (ctx.outline) {
    // The outline view keeps the clip but ignores opacity, mask, filter and the shape's own
    // paints. It returns early, so it has to restore the canvas itself.
    gfx::Paint p(0xFF000000u);
    p.setAntiAlias(true);
    p.setStyle(gfx::Paint::Style::kStroke);
    p.setStrokeWidth(ctx.outline_width);
    canvas.drawPath(*path, p);
    canvas.restoreToCount(base_count);
    ++stats.drawn;
    return;
  }

  // 10. mask, 11. filter: the mask acts on the filtered result
  const std::string mask_attr = trim_lower(get_attr(node, "mask"));
  const bool masked = !mask_attr.empty() && mask_attr != "none";
  MaskState mask;
  if (masked) mask = begin_mask(ctx, node, box);
  // Taken between the mask's start and the filter, so that the filter can be closed first and its
  // result still falls under the mask.
  const int filter_count = canvas.getSaveCount();
  apply_filter(ctx, node, box, &style);

  // A paint server reached through context-fill or context-stroke is laid out
  // on the context element (its box, its user space), not on this shape.
  std::optional<Mat3> context_space;
  // Maps the context element's user space to this shape's by way of world space. With a context
  // scale of 2 and a shape scale of 6, context x = 30 is 60 in world units and 10 here. If `world`
  // has no inverse, the paint is laid out on the shape's own box.
  if (ctx.context_geometry && (given_style.fill_context || given_style.stroke_context))
    if (const std::optional<Mat3> inv = invert_matrix(world)) context_space = mat_mul(*inv, ctx.context_world);
  const bool fill_in_context = given_style.fill_context && context_space && !style.fill_url.empty();
  const bool stroke_in_context = given_style.stroke_context && context_space && !style.stroke_url.empty();

  auto draw_fill = [&]() {
    if (style.fill_none) return;
    gfx::Paint paint;
    paint.setAntiAlias(aa);
    if (prepare_paint(ctx, style.fill_url, style.fill_color, style.fill_opacity, multiplier,
                      fill_in_context ? ctx.context_box : box, *path, paint,
                      fill_in_context ? &*context_space : nullptr) == Source::kPaint)
      canvas.drawPath(*path, paint);
  };
  auto draw_stroke = [&]() {
    if (!(stroke_on && style.stroke_width > 0 && std::isfinite(style.stroke_width))) return;
    const int stroke_count = canvas.getSaveCount();
    if (inside || outside) {
      canvas.save();
      // An aligned stroke is drawn at twice its width and loses one half to this clip: width 3 is
      // drawn as 6, with 3 on each side of the outline, and only the inner or outer 3 remain.
      canvas.clipPath(*path, inside ? gfx::ClipOp::kIntersect : gfx::ClipOp::kDifference, aa);
      ++stats.stroke_align_clips;
    }
    gfx::Paint paint;
    paint.setAntiAlias(aa);
    paint.setStyle(gfx::Paint::Style::kStroke);
    paint.setStrokeWidth(k * style.stroke_width * ((inside || outside) ? 2.0 : 1.0));
    paint.setStrokeCap(cap_of(style.linecap));
    paint.setStrokeJoin(join_of(style.linejoin));
    paint.setStrokeMiter(style.miter_limit);
    if (!style.dash_array.empty()) {
      std::vector<double> intervals;
      intervals.reserve(style.dash_array.size());
      // Dashes and their offset scale with the width, so a non-scaling stroke keeps its pattern
      // too: with k at 0.25 a dash of 8 is set as 2.
      for (float d : style.dash_array) intervals.push_back(k * d);
      paint.setDash(gfx::DashEffect::Make(intervals, k * style.dash_offset));
    }
    if (non_scaling) ++stats.nonscaling_strokes;
    if (prepare_paint(ctx, style.stroke_url, style.stroke_color, style.stroke_opacity, multiplier,
                      stroke_in_context ? ctx.context_box : box, *path, paint,
                      stroke_in_context ? &*context_space : nullptr) == Source::kPaint)
      canvas.drawPath(*path, paint);
    // Drops the alignment clip, which would otherwise cut off a fill or markers that follow in the
    // paint order.
    canvas.restoreToCount(stroke_count);
  };
  auto draw_shape_markers = [&]() {
    const ElementKind kind = node.tag;
    // Markers are drawn only for these four kinds; on a rect or circle the marker properties have
    // no effect here.
    if ((kind == ElementKind::path || kind == ElementKind::line || kind == ElementKind::polyline ||
         kind == ElementKind::polygon) &&
        (!style.marker_start.empty() || !style.marker_mid.empty() || !style.marker_end.empty())) {
      const Node* ms = find_marker(ctx, style.marker_start);
      const Node* mm = find_marker(ctx, style.marker_mid);
      const Node* me = find_marker(ctx, style.marker_end);
      if (ms || mm || me) {
        const ComputedStyle* saved = ctx.context_style;
        const bool saved_geometry = ctx.context_geometry;
        const Rect saved_box = ctx.context_box;
        const Mat3 saved_world = ctx.context_world;
        // `style` has its own context paints resolved already, so marker content that asks for
        // context-fill gets a concrete paint even when this shape took its paint from an outer
        // context.
        ctx.context_style = &style;
        ctx.context_geometry = true;
        ctx.context_box = local_box;
        ctx.context_world = world;
        draw_markers(ctx, node, pd, style, world, ms, mm, me);
        // The outer context must come back: context_style points at this call's style, which may
        // be a local copy that ends with the function, and shapes drawn later would read the wrong
        // element.
        ctx.context_style = saved;
        ctx.context_geometry = saved_geometry;
        ctx.context_box = saved_box;
        ctx.context_world = saved_world;
      }
    }
  };
  // 12-14. fill, stroke and markers in the paint order
  for (int i = 0; i < 3; ++i) {
    // Code 0 is the fill, 1 the stroke and anything else the markers; a code repeated in
    // paint_order would draw its part twice and leave another out.
    switch (style.paint_order[i]) {
      case 0: draw_fill(); break;
      case 1: draw_stroke(); break;
      default: draw_shape_markers(); break;
    }
  }

  // 15. undo
  canvas.restoreToCount(filter_count);
  // The filter's saves are closed by now, so the mask applies to the finished result; the restore
  // after it drops the opacity layer and the clip.
  if (masked) end_mask(ctx, mask);
  canvas.restoreToCount(base_count);
  ++stats.drawn;
}

}  // namespace svgscene
