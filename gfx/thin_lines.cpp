#include "gfx/thin_lines.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/serial_queue.h"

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

// The segments in mask pixels, each with its round caps: a polyline's ends
// and its corners get one (drawn with the segment that leaves the corner,
// the last end with the last segment); the gentle joints of flattened
// curves are covered by the bands running half a pixel past them.
struct MaskSegment {
  float ax, ay, bx, by;
  bool capA, capB, capEnd;
};

// Rasterizes the capsules of `segs` into the rows [r0, r1) of the coverage
// mask (the largest coverage wins), then paints the colour through those
// rows (source over, premultiplied) and clears them again. Row bands touch
// disjoint rows of the mask and of the target, so several run at once.
void stroke_rows(std::uint8_t* mk, int W, int r0, int r1, const std::vector<MaskSegment>& segs, float width,
                 unsigned char* data, int stride, int cx0, int cy0, Color color) {
  const std::size_t stride8 = static_cast<std::size_t>(W);
  const float r = width / 2, reach = r + 0.5f;
  int bx0 = W, by0 = r1, bx1 = -1, by1 = r0 - 1;  // the touched box
  // Coverage to a mask value, and the larger of two mask values, without
  // branches: at the edges of thin lines they would go either way.
  // (Clamped as integers: the compiler keeps integer clamps branch-free.)
  const auto level = [](float c) {
    const int v = static_cast<int>(c * 255.0f + 0.5f), lo = v > 0 ? v : 0;
    return lo < 255 ? lo : 255;
  };
  const auto keepMax = [](std::uint8_t* m, int v) {
    const int d = v - *m;
    *m = static_cast<std::uint8_t>(*m + (d & ~(d >> 31)));  // *m + max(d, 0)
  };
  const auto touch = [&](int x0, int y0, int x1, int y1) {
    bx0 = std::min(bx0, std::max(x0, 0));
    by0 = std::min(by0, std::max(y0, r0));
    bx1 = std::max(bx1, std::min(x1, W - 1));
    by1 = std::max(by1, std::min(y1, r1 - 1));
  };
  // A round cap: the pixels of a disc of radius `reach`.
  const auto cap = [&](float cx, float cy) {
    const int x0 = thin_floor(cx - reach), x1 = thin_floor(cx + reach);
    const int y0 = thin_floor(cy - reach), y1 = thin_floor(cy + reach);
    if (y1 < r0 || y0 >= r1) return;
    touch(x0, y0, x1, y1);
#if defined(__SSE2__)
    // Four pixels of a row at once, with the same arithmetic as below (so
    // the same values); lanes past the disc's last column are more than the
    // reach away and leave their pixels as they are.
    if (x0 >= 0 && x0 + 4 * ((x1 - x0) / 4 + 1) <= W) {
      const __m128 lanes = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f), vcx = _mm_set1_ps(cx), vreach = _mm_set1_ps(reach);
      const __m128 k255 = _mm_set1_ps(255.0f), kHalf = _mm_set1_ps(0.5f);
      for (int y = std::max(y0, r0); y <= std::min(y1, r1 - 1); ++y) {
        const float ey = static_cast<float>(y) + 0.5f - cy;
        const __m128 ey2 = _mm_set1_ps(ey * ey);
        std::uint8_t* row = mk + static_cast<std::size_t>(y) * stride8;
        for (int x = x0; x <= x1; x += 4) {
          const __m128 ex = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(x)), lanes), vcx);
          const __m128 c = _mm_sub_ps(vreach, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), ey2)));
          const __m128i v32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, k255), kHalf));
          const __m128i v16 = _mm_packs_epi32(v32, v32);  // clamped to 0..255 by the packs
          const __m128i v8 = _mm_packus_epi16(v16, v16);
          std::int32_t cur;
          std::memcpy(&cur, row + x, 4);
          const std::int32_t out = _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(cur), v8));
          std::memcpy(row + x, &out, 4);
        }
      }
      return;
    }
#endif
    for (int y = std::max(y0, r0); y <= std::min(y1, r1 - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) {
        const float ex = static_cast<float>(x) + 0.5f - cx, ey = static_cast<float>(y) + 0.5f - cy;
        // Within the inner radius reach - sqrt(d2) is 1 or more: full.
        keepMax(mk + static_cast<std::size_t>(y) * stride8 + static_cast<std::size_t>(x),
                level(reach - std::sqrt(ex * ex + ey * ey)));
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
    // The band's limits in the mask: rows are this call's, columns all.
    const int uMin = xMajor ? 0 : r0, uMax = xMajor ? W - 1 : r1 - 1;
    const int wMin = xMajor ? r0 : 0, wMax = xMajor ? r1 - 1 : W - 1;
    // The coverage of the pixel at (u, w) is reach minus its distance from
    // the line (its offset across the major axis times the cosine of the
    // slope).
    const auto centre = [&](int u) { return wa + ((static_cast<float>(u) + 0.5f) - ua) * slope; };
    const auto coverage = [&](int w, float wc) {
      const float off = (static_cast<float>(w) + 0.5f) - wc;
      return level(reach - std::fabs(off) * cosv);
    };
    const int uFrom = std::max(u0, uMin), uTo = std::min(u1, uMax);
    if (uFrom > uTo) return;
#if defined(__SSE2__)
    const __m128 kLanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), kHalfPx = _mm_set1_ps(0.5f);
    const __m128 kAbs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), k255 = _mm_set1_ps(255.0f);
    const __m128 vReach = _mm_set1_ps(reach), vCos = _mm_set1_ps(cosv);
    // Four coverages as four mask values, the same as `coverage` gives.
    const auto levels4 = [&](__m128 off) {
      const __m128 c = _mm_sub_ps(vReach, _mm_mul_ps(_mm_and_ps(off, kAbs), vCos));
      const __m128i v32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, k255), kHalfPx));
      const __m128i v16 = _mm_packs_epi32(v32, v32);
      return _mm_packus_epi16(v16, v16);
    };
    // The larger of the mask's four values at `p` and `v`, keeping the lanes
    // from `valid` on as they are.
    const auto keepMax4 = [](std::uint8_t* p, __m128i v, int valid) {
      if (valid < 4) {
        alignas(16) static constexpr std::uint32_t kKeep[4] = {0u, 0xffu, 0xffffu, 0xffffffu};
        v = _mm_and_si128(v, _mm_cvtsi32_si128(static_cast<int>(kKeep[valid])));
      }
      std::int32_t cur;
      std::memcpy(&cur, p, 4);
      const std::int32_t out = _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(cur), v));
      std::memcpy(p, &out, 4);
    };
#endif
    // A fixed count of pixels a column, the band's width rounded down plus
    // two: every column of a band loops alike (no mispredicted loop ends),
    // and a pixel past the band keeps its value.
    const int rows = thin_floor(2 * half) + 2;
    if (xMajor) {
      // A column of the band runs down the mask, a row apart: its values are
      // worked out four at a time and written one by one.
      for (int u = uFrom; u <= uTo; ++u) {
        const float wc = centre(u);
        const int first = thin_floor(wc - half);
        const int from = std::max(first, wMin), to = std::min(first + rows - 1, wMax);
        std::uint8_t* p = mk + static_cast<std::size_t>(from) * stride8 + static_cast<std::size_t>(u);
        int w = from;
#if defined(__SSE2__)
        const __m128 vWc = _mm_set1_ps(wc);
        for (; w <= to; w += 4) {
          const __m128 wp = _mm_add_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(w)), kLanes), kHalfPx);
          const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(levels4(_mm_sub_ps(wp, vWc))));
          const int n = std::min(4, to - w + 1);
          for (int k = 0; k < n; ++k, p += stride8) keepMax(p, static_cast<int>((four >> (8 * k)) & 255u));
        }
#endif
        for (; w <= to; ++w, p += stride8) keepMax(p, coverage(w, wc));
      }
      return;
    }
    // A steep band's columns are runs of a mask row, four pixels at a time.
    for (int u = uFrom; u <= uTo; ++u) {
      const float wc = centre(u);
      const int first = thin_floor(wc - half);
      const int from = std::max(first, wMin), to = std::min(first + rows - 1, wMax);
      std::uint8_t* row = mk + static_cast<std::size_t>(u) * stride8;
      int w = from;
#if defined(__SSE2__)
      const __m128 vWc = _mm_set1_ps(wc);
      for (; w <= to && w + 4 <= W; w += 4) {
        const __m128 wp = _mm_add_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(w)), kLanes), kHalfPx);
        keepMax4(row + w, levels4(_mm_sub_ps(wp, vWc)), to - w + 1);
      }
#endif
      for (; w <= to; ++w) keepMax(row + w, coverage(w, wc));
    }
  };
  // A band reaches reach / cos(slope) across its ends' rows (at most 1.42
  // reach) and half a pixel past them: a margin of twice the reach and a
  // pixel holds every segment that writes these rows.
  const float margin = 2 * reach + 1;
  const float lo = static_cast<float>(r0) - margin, hi = static_cast<float>(r1) + margin;
  for (const MaskSegment& s : segs) {
    if (std::max(s.ay, s.by) < lo || std::min(s.ay, s.by) > hi) continue;
    band(s.ax, s.ay, s.bx, s.by, !s.capA, !s.capB);
    if (s.capA) cap(s.ax, s.ay);
    if (s.capEnd) cap(s.bx, s.by);
  }
  if (bx1 < bx0 || by1 < by0) return;
  const std::uint32_t A = (color >> 24) & 255, R = (color >> 16) & 255, G = (color >> 8) & 255, B = color & 255;
  // Two channels a lane: red and blue, alpha and green.
  const std::uint32_t srcRB = (R << 16) | B, srcAG = (255u << 16) | G;
  // x / 255 rounded, exactly, for x up to 255 * 255, in each 16-bit lane.
  const auto div255 = [](std::uint32_t v, std::uint32_t laneMask) {
    v += 0x00800080u;
    return ((v + ((v >> 8) & 0x00FF00FFu)) >> 8) & laneMask;
  };
  // Source over through the coverage, without branches: no coverage leaves
  // the pixel as it was, full coverage of an opaque colour gives the colour.
  const auto blend = [&](std::uint32_t d, std::uint32_t c) {
    const std::uint32_t a = div255(A * c, 0xFFu), ia = 255 - a;
    const std::uint32_t rb = div255((d & 0x00FF00FFu) * ia + srcRB * a, 0x00FF00FFu);
    const std::uint32_t ag = div255(((d >> 8) & 0x00FF00FFu) * ia + srcAG * a, 0x00FF00FFu);
    return rb | (ag << 8);
  };
#if defined(__SSE2__)
  // The same blend, four pixels at once in 16-bit lanes (the same values:
  // every product stays below 65536).
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128), k255 = _mm_set1_epi16(255);
  const __m128i vA = _mm_set1_epi16(static_cast<short>(A));
  const __m128i src = _mm_setr_epi16(static_cast<short>(B), static_cast<short>(G), static_cast<short>(R), 255,
                                     static_cast<short>(B), static_cast<short>(G), static_cast<short>(R), 255);
  const auto div255x8 = [&](__m128i v) {
    v = _mm_add_epi16(v, k128);
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
  };
  const auto blend4 = [&](std::uint32_t* p, const std::uint8_t* cov) {
    std::int32_t c4;
    std::memcpy(&c4, cov, 4);
    const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(c4), zero);  // c0..c3 as 16-bit
    const __m128i a = div255x8(_mm_mullo_epi16(c, vA));
    const __m128i aa = _mm_unpacklo_epi16(a, a);  // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i aLo = _mm_unpacklo_epi32(aa, aa), aHi = _mm_unpackhi_epi32(aa, aa);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i rLo = div255x8(_mm_add_epi16(_mm_mullo_epi16(src, aLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(k255, aLo))));
    const __m128i rHi = div255x8(_mm_add_epi16(_mm_mullo_epi16(src, aHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(k255, aHi))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(rLo, rHi));
  };
#endif
  for (int y = by0; y <= by1; ++y) {
    std::uint8_t* row = mk + static_cast<std::size_t>(y) * stride8;
    auto* px = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y + cy0) * stride) + cx0;
    int x = bx0;
    // Eight pixels at a time, skipping uncovered runs.
    for (; x + 8 <= bx1 + 1; x += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, row + x, 8);
      if (eight == 0) continue;
#if defined(__SSE2__)
      blend4(px + x, row + x);
      blend4(px + x + 4, row + x + 4);
#else
      for (int k = 0; k < 8; ++k) px[x + k] = blend(px[x + k], row[x + k]);
#endif
    }
    for (; x <= bx1; ++x) px[x] = blend(px[x], row[x]);
    std::memset(row + bx0, 0, static_cast<std::size_t>(bx1 - bx0 + 1));
  }
}

// Outlines of this many segments or more are drawn in bands of rows, at
// most kMaxBands of at least kMinBandRows rows.
constexpr std::size_t kBandedSegments = 20000;
constexpr std::size_t kMaxBands = 4;
constexpr std::size_t kMinBandRows = 64;

// Rasterizes the capsules into a coverage mask of the clip box, then paints
// the colour through it. The mask is kept (cleared) between calls; bands of
// rows are drawn in parallel when the outline is large.
void stroke_into_raster(cairo_surface_t* target, const cairo_matrix_t& ctm, double ox, double oy, int cx0, int cy0,
                        int cx1, int cy1, const std::vector<Seg>& segs, Color color, double width) {
  const int W = cx1 - cx0, H = cy1 - cy0;
  if (W <= 0 || H <= 0) return;
  static thread_local std::vector<std::uint8_t> mask;
  static thread_local std::vector<MaskSegment> dev;
  const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  if (mask.size() < cells) mask.assign(cells, 0);
  const float reach = static_cast<float>(width / 2) + 0.5f;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const auto toMask = [&](float x, float y, float& outX, float& outY) {
    outX = static_cast<float>(ctm.xx * x + ctm.xy * y + ctm.x0 + ox) - static_cast<float>(cx0);
    outY = static_cast<float>(ctm.yx * x + ctm.yy * y + ctm.y0 + oy) - static_cast<float>(cy0);
    return std::isfinite(outX) && std::isfinite(outY);
  };
  // Turning by more than about 8 degrees.
  const auto corner = [](const Seg& p, const Seg& n) {
    const float ux = p.bx - p.ax, uy = p.by - p.ay, vx = n.bx - n.ax, vy = n.by - n.ay;
    const float dot = ux * vx + uy * vy, l2 = (ux * ux + uy * uy) * (vx * vx + vy * vy);
    return dot <= 0 || dot * dot < 0.98f * l2;
  };
  dev.clear();
  dev.reserve(segs.size());
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Seg& s = segs[i];
    MaskSegment d;
    if (!toMask(s.ax, s.ay, d.ax, d.ay) || !toMask(s.bx, s.by, d.bx, d.by)) continue;
    // Wholly outside the clip box (or absurdly far): nothing to draw.
    if (std::max(d.ax, d.bx) < -reach || std::min(d.ax, d.bx) > fw + reach || std::max(d.ay, d.by) < -reach ||
        std::min(d.ay, d.by) > fh + reach || std::fabs(d.ax) > 1e7f || std::fabs(d.bx) > 1e7f ||
        std::fabs(d.ay) > 1e7f || std::fabs(d.by) > 1e7f)
      continue;
    const bool first = i == 0 || segs[i - 1].bx != s.ax || segs[i - 1].by != s.ay;
    const bool last = i + 1 == segs.size() || segs[i + 1].ax != s.bx || segs[i + 1].ay != s.by;
    d.capA = first || corner(segs[i - 1], s);
    d.capB = last || corner(s, segs[i + 1]);
    d.capEnd = last;
    dev.push_back(d);
  }
  if (dev.empty()) return;
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  // A large outline is drawn in bands of rows at once (each band writes only
  // its own rows of the mask and of the target, so the pixels are the same
  // as drawn in one pass).
  const std::size_t bands =
      dev.size() >= kBandedSegments ? std::min<std::size_t>(kMaxBands, static_cast<std::size_t>(H) / kMinBandRows) : 1;
  if (bands <= 1) {
    stroke_rows(mask.data(), W, 0, H, dev, static_cast<float>(width), data, stride, cx0, cy0, color);
  } else {
    std::uint8_t* mk = mask.data();
    const std::vector<MaskSegment>& all = dev;
    kb::parallel_for(bands, [&](std::size_t b) {
      const int r0 = static_cast<int>(static_cast<std::size_t>(H) * b / bands);
      const int r1 = static_cast<int>(static_cast<std::size_t>(H) * (b + 1) / bands);
      stroke_rows(mk, W, r0, r1, all, static_cast<float>(width), data, stride, cx0, cy0, color);
    });
  }
  cairo_surface_mark_dirty_rectangle(target, cx0, cy0, W, H);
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
