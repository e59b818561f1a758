// Elements that place content in a new frame: use (an instance of another
// element, symbol or svg), nested svg viewports and image elements.
#include <algorithm>
#include <cmath>

#include "gfx/paint.h"
#include "scene/core/geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/element_effects.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/render/style_values.h"
#include "scene/render/viewport_fit.h"

namespace svgscene {

ViewFit fit_view_box(double w, double h, double cw, double ch, const AspectRatio& ar) {
  ViewFit f;
  f.sx = w / cw;
  f.sy = h / ch;
  if (!ar.none) {
    const double s = ar.slice ? std::max(f.sx, f.sy) : std::min(f.sx, f.sy);
    f.sx = f.sy = s;
  }
  f.tx = (w - cw * f.sx) * ar.align_x;
  f.ty = (h - ch * f.sy) * ar.align_y;
  return f;
}

bool read_view_box(const Node& node, double out[4]) {
  const std::vector<double> vb = parse_number_list(get_attr(node, "viewBox"));
  if (vb.size() != 4 || !(vb[2] > 0) || !(vb[3] > 0)) return false;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(vb[i])) return false;
    out[i] = vb[i];
  }
  return true;
}

namespace {

constexpr std::int32_t kMaxUsesPerPass = 20000;

Mat3 translate_m(double x, double y) { return Mat3{1, 0, 0, 1, x, y}; }
Mat3 scale_m(double x, double y) { return Mat3{x, 0, 0, y, 0, 0}; }

// Saves the subset fields and clears them: nodes instanced through a use are
// not the document nodes a subset names.
struct SubsetScope {
  Ctx& ctx;
  const NidSet* only_nids;
  std::int32_t only_mode;
  const PaintRangeMap* paint_range;
  explicit SubsetScope(Ctx& c) : ctx(c), only_nids(c.only_nids), only_mode(c.only_mode), paint_range(c.paint_range) {
    c.only_nids = nullptr;
    c.only_mode = 0;
    c.paint_range = nullptr;
  }
  ~SubsetScope() {
    ctx.only_nids = only_nids;
    ctx.only_mode = only_mode;
    ctx.paint_range = paint_range;
  }
  SubsetScope(const SubsetScope&) = delete;
  SubsetScope& operator=(const SubsetScope&) = delete;
};

// A clip-path reference naming a clipPath element: save and clip. True when
// the caller must restore.
bool apply_clip_ref(Ctx& ctx, const Node& node, const Rect& box) {
  const std::string cp = trim_lower(get_attr(node, "clip-path"));
  if (cp.empty() || cp == "none") return false;
  const PaintSpec spec = parse_paint(get_attr(node, "clip-path"));
  if (spec.url.empty() || !ctx.ids) return false;
  const Node* clip = find_by_id(ctx, spec.url);
  if (!clip || clip->tag != ElementKind::clipPath) return false;
  ctx.canvas->save();
  applyClip(ctx, *clip, box);
  if (ctx.stats) ++ctx.stats->clips;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// use

void draw_use(Ctx& ctx, const Node& use, const ComputedStyle& parent_style, const Mat3& world, int use_depth) {
  if (use_depth > 31 || !ctx.canvas) return;
  // The depth limit bounds each chain of uses, not their number: a group
  // holding two uses of itself would double its work at every level. Past
  // this many instances in one pass, further uses are left out (noted once).
  if (ctx.stats && ctx.stats->uses >= kMaxUsesPerPass) {
    if (ctx.stats->unresolved.count("use-limit") == 0) note_unresolved(*ctx.stats, "use-limit");
    return;
  }
  SubsetScope subset(ctx);
  std::string_view ref = href(use);
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  const Node* target = ref.empty() || !ctx.ids ? nullptr : find_by_id(ctx, ref);
  if (!target) {
    if (ctx.stats) note_unresolved(*ctx.stats, "use-unresolved");
    return;
  }
  const ComputedStyle style = computed_style(parent_style, use);
  const double x = attr_number(use, "x", 0), y = attr_number(use, "y", 0);
  Mat3 M = mat_mul(world, translate_m(x, y));
  gfx::AutoCanvasRestore restore(ctx.canvas, true);
  ctx.canvas->translate(x, y);

  const bool viewport = target->tag == ElementKind::svg || ascii_lower(local_name(target->name)) == "symbol";
  if (!viewport) {
    int filter_layer = 0;
    const std::string filter = trim_lower(get_attr(use, "filter"));
    if (!filter.empty() && filter != "none") {
      const Rect box = subtree_geometry_bbox(*target, node_transform(*target));
      filter_layer = apply_filter(ctx, use, box);
    }
    draw_node(ctx, *target, style, M, use_depth + 1);
    if (filter_layer) ctx.canvas->restore();
  } else {
    double w = attr_number(use, "width", 0);
    if (!(w > 0)) w = attr_number(*target, "width", 0);
    double h = attr_number(use, "height", 0);
    if (!(h > 0)) h = attr_number(*target, "height", 0);
    const bool valid = w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
    const StyleMap tstyle = parse_style(get_attr(*target, "style"));
    const std::string* ov = style_value(tstyle, *target, "overflow");
    const std::string overflow = ov ? trim_lower(*ov) : std::string();
    if (valid && overflow != "visible" && overflow != "auto")
      ctx.canvas->clipRect(gfx::Rect::MakeWH(w, h), gfx::ClipOp::kIntersect, false);
    double vb[4];
    if (valid && read_view_box(*target, vb)) {
      const ViewFit f = fit_view_box(w, h, vb[2], vb[3], parse_preserve_aspect_ratio(get_attr(*target, "preserveAspectRatio")));
      const Mat3 vm = mat_mul(translate_m(f.tx - f.sx * vb[0], f.ty - f.sy * vb[1]), scale_m(f.sx, f.sy));
      ctx.canvas->concat(gfx::Matrix::MakeSVG(vm.a, vm.b, vm.c, vm.d, vm.e, vm.f));
      M = mat_mul(M, vm);
    }
    const ComputedStyle tcs = computed_style(style, *target);
    const double o = ctx.no_opacity ? 1.0 : element_opacity(*target);
    bool layer = false;
    if (o < 1) {
      ctx.canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(std::max(o, 0.0) * 255)));
      if (ctx.stats) ++ctx.stats->layers;
      layer = true;
    }
    for (const Node& child : target->children)
      if (child.is_element()) draw_node(ctx, child, tcs, M, use_depth + 1);
    if (layer) ctx.canvas->restore();
  }
  restore.restore();
  if (ctx.stats) ++ctx.stats->uses;
}

// ---------------------------------------------------------------------------
// nested svg

Mat3 viewport_transform(const Node& svg) {
  const double x = attr_number(svg, "x", 0), y = attr_number(svg, "y", 0);
  Mat3 m = translate_m(std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0);
  const double w = attr_number(svg, "width", 0), h = attr_number(svg, "height", 0);
  double vb[4];
  if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && read_view_box(svg, vb)) {
    const ViewFit f = fit_view_box(w, h, vb[2], vb[3], parse_preserve_aspect_ratio(get_attr(svg, "preserveAspectRatio")));
    m = mat_mul(m, mat_mul(translate_m(f.tx - f.sx * vb[0], f.ty - f.sy * vb[1]), scale_m(f.sx, f.sy)));
  }
  return m;
}

// ---------------------------------------------------------------------------
// image

void draw_image(Ctx& ctx, const Node& image, const ComputedStyle& parent_style, const Mat3& world) {
  if (!ctx.canvas) return;
  const double x = attr_number(image, "x", 0), y = attr_number(image, "y", 0);
  const double w = attr_number(image, "width", 0), h = attr_number(image, "height", 0);
  Rect box;
  box.add_xy(x, y);
  box.add_xy(x + w, y + h);
  if (ctx.bounds_out && image.nid != 0) (*ctx.bounds_out)[image.nid] = transform_bounds(box, world);
  const ComputedStyle style = computed_style(parent_style, image);
  if (!style.visible || !(w > 0) || !(h > 0) || !std::isfinite(x + y + w + h)) return;

  const std::string& ref = href(image);
  gfx::ImagePtr picture;
  if (ctx.image_cache && image.nid != 0) {
    auto it = ctx.image_cache->find(image.nid);
    if (it != ctx.image_cache->end() && it->second.href == ref) {
      picture = it->second.image;
    } else {
      picture = load_image(ref, ctx.base_url ? *ctx.base_url : std::string());
      (*ctx.image_cache)[image.nid] = CachedImage{ref, picture};
    }
  } else {
    picture = load_image(ref, ctx.base_url ? *ctx.base_url : std::string());
  }
  if (!picture || picture->width() <= 0 || picture->height() <= 0) {
    if (ctx.stats) note_unresolved(*ctx.stats, "image-unresolved");
    return;
  }
  const double iw = picture->width(), ih = picture->height();
  const ViewFit f = fit_view_box(w, h, iw, ih, parse_preserve_aspect_ratio(get_attr(image, "preserveAspectRatio")));
  const gfx::Rect dst = gfx::Rect::MakeXYWH(x + f.tx, y + f.ty, iw * f.sx, ih * f.sy);

  const int filter_layer = ctx.outline ? 0 : apply_filter(ctx, image, box);
  const bool clipped = apply_clip_ref(ctx, image, box);
  if (ctx.outline) {
    gfx::Paint fill;
    fill.setAntiAlias(true);
    fill.setColor(0x80808080u);
    ctx.canvas->drawRect(dst, fill);
    gfx::Paint stroke;
    stroke.setAntiAlias(true);
    stroke.setColor(gfx::kColorBlack);
    stroke.setStyle(gfx::Paint::Style::kStroke);
    stroke.setStrokeWidth(ctx.outline_width);
    ctx.canvas->drawRect(dst, stroke);
    ctx.canvas->drawLine({dst.left, dst.top}, {dst.right, dst.bottom}, stroke);
    ctx.canvas->drawLine({dst.right, dst.top}, {dst.left, dst.bottom}, stroke);
  } else {
    const MaskState mask = begin_mask(ctx, image, box);
    Rect dbox;
    dbox.add_xy(dst.left, dst.top);
    dbox.add_xy(dst.right, dst.bottom);
    const Rect D = transform_bounds(dbox, world);
    const double u = ctx.stroke_unit > 0 ? ctx.stroke_unit : 1.0;
    const double dw = D.empty() ? 0 : D.xmax - D.xmin, dh = D.empty() ? 0 : D.ymax - D.ymin;
    gfx::SamplingOptions sampling = gfx::SamplingOptions::Nearest();
    const bool magnified = dw / iw / u > 1 || dh / ih / u > 1;
    if (!magnified && ctx.quality == 2) sampling = gfx::SamplingOptions::CubicMitchell();
    const double o = ctx.no_opacity ? 1.0 : element_opacity(image);
    if (o >= 1) {
      ctx.canvas->drawImageRect(picture, dst, sampling);
    } else {
      gfx::Paint paint;
      paint.setAlphaf(std::max(o, 0.0));
      ctx.canvas->drawImageRect(picture, gfx::Rect::MakeWH(iw, ih), dst, sampling, &paint,
                                gfx::Canvas::SrcRectConstraint::kFast);
    }
    end_mask(ctx, mask);
  }
  if (clipped) ctx.canvas->restore();
  if (filter_layer) ctx.canvas->restore();
  if (ctx.stats) ++ctx.stats->images;
}

}  // namespace svgscene
