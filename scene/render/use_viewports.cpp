// Elements that place content in a new frame: use (an instance of another
// element, symbol or svg), nested svg viewports and image elements.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "gfx/paint.h"
#include "scene/core/geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/element_effects.h"
#include "scene/render/image_loading.h"
#include "scene/render/lengths.h"
#include "scene/render/scene_renderer.h"
#include "scene/core/reader.h"
#include "gfx/codec.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/core/style_values.h"
#include "scene/render/viewport_fit.h"

namespace svgscene {

// Divides by cw and ch, so callers must pass a positive content size. For a 200 x 100 box and 50 x
// 50 content the scales start as 4 and 2; meet takes 2 for both and slice takes 4.
ViewFit fit_view_box(double w, double h, double cw, double ch, const AspectRatio& ar) {
  ViewFit f;
  f.sx = w / cw;
  f.sy = h / ch;
  if (!ar.none) {
    const double s = ar.slice ? std::max(f.sx, f.sy) : std::min(f.sx, f.sy);
    f.sx = f.sy = s;
  }
  // The alignment factor shares out the space the scaled content leaves in the box. In the 200 x
  // 100 example meet leaves 100 across, so a factor of 0.5 gives tx = 50. Slice makes the content
  // 200 high, the leftover is -100 and ty = -50, which pushes the overflow out evenly on both
  // sides.
  f.tx = (w - cw * f.sx) * ar.align_x;
  f.ty = (h - ch * f.sy) * ar.align_y;
  return f;
}

// On false, `out` may already hold some of the numbers, because the finite test runs while
// copying; read it only after true. The negated comparisons also turn away a NaN width or height.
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

// Compared with ctx.stats->uses, which draw_use raises only when an instance is finished, so
// nested uses are counted before the use that holds them.
constexpr std::int32_t kMaxUsesPerPass = 20000;

Mat3 translate_m(double x, double y) { return Mat3{1, 0, 0, 1, x, y}; }
Mat3 scale_m(double x, double y) { return Mat3{x, 0, 0, y, 0, 0}; }

}  // namespace

// Draws `content` (an svg or symbol, or the nested svg `element` itself) in a
// new viewport at x, y of size w, h.
void draw_viewport_content(Ctx& ctx, const Node& element, const Node& content, ComputedStyle style, const Mat3& world,
                           double x, double y, double w, double h, int use_depth);

// ---------------------------------------------------------------------------
// use

void draw_use(Ctx& ctx, const Node& use, const ComputedStyle& parent_style, const Mat3& world, int use_depth) {
  // Depths 0 to 31 draw. The depth grows by one on the way into an instance, through draw_node or
  // the children of a viewport.
  if (use_depth > 31 || !ctx.canvas) return;
  // The depth limit bounds each chain of uses, not their number: a group
  // holding two uses of itself would double its work at every level. Past
  // this many instances in one pass, further uses are left out (noted once).
  if (ctx.stats && ctx.stats->uses >= kMaxUsesPerPass) {
    if (ctx.stats->unresolved.count("use-limit") == 0) note_unresolved(*ctx.stats, "use-limit");
    return;
  }
  SubsetScope subset(ctx);
  // The leading "#" is optional here: "#a" and "a" both look up the id "a". An empty reference, or
  // a pass without an id index, ends as unresolved.
  std::string_view ref = href(use);
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  const Node* target = ref.empty() || !ctx.ids ? nullptr : find_by_id(ctx, ref);
  if (!target) {
    if (ctx.stats) note_unresolved(*ctx.stats, "use-unresolved");
    return;
  }
  // A reference back into content being drawn (the use itself, a group
  // holding it, the root) is circular: the use is in error and draws nothing.
  if (target == &use || is_being_drawn(ctx, *target)) return;
  // The chain of targets being drawn is a linked list whose links live on the stack of each
  // draw_use call. The guard below is declared after the link and so is destroyed before it, which
  // means ctx.drawing never points at a dead link, whichever way the function is left.
  const Ctx::DrawingLink target_link{target, ctx.drawing};
  struct DrawingRestore {
    Ctx& c;
    const Ctx::DrawingLink* up;
    ~DrawingRestore() { c.drawing = up; }
  } drawing_restore{ctx, ctx.drawing};
  ctx.drawing = &target_link;
  const ComputedStyle style = computed_style(parent_style, use);
  const LengthBasis ub = length_basis(ctx, style);
  const double x = attr_length(use, "x", ub, LengthAxis::x, 0), y = attr_length(use, "y", ub, LengthAxis::y, 0);
  // M is the world map with the offset included, while the canvas gets the same offset only after
  // the effects are set up. The two must stay in step, since bounds and paint are worked out from
  // the one and pixels from the other.
  Mat3 M = mat_mul(world, translate_m(x, y));
  gfx::AutoCanvasRestore restore(ctx.canvas, true);

  // The use element's own effects apply like a group's around the instance,
  // in its user space (before the x/y offset).
  const bool viewport = target->tag == ElementKind::svg || ascii_lower(local_name(target->name)) == "symbol";
  auto set = [&](const char* name) {
    const std::string v = trim_lower(get_attr(use, name));
    return !v.empty() && v != "none";
  };
  // Walking the subtree for its box is done only when an effect needs it. The box includes the x/y
  // offset because the effects work in the user space of the use, before the canvas is translated.
  Rect box;
  if (set("filter") || set("clip-path") || set("mask"))
    box = subtree_object_bbox(ctx, *target, style,
                              mat_mul(translate_m(x, y), viewport ? Mat3{} : node_transform(*target)));
  // The result can be ignored here: a clip that was set is undone by `restore` at the end, whereas
  // draw_image has to pop it by hand.
  apply_clip_ref(ctx, use, box);
  const double use_opacity = ctx.no_opacity ? 1.0 : element_opacity(use);
  // The layer opens after the clip and before the mask and filter, so opacity acts on their
  // finished result. An opacity of 0.5 becomes round(127.5) = 128; negative values are raised to 0
  // before the conversion to unsigned.
  if (!ctx.outline && use_opacity < 1) {
    ctx.canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(std::max(use_opacity, 0.0) * 255)));
    if (ctx.stats) ++ctx.stats->layers;
  }
  MaskState mask;
  if (!ctx.outline && set("mask")) mask = begin_mask(ctx, use, box);
  // Taken after begin_mask, so that restoring to this count closes the filter layer but leaves
  // what the mask opened for end_mask.
  const int filter_count = ctx.canvas->getSaveCount();
  ctx.canvas->save();  // undone with the filter layer, before the mask ends
  if (!ctx.outline && set("filter")) apply_filter(ctx, use, box, &style);
  ctx.canvas->translate(x, y);

  // The use is the context element of its instance.
  ComputedStyle context = style;
  // Works on a copy, so the instance still inherits the unresolved `style`. It runs while
  // ctx.context_style still names the outer context, which matters for a use inside another use.
  resolve_context_paint(ctx, context);
  const ComputedStyle* saved_context = ctx.context_style;
  // Points at a local variable, so it has to be put back before the function ends; do not add a
  // return between here and the restoring lines below.
  ctx.context_style = &context;
  // Paint servers taken from the use lay out on its box, in its user space.
  const bool saved_geometry = ctx.context_geometry;
  const Rect saved_box = ctx.context_box;
  const Mat3 saved_world = ctx.context_world;
  ctx.context_geometry = false;
  // Only paint given by reference needs a box to lay out on. A box already measured for the
  // effects is used again; otherwise the geometry of the target is measured now.
  if (!context.fill_url.empty() || !context.stroke_url.empty()) {
    if (box.empty())
      box = subtree_geometry_bbox(
          *target, mat_mul(translate_m(x, y), viewport ? Mat3{} : around_transform_origin(*target, node_transform(*target), ub)));
    ctx.context_geometry = true;
    ctx.context_box = box;
    ctx.context_world = world;
  }
  if (!viewport) {
    // M leaves out the target's own transform: draw_node receives the node and its parent's map,
    // as it does for the children of a viewport.
    draw_node(ctx, *target, style, M, use_depth + 1);
  } else {
    // A use sizes the viewport of an svg or symbol it instances; 100 % when
    // neither says.
    const LengthBasis b = length_basis(ctx, style);
    // The default of -1 makes a missing width fail the test, as zero or a negative one does, and
    // the target's width is asked next. With no width on the use and 40 on the symbol the viewport
    // is 40 wide; with neither it is the full current viewport.
    double w = attr_length(use, "width", b, LengthAxis::x, -1);
    if (!(w > 0)) w = attr_length(*target, "width", b, LengthAxis::x, b.viewport_w);
    double h = attr_length(use, "height", b, LengthAxis::y, -1);
    if (!(h > 0)) h = attr_length(*target, "height", b, LengthAxis::y, b.viewport_h);
    const bool is_svg = target->tag == ElementKind::svg;
    // A symbol's own x and y are not read; its viewport starts at the offset of the use.
    const double tx = is_svg ? attr_length(*target, "x", b, LengthAxis::x, 0) : 0;
    const double ty = is_svg ? attr_length(*target, "y", b, LengthAxis::y, 0) : 0;
    const ComputedStyle tcs = computed_style(style, *target);
    draw_viewport_content(ctx, use, *target, tcs, M, tx, ty, w, h, use_depth);
  }
  // Unwinding runs in reverse order of the set-up: context fields, filter layer, mask, and last
  // the opacity layer and clip through `restore`. Ending the mask before the filter layer is
  // closed would leave the filtered content out of it.
  ctx.context_style = saved_context;
  ctx.context_geometry = saved_geometry;
  ctx.context_box = saved_box;
  ctx.context_world = saved_world;
  ctx.canvas->restoreToCount(filter_count);
  if (mask.mask) end_mask(ctx, mask);
  restore.restore();
  if (ctx.stats) ++ctx.stats->uses;
}

// ---------------------------------------------------------------------------
// nested svg

Mat3 viewport_transform(const Node& svg) {
  // Gives as a matrix the mapping that draw_viewport_content puts on the canvas, but from plain
  // numbers without a length basis. A missing width or height reads as 0, and then the viewBox is
  // left out and only the x/y offset remains.
  const double x = attr_number(svg, "x", 0), y = attr_number(svg, "y", 0);
  Mat3 m = translate_m(std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0);
  const double w = attr_number(svg, "width", 0), h = attr_number(svg, "height", 0);
  double vb[4];
  if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && read_view_box(svg, vb)) {
    const ViewFit f = fit_view_box(w, h, vb[2], vb[3], parse_preserve_aspect_ratio(get_attr(svg, "preserveAspectRatio")));
    // The origin of the viewBox has to land on the fitted offset. With a 200 x 100 viewport,
    // viewBox "10 20 50 50" and centred meet, the scale is 2 and the translation (50 - 20, 0 - 40)
    // = (30, -40), so the point (10, 20) maps to (50, 0).
    m = mat_mul(m, mat_mul(translate_m(f.tx - f.sx * vb[0], f.ty - f.sy * vb[1]), scale_m(f.sx, f.sy)));
  }
  return m;
}

// An absent overflow counts as clipping, as does every value other than "visible" and "auto".
bool clips_overflow(const Node& node) {
  const StyleMap map = parse_style(get_attr(node, "style"));
  const std::optional<std::string_view> ov = style_value(map, node, "overflow");
  const std::string overflow = ov ? trim_lower(*ov) : std::string();
  return overflow != "visible" && overflow != "auto";
}

// Serves two callers: draw_nested_svg passes the same node as `element` and `content`, draw_use
// passes itself and its target. A viewport without a positive, finite size draws nothing, which
// also keeps the fit from working with zero or infinite scales.
void draw_viewport_content(Ctx& ctx, const Node& element, const Node& content, ComputedStyle style, const Mat3& world,
                           double x, double y, double w, double h, int use_depth) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y))
    return;
  gfx::AutoCanvasRestore restore(ctx.canvas, true);
  // The clip is set before the viewBox mapping is applied, because x, y, w and h are in the
  // coordinates outside the viewport.
  if (clips_overflow(content)) ctx.canvas->clipRect(gfx::Rect::MakeXYWH(x, y, w, h), gfx::ClipOp::kIntersect, false);
  Mat3 m = translate_m(x, y);
  double vw = w, vh = h;
  double vb[4];
  if (read_view_box(content, vb)) {
    const ViewFit f =
        fit_view_box(w, h, vb[2], vb[3], parse_preserve_aspect_ratio(get_attr(content, "preserveAspectRatio")));
    m = mat_mul(m, mat_mul(translate_m(f.tx - f.sx * vb[0], f.ty - f.sy * vb[1]), scale_m(f.sx, f.sy)));
    // Percentages inside the content refer to the viewBox size, not to the size on the outside:
    // with viewBox "0 0 50 50" in a 200 wide viewport, 100 % is 50.
    vw = vb[2];
    vh = vb[3];
  }
  ctx.canvas->concat(to_sk_matrix(m));
  const Mat3 inner = mat_mul(world, m);
  const double saved_w = ctx.viewport_w, saved_h = ctx.viewport_h;
  // Set in both the pass and the style handed down, so lengths resolved from either agree. The
  // pass is shared, so its old values return after the content is drawn.
  ctx.viewport_w = style.viewport_w = vw;
  ctx.viewport_h = style.viewport_h = vh;
  // Node identity tells the cases apart. A nested svg goes through draw_group as a whole; the
  // target of a use does not, so its opacity is applied here and its children are drawn one by
  // one.
  if (&element == &content) {
    draw_group(ctx, content, style, inner, use_depth);
  } else {
    const double o = ctx.no_opacity ? 1.0 : element_opacity(content);
    bool layer = false;
    if (o < 1) {
      ctx.canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(std::max(o, 0.0) * 255)));
      if (ctx.stats) ++ctx.stats->layers;
      layer = true;
    }
    for (const Node& child : content.children)
      if (child.is_element()) draw_node(ctx, child, style, inner, use_depth + 1);
    if (layer) ctx.canvas->restore();
  }
  ctx.viewport_w = saved_w;
  ctx.viewport_h = saved_h;
}

void draw_nested_svg(Ctx& ctx, const Node& svg, const ComputedStyle& parent_style, const Mat3& world, int use_depth) {
  const ComputedStyle style = computed_style(parent_style, svg);
  // The svg's own position and size belong to the surrounding viewport, so they are resolved
  // before draw_viewport_content replaces it. A missing width or height fills that viewport.
  const LengthBasis b = length_basis(ctx, parent_style);
  const double x = attr_length(svg, "x", b, LengthAxis::x, 0), y = attr_length(svg, "y", b, LengthAxis::y, 0);
  const double w = attr_length(svg, "width", b, LengthAxis::x, b.viewport_w);
  const double h = attr_length(svg, "height", b, LengthAxis::y, b.viewport_h);
  draw_viewport_content(ctx, svg, svg, style, world, x, y, w, h, use_depth);
}

// ---------------------------------------------------------------------------
// image

namespace {

// Nesting of SVG documents drawn as images (an image may show itself).
// `clip: rect(top, right, bottom, left)` (commas optional, "auto" for 0) as
// insets; none for auto, an absent or a malformed value.
std::optional<std::array<double, 4>> clip_insets(const Node& node, const LengthBasis& lb) {
  // "rect(10px, 20px, 30px, 40px)" gives {10, 20, 30, 40}. On a 100 x 80 image at the origin,
  // draw_image then keeps x from 40 to 80 and y from 10 to 50.
  const StyleMap sm = parse_style(get_attr(node, "style"));
  const std::optional<std::string_view> v = style_value(sm, node, "clip");
  if (!v) return std::nullopt;
  const std::string t = trim_lower(*v);
  // Six characters is the shortest form, "rect()". It passes this test with nothing inside and is
  // refused by the count of four at the end.
  if (t.size() < 6 || t.compare(0, 5, "rect(") != 0 || t.back() != ')') return std::nullopt;
  std::string inner = t.substr(5, t.size() - 6);
  for (char& c : inner)
    if (c == ',') c = ' ';
  std::array<double, 4> out{};
  std::size_t i = 0;
  int n = 0;
  while (i < inner.size()) {
    while (i < inner.size() && inner[i] == ' ') ++i;
    if (i >= inner.size()) break;
    std::size_t j = inner.find(' ', i);
    if (j == std::string::npos) j = inner.size();
    const std::string part = inner.substr(i, j - i);
    if (n >= 4) return std::nullopt;
    // "auto" keeps the 0 the array was filled with but still counts as one of the four values.
    if (part != "auto") {
      const std::optional<double> len = parse_css_length(part, lb, LengthAxis::other);
      if (!len) return std::nullopt;
      out[n] = *len;
    }
    ++n;
    i = j;
  }
  if (n != 4) return std::nullopt;
  return out;
}

// Each nested document is drawn by a fresh SceneRenderer, so the nesting cannot be counted in ctx.
// The counter is per thread, and renders on different threads do not use up each other's depth.
thread_local int g_svg_image_depth = 0;
constexpr int kMaxSvgImageDepth = 3;

// Goes by content rather than file name: after an optional mark and white space, a "<" sends the
// bytes to the document parser and anything else to the image decoder.
bool looks_like_svg(std::string_view bytes) {
  std::size_t i = 0;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF) i = 3;  // UTF-8 mark
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return i < bytes.size() && bytes[i] == '<';
}

// Intrinsic size of an SVG document: width and height, else the viewBox.
bool svg_intrinsic_size(const Node& svg, double& w, double& h) {
  // A default basis, since the size is wanted independently of where the image is placed. For the
  // same reason a percentage is skipped: width="100%" with viewBox "0 0 300 150" gives 300, and
  // without a viewBox the side is 100.
  LengthBasis b;
  double vb[4];
  const bool has_vb = read_view_box(svg, vb);
  auto side = [&](const char* name, int k) {
    const Attr* a = find_attr(svg, name);
    std::optional<double> v;
    if (a && a->has_value && a->value.find('%') == std::string::npos) v = parse_css_length(a->value, b, LengthAxis::other);
    if (v && *v > 0) return *v;
    return has_vb ? vb[k] : 100.0;
  };
  w = side("width", 2);
  h = side("height", 3);
  return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

}  // namespace

void draw_image(Ctx& ctx, const Node& image, const ComputedStyle& parent_style, const Mat3& world) {
  if (!ctx.canvas) return;
  const ComputedStyle style = computed_style(parent_style, image);
  const LengthBasis lb = length_basis(ctx, style);
  const double x = attr_length(image, "x", lb, LengthAxis::x, 0), y = attr_length(image, "y", lb, LengthAxis::y, 0);
  // width and height: "auto" (or absent) takes the picture's own size.
  auto side = [&](const char* name, LengthAxis axis) -> std::optional<double> {
    // A value that does not parse also comes back empty and is treated like "auto".
    const Attr* a = find_attr(image, name);
    if (!a || !a->has_value || trim_lower(a->value) == "auto") return std::nullopt;
    return parse_css_length(a->value, lb, axis);
  };
  std::optional<double> ow = side("width", LengthAxis::x), oh = side("height", LengthAxis::y);

  const auto& ref = href(image);
  const std::string base = ctx.base_url ? *ctx.base_url : std::string();
  gfx::ImagePtr picture;
  std::unique_ptr<Document> svg_doc;
  bool cached = false;
  // Nodes with nid 0 share that number and so are not cached. Comparing the href drops a picture
  // kept from before the reference changed, and an entry without a picture is not a hit.
  if (ctx.image_cache && image.nid != 0) {
    auto it = ctx.image_cache->find(image.nid);
    if (it != ctx.image_cache->end() && it->second.href == ref && it->second.image) {
      picture = it->second.image;
      cached = true;
    }
  }
  if (!cached) {
    auto bytes = load_image_bytes(ref, base);
    if (bytes && looks_like_svg(bytes.value())) {
      svg_doc = std::make_unique<Document>(parse_document(bytes.value()));
    } else if (bytes) {
      register_image_codecs();
      auto decoded = gfx::DecodeImage(std::string_view(bytes.value()));
      if (decoded && decoded.value()) picture = decoded.value();
      if (ctx.image_cache && image.nid != 0) (*ctx.image_cache)[image.nid] = CachedImage{ref, picture};
    }
  }
  // Points into svg_doc, which must stay alive until the drawing below is done.
  const Node* svg_root = svg_doc ? findSvgRoot(svg_doc->root) : nullptr;
  double iw = 0, ih = 0;
  if (picture && picture->width() > 0 && picture->height() > 0) {
    iw = picture->width();
    ih = picture->height();
  } else if (!svg_root || !svg_intrinsic_size(*svg_root, iw, ih)) {
    // Without a usable size neither source is kept, so from here on one non-null pointer also
    // means that iw and ih are positive.
    picture = nullptr;
    svg_root = nullptr;
  }
  // A single given side sets the other by the picture's proportions: for a 400 x 200 picture and
  // width 100, the height is 100 * 200 / 400 = 50.
  if (!ow && !oh) {
    ow = iw;
    oh = ih;
  } else if (!ow) {
    ow = ih > 0 ? *oh * iw / ih : 0;
  } else if (!oh) {
    oh = iw > 0 ? *ow * ih / iw : 0;
  }
  const double w = *ow, h = *oh;
  Rect box;
  box.add_xy(x, y);
  box.add_xy(x + w, y + h);
  // Recorded before the visibility and loading tests, so hidden and unresolved images report their
  // box too.
  if (ctx.bounds_out && image.nid != 0) (*ctx.bounds_out)[image.nid] = transform_bounds(box, world);
  // One sum tests all four numbers, because an infinity or NaN in any of them keeps the result
  // from being finite.
  if (!style.visible || !(w > 0) || !(h > 0) || !std::isfinite(x + y + w + h)) return;
  if (!picture && !svg_root) {
    if (ctx.stats) note_unresolved(*ctx.stats, "image-unresolved");
    return;
  }
  const AspectRatio ar = parse_preserve_aspect_ratio(get_attr(image, "preserveAspectRatio"));
  const ViewFit f = fit_view_box(w, h, iw, ih, ar);
  // The picture's place inside the element's box: smaller than the box or equal to it with meet,
  // reaching past it with slice.
  const gfx::Rect dst = gfx::Rect::MakeXYWH(x + f.tx, y + f.ty, iw * f.sx, ih * f.sy);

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
    // As in draw_use, the count is taken between mask and filter so that each can be closed
    // separately.
    const int filter_count = ctx.canvas->getSaveCount();
    apply_filter(ctx, image, box, &style);
    const double o = ctx.no_opacity ? 1.0 : element_opacity(image);
    const bool sliced = ar.slice && !ar.none;
    // Covers the clips and the opacity layer of the SVG branch, which has no restore of its own.
    gfx::AutoCanvasRestore guard(ctx.canvas, true);
    // The picture never shows outside the element's box (slice overflows it).
    if (sliced) ctx.canvas->clipRect(gfx::Rect::MakeXYWH(x, y, w, h), gfx::ClipOp::kIntersect, true);
    // The old clip property: insets from the viewport's four edges.
    if (std::optional<std::array<double, 4>> in = clip_insets(image, lb))
      ctx.canvas->clipRect(gfx::Rect::MakeLTRB(x + (*in)[3], y + (*in)[0], x + w - (*in)[1], y + h - (*in)[2]),
                           gfx::ClipOp::kIntersect, true);
    if (svg_root) {
      if (g_svg_image_depth < kMaxSvgImageDepth) {
        ++g_svg_image_depth;
        if (o < 1) ctx.canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(std::max(o, 0.0) * 255)));
        ctx.canvas->clipRect(dst, gfx::ClipOp::kIntersect, true);
        // Two mappings are chained: the document's own size iw x ih onto dst, then its viewBox
        // onto iw x ih. The canvas applies the later call to the content first, so the viewBox
        // step has to come second.
        ctx.canvas->translate(dst.left, dst.top);
        ctx.canvas->scale(f.sx, f.sy);
        double vb[4];
        if (read_view_box(*svg_root, vb)) {
          const ViewFit g = fit_view_box(iw, ih, vb[2], vb[3],
                                         parse_preserve_aspect_ratio(get_attr(*svg_root, "preserveAspectRatio")));
          ctx.canvas->translate(g.tx - g.sx * vb[0], g.ty - g.sy * vb[1]);
          ctx.canvas->scale(g.sx, g.sy);
        }
        // Drawn as an image: no links out of the document, no scripts.
        SceneRenderer inner(&svg_doc->root);
        inner.quality_ = ctx.quality;
        inner.render(ctx.canvas, Rect{});
        --g_svg_image_depth;
      }
    } else {
      // Smooth scaling unless the author asks for crisp pixels.
      gfx::SamplingOptions sampling =
          style.pixelated ? gfx::SamplingOptions::Nearest()
                          : (ctx.quality == 2 ? gfx::SamplingOptions::CubicMitchell() : gfx::SamplingOptions::Linear());
      // A single picture overlaps nothing, so its opacity can go into the paint and needs no
      // layer. At full opacity no paint is needed either.
      if (o >= 1) {
        ctx.canvas->drawImageRect(picture, dst, sampling);
      } else {
        gfx::Paint paint;
        paint.setAlphaf(std::max(o, 0.0));
        ctx.canvas->drawImageRect(picture, gfx::Rect::MakeWH(iw, ih), dst, sampling, &paint,
                                  gfx::Canvas::SrcRectConstraint::kFast);
      }
    }
    guard.restore();
    ctx.canvas->restoreToCount(filter_count);
    end_mask(ctx, mask);
  }
  // Pops the save that apply_clip_ref leaves on the canvas when it reports a clip.
  if (clipped) ctx.canvas->restore();
  if (ctx.stats) ++ctx.stats->images;
}

}  // namespace svgscene
