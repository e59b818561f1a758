#include "gfx/coverage_raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "util/cancel_token.h"

namespace gfx {

namespace {

std::atomic<int> g_coverage_threshold{kDefaultCoverageRasterThreshold};

// One edge in mask coordinates (pixels from the mask's top-left corner),
// top end first; `dir` is +1 for an edge that runs downwards in the path,
// -1 for one that runs upwards.
struct CoverageEdge {
  float x0, y0, x1, y1;
  float dir;
};

// Edges drawn between two polls of the cancel token.
constexpr std::size_t kEdgesPerPoll = 16384;
// Sub-rows per pixel row (see RasterizeCoverage), and the work (cells the
// edges pass through) above which a path gets one sample row per pixel row:
// a hostile path then costs a quarter, its crossings inside a pixel are
// resolved more coarsely.
constexpr int kSubRows = 4;
constexpr double kFineWorkLimit = 1e8;
// Accumulation cells per band of rows: the band's buffer stays in cache.
constexpr std::size_t kCellsPerBand = std::size_t{1} << 18;

// Antiderivative of the unit ramp clamp(z, 0, 1).
inline float coverage_ramp_integral(float z) {
  if (z <= 0) return 0;
  if (z >= 1) return z - 0.5f;
  return 0.5f * z * z;
}

// Collects edges, cut to the mask's rows and with x held inside [0, width]:
// the part of an edge left of the mask still counts for every pixel to its
// right (it becomes a vertical edge on the left side), the part right of it
// for none (a vertical edge on the right side, past the last pixel).
class CoverageEdgeList {
 public:
  CoverageEdgeList(double width, double height) : w_(width), h_(height) {}

  void add(double x0, double y0, double x1, double y1) {
    if (y0 == y1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    float dir = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dir = -1;
    }
    if (y1 <= 0 || y0 >= h_) return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    if (y0 < 0) {
      x0 += (0 - y0) * dxdy;
      y0 = 0;
    }
    if (y1 > h_) {
      x1 -= (y1 - h_) * dxdy;
      y1 = h_;
    }
    if (!(y1 > y0)) return;
    add_clamped(x0, y0, x1, y1, dir);
  }

  std::vector<CoverageEdge>& edges() { return edges_; }

 private:
  // Splits at x = 0 and x = width, then clamps each piece.
  void add_clamped(double x0, double y0, double x1, double y1, float dir) {
    double cuts[2];
    int n = 0;
    for (const double bound : {0.0, w_}) {
      if ((x0 < bound && x1 > bound) || (x0 > bound && x1 < bound)) {
        const double y = y0 + (bound - x0) / (x1 - x0) * (y1 - y0);
        if (y > y0 && y < y1) cuts[n++] = y;
      }
    }
    if (n == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
    double ya = y0;
    double xa = x0;
    const double dxdy = (x1 - x0) / (y1 - y0);
    for (int i = 0; i <= n; ++i) {
      const double yb = i < n ? cuts[i] : y1;
      const double xb = i < n ? x0 + (yb - y0) * dxdy : x1;
      if (yb > ya) {
        edges_.push_back({static_cast<float>(std::clamp(xa, 0.0, w_)), static_cast<float>(ya),
                          static_cast<float>(std::clamp(xb, 0.0, w_)), static_cast<float>(yb), dir});
      }
      ya = yb;
      xa = xb;
    }
  }

  double w_, h_;
  std::vector<CoverageEdge> edges_;
};

// Adds the part of `e` within rows [row0, row1) to the band's cells (`cells`
// holds the rows from row0 on, `pitch` cells apart).
void accumulate_edge(const CoverageEdge& e, int row0, int row1, float* cells, std::size_t pitch) {
  const float y0 = e.y0, y1 = e.y1;
  const float dxdy = (e.x1 - e.x0) / (y1 - y0);
  const int first = std::max(row0, static_cast<int>(std::floor(y0)));
  const int last = std::min(row1, static_cast<int>(std::ceil(y1)));
  const int max_cell = static_cast<int>(pitch) - 1;
  for (int y = first; y < last; ++y) {
    const float ya = std::max(static_cast<float>(y), y0);
    const float yb = std::min(static_cast<float>(y + 1), y1);
    const float dy = yb - ya;
    if (!(dy > 0)) continue;
    const float xa = e.x0 + (ya - y0) * dxdy;
    const float xb = e.x0 + (yb - y0) * dxdy;
    const float d = dy * e.dir;
    float* row = cells + static_cast<std::size_t>(y - row0) * pitch;
    const float lo = std::min(xa, xb), hi = std::max(xa, xb);
    // x is held inside [0, width]: truncation is the floor.
    const int c0 = std::min(static_cast<int>(lo), max_cell);
    const float span = hi - lo;
    if (static_cast<int>(hi) == c0 || span < 1e-6f) {
      // Within one cell: what lies right of the edge's mid point is covered.
      const float f = std::clamp(0.5f * (xa + xb) - static_cast<float>(c0), 0.0f, 1.0f);
      row[c0] += static_cast<float>(d * (1 - f));
      if (c0 + 1 <= max_cell) row[c0 + 1] += static_cast<float>(d * f);
      continue;
    }
    // Across cells: coverage of cell c is the mean over the edge of
    // clamp(c + 1 - x, 0, 1); each cell gets its difference from the last.
    int c1 = static_cast<int>(hi);
    if (c1 < hi) ++c1;
    c1 = std::min(c1, max_cell);
    const float inv = 1 / span;
    auto coverage_of = [&](int c) {
      return c >= c1 ? 1.0f : (coverage_ramp_integral(static_cast<float>(c + 1) - lo) - coverage_ramp_integral(static_cast<float>(c + 1) - hi)) * inv;
    };
    // Between the cells of the two ends the coverage grows by the same step
    // from cell to cell: those cells get it without the ramp.
    const int steady_last = std::min(static_cast<int>(hi), c1) - 1;
    float prev = coverage_of(c0);
    row[c0] += static_cast<float>(d * prev);
    int c = c0 + 1;
    if (c + 1 <= steady_last) {
      const float f = coverage_of(c);
      row[c] += static_cast<float>(d * (f - prev));
      const float step = static_cast<float>(d * inv);
      for (++c; c <= steady_last; ++c) row[c] += step;
      prev = coverage_of(steady_last);
    }
    for (; c <= c1; ++c) {
      const float f = coverage_of(c);
      row[c] += static_cast<float>(d * (f - prev));
      prev = f;
    }
  }
}

}  // namespace

int CoverageRasterThreshold() { return g_coverage_threshold.load(std::memory_order_relaxed); }

void SetCoverageRasterThreshold(int segments) {
  g_coverage_threshold.store(segments < 0 ? kDefaultCoverageRasterThreshold : segments, std::memory_order_relaxed);
}

bool RasterizeCoverage(const std::vector<Polyline>& device_lines, CoverageRule rule, const DeviceBox& clip,
                       CoverageMask* out) {
  *out = CoverageMask{};
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  for (const Polyline& pl : device_lines)
    for (const Point& p : pl.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      minx = std::min(minx, p.x);
      maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y);
      maxy = std::max(maxy, p.y);
    }
  if (!(maxx > minx) || !(maxy > miny)) return true;
  const int left = static_cast<int>(std::max<double>(clip.left, std::floor(minx)));
  const int top = static_cast<int>(std::max<double>(clip.top, std::floor(miny)));
  const int right = static_cast<int>(std::min<double>(clip.right, std::ceil(maxx)));
  const int bottom = static_cast<int>(std::min<double>(clip.bottom, std::ceil(maxy)));
  if (right <= left || bottom <= top) return true;
  const int width = right - left, height = bottom - top;

  // Rows are accumulated as kSubRows sub-rows each, and the fill rule acts
  // on every sub-row's cells before they are averaged: where edges of
  // opposite direction meet inside one pixel, the rule then sees their
  // windings apart instead of their sum.
  double work = 0;
  for (const Polyline& pl : device_lines)
    for (std::size_t i = 0; i + 1 < pl.points.size(); ++i)
      work += std::fabs(pl.points[i + 1].y - pl.points[i].y) * kSubRows + std::fabs(pl.points[i + 1].x - pl.points[i].x);
  const int rows_per_pixel = work > kFineWorkLimit ? 1 : kSubRows;
  const int sub_height = height * rows_per_pixel;
  CoverageEdgeList list(width, sub_height);
  for (const Polyline& pl : device_lines) {
    const std::size_t n = pl.points.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = pl.points[i];
      const Point& b = pl.points[(i + 1) % n];  // every contour closes for the fill
      list.add(a.x - left, (a.y - top) * rows_per_pixel, b.x - left, (b.y - top) * rows_per_pixel);
    }
  }
  std::vector<CoverageEdge>& edges = list.edges();

  // Bands of rows; edges in the order of the band their top falls in.
  const std::size_t pitch = static_cast<std::size_t>(width) + 2;
  const int band_rows =
      rows_per_pixel * static_cast<int>(std::clamp<std::size_t>(kCellsPerBand / (pitch * rows_per_pixel), 1,
                                                          static_cast<std::size_t>(height)));
  const int bands = (sub_height + band_rows - 1) / band_rows;
  auto band_of = [&](const CoverageEdge& e) { return std::min(bands - 1, static_cast<int>(e.y0) / band_rows); };
  std::vector<std::uint32_t> band_start(static_cast<std::size_t>(bands) + 1, 0);
  for (const CoverageEdge& e : edges) ++band_start[static_cast<std::size_t>(band_of(e)) + 1];
  for (int b = 0; b < bands; ++b) band_start[static_cast<std::size_t>(b) + 1] += band_start[static_cast<std::size_t>(b)];
  std::vector<std::uint32_t> order(edges.size());
  {
    std::vector<std::uint32_t> next(band_start.begin(), band_start.end() - 1);
    for (std::uint32_t i = 0; i < edges.size(); ++i) order[next[static_cast<std::size_t>(band_of(edges[i]))]++] = i;
  }

  CoverageMask mask;
  mask.left = left;
  mask.top = top;
  mask.width = width;
  mask.height = height;
  mask.stride = (width + 3) & ~3;
  mask.alpha.assign(static_cast<std::size_t>(mask.stride) * static_cast<std::size_t>(height), 0);
  std::vector<float> cells(pitch * static_cast<std::size_t>(band_rows), 0.0f);
  std::vector<float> sums(static_cast<std::size_t>(width));
  std::vector<std::uint32_t> active;
  std::size_t since_poll = 0;
  for (int b = 0; b < bands; ++b) {
    const int row0 = b * band_rows, row1 = std::min(sub_height, row0 + band_rows);
    for (std::uint32_t k = band_start[static_cast<std::size_t>(b)]; k < band_start[static_cast<std::size_t>(b) + 1]; ++k)
      active.push_back(order[k]);
    for (const std::uint32_t i : active) {
      accumulate_edge(edges[i], row0, row1, cells.data(), pitch);
      if (++since_poll >= kEdgesPerPoll) {
        since_poll = 0;
        if (kb::cancel_requested()) return false;
      }
    }
    // Edges that end in this band are done.
    std::erase_if(active, [&](std::uint32_t i) { return edges[i].y1 <= static_cast<float>(row1); });
    for (int y = row0; y < row1; y += rows_per_pixel) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int sub = 0; sub < rows_per_pixel; ++sub) {
        float* row = cells.data() + static_cast<std::size_t>(y + sub - row0) * pitch;
        float acc = 0;
        for (int x = 0; x < width; ++x) {
          acc += row[x];
          float c = 0;
          switch (rule) {
            case CoverageRule::nonZero: c = std::min(std::fabs(acc), 1.0f); break;
            case CoverageRule::evenOdd:
              c = std::fabs(acc);
              c -= 2.0f * std::floor(c * 0.5f);
              if (c > 1) c = 2 - c;
              break;
            case CoverageRule::negative: c = std::clamp(-acc, 0.0f, 1.0f); break;
            case CoverageRule::positive: c = std::clamp(acc, 0.0f, 1.0f); break;
          }
          sums[static_cast<std::size_t>(x)] += c;
        }
        std::memset(row, 0, pitch * sizeof(float));
      }
      std::uint8_t* dst = mask.alpha.data() + static_cast<std::size_t>(y / rows_per_pixel) * static_cast<std::size_t>(mask.stride);
      for (int x = 0; x < width; ++x)
        dst[x] = static_cast<std::uint8_t>(std::min(255.0f, sums[static_cast<std::size_t>(x)] * (255.0f / static_cast<float>(rows_per_pixel)) + 0.5f));
    }
    if (kb::cancel_requested()) return false;
  }
  *out = std::move(mask);
  return true;
}

bool RasterizePathCoverage(const Path& path, const Matrix& to_device, CoverageRule rule, const DeviceBox& clip,
                           CoverageMask* out) {
  Path device = path;
  device.transform(to_device);
  return RasterizeCoverage(FlattenPath(device, 0.1), rule, clip, out);
}

bool RasterizePathCoverage(const Path& path, const Matrix& to_device, PathFillType fill, const DeviceBox& clip,
                           CoverageMask* out) {
  return RasterizePathCoverage(
      path, to_device, ConvertToNonInverse(fill) == PathFillType::evenOdd ? CoverageRule::evenOdd : CoverageRule::nonZero,
      clip, out);
}

}  // namespace gfx
