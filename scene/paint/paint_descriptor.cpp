/*
 * Describes an object's fill and stroke as JSON when they refer to a gradient or pattern. The
 * paint value is read from the inline style or the attribute, its reference is resolved from the
 * root, and the element's tag selects the gradient or the pattern writer. Gradient geometry is
 * mapped through the gradient's transform and, for user space units, into fractions of the
 * object's box, while stops may come from another gradient along the href chain. Pattern kinds are
 * inferred from the shapes inside the tile. Any other paint produces no output.
 */
#include "scene/paint/paint_descriptor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "scene/core/geometry.h"
#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/paint/gradient_defs.h"
#include "scene/path/move_geometry.h"   // find_element_by_id
#include "scene/core/style_values.h"  // leading_number, parse_leading_numbers

namespace svgscene {

namespace {

std::string_view trim_blanks_tabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The object's paint for a property: the inline style declaration first,
// then the attribute.
std::string paint_value(const Node& node, std::string_view property) {
  std::string v = inline_style_property(node, property);
  if (!v.empty()) return v;
  return get_attr(node, property);
}

// A number at the start of the value ("%" after it, spaces allowed between,
// makes it a fraction); `fallback` when no number starts the value.
double paint_number(std::string_view value, double fallback) {
  std::size_t used = 0;
  const auto v = leading_number(value, &used);
  // Text with no leading number takes the fallback, just as a missing attribute does in
  // attr_paint_number.
  if (!v) return fallback;
  while (used < value.size() && value[used] == ' ') ++used;
  // "25 %" gives 0.25 and "25" gives 25. No range is applied here, so a caller that needs one has
  // to clamp.
  if (used < value.size() && value[used] == '%') return *v / 100.0;
  return *v;
}

double attr_paint_number(const Node& node, std::string_view name, double fallback) {
  const Attr* a = find_attr(node, name);
  if (a == nullptr) return fallback;
  return paint_number(a->value, fallback);
}

// Halves away from zero; negative zero stays negative zero.
double descriptor_round4(double v) { return std::round(v * 10000.0) / 10000.0; }

double degrees(double radians) { return radians * 180.0 / kPi; }

void write_descriptor_number(std::ostream& out, double v) { out << format_number_fixed(v); }

// The gradient's href: `xlink:href`, or plain `href` when that is empty.
std::string_view gradient_href(const Node& g) {
  // Two passes, so that a filled `xlink:href` wins whatever the order of the attributes.
  for (const Attr& a : g.attrs)
    if (a.name == "xlink:href" && !a.value.empty()) return a.value;
  for (const Attr& a : g.attrs)
    if (a.name == "href") return a.value;
  return {};
}

// Where a gradient's stops live: itself, or the first gradient along its
// href chain that has stops. Four lookups at most, so a chain that loops
// ends; a reference to nothing falls back to the gradient itself.
const Node& stop_source(const Node& root, const Node& gradient) {
  // The four checks cover the gradient and three references. The element reached by a fourth
  // reference is returned without being checked, and if it has no stops the list is written empty.
  constexpr int kMaxLookups = 4;
  const Node* current = &gradient;
  for (int lookups = 0; lookups < kMaxLookups; ++lookups) {
    if (has_stop_child(*current)) return *current;
    const std::string_view ref = gradient_href(*current);
    // A missing href, or one that does not start with "#", ends the chain at the element reached
    // so far.
    if (ref.size() < 2 || ref[0] != '#') return *current;
    const Node* next = find_element_by_id(root, ref.substr(1));
    if (next == nullptr) return gradient;
    current = next;
  }
  return *current;
}

void write_stops(std::ostream& out, const Node& source) {
  out << "\"stops\":[";
  bool first = true;
  for (const Node& stop : source.children) {
    if (!stop.is_element() || local_name(stop.name) != "stop") continue;
    if (!first) out << ',';
    first = false;
    std::string offset_text = inline_style_property(stop, "offset");
    if (offset_text.empty()) offset_text = get_attr(stop, "offset");
    std::string color = inline_style_property(stop, "stop-color");
    if (color.empty()) color = get_attr(stop, "stop-color");
    if (color.empty()) color = "#000000";
    std::string opacity_text = inline_style_property(stop, "stop-opacity");
    if (opacity_text.empty()) opacity_text = get_attr(stop, "stop-opacity");
    // Offsets outside the range are pulled in, so "150%" is written as 1; a missing or unreadable
    // offset counts as 0.
    const double offset = std::clamp(paint_number(offset_text, 0), 0.0, 1.0);
    out << "{\"offset\":";
    write_descriptor_number(out, offset);
    out << ",\"color\":";
    write_json_string(out, color);
    out << ",\"opacity\":";
    write_descriptor_number(out, paint_number(opacity_text, 1));
    out << '}';
  }
  out << ']';
}

void write_pattern_descriptor(std::ostream& out, const Node& pattern, std::string_view id) {
  const double width = attr_paint_number(pattern, "width", 12);
  const double height = attr_paint_number(pattern, "height", 12);
  // A zero, negative or missing size becomes 12, so the comparisons with the tile size below work
  // on positive numbers.
  const double T = width > 0 ? width : 12;
  const double U = height > 0 ? height : 12;
  std::vector<const Node*> kids;
  for (const Node& c : pattern.children)
    if (c.is_element()) kids.push_back(&c);
  std::string background = "none";
  // A painted rect that covers the tile to within 0.01 is taken as the background and removed, so
  // the motif alone is classified below. At least two children are required, because a lone rect
  // is the motif itself.
  if (kids.size() >= 2 && local_name(kids[0]->name) == "rect") {
    const double w = attr_paint_number(*kids[0], "width", 0);
    const double h = attr_paint_number(*kids[0], "height", 0);
    if (std::fabs(w - T) <= 0.01 && std::fabs(h - U) <= 0.01) {
      const std::string fill = paint_value(*kids[0], "fill");
      if (!fill.empty() && fill != "none") {
        background = fill;
        kids.erase(kids.begin());
      }
    }
  }
  std::string kind = "unknown";
  std::string color;
  auto is = [](const Node* n, std::string_view tag) { return local_name(n->name) == tag; };
  // This count is taken after the background is gone, so a checker may have three children in the
  // markup. The first remaining rect gives the colour.
  if (kids.size() == 2 && is(kids[0], "rect") && is(kids[1], "rect")) {
    kind = "checker";
    color = paint_value(*kids[0], "fill");
  } else if (kids.size() == 1) {
    const Node& only = *kids[0];
    if (is(&only, "image")) {
      kind = "image";
    } else if (is(&only, "circle")) {
      kind = "dots";
      color = paint_value(only, "fill");
    } else if (is(&only, "rect")) {
      const double W = attr_paint_number(only, "width", 0);
      const double H = attr_paint_number(only, "height", 0);
      // With a 12 x 12 tile the limit is 10.8: a 4 x 12 rect gives stripes-v and a 12 x 4 rect
      // stripes-h. Width is tested first, so a rect small both ways counts as stripes-v, and one
      // that fills the tile stays unknown but keeps its colour.
      if (W < 0.9 * T) kind = "stripes-v";
      else if (H < 0.9 * U) kind = "stripes-h";
      color = paint_value(only, "fill");
    } else if (is(&only, "path")) {
      const auto& d = get_attr(only, "d");
      // The path is judged by its capital command letters, without parsing it. Both H and V make a
      // grid; otherwise the number of M commands decides, with six or more for crosshatch and one
      // to five for stripes-d.
      if (d.find('H') != std::string::npos && d.find('V') != std::string::npos) {
        kind = "grid";
      } else {
        const auto moves = std::count(d.begin(), d.end(), 'M');
        if (moves >= 6) kind = "crosshatch";
        else if (moves >= 1) kind = "stripes-d";
      }
      // Path motifs are line work, so their colour comes from the stroke instead of the fill.
      color = paint_value(only, "stroke");
    }
  }
  // Also reached by image and unknown tiles, which set no colour, so the member is written with a
  // usable value in each case.
  if (color.empty() || color == "none") color = "#808080";
  out << "{\"type\":\"pattern\",\"id\":";
  write_json_string(out, id);
  out << ",\"tile\":";
  write_json_string(out, kind);
  out << ",\"tileSize\":";
  write_descriptor_number(out, T);
  out << ",\"color\":";
  write_json_string(out, color);
  out << ",\"background\":";
  write_json_string(out, background);
  out << '}';
}

}  // namespace

std::string inline_style_property(const Node& node, std::string_view property) {
  const Attr* style = find_attr(node, "style");
  if (style == nullptr) return {};
  std::string_view text = style->value;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) semi = text.size();
    const std::string_view decl = text.substr(start, semi - start);
    start = semi + 1;
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    // A declaration with an empty value returns the same empty string as a missing one, which
    // makes callers here fall back to the attribute.
    if (trim_blanks_tabs(decl.substr(0, colon)) == property) return std::string(trim_blanks_tabs(decl.substr(colon + 1)));
  }
  return {};
}

std::string format_number_fixed(double x) {
  // Negative zero keeps its sign here, unlike in the fixed-point texts of paint markup.
  return format_fixed_trimmed(x, 6, NegativeZero::kept);
}

void write_gradient_descriptor(std::ostream& out, const Node& root, const Node& object, const Node& gradient,
                               std::string_view id) {
  const bool radial = local_name(gradient.name) == "radialGradient";
  std::string units = get_attr(gradient, "gradientUnits");
  if (units.empty()) units = "objectBoundingBox";
  const Mat3 M = parse_transform(get_attr(gradient, "gradientTransform"));
  const Rect B = path_bbox(shape_path_data(object));
  // User space coordinates become box fractions if the box has a positive width and height, which
  // also keeps the divisions below from dividing by zero. Otherwise they stay in the gradient's
  // own units. The units text is written unchanged in both cases.
  const bool normalise = units == "userSpaceOnUse" && B.xmin < B.xmax && B.ymin < B.ymax;
  const double bw = B.xmax - B.xmin, bh = B.ymax - B.ymin;
  auto map = [&](double x, double y) {
    // The gradient's transform comes first, because the box is measured in the space that the
    // transform maps into. With a box from x = 10 to x = 30, a mapped x of 20 becomes 0.5.
    Point p = map_point(M, {x, y});
    if (normalise) p = {(p.x - B.xmin) / bw, (p.y - B.ymin) / bh};
    return p;
  };
  const auto& kind_attr = get_attr(gradient, "data-norv-gradient-type");
  // The marker counts when it fits the element: "conical" on a linear gradient or "sweep" on a
  // radial one is ignored, and the plain type is written.
  const bool conical = radial && kind_attr == "conical";
  const bool sweep = !radial && kind_attr == "sweep";
  const char* type = conical ? "conical" : radial ? "radial" : sweep ? "sweep" : "linear";

  out << "{\"type\":";
  write_json_string(out, type);
  out << ",\"id\":";
  write_json_string(out, id);
  out << ",\"units\":";
  write_json_string(out, units);

  if (radial) {
    double cx = attr_paint_number(gradient, "cx", 0.5);
    double cy = attr_paint_number(gradient, "cy", 0.5);
    double r = attr_paint_number(gradient, "r", 0.5);
    // The focal point defaults to the centre, so cx and cy have to be read before fx and fy.
    double fx = attr_paint_number(gradient, "fx", cx);
    double fy = attr_paint_number(gradient, "fy", cy);
    double r0 = 0;
    if (conical) {
      const std::vector<double> L = parse_leading_numbers(get_attr(gradient, "data-norv-conical"));
      // The list order is the focal circle, then the outer circle. A short list replaces its
      // leading slots and leaves the rest as read above: two numbers change fx and fy alone.
      double* slots[6] = {&fx, &fy, &r0, &cx, &cy, &r};
      for (std::size_t i = 0; i < L.size() && i < 6; ++i) *slots[i] = L[i];
    }
    const Point C = map(cx, cy);
    const Point F = map(fx, fy);
    // A radius has no single axis to scale by, so the mean of the two sides is used: in a 20 x 40
    // box a radius of 15 becomes 15 / 30 = 0.5.
    const double half = (bw + bh) / 2;
    if (normalise && half > 0) {
      r /= half;
      r0 /= half;
    }
    out << ",\"coords\":{\"cx\":";
    write_descriptor_number(out, C.x);
    out << ",\"cy\":";
    write_descriptor_number(out, C.y);
    out << ",\"r\":";
    write_descriptor_number(out, r);
    if (conical) {
      out << ",\"r0\":";
      write_descriptor_number(out, r0);
      out << ",\"fx\":";
      write_descriptor_number(out, F.x);
      out << ",\"fy\":";
      write_descriptor_number(out, F.y);
    }
    out << '}';
    if (conical) {
      double angle = 0;
      // The angle points from the centre to the focal point; when the two coincide there is no
      // direction and it stays 0. The y difference is negated because y grows downwards, so a
      // focal point straight above the centre gives 90.
      if (std::fabs(F.x - C.x) > 1e-12 || std::fabs(F.y - C.y) > 1e-12)
        angle = descriptor_round4(degrees(std::atan2(-(F.y - C.y), F.x - C.x)));
      out << ",\"angle\":";
      write_descriptor_number(out, angle);
    }
  } else {
    const Point P1 = map(attr_paint_number(gradient, "x1", 0), attr_paint_number(gradient, "y1", 0));
    const Point P2 = map(attr_paint_number(gradient, "x2", 1), attr_paint_number(gradient, "y2", 0));
    double angle = 0;
    Point centre;
    if (sweep) {
      const std::vector<double> S = parse_leading_numbers(get_attr(gradient, "data-norv-sweep"));
      // Each missing centre coordinate defaults to 0.5 by itself, and the result is mapped like
      // the end points.
      centre = map(S.size() > 0 ? S[0] : 0.5, S.size() > 1 ? S[1] : 0.5);
      // The stored angle changes sign. A missing angle uses negative zero because negating a
      // stored 0 gives the same, so both are written alike.
      angle = S.size() > 2 ? -S[2] : -0.0;
    } else {
      // Measured between the mapped points with y turned upwards: from (0, 0) to (0, 1) gives -90.
      angle = degrees(std::atan2(-(P2.y - P1.y), P2.x - P1.x));
    }
    out << ",\"coords\":{\"x1\":";
    write_descriptor_number(out, P1.x);
    out << ",\"y1\":";
    write_descriptor_number(out, P1.y);
    out << ",\"x2\":";
    write_descriptor_number(out, P2.x);
    out << ",\"y2\":";
    write_descriptor_number(out, P2.y);
    if (sweep) {
      out << ",\"cx\":";
      write_descriptor_number(out, centre.x);
      out << ",\"cy\":";
      write_descriptor_number(out, centre.y);
    }
    out << "},\"angle\":";
    write_descriptor_number(out, descriptor_round4(angle));
  }
  out << ',';
  // The stops may belong to a referenced gradient, while the id, units and coordinates above are
  // those of this one.
  write_stops(out, stop_source(root, gradient));
  out << '}';
}

bool write_paint_descriptor(std::ostream& out, const Node& root, const Node& object, std::string_view property) {
  const std::string value = paint_value(object, property);
  if (value.compare(0, 4, "url(") != 0) return false;
  const auto hash = value.find('#');
  if (hash == std::string::npos) return false;
  const auto close = value.find(')', hash + 1);
  // A missing closing bracket is tolerated: the reference then runs to the end of the value.
  std::string_view ref = std::string_view(value).substr(hash + 1, close == std::string::npos ? std::string::npos
                                                                                             : close - hash - 1);
  // Quotes may surround the whole reference, so for url("#a") the text after the hash is a" and
  // the trailing quote has to go before the lookup.
  auto strip = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
  while (!ref.empty() && strip(ref.back())) ref.remove_suffix(1);
  while (!ref.empty() && strip(ref.front())) ref.remove_prefix(1);
  if (ref.empty()) return false;
  const Node* el = find_element_by_id(root, ref);
  if (el == nullptr) return false;
  const std::string_view tag = local_name(el->name);
  if (tag == "linearGradient" || tag == "radialGradient") {
    write_gradient_descriptor(out, root, object, *el, ref);
    return true;
  }
  if (tag == "pattern") {
    write_pattern_descriptor(out, *el, ref);
    return true;
  }
  return false;
}

void write_paint_descriptors(std::ostream& out, const Node& root, const Node& object, bool fill_suppressed,
                             bool stroke_suppressed) {
  for (const char* property : {"fill", "stroke"}) {
    const bool suppressed = property[0] == 'f' ? fill_suppressed : stroke_suppressed;
    if (suppressed) continue;
    // The descriptor goes to a scratch stream first, because its key may be written only once it
    // is known to exist. Each member starts with a comma, so the caller must already have written
    // a member of the open object.
    std::ostringstream scratch;
    if (!write_paint_descriptor(scratch, root, object, property)) continue;
    out << ",\"" << property << "_paint\":" << scratch.str();
  }
}

}  // namespace svgscene
