// The filter chain: filter region, the walk over the fe* primitives with
// their subregions, inputs, named results and colour spaces, and the layer
// that applies the finished graph.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "scene/render/filter_effects.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Filters with more primitives than this are not drawn as filters (the
// element draws unfiltered and the filter counts as unsupported), so one
// element cannot queue unbounded raster work.
constexpr int kMaxFilterPrimitives = 256;

// Expects a name already lowercased. The bare name "fe" passes too. The counting pass and the
// building pass of build_filter() both use this test, so they agree on which children are
// primitives.
bool starts_with_fe(const std::string& lower) { return lower.size() >= 2 && lower[0] == 'f' && lower[1] == 'e'; }

struct BoxSize {
  double w = 0, h = 0;
};
// An empty box counts as 0 by 0, so lengths given as fractions of the box collapse to zero instead
// of being scaled by inverted edges.
BoxSize box_size(const Rect& b) {
  if (b.empty()) return {};
  return {b.xmax - b.xmin, b.ymax - b.ymin};
}

FilterRegion join(const FilterRegion& a, const FilterRegion& b) {
  // Rectangle join that ignores an empty side, as Skia's does.
  const bool ae = !(a.left < a.right && a.top < a.bottom), be = !(b.left < b.right && b.top < b.bottom);
  // With both sides empty this returns `a`, itself empty. The emptiness tests are negated
  // comparisons, so a NaN edge also counts as empty.
  if (be) return a;
  if (ae) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The value of a property in the node's style attribute, else its attribute.
std::string property_or_attr(const Node& node, std::string_view name) {
  const Attr* st = find_attr(node, "style");
  if (st && st->has_value) {
    const StyleMap sm = parse_style(st->value);
    auto it = sm.find(std::string(name));
    if (it != sm.end()) return it->second;
  }
  return get_attr(node, name);
}

// Returns false and leaves `out` alone for a missing or unknown keyword, so the caller can go on
// to ask the next element. "auto" is an answer, not a miss: it reads as sRGB and ends the search.
bool color_space_of(const Node& node, FilterColorSpace& out) {
  const std::string v = trim_lower(property_or_attr(node, "color-interpolation-filters"));
  if (v == "srgb" || v == "auto") {
    out = FilterColorSpace::srgb;
    return true;
  }
  if (v == "linearrgb") {
    out = FilterColorSpace::linear_rgb;
    return true;
  }
  return false;
}

// The list is empty for primitives without inputs and for a merge without merge nodes;
// default_subregion() turns both into the whole filter region. An empty `in` still adds an entry,
// of kind previous.
std::vector<FilterInput> subregion_inputs(const Node& prim, const std::string& name) {
  std::vector<FilterInput> out;
  switch (filter_primitive_inputs(name)) {
    case FilterPrimitiveInputs::none:
      break;
    case FilterPrimitiveInputs::in_in2:
      out.push_back(parse_filter_input(get_attr(prim, "in")));
      out.push_back(parse_filter_input(get_attr(prim, "in2")));
      break;
    case FilterPrimitiveInputs::merge_nodes:
      for (const Node& c : prim.children)
        if (c.is_element() && ascii_lower(local_name(c.name)) == "femergenode")
          out.push_back(parse_filter_input(get_attr(c, "in")));
      break;
    case FilterPrimitiveInputs::in:
      out.push_back(parse_filter_input(get_attr(prim, "in")));
      break;
  }
  return out;
}

// One input that stands for the source graphic or another full-size image is enough to make the
// default the whole filter region. Otherwise it is the join of the inputs' subregions: (0,0,10,10)
// and (5,5,20,30) give (0,0,20,30).
FilterRegion default_subregion(const std::vector<FilterInput>& inputs, const FilterState& st) {
  if (inputs.empty()) return st.region;
  for (const FilterInput& in : inputs) {
    if (in.kind == FilterInputKind::named) continue;
    // A previous result with a null filter stands for the source graphic, so it falls through to
    // the whole region and not to the subregion recorded with it.
    if (in.kind == FilterInputKind::previous && st.has_previous && st.previous.filter) continue;
    return st.region;
  }
  FilterRegion out{1, 1, 0, 0};  // empty: the first join takes the other side
  bool first = true;
  for (const FilterInput& in : inputs) {
    const FilterRegion r = filter_input_subregion(in, st);
    out = first ? r : join(out, r);
    first = false;
  }
  return out;
}

// Each of x, y, width and height replaces its default separately. In box units, with a box from 50
// to 250, both x="0.1" and x="10%" give 50 + 0.1 * 200 = 70. In user space, 10% of an 800 wide
// viewport gives 80.
FilterRegion primitive_subregion(const Node& prim, const FilterRegion& def, const FilterState& st) {
  const bool bbox = st.primitive_units_bbox;
  const BoxSize bs = box_size(st.bbox);
  const double bx = st.bbox.empty() ? 0 : st.bbox.xmin, by = st.bbox.empty() ? 0 : st.bbox.ymin;
  auto read = [&](const char* name, bool horizontal, bool position, double& out) {
    const LengthValue lv = length_or_percent(prim, name);
    // `out` stays untouched here, which is how an absent attribute keeps the default.
    if (!lv.present) return false;
    double v = lv.value;
    if (lv.percent) {
      v /= 100;
      // In box units the percentage stays a plain fraction, because the box scaling below
      // multiplies it by the size. Scaling by the viewport as well would apply two sizes.
      if (!bbox) v *= horizontal ? st.viewport_w : st.viewport_h;
    }
    if (bbox) {
      const double size = horizontal ? bs.w : bs.h;
      v = position ? (horizontal ? bx : by) + v * size : v * size;
    }
    out = v;
    return true;
  };
  // Width and height are taken from the default before x and y are read, so x alone moves the
  // subregion without resizing it: a default of 10 to 110 with x = 30 becomes 30 to 130, before
  // clipping.
  double left = def.left, top = def.top, width = def.right - def.left, height = def.bottom - def.top;
  double v;
  if (read("x", true, true, v)) left = v;
  if (read("y", false, true, v)) top = v;
  if (read("width", true, false, v)) width = v;
  if (read("height", false, false, v)) height = v;
  // A primitive never reaches beyond the filter region.
  const FilterRegion& r = st.region;
  // A subregion wholly outside the filter region comes out with its edges inverted, which join()
  // treats as empty.
  return {static_cast<float>(std::max<double>(left, r.left)), static_cast<float>(std::max<double>(top, r.top)),
          static_cast<float>(std::min<double>(left + width, r.right)),
          static_cast<float>(std::min<double>(top + height, r.bottom))};
}

}  // namespace

// The number is returned as written, so "50%" gives 50 with `percent` set and callers divide by
// 100. A value without a readable number is still present, as 0, and therefore overrides the
// caller's default.
LengthValue length_or_percent(const Node& node, std::string_view name) {
  LengthValue out;
  const Attr* a = find_attr(node, name);
  if (!a || !a->has_value) return out;
  out.present = true;
  const std::string t = trim_whitespace(a->value);
  out.percent = !t.empty() && t.back() == '%';
  out.value = leading_number(t).value_or(0.0);
  return out;
}

std::uint32_t color_attr_or(const Node& node, std::string_view name, std::uint32_t fallback) {
  const std::string t = trim_whitespace(get_attr(node, name));
  if (t.empty()) return fallback;
  std::uint32_t c = fallback;
  // Returns `fallback` and not `c`, so the result does not depend on what a failed parse left in
  // `c`.
  if (!parse_color(t, c)) return fallback;
  return c;
}

// The keywords are matched with their exact case; any other text, "sourcegraphic" included, is the
// name of a result. A result that carries a keyword as its name can't be reached through `in`.
FilterInput parse_filter_input(std::string_view text) {
  const std::string t = trim_whitespace(text);
  if (t.empty()) return {FilterInputKind::previous, {}};
  if (t == "SourceGraphic") return {FilterInputKind::source_graphic, {}};
  if (t == "SourceAlpha") return {FilterInputKind::source_alpha, {}};
  if (t == "BackgroundImage") return {FilterInputKind::background_image, {}};
  if (t == "BackgroundAlpha") return {FilterInputKind::background_alpha, {}};
  if (t == "FillPaint") return {FilterInputKind::fill_paint, {}};
  if (t == "StrokePaint") return {FilterInputKind::stroke_paint, {}};
  return {FilterInputKind::named, t};
}

// The returned colour space describes the pixels of the returned filter, and callers must convert
// if they need another. Fill and stroke paint take the default branch and read as the source
// graphic.
ResolvedInput resolve_filter_input(const FilterInput& input, const FilterState& state) {
  switch (input.kind) {
    case FilterInputKind::previous:
      if (state.has_previous && state.previous.filter) return {state.previous.filter, state.previous.space};
      return {state.source, FilterColorSpace::srgb};
    case FilterInputKind::source_alpha: {
      std::array<float, 20> m{};
      // The matrix is row-major with five entries per row, so index 18 is row 3, column 3: alpha
      // taken from alpha. The three zero rows above it turn the colour black.
      m[18] = 1;  // alpha kept, colour cleared
      return {gfx::ImageFilters::ColorMatrix(m, state.source, nullptr), FilterColorSpace::srgb};
    }
    case FilterInputKind::background_image:
    case FilterInputKind::background_alpha: {
      gfx::ImageFilterPtr bg = state.background;
      // A null filter would mean the source graphic, so a transparent background has to be a real
      // node: a flood cropped to an empty rectangle.
      if (!bg) {
        const gfx::Rect nothing = gfx::Rect::MakeLTRB(0, 0, 0, 0);
        bg = gfx::ImageFilters::Flood(0, &nothing);
      }
      if (input.kind == FilterInputKind::background_alpha) {
        std::array<float, 20> m{};
        m[18] = 1;
        bg = gfx::ImageFilters::ColorMatrix(m, std::move(bg), nullptr);
      }
      return {bg, FilterColorSpace::srgb};
    }
    case FilterInputKind::named: {
      auto it = state.named.find(input.name);
      // A reference to no result reads as if no input were given.
      if (it == state.named.end()) return resolve_filter_input(FilterInput{}, state);
      // A stored result without a filter came from a primitive that built nothing, so its name
      // refers to the source graphic.
      if (!it->second.filter) return {state.source, FilterColorSpace::srgb};
      return {it->second.filter, it->second.space};
    }
    default: return {state.source, FilterColorSpace::srgb};
  }
}

// Adds a conversion node only when the spaces differ. There are just two spaces, so the last
// return is always the linear to sRGB case.
gfx::ImageFilterPtr filter_input_in_space(const FilterInput& input, FilterColorSpace wanted, const FilterState& state) {
  ResolvedInput r = resolve_filter_input(input, state);
  if (r.space == wanted) return r.filter;
  if (wanted == FilterColorSpace::linear_rgb) return gfx::ImageFilters::SRGBToLinear(std::move(r.filter));
  return gfx::ImageFilters::LinearToSRGB(std::move(r.filter));
}

// Follows the same fallback as resolve_filter_input(): an unknown name acts as the previous
// result, and without a previous result as the whole filter region.
FilterRegion filter_input_subregion(const FilterInput& input, const FilterState& state) {
  if (input.kind == FilterInputKind::previous) return state.has_previous ? state.previous.subregion : state.region;
  if (input.kind == FilterInputKind::named) {
    auto it = state.named.find(input.name);
    if (it == state.named.end()) return filter_input_subregion(FilterInput{}, state);
    return it->second.subregion;
  }
  return state.region;
}

// Any filterUnits value other than userSpaceOnUse means box units. With the defaults, a box from
// 100 to 300 gives left = 100 - 0.1 * 200 = 80 and right = 80 + 1.2 * 200 = 320. An empty box
// gives a zero-size region at the origin.
FilterRegion filter_region(const Node& filter, const Rect& bbox, double viewport_w, double viewport_h) {
  const bool user_space = trim_lower(get_attr(filter, "filterUnits")) == "userspaceonuse";
  const char* names[4] = {"x", "y", "width", "height"};
  const double defaults[4] = {-10, -10, 120, 120};
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const LengthValue lv = length_or_percent(filter, names[i]);
    double val = lv.present ? lv.value : defaults[i];
    // The defaults are stored as percentages, so they take the same path as an explicit
    // percentage. Plain numbers skip it: they are already user units or fractions of the box. Even
    // indexes are the horizontal values.
    if (!lv.present || lv.percent) {
      val /= 100;
      if (user_space) val *= (i % 2 == 0) ? viewport_w : viewport_h;
    }
    v[i] = val;
  }
  double left, top, right, bottom;
  if (user_space) {
    left = v[0];
    top = v[1];
    right = v[0] + v[2];
    bottom = v[1] + v[3];
  } else {
    const BoxSize bs = box_size(bbox);
    const double bx = bbox.empty() ? 0 : bbox.xmin, by = bbox.empty() ? 0 : bbox.ymin;
    left = bx + v[0] * bs.w;
    top = by + v[1] * bs.h;
    right = left + v[2] * bs.w;
    bottom = top + v[3] * bs.h;
  }
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

// Differs from a null effect, for which save_filter_layer() saves nothing and the element is drawn
// unfiltered.
FilterEffectPtr transparent_filter() {
  const gfx::Rect nothing = gfx::Rect::MakeLTRB(0, 0, 0, 0);
  auto fx = std::make_shared<FilterEffect>();
  fx->image_filter = gfx::ImageFilters::Flood(0, &nothing);
  return fx;
}

FilterEffectPtr build_filter(const Node& filter, const Rect& box, double viewport_w, double viewport_h,
                             std::uint8_t& unsupported) {
  return build_filter(filter, box, viewport_w, viewport_h, unsupported, FilterTarget{});
}

// Builds the graph in document order, with `st` carrying the state from one primitive to the next.
// The region must be set first, since the source crop and the subregions depend on it. Null means
// the filter can't be applied, as opposed to transparent_filter(), which hides the element.
FilterEffectPtr build_filter(const Node& filter, const Rect& box, double viewport_w, double viewport_h,
                             std::uint8_t& unsupported, const FilterTarget& target) {
  FilterState st;
  st.primitive_units_bbox = trim_lower(get_attr(filter, "primitiveUnits")) == "objectboundingbox";
  st.bbox = box;
  st.viewport_w = viewport_w;
  st.viewport_h = viewport_h;
  st.region = filter_region(filter, box, viewport_w, viewport_h);
  st.ctx = target.ctx;
  st.element = target.element;
  const ShaderEffectSettings effect = read_shader_effect(filter, unsupported);

  // The count is settled before any graph node is made. Exactly 256 primitives are still accepted;
  // 257 are refused.
  int count = 0;
  bool reads_background = false;
  for (const Node& c : filter.children) {
    if (!c.is_element() || !starts_with_fe(ascii_lower(local_name(c.name)))) continue;
    ++count;
    for (const char* attr : {"in", "in2"}) {
      const FilterInputKind k = parse_filter_input(get_attr(c, attr)).kind;
      if (k == FilterInputKind::background_image || k == FilterInputKind::background_alpha) reads_background = true;
    }
  }
  if (count > kMaxFilterPrimitives) {
    unsupported = 1;
    return nullptr;
  }
  // The source graphic exists only inside the filter region, and so does
  // everything the filter puts out.
  const gfx::Rect region = gfx::Rect::MakeLTRB(st.region.left, st.region.top, st.region.right, st.region.bottom);
  // An offset by zero moves nothing; it is used only for its crop rectangle.
  st.source = gfx::ImageFilters::Offset(0, 0, target.input, &region);
  if (reads_background) st.background = background_image_filter(st);

  bool any = false;
  for (const Node& prim : filter.children) {
    if (!prim.is_element()) continue;
    const std::string name = ascii_lower(local_name(prim.name));
    if (!starts_with_fe(name)) continue;
    // Must come before the primitive is built and stored, because the default may be read from
    // `st.previous`, which this iteration replaces.
    const FilterRegion def = default_subregion(subregion_inputs(prim, name), st);
    const FilterRegion sub = primitive_subregion(prim, def, st);
    FilterColorSpace space = FilterColorSpace::linear_rgb;
    // The primitive's own setting wins, then the filter element's, then linearRGB.
    if (!color_space_of(prim, space) && !color_space_of(filter, space)) space = FilterColorSpace::linear_rgb;
    // `space` is passed by reference, so the result below records the value it holds after this
    // call. Only earlier results are in `st` at this point, so a primitive can't read its own or a
    // later one.
    gfx::ImageFilterPtr f = build_filter_primitive(prim, space, sub, st, unsupported);
    // A primitive that builds nothing stands for the source graphic, which
    // is in sRGB whatever space the primitive asked for.
    FilterResult res{f, sub, f ? space : FilterColorSpace::srgb};
    const auto& result_name = get_attr(prim, "result");
    // Copied before `res` is moved from on the next line. A repeated name replaces the earlier
    // entry, so later primitives read the latest one.
    if (!result_name.empty()) st.named[result_name] = res;
    st.previous = std::move(res);
    st.has_previous = true;
    any = true;
  }

  // A filter without primitives (and without a private effect) draws nothing.
  if (!any && effect.kind == ShaderEffectKind::none) return transparent_filter();
  // Only the last primitive's result is put out; earlier ones count only if it reads them,
  // directly or through others.
  gfx::ImageFilterPtr out = any && st.previous.filter ? st.previous.filter : st.source;
  if (any && st.previous.filter && st.previous.space == FilterColorSpace::linear_rgb)
    out = gfx::ImageFilters::LinearToSRGB(std::move(out));
  // Runs after the conversion above, so the effect gets sRGB input, and before the final crop, so
  // its output is also held to the filter region.
  if (effect.kind != ShaderEffectKind::none) out = apply_shader_effect(effect, std::move(out));
  out = gfx::ImageFilters::Offset(0, 0, std::move(out), &region);
  auto fx = std::make_shared<FilterEffect>();
  fx->image_filter = std::move(out);
  return fx;
}

// True means one layer was saved and the caller owes one restore, at which point the filter is
// applied to what was drawn in between. False leaves the canvas untouched.
bool save_filter_layer(Ctx& ctx, const FilterEffectPtr& filter) {
  if (!ctx.canvas || !filter || !filter->image_filter) return false;
  gfx::Paint paint;
  paint.setImageFilter(filter->image_filter);
  ctx.canvas->saveLayer(nullptr, &paint);
  return true;
}

}  // namespace svgscene
