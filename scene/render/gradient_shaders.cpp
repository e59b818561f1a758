// Gradient paint servers: linearGradient and radialGradient, plus the private
// sweep and two-circle conical kinds stored on ordinary gradient elements.
// Shaders are built afresh at every draw from the attribute text.
#include "scene/render/gradient_shaders.h"

#include <algorithm>
#include <cmath>

#include "gfx/surface.h"
#include "scene/core/geometry.h"
#include "scene/render/render_parts.h"
#include "scene/render/style_values.h"

namespace svgscene {

std::vector<const Node*> walk_href_chain(const Ctx& ctx, const Node& start, MergedAttrs& merged) {
  std::vector<const Node*> chain;
  const Node* cur = &start;
  while (cur && static_cast<int>(chain.size()) < kMaxHrefChain) {
    chain.push_back(cur);
    for (const Attr& a : cur->attrs) {
      const std::string_view ln = local_name(a.name);
      if (ln == "href") continue;
      merged.try_emplace(std::string(ln), a.value);
    }
    std::string_view ref = href(*cur);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    if (ref.empty() || !ctx.ids) break;
    cur = find_by_id(ctx, ref);
  }
  return chain;
}

std::string merged_attr(const MergedAttrs& merged, const std::string& name, const std::string& fallback) {
  auto it = merged.find(name);
  return it == merged.end() ? fallback : it->second;
}

std::string style_or_attr(const StyleMap& style, const Node& node, std::string_view name) {
  const std::string* v = style_value(style, node, name);
  return v ? *v : std::string();
}

namespace {

struct StopList {
  std::vector<gfx::Color> colors;
  std::vector<float> pos;
};

std::vector<const Node*> stop_children(const Node& n) {
  std::vector<const Node*> out;
  for (const Node& c : n.children)
    if (c.is_element() && c.tag == ElementKind::stop) out.push_back(&c);
  return out;
}

StopList read_stops(const std::vector<const Node*>& stops, double opacity) {
  StopList out;
  double last = 0;
  for (const Node* s : stops) {
    const StyleMap style = parse_style(get_attr(*s, "style"));
    double offset = std::clamp(parse_number_or_percent(style_or_attr(style, *s, "offset"), 0.0), 0.0, 1.0);
    if (std::isnan(offset)) offset = 0;
    std::uint32_t color = 0xFF000000u;
    const std::string sc = style_or_attr(style, *s, "stop-color");
    if (!sc.empty() && trim_lower(sc) != "currentcolor") {
      std::uint32_t parsed = 0;
      if (parse_color(sc, parsed)) color = parsed;
    }
    double so = std::clamp(parse_number_or_percent(style_or_attr(style, *s, "stop-opacity"), 1.0), 0.0, 1.0);
    if (std::isnan(so)) so = 1;
    unsigned alpha = static_cast<unsigned>(std::lround(so * gfx::ColorGetA(color)));
    if (opacity < 1) alpha = static_cast<unsigned>(std::lround(std::max(opacity, 0.0) * alpha));
    color = gfx::ColorSetA(color, alpha);
    last = std::max(last, offset);
    out.colors.push_back(color);
    out.pos.push_back(static_cast<float>(last));
  }
  if (out.colors.size() == 1) {
    out.colors.push_back(out.colors.front());
    out.pos.push_back(1.0f);
  }
  return out;
}

std::vector<double> params_with_defaults(const std::string& text, std::vector<double> defaults) {
  const std::vector<double> given = parse_leading_numbers(text);
  for (std::size_t i = 0; i < given.size() && i < defaults.size(); ++i) defaults[i] = given[i];
  return defaults;
}

gfx::Matrix to_gfx(const Mat3& m) { return gfx::Matrix::MakeSVG(m.a, m.b, m.c, m.d, m.e, m.f); }

// Repeating, reflecting and sweep gradients do not survive the PDF back end
// as written: they are baked into an image over the box with a margin.
gfx::ShaderPtr bake_for_export(const gfx::ShaderPtr& shader, const Rect& box) {
  const double w = box.empty() ? 0 : box.xmax - box.xmin;
  const double h = box.empty() ? 0 : box.ymax - box.ymin;
  const double left = box.empty() ? 0 : box.xmin, top = box.empty() ? 0 : box.ymin;
  const double m = std::max(w, h) * 0.15 + 8;
  const double W = w + 2 * m, H = h + 2 * m;
  if (!(W > 0) || !(H > 0)) return shader;
  const double cw = std::ceil(2 * W), ch = std::ceil(2 * H);
  const int pw = static_cast<int>(std::clamp(cw, 1.0, 4096.0));
  const int ph = static_cast<int>(std::clamp(ch, 1.0, 4096.0));
  const double scx = cw > 4096 ? 4096 / W : 2.0;
  const double scy = ch > 4096 ? 4096 / H : 2.0;
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) return shader;
  gfx::Canvas* c = surface->getCanvas();
  c->clear(gfx::kColorTransparent);
  c->scale(scx, scy);
  c->translate(-(left - m), -(top - m));
  gfx::Paint paint;
  paint.setShader(shader);
  c->drawPaint(paint);
  gfx::ImagePtr image = surface->makeImageSnapshot();
  if (!image) return shader;
  gfx::Matrix local = gfx::Matrix::Translate(left - m, top - m);
  local.preConcat(gfx::Matrix::Scale(1 / scx, 1 / scy));
  auto baked = gfx::Shader::MakeImage(image, gfx::TileMode::kClamp, gfx::TileMode::kClamp,
                                      gfx::SamplingOptions::Linear(), &local);
  return baked ? baked : shader;
}

}  // namespace

gfx::ShaderPtr make_gradient_shader(Ctx& ctx, const Node& gradient, const Rect& box, double opacity) {
  MergedAttrs merged;
  std::vector<const Node*> stops;
  {
    const auto chain = walk_href_chain(ctx, gradient, merged);
    for (const Node* n : chain) {
      stops = stop_children(*n);
      if (!stops.empty()) break;
    }
  }
  if (stops.empty()) return nullptr;
  const StopList list = read_stops(stops, opacity);

  const bool user_space = trim_lower(merged_attr(merged, "gradientUnits", "objectBoundingBox")) == "userspaceonuse";
  const std::string spread = trim_lower(merged_attr(merged, "spreadMethod", "pad"));
  const gfx::TileMode tile = spread == "reflect"  ? gfx::TileMode::kMirror
                             : spread == "repeat" ? gfx::TileMode::kRepeat
                                                  : gfx::TileMode::kClamp;
  const Mat3 gt = parse_transform(merged_attr(merged, "gradientTransform", ""));
  gfx::Matrix local = to_gfx(gt);
  if (!user_space) {
    double w = box.empty() ? 0 : box.xmax - box.xmin;
    double h = box.empty() ? 0 : box.ymax - box.ymin;
    if (!(w > 0)) w = 1;
    if (!(h > 0)) h = 1;
    const double l = box.empty() ? 0 : box.xmin, t = box.empty() ? 0 : box.ymin;
    gfx::Matrix bb = gfx::Matrix::Translate(l, t);
    bb.preConcat(gfx::Matrix::Scale(w, h));
    local = gfx::Matrix::Concat(bb, local);
  }

  const std::string type = trim_lower(merged_attr(merged, "data-norv-gradient-type", ""));
  gfx::ShaderPtr shader;
  bool sweep = false;
  if (type == "conical") {
    const auto v = params_with_defaults(merged_attr(merged, "data-norv-conical", ""), {0.5, 0.5, 0, 0.5, 0.5, 0.5});
    const double r0 = std::max(v[2], 0.0), r1 = std::max(v[5], 0.0);
    if (r0 == 0 && r1 == 0) return nullptr;
    shader = gfx::Shader::MakeTwoPointConical({v[0], v[1]}, r0, {v[3], v[4]}, r1, list.colors, list.pos, tile, &local);
  } else if (type == "sweep") {
    const std::vector<double> given = parse_leading_numbers(merged_attr(merged, "data-norv-sweep", ""));
    const double cx = given.size() > 0 ? given[0] : 0.5;
    const double cy = given.size() > 1 ? given[1] : 0.5;
    const double start = given.size() > 2 ? given[2] : 0.0;
    const double end = given.size() > 3 && given[3] > start ? given[3] : start + 360;
    shader = gfx::Shader::MakeSweep({cx, cy}, start, end, list.colors, list.pos, tile, &local);
    sweep = true;
  } else if (gradient.tag == ElementKind::radialGradient) {
    const double cx = parse_number_or_percent(merged_attr(merged, "cx", "0.5"), 0.5);
    const double cy = parse_number_or_percent(merged_attr(merged, "cy", "0.5"), 0.5);
    const double r = parse_number_or_percent(merged_attr(merged, "r", "0.5"), 0.5);
    if (!(r > 0)) return nullptr;
    const std::string fxs = merged_attr(merged, "fx", ""), fys = merged_attr(merged, "fy", "");
    const double fx = fxs.empty() ? cx : parse_number_or_percent(fxs, cx);
    const double fy = fys.empty() ? cy : parse_number_or_percent(fys, cy);
    if (std::abs(fx - cx) < 1e-9 && std::abs(fy - cy) < 1e-9)
      shader = gfx::Shader::MakeRadial({cx, cy}, r, list.colors, list.pos, tile, &local);
    else
      shader = gfx::Shader::MakeTwoPointConical({fx, fy}, 0, {cx, cy}, r, list.colors, list.pos, tile, &local);
  } else {
    const double x1 = parse_number_or_percent(merged_attr(merged, "x1", ""), 0);
    const double y1 = parse_number_or_percent(merged_attr(merged, "y1", ""), 0);
    const double x2 = parse_number_or_percent(merged_attr(merged, "x2", ""), 1);
    const double y2 = parse_number_or_percent(merged_attr(merged, "y2", ""), 0);
    shader = gfx::Shader::MakeLinear({x1, y1}, {x2, y2}, list.colors, list.pos, tile, &local);
  }
  if (shader && ctx.export_mode && (sweep || tile != gfx::TileMode::kClamp)) shader = bake_for_export(shader, box);
  return shader;
}

gfx::ShaderPtr make_text_gradient_shader(Ctx& ctx, std::string_view id) {
  if (id.empty()) return nullptr;
  const Node* n = ctx.ids ? find_by_id(ctx, id) : nullptr;
  if (!n || (n->tag != ElementKind::linearGradient && n->tag != ElementKind::radialGradient)) {
    if (ctx.stats) note_unresolved(*ctx.stats, "text-gradient");
    return nullptr;
  }
  if (!ctx.text_bbox || ctx.text_bbox->empty()) return nullptr;
  return make_gradient_shader(ctx, *n, *ctx.text_bbox, 1.0);
}

}  // namespace svgscene
