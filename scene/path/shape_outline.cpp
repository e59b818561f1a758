/*
 * Turns shape attributes and parsed path data into `d` text. node_path_d is the widest entry: it
 * handles `line` itself and hands every other element to shape_to_path_d, which branches on the
 * local tag name and builds the outline from the element's attributes. Numbers are written in
 * their shortest exact form, except the curve control coordinates of circles and ellipses, which
 * are rounded to three decimals, and the `d` of a path, which is passed through as it stands.
 * path_data_to_exact_string is a separate route that starts from segments already parsed. Empty
 * text is the one signal for "no outline".
 */
#include "scene/path/shape_outline.h"

#include <cmath>
#include <string_view>
#include <system_error>

#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "util/concat.h"

namespace svgscene {

namespace {

void append_outline_point(std::string& out, double x, double y) {
  out += shortest_number_text(x);
  out += ',';
  out += shortest_number_text(y);
}

}  // namespace

std::string shortest_number_text(double x) { return shortest_exact_text(x); }

// Rounding comes first, so the exact text is that of the rounded value: 0.1 + 0.2 gives "0.3"
// here, but "0.30000000000000004" through shortest_number_text.
std::string rounded_number_text(double x) {
  return shortest_exact_text(round_to_decimals(x, 3));
}

std::string shape_to_path_d(const Node& el) {
  if (!el.is_element()) return {};
  const std::string_view tag = local_name(el.name);
  if (tag == "path") return get_attr(el, "d");
  if (tag == "polyline" || tag == "polygon") {
    const std::vector<Point> pts = parse_points(get_attr(el, "points"));
    std::string out;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // The points "0,0 10,0 10,5" give M0,0L10,0L10,5, and a polygon adds the Z. A single point
      // leaves just an M.
      out += i == 0 ? 'M' : 'L';
      append_outline_point(out, pts[i].x, pts[i].y);
    }
    // Without the emptiness test a polygon with no points would become a lone Z, which is not a
    // valid path.
    if (tag == "polygon" && !out.empty()) out += 'Z';
    return out;
  }
  if (tag == "rect") {
    const double x = attr_number(el, "x", 0), y = attr_number(el, "y", 0);
    const double w = attr_number(el, "width", 0), h = attr_number(el, "height", 0);
    double rx = attr_number(el, "rx", 0), ry = attr_number(el, "ry", 0);
    // Written as a negated test so that a NaN size is turned away together with zero and negative
    // ones.
    if (!(w > 0 && h > 0)) return {};
    // A missing radius is copied from the other before the limits below apply, so each is then
    // capped by its own side: width 100, height 10 and rx 8 give ry 8 first, then rx 8 and ry 5.
    if (ry <= 0 && rx > 0) ry = rx;
    if (rx <= 0 && ry > 0) rx = ry;
    rx = std::min(w / 2, rx);
    ry = std::min(h / 2, ry);
    const double x2 = x + w, y2 = y + h;
    std::string out;
    if (rx > 0 && ry > 0) {
      // The corners are quarter ellipses, so the large-arc flag is 0. Sweep is 1 because the
      // outline runs along the top edge to the right, then down, left and up; another direction
      // would need the other flag.
      const std::string arc = kb::concat("A", shortest_number_text(rx), ",", shortest_number_text(ry), " 0 0 1 ");
      out += 'M'; append_outline_point(out, x + rx, y);
      out += 'L'; append_outline_point(out, x2 - rx, y);
      out += arc; append_outline_point(out, x2, y + ry);
      out += 'L'; append_outline_point(out, x2, y2 - ry);
      out += arc; append_outline_point(out, x2 - rx, y2);
      out += 'L'; append_outline_point(out, x + rx, y2);
      out += arc; append_outline_point(out, x, y2 - ry);
      out += 'L'; append_outline_point(out, x, y + ry);
      out += arc; append_outline_point(out, x + rx, y);
      out += 'Z';
    } else {
      out += 'M'; append_outline_point(out, x, y);
      out += 'L'; append_outline_point(out, x2, y);
      out += 'L'; append_outline_point(out, x2, y2);
      out += 'L'; append_outline_point(out, x, y2);
      out += 'Z';
    }
    return out;
  }
  if (tag == "circle" || tag == "ellipse") {
    const double cx = attr_number(el, "cx", 0), cy = attr_number(el, "cy", 0);
    double rx, ry;
    if (tag == "circle") {
      rx = ry = attr_number(el, "r", 0);
    } else {
      rx = attr_number(el, "rx", 0);
      ry = attr_number(el, "ry", 0);
    }
    if (!(rx > 0 && ry > 0)) return {};
    // This is 4/3 * (sqrt(2) - 1), the handle length per unit radius with which a cubic follows a
    // quarter circle.
    constexpr double k = 0.5522847498307936;
    // Control coordinates as one fused multiply-add, rounded to thousandths.
    auto ctl = [](double r, double sign_k, double c) { return rounded_number_text(std::fma(r, sign_k, c)); };
    auto pt = [](double x, double y) { return shortest_number_text(x) + "," + shortest_number_text(y); };
    std::string out;
    // Four cubics run from the leftmost point over the top, right and bottom back to the start.
    // Anchors stay exact and only handles are rounded: centre 10,10 with r 5 starts M5,10C5,7.239
    // 7.239,5 10,5.
    out.append("M").append(pt(cx - rx, cy));
    out += kb::concat("C", shortest_number_text(cx - rx), ",", ctl(ry, -k, cy), " ", ctl(rx, -k, cx), ",",
                      shortest_number_text(cy - ry), " ", pt(cx, cy - ry));
    out += kb::concat("C", ctl(rx, k, cx), ",", shortest_number_text(cy - ry), " ", shortest_number_text(cx + rx), ",",
                      ctl(ry, -k, cy), " ", pt(cx + rx, cy));
    out += kb::concat("C", shortest_number_text(cx + rx), ",", ctl(ry, k, cy), " ", ctl(rx, k, cx), ",",
                      shortest_number_text(cy + ry), " ", pt(cx, cy + ry));
    out += kb::concat("C", ctl(rx, -k, cx), ",", shortest_number_text(cy + ry), " ", shortest_number_text(cx - rx), ",",
                      ctl(ry, k, cy), " ", pt(cx - rx, cy));
    out += 'Z';
    return out;
  }
  return {};
}

std::string path_data_to_exact_string(const PathData& pd) {
  std::string out;
  auto cmd = [&](char c) {
    if (!out.empty()) out += ' ';
    out += c;
  };
  // Each number brings its own leading blank and cmd adds one only between commands, so the text
  // has no blank at either end.
  auto num = [&](double v) {
    out += ' ';
    out += shortest_number_text(v);
  };
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
      case SegType::line:
        cmd(s.type == SegType::move ? 'M' : 'L');
        num(s.p1.x);
        num(s.p1.y);
        break;
      case SegType::quad:
        cmd('Q');
        for (const Point& p : {s.p1, s.p2}) {
          num(p.x);
          num(p.y);
        }
        break;
      case SegType::cubic:
        cmd('C');
        for (const Point& p : {s.p1, s.p2, s.p3}) {
          num(p.x);
          num(p.y);
        }
        break;
      case SegType::arc:
        cmd('A');
        // The order is fixed by the path grammar: radii, rotation, large-arc flag, sweep flag, end
        // point. An arc keeps its end point in p1, whereas a quad ends in p2 and a cubic in p3.
        num(s.rx);
        num(s.ry);
        num(s.rotation);
        num(s.large_arc ? 1 : 0);
        num(s.sweep ? 1 : 0);
        num(s.p1.x);
        num(s.p1.y);
        break;
      case SegType::close:
        cmd('Z');
        break;
    }
  }
  return out;
}

std::string node_path_d(const Node& node) {
  if (!node.is_element()) return {};
  if (local_name(node.name) == "line") {
    const double x1 = attr_number(node, "x1", 0), y1 = attr_number(node, "y1", 0);
    const double x2 = attr_number(node, "x2", 0), y2 = attr_number(node, "y2", 0);
    // The comparison is exact, so a very short line still gets an outline.
    if (x1 == x2 && y1 == y2) return {};
    std::string out = "M";
    append_outline_point(out, x1, y1);
    out += 'L';
    append_outline_point(out, x2, y2);
    return out;
  }
  return shape_to_path_d(node);
}

}  // namespace svgscene
