/*
 * Turns path text and the basic shapes into one list of segments in absolute coordinates, and
 * writes such a list back as text. The parser folds the shorthand commands into plain lines, quads
 * and cubics, so later code meets fewer segment types. shape_path_data picks the parser or an
 * outline builder by element kind. Writing keeps six significant digits, so a list that is written
 * and read again can differ slightly. No state outlives a call.
 */
#include "scene/core/path_data.h"

#include <cmath>
#include <limits>

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Reading `d`

namespace {

bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }

}  // namespace

// A command adds its segment only after all its numbers are read, so on an error the result holds
// the complete segments before the bad command. The first command need not be a move: "L 5 5"
// draws from (0, 0).
PathData parse_path_data(std::string_view d) {
  PathData pd;
  const std::size_t n = d.size();
  std::size_t pos = 0;
  Point cur{0, 0};
  Point subpath_start{0, 0};
  // Absolute, like the other two points. S and T mirror it, but only after a curve of their own
  // family.
  Point ctrl{0, 0};  // previous control point
  char prev = 0;     // previous command letter as executed (implicit repeats included)

  auto fail = [&](std::size_t at) {
    pd.ok = false;
    pd.error_pos = at;
  };

  while (true) {
    if (pos >= n) return pd;
    skip_comma_wsp(d, pos);
    if (pos >= n) return pd;

    char cmd = d[pos];
    // The exponent letters are not taken as commands and go to the repeat branch.
    if (is_ascii_alpha(cmd) && cmd != 'e' && cmd != 'E') {
      ++pos;
    } else {
      // A number repeats the previous command; a close takes no numbers.
      if (prev == 0 || prev == 'Z' || prev == 'z') {
        fail(pos);
        return pd;
      }
      // More pairs after a move are lines: "M 1 1 2 2" moves to (1, 1) and draws to (2, 2).
      cmd = prev == 'M' ? 'L' : prev == 'm' ? 'l' : prev;
    }
    const bool rel = is_lower(cmd);
    const char up = ascii_upper_char(cmd);

    // Fresh for each command. The longest read, for C, fills six places.
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
    auto read = [&](int count) {
      for (int k = 0; k < count; ++k) {
        if (!read_number(d, pos, v[k])) {
          fail(pos);
          return false;
        }
      }
      return true;
    };
    // A flag is one character and needs no separator after it. In "0110" the two arc flags are 0
    // and 1 and the end's x is 10, where a number reader would take all four digits at once.
    auto read_flag = [&](bool& flag) {
      skip_comma_wsp(d, pos);
      if (pos < n && (d[pos] == '0' || d[pos] == '1')) {
        flag = d[pos] == '1';
        ++pos;
        return true;
      }
      fail(pos);
      return false;
    };
    // Relative points count from the point where the command began, so a case must convert all its
    // points before it moves `cur`. From (10, 10), "c 1 0 2 0 3 0" has x values 11, 12 and 13.
    auto abs_pt = [&](double x, double y) {
      return rel ? Point{cur.x + x, cur.y + y} : Point{x, y};
    };

    switch (up) {
      case 'M': {
        if (!read(2)) return pd;
        const Point p = abs_pt(v[0], v[1]);
        pd.segs.push_back(make_path_seg(SegType::move, p));
        // A later close returns to this point.
        cur = subpath_start = ctrl = p;
        break;
      }
      case 'L': {
        if (!read(2)) return pd;
        const Point p = abs_pt(v[0], v[1]);
        pd.segs.push_back(make_path_seg(SegType::line, p));
        cur = ctrl = p;
        break;
      }
      case 'H': {
        if (!read(1)) return pd;
        const Point p{rel ? cur.x + v[0] : v[0], cur.y};
        pd.segs.push_back(make_path_seg(SegType::line, p));
        cur = ctrl = p;
        break;
      }
      case 'V': {
        if (!read(1)) return pd;
        const Point p{cur.x, rel ? cur.y + v[0] : v[0]};
        pd.segs.push_back(make_path_seg(SegType::line, p));
        cur = ctrl = p;
        break;
      }
      case 'C': {
        if (!read(6)) return pd;
        const Point c1 = abs_pt(v[0], v[1]);
        const Point c2 = abs_pt(v[2], v[3]);
        const Point p = abs_pt(v[4], v[5]);
        pd.segs.push_back(make_path_seg(SegType::cubic, c1, c2, p));
        ctrl = c2;
        cur = p;
        break;
      }
      case 'S': {
        if (!read(4)) return pd;
        // `prev` holds the letter as executed, so repeated S commands mirror too. With the current
        // point at (10, 0) and the last control point at (8, 3), the new one is (12, -3). After
        // anything but a cubic it is the current point itself.
        const bool reflect = prev == 'C' || prev == 'c' || prev == 'S' || prev == 's';
        const Point c1 = reflect ? Point{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        const Point c2 = abs_pt(v[0], v[1]);
        const Point p = abs_pt(v[2], v[3]);
        pd.segs.push_back(make_path_seg(SegType::cubic, c1, c2, p));
        ctrl = c2;
        cur = p;
        break;
      }
      case 'Q': {
        if (!read(4)) return pd;
        const Point c = abs_pt(v[0], v[1]);
        const Point p = abs_pt(v[2], v[3]);
        pd.segs.push_back(make_path_seg(SegType::quad, c, p));
        ctrl = c;
        cur = p;
        break;
      }
      case 'T': {
        if (!read(2)) return pd;
        const bool reflect = prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't';
        const Point c = reflect ? Point{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        const Point p = abs_pt(v[0], v[1]);
        pd.segs.push_back(make_path_seg(SegType::quad, c, p));
        // The derived control point is stored, so a run of T commands mirrors each one from the
        // last.
        ctrl = c;
        cur = p;
        break;
      }
      case 'A': {
        PathSeg s = make_path_seg(SegType::arc);
        if (!read(3)) return pd;
        if (!read_flag(s.large_arc)) return pd;
        if (!read_flag(s.sweep)) return pd;
        // A separate array, because read() fills `v` from its start and would overwrite the radii
        // and rotation, which are still needed.
        double xy[2];
        for (double& c : xy) {
          if (!read_number(d, pos, c)) {
            fail(pos);
            return pd;
          }
        }
        s.rx = v[0];
        s.ry = v[1];
        s.rotation = v[2];
        s.p1 = abs_pt(xy[0], xy[1]);
        pd.segs.push_back(s);
        cur = ctrl = s.p1;
        break;
      }
      case 'Z': {
        pd.segs.push_back(make_path_seg(SegType::close));
        // A relative command after the close counts from the start of the subpath, not from the
        // last point drawn.
        cur = ctrl = subpath_start;
        break;
      }
      default:
        fail(pos);  // just after the unknown letter
        return pd;
    }
    // Stores the implied letter, so a third pair after M repeats L.
    prev = cmd;
  }
}

// Stops quietly at the first coordinate it cannot read. An unpaired last number is dropped: "0,0
// 10" gives one point.
std::vector<Point> parse_points(std::string_view text) {
  std::vector<Point> pts;
  std::size_t pos = 0;
  double x = 0, y = 0;
  while (read_number(text, pos, x) && read_number(text, pos, y)) pts.push_back({x, y});
  return pts;
}

// ---------------------------------------------------------------------------
// Writing `d`

void append_number_g6(std::string& out, double v) {
  // NaN has no form in path text, so it is written as zero.
  if (v == 0 || std::isnan(v)) {
    out += '0';  // covers -0 as well
    return;
  }
  // Infinity becomes the largest finite double, whose six-digit text rounds down and so still
  // reads back as finite.
  if (std::isinf(v)) v = v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  // Significant digits, not decimals: 1234.5678 gives "1234.57" and 1234567 gives "1.23457e+06".
  out += general_text(v, 6);
}

void append_command(std::string& out, char letter, std::span<const double> numbers) {
  // The separator goes before the letter, so commands can be added to existing text and the result
  // has no blank at either end.
  if (!out.empty()) out += ' ';
  out += letter;
  for (double v : numbers) {
    out += ' ';
    append_number_g6(out, v);
  }
}

void append_command(std::string& out, char letter, std::initializer_list<double> numbers) {
  // The span only views the list's array, which lives until the call returns.
  append_command(out, letter, std::span<const double>(numbers.begin(), numbers.size()));
}

std::string path_data_to_string(const PathData& pd) {
  std::string out;
  // A rough guess at the length, which only saves reallocations.
  out.reserve(pd.segs.size() * 16);
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move: append_command(out, 'M', {s.p1.x, s.p1.y}); break;
      case SegType::line: append_command(out, 'L', {s.p1.x, s.p1.y}); break;
      case SegType::quad: append_command(out, 'Q', {s.p1.x, s.p1.y, s.p2.x, s.p2.y}); break;
      case SegType::cubic:
        append_command(out, 'C', {s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y});
        break;
      case SegType::arc:
        // The flags pass as numbers and come out as "1" or "0", the two characters the parser
        // accepts.
        append_command(out, 'A',
                       {s.rx, s.ry, s.rotation, s.large_arc ? 1.0 : 0.0, s.sweep ? 1.0 : 0.0, s.p1.x,
                        s.p1.y});
        break;
      case SegType::close: append_command(out, 'Z', {}); break;
      default: break;  // unknown types are skipped
    }
  }
  return out;
}

Point segment_end(const PathSeg& seg) {
  switch (seg.type) {
    case SegType::move:
    case SegType::line:
    case SegType::arc: return seg.p1;
    case SegType::quad: return seg.p2;
    case SegType::cubic: return seg.p3;
    // A close has no end point of its own. It ends at the start of its subpath, which a single
    // segment cannot tell, so callers must track that themselves.
    default: return {0, 0};
  }
}

// ---------------------------------------------------------------------------
// Shape outlines

PathData rect_path(double x, double y, double w, double h, double rx, double ry) {
  PathData pd;
  if (w <= 0 || h <= 0) return pd;
  // A negative radius means none was given, and it takes the other's value.
  const bool has_rx = rx > 0, has_ry = ry > 0;
  if (!has_rx && !has_ry) {
    rx = ry = 0;
  } else if (!has_rx) {
    rx = ry;
  } else if (!has_ry) {
    ry = rx;
  }
  // Comes after the copying, so a copied radius is limited too. With w 20, h 6, rx 5 and ry -1, ry
  // becomes 5 and then 3.
  if (rx > w / 2) rx = w / 2;
  if (ry > h / 2) ry = h / 2;

  auto push = [&](SegType t, double px, double py) { pd.segs.push_back(make_path_seg(t, {px, py})); };
  // Takes the point where the arc ends; it starts where the segment before it ended.
  auto corner = [&](double px, double py) {
    PathSeg s = make_path_seg(SegType::arc, {px, py});
    s.rx = rx;
    s.ry = ry;
    s.sweep = true;
    pd.segs.push_back(s);
  };
  if (rx == 0 || ry == 0) {
    push(SegType::move, x, y);
    push(SegType::line, x + w, y);
    push(SegType::line, x + w, y + h);
    push(SegType::line, x, y + h);
  } else {
    // Starts right of the top left corner and goes clockwise with y pointing down, which is why
    // the corners set `sweep`. At full radii some edges have no length but are still added, so a
    // rounded outline always has ten segments.
    push(SegType::move, x + rx, y);
    push(SegType::line, x + w - rx, y);
    corner(x + w, y + ry);
    push(SegType::line, x + w, y + h - ry);
    corner(x + w - rx, y + h);
    push(SegType::line, x + rx, y + h);
    corner(x, y + h - ry);
    push(SegType::line, x, y + ry);
    corner(x + rx, y);
  }
  pd.segs.push_back(make_path_seg(SegType::close));
  return pd;
}

PathData ellipse_path(double cx, double cy, double rx, double ry) {
  PathData pd;
  if (rx <= 0 || ry <= 0) return pd;
  pd.segs.push_back(make_path_seg(SegType::move, {cx + rx, cy}));
  // Two half turns, since an arc that ends where it starts draws nothing. The first runs to the
  // left end, the second back to the right, both in the same direction.
  for (double x : {cx - rx, cx + rx}) {
    PathSeg s = make_path_seg(SegType::arc, {x, cy});
    s.rx = rx;
    s.ry = ry;
    s.sweep = true;
    pd.segs.push_back(s);
  }
  pd.segs.push_back(make_path_seg(SegType::close));
  return pd;
}

PathData circle_path(double cx, double cy, double r) { return ellipse_path(cx, cy, r, r); }

PathData line_path(double x1, double y1, double x2, double y2) {
  PathData pd;
  pd.segs.push_back(make_path_seg(SegType::move, {x1, y1}));
  pd.segs.push_back(make_path_seg(SegType::line, {x2, y2}));
  return pd;
}

PathData poly_path(const std::vector<Point>& points, bool closed) {
  PathData pd;
  // Without this, front() on an empty list would be undefined. One point gives a lone move,
  // followed by a close when `closed` is set.
  if (points.empty()) return pd;
  pd.segs.reserve(points.size() + 1);
  pd.segs.push_back(make_path_seg(SegType::move, points.front()));
  for (std::size_t i = 1; i < points.size(); ++i) pd.segs.push_back(make_path_seg(SegType::line, points[i]));
  if (closed) pd.segs.push_back(make_path_seg(SegType::close));
  return pd;
}

// Other kinds and shapes without a size both give an empty list, so callers cannot tell them
// apart. For a path, the parser's error state comes back with the segments.
PathData shape_path_data(const Node& node) {
  if (!node.is_element()) return {};
  auto num = [&](std::string_view name, double fallback) { return attr_number(node, name, fallback); };
  switch (node.tag) {
    case ElementKind::path:
      return parse_path_data(get_attr(node, "d"));
    case ElementKind::rect:
      // The fallback -1 lets rect_path see that a radius is absent and use the other one.
      return rect_path(num("x", 0), num("y", 0), num("width", 0), num("height", 0), num("rx", -1),
                       num("ry", -1));
    case ElementKind::circle: {
      const double r = num("r", 0);
      return ellipse_path(num("cx", 0), num("cy", 0), r, r);
    }
    case ElementKind::ellipse:
      return ellipse_path(num("cx", 0), num("cy", 0), num("rx", 0), num("ry", 0));
    case ElementKind::line:
      return line_path(num("x1", 0), num("y1", 0), num("x2", 0), num("y2", 0));
    case ElementKind::polyline:
      return poly_path(parse_points(get_attr(node, "points")), false);
    case ElementKind::polygon:
      return poly_path(parse_points(get_attr(node, "points")), true);
    case ElementKind::image:
      // An image's outline is its plain box: both radii are passed as absent, so the corners stay
      // square.
      return rect_path(num("x", 0), num("y", 0), num("width", 0), num("height", 0), -1, -1);
    default:
      return {};
  }
}

}  // namespace svgscene
