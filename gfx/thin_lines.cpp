#include "gfx/thin_lines.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gfx {

namespace {

// floor without a library call (the baseline instruction set has no
// rounding instruction).
inline int thin_floor(float v) {
  const int i = static_cast<int>(v);
  return i - (static_cast<float>(i) > v);
}

using Seg = ThinSegment;

// The path's line segments in user units; moves start a new polyline,
// closes return to its start, curve verbs go to their end points.
std::vector<Seg> thin_line_segments(const Path& path) {
  std::vector<Seg> segs;
  segs.reserve(static_cast<std::size_t>(path.countPoints()));
  const auto verbs = path.verbs();
  const auto pts = path.points();
  std::size_t pi = 0;
  Point start{}, cur{};
  bool open = false;
  for (PathVerb v : verbs) {
    switch (v) {
      case PathVerb::move:
        start = cur = pts[pi++];
        open = true;
        break;
      case PathVerb::line:
      case PathVerb::quad:
      case PathVerb::conic:
      case PathVerb::cubic: {
        const std::size_t n = v == PathVerb::line ? 1 : v == PathVerb::cubic ? 3 : 2;
        const Point end = pts[pi + n - 1];
        pi += n;
        if (!open) start = cur;
        segs.push_back({float(cur.x), float(cur.y), float(end.x), float(end.y)});
        cur = end;
        open = true;
        break;
      }
      case PathVerb::close:
        if (open && (cur.x != start.x || cur.y != start.y))
          segs.push_back({float(cur.x), float(cur.y), float(start.x), float(start.y)});
        cur = start;
        break;
      default:
        break;
    }
  }
  return segs;
}

void stroke_the_general_way(cairo_t* cr, const std::vector<Seg>& segs, Color color, double width) {
  cairo_new_path(cr);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Seg& s = segs[i];
    if (i == 0 || segs[i - 1].bx != s.ax || segs[i - 1].by != s.ay) cairo_move_to(cr, s.ax, s.ay);
    cairo_line_to(cr, s.bx, s.by);
  }
  cairo_set_source_rgba(cr, ((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0,
                        ((color >> 24) & 255) / 255.0);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Rasterizes the capsules into a coverage mask of the clip box, then paints
// the colour through it (source over, premultiplied).
void stroke_into_raster(cairo_surface_t* target, const cairo_matrix_t& ctm, double ox, double oy, int cx0, int cy0,
                        int cx1, int cy1, const std::vector<Seg>& segs, Color color, double width) {
  const int W = cx1 - cx0, H = cy1 - cy0;
  if (W <= 0 || H <= 0) return;
  static thread_local std::vector<std::uint8_t> mask;
  mask.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
  std::uint8_t* const mk = mask.data();
  const std::size_t stride8 = static_cast<std::size_t>(W);
  const float r = static_cast<float>(width / 2), reach = r + 0.5f;
  const float outer2 = reach * reach, inner = std::max(0.0f, reach - 1), inner2 = inner * inner;
  int bx0 = W, by0 = H, bx1 = -1, by1 = -1;  // the touched box
  const auto put = [&](int x, int y, float c) {
    if (c <= 0) return;
    const auto v = static_cast<std::uint8_t>(c >= 1 ? 255 : c * 255 + 0.5f);
    std::uint8_t& m = mk[static_cast<std::size_t>(y) * stride8 + static_cast<std::size_t>(x)];
    if (v > m) m = v;
  };
  const auto touch = [&](int x0, int y0, int x1, int y1) {
    bx0 = std::min(bx0, std::max(x0, 0));
    by0 = std::min(by0, std::max(y0, 0));
    bx1 = std::max(bx1, std::min(x1, W - 1));
    by1 = std::max(by1, std::min(y1, H - 1));
  };
  // A round cap: the pixels of a disc of radius `reach`.
  const auto cap = [&](float cx, float cy) {
    const int x0 = thin_floor(cx - reach), x1 = thin_floor(cx + reach);
    const int y0 = thin_floor(cy - reach), y1 = thin_floor(cy + reach);
    touch(x0, y0, x1, y1);
    for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) {
        const float ex = static_cast<float>(x) + 0.5f - cx, ey = static_cast<float>(y) + 0.5f - cy;
        const float d2 = ex * ex + ey * ey;
        if (d2 < outer2) put(x, y, d2 <= inner2 ? 1.0f : reach - std::sqrt(d2));
      }
  };
  // One segment as a band along its major axis: per column (or row) the
  // pixels within reach of the line, the perpendicular distance being the
  // minor-axis offset times the cosine of the slope. The band runs half a
  // pixel past each end so that neighbours in a polyline overlap.
  const auto band = [&](float ax, float ay, float bx, float by, bool extendA, bool extendB) {
    const float vx = bx - ax, vy = by - ay;
    const float len = std::sqrt(vx * vx + vy * vy);
    if (!(len > 1e-6f)) return;
    const bool xMajor = std::fabs(vx) >= std::fabs(vy);
    // (u, w): u along the major axis, w across it.
    const float ua = xMajor ? ax : ay, ub = xMajor ? bx : by, wa = xMajor ? ay : ax, wb = xMajor ? by : bx;
    const float du = ub - ua, dw = wb - wa;
    const float cosv = std::fabs(du) / len, slope = dw / du;
    const float half = reach / cosv;
    // Half a pixel past an end that joins a gentle neighbour, so that the
    // two bands overlap; capped ends stop at the end.
    const float extLo = (ua <= ub ? extendA : extendB) ? 0.5f : 0.0f;
    const float extHi = (ua <= ub ? extendB : extendA) ? 0.5f : 0.0f;
    const int u0 = thin_floor(std::min(ua, ub) - extLo + 0.5f), u1 = thin_floor(std::max(ua, ub) + extHi - 0.5f);
    const int w0 = thin_floor(std::min(wa, wb) - half - 1), w1 = thin_floor(std::max(wa, wb) + half + 1);
    if (xMajor)
      touch(u0, w0, u1, w1);
    else
      touch(w0, u0, w1, u1);
    const int uMax = xMajor ? W - 1 : H - 1, wMax = xMajor ? H - 1 : W - 1;
    // Pixel steps: along u and along w in the mask.
    const std::size_t du8 = xMajor ? 1 : stride8, dw8 = xMajor ? stride8 : 1;
    const float scale255 = 255.0f;
    for (int u = std::max(u0, 0); u <= std::min(u1, uMax); ++u) {
      const float uc = static_cast<float>(u) + 0.5f;
      const float wc = wa + (uc - ua) * slope;
      const int from = std::max(thin_floor(wc - half), 0), to = std::min(thin_floor(wc + half), wMax);
      std::uint8_t* p = mk + static_cast<std::size_t>(u) * du8 + static_cast<std::size_t>(from) * dw8;
      float off = static_cast<float>(from) + 0.5f - wc;
      for (int w = from; w <= to; ++w, p += dw8, off += 1) {
        const float c = reach - std::fabs(off) * cosv;
        const int v = c >= 1 ? 255 : c > 0 ? static_cast<int>(c * scale255 + 0.5f) : 0;
        if (v > *p) *p = static_cast<std::uint8_t>(v);
      }
    }
  };
  const auto dev = [&](float x, float y, float& outX, float& outY) {
    outX = static_cast<float>(ctm.xx * x + ctm.xy * y + ctm.x0 + ox) - static_cast<float>(cx0);
    outY = static_cast<float>(ctm.yx * x + ctm.yy * y + ctm.y0 + oy) - static_cast<float>(cy0);
    return std::isfinite(outX) && std::isfinite(outY);
  };
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Seg& s = segs[i];
    float ax, ay, bx, by;
    if (!dev(s.ax, s.ay, ax, ay) || !dev(s.bx, s.by, bx, by)) continue;
    // Wholly outside the clip box (or absurdly far): nothing to draw.
    if (std::max(ax, bx) < -reach || std::min(ax, bx) > fw + reach || std::max(ay, by) < -reach ||
        std::min(ay, by) > fh + reach || std::fabs(ax) > 1e7f || std::fabs(bx) > 1e7f || std::fabs(ay) > 1e7f ||
        std::fabs(by) > 1e7f)
      continue;
    // Polyline ends and corners get round caps; the gentle joints of
    // flattened curves are covered by the bands' overlap.
    const auto corner = [&](const Seg& p, const Seg& n) {
      const float ux = p.bx - p.ax, uy = p.by - p.ay, vx = n.bx - n.ax, vy = n.by - n.ay;
      const float dot = ux * vx + uy * vy, l2 = (ux * ux + uy * uy) * (vx * vx + vy * vy);
      return dot <= 0 || dot * dot < 0.98f * l2;  // turning by more than about 8 degrees
    };
    const bool first = i == 0 || segs[i - 1].bx != s.ax || segs[i - 1].by != s.ay;
    const bool last = i + 1 == segs.size() || segs[i + 1].ax != s.bx || segs[i + 1].ay != s.by;
    const bool capA = first || corner(segs[i - 1], s), capB = last || corner(s, segs[i + 1]);
    band(ax, ay, bx, by, !capA, !capB);
    // A corner's one cap is drawn with the segment that leaves it.
    if (capA) cap(ax, ay);
    if (last) cap(bx, by);
  }
  if (bx1 < bx0 || by1 < by0) return;
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const std::uint32_t A = (color >> 24) & 255, R = (color >> 16) & 255, G = (color >> 8) & 255, B = color & 255;
  const std::uint32_t opaque = 0xFF000000u | (R << 16) | (G << 8) | B;
  for (int y = by0; y <= by1; ++y) {
    const std::uint8_t* row = mk + static_cast<std::size_t>(y) * stride8;
    auto* px = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y + cy0) * stride) + cx0;
    for (int x = bx0; x <= bx1; ++x) {
      // Runs of eight uncovered pixels are skipped at once.
      if ((x & 7) == 0 && x + 8 <= bx1 + 1) {
        std::uint64_t eight;
        std::memcpy(&eight, row + x, 8);
        if (eight == 0) {
          x += 7;
          continue;
        }
      }
      const std::uint32_t m = row[x];
      if (m == 0) continue;
      if (m == 255 && A == 255) {  // covered by an opaque colour
        px[x] = opaque;
        continue;
      }
      const std::uint32_t a = (A * m + 127) / 255;  // source alpha through the mask
      const std::uint32_t d = px[x], ia = 255 - a;
      const auto ch = [&](int shift, std::uint32_t s) {
        return ((s * a + ((d >> shift) & 255) * ia + 127) / 255) << shift;
      };
      px[x] = ch(24, 255) | ch(16, R) | ch(8, G) | ch(0, B);
    }
  }
  cairo_surface_mark_dirty_rectangle(target, cx0 + bx0, cy0 + by0, bx1 - bx0 + 1, by1 - by0 + 1);
}

}  // namespace

void stroke_thin_lines(Canvas& canvas, const Path& path, Color color, double width) {
  if (path.isEmpty() || !(width > 0)) return;
  stroke_thin_segments(canvas, thin_line_segments(path), color, width);
}

void stroke_thin_segments(Canvas& canvas, std::vector<ThinSegment> segments, Color color, double width) {
  if (segments.empty() || !(width > 0)) return;
  auto segs = std::make_shared<const std::vector<Seg>>(std::move(segments));
  canvas.drawWithCairo([segs, color, width](cairo_t* cr) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const bool raster = target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                        cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
    // The width is in device pixels: only a matrix without rotation, skew
    // or scale keeps it (the chrome draws that way).
    const bool plain = ctm.xx == 1 && ctm.yy == 1 && ctm.xy == 0 && ctm.yx == 0;
    if (!raster || !plain) {
      stroke_the_general_way(cr, *segs, color, width);
      return;
    }
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    // The clip in device pixels, within the surface.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const int sw = cairo_image_surface_get_width(target), sh = cairo_image_surface_get_height(target);
    const int cx0 = std::max(0, static_cast<int>(std::floor(x1 + ctm.x0 + ox)));
    const int cy0 = std::max(0, static_cast<int>(std::floor(y1 + ctm.y0 + oy)));
    const int cx1 = std::min(sw, static_cast<int>(std::ceil(x2 + ctm.x0 + ox)));
    const int cy1 = std::min(sh, static_cast<int>(std::ceil(y2 + ctm.y0 + oy)));
    stroke_into_raster(target, ctm, ox, oy, cx0, cy0, cx1, cy1, *segs, color, width);
  });
}

}  // namespace gfx
