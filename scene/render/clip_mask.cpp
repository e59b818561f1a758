// Clip paths (geometric clips built from a clipPath's shapes) and luminance
// masks (two layers: the element, then the mask content composited into it
// through a luminance-to-alpha filter).
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "gfx/filter/image_filter.h"
#include "gfx/path_ops.h"
#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/render/filter_effects.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"
#include "scene/render/text_outlines.h"

namespace svgscene {

namespace {

// Use chains inside a clip path deeper than this are cut (also the guard
// against a use that reaches an ancestor of the clip path).
constexpr int kMaxClipUseDepth = 32;
// Clip paths referenced from clip paths (on the element or its shapes) are
// followed this many levels at most.
constexpr int kMaxClipChain = 16;

// Children hidden by display or visibility do not clip.
bool clip_child_shown(const Node& n) {
  const StyleMap map = parse_style(get_attr(n, "style"));
  for (const char* name : {"display", "visibility"}) {
    const std::optional<std::string_view> v = style_value(map, n, name);
    if (!v) continue;
    const std::string t = trim_lower(*v);
    if (t == "none" || t == "hidden" || t == "collapse") return false;
  }
  return true;
}

Mat3 translate_scale(double x, double y, double sx, double sy) { return Mat3{sx, 0, 0, sy, x, y}; }

// translate(box left, top) · scale(width, height), non-positive sizes as 1.
Mat3 bbox_matrix(const Rect& box) {
  const bool empty = box.empty();
  double w = empty ? 0 : box.xmax - box.xmin;
  double h = empty ? 0 : box.ymax - box.ymin;
  if (!(w > 0)) w = 1;
  if (!(h > 0)) h = 1;
  return translate_scale(empty ? 0 : box.xmin, empty ? 0 : box.ymin, w, h);
}

// Bounds of a shape's own geometry in its local units.
Rect shape_box(const Node& node) {
  const gfx::Rect b = to_sk_path(shape_path_data(node), 0).getBounds();
  if (!(b.left <= b.right && b.top <= b.bottom)) return Rect{};
  return Rect{b.left, b.top, b.right, b.bottom};
}

// The chain from the document down to `target` (both included); empty when
// `target` is not in the tree under `root`. Iterative.
std::vector<const Node*> clip_ancestor_chain(const Node& root, const Node& target) {
  std::vector<const Node*> path;
  bool found = false;
  walk_preorder(root, [&](const Node& n, std::size_t depth) {
    if (found || (!n.is_element() && n.kind != NodeKind::document)) return false;
    path.resize(depth);
    path.push_back(&n);
    if (&n == &target) found = true;
    return !found;
  });
  if (!found) path.clear();
  return path;
}

// The clip-rule a clip path's children inherit: the nearest value set on the
// clip path or its ancestors (style before attribute); empty for none.
std::string inherited_clip_rule(const Node* root, const Node& clip) {
  auto own = [](const Node& n) -> std::optional<std::string> {
    const StyleMap sm = parse_style(get_attr(n, "style"));
    if (const std::optional<std::string_view> v = style_value(sm, n, "clip-rule")) return std::string(*v);
    return std::nullopt;
  };
  if (auto v = own(clip)) return *v;
  if (!root) return {};
  const std::vector<const Node*> path = clip_ancestor_chain(*root, clip);
  if (path.empty()) return {};
  for (std::size_t i = path.size(); i-- > 0;)
    if (path[i]->is_element())
      if (auto v = own(*path[i])) return *v;
  return {};
}

struct ClipBuilder {
  Ctx& ctx;
  std::vector<const Node*>& active;  // clip paths being built (reference loops)
  gfx::Path path;
  bool evenodd = false;
  std::vector<const Node*> chain;  // nodes being visited (use loop guard)
  int use_depth = 0;
  int shapes = 0;
  std::optional<std::string> inherited_rule;  // filled on first use

  // The geometry of a clip path as one path in the user space of the
  // element it clips; a clip path's own clip-path intersects it. False
  // (nothing clips) when it has no shapes.
  static bool build(Ctx& ctx, const Node& clip, const Rect& box, std::vector<const Node*>& active, gfx::Path& out) {
    active.push_back(&clip);
    const bool bbox_units = trim_whitespace(get_attr(clip, "clipPathUnits")) == "objectBoundingBox";
    // The clip path's own transform, then the bounding-box units.
    LengthBasis origin_basis;
    origin_basis.viewport_w = ctx.viewport_w;
    origin_basis.viewport_h = ctx.viewport_h;
    Mat3 base = around_transform_origin(clip, node_transform(clip), origin_basis);
    if (bbox_units) base = mat_mul(base, bbox_matrix(box));
    ClipBuilder b{ctx, active, {}, false, {&clip}, 0, 0, std::nullopt};
    for (const Node& c : clip.children) {
      if (!c.is_element() || !clip_child_shown(c)) continue;
      if (c.tag == ElementKind::use)
        b.visit_use(c, base);
      else if (is_basic_shape(c.tag) || c.tag == ElementKind::text)
        b.visit(c, mat_mul(base, node_transform(c)));
    }
    bool clips = false;
    if (!b.path.isEmpty()) {
      b.path.setFillType(b.evenodd ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
      out = b.path;
      clips = true;
    }
    // The clip path's own clip-path intersects: an empty one on either side
    // leaves nothing.
    if (const Node* next = b.clip_of(clip); next && clips) {
      gfx::Path outer;
      gfx::Path both;
      if (!build(ctx, *next, box, active, outer))
        clips = false;
      else if (gfx::Op(out, outer, gfx::PathOp::kIntersect, &both))
        out = both;
    }
    active.pop_back();
    return clips;
  }

  // The clipPath named by the node's clip-path, unless it is being built.
  const Node* clip_of(const Node& node) const {
    const std::string ref = trim_whitespace(get_attr(node, "clip-path"));
    if (ref.empty() || ascii_lower(ref) == "none") return nullptr;
    const Node* c = find_by_id(ctx, parse_paint(ref).url);
    if (!c || c->tag != ElementKind::clipPath) return nullptr;
    for (const Node* n : active)
      if (n == c) return nullptr;
    if (static_cast<int>(active.size()) >= kMaxClipChain) return nullptr;
    return c;
  }

  // A text clips by its glyph outlines, laid out with the style it inherits
  // from the clip path (and the use that reached it).
  void visit_text(const Node& text, const Mat3& m, const Node* via_use) {
    ComputedStyle style = inherited_style_of(ctx.root, *chain.front());
    if (via_use) style = computed_style(style, *via_use);
    style = computed_style(style, text);
    gfx::Path p = to_sk_path(text_glyph_outline(ctx, text, style), 0);
    if (p.isEmpty()) return;
    if (const Node* own = clip_of(text)) {
      const gfx::Rect b = p.getBounds();
      gfx::Path own_path;
      if (!build(ctx, *own, Rect{b.left, b.top, b.right, b.bottom}, active, own_path)) return;
      gfx::Path clipped;
      if (gfx::Op(p, own_path, gfx::PathOp::kIntersect, &clipped)) p = clipped;
    }
    p.transform(to_sk_matrix(m));
    add_shape(p, false);
  }

  void visit(const Node& node, const Mat3& m, const Node* via_use = nullptr) {
    if (node.tag == ElementKind::text) {
      visit_text(node, m, via_use);
      return;
    }
    if (is_basic_shape(node.tag)) {
      std::string rule;
      const Attr* st = find_attr(node, "style");
      bool from_style = false;
      if (st && st->has_value) {
        const StyleMap sm = parse_style(st->value);
        auto it = sm.find("clip-rule");
        if (it != sm.end()) {
          rule = it->second;
          from_style = true;
        }
      }
      if (!from_style) rule = get_attr(node, "clip-rule");
      // clip-rule is inherited: the clip path's own value, else its ancestors'.
      if (!from_style && !find_attr(node, "clip-rule") && !chain.empty()) {
        if (!inherited_rule) inherited_rule = inherited_clip_rule(ctx.root, *chain.front());
        rule = *inherited_rule;
      }
      const bool shape_evenodd = trim_lower(rule) == "evenodd";
      gfx::Path p = to_sk_path(resolved_shape_path(node, basis()), shape_evenodd ? 1 : 0);
      // A shape inside a clip path may carry a clip path of its own: only
      // the part inside it contributes (nothing when that clip is empty).
      if (const Node* own = clip_of(node)) {
        gfx::Path own_path;
        if (!build(ctx, *own, shape_box(node), active, own_path)) return;
        gfx::Path clipped;
        if (gfx::Op(p, own_path, gfx::PathOp::kIntersect, &clipped)) p = clipped;
      }
      p.transform(to_sk_matrix(m));
      add_shape(p, shape_evenodd);
    }
    // Only shapes (directly, or as the target of a use) clip: groups,
    // images, switches and their content do not.
  }

  LengthBasis basis() const {
    LengthBasis b;
    b.viewport_w = b.root_w = ctx.viewport_w;
    b.viewport_h = b.root_h = ctx.viewport_h;
    return b;
  }

  // The clip is the union of the shapes, each filled with its own clip rule.
  void add_shape(const gfx::Path& p, bool shape_evenodd) {
    if (shapes == 0) {
      evenodd = shape_evenodd;
      path = p;
      path.setFillType(evenodd ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
    } else {
      gfx::Path a = path, b = p, both;
      a.setFillType(evenodd ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
      b.setFillType(shape_evenodd ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
      if (gfx::Op(a, b, gfx::PathOp::kUnion, &both)) {
        path = both;
        evenodd = path.getFillType() == gfx::PathFillType::evenOdd;
      } else {
        path.addPath(p);
      }
    }
    ++shapes;
  }

  void visit_use(const Node& use, const Mat3& m) {
    std::string id = trim_whitespace(href(use));
    if (!id.empty() && id[0] == '#') id.erase(0, 1);
    const Node* ref = find_by_id(ctx, id);
    if (!ref) return;
    for (const Node* n : chain)
      if (n == ref || n == &use) return;  // a loop through uses
    if (use_depth >= kMaxClipUseDepth) return;
    const double x = attr_number(use, "x", 0), y = attr_number(use, "y", 0);
    Mat3 mm = mat_mul(m, node_transform(use));
    mm = mat_mul(mm, translate_scale(x, y, 1, 1));
    mm = mat_mul(mm, node_transform(*ref));
    chain.push_back(&use);
    chain.push_back(ref);
    ++use_depth;
    visit(*ref, mm, &use);
    --use_depth;
    chain.pop_back();
    chain.pop_back();
  }
};

}  // namespace

// The computed style a clip path's content inherits: the clip path's own,
// from the document root down (clip content inherits from the clip path's
// ancestors, never from the element it clips). Iterative.
ComputedStyle inherited_style_of(const Node* root, const Node& clip) {
  ComputedStyle style = default_style();
  if (!root) return computed_style(style, clip);
  const std::vector<const Node*> path = clip_ancestor_chain(*root, clip);
  if (path.empty()) return computed_style(style, clip);
  for (const Node* n : path)
    if (n->is_element()) style = computed_style(style, *n);
  return style;
}

void applyClip(Ctx& ctx, const Node& clip_path, const Rect& box) {
  if (!ctx.canvas) return;
  std::vector<const Node*> active;
  gfx::Path path;
  // A clip path without content clips everything away.
  if (ClipBuilder::build(ctx, clip_path, box, active, path))
    ctx.canvas->clipPath(path, gfx::ClipOp::kIntersect, true);
  else
    ctx.canvas->clipRect(gfx::Rect::MakeWH(0, 0), gfx::ClipOp::kIntersect, false);
}

MaskState begin_mask(Ctx& ctx, const Node& node, const Rect& box) {
  MaskState state;
  if (!ctx.canvas || !ctx.stats) return state;
  const std::string attr = trim_whitespace(get_attr(node, "mask"));
  if (attr.empty() || ascii_lower(attr) == "none") return state;
  const std::string id = parse_paint(attr).url;
  const Node* mask = id.empty() ? nullptr : find_by_id(ctx, id);
  if (!mask || !mask->is_element() || ascii_lower(local_name(mask->name)) != "mask") {
    note_unresolved(*ctx.stats, "mask-unresolved");
    return state;
  }
  if (ctx.active_masks.count(mask)) {
    note_unresolved(*ctx.stats, "mask-recursive");
    return state;
  }
  const bool user_space = trim_lower(get_attr(*mask, "maskUnits")) == "userspaceonuse";
  double v[4];
  const char* names[4] = {"x", "y", "width", "height"};
  const double defaults[4] = {-10, -10, 120, 120};
  for (int i = 0; i < 4; ++i) {
    const LengthValue lv = length_or_percent(*mask, names[i]);
    double val = lv.present ? lv.value : defaults[i];
    if (lv.percent || !lv.present) {
      val /= 100;
      if (user_space) val *= (i % 2 == 0) ? ctx.viewport_w : ctx.viewport_h;
    }
    v[i] = val;
  }
  double left, top, right, bottom;
  if (!user_space) {
    const bool empty = box.empty();
    const double w = empty ? 0 : box.xmax - box.xmin, h = empty ? 0 : box.ymax - box.ymin;
    const double bx = empty ? 0 : box.xmin, by = empty ? 0 : box.ymin;
    left = bx + v[0] * w;
    top = by + v[1] * h;
    right = left + v[2] * w;
    bottom = top + v[3] * h;
  } else {
    left = v[0];
    top = v[1];
    right = v[0] + v[2];
    bottom = v[1] + v[3];
  }
  if (!(right > left) || !(bottom > top)) return state;
  state.mask = mask;
  state.left = static_cast<float>(left);
  state.top = static_cast<float>(top);
  state.right = static_cast<float>(right);
  state.bottom = static_cast<float>(bottom);
  state.box = box;
  ctx.active_masks.insert(mask);
  const gfx::Rect r = gfx::Rect::MakeLTRB(state.left, state.top, state.right, state.bottom);
  ctx.canvas->saveLayer(&r, nullptr);
  ctx.canvas->clipRect(r, true);
  return state;
}

void end_mask(Ctx& ctx, const MaskState& state) {
  if (!state.mask) return;
  if (!ctx.canvas) {
    ctx.active_masks.erase(state.mask);
    return;
  }
  gfx::Canvas& canvas = *ctx.canvas;
  const Node& mask = *state.mask;
  const gfx::Rect r = gfx::Rect::MakeLTRB(state.left, state.top, state.right, state.bottom);
  gfx::Paint paint;
  paint.setBlendMode(gfx::BlendMode::kDstIn);
  // mask-type alpha masks by coverage alone; luminance (the default) by the
  // luminance of the premultiplied colour, so partly transparent content
  // (anti-aliased edges, fill-opacity) masks in proportion to its coverage,
  // computed in linear light under color-interpolation: linearRGB.
  const StyleMap mask_style = parse_style(get_attr(mask, "style"));
  const std::optional<std::string_view> type = style_value(mask_style, mask, "mask-type");
  if (!type || trim_lower(*type) != "alpha") {
    const std::optional<std::string_view> ci = style_value(mask_style, mask, "color-interpolation");
    gfx::ImageFilterPtr in;
    if (ci && trim_lower(*ci) == "linearrgb") in = gfx::ImageFilters::SRGBToLinear(nullptr);
    paint.setImageFilter(gfx::ImageFilters::LuminanceToAlpha(std::move(in)));
  }
  const int count = canvas.getSaveCount();
  canvas.saveLayer(&r, &paint);
  // A mask may be masked itself: its content is, before it masks.
  MaskState own_mask;
  if (find_attr(mask, "mask")) own_mask = begin_mask(ctx, mask, state.box);
  Mat3 content;
  if (trim_lower(get_attr(mask, "maskContentUnits")) == "objectboundingbox") content = bbox_matrix(state.box);
  const ComputedStyle style = computed_style(default_style(), mask);
  {
    const SubsetScope subset(ctx);
    {
      gfx::AutoCanvasRestore content_guard(&canvas, true);
      if (!is_identity(content)) canvas.concat(to_sk_matrix(content));
      for (const Node& c : mask.children)
        if (c.is_element()) draw_node(ctx, c, style, content, 0);
    }
    end_mask(ctx, own_mask);
  }
  // Content layer into the element's layer, then that onto the canvas.
  canvas.restoreToCount(count - 1 > 0 ? count - 1 : 1);
  ctx.active_masks.erase(state.mask);
  if (ctx.stats) ++ctx.stats->masks;
}

}  // namespace svgscene

namespace svgscene {

namespace {

// One length of a basic shape: a percentage of `percent_of`, else a CSS
// length in user units.
std::optional<double> bs_length(std::string_view word, double percent_of, const Ctx& ctx) {
  if (!word.empty() && word.back() == '%') {
    const std::optional<double> n = leading_number(word.substr(0, word.size() - 1));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n / 100.0 * percent_of;
  }
  LengthBasis basis;
  basis.viewport_w = basis.root_w = ctx.viewport_w;
  basis.viewport_h = basis.root_h = ctx.viewport_h;
  return parse_css_length(word, basis, LengthAxis::other);
}

// A position ("at ..."): one or two keywords or lengths within the box;
// the centre when absent.
bool bs_position(const std::vector<std::string>& words, const Rect& b, const Ctx& ctx, Point& at) {
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  at = {b.xmin + w / 2, b.ymin + h / 2};
  if (words.empty()) return true;
  if (words.size() > 2) return false;
  std::optional<double> x, y;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& t = words[i];
    if (t == "left") x = 0.0;
    else if (t == "right") x = w;
    else if (t == "top") y = 0.0;
    else if (t == "bottom") y = h;
    else if (t == "center") {
      if (i == 0 && words.size() == 2 && (words[1] == "left" || words[1] == "right")) y = h / 2;
      else if (i == 0) x = w / 2;
      else if (!y) y = h / 2;
      else x = w / 2;
    } else {
      const std::optional<double> v = bs_length(t, i == 0 && !x ? w : h, ctx);
      if (!v) return false;
      if (i == 0 && !x) x = *v;
      else y = *v;
    }
  }
  at = {b.xmin + x.value_or(w / 2), b.ymin + y.value_or(h / 2)};
  return true;
}

}  // namespace

bool apply_basic_shape_clip(Ctx& ctx, std::string_view value, const Rect& fill_box, const Rect& stroke_box) {
  const std::string v = trim_lower(value);
  const std::size_t open = v.find('(');
  const std::size_t close = v.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string fn = trim_lower(std::string_view(v).substr(0, open));
  if (fn != "circle" && fn != "ellipse" && fn != "inset") return false;
  // The reference box: the stroke box by default (the border box of an
  // element without CSS layout), else as named.
  const std::string box_name = trim_lower(std::string_view(v).substr(close + 1));
  Rect b;
  if (box_name.empty() || box_name == "stroke-box" || box_name == "border-box" || box_name == "margin-box")
    b = stroke_box;
  else if (box_name == "fill-box" || box_name == "content-box" || box_name == "padding-box")
    b = fill_box;
  else if (box_name == "view-box")
    b = Rect{0, 0, ctx.viewport_w, ctx.viewport_h};
  else
    return false;
  if (b.empty()) return false;
  std::vector<std::string> words;
  {
    std::string cur;
    for (char ch : std::string_view(v).substr(open + 1, close - open - 1)) {
      if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ',') {
        if (!cur.empty()) words.push_back(std::move(cur));
        cur.clear();
      } else {
        cur.push_back(ch);
      }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
  }
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  gfx::Path path;
  if (fn == "inset") {
    // inset(top [right [bottom [left]]]), offsets in from the box's edges.
    const auto round = std::find(words.begin(), words.end(), "round");
    std::vector<double> off;
    for (auto it = words.begin(); it != round; ++it) {
      const std::optional<double> d = bs_length(*it, off.size() % 2 == 0 ? h : w, ctx);
      if (!d || off.size() == 4) return false;
      off.push_back(*d);
    }
    if (off.empty()) return false;
    const double top = off[0], right = off.size() > 1 ? off[1] : top, bottom = off.size() > 2 ? off[2] : top,
                 left = off.size() > 3 ? off[3] : right;
    path.addRect(gfx::Rect::MakeLTRB(b.xmin + left, b.ymin + top, b.xmax - right, b.ymax - bottom).makeSorted());
  } else {
    const auto at = std::find(words.begin(), words.end(), "at");
    const std::vector<std::string> radii(words.begin(), at);
    const std::vector<std::string> pos = at == words.end() ? std::vector<std::string>{}
                                                           : std::vector<std::string>(at + 1, words.end());
    Point c;
    if (!bs_position(pos, b, ctx, c)) return false;
    // closest-side (the default) and farthest-side measure from the centre
    // to the box's edges, per axis.
    auto side = [&](const std::string& t, bool horizontal, bool vertical) -> std::optional<double> {
      const double dx0 = std::fabs(c.x - b.xmin), dx1 = std::fabs(b.xmax - c.x);
      const double dy0 = std::fabs(c.y - b.ymin), dy1 = std::fabs(b.ymax - c.y);
      double near = std::numeric_limits<double>::infinity(), far = 0;
      if (horizontal) near = std::min({near, dx0, dx1}), far = std::max({far, dx0, dx1});
      if (vertical) near = std::min({near, dy0, dy1}), far = std::max({far, dy0, dy1});
      if (t == "closest-side") return near;
      if (t == "farthest-side") return far;
      return std::nullopt;
    };
    double rx = 0, ry = 0;
    if (fn == "circle") {
      if (radii.size() > 1) return false;
      const std::string r = radii.empty() ? "closest-side" : radii[0];
      std::optional<double> v2 = side(r, true, true);
      if (!v2) v2 = bs_length(r, std::sqrt((w * w + h * h) / 2), ctx);
      if (!v2 || *v2 < 0) return false;
      rx = ry = *v2;
    } else {
      if (radii.size() == 1 || radii.size() > 2) return false;
      const std::string a = radii.empty() ? "closest-side" : radii[0];
      const std::string bb = radii.empty() ? "closest-side" : radii[1];
      std::optional<double> x = side(a, true, false), y = side(bb, false, true);
      if (!x) x = bs_length(a, w, ctx);
      if (!y) y = bs_length(bb, h, ctx);
      if (!x || !y || *x < 0 || *y < 0) return false;
      rx = *x;
      ry = *y;
    }
    path.addOval(gfx::Rect::MakeLTRB(c.x - rx, c.y - ry, c.x + rx, c.y + ry));
  }
  ctx.canvas->save();
  ctx.canvas->clipPath(path, gfx::ClipOp::kIntersect, true);
  if (ctx.stats) ++ctx.stats->clips;
  return true;
}

}  // namespace svgscene
