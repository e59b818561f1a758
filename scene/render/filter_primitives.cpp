// One fe* primitive of a filter element turned into one image filter node.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/render/filter_effects.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Divides the diagonal of a box, so that a square box of side s scales by exactly s.
constexpr double kSqrt2 = 1.4142135623730951;

double primitive_number(const Node& n, std::string_view name, double def) { return attr_number(n, name, def); }

std::vector<double> number_list(const Node& n, std::string_view name) { return parse_number_list(get_attr(n, name)); }

std::string keyword(const Node& n, std::string_view name) { return trim_lower(get_attr(n, name)); }

// A number that is the whole attribute ("2px" is not one): the default else.
double whole_number(const Node& n, std::string_view name, double def) {
  const std::string t = trim_whitespace(get_attr(n, name));
  double v = 0;
  // A value too large to be finite gives the default as well.
  if (t.empty() || scan_decimal(t, v) != t.size() || !std::isfinite(v)) return def;
  return v;
}

// A list of plain numbers; empty when any entry is something else.
std::vector<double> whole_number_list(const Node& n, std::string_view name) {
  std::vector<double> out;
  const auto& t = get_attr(n, name);
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    double v = 0;
    const std::size_t used = scan_decimal(std::string_view(t).substr(i), v);
    if (used == 0) return {};
    i += used;
    // A number must end at a separator or at the end of the text, so "0.5px 1" yields an empty
    // list and not 0.5 and 1.
    if (i < t.size() && !(t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == ',')) return {};
    out.push_back(v);
  }
  return out;
}

// Round half away from zero, kept in the int range.
int round_int(double v) {
  // The clamp has to come before the cast, because casting a double outside the int range is
  // undefined. NaN fails v > 0 and takes the negative limit, which the callers' lower bounds then
  // catch. 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(v)) return v > 0 ? 1 << 30 : -(1 << 30);
  return static_cast<int>(std::round(std::clamp(v, -1e9, 1e9)));
}

// Flood properties are often written in the style attribute (as editors
// do); the declaration there wins over the attribute.
std::string flood_property(const Node& n, std::string_view name) {
  const Attr* st = find_attr(n, "style");
  // The substring test only saves parsing styles that do not mention the property. A hit inside
  // another name or value costs a parse but cannot mislead, as the map lookup is exact.
  if (st && st->has_value && st->value.find(name) != std::string::npos) {
    const StyleMap sm = parse_style(st->value);
    auto it = sm.find(std::string(name));
    if (it != sm.end()) return it->second;
  }
  return get_attr(n, name);
}

std::uint32_t flood_color(const Node& n, std::uint32_t def) {
  const std::string t = trim_whitespace(flood_property(n, "flood-color"));
  if (t.empty() || ascii_lower(t) == "currentcolor") return def;
  std::uint32_t c = def;
  if (!parse_color(t, c)) return def;
  return c;
}

std::uint32_t with_opacity(std::uint32_t color, const Node& n) {
  double o = parse_number_or_percent(flood_property(n, "flood-opacity"), 1.0);
  // The negated comparison turns NaN into 0 along with the negative values.
  if (!(o >= 0)) o = 0;
  if (o > 1) o = 1;
  // The colour's own alpha (hsla, #rgba) is multiplied by the opacity.
  const double alpha = ((color >> 24) & 0xFF) / 255.0 * o;
  // For example, alpha 0x80 with opacity 0.5 gives 128 / 255 * 0.5 * 255 = 64, or 0x40. The colour
  // channels are not premultiplied.
  return (color & 0x00FFFFFFu) | (static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24);
}

struct Scale {
  double bw = 1, bh = 1;
};
// Factors that turn a primitive's lengths into user units: 1 by 1 unless they are fractions of the
// bounding box. An empty box gives 0 by 0, so such lengths shrink to nothing.
Scale bbox_scale(const FilterState& st) {
  if (!st.primitive_units_bbox) return {};
  if (st.bbox.empty()) return {0, 0};
  return {st.bbox.xmax - st.bbox.xmin, st.bbox.ymax - st.bbox.ymin};
}

// Colours are written in sRGB; a primitive working in linearRGB gets them
// converted, or every flood or light would come out lighter than written.
std::uint32_t color_in_space(std::uint32_t c, FilterColorSpace space) {
  if (space != FilterColorSpace::linear_rgb) return c;
  auto conv = [](unsigned v) {
    const double x = v / 255.0;
    // The sRGB decoding curve has a short straight part near black and a power above it. Channel
    // 128 becomes about 0.216, stored as 55, while 0 and 255 stay put. Alpha has no such curve and
    // is copied.
    const double l = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return static_cast<std::uint32_t>(std::lround(l * 255));
  };
  return (c & 0xFF000000u) | (conv((c >> 16) & 0xFF) << 16) | (conv((c >> 8) & 0xFF) << 8) | conv(c & 0xFF);
}

gfx::Rect crop_rect(const FilterRegion& r) { return gfx::Rect::MakeLTRB(r.left, r.top, r.right, r.bottom); }

// The result of a primitive in error: transparent black over its subregion.
gfx::ImageFilterPtr in_error(const gfx::Rect& crop) { return gfx::ImageFilters::Flood(0, &crop); }

// The first light child counts, whatever its kind, and later ones are ignored. The pointer refers
// into prim's children, so it is valid no longer than they are.
const Node* first_light(const Node& prim) {
  for (const Node& c : prim.children) {
    if (!c.is_element()) continue;
    const std::string n = ascii_lower(local_name(c.name));
    if (n == "fedistantlight" || n == "fepointlight" || n == "fespotlight") return &c;
  }
  return nullptr;
}

}  // namespace

gfx::BlendMode fe_blend_mode(std::string_view mode) {
  static constexpr std::pair<std::string_view, gfx::BlendMode> kModes[] = {
      {"color", gfx::BlendMode::kColor},          {"color-burn", gfx::BlendMode::kColorBurn},
      {"color-dodge", gfx::BlendMode::kColorDodge}, {"darken", gfx::BlendMode::kDarken},
      {"difference", gfx::BlendMode::kDifference}, {"exclusion", gfx::BlendMode::kExclusion},
      {"hard-light", gfx::BlendMode::kHardLight},  {"hue", gfx::BlendMode::kHue},
      {"lighten", gfx::BlendMode::kLighten},       {"luminosity", gfx::BlendMode::kLuminosity},
      {"multiply", gfx::BlendMode::kMultiply},     {"overlay", gfx::BlendMode::kOverlay},
      {"saturation", gfx::BlendMode::kSaturation}, {"screen", gfx::BlendMode::kScreen},
      {"soft-light", gfx::BlendMode::kSoftLight},
  };
  // Trimmed but not lowered: "Multiply" is unknown here and falls through to source-over, whereas
  // composite_blend_mode ignores case.
  const std::string k = trim_whitespace(mode);
  for (const auto& [n, m] : kModes)
    if (n == k) return m;
  return gfx::BlendMode::kSrcOver;  // "normal" and anything unknown
}

// Both "over" and unknown operators end as source-over. "arithmetic" is no blend mode, so the
// caller has to take it out first.
gfx::BlendMode composite_blend_mode(std::string_view op) {
  const std::string k = trim_lower(op);
  if (k == "in") return gfx::BlendMode::kSrcIn;
  if (k == "out") return gfx::BlendMode::kSrcOut;
  if (k == "atop") return gfx::BlendMode::kSrcATop;
  if (k == "xor") return gfx::BlendMode::kXor;
  return gfx::BlendMode::kSrcOver;
}

std::array<float, 20> color_matrix_values(std::string_view type_text, const std::vector<double>& values) {
  std::array<float, 20> id{};
  id[0] = id[6] = id[12] = id[18] = 1;
  std::string type = trim_whitespace(type_text);
  // An unknown type is the default, "matrix".
  if (type != "saturate" && type != "hueRotate" && type != "luminanceToAlpha") type = "matrix";
  // With no values these types leave the colours alone. luminanceToAlpha takes none, so an empty
  // list is normal for it.
  if (values.empty() && type != "luminanceToAlpha") return id;
  if (type == "matrix") {
    // A short list gives the identity; values past the twentieth are ignored.
    if (values.size() < 20) return id;
    std::array<float, 20> m{};
    for (int i = 0; i < 20; ++i) m[i] = static_cast<float>(values[i]);
    return m;
  }
  if (type == "saturate") {
    const double s = values.empty() ? 1 : values[0];
    std::array<float, 20> m{};
    // At s = 1 the rows become the identity (0.213 + 0.787 = 1, 0.715 - 0.715 = 0), and at s = 0
    // all three are the same luminance row, which gives grey. Each row sums to 1 for every s, so
    // greys are kept.
    const double rows[3][3] = {{0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s},
                               {0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s},
                               {0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r * 5 + c] = static_cast<float>(rows[r][c]);
    m[18] = 1;
    return m;
  }
  if (type == "hueRotate") {
    const double t = (values.empty() ? 0 : values[0]) * kPi / 180;
    const double c = std::cos(t), s = std::sin(t);
    // The luminance weights again, with a cosine and a sine part that each sum to zero within a
    // row, so greys do not shift. At 0 degrees c = 1 and s = 0 give the identity.
    const double rows[3][3] = {{0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s},
                               {0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s},
                               {0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s}};
    std::array<float, 20> m{};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m[r * 5 + k] = static_cast<float>(rows[r][k]);
    m[18] = 1;
    return m;
  }
  std::array<float, 20> m{};
  // Just the alpha row is filled: the result is black with the luminance as its alpha, and the
  // input's alpha has no weight in it.
  m[15] = 0.2126f;
  m[16] = 0.7152f;
  m[17] = 0.0722f;
  return m;
}

// Tabulates one transfer function over the 256 values of an 8-bit channel. False means the channel
// is to be left alone; the table is not filled then and must not be read.
bool transfer_table(const Node& func, std::array<std::uint8_t, 256>& table) {
  const std::string type = keyword(func, "type");
  if (type.empty() || type == "identity") return false;
  // Values that are not plain numbers are ignored, as invalid attributes are.
  const std::vector<double> v = whole_number_list(func, "tableValues");
  if ((type == "table" || type == "discrete") && v.empty()) return false;
  const double slope = whole_number(func, "slope", 1), intercept = whole_number(func, "intercept", 0);
  const double amplitude = whole_number(func, "amplitude", 1), exponent = whole_number(func, "exponent", 1),
               offset = whole_number(func, "offset", 0);
  const size_t n = v.size();
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    double r;
    if (type == "table") {
      if (n == 1) {
        r = v[0];
      } else {
        // The segment is capped at n - 2 so that c = 1 still has a right neighbour. With values 0,
        // 1, 0 the input 64 lies 0.502 into segment 0 and gives 0.502 * 255 = 128. A single value
        // needs its own branch above because n - 2 would wrap around.
        const size_t k = std::min(static_cast<size_t>(std::floor(c * (n - 1))), n - 2);
        r = v[k] + (c * (n - 1) - k) * (v[k + 1] - v[k]);
      }
    } else if (type == "discrete") {
      // The range is cut into n equal steps: with values 0 and 1, inputs up to 127 give 0 and
      // those from 128 give 1. The cap is for c = 1, where the floor reaches n.
      r = v[std::min(static_cast<size_t>(std::floor(c * n)), n - 1)];
    } else if (type == "linear") {
      r = slope * c + intercept;
    } else if (type == "gamma") {
      r = amplitude * std::pow(c, exponent) + offset;
    } else {
      // An unknown type yields the identity table but still returns true.
      r = c;
    }
    if (!(r >= 0)) r = 0;  // NaN too
    if (r > 1) r = 1;
    table[i] = static_cast<std::uint8_t>(std::floor(r * 255 + 0.5));
  }
  return true;
}

// Case matters: "r" is not R and selects alpha, as a missing value does.
gfx::ColorChannel channel_selector(std::string_view text) {
  const std::string t = trim_whitespace(text);
  if (t == "R") return gfx::ColorChannel::kR;
  if (t == "G") return gfx::ColorChannel::kG;
  if (t == "B") return gfx::ColorChannel::kB;
  return gfx::ColorChannel::kA;
}

std::uint32_t lighting_color(const Node& prim) {
  std::string v;
  const Attr* st = find_attr(prim, "style");
  bool found = false;
  // A declaration in the style beats the attribute even when its colour is unreadable: the result
  // is then white, and the attribute is not consulted.
  if (st && st->has_value) {
    const StyleMap sm = parse_style(st->value);
    auto it = sm.find("lighting-color");
    if (it != sm.end()) {
      v = it->second;
      found = true;
    }
  }
  if (!found) v = get_attr(prim, "lighting-color");
  const std::string t = trim_lower(v);
  if (t.empty()) return 0xFFFFFFFFu;
  if (t == "currentcolor") {
    // The primitive's own colour property; black when it has none.
    std::uint32_t c = 0xFF000000u;
    const std::string own = trim_whitespace(get_attr(prim, "color"));
    if (!own.empty() && !parse_color(own, c)) c = 0xFF000000u;
    return c;
  }
  std::uint32_t c = 0xFFFFFFFFu;
  if (!parse_color(t, c)) return 0xFFFFFFFFu;
  return c;
}

// The result is a unit vector: elevation 90 gives (0, 0, 1), and azimuth 90 at elevation 0 gives
// (0, 1, 0). Box units do not matter to it, as angles have no length.
gfx::Point3 distant_light_direction(const Node& light) {
  const double a = primitive_number(light, "azimuth", 0) * kPi / 180,
               e = primitive_number(light, "elevation", 0) * kPi / 180;
  return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

gfx::Point3 light_point(double x, double y, double z, const FilterState& state) {
  if (!state.primitive_units_bbox) return {x, y, z};
  const Scale s = bbox_scale(state);
  const double xmin = state.bbox.empty() ? 0 : state.bbox.xmin, ymin = state.bbox.empty() ? 0 : state.bbox.ymin;
  // Depth has no box side of its own, so z scales by the diagonal over the square root of 2: a 30
  // by 40 box gives 50 / 1.414 = 35.4, a square of side 100 gives 100. An empty box puts every
  // point at the origin.
  return {xmin + x * s.bw, ymin + y * s.bh, z * std::sqrt(s.bw * s.bw + s.bh * s.bh) / kSqrt2};
}

// ---------------------------------------------------------------------------
// One builder per primitive, found by name in a sorted table

namespace {

namespace IF = gfx::ImageFilters;

// What every primitive's builder reads. A builder may change `space` (the
// colour space its result is in).
struct PrimitiveBuild {
  // The references belong to the caller, so this object must not outlive the
  // build_filter_primitive call that makes it.
  const Node& prim;
  FilterColorSpace& space;
  // The same area as crop in its original form, which the stitching sizes and the image builder
  // need.
  const FilterRegion& subregion;
  FilterState& st;
  gfx::Rect crop;
  Scale s;
  // Reads space at the moment of the call, so a change a builder makes to it affects the inputs
  // fetched afterwards and not those fetched before.
  gfx::ImageFilterPtr input(std::string_view attr) const {
    return filter_input_in_space(parse_filter_input(get_attr(prim, attr)), space, st);
  }
};

gfx::ImageFilterPtr fe_build_gaussian_blur(PrimitiveBuild& b) {
  const std::vector<double> d = number_list(b.prim, "stdDeviation");
  // One value serves both axes, and a missing list means no blur. In box units "0.1 0.2" over a
  // 200 by 50 box becomes 20 by 10.
  const double sx = d.empty() ? 0 : d[0];
  const double sy = d.size() > 1 ? d[1] : sx;
  return IF::Blur(sx * b.s.bw, sy * b.s.bh, b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_offset(PrimitiveBuild& b) {
  // whole_number makes an offset such as "2px" count as 0, so it does not move the picture.
  return IF::Offset(whole_number(b.prim, "dx", 0) * b.s.bw, whole_number(b.prim, "dy", 0) * b.s.bh, b.input("in"),
                    &b.crop);
}

gfx::ImageFilterPtr fe_build_flood(PrimitiveBuild& b) {
  // The opacity goes into the alpha byte, which the colour conversion leaves as it is.
  return IF::Flood(color_in_space(with_opacity(flood_color(b.prim, 0xFF000000u), b.prim), b.space), &b.crop);
}

gfx::ImageFilterPtr fe_build_color_matrix(PrimitiveBuild& b) {
  const std::array<float, 20> m = color_matrix_values(get_attr(b.prim, "type"), number_list(b.prim, "values"));
  return IF::ColorMatrix(m, b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_composite(PrimitiveBuild& b) {
  const std::string op = keyword(b.prim, "operator");
  if (op == "arithmetic") {
    // As in the blend below, in2 is passed first as the background and in second as the
    // foreground. Swapping them would change the result of operators such as "in", "out" and
    // "atop".
    return IF::Arithmetic(primitive_number(b.prim, "k1", 0), primitive_number(b.prim, "k2", 0),
                          primitive_number(b.prim, "k3", 0), primitive_number(b.prim, "k4", 0), true, b.input("in2"),
                          b.input("in"), &b.crop);
  }
  return IF::Blend(composite_blend_mode(op), b.input("in2"), b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_merge(PrimitiveBuild& b) {
  std::vector<gfx::ImageFilterPtr> ins;
  // Inputs are gathered in document order, since feMerge stacks its first node lowest. Children of
  // other kinds are skipped.
  for (const Node& c : b.prim.children)
    if (c.is_element() && ascii_lower(local_name(c.name)) == "femergenode")
      ins.push_back(filter_input_in_space(parse_filter_input(get_attr(c, "in")), b.space, b.st));
  return IF::Merge(std::move(ins), &b.crop);
}

gfx::ImageFilterPtr fe_build_component_transfer(PrimitiveBuild& b) {
  // The tables start out unfilled, and the flags tell which of them may be passed on.
  std::array<std::uint8_t, 256> t[4];
  bool have[4] = {false, false, false, false};  // r g b a
  for (const Node& c : b.prim.children) {
    if (!c.is_element()) continue;
    const std::string fn = ascii_lower(local_name(c.name));
    int idx = -1;
    if (fn == "fefuncr") idx = 0;
    else if (fn == "fefuncg") idx = 1;
    else if (fn == "fefuncb") idx = 2;
    else if (fn == "fefunca") idx = 3;
    if (idx < 0) continue;
    // A later identity function resets the flag and so cancels an earlier table for the same
    // channel.
    have[idx] = transfer_table(c, t[idx]);  // the last of a kind wins
  }
  // With no channel to change, a zero offset still applies the crop to the input.
  if (!have[0] && !have[1] && !have[2] && !have[3]) return IF::Offset(0, 0, b.input("in"), &b.crop);
  // Alpha goes first in this call although the arrays hold it last.
  return IF::Table(have[3] ? &t[3] : nullptr, have[0] ? &t[0] : nullptr, have[1] ? &t[1] : nullptr,
                   have[2] ? &t[2] : nullptr, b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_tile(PrimitiveBuild& b) {
  const FilterInput in = parse_filter_input(get_attr(b.prim, "in"));
  // The tile is the input's own subregion, and crop is the area to fill. Parsing the reference
  // once makes the region and the picture come from the same input.
  const FilterRegion src = filter_input_subregion(in, b.st);
  return IF::Tile(crop_rect(src), b.crop, filter_input_in_space(in, b.space, b.st));
}

gfx::ImageFilterPtr fe_build_convolve_matrix(PrimitiveBuild& b) {
  const std::vector<double> order = number_list(b.prim, "order");
  // One number sets both sides. A missing order means 3 by 3, which needs 9 kernel values.
  const int ox = order.empty() ? 3 : round_int(order[0]);
  const int oy = order.size() > 1 ? round_int(order[1]) : ox;
  // A matrix in error puts out transparent black, as the filter does as
  // a whole then.
  if (ox < 1 || oy < 1) return in_error(b.crop);
  std::vector<double> kernel = number_list(b.prim, "kernelMatrix");
  // Widened before multiplying, because two large orders, each possibly up to 1e9, would overflow
  // an int.
  if (kernel.size() != static_cast<size_t>(ox) * static_cast<size_t>(oy)) return in_error(b.crop);
  // Convolution applies the kernel turned by 180 degrees, and reversing the flat list does just
  // that: 1 2 3 4 in a 2 by 2 kernel becomes 4 3 2 1.
  std::reverse(kernel.begin(), kernel.end());
  double divisor;
  const Attr* da = find_attr(b.prim, "divisor");
  if (da && da->has_value) {
    // A written divisor that is zero or unreadable is an error, whereas a missing one falls back
    // to the sum of the kernel.
    divisor = leading_number(da->value).value_or(0.0);
    if (divisor == 0) return in_error(b.crop);
  } else {
    divisor = 0;
    for (double k : kernel) divisor += k;
    // Kernels that sum to zero, as edge detectors do, are applied undivided.
    if (divisor == 0) divisor = 1;
  }
  const double gain = divisor == 0 ? 1 : 1 / divisor;
  const double bias = primitive_number(b.prim, "bias", 0);
  auto target = [&](const char* attr, int order_n) {
    const Attr* a = find_attr(b.prim, attr);
    if (a && a->has_value) return round_int(primitive_number(b.prim, attr, 0));
    // The default is the middle cell, or for even sizes the one just past the middle: 3 gives 1
    // and 4 gives 2.
    return order_n / 2;
  };
  const int tx = target("targetX", ox), ty = target("targetY", oy);
  // The target has to be a cell of the kernel, from 0 to the order minus 1 on each axis.
  if (tx < 0 || tx >= ox || ty < 0 || ty >= oy) return in_error(b.crop);
  const std::string edge = keyword(b.prim, "edgeMode");
  // "duplicate", a missing mode and unknown words all keep this clamp to the border pixels.
  gfx::TileMode mode = gfx::TileMode::kClamp;
  if (edge == "wrap") mode = gfx::TileMode::kRepeat;
  else if (edge == "none") mode = gfx::TileMode::kDecal;
  const bool convolve_alpha = keyword(b.prim, "preserveAlpha") != "true";
  // Our kernel takes the bias in colour units of 0..1.
  return IF::MatrixConvolution(ox, oy, std::move(kernel), gain, bias, tx, ty, mode, convolve_alpha, b.input("in"),
                               &b.crop);
}

gfx::ImageFilterPtr fe_build_drop_shadow(PrimitiveBuild& b) {
  const std::vector<double> d = number_list(b.prim, "stdDeviation");
  // A missing deviation is 2 here, not 0 as in fe_build_gaussian_blur; dx and dy default to 2 as
  // well.
  const double sx = d.empty() ? 2 : d[0];
  const double sy = d.size() > 1 ? d[1] : sx;
  const std::uint32_t color = color_in_space(with_opacity(flood_color(b.prim, 0xFF000000u), b.prim), b.space);
  return IF::DropShadow(primitive_number(b.prim, "dx", 2) * b.s.bw, primitive_number(b.prim, "dy", 2) * b.s.bh,
                        sx * b.s.bw, sy * b.s.bh, color, b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_morphology(PrimitiveBuild& b) {
  const std::vector<double> r = number_list(b.prim, "radius");
  const double rx = r.empty() ? 0 : r[0];
  const double ry = r.size() > 1 ? r[1] : rx;
  if (rx < 0 || ry < 0) return nullptr;
  if (keyword(b.prim, "operator") == "dilate") return IF::Dilate(rx * b.s.bw, ry * b.s.bh, b.input("in"), &b.crop);
  // Every operator other than "dilate" erodes, a missing one included.
  return IF::Erode(rx * b.s.bw, ry * b.s.bh, b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_displacement_map(PrimitiveBuild& b) {
  // This input is resolved without naming a space to convert to, and storing its space in b.space
  // tells the caller which space the result is in.
  const ResolvedInput in = resolve_filter_input(parse_filter_input(get_attr(b.prim, "in")), b.st);
  b.space = in.space;
  gfx::ImageFilterPtr disp = b.input("in2");
  double scale = primitive_number(b.prim, "scale", 0);
  // A single scale serves both axes, so in box units it follows the diagonal, just as the z of a
  // light does.
  if (b.st.primitive_units_bbox) scale *= std::sqrt(b.s.bw * b.s.bw + b.s.bh * b.s.bh) / kSqrt2;
  return IF::DisplacementMap(channel_selector(get_attr(b.prim, "xChannelSelector")),
                             channel_selector(get_attr(b.prim, "yChannelSelector")), scale, std::move(disp), in.filter,
                             &b.crop);
}

gfx::ImageFilterPtr fe_build_turbulence(PrimitiveBuild& b) {
  const std::vector<double> f = number_list(b.prim, "baseFrequency");
  const double fx = f.empty() ? 0 : f[0];
  const double fy = f.size() > 1 ? f[1] : fx;
  if (fx < 0 || fy < 0) return in_error(b.crop);
  int octaves = round_int(primitive_number(b.prim, "numOctaves", 1));
  if (octaves < 0) octaves = 0;
  const double seed = primitive_number(b.prim, "seed", 0);
  int tw = 0, th = 0;
  if (keyword(b.prim, "stitchTiles") == "stitch") {
    const int w = round_int(static_cast<double>(b.subregion.right) - b.subregion.left);
    const int h = round_int(static_cast<double>(b.subregion.bottom) - b.subregion.top);
    // Both sides must round to at least 1. Otherwise the tile size stays 0 by 0, the same as when
    // no stitching is asked for.
    if (w > 0 && h > 0) {
      tw = w;
      th = h;
    }
  }
  // keyword lowers the text, hence the all-lower-case name; anything else means turbulence.
  const gfx::NoiseType type =
      keyword(b.prim, "type") == "fractalnoise" ? gfx::NoiseType::kFractalNoise : gfx::NoiseType::kTurbulence;
  return IF::Noise(type, fx, fy, octaves, seed, tw, th, &b.crop);
}

// The light source of a lighting primitive, from its first light child;
// none without one (the primitive then puts out nothing).
std::optional<gfx::Light> fe_light_source(const PrimitiveBuild& b) {
  const Node* light = first_light(b.prim);
  if (!light) return std::nullopt;
  gfx::Light l;
  const std::string ln = ascii_lower(local_name(light->name));
  if (ln == "fedistantlight") {
    l.kind = gfx::Light::Kind::kDistant;
    l.direction = distant_light_direction(*light);
  } else {
    l.kind = ln == "fepointlight" ? gfx::Light::Kind::kPoint : gfx::Light::Kind::kSpot;
    l.location = light_point(primitive_number(*light, "x", 0), primitive_number(*light, "y", 0),
                             primitive_number(*light, "z", 0), b.st);
    // first_light accepts three names, so what is neither distant nor point is a spot, the one
    // kind with a target, a falloff and a cone.
    if (l.kind == gfx::Light::Kind::kSpot) {
      l.target = light_point(primitive_number(*light, "pointsAtX", 0), primitive_number(*light, "pointsAtY", 0),
                             primitive_number(*light, "pointsAtZ", 0), b.st);
      l.falloff = primitive_number(*light, "specularExponent", 1);
      // Negative exponents and NaN go back to the default of 1.
      if (!(l.falloff >= 0)) l.falloff = 1;
      const Attr* cone = find_attr(*light, "limitingConeAngle");
      // Without the attribute the limit is 180 degrees from the axis, which takes in every
      // direction.
      l.cutoff_deg = (cone && cone->has_value) ? primitive_number(*light, "limitingConeAngle", 180) : 180;
    }
  }
  return l;
}

gfx::ImageFilterPtr fe_build_diffuse_lighting(PrimitiveBuild& b) {
  const std::optional<gfx::Light> l = fe_light_source(b);
  if (!l) return nullptr;
  return IF::DiffuseLighting(*l, color_in_space(lighting_color(b.prim), b.space),
                             primitive_number(b.prim, "surfaceScale", 1),
                             primitive_number(b.prim, "diffuseConstant", 1), b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_specular_lighting(PrimitiveBuild& b) {
  const std::optional<gfx::Light> l = fe_light_source(b);
  if (!l) return nullptr;
  // This specularExponent is read from the primitive and shapes the highlight. The attribute of
  // the same name on a spot light is separate and becomes the falloff in fe_light_source.
  return IF::SpecularLighting(*l, color_in_space(lighting_color(b.prim), b.space),
                              primitive_number(b.prim, "surfaceScale", 1),
                              primitive_number(b.prim, "specularConstant", 1),
                              primitive_number(b.prim, "specularExponent", 1), b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_blend(PrimitiveBuild& b) {
  return IF::Blend(fe_blend_mode(get_attr(b.prim, "mode")), b.input("in2"), b.input("in"), &b.crop);
}

gfx::ImageFilterPtr fe_build_image(PrimitiveBuild& b) {
  // A null image is returned as it is and does not get wrapped in a conversion.
  gfx::ImageFilterPtr img = fe_image_filter(b.prim, b.subregion, b.st);
  // Images are drawn in sRGB; the primitive's result is in its own space.
  if (img && b.space == FilterColorSpace::linear_rgb) img = IF::SRGBToLinear(std::move(img));
  return img;
}

using PrimitiveBuilder = gfx::ImageFilterPtr (*)(PrimitiveBuild&);
using In = FilterPrimitiveInputs;

// Ties a lower-case name to its builder. The inputs value is what filter_primitive_inputs reports;
// it does not steer the builder, which reads its attributes itself.
struct PrimitiveRow {
  std::string_view name;
  PrimitiveBuilder build;
  In inputs;
};

// Sorted by name for the binary search.
constexpr PrimitiveRow kPrimitiveBuilders[] = {
    {"feblend", fe_build_blend, In::in_in2},
    {"fecolormatrix", fe_build_color_matrix, In::in},
    {"fecomponenttransfer", fe_build_component_transfer, In::in},
    {"fecomposite", fe_build_composite, In::in_in2},
    {"feconvolvematrix", fe_build_convolve_matrix, In::in},
    {"fediffuselighting", fe_build_diffuse_lighting, In::in},
    {"fedisplacementmap", fe_build_displacement_map, In::in_in2},
    {"fedropshadow", fe_build_drop_shadow, In::in},
    {"feflood", fe_build_flood, In::none},
    {"fegaussianblur", fe_build_gaussian_blur, In::in},
    {"feimage", fe_build_image, In::none},
    {"femerge", fe_build_merge, In::merge_nodes},
    {"femorphology", fe_build_morphology, In::in},
    {"feoffset", fe_build_offset, In::in},
    {"fespecularlighting", fe_build_specular_lighting, In::in},
    {"fetile", fe_build_tile, In::none},
    {"feturbulence", fe_build_turbulence, In::none},
};
// A row put in the wrong place stops the build here; without this the search could miss names
// silently.
static_assert(std::is_sorted(std::begin(kPrimitiveBuilders), std::end(kPrimitiveBuilders),
                             [](const PrimitiveRow& a, const PrimitiveRow& b) { return a.name < b.name; }));

const PrimitiveRow* primitive_row(std::string_view name) {
  const auto* end = std::end(kPrimitiveBuilders);
  // lower_bound gives the first row that is not below the name, so equality is tested afterwards:
  // "fefoo" lands on "fegaussianblur" and is turned down.
  const auto* it = std::lower_bound(std::begin(kPrimitiveBuilders), end, name,
                                    [](const PrimitiveRow& r, std::string_view n) { return r.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

}  // namespace

// Expects a name already in lower case. Unknown names report a single input because
// build_filter_primitive passes that input through for them.
FilterPrimitiveInputs filter_primitive_inputs(std::string_view lower_name) {
  const PrimitiveRow* r = primitive_row(lower_name);
  return r ? r->inputs : In::in;
}

// Looks up the builder by the lower-cased local name. The result can be null, and space may have
// changed on return. unsupported is set for an unknown name but never cleared, so the caller has
// to initialise it.
gfx::ImageFilterPtr build_filter_primitive(const Node& prim, FilterColorSpace& space, const FilterRegion& subregion,
                                           FilterState& st, std::uint8_t& unsupported) {
  const std::string name = ascii_lower(local_name(prim.name));
  // The values follow the field order of PrimitiveBuild, so the fields cannot be reordered without
  // changing this line.
  PrimitiveBuild b{prim, space, subregion, st, crop_rect(subregion), bbox_scale(st)};
  if (const PrimitiveRow* r = primitive_row(name)) return r->build(b);
  // Every other fe* name: `in` passes through.
  unsupported = 1;
  return b.input("in");
}

}  // namespace svgscene
