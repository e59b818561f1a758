// Reading and writing a large drawing with the scene's loss-free reader and
// writer, side by side with pugixml parsing the same bytes.
//
// Counters: MB/s of read+write, of read alone and of pugixml's parse; their
// ratio (goal: read+write at least half of pugixml's parse throughput); and
// the memory the tree and the output take relative to the file (goal: input,
// tree and output together at most four times the file).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

#ifdef TAVELLE_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

// Small deterministic generator so every run reads the same drawing.
struct Rng {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

void num(std::string& out, Rng& r, int lo, int hi) {
  out += std::to_string(r.range(lo, hi));
  if (r.next() % 3 != 0) {
    out += '.';
    out += std::to_string(r.range(0, 999));
  }
}

void path_data(std::string& out, Rng& r, int segments) {
  out += "M";
  num(out, r, 0, 2000);
  out += ',';
  num(out, r, 0, 2000);
  for (int i = 0; i < segments; ++i) {
    switch (r.next() % 4) {
      case 0:
        out += " c";
        for (int k = 0; k < 3; ++k) {
          num(out, r, -50, 50);
          out += ',';
          num(out, r, -50, 50);
          out += k < 2 ? " " : "";
        }
        break;
      case 1:
        out += " l";
        num(out, r, -80, 80);
        out += ',';
        num(out, r, -80, 80);
        break;
      case 2:
        out += " q";
        num(out, r, -40, 40);
        out += ' ';
        num(out, r, -40, 40);
        out += ' ';
        num(out, r, -40, 40);
        out += ' ';
        num(out, r, -40, 40);
        break;
      default:
        out += " h";
        num(out, r, -60, 60);
        break;
    }
  }
  out += " z";
}

std::string color(Rng& r) {
  static const char hex[] = "0123456789abcdef";
  std::string c = "#";
  for (int i = 0; i < 6; ++i) c += hex[r.next() % 16];
  return c;
}

// Roughly `target` bytes of SVG in the shape editors write: defs with
// gradients and a filter, nested layer groups of paths (long d), shapes and
// text with entities, comments between them.
std::string make_drawing(std::size_t target) {
  Rng r;
  std::string s;
  s.reserve(target + (1 << 16));
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  s += "<!-- Generated drawing for the read/write benchmark -->\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n";
  s += " <defs>\n";
  for (int i = 0; i < 200; ++i) {
    s += "  <linearGradient id=\"lg" + std::to_string(i) + "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n";
    for (int k = 0; k < 3; ++k)
      s += "   <stop offset=\"" + std::to_string(k * 50) + "%\" stop-color=\"" + color(r) +
           "\" stop-opacity=\"0.8\"/>\n";
    s += "  </linearGradient>\n";
    s += "  <radialGradient id=\"rg" + std::to_string(i) +
         "\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" gradientUnits=\"objectBoundingBox\"><stop offset=\"0\" stop-color=\"" +
         color(r) + "\"/><stop offset=\"1\" stop-color=\"" + color(r) + "\"/></radialGradient>\n";
  }
  s += "  <filter id=\"blur\"><feGaussianBlur stdDeviation=\"2\"/></filter>\n </defs>\n";
  int layer = 0;
  int id = 0;
  while (s.size() < target) {
    s += " <g class=\"layer\" data-norv-nid=\"" + std::to_string(++id) + "\">\n  <se:title>Layer " +
         std::to_string(++layer) + "</se:title>\n";
    for (int grp = 0; grp < 20 && s.size() < target; ++grp) {
      s += "  <!-- group " + std::to_string(grp) + " -->\n";
      s += "  <g id=\"g" + std::to_string(++id) + "\" transform=\"translate(" + std::to_string(r.range(0, 500)) +
           "," + std::to_string(r.range(0, 500)) + ")\">\n";
      for (int e = 0; e < 30; ++e) {
        switch (r.next() % 6) {
          case 0:
          case 1:
          case 2:
            s += "   <path id=\"p" + std::to_string(++id) + "\" d=\"";
            path_data(s, r, r.range(5, 120));
            s += "\" fill=\"url(#lg" + std::to_string(r.range(0, 199)) + ")\" stroke=\"" + color(r) +
                 "\" stroke-width=\"" + std::to_string(r.range(1, 4)) + "\"/>\n";
            break;
          case 3:
            s += "   <rect x=\"" + std::to_string(r.range(0, 1900)) + "\" y=\"" + std::to_string(r.range(0, 1900)) +
                 "\" width=\"" + std::to_string(r.range(1, 300)) + "\" height=\"" + std::to_string(r.range(1, 300)) +
                 "\" rx=\"4\" style=\"fill:" + color(r) + ";stroke:none;opacity:0.9\"/>\n";
            break;
          case 4:
            s += "   <circle cx=\"" + std::to_string(r.range(0, 2000)) + "\" cy=\"" + std::to_string(r.range(0, 2000)) +
                 "\" r=\"" + std::to_string(r.range(1, 100)) + "\" fill=\"url(#rg" + std::to_string(r.range(0, 199)) +
                 ")\" filter=\"url(#blur)\"/>\n";
            break;
          default:
            s += "   <text x=\"" + std::to_string(r.range(0, 2000)) + "\" y=\"" + std::to_string(r.range(0, 2000)) +
                 "\" font-family=\"'Helvetica Neue', sans-serif\" font-size=\"14\">Fish &amp; Chips &lt;" +
                 std::to_string(id) + "&gt; <tspan font-weight=\"bold\" dx=\"2\">caf\xc3\xa9</tspan></text>\n";
            break;
        }
      }
      s += "  </g>\n";
    }
    s += " </g>\n";
  }
  s += "</svg>\n";
  return s;
}

const std::string& drawing() {
  static const std::string d = make_drawing(20u << 20);
  return d;
}

std::size_t heap_in_use() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_SvgReadWrite(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    svgscene::Document doc = svgscene::parse_document(in);
    std::string out = svgscene::serialize_document(doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["file_MB"] = mb(in.size());
}
BENCHMARK(BM_SvgReadWrite)->Unit(benchmark::kMillisecond);

void BM_SvgRead(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    svgscene::Document doc = svgscene::parse_document(in);
    benchmark::DoNotOptimize(doc.root.children.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SvgRead)->Unit(benchmark::kMillisecond);

void BM_SvgWrite(benchmark::State& state) {
  const std::string& in = drawing();
  const svgscene::Document doc = svgscene::parse_document(in);
  for (auto _ : state) {
    std::string out = svgscene::serialize_document(doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SvgWrite)->Unit(benchmark::kMillisecond);

// Heap the tree and the output take, relative to the file. Tree destruction
// is included in the timing of BM_SvgReadWrite, not here.
void BM_SvgReadWriteMemory(benchmark::State& state) {
  const std::string& in = drawing();
  double tree_x = 0;
  double peak_x = 0;
  for (auto _ : state) {
    const std::size_t base = heap_in_use();
    svgscene::Document doc = svgscene::parse_document(in);
    const std::size_t tree = heap_in_use() - base;
    std::string out = svgscene::serialize_document(doc);
    const std::size_t with_out = heap_in_use() - base;
    benchmark::DoNotOptimize(out.data());
    tree_x = static_cast<double>(tree) / static_cast<double>(in.size());
    peak_x = static_cast<double>(in.size() + with_out) / static_cast<double>(in.size());
  }
  state.counters["tree_x_file"] = tree_x;
  state.counters["input_tree_output_x_file"] = peak_x;
}
BENCHMARK(BM_SvgReadWriteMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef TAVELLE_HAVE_PUGIXML
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(in.data(), in.size());
    benchmark::DoNotOptimize(res.status);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

// Both in one run, alternating, so the ratio sees the same machine state.
void BM_SvgReadWriteVsPugixml(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& in = drawing();
  double ours = 0;
  double pugi_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      svgscene::Document doc = svgscene::parse_document(in);
      std::string out = svgscene::serialize_document(doc);
      benchmark::DoNotOptimize(out.data());
    }
    auto t1 = Clock::now();
    {
      pugi::xml_document doc;
      const pugi::xml_parse_result res = doc.load_buffer(in.data(), in.size());
      benchmark::DoNotOptimize(res.status);
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    pugi_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double total_mb = mb(in.size()) * static_cast<double>(state.iterations());
  state.counters["read_write_MBps"] = total_mb / ours;
  state.counters["pugixml_parse_MBps"] = total_mb / pugi_s;
  state.counters["ratio"] = pugi_s / ours;  // goal >= 0.5
}
BENCHMARK(BM_SvgReadWriteVsPugixml)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
