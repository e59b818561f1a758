// Gradient paint servers: linearGradient and radialGradient, plus the private
// sweep and two-circle conical kinds stored on ordinary gradient elements.
// Shaders are built afresh at every draw from the attribute text.
#include "scene/render/gradient_shaders.h"

#include <algorithm>
#include <cmath>

#include "gfx/surface.h"
#include "scene/core/geometry.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"

namespace svgscene {

// Visits elements in href order and adds attributes with try_emplace, so a value already in
// `merged` is never replaced. That gives the nearer element precedence, and entries a caller put
// in beforehand win too. The returned pointers refer to the document's own nodes, start first, so
// they must not outlive the tree.
std::vector<const Node*> walk_href_chain(const Ctx& ctx, const Node& start, MergedAttrs& merged) {
  std::vector<const Node*> chain;
  // Gradients take attributes and stops only from gradients, patterns only
  // from patterns: a reference to anything else (or back into the chain)
  // ends it.
  auto family = [](const Node& n) {
    if (n.tag == ElementKind::linearGradient || n.tag == ElementKind::radialGradient) return 1;
    if (n.tag == ElementKind::pattern) return 2;
    return 0;
  };
  // A start element of neither family gives 0, which switches off the family check in the loop.
  const int start_family = family(start);
  const Node* cur = &start;
  while (cur && static_cast<int>(chain.size()) < kMaxHrefChain) {
    // Checked before the push, so a foreign element adds no attributes. A linearGradient may
    // continue into a radialGradient, since both give 1, but not into a pattern.
    if (!chain.empty() && start_family != 0 && family(*cur) != start_family) break;
    // A chain A, B, A stops here with A and B collected, well before the length limit.
    if (std::find(chain.begin(), chain.end(), cur) != chain.end()) break;
    chain.push_back(cur);
    for (const Attr& a : cur->attrs) {
      // The comparison uses the local name, so a prefixed href is left out as well. An inherited
      // href would otherwise look like an attribute of the start element.
      const std::string_view ln = local_name(a.name);
      if (ln == "href") continue;
      merged.try_emplace(std::string(ln), a.value);
    }
    std::string_view ref = href(*cur);
    // The '#' is optional: "#a" and "a" look up the same id, while a lone "#" becomes empty and
    // ends the chain.
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    if (ref.empty() || !ctx.ids) break;
    cur = find_by_id(ctx, ref);
  }
  return chain;
}

// The fallback covers only a missing name. An attribute that is present but empty returns the
// empty text, which the caller's parser then has to handle.
std::string merged_attr(const MergedAttrs& merged, const std::string& name, const std::string& fallback) {
  auto it = merged.find(name);
  return it == merged.end() ? fallback : it->second;
}

std::string style_or_attr(const StyleMap& style, const Node& node, std::string_view name) {
  const std::optional<std::string_view> v = style_value(style, node, name);
  return v ? std::string(*v) : std::string();
}

namespace {

// Parallel arrays of equal length. Positions lie in 0..1 and never decrease.
struct StopList {
  std::vector<gfx::Color> colors;
  std::vector<float> pos;
};

// A stop offset is a number or a percentage; anything else (a unit, trailing
// words) is invalid and the offset keeps its initial value, 0.
double stop_offset_value(std::string_view text) {
  const std::string t = trim_whitespace(text);
  std::size_t used = 0;
  const std::optional<double> v = leading_number(t, &used);
  if (!v) return 0;
  // The number must use up the whole text, or all but a final '%'. So "0.5" gives 0.5, "50%" gives
  // 0.5, and both "50px" and "50 %" give 0.
  if (used == t.size()) return *v;
  if (used + 1 == t.size() && t[used] == '%') return *v / 100.0;
  return 0;
}

std::vector<const Node*> stop_children(const Node& n) {
  std::vector<const Node*> out;
  for (const Node& c : n.children)
    if (c.is_element() && c.tag == ElementKind::stop) out.push_back(&c);
  return out;
}

// Turns stop elements into shader colours and positions, folding stop-opacity and the caller's
// opacity into each colour's alpha. The shader therefore needs no separate opacity for them.
StopList read_stops(const Ctx& ctx, const std::vector<const Node*>& stops, double opacity) {
  StopList out;
  double last = 0;
  for (const Node* s : stops) {
    const StyleMap style = parse_style(get_attr(*s, "style"));
    double offset = std::clamp(stop_offset_value(style_or_attr(style, *s, "offset")), 0.0, 1.0);
    // NaN passes through clamp because comparisons with it are false, so it needs its own check
    // here and again for the opacity below.
    if (std::isnan(offset)) offset = 0;
    std::uint32_t color = 0xFF000000u;
    const std::string sc = style_or_attr(style, *s, "stop-color");
    if (trim_lower(sc) == "currentcolor") {
      // The colour property as the stop inherits it where it is written.
      color = inherited_style_of(ctx.root, *s).color;
    } else if (!sc.empty()) {
      std::uint32_t parsed = 0;
      // A colour that cannot be parsed leaves the initial opaque black in place.
      if (parse_color(sc, parsed)) color = parsed;
    }
    double so = std::clamp(parse_number_or_percent(style_or_attr(style, *s, "stop-opacity"), 1.0), 0.0, 1.0);
    if (std::isnan(so)) so = 1;
    // The colour's own alpha is scaled, not replaced: alpha 128 with stop-opacity 0.5 gives 64,
    // and an overall opacity of 0.5 then gives 32.
    unsigned alpha = static_cast<unsigned>(std::lround(so * gfx::ColorGetA(color)));
    if (opacity < 1) alpha = static_cast<unsigned>(std::lround(std::max(opacity, 0.0) * alpha));
    color = gfx::ColorSetA(color, alpha);
    // An offset smaller than an earlier one is raised to it, so 0.2, 0.8, 0.5 becomes 0.2, 0.8,
    // 0.8.
    last = std::max(last, offset);
    out.colors.push_back(color);
    out.pos.push_back(static_cast<float>(last));
  }
  // A lone stop is doubled to give the shader two entries. As both have the same colour, the
  // gradient is uniform.
  if (out.colors.size() == 1) {
    out.colors.push_back(out.colors.front());
    out.pos.push_back(1.0f);
  }
  return out;
}

// Given numbers replace the defaults from the front, so a short list keeps the remaining defaults
// and surplus numbers are ignored.
std::vector<double> params_with_defaults(const std::string& text, std::vector<double> defaults) {
  const std::vector<double> given = parse_leading_numbers(text);
  for (std::size_t i = 0; i < given.size() && i < defaults.size(); ++i) defaults[i] = given[i];
  return defaults;
}

// A shader of one colour everywhere (a gradient between two equal stops).
gfx::ShaderPtr solid_shader(gfx::Color color) {
  const gfx::Color colors[2] = {color, color};
  const float pos[2] = {0.0f, 1.0f};
  return gfx::Shader::MakeLinear({0, 0}, {1, 0}, colors, pos, gfx::TileMode::kClamp, nullptr);
}

gfx::Matrix to_gfx(const Mat3& m) { return gfx::Matrix::MakeSVG(m.a, m.b, m.c, m.d, m.e, m.f); }

// Repeating, reflecting and sweep gradients do not survive the PDF back end
// as written: they are baked into an image over the box with a margin.
gfx::ShaderPtr bake_for_export(const gfx::ShaderPtr& shader, const Rect& box) {
  const double w = box.empty() ? 0 : box.xmax - box.xmin;
  const double h = box.empty() ? 0 : box.ymax - box.ymin;
  const double left = box.empty() ? 0 : box.xmin, top = box.empty() ? 0 : box.ymin;
  // The margin is 15% of the longer side plus 8 units. A 100 by 40 box gets 23 on each side, hence
  // W = 146 and H = 86, drawn at 292 by 172 pixels. An empty box still yields a 16 by 16 area
  // around the origin.
  const double m = std::max(w, h) * 0.15 + 8;
  const double W = w + 2 * m, H = h + 2 * m;
  if (!(W > 0) || !(H > 0)) return shader;
  const double cw = std::ceil(2 * W), ch = std::ceil(2 * H);
  // The size is clamped while still a double, so a huge box cannot overflow the int or the
  // surface.
  const int pw = static_cast<int>(std::clamp(cw, 1.0, 4096.0));
  const int ph = static_cast<int>(std::clamp(ch, 1.0, 4096.0));
  // Each axis is limited separately. A width of 5000 would need 10000 pixels, so it is drawn into
  // 4096 at a scale of about 0.82, while a short height keeps scale 2.
  const double scx = cw > 4096 ? 4096 / W : 2.0;
  const double scy = ch > 4096 ? 4096 / H : 2.0;
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) return shader;
  gfx::Canvas* c = surface->getCanvas();
  c->clear(gfx::kColorTransparent);
  c->scale(scx, scy);
  // Puts the corner of the enlarged box at pixel (0, 0); the matrix for the baked image below must
  // undo exactly this mapping.
  c->translate(-(left - m), -(top - m));
  gfx::Paint paint;
  paint.setShader(shader);
  c->drawPaint(paint);
  gfx::ImagePtr image = surface->makeImageSnapshot();
  if (!image) return shader;
  // Maps pixels back to user space. With left 10, margin 23 and scale 2, pixel 0 lands at -13 and
  // pixel 46 at 10, the box's left edge.
  gfx::Matrix local = gfx::Matrix::Translate(left - m, top - m);
  local.preConcat(gfx::Matrix::Scale(1 / scx, 1 / scy));
  auto baked = gfx::Shader::MakeImage(image, gfx::TileMode::kClamp, gfx::TileMode::kClamp,
                                      gfx::SamplingOptions::Linear(), &local);
  return baked ? baked : shader;
}

}  // namespace

// Merges the href chain, reads the stops, builds the matrix from gradient to user space, then
// creates the shader for the gradient's kind. Null tells the caller to use its fallback paint.
// `box` supplies bounding-box units and the area to bake; `opacity` goes into the stop colours.
gfx::ShaderPtr make_gradient_shader(Ctx& ctx, const Node& gradient, const Rect& box, double opacity) {
  MergedAttrs merged;
  std::vector<const Node*> stops;
  {
    const auto chain = walk_href_chain(ctx, gradient, merged);
    for (const Node* n : chain) {
      // Stops are not merged along the chain: the nearest element that has any supplies all of
      // them.
      stops = stop_children(*n);
      if (!stops.empty()) break;
    }
  }
  // No stops: the fallback paints (nothing without one).
  if (stops.empty()) return nullptr;
  const StopList list = read_stops(ctx, stops, opacity);

  const bool user_space = trim_whitespace(merged_attr(merged, "gradientUnits", "objectBoundingBox")) == "userSpaceOnUse";
  // Coordinates: user-space lengths (percentages of the viewport), or
  // fractions of the bounding box.
  LengthBasis basis;
  basis.viewport_w = basis.root_w = ctx.viewport_w;
  basis.viewport_h = basis.root_h = ctx.viewport_h;
  // Reads one coordinate and uses the fallback when the text is missing or does not parse. The
  // axis matters only in user space, where it picks the percentage base; in box units "50%" is
  // simply 0.5.
  auto coord = [&](const char* name, const char* fallback, LengthAxis axis) {
    const std::string text = merged_attr(merged, name, fallback);
    if (user_space) {
      if (auto v = parse_css_length(text, basis, axis)) return *v;
      return parse_css_length(fallback, basis, axis).value_or(0.0);
    }
    return parse_number_or_percent(text, parse_number_or_percent(fallback, 0));
  };
  const std::string spread = trim_lower(merged_attr(merged, "spreadMethod", "pad"));
  const gfx::TileMode tile = spread == "reflect"  ? gfx::TileMode::kMirror
                             : spread == "repeat" ? gfx::TileMode::kRepeat
                                                  : gfx::TileMode::kClamp;
  LengthBasis origin_basis;
  origin_basis.viewport_w = ctx.viewport_w;
  origin_basis.viewport_h = ctx.viewport_h;
  const Mat3 gt = around_transform_origin(gradient, parse_transform(merged_attr(merged, "gradientTransform", "")),
                                          origin_basis);
  gfx::Matrix local = to_gfx(gt);
  if (!user_space) {
    // A box without area cannot carry bounding-box units: the fallback paints.
    const double w = box.empty() ? 0 : box.xmax - box.xmin;
    const double h = box.empty() ? 0 : box.ymax - box.ymin;
    if (!(w > 0) || !(h > 0)) return nullptr;
    const double l = box.empty() ? 0 : box.xmin, t = box.empty() ? 0 : box.ymin;
    gfx::Matrix bb = gfx::Matrix::Translate(l, t);
    bb.preConcat(gfx::Matrix::Scale(w, h));
    // gradientTransform acts first, in unit coordinates, and the box mapping follows. With no
    // transform and a box from (10, 20) to (110, 60), the point (0.5, 0.5) lands at (60, 40).
    // Swapping the operands would apply the transform in user units.
    local = gfx::Matrix::Concat(bb, local);
  }

  const std::string type = trim_lower(merged_attr(merged, "data-norv-gradient-type", ""));
  gfx::ShaderPtr shader;
  bool sweep = false;
  if (type == "conical") {
    // Order: start centre x, y and radius, then end centre x, y and radius. These numbers bypass
    // coord, so they are taken directly in the space that `local` maps from.
    const auto v = params_with_defaults(merged_attr(merged, "data-norv-conical", ""), {0.5, 0.5, 0, 0.5, 0.5, 0.5});
    const double r0 = std::max(v[2], 0.0), r1 = std::max(v[5], 0.0);
    if (r0 == 0 && r1 == 0) return nullptr;
    shader = gfx::Shader::MakeTwoPointConical({v[0], v[1]}, r0, {v[3], v[4]}, r1, list.colors, list.pos, tile, &local);
  } else if (type == "sweep") {
    const std::vector<double> given = parse_leading_numbers(merged_attr(merged, "data-norv-sweep", ""));
    const double cx = given.size() > 0 ? given[0] : 0.5;
    const double cy = given.size() > 1 ? given[1] : 0.5;
    const double start = given.size() > 2 ? given[2] : 0.0;
    // An end that is missing or not beyond the start means a full turn: start 90 with end 45 runs
    // from 90 to 450.
    const double end = given.size() > 3 && given[3] > start ? given[3] : start + 360;
    shader = gfx::Shader::MakeSweep({cx, cy}, start, end, list.colors, list.pos, tile, &local);
    sweep = true;
  } else if (gradient.tag == ElementKind::radialGradient) {
    const double cx = coord("cx", "50%", LengthAxis::x);
    const double cy = coord("cy", "50%", LengthAxis::y);
    const double r = coord("r", "50%", LengthAxis::other);
    // A negative radius is an error (the fallback paints); zero paints the
    // last stop's colour.
    if (r < 0 || !std::isfinite(r)) return nullptr;
    if (r == 0) return solid_shader(list.colors.back());
    // A missing focal point follows the resolved centre rather than 50%: with cx at 20% and no fx,
    // the focus is also at 20%.
    const double fx = merged.count("fx") ? coord("fx", "50%", LengthAxis::x) : cx;
    const double fy = merged.count("fy") ? coord("fy", "50%", LengthAxis::y) : cy;
    double fr = merged.count("fr") ? coord("fr", "0%", LengthAxis::other) : 0.0;
    if (!(fr >= 0) || !std::isfinite(fr)) fr = 0;
    // Only a focus on the centre with no focal radius is a plain radial gradient; otherwise the
    // colours run from the focal circle to the outer one.
    if (std::abs(fx - cx) < 1e-9 && std::abs(fy - cy) < 1e-9 && fr == 0)
      shader = gfx::Shader::MakeRadial({cx, cy}, r, list.colors, list.pos, tile, &local);
    else
      shader = gfx::Shader::MakeTwoPointConical({fx, fy}, fr, {cx, cy}, r, list.colors, list.pos, tile, &local);
  } else {
    const double x1 = coord("x1", "0%", LengthAxis::x);
    const double y1 = coord("y1", "0%", LengthAxis::y);
    const double x2 = coord("x2", "100%", LengthAxis::x);
    const double y2 = coord("y2", "0%", LengthAxis::y);
    shader = gfx::Shader::MakeLinear({x1, y1}, {x2, y2}, list.colors, list.pos, tile, &local);
  }
  // Needs `shader` in final form, because baking draws it with its local matrix already applied.
  if (shader && ctx.export_mode && (sweep || tile != gfx::TileMode::kClamp)) shader = bake_for_export(shader, box);
  return shader;
}

// Resolves the id of a text paint to a gradient or pattern shader fitted to the current text box.
// An id that finds no paint server is noted in the stats, whereas an empty id or a missing text
// box gives null without a note.
gfx::ShaderPtr make_text_paint_shader(Ctx& ctx, std::string_view id) {
  if (id.empty()) return nullptr;
  const Node* n = ctx.ids ? find_by_id(ctx, id) : nullptr;
  const bool pattern = n && n->tag == ElementKind::pattern;
  if (!n || (n->tag != ElementKind::linearGradient && n->tag != ElementKind::radialGradient && !pattern)) {
    if (ctx.stats) note_unresolved(*ctx.stats, "text-gradient");
    return nullptr;
  }
  if (!ctx.text_bbox || ctx.text_bbox->empty()) return nullptr;
  return pattern ? make_pattern_shader(ctx, *n, *ctx.text_bbox) : make_gradient_shader(ctx, *n, *ctx.text_bbox, 1.0);
}

}  // namespace svgscene
