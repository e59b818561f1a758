// Blend modes, opacity and filter layers of elements, and container drawing
// with knockout groups.
#include "scene/render/element_effects.h"

#include "scene/core/non_rendering.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "scene/core/path_geometry.h"
#include "scene/render/filter_effects.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

using gfx::BlendMode;

// Reads an element's blend, opacity, knockout, filter, mask and clip properties and turns them
// into canvas layers around its drawing. The property readers share one lookup in which an inline
// declaration beats the attribute. The two box walks measure an element's subtree, and those boxes
// give clips, masks and filters their extent. Filter and clip helpers leave their save open on the
// canvas, so whoever calls them has to restore it. Container drawing ties this together: it stacks
// the effects from clip inwards to knockout, draws the children through draw_node, then unwinds in
// the opposite order.
struct BlendName {
  std::string_view name;
  BlendMode mode;
};

// data-norv-blend names, Porter-Duff order.
constexpr std::array<BlendName, 14> kPrivateBlend{{
    {"clear", BlendMode::kClear},     {"src", BlendMode::kSrc},           {"dst", BlendMode::kDst},
    {"src-over", BlendMode::kSrcOver}, {"dst-over", BlendMode::kDstOver}, {"src-in", BlendMode::kSrcIn},
    {"dst-in", BlendMode::kDstIn},     {"src-out", BlendMode::kSrcOut},   {"dst-out", BlendMode::kDstOut},
    {"src-atop", BlendMode::kSrcATop}, {"dst-atop", BlendMode::kDstATop}, {"xor", BlendMode::kXor},
    {"plus", BlendMode::kPlus},        {"modulate", BlendMode::kModulate},
}};

// mix-blend-mode names.
constexpr std::array<BlendName, 15> kCssBlend{{
    {"screen", BlendMode::kScreen},         {"overlay", BlendMode::kOverlay},
    {"darken", BlendMode::kDarken},         {"lighten", BlendMode::kLighten},
    {"color-dodge", BlendMode::kColorDodge}, {"color-burn", BlendMode::kColorBurn},
    {"hard-light", BlendMode::kHardLight},  {"soft-light", BlendMode::kSoftLight},
    {"difference", BlendMode::kDifference}, {"exclusion", BlendMode::kExclusion},
    {"multiply", BlendMode::kMultiply},     {"hue", BlendMode::kHue},
    {"saturation", BlendMode::kSaturation}, {"color", BlendMode::kColor},
    {"luminosity", BlendMode::kLuminosity},
}};

template <std::size_t N>
const BlendName* lookup(const std::array<BlendName, N>& table, std::string_view name) {
  for (const BlendName& b : table)
    if (b.name == name) return &b;
  return nullptr;
}

// The element's own style property, else its attribute with a value.
std::optional<std::string_view> own_property(const Node& node, std::string_view name, StyleMap& scratch) {
  // The returned view may point into scratch, so the caller keeps scratch alive while using it.
  // The substring test only saves parsing a style that cannot hold the name. A false hit, such as
  // "opacity" inside "fill-opacity", costs one parse and nothing more, since the map is keyed by
  // whole names. With scratch left empty, the lookup falls through to the attribute.
  const Attr* st = find_attr(node, "style");
  if (st && st->has_value && st->value.find(name) != std::string::npos) scratch = parse_style(st->value);
  return style_value(scratch, node, name);
}

bool effect_set(const Node& node, std::string_view attr) {
  const std::string v = trim_lower(get_attr(node, attr));
  return !v.empty() && v != "none";
}

}  // namespace

// Returns true and sets mode only when the element needs a blend other than plain source-over;
// otherwise mode is left untouched. An unknown data-norv-blend name falls through to
// mix-blend-mode.
bool resolve_blend_mode(const Node& node, gfx::BlendMode& mode) {
  const std::string priv = trim_lower(get_attr(node, "data-norv-blend"));
  if (!priv.empty()) {
    if (const BlendName* b = lookup(kPrivateBlend, priv)) {
      // An explicit src-over ends the search here, so it also overrides any mix-blend-mode on the
      // element.
      if (b->mode == BlendMode::kSrcOver) return false;
      mode = b->mode;
      return true;
    }
  }
  StyleMap scratch;
  const std::optional<std::string_view> v = own_property(node, "mix-blend-mode", scratch);
  if (!v) return false;
  const std::string t = trim_lower(*v);
  if (t.empty() || t == "normal") return false;
  if (const BlendName* b = lookup(kCssBlend, t)) {
    mode = b->mode;
    return true;
  }
  return false;
}

// The result lies in 0 to 1: 1.7 gives 1, -0.2 gives 0, and a missing property gives 1.
double element_opacity(const Node& node) {
  StyleMap scratch;
  const std::optional<std::string_view> v = own_property(node, "opacity", scratch);
  if (!v) return 1.0;
  const double o = parse_number_or_percent(*v, 1.0);
  // The negated test matters: NaN fails every comparison, so "o <= 0" would let it through to the
  // return below.
  if (!(o > 0)) return 0.0;  // NaN and negatives
  return o > 1 ? 1.0 : o;
}

bool knockout_enabled(const Node& node) {
  const Attr* a = find_attr(node, "data-norv-knockout");
  // The second name is read only when the first is absent, so data-norv-knockout="0" wins over
  // data-knockout="1".
  if (!a) a = find_attr(node, "data-knockout");
  if (!a) return false;
  const std::string v = trim_lower(a->value);
  return v == "1" || v == "on" || v == "true";
}

// Tells only that a value other than none is given; a reference that leads nowhere still counts.
bool has_filter_or_mask(const Node& node) {
  for (const std::string_view name : {std::string_view("filter"), std::string_view("mask")}) {
    StyleMap scratch;
    const std::optional<std::string_view> value = own_property(node, name, scratch);
    if (!value) continue;
    const std::string v = trim_whitespace(*value);
    if (!v.empty() && ascii_lower(v) != "none") return true;
  }
  return false;
}

// Returns 1 when a filter layer was opened, which the caller must restore, and 0 when the canvas
// was left as it was.
int apply_filter(Ctx& ctx, const Node& node, const Rect& box, const ComputedStyle* style) {
  if (ctx.quality == 0 || !ctx.stats) return 0;
  StyleMap scratch;
  const std::optional<std::string_view> value = own_property(node, "filter", scratch);
  const std::string f = value ? trim_whitespace(*value) : std::string();
  if (f.empty() || ascii_lower(f) == "none") return 0;
  std::vector<FilterFunction> list;
  if (!parse_filter_functions(f, list)) {
    // A value that does not parse is ignored, as any invalid property is.
    note_unresolved(*ctx.stats, "filter-unresolved");
    return 0;
  }
  const std::uint32_t current = style ? style->color : 0xFF000000u;
  gfx::ImageFilterPtr chain;  // null: the element's own drawing
  bool hidden = false;
  for (const FilterFunction& fn : list) {
    if (fn.kind != FilterFunction::Kind::url) {
      // Each entry takes the chain so far and replaces it with the result, so the list applies
      // left to right, the last entry working on the output of those before it.
      chain = filter_function_graph(fn, std::move(chain), current);
      continue;
    }
    const Node* filter = find_by_id(ctx, fn.url);
    if (!filter || filter->tag != ElementKind::filter) {
      note_unresolved(*ctx.stats, "filter-unresolved");
      // A lone reference to nothing leaves nothing to draw; inside a list
      // the broken entry is passed over.
      if (list.size() == 1) hidden = true;
      continue;
    }
    std::uint8_t unsupported = 0;
    // The target gets a copy of the chain, so if no effect can be built the earlier entries still
    // stand.
    FilterTarget target{&ctx, &node, chain};
    FilterEffectPtr effect = build_filter(*filter, box, ctx.viewport_w, ctx.viewport_h, unsupported, target);
    if (unsupported) note_unresolved(*ctx.stats, "filter-primitive");
    if (effect && effect->image_filter) chain = effect->image_filter;
  }
  FilterEffectPtr effect;
  if (hidden) {
    effect = transparent_filter();
  } else if (chain) {
    auto fx = std::make_shared<FilterEffect>();
    fx->image_filter = std::move(chain);
    effect = std::move(fx);
  }
  if (effect && save_filter_layer(ctx, effect)) {
    // The layer that hides an element is still opened and reported to the caller, but not counted
    // as a filter.
    if (!hidden) ++ctx.stats->filters;
    return 1;
  }
  return 0;
}

// Returns true for a clipPath reference with one save left open, which the caller must restore.
bool apply_clip_ref(Ctx& ctx, const Node& node, const Rect& box) {
  const std::string cp = trim_lower(get_attr(node, "clip-path"));
  if (cp.empty() || cp == "none") return false;
  // The original text is parsed here, not the lower-cased copy, because ids are case-sensitive.
  const PaintSpec spec = parse_paint(get_attr(node, "clip-path"));
  if (spec.url.empty()) return apply_basic_shape_clip(ctx, get_attr(node, "clip-path"), box, box);
  if (!ctx.ids) return false;
  const Node* clip = find_by_id(ctx, spec.url);
  if (!clip || clip->tag != ElementKind::clipPath) return false;
  ctx.canvas->save();
  applyClip(ctx, *clip, box);
  if (ctx.stats) ++ctx.stats->clips;
  return true;
}


// The matrix m must already include the node's own transform; only descendants have theirs
// multiplied in. Hidden elements and definitions count here, and text does not, unlike in
// subtree_object_bbox.
Rect subtree_geometry_bbox(const Node& node, const Mat3& m) {
  Rect out;
  // Iterative walk carrying each node's matrix.
  struct Frame {
    const Node* n;
    Mat3 m;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, m});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const Node& n = *f.n;
    // This range test relies on the shape kinds standing together in ElementKind, from path to
    // polygon.
    if (n.tag >= ElementKind::path && n.tag <= ElementKind::polygon) {
      const PathData pd = shape_path_data(n);
      out.add_rect(transform_bounds(path_bbox(pd), f.m));
    }
    // Pushing in reverse makes the stack pop children in document order. The test compares before
    // it decrements, so the unsigned index stops after 0 without wrapping: three children give 2,
    // 1, 0.
    for (std::size_t i = n.children.size(); i-- > 0;) {
      const Node& c = n.children[i];
      // transform-origin given in lengths moves the box as it moves the
      // drawing (keywords and percentages need a viewport the walk lacks).
      if (c.is_element()) stack.push_back({&c, mat_mul(f.m, around_transform_origin(c, node_transform(c), {}))});
    }
  }
  return out;
}

namespace {

// Whether an element draws where it stands: displayed and not a definition.
bool draws_in_place(const Node& n) { return displayed(n) && !is_non_rendering(n); }

}  // namespace

// As above, m already holds the node's own transform, while parent_style is the style of its
// parent. The starting node is measured even if it is not displayed, so callers check that first.
Rect subtree_object_bbox(Ctx& ctx, const Node& node, const ComputedStyle& parent_style, const Mat3& m) {
  Rect out;
  struct Frame {
    const Node* n;
    Mat3 m;
    ComputedStyle parent;  // the style the node's own derives from
  };
  std::vector<Frame> stack;
  stack.push_back({&node, m, parent_style});
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    const Node& n = *f.n;
    // Content that is not drawn takes no part in the box.
    if (&n != &node && !draws_in_place(n)) continue;
    if (n.tag == ElementKind::text) {
      const Rect box = text_element_box(ctx, n, f.parent);
      if (!box.empty()) out.add_rect(transform_bounds(box, f.m));
      // The text box stands for the whole element, so its children are not walked.
      continue;
    }
    if (n.tag >= ElementKind::path && n.tag <= ElementKind::polygon) {
      const PathData pd = shape_path_data(n);
      out.add_rect(transform_bounds(path_bbox(pd), f.m));
    }
    // Leaves skip the style computation below, whose result only children would use.
    bool any = false;
    for (const Node& c : n.children) any = any || c.is_element();
    if (!any) continue;
    const ComputedStyle own = computed_style(f.parent, n);
    for (std::size_t i = n.children.size(); i-- > 0;) {
      const Node& c = n.children[i];
      if (c.is_element()) stack.push_back({&c, mat_mul(f.m, around_transform_origin(c, node_transform(c), {})), own});
    }
  }
  return out;
}

// With only_child set, just that child is drawn, but the boxes and the knockout test still take in
// all the group's children.
void draw_group(Ctx& ctx, const Node& node, const ComputedStyle& style, const Mat3& world, int use_depth,
                const Node* only_child) {
  if (!ctx.canvas || !ctx.stats) return;
  gfx::Canvas& canvas = *ctx.canvas;
  RenderStats& stats = *ctx.stats;
  const int base_count = canvas.getSaveCount();

  bool have_box = false;
  Rect box;
  // Measured on first use and then kept, as the walk is costly and several effects may need it. A
  // flag records this because an empty box is a valid result. The group's own transform is left
  // out, so the box is in the group's user space.
  auto subtree_box = [&]() -> const Rect& {
    if (!have_box) {
      // The walk starts at the group itself, whose own style is known.
      box = Rect{};
      for (const Node& c : node.children)
        if (c.is_element() && draws_in_place(c))
          box.add_rect(subtree_object_bbox(ctx, c, style, around_transform_origin(c, node_transform(c), {})));
      have_box = true;
    }
    return box;
  };

  // 1. clip
  if (effect_set(node, "clip-path")) {
    const Node* clip = find_by_id(ctx, parse_paint(get_attr(node, "clip-path")).url);
    if (clip && clip->tag == ElementKind::clipPath) {
      const Rect& b = subtree_box();
      canvas.save();
      applyClip(ctx, *clip, b);
      ++stats.clips;
    } else if (!clip) {
      apply_basic_shape_clip(ctx, get_attr(node, "clip-path"), subtree_box(), subtree_box());
    }
  }
  // 2. opacity
  const double o = ctx.no_opacity ? 1.0 : element_opacity(node);
  if (!ctx.outline && o < 1) {
    // Opacity 0.5 gives 127.5, which rounds to alpha 128.
    canvas.saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(o * 255)));
    ++stats.layers;
  }
  // 3. mask
  MaskState mask;
  const bool masked = !ctx.outline && effect_set(node, "mask");
  if (masked) mask = begin_mask(ctx, node, subtree_box());
  // 4. filter: the filtered result is what the clip, mask and opacity act on
  const int filter_count = canvas.getSaveCount();
  if (!ctx.outline && effect_set(node, "filter")) apply_filter(ctx, node, subtree_box(), &style);
  // 5. knockout
  int element_children = 0;
  for (const Node& c : node.children)
    if (c.is_element()) ++element_children;
  // One child has no sibling to knock out. The no_opacity test keeps groups inside an erase pass
  // from starting knockouts of their own.
  const bool knockout = element_children >= 2 && !ctx.outline && !ctx.export_mode && !ctx.no_opacity &&
                        knockout_enabled(node);
  const int knockout_count = canvas.getSaveCount();
  if (knockout) {
    // This layer keeps the erasing among the group's children; without it they would also cut
    // holes in what lies behind the group.
    canvas.saveLayer(nullptr, nullptr);
    ++stats.layers;
  }
  // 6. children
  for (const Node& c : node.children) {
    if (!c.is_element() || (only_child && &c != only_child)) continue;
    if (!knockout) {
      draw_node(ctx, c, style, world, use_depth);
      continue;
    }
    gfx::Paint erase;
    // The first pass erases what earlier siblings left, the second adds the child itself. Where
    // the first covers fully, the old alpha becomes old × (1 − 1) = 0, and a child at 0.5 then
    // gives exactly 0.5 with nothing showing through.
    erase.setBlendMode(gfx::BlendMode::kDstOut);
    canvas.saveLayer(nullptr, &erase);
    ctx.no_opacity = true;
    draw_node(ctx, c, style, world, use_depth);
    // Plain false is the earlier value, since knockout is only entered with no_opacity unset.
    ctx.no_opacity = false;
    canvas.restore();
    gfx::Paint add;
    add.setBlendMode(gfx::BlendMode::kPlus);
    canvas.saveLayer(nullptr, &add);
    draw_node(ctx, c, style, world, use_depth);
    canvas.restore();
    stats.layers += 2;
  }
  // 7. undo in reverse
  if (knockout) canvas.restoreToCount(knockout_count);
  // The order is fixed: filter layers must close before end_mask so the mask acts on their result,
  // and opacity and clip close last because they were opened first.
  canvas.restoreToCount(filter_count);
  if (masked) end_mask(ctx, mask);
  canvas.restoreToCount(base_count);
  ++stats.groups;
}

}  // namespace svgscene
