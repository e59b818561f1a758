// SVG 2 mesh gradients: reading meshgradient / meshrow / meshpatch / stop into
// a grid of bicubic tensor patches over the painted element's box, the Coons
// patches for patch drawing, a software rasteriser and PNG preview images.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "gfx/codec.h"
#include "scene/core/geometry.h"
#include "scene/render/computed_style.h"
#include "scene/render/image_loading.h"
#include "scene/render/mesh_gradient.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// ---------------------------------------------------------------------------
// Reading

std::vector<const Node*> element_children_named(const Node& node, std::string_view name) {
  // Looks at direct children only and keeps document order, which build_mesh relies on for row,
  // patch and edge positions. The pointers refer into node.children, so they last only while that
  // list is unchanged.
  std::vector<const Node*> out;
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == name) out.push_back(&c);
  return out;
}

// A whole token as a number; false for anything else (the mesh is then
// rejected, like any other malformed edge).
bool token_number(std::string_view tok, double& out) {
  std::size_t used = 0;
  auto v = leading_number(tok, &used);
  if (!v || used != tok.size() || !std::isfinite(*v)) return false;
  out = *v;
  return true;
}

// Edge path: command letter and the numbers paired into points.
struct EdgeSpec {
  // These defaults describe text without a command letter, which is read as a relative line.
  bool cubic = false;
  bool relative = true;
  std::vector<Point> pts;
  bool ok = true;
};

// Reads the path attribute of one stop. A missing or blank path still gives ok with no points;
// build_mesh then decides whether the edge needed any.
EdgeSpec read_edge(const Node* stop) {
  EdgeSpec e;
  const SmallString* path = nullptr;
  const Attr* a = find_attr(*stop, "path");
  if (a) path = &a->value;
  std::string_view text = path ? std::string_view(*path) : std::string_view();
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size()) {
    const char c = text[i];
    // A different first letter is not consumed, so it reaches token_number below and makes the
    // edge fail.
    if (c == 'c' || c == 'C' || c == 'l' || c == 'L') {
      e.cubic = (c == 'c' || c == 'C');
      e.relative = (c == 'c' || c == 'l');
      ++i;
    }
  }
  std::vector<double> nums;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || is_blank(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == ',' || is_blank(text[j]))) ++j;
    if (j > i) {
      double v = 0;
      if (!token_number(text.substr(i, j - i), v)) {
        e.ok = false;
        return e;
      }
      nums.push_back(v);
    }
    i = j;
  }
  // An unpaired last number is dropped.
  for (std::size_t k = 0; k + 1 < nums.size(); k += 2) e.pts.push_back({nums[k], nums[k + 1]});
  return e;
}

// The sum has no overflow check, so keep runs short; the callers pass one or two digits. `out` is
// written only on success.
bool parse_hex_run(std::string_view s, int& out) {
  int v = 0;
  for (char ch : s) {
    const int d = xdigit_value(ch);
    if (d < 0) return false;
    v = v * 16 + d;
  }
  out = v;
  return true;
}

// The colour forms a mesh stop accepts: #rgb, #rrggbb and rgb(...) / rgba(...)
// read as three runs of digits. Named colours and everything else: nothing.
bool parse_mesh_stop_color(std::string_view raw, double rgb[3]) {
  // On failure rgb may already hold some channels, so callers must use it only when the result is
  // true.
  const std::string t = trim_whitespace(raw);
  if (!t.empty() && t[0] == '#') {
    std::string_view h = std::string_view(t).substr(1);
    if (h.size() == 3) {
      for (int k = 0; k < 3; ++k) {
        int v = 0;
        if (!parse_hex_run(h.substr(k, 1), v)) return false;
        // Multiplying by 17 doubles the digit: "a" is 10 and becomes 170, the same as "aa".
        rgb[k] = v * 17;
      }
      return true;
    }
    if (h.size() == 6) {
      for (int k = 0; k < 3; ++k) {
        int v = 0;
        if (!parse_hex_run(h.substr(2 * k, 2), v)) return false;
        rgb[k] = v;
      }
      return true;
    }
    return false;
  }
  const std::string lower = ascii_lower(t);
  // The prefix test lets both rgb( and rgba( through. A fourth component is not read, since alpha
  // comes from stop-opacity.
  if (lower.rfind("rgb", 0) != 0) return false;
  const std::size_t open = lower.find('(', 3);
  if (open == std::string::npos) return false;
  std::size_t i = open + 1;
  for (int k = 0; k < 3; ++k) {
    while (i < lower.size() && !(lower[i] >= '0' && lower[i] <= '9')) {
      // A closing bracket before the third channel means too few numbers.
      if (lower[i] == ')') return false;
      ++i;
    }
    if (i >= lower.size()) return false;
    // The sum is a double, so a long run of digits cannot overflow an integer before it is capped
    // at 255.
    double v = 0;
    while (i < lower.size() && lower[i] >= '0' && lower[i] <= '9') {
      v = v * 10 + (lower[i] - '0');
      ++i;
    }
    rgb[k] = std::min(v, 255.0);
  }
  return true;
}

// stop-color / stop-opacity: an inline style declaration wins over the attribute.
std::string stop_property(const Node& stop, std::string_view name) {
  // Absent and empty declarations both come back as an empty string; has_stop_property tells them
  // apart.
  const StyleMap map = parse_style(get_attr(stop, "style"));
  const std::optional<std::string_view> v = style_value(map, stop, name);
  return v ? std::string(*v) : std::string();
}

bool has_stop_property(const Node& stop, std::string_view name) {
  const StyleMap map = parse_style(get_attr(stop, "style"));
  return style_value(map, stop, name).has_value();
}

double mesh_stop_alpha(const Node& stop) {
  if (!has_stop_property(stop, "stop-opacity")) return 255.0;
  const std::string t = trim_whitespace(stop_property(stop, "stop-opacity"));
  if (t.empty() || ascii_lower(t) == "inherit") return 255.0;
  const double o = std::clamp(leading_number(t).value_or(1.0), 0.0, 1.0);
  return std::floor(o * 255.0 + 0.5);
}

Point lerp3(Point s, Point e, double t) { return {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t}; }

// Row-major view of a MeshGrid that it does not own. Each patch spans 3 steps of the point grid
// and 1 step of the colour grid, and neighbours share their border cells. With 2 columns a point
// row has 7 entries, so at(3, 0) is entry 21.
struct GridRef {
  MeshGrid& g;
  int ncols() const { return 3 * g.cols + 1; }
  Point& at(int r, int c) { return g.points[static_cast<std::size_t>(r) * ncols() + c]; }
  std::array<double, 4>& color(int r, int c) { return g.colors[static_cast<std::size_t>(r) * (g.cols + 1) + c]; }
};

// Grid cells (row, column offsets from the patch's top-left point) of an
// edge's start, first control, second control and end, per edge number.
constexpr int kEdgeCells[4][4][2] = {
    {{0, 0}, {0, 1}, {0, 2}, {0, 3}},  // top
    {{0, 3}, {1, 3}, {2, 3}, {3, 3}},  // right
    {{3, 3}, {3, 2}, {3, 1}, {3, 0}},  // bottom
    {{3, 0}, {2, 0}, {1, 0}, {0, 0}},  // left
};
// Row and column offsets in the colour grid of the corner where each edge starts, in the same edge
// order as kEdgeCells.
constexpr int kEdgeCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

}  // namespace

// ---------------------------------------------------------------------------
// build_mesh

bool build_mesh(const Node& meshgradient, const Rect& box, MeshGrid& grid) {
  // The grid is reset first, and again on a bad edge, so a false result never leaves half-read
  // points behind. On success the points are relative to the box's top-left corner, whichever
  // units the gradient uses.
  grid = MeshGrid{};
  // Written as a negated test so that NaN bounds are rejected along with empty boxes.
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return false;
  const auto rows = element_children_named(meshgradient, "meshrow");
  if (rows.empty()) return false;
  const auto first_patches = element_children_named(*rows.front(), "meshpatch");
  if (first_patches.empty()) return false;
  const int R = static_cast<int>(rows.size());
  // The first row fixes the column count. Surplus patches in later rows are ignored, because the
  // arrays are sized from this number.
  const int C = static_cast<int>(first_patches.size());
  grid.rows = R;
  grid.cols = C;
  grid.points.assign(static_cast<std::size_t>(3 * R + 1) * (3 * C + 1), Point{});
  grid.colors.assign(static_cast<std::size_t>(R + 1) * (C + 1), std::array<double, 4>{0, 0, 0, 0});
  GridRef G{grid};
  // This is the only point given directly. The edges are chained from it, each starting at a point
  // placed earlier, so rows, patches and stops must be read in order.
  G.at(0, 0) = {attr_number(meshgradient, "x", 0), attr_number(meshgradient, "y", 0)};
  if (!std::isfinite(G.at(0, 0).x) || !std::isfinite(G.at(0, 0).y)) G.at(0, 0) = {};

  for (int l = 0; l < R; ++l) {
    const auto patches = element_children_named(*rows[l], "meshpatch");
    const int n = std::min(static_cast<int>(patches.size()), C);
    for (int o = 0; o < n; ++o) {
      const auto stops = element_children_named(*patches[o], "stop");
      const int r0 = 3 * l, c0 = 3 * o;
      for (int s = 0; s < static_cast<int>(stops.size()); ++s) {
        // Below the first row, the top edge already belongs to the patch above, so the first stop
        // there describes edge 1, the right side.
        const int k = l == 0 ? s : s + 1;
        // Stops beyond the fourth edge are folded onto the left edge, which keeps the table index
        // in range.
        const int ek = std::min(k, 3);
        // The left edge ends at the patch's top-left corner, and the bottom edge of any patch but
        // a row's first ends at its left neighbour's corner. Those points are already placed and
        // must not be moved.
        const bool end_shared = ek == 3 || (ek == 2 && o > 0);
        EdgeSpec e = read_edge(stops[s]);
        if (!e.ok) {
          grid = MeshGrid{};
          return false;
        }
        const auto& cells = kEdgeCells[ek];
        Point& S = G.at(r0 + cells[0][0], c0 + cells[0][1]);
        Point& C1 = G.at(r0 + cells[1][0], c0 + cells[1][1]);
        Point& C2 = G.at(r0 + cells[2][0], c0 + cells[2][1]);
        Point& E = G.at(r0 + cells[3][0], c0 + cells[3][1]);
        // Relative points are all measured from the edge's start S, not from the point before
        // them.
        auto place = [&](Point p) { return e.relative ? Point{S.x + p.x, S.y + p.y} : p; };
        // A shared end needs no coordinates, so a cubic needs 2 points instead of 3 and a line
        // needs none instead of 1.
        const std::size_t need = e.cubic ? (end_shared ? 2 : 3) : (end_shared ? 0 : 1);
        if (e.pts.size() < need) {
          grid = MeshGrid{};
          return false;
        }
        if (e.cubic) {
          C1 = place(e.pts[0]);
          C2 = place(e.pts[1]);
          if (!end_shared) E = place(e.pts[2]);
        } else {
          if (!end_shared) E = place(e.pts[0]);
          const Point s0 = S, e0 = E;
          // Control points at the thirds make the cubic a straight line: from (0, 0) to (9, 3)
          // they are (3, 1) and (6, 2).
          C1 = lerp3(s0, e0, 1.0 / 3.0);
          C2 = lerp3(s0, e0, 2.0 / 3.0);
        }
        // Colour of the corner where the edge starts; the first stop of every
        // patch but the mesh's first names a corner already coloured.
        if (k < 4 && !(s == 0 && (l > 0 || o > 0))) {
          double rgb[3];
          // An unreadable colour leaves the corner as it was, at first zero in all four channels,
          // and its opacity is not applied either.
          if (parse_mesh_stop_color(stop_property(*stops[s], "stop-color"), rgb)) {
            auto& col = G.color(l + kEdgeCorner[k][0], o + kEdgeCorner[k][1]);
            col = {rgb[0], rgb[1], rgb[2], mesh_stop_alpha(*stops[s])};
          }
        }
      }
      // Tensor points by the Coons rule.
      auto P = [&](int a, int b) -> Point& { return G.at(r0 + a, c0 + b); };
      // Weighted sum divided by 9. The weights of each call below add up to 9, so shifting the
      // whole border shifts the inner point equally.
      auto comb = [](std::initializer_list<std::pair<double, Point>> terms) {
        Point r;
        for (const auto& [w, p] : terms) {
          r.x += w * p.x;
          r.y += w * p.y;
        }
        return Point{r.x / 9.0, r.y / 9.0};
      };
      const Point P00 = P(0, 0), P01 = P(0, 1), P02 = P(0, 2), P03 = P(0, 3);
      const Point P10 = P(1, 0), P13 = P(1, 3), P20 = P(2, 0), P23 = P(2, 3);
      const Point P30 = P(3, 0), P31 = P(3, 1), P32 = P(3, 2), P33 = P(3, 3);
      // For a flat 3 by 3 square the x terms are 6 - 6 + 3 + 9 - 3 = 9, which puts this point at x
      // = 1, as an even grid would. The next three lines are the same rule seen from the other
      // corners.
      P(1, 1) = comb({{-4, P00}, {6, P01}, {6, P10}, {-2, P03}, {-2, P30}, {3, P31}, {3, P13}, {-1, P33}});
      P(1, 2) = comb({{-4, P03}, {6, P02}, {6, P13}, {-2, P00}, {-2, P33}, {3, P32}, {3, P10}, {-1, P30}});
      P(2, 1) = comb({{-4, P30}, {6, P31}, {6, P20}, {-2, P33}, {-2, P00}, {3, P01}, {3, P23}, {-1, P03}});
      P(2, 2) = comb({{-4, P33}, {6, P32}, {6, P23}, {-2, P30}, {-2, P03}, {3, P02}, {3, P20}, {-1, P00}});
    }
  }
  grid.valid = true;

  const double bw = box.xmax - box.xmin, bh = box.ymax - box.ymin;
  const std::string units = trim_whitespace(get_attr(meshgradient, "gradientUnits"));
  const bool bbox_units = units == "objectBoundingBox";
  if (bbox_units) {
    // Fractions of the box are only scaled. Its offset is left out because the result is relative
    // to the box.
    for (Point& p : grid.points) p = {p.x * bw, p.y * bh};
  } else {
    // Only patch corners are measured, so control points may still reach outside the box after
    // fitting.
    Rect corners;
    for (int r = 0; r <= 3 * R; r += 3)
      for (int c = 0; c <= 3 * C; c += 3) corners.add_point(G.at(r, c));
    const double cw = corners.xmax - corners.xmin, ch = corners.ymax - corners.ymin;
    // A mesh with no width or height is left unscaled, which avoids a division by zero.
    if (cw > 0 && ch > 0) {
      // The corners' bounds are stretched onto the box. If they run from x = 10 to 30 and the box
      // from 100 to 200, sx is 5 and x = 20 lands at 150.
      const double sx = bw / cw, sy = bh / ch;
      const bool coincide = std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9 &&
                            std::abs(corners.xmin - box.xmin) < 1e-9 && std::abs(corners.ymin - box.ymin) < 1e-9;
      // Skipping a fit that would change nothing avoids adding rounding error to the points.
      if (!coincide)
        for (Point& p : grid.points) p = {(p.x - corners.xmin) * sx + box.xmin, (p.y - corners.ymin) * sy + box.ymin};
    }
  }
  const auto& gt = get_attr(meshgradient, "gradientTransform");
  if (!trim_whitespace(gt).empty()) {
    // The transform runs after the fit, so the fit cannot cancel it. It acts on box-relative
    // points for objectBoundingBox and on user-space points otherwise, hence the shift below comes
    // last.
    const Mat3 m = parse_transform(gt);
    for (Point& p : grid.points) p = map_point(m, p);
  }
  if (!bbox_units)
    for (Point& p : grid.points) p = {p.x - box.xmin, p.y - box.ymin};
  return true;
}

// Appends to `out` and keeps what it already holds; nothing is added when the mesh cannot be
// built.
bool mesh_patches(const Node& meshgradient, const Rect& box, std::vector<MeshPatch>& out) {
  MeshGrid grid;
  if (!build_mesh(meshgradient, box, grid)) return false;
  const int prow = 3 * grid.rows + 1, pcol = 3 * grid.cols + 1;
  if (prow < 4 || pcol < 4) return false;
  // build_mesh returns box-relative points, and the patches are wanted in user space.
  for (Point& p : grid.points) p = {p.x + box.xmin, p.y + box.ymin};
  GridRef G{grid};
  const int ni = std::max(1, (prow - 1) / 3), nj = std::max(1, (pcol - 1) / 3);
  const std::size_t before = out.size();
  for (int i = 0; i < ni; ++i)
    for (int j = 0; j < nj; ++j) {
      auto P = [&](int a, int b) { return G.at(3 * i + a, 3 * j + b); };
      MeshPatch patch;
      // The 12 border points run clockwise from the top-left corner. The inner tensor points are
      // left out, since a Coons patch is defined by its border.
      patch.points = {P(0, 0), P(0, 1), P(0, 2), P(0, 3), P(1, 3), P(2, 3),
                      P(3, 3), P(3, 2), P(3, 1), P(3, 0), P(2, 0), P(1, 0)};
      // Colours follow the same clockwise order, unlike fill_patch, which takes the bottom-left
      // corner before the bottom-right.
      patch.colors = {G.color(i, j), G.color(i, j + 1), G.color(i + 1, j + 1), G.color(i + 1, j)};
      out.push_back(patch);
    }
  return out.size() > before;
}

// ---------------------------------------------------------------------------
// Software rasteriser

namespace {

using Color4 = std::array<double, 4>;

Color4 mix(const Color4& a, const Color4& b) {
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
}

double dist2(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Curves and patches far outside the buffer are not subdivided further, and
// no chain of halvings goes deeper than this: a hostile transform cannot turn
// a small image into unbounded work.
constexpr int kMaxMeshSplitDepth = 40;

// Borrows the pixel buffer, which must hold w * h * 4 bytes in row order, four per pixel.
struct Raster {
  std::vector<std::uint8_t>& px;
  int w, h;
};

// True when every point lies outside the same side of the buffer (then no
// point of the hull rounds into it).
bool outside(const Raster& r, const Point* pts, int n) {
  // A cubic stays inside the hull of its control points, so testing those is enough. The test is
  // deliberately loose: with a width of 10, x = 10.2 passes here and is dropped by plot_curve's
  // exact check. NaN coordinates never count as outside.
  bool left = true, right = true, top = true, bottom = true;
  for (int i = 0; i < n; ++i) {
    left = left && pts[i].x < -0.5;
    right = right && pts[i].x >= r.w + 0.5;
    top = top && pts[i].y < -0.5;
    bottom = bottom && pts[i].y >= r.h + 0.5;
  }
  return left || right || top || bottom;
}

std::uint8_t channel(double v) {
  double r = std::floor(v + 0.5);
  // The negated comparison also turns NaN into 0, so the cast below stays within range.
  if (!(r >= 0)) r = 0;
  if (r > 255) r = 255;
  return static_cast<std::uint8_t>(r);
}

void split_cubic(const Point q[4], Point a[4], Point b[4]) {
  const Point ab = point_mid(q[0], q[1]), bc = point_mid(q[1], q[2]), cd = point_mid(q[2], q[3]);
  const Point abc = point_mid(ab, bc), bcd = point_mid(bc, cd), m = point_mid(abc, bcd);
  a[0] = q[0]; a[1] = ab; a[2] = abc; a[3] = m;
  b[0] = m; b[1] = bcd; b[2] = cd; b[3] = q[3];
}

// Halves the curve until each piece is tiny, then colours the one pixel at the piece's start.
// Colour b therefore acts only through the midpoint mixes.
void plot_curve(Raster& r, const Point q[4], const Color4& a, const Color4& b, int depth) {
  if (outside(r, q, 4)) return;
  const double d = 18.0 * std::max({dist2(q[0], q[1]), dist2(q[2], q[3]), dist2(q[0], q[2]) / 4,
                                    dist2(q[1], q[3]) / 4});
  // The limit of 2 means at most 1/3 pixel between end and control points and 2/3 between
  // alternate ones, so a finished piece spans no more than about a pixel. A straight 6-pixel line
  // with evenly spaced controls goes 72, 18, 4.5, 1.125: three halvings, eight pieces.
  if (d > 2 && depth < kMaxMeshSplitDepth) {
    Point h1[4], h2[4];
    split_cubic(q, h1, h2);
    const Color4 m = mix(a, b);
    plot_curve(r, h1, a, m, depth + 1);
    plot_curve(r, h2, m, b, depth + 1);
    return;
  }
  if (!std::isfinite(q[0].x) || !std::isfinite(q[0].y)) return;
  const double fx = std::floor(q[0].x + 0.5), fy = std::floor(q[0].y + 0.5);
  // The range is checked while the values are still doubles, because converting a negative or
  // oversized one to an index is undefined.
  if (fx < 0 || fy < 0 || fx >= r.w || fy >= r.h) return;
  const std::size_t at = 4 * (static_cast<std::size_t>(fx) + static_cast<std::size_t>(r.w) * static_cast<std::size_t>(fy));
  // Pixels are overwritten, not blended, so where pieces or patches overlap the last one drawn
  // wins.
  r.px[at] = channel(a[0]);
  r.px[at + 1] = channel(a[1]);
  r.px[at + 2] = channel(a[2]);
  r.px[at + 3] = channel(a[3]);
}

// Splits the patch into upper and lower halves until its four columns are short, then draws each
// thin strip as the single curve along its top row. The colours are top-left, top-right,
// bottom-left and bottom-right.
void fill_patch(Raster& r, const Point P[4][4], const Color4& c0, const Color4& c1, const Color4& c2,
                const Color4& c3, int depth) {
  if (outside(r, &P[0][0], 16)) return;
  double d = 0;
  for (int c = 0; c < 4; ++c)
    d = std::max({d, dist2(P[0][c], P[1][c]), dist2(P[2][c], P[3][c]), dist2(P[0][c], P[2][c]) / 4,
                  dist2(P[1][c], P[3][c]) / 4});
  d *= 18.0;
  // The negated test ends the recursion on NaN as well as on a short strip.
  if (!(d > 2) || depth >= kMaxMeshSplitDepth) {
    plot_curve(r, P[0], c0, c1, 0);
    return;
  }
  Point up[4][4], lo[4][4];
  for (int c = 0; c < 4; ++c) {
    // Each column of control points is a cubic of its own, so splitting all four yields the
    // control points of the two half patches.
    const Point col[4] = {P[0][c], P[1][c], P[2][c], P[3][c]};
    Point a[4], b[4];
    split_cubic(col, a, b);
    for (int k = 0; k < 4; ++k) {
      up[k][c] = a[k];
      lo[k][c] = b[k];
    }
  }
  // Both halves take the same mixed colours at the cut, which keeps the shading continuous across
  // it.
  const Color4 l = mix(c0, c2), rr = mix(c1, c3);
  fill_patch(r, up, c0, c1, l, rr, depth + 1);
  fill_patch(r, lo, l, rr, c2, c3, depth + 1);
}

}  // namespace

// Draws one patch into a buffer the caller has already sized to width * height * 4 bytes; the size
// is not checked here.
void fill_tensor_patch(std::vector<std::uint8_t>& rgba, int width, int height, const Point P[4][4],
                       const std::array<double, 4>& c0, const std::array<double, 4>& c1,
                       const std::array<double, 4>& c2, const std::array<double, 4>& c3) {
  Raster r{rgba, width, height};
  fill_patch(r, P, c0, c1, c2, c3, 0);
}

void plot_mesh_curve(std::vector<std::uint8_t>& rgba, int width, int height, const Point Q[4],
                     const std::array<double, 4>& a, const std::array<double, 4>& b) {
  Raster r{rgba, width, height};
  plot_curve(r, Q, a, b, 0);
}

// The output arguments are set only at the end, so they keep their old values on failure.
bool rasterize_mesh(const Node& meshgradient, const Rect& box, std::vector<std::uint8_t>& rgba, int& width,
                    int& height) {
  MeshGrid grid;
  if (!build_mesh(meshgradient, box, grid)) return false;
  // Sizes round up and are at least 1: a box 10.2 units wide gets 11 pixels.
  const double wd = std::max(1.0, std::ceil(box.xmax - box.xmin));
  const double hd = std::max(1.0, std::ceil(box.ymax - box.ymin));
  // One pixel per user unit: a huge box must not allocate without bound.
  if (!(wd <= gfx::kMaxImageDimension && hd <= gfx::kMaxImageDimension)) return false;
  // The conversion to int comes after the limit check, which has already turned away NaN and
  // oversized values.
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  if (!gfx::CheckRasterSize(w, h).empty()) return false;
  // Starting from zero leaves pixels that no patch reaches fully transparent.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(w) * h * 4, 0);
  const int prow = 3 * grid.rows + 1, pcol = 3 * grid.cols + 1;
  if (prow > 3 && pcol > 3) {
    GridRef G{grid};
    Raster r{buf, w, h};
    const int ni = (prow - 1) / 3, nj = std::max(1, (pcol - 1) / 3);
    for (int i = 0; i < ni; ++i)
      for (int j = 0; j < nj; ++j) {
        Point P[4][4];
        // Grid points serve as pixel positions unchanged, since build_mesh made them relative to
        // the box and one unit is one pixel.
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) P[a][b] = G.at(3 * i + a, 3 * j + b);
        fill_patch(r, P, G.color(i, j), G.color(i, j + 1), G.color(i + 1, j), G.color(i + 1, j + 1), 0);
      }
  }
  rgba = std::move(buf);
  width = w;
  height = h;
  return true;
}

MeshImage mesh_image(const Node& meshgradient, const Rect& box) {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  if (!rasterize_mesh(meshgradient, box, px, w, h)) return {};
  MeshImage out;
  out.image = gfx::Image::MakeFromRGBA(w, h, px.data(), static_cast<std::size_t>(w) * 4, false);
  // Width and height are filled in only once an image exists, so a failed result is a default
  // MeshImage.
  if (!out.image) return {};
  out.width = w;
  out.height = h;
  return out;
}

// Encodes the same raster that mesh_image uses. An empty string means that the mesh could not be
// drawn or the PNG could not be encoded.
std::string mesh_preview_data_uri(const Node& meshgradient, const Rect& box) {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  if (!rasterize_mesh(meshgradient, box, px, w, h)) return {};
  auto png = gfx::EncodePngRGBA(w, h, px.data(), static_cast<std::size_t>(w) * 4, 6);
  if (!png || png.value().empty()) return {};
  return "data:image/png;base64," + encode_base64(png.value());
}

}  // namespace svgscene
