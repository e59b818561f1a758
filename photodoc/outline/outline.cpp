/*
 * Turns selections into outlines and paths into masks. Tracing walks the borders of the selected
 * pixels into closed polygons, which become either a path object or SVG path text, optionally
 * simplified on the way. A selection without mask pixels counts as its full rectangle and skips
 * the tracing. In the other direction, path text is parsed, drawn on a raster surface and read
 * back as an 8-bit plane.
 */
#include "photodoc/outline/outline.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "gfx/surface.h"
#include "photodoc/perf_log.h"
#include "scene/core/gfx_bridge.h"
#include "scene/core/path_data.h"

namespace photodoc {
namespace {

// The casts to unsigned give negative coordinates a defined value. Different points may share a
// hash; the map's equality test tells them apart.
struct PointHash {
  std::size_t operator()(const OutlinePoint& p) const {
    const std::uint64_t x = static_cast<std::uint32_t>(p.x), y = static_cast<std::uint32_t>(p.y);
    return static_cast<std::size_t>((x * 73856093ull) ^ (y * 19349663ull));
  }
};

void append_int(std::string& out, std::int64_t v) { out += std::to_string(v); }

bool has_mask_pixels(const Selection& s) { return s.mask && s.mask->has_data(); }

// The exact form uses H and V, the other M and L. For left 2, top 3, right 10, bottom 8 they give
// "M2 3H10V8H2Z" and "M2 3L10 3L10 8L2 8Z".
void append_rect_contour(std::string& out, const IRect& r, bool exact) {
  if (exact) {
    out += 'M';
    append_int(out, r.left);
    out += ' ';
    append_int(out, r.top);
    out += 'H';
    append_int(out, r.right);
    out += 'V';
    append_int(out, r.bottom);
    out += 'H';
    append_int(out, r.left);
    out += 'Z';
    return;
  }
  const std::int32_t xs[4] = {r.left, r.right, r.right, r.left}, ys[4] = {r.top, r.top, r.bottom, r.bottom};
  for (int i = 0; i < 4; ++i) {
    out += i == 0 ? 'M' : 'L';
    append_int(out, xs[i]);
    out += ' ';
    append_int(out, ys[i]);
  }
  out += 'Z';
}

// Shared by the exact and the simplified text. Coordinates are in canvas units because the tracer
// adds the origin of the rectangle. An empty rectangle gives an empty string.
std::string outline_data(const Selection& selection, double tolerance, bool simplify) {
  const IRect& r = selection.rect;
  if (r.empty()) return {};
  std::string out;
  if (!has_mask_pixels(selection)) {
    append_rect_contour(out, r, !simplify);
    return out;
  }
  for (const OutlinePolygon& poly : trace_mask_outline(*selection.mask, r.left, r.top)) {
    if (poly.size() < 3) continue;
    // One flag per corner: all set when nothing is to be simplified, otherwise only the two ends,
    // and simplify_polyline sets those that matter between them.
    std::vector<bool> kept(poly.size(), !simplify || tolerance <= 0);
    kept.front() = kept.back() = true;
    if (simplify && tolerance > 0) simplify_polyline(poly, 0, poly.size() - 1, kept, tolerance);
    std::string text;
    int written = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      if (!kept[i]) continue;
      text += written == 0 ? 'M' : 'L';
      append_int(text, poly[i].x);
      text += ' ';
      append_int(text, poly[i].y);
      ++written;
    }
    // A polygon reduced to one or two points encloses no area, so its text is thrown away.
    if (written > 2) {
      text += 'Z';
      out += text;
    }
  }
  return out;
}

void append_number(std::string& out, double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  // Writes the shortest text that reads back as the same double, with a point as separator in any
  // locale; 64 bytes are ample for it.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// Collects the pixel sides between selected and unselected cells as directed edges, then chains
// them into loops. Outer borders and holes both come out as polygons of their own, in no fixed
// order because the edges sit in a hash map. Points are pixel corners, so a mask of n columns has
// x from 0 to n before the offset.
std::vector<OutlinePolygon> trace_mask_outline(const Plane8& mask, std::int32_t x0, std::int32_t y0) {
  std::vector<OutlinePolygon> result;
  if (!mask.has_data()) return result;
  const std::int32_t rows = mask.rows(), cols = mask.cols();
  auto selected = [&](std::int32_t i, std::int32_t j) { return mask.row(i)[j] >= 128; };
  // Keyed by start point. It must be a multimap, because a corner where two selected pixels touch
  // diagonally starts two edges.
  std::unordered_multimap<OutlinePoint, OutlinePoint, PointHash> edges;
  edges.max_load_factor(1.0f);
  edges.reserve(static_cast<std::size_t>(rows) * 4);
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < cols; ++j) {
      if (!selected(i, j)) continue;
      // The four sides run clockwise on screen, with the selected pixel on the right. A lone pixel
      // at 0, 0 gives (0,0) to (1,0) to (1,1) to (0,1) and back. These directions are what make
      // each edge end where another begins.
      if (i == 0 || !selected(i - 1, j)) edges.emplace(OutlinePoint{j, i}, OutlinePoint{j + 1, i});
      if (j == cols - 1 || !selected(i, j + 1)) edges.emplace(OutlinePoint{j + 1, i}, OutlinePoint{j + 1, i + 1});
      if (i == rows - 1 || !selected(i + 1, j)) edges.emplace(OutlinePoint{j + 1, i + 1}, OutlinePoint{j, i + 1});
      if (j == 0 || !selected(i, j - 1)) edges.emplace(OutlinePoint{j, i + 1}, OutlinePoint{j, i});
    }
  }
  while (!edges.empty()) {
    const OutlinePoint S = edges.begin()->first;
    OutlinePolygon loop{S};
    // P is the point before C; for the first step it is set as if the walk came from the left.
    OutlinePoint C = S, P{S.x - 1, S.y};
    while (!edges.empty()) {
      auto [lo, hi] = edges.equal_range(C);
      if (lo == hi) break;  // cannot happen: every edge end starts another edge
      auto chosen = lo;
      if (std::next(lo) != hi) {
        const std::int64_t ix = C.x - P.x, iy = C.y - P.y;
        for (auto it = lo; it != hi; ++it) {
          const std::int64_t ox = it->second.x - C.x, oy = it->second.y - C.y;
          // With y pointing down, a negative cross product is a left turn. Pixels (0,0) and (1,1)
          // meet at corner (1,1): arriving there from (1,0), the edge to (0,1) gives +1 and the
          // edge to (2,1) gives −1, so the walk goes on around the second pixel and both share one
          // outline.
          if (ix * oy - iy * ox < 0) {
            chosen = it;
            break;
          }
        }
      }
      // The end point is copied before the erase, which destroys the map entry. Erasing uses each
      // edge once and so guarantees that the walk ends.
      const OutlinePoint E = chosen->second;
      edges.erase(chosen);
      if (E == S) break;
      loop.push_back(E);
      P = C;
      C = E;
    }
    if (loop.size() < 3) continue;
    OutlinePolygon corners;
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n; ++k) {
      const OutlinePoint& prev = loop[(k + n - 1) % n];
      const OutlinePoint& next = loop[(k + 1) % n];
      const OutlinePoint& q = loop[k];
      // Drops points in the middle of a straight run, leaving real corners: a bar three pixels
      // wide keeps x 0 and 3 on its top edge, not 1 and 2. The neighbours wrap around, so the
      // arbitrary start point is tested as well.
      if ((prev.x == q.x && next.x == q.x) || (prev.y == q.y && next.y == q.y)) continue;
      corners.push_back({q.x + x0, q.y + y0});
    }
    if (corners.size() >= 3) result.push_back(std::move(corners));
  }
  return result;
}

// The Douglas-Peucker method: find the point farthest from the chord between the range ends, keep
// it if it lies beyond the tolerance, and split there. kept needs one entry per point, and the
// caller marks the ends itself. The explicit stack keeps long outlines from exhausting the call
// stack.
void simplify_polyline(const OutlinePolygon& pts, std::size_t first, std::size_t last, std::vector<bool>& kept,
                       double tolerance) {
  // The recursion on (first, D) becomes a stack of pending ranges; each
  // range then continues with first = D, as the loop form does.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{first, last}};
  while (!ranges.empty()) {
    auto [f, l] = ranges.back();
    ranges.pop_back();
    while (f + 1 < l) {
      const OutlinePoint& A = pts[f];
      const OutlinePoint& B = pts[l];
      const double dx = static_cast<double>(B.x) - A.x, dy = static_cast<double>(B.y) - A.y;
      const double L = std::sqrt(dx * dx + dy * dy);
      double best = -1;
      std::size_t D = f + 1;
      for (std::size_t q = f + 1; q < l; ++q) {
        const double qx = static_cast<double>(pts[q].x) - A.x, qy = static_cast<double>(pts[q].y) - A.y;
        // When both ends coincide there is no chord direction, so the plain distance to A is used
        // instead of the distance to the line.
        const double d = L < 1e-9 ? std::sqrt(qx * qx + qy * qy) : std::fabs(qx * dy - qy * dx) / L;
        if (d > best) {
          best = d;
          D = q;
        }
      }
      // A point exactly at the tolerance is dropped: for (0,0), (5,1), (10,0) the distance is 1,
      // so tolerance 1 removes the middle point and 0.5 keeps it.
      if (!(best > tolerance)) break;
      kept[D] = true;
      // The range (f, D) is finished before (D, l) in the recursive form;
      // the order does not change which points are kept.
      ranges.push_back({D, l});
      l = D;
    }
  }
}

// Builds the unsimplified outline as a path object. An empty rectangle gives an empty path, and
// the timing line is logged in that case too.
gfx::Path selection_outline_path(const Selection& selection) {
  const auto t0 = std::chrono::steady_clock::now();
  gfx::Path path;
  const IRect& r = selection.rect;
  if (!r.empty()) {
    if (has_mask_pixels(selection)) {
      for (const OutlinePolygon& poly : trace_mask_outline(*selection.mask, r.left, r.top)) {
        // Reading poly[0] needs no check, since the tracer returns polygons of at least three
        // corners.
        path.moveTo(poly[0].x, poly[0].y);
        for (std::size_t i = 1; i < poly.size(); ++i) path.lineTo(poly[i].x, poly[i].y);
        path.close();
      }
    } else {
      path.addRect(r.left, r.top, r.right, r.bottom);
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  perf_log("  selection_outline %.1f ms  %d verbs", ms, path.countVerbs());
  return path;
}

// With a tolerance of 0 or less every corner stays.
std::string simplified_outline_path_data(const Selection& selection, double tolerance) {
  return outline_data(selection, tolerance, true);
}

std::string selection_path_data(const Selection& selection) { return outline_data(selection, 0, false); }

std::string path_to_svg_data(const gfx::Path& path) {
  std::string out;
  gfx::Path::Iter it(path);
  gfx::Point pts[4];
  for (gfx::PathVerb v; (v = it.next(pts)) != gfx::PathVerb::done;) {
    switch (v) {
      case gfx::PathVerb::move:
        out += 'M';
        append_number(out, pts[0].x);
        out += ' ';
        append_number(out, pts[0].y);
        break;
      case gfx::PathVerb::line:
        out += 'L';
        // pts[0] is skipped for lines and curves: an SVG segment starts at the current point, so
        // only the points after it are written.
        append_number(out, pts[1].x);
        out += ' ';
        append_number(out, pts[1].y);
        break;
      case gfx::PathVerb::quad:
      case gfx::PathVerb::conic: {
        // A conic is written as the quadratic through its control point.
        out += 'Q';
        for (int k = 1; k <= 2; ++k) {
          if (k > 1) out += ' ';
          append_number(out, pts[k].x);
          out += ' ';
          append_number(out, pts[k].y);
        }
        break;
      }
      case gfx::PathVerb::cubic:
        out += 'C';
        for (int k = 1; k <= 3; ++k) {
          if (k > 1) out += ' ';
          append_number(out, pts[k].x);
          out += ' ';
          append_number(out, pts[k].y);
        }
        break;
      case gfx::PathVerb::close: out += 'Z'; break;
      case gfx::PathVerb::done: break;
    }
  }
  return out;
}

// Draws on a cleared surface and keeps the top byte of each pixel as the mask value. out is
// assigned at the very end, so it keeps its old plane on failure.
bool rasterize_path(const gfx::Path& path, std::int32_t rows, std::int32_t cols, const gfx::Paint& paint, Plane8& out) {
  if (rows <= 0 || cols <= 0 || cols > kMaxPlaneCols) return false;
  auto surface = gfx::Surface::MakeRaster(cols, rows);
  if (!surface) return false;
  surface->getCanvas()->clear(0);
  surface->getCanvas()->drawPath(path, paint);
  Plane8 plane = make_plane8(rows, cols, 0);
  if (!plane.has_data()) return false;
  const std::uint32_t* px = surface->pixels();
  // The row length in 32-bit pixels, which may be more than cols; stepping by cols instead could
  // skew the picture.
  const std::size_t stride = surface->rowBytes() / 4;
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint32_t* src = px + stride * static_cast<std::size_t>(y);
    std::uint8_t* dst = plane.row(y);
    for (std::int32_t x = 0; x < cols; ++x) dst[x] = static_cast<std::uint8_t>(src[x] >> 24);
  }
  out = std::move(plane);
  return true;
}

namespace {
// Empty text, a parse error and a path with nothing in it all give false, so the callers stop
// before allocating a surface.
bool parse_for_raster(std::string_view data, gfx::Path& path) {
  if (data.empty()) return false;
  const svgscene::PathData pd = svgscene::parse_path_data(data);
  if (!pd.ok) return false;
  path = svgscene::to_sk_path(pd, 0);
  return !path.isEmpty();
}
}  // namespace

bool rasterize_path_fill(std::string_view path_data, std::int32_t rows, std::int32_t cols, bool anti_alias,
                         Plane8& out) {
  gfx::Path path;
  if (!parse_for_raster(path_data, path)) return false;
  gfx::Paint paint;
  paint.setAntiAlias(anti_alias);
  paint.setStyle(gfx::Paint::Style::kFill);
  // Black with a full top byte, the byte rasterize_path reads back: covered pixels give 255, and
  // smoothed edges values in between.
  paint.setColor(0xFF000000u);
  return rasterize_path(path, rows, cols, paint, out);
}

bool rasterize_path_stroke(std::string_view path_data, std::int32_t rows, std::int32_t cols, bool anti_alias,
                           Plane8& out, double stroke_width) {
  gfx::Path path;
  if (!parse_for_raster(path_data, path)) return false;
  gfx::Paint paint;
  paint.setAntiAlias(anti_alias);
  paint.setStyle(gfx::Paint::Style::kStroke);
  // Thinner strokes are raised to one pixel, so a width of 0.25 draws like 1.
  paint.setStrokeWidth(std::max(stroke_width, 1.0));
  paint.setStrokeCap(gfx::Paint::Cap::kRound);
  paint.setStrokeJoin(gfx::Paint::Join::kRound);
  paint.setColor(0xFF000000u);
  return rasterize_path(path, rows, cols, paint, out);
}

}  // namespace photodoc
