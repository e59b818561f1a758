// The native raster-to-vector tracer.
//
// 1. Colours are reduced to `color_precision` significant bits per channel.
// 2. The reduced colours, most frequent first, are clustered greedily: a
//    colour joins the first cluster whose seed lies within
//    `layer_difference` on every channel, or seeds a new one. A cluster's
//    colour is the mean of its pixels.
// 3. Each cluster becomes a bitmap that potrace traces. In the stacked mode
//    (the default) clusters are drawn largest first and each layer also
//    covers the pixels of every layer drawn above it, so neighbouring
//    layers overlap instead of leaving hairline seams; in the cut-out mode
//    each layer covers its own pixels only.
// 4. Every outer contour with its holes is written as one path, its
//    coordinates relative to the contour's top-left corner, placed by a
//    translate() transform.
//
// Pixels with alpha below 128 count as background and are traced by no
// layer. `max_iterations` and `splice_threshold` are read and clamped but
// potrace's fitting has no counterpart for them.
#include "scene/structure/image/raster_tracer.h"

#include <potracelib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/core/number_text.h"
#include "util/caught_failure.h"

namespace {

// The tracer refuses pictures above this many pixels (the copy and the
// per-pixel labels alone need 8 bytes a pixel).
constexpr std::uint64_t kMaxTracePixels = std::uint64_t{1} << 26;
// More layers than this trace slowly and add nothing a viewer can see; the
// rarest colours then join their nearest cluster.
constexpr std::size_t kMaxClusters = 256;

struct Settings {
  bool binary = false;
  bool cutout = false;
  int curve_mode = 0;
  int speckle_area = 16;
  int precision_loss = 2;
  int layer_difference = 16;
  int corner_threshold = 60;
  double length_threshold = 4.0;
  int path_precision = 8;
};

Settings read_settings(const tracer_options& in) {
  tracer_options o;
  std::memcpy(&o, &in, sizeof o);
  Settings s;
  s.binary = o.binary == 1;
  s.cutout = o.hierarchy == 1;
  s.curve_mode = (o.curve_mode == 1 || o.curve_mode == 2) ? static_cast<int>(o.curve_mode) : 0;
  const int speckle = std::clamp(o.filter_speckle, 0, 16);
  s.speckle_area = speckle * speckle;
  const int precision = std::max(o.color_precision, 1);
  s.precision_loss = precision > 8 ? 0 : 8 - precision;
  s.layer_difference = std::clamp(o.layer_difference, 0, 255);
  s.corner_threshold = std::clamp(o.corner_threshold, 0, 180);
  s.length_threshold = std::isfinite(o.length_threshold) ? std::clamp(o.length_threshold, 3.5, 10.0) : 4.0;
  s.path_precision = std::clamp(o.path_precision, 0, 8);
  return s;
}

struct Cluster {
  int seed[3] = {0, 0, 0};
  std::uint64_t sum[3] = {0, 0, 0};
  std::uint64_t count = 0;
  std::string fill;
};

std::uint32_t pack(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// Assigns every pixel a cluster index (-1 for background) and returns the
// clusters, largest first.
std::vector<Cluster> cluster_pixels(const std::vector<std::uint8_t>& rgba, std::size_t n, const Settings& s,
                                    std::vector<std::int32_t>& label) {
  label.assign(n, -1);
  std::vector<Cluster> clusters;
  if (s.binary) {
    clusters.resize(1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = &rgba[i * 4];
      if (p[3] < 128) continue;
      const int lum = (2126 * p[0] + 7152 * p[1] + 722 * p[2]) / 10000;
      if (lum < 128) {
        label[i] = 0;
        ++clusters[0].count;
      }
    }
    clusters[0].fill = "#000000";
    if (clusters[0].count == 0) clusters.clear();
    return clusters;
  }

  // Reduced colour of every opaque pixel, and how often each occurs.
  const int loss = s.precision_loss;
  std::vector<std::uint32_t> key(n, 0xFFFFFFFFu);
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  counts.reserve(1024);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    if (p[3] < 128) continue;
    const std::uint32_t k = pack(p[0] >> loss, p[1] >> loss, p[2] >> loss);
    key[i] = k;
    ++counts[k];
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> distinct(counts.begin(), counts.end());
  std::sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });

  // Greedy clustering of the reduced colours, compared at full scale.
  std::unordered_map<std::uint32_t, std::int32_t> cluster_of;
  cluster_of.reserve(distinct.size() * 2);
  const int half = loss > 0 ? 1 << (loss - 1) : 0;
  for (const auto& [k, count] : distinct) {
    const int c[3] = {static_cast<int>((k >> 16) & 0xFF) << loss | half,
                      static_cast<int>((k >> 8) & 0xFF) << loss | half, static_cast<int>(k & 0xFF) << loss | half};
    std::int32_t found = -1;
    int best = 1 << 30;
    for (std::size_t j = 0; j < clusters.size(); ++j) {
      const Cluster& cl = clusters[j];
      const int d = std::max({std::abs(cl.seed[0] - c[0]), std::abs(cl.seed[1] - c[1]), std::abs(cl.seed[2] - c[2])});
      if (d <= s.layer_difference) {
        found = static_cast<std::int32_t>(j);
        break;
      }
      if (clusters.size() >= kMaxClusters && d < best) {
        best = d;
        found = static_cast<std::int32_t>(j);
      }
    }
    if (found < 0) {
      Cluster cl;
      std::copy(c, c + 3, cl.seed);
      clusters.push_back(cl);
      found = static_cast<std::int32_t>(clusters.size() - 1);
    }
    cluster_of[k] = found;
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (key[i] == 0xFFFFFFFFu) continue;
    const std::int32_t c = cluster_of[key[i]];
    label[i] = c;
    Cluster& cl = clusters[static_cast<std::size_t>(c)];
    const std::uint8_t* p = &rgba[i * 4];
    cl.sum[0] += p[0];
    cl.sum[1] += p[1];
    cl.sum[2] += p[2];
    ++cl.count;
  }

  // Largest first; labels follow the new order.
  std::vector<std::int32_t> order(clusters.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int32_t a, std::int32_t b) { return clusters[a].count > clusters[b].count; });
  std::vector<std::int32_t> rank(clusters.size());
  std::vector<Cluster> sorted;
  sorted.reserve(clusters.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    rank[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
    sorted.push_back(clusters[static_cast<std::size_t>(order[i])]);
  }
  for (auto& l : label) {
    if (l >= 0) l = rank[static_cast<std::size_t>(l)];
  }
  static const char* hex = "0123456789abcdef";
  for (Cluster& cl : sorted) {
    cl.fill = '#';
    for (int ch = 0; ch < 3; ++ch) {
      const auto v = cl.count ? static_cast<unsigned>((cl.sum[ch] + cl.count / 2) / cl.count) : 0u;
      cl.fill += hex[(v >> 4) & 15];
      cl.fill += hex[v & 15];
    }
  }
  while (!sorted.empty() && sorted.back().count == 0) sorted.pop_back();
  return sorted;
}

// ---------------------------------------------------------------------------
// Path text

void append_number(std::string& out, double v, int decimals) {
  out += svgscene::format_fixed_trimmed(v, decimals);
}

void curve_bounds(const potrace_curve_t& c, double& x0, double& y0) {
  for (int i = 0; i < c.n; ++i) {
    const int first = c.tag[i] == POTRACE_CORNER ? 1 : 0;
    for (int k = first; k < 3; ++k) {
      x0 = std::min(x0, c.c[i][k].x);
      y0 = std::min(y0, c.c[i][k].y);
    }
  }
}

void append_curve(std::string& d, const potrace_curve_t& c, double ox, double oy, int decimals) {
  if (c.n <= 0) return;
  auto pt = [&](const potrace_dpoint_t& p) {
    append_number(d, p.x - ox, decimals);
    d += ' ';
    append_number(d, p.y - oy, decimals);
  };
  if (!d.empty()) d += ' ';
  d += "M ";
  pt(c.c[c.n - 1][2]);
  for (int i = 0; i < c.n; ++i) {
    if (c.tag[i] == POTRACE_CORNER) {
      d += " L ";
      pt(c.c[i][1]);
      d += " L ";
      pt(c.c[i][2]);
    } else {
      d += " C ";
      pt(c.c[i][0]);
      d += ' ';
      pt(c.c[i][1]);
      d += ' ';
      pt(c.c[i][2]);
    }
  }
  d += " Z";
}

// One shape: an outer contour and its holes. Islands inside the holes are
// shapes of their own.
void emit_shapes(const potrace_path_t* tree, const std::string& fill, int decimals, std::string& out) {
  for (const potrace_path_t* p = tree; p; p = p->sibling) {
    double x0 = HUGE_VAL, y0 = HUGE_VAL;
    curve_bounds(p->curve, x0, y0);
    if (!std::isfinite(x0) || !std::isfinite(y0)) continue;
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    std::string d;
    append_curve(d, p->curve, x0, y0, decimals);
    for (const potrace_path_t* h = p->childlist; h; h = h->sibling) append_curve(d, h->curve, x0, y0, decimals);
    out += "\t<path d=\"";
    out += d;
    out += "\" fill=\"";
    out += fill;
    out += "\" transform=\"translate(";
    append_number(out, x0, 0);
    out += ',';
    append_number(out, y0, 0);
    out += ")\"/>\n";
    for (const potrace_path_t* h = p->childlist; h; h = h->sibling) emit_shapes(h->childlist, fill, decimals, out);
  }
}

struct Bitmap {
  potrace_bitmap_t bm{};
  std::vector<potrace_word> words;
  Bitmap(int w, int h) {
    constexpr int bits = static_cast<int>(sizeof(potrace_word) * 8);
    bm.w = w;
    bm.h = h;
    bm.dy = (w + bits - 1) / bits;
    words.assign(static_cast<std::size_t>(bm.dy) * static_cast<std::size_t>(h), 0);
    bm.map = words.data();
  }
  void clear() { std::fill(words.begin(), words.end(), potrace_word{0}); }
  void set(int x, int y) {
    constexpr int bits = static_cast<int>(sizeof(potrace_word) * 8);
    words[static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.dy) + static_cast<std::size_t>(x / bits)] |=
        potrace_word{1} << (bits - 1 - x % bits);
  }
};

bool trace(const std::vector<std::uint8_t>& rgba, int w, int h, const Settings& s, std::string& out) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::int32_t> label;
  const std::vector<Cluster> clusters = cluster_pixels(rgba, n, s, label);

  potrace_param_t* param = potrace_param_default();
  if (!param) return false;
  // potrace drops areas up to turdsize; speckles are areas below the square.
  param->turdsize = std::max(0, s.speckle_area - 1);
  param->turnpolicy = POTRACE_TURNPOLICY_MINORITY;
  // Larger corner thresholds keep fewer corners; potrace's 4/3 keeps none.
  param->alphamax = s.curve_mode == 1 ? 0.0 : 1.3334 * s.corner_threshold / 180.0;
  param->opticurve = s.curve_mode == 0 ? 1 : 0;
  param->opttolerance = 0.2 * s.length_threshold / 4.0;

  out = "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
        "\" height=\"" + std::to_string(h) + "\">\n";
  Bitmap bitmap(w, h);
  bool ok = true;
  for (std::size_t li = 0; li < clusters.size() && ok; ++li) {
    bitmap.clear();
    const auto layer = static_cast<std::int32_t>(li);
    bool any = false;
    for (int y = 0; y < h; ++y) {
      const std::int32_t* row = &label[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
      for (int x = 0; x < w; ++x) {
        const std::int32_t l = row[x];
        if (l == layer || (!s.cutout && l > layer)) {
          bitmap.set(x, y);
          any = true;
        }
      }
    }
    if (!any) continue;
    potrace_state_t* st = potrace_trace(param, &bitmap.bm);
    if (!st || st->status != POTRACE_STATUS_OK) {
      ok = false;
    } else {
      emit_shapes(st->plist, clusters[li].fill, s.path_precision, out);
    }
    if (st) potrace_state_free(st);
  }
  potrace_param_free(param);
  out += "</svg>\n";
  return ok;
}

}  // namespace

extern "C" char* tracer_trace_rgba(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                                   const tracer_options* options) {
  if (!rgba || width < 1 || height < 1 || !options) return nullptr;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxTracePixels) return nullptr;
  try {
    const Settings settings = read_settings(*options);
    std::vector<std::uint8_t> copy(rgba, rgba + pixels * 4);
    std::string svg;
    if (!trace(copy, width, height, settings, svg)) return nullptr;
    char* text = static_cast<char*>(std::malloc(svg.size() + 1));
    if (!text) return nullptr;
    std::memcpy(text, svg.c_str(), svg.size() + 1);
    return text;
  } catch (...) {  // out of memory: a C caller gets null, never an exception
    kb::log_caught_failure("bitmap tracing");
    return nullptr;
  }
}

extern "C" void tracer_free_string(char* text) { std::free(text); }
