// Rendered export speed.
//
// PNG: svg-export against rsvg-convert on the same drawings at 1000 px, both
// as a process that reads the file, draws and writes a PNG, in the same run
// (the goal: ours at most 1.0x theirs). Drawings: generated map-like pages of
// 400 to 100 000 objects, plus real-world icons from the system when there.
//
// CMYK: the rewrite of a 20 MB Flate-compressed PDF in process, against
// `qpdf --recompress-flate` on the same file (the goal: at most 2x qpdf).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/export/pdf_cmyk.h"
#include "canvas/export/raster_export.h"
#include "util/file_io.h"

namespace {

namespace fs = std::filesystem;

// Builds a page of 800 by 600 user units whose objects cycle through four kinds: gradient
// rectangles, circles and curved paths styled by class, and translucent polygons. It needs at
// least one object, because the group closed at the end is opened inside the loop.
std::string export_bench_drawing(int objects, unsigned seed) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">"
      "<style>.road{stroke:#555;stroke-width:1.5;fill:none}.park{fill:#9c6}</style>"
      "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#f80\"/>"
      "<stop offset=\"1\" stop-color=\"#08f\"/></linearGradient></defs>";
  unsigned x = seed;
  auto rnd = [&](int m) {
    // A linear congruential step on unsigned, where overflow wraps by definition. The low bits of
    // such a generator repeat after a few steps, so the lowest 8 are shifted out before the
    // modulus.
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
  };
  const auto num = [](int v) { return std::to_string(v); };
  for (int i = 0; i < objects; ++i) {
    // A new group starts every 50 objects. At i = 0 there is none to close yet; at i = 50, 100 and
    // so on the previous one is closed first.
    if (i % 50 == 0) s += i ? "</g><g opacity=\"0.9\">" : "<g opacity=\"0.9\">";
    const int cx = rnd(800), cy = rnd(600);
    switch (i % 4) {
      case 0:
        s += "<rect x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" width=\"40\" height=\"25\" rx=\"4\" fill=\"url(#g)\"/>";
        break;
      case 1:
        s += "<circle class=\"park\" cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"12\"/>";
        break;
      case 2: {
        s += "<path class=\"road\" d=\"M" + num(cx) + " " + num(cy);
        for (int k = 0; k < 6; ++k)
          s += " C" + num(rnd(800)) + " " + num(rnd(600)) + " " + num(rnd(800)) + " " + num(rnd(600)) + " " +
               num(rnd(800)) + " " + num(rnd(600));
        s += "\"/>";
        break;
      }
      default:
        s += "<polygon points=\"" + num(cx) + "," + num(cy) + " " + num(cx + 30) + "," + num(cy + 10) + " " +
             num(cx + 10) + "," + num(cy + 35) + "\" fill=\"#e33\" fill-opacity=\"0.7\" stroke=\"purple\"/>";
    }
  }
  s += "</g></svg>";
  return s;
}

struct BenchInput {
  fs::path path;
  double width = 800;  // page width in user units
};

fs::path export_bench_dir() {
  // Made once per process, on the first call; the process id in the name keeps parallel runs
  // apart.
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tavelle-export-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Generated drawings of `objects` objects (0: the system's real-world icons).
std::vector<BenchInput> export_bench_inputs(int objects) {
  std::vector<BenchInput> out;
  if (objects > 0) {
    const fs::path p = export_bench_dir() / ("drawing" + std::to_string(objects) + ".svg");
    // The name depends on the count alone, so both PNG benchmarks get the same file and the second
    // caller finds it already written.
    if (!fs::exists(p)) (void)kb::write_file_atomic(p, export_bench_drawing(objects, 11u));
    out.push_back({p, 800});
    return out;
  }
  const fs::path icons = "/usr/share/icons/Adwaita/scalable";
  std::error_code ec;
  // The error_code forms report failure without throwing: a missing icon folder ends the loop at
  // once and the result is empty, which the callers turn into a skipped benchmark.
  for (auto it = fs::recursive_directory_iterator(icons, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() != ".svg") continue;
    svgexport::Prepared prep;
    auto text = kb::read_file(it->path());
    // prepare both sorts out files the exporter can't take and supplies the page width needed for
    // the resolution later.
    if (!text || !svgexport::prepare(text.value(), prep)) continue;
    out.push_back({it->path(), prep.page_width});
    if (out.size() == 40) break;
  }
  return out;
}

fs::path export_bench_own_folder() {
  std::error_code ec;
  // On Linux this link names the running binary. If it can't be read, the result is an empty path,
  // and the tool is then looked up in the current folder.
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// Runs the command through the shell with its output discarded; only exit status 0 counts as
// success. The same call also probes whether a tool is installed, by way of command -v.
bool export_bench_run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

void BM_ExportPngOurs(benchmark::State& state) {
  const fs::path tool = export_bench_own_folder() / "svg-export";
  if (!fs::exists(tool)) {
    state.SkipWithError("svg-export is not built beside the benchmark");
    return;
  }
  const std::vector<BenchInput> inputs = export_bench_inputs(static_cast<int>(state.range(0)));
  if (inputs.empty()) {
    state.SkipWithError("no input drawings");
    return;
  }
  const std::string out = (export_bench_dir() / "ours.png").string();
  for (auto _ : state)
    for (const BenchInput& in : inputs) {
      // With one user unit taken as one pixel at 72 dpi, this makes the image 1000 pixels wide
      // whatever the page: width 800 gives 90 dpi, and 800 * 90 / 72 = 1000.
      const std::string dpi = std::to_string(72.0 * 1000.0 / in.width);
      std::string cmd(1, '\'');
      cmd.append(tool.string()).append("' '").append(in.path.string()).append("' '").append(out).append("' --dpi ");
      cmd.append(dpi);
      if (!export_bench_run(cmd)) {
        state.SkipWithError(("svg-export failed on " + in.path.string()).c_str());
        return;
      }
    }
  state.counters["files"] = static_cast<double>(inputs.size());
}
// The work happens in child processes, whose processor time isn't counted for this one, so the
// wall clock is used.
BENCHMARK(BM_ExportPngOurs)->Arg(0)->Arg(400)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportPngRsvg(benchmark::State& state) {
  if (!export_bench_run("command -v rsvg-convert")) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  const std::vector<BenchInput> inputs = export_bench_inputs(static_cast<int>(state.range(0)));
  if (inputs.empty()) {
    state.SkipWithError("no input drawings");
    return;
  }
  const std::string out = (export_bench_dir() / "rsvg.png").string();
  for (auto _ : state)
    for (const BenchInput& in : inputs)
      if (!export_bench_run("rsvg-convert -w 1000 '" + in.path.string() + "' -o '" + out + "'")) {
        state.SkipWithError(("rsvg-convert failed on " + in.path.string()).c_str());
        return;
      }
  state.counters["files"] = static_cast<double>(inputs.size());
}
BENCHMARK(BM_ExportPngRsvg)->Arg(0)->Arg(400)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// In process: drawing and encoding only.
void BM_ExportPngInProcess(benchmark::State& state) {
  const std::string svg = export_bench_drawing(static_cast<int>(state.range(0)), 11u);
  svgexport::ExportOptions o;
  o.target_width = 1000;
  std::string png;
  for (auto _ : state) {
    if (!svgexport::render_png(svg, {}, o, png)) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_ExportPngInProcess)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A PDF of 170 pages whose Flate content streams hold about 20 MB in all,
// with a few colours equal to the red swatch.
const fs::path& export_bench_pdf() {
  static const fs::path path = [] {
    unsigned x = 5;
    auto rnd = [&](int m) {
      x = x * 1103515245u + 12345u;
      return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
    };
    // Entry i of bodies is PDF object i + 1. The second one, the page tree, stays empty until the
    // page numbers it lists are known.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const int pages = 170;
    for (int p = 0; p < pages; ++p) {
      // Each page adds two objects, itself and then its stream: the first page is 3 with stream 4,
      // the next 5 with stream 6.
      const int page_obj = static_cast<int>(bodies.size()) + 1;
      kids += std::to_string(page_obj) + " 0 R ";
      bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                       std::to_string(page_obj + 1) + " 0 R >>");
      std::string content;
      // The limit applies before compression: 170 pages of at least 320 000 bytes come to over 54
      // MB of operators.
      while (content.size() < 320000) {
        const int c = rnd(10);
        // About one colour in ten is pure red, which matches the 0xFF0000 swatch of the CMYK
        // benchmark.
        if (c == 0) content += "1 0 0 rg\n";
        else content += "0." + std::to_string(rnd(1000)) + " 0." + std::to_string(rnd(1000)) + " 0." +
                        std::to_string(rnd(1000)) + " rg\n";
        content += std::to_string(rnd(612)) + "." + std::to_string(rnd(100)) + " " + std::to_string(rnd(792)) + "." +
                   std::to_string(rnd(100)) + " " + std::to_string(rnd(90)) + " " + std::to_string(rnd(90)) +
                   " re f\n";
      }
      std::string z;
      (void)svgexport::zlib_deflate(content, z);
      // Length counts only the compressed bytes, so the newline before endstream is left out of
      // it.
      bodies.push_back("<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode >>\nstream\n" + z +
                       "\nendstream");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // Taken before the object is appended, since the cross-reference table must hold the byte
      // where each object starts.
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
      char entry[32];
      // A table entry must be exactly 20 bytes, so that entry k can be found by multiplying: 10
      // digits, a space, 5 digits, a space, n, a space and the newline.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
      pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    const fs::path p = export_bench_dir() / "big.pdf";
    (void)kb::write_file_atomic(p, pdf);
    return p;
  }();
  return path;
}

// The PDF is built and read before the loop, so only the rewrite in memory is timed.
void BM_CmykRewrite20MB(benchmark::State& state) {
  auto pdf = kb::read_file(export_bench_pdf());
  if (!pdf) {
    state.SkipWithError("no PDF");
    return;
  }
  const svgexport::CmykSwatchMap red = {{0xFF0000, svgexport::Cmyk{0, 1, 1, 0}}};
  std::int32_t count = 0;
  for (auto _ : state) {
    const std::string out = svgexport::pdf_to_cmyk_with_swatches(pdf.value(), red, &count);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["MB"] = static_cast<double>(pdf.value().size()) / 1e6;
  state.counters["converted"] = count;
}
BENCHMARK(BM_CmykRewrite20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Unlike the rewrite above, each iteration here also pays for starting a process and for reading
// and writing the files.
void BM_QpdfRecompressFlate20MB(benchmark::State& state) {
  if (!export_bench_run("command -v qpdf")) {
    state.SkipWithError("qpdf is not installed");
    return;
  }
  const fs::path in = export_bench_pdf();
  const std::string out = (export_bench_dir() / "qpdf.pdf").string();
  for (auto _ : state)
    if (!export_bench_run("qpdf --recompress-flate '" + in.string() + "' '" + out + "'")) {
      state.SkipWithError("qpdf failed");
      return;
    }
}
BENCHMARK(BM_QpdfRecompressFlate20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
