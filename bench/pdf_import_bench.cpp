// PDF page import speed, each against the poppler tool that does the same
// job, on the same generated PDF in the same run (the goal: ours at most
// 1.2x theirs):
//   page raster at 300/72 px/pt (PNG data URI)  vs  pdftoppm -r 300 -png
//   page to SVG (cairo SVG surface)              vs  pdftocairo -svg
// The PDF: one Letter page of 20 000 filled and stroked curves, 400 lines of
// text and a 1000 x 1000 photo-like image, written by cairo.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdfpages/pdf_pages.h"
#include "util/file_io.h"

namespace {

namespace fs = std::filesystem;

// Generates the test page on the first call and returns the same path afterwards. The benchmarks
// call it before their timed loops, so drawing the PDF is not measured, and they put their own
// output files in the same directory.
const fs::path& pdf_bench_file() {
  static const fs::path file = [] {
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tavelle-pdf-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "page.pdf";
    cairo_surface_t* s = cairo_pdf_surface_create(out.c_str(), 612, 792);
    cairo_t* cr = cairo_create(s);
    // The seed is fixed, so the generator yields the same number sequence on every run.
    unsigned x = 7;
    auto rnd = [&](double m) {
      x = x * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat with short periods, so the lowest eight are
      // dropped. The rest is scaled to at least 0 and below m: a remainder of 50000 with m = 40
      // gives 20.
      return static_cast<double>((x >> 8) % 100000u) / 100000.0 * m;
    };
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1000, 1000);
    unsigned char* d = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < 1000; ++y)
      for (int i = 0; i < 1000; ++i) {
        // The stride is in bytes, so the row is found on the byte pointer before the cast to
        // 32-bit pixels.
        auto* p = reinterpret_cast<std::uint32_t*>(d + y * stride) + i;
        // The sine term keeps the value between 1 and 255, so the shifts below cannot spill into a
        // neighbouring channel.
        const unsigned r = static_cast<unsigned>(128 + 127 * std::sin(i * 0.013 + y * 0.007));
        const unsigned g = static_cast<unsigned>(128 + 127 * std::sin(y * 0.011));
        const unsigned b = static_cast<unsigned>(rnd(255));
        *p = (r << 16) | (g << 8) | b;
      }
    // cairo must be told that the pixels were written directly, before the surface is used as a
    // source.
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    cairo_translate(cr, 306, 40);
    // The 1000 pixel image shrinks to 250 units and covers x 306 to 556 and y 40 to 290. The save
    // and restore around it keep this scale off the curves and text.
    cairo_scale(cr, 0.25, 0.25);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    for (int i = 0; i < 20000; ++i) {
      const double cx = rnd(612), cy = rnd(792);
      cairo_move_to(cr, cx, cy);
      cairo_curve_to(cr, cx + rnd(40) - 20, cy + rnd(40) - 20, cx + rnd(40) - 20, cy + rnd(40) - 20, cx + rnd(30),
                     cy + rnd(30));
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, rnd(1), rnd(1), rnd(1), 0.8);
      // The path has to survive the fill, because the stroke below outlines the same curve; a
      // plain fill would clear it.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 0.3);
      cairo_stroke(cr);
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 6);
    for (int line = 0; line < 400; ++line) {
      // Even lines start at x 20 and odd ones at 320; the last baseline is 10 + 399 * 1.9 = 768.1,
      // still on the 792 unit page.
      cairo_move_to(cr, 20 + (line % 2) * 300, 10 + line * 1.9);
      cairo_show_text(cr, "The quick brown fox jumps over the lazy dog 0123456789");
    }
    cairo_destroy(cr);
    // Dropping the last reference finishes the PDF and writes its end, so this must happen before
    // the path is handed out.
    cairo_surface_destroy(s);
    return out;
  }();
  return file;
}

bool pdf_bench_run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

void BM_PdfPageRasterOurs(benchmark::State& state) {
  const fs::path file = pdf_bench_file();
  for (auto _ : state) {
    auto bytes = kb::read_file(file);
    // The buffer is moved into the opened document, so every iteration reads the file again, as
    // the command line tool must too.
    auto pdf = pdfpages::open_pdf(std::move(*bytes));
    auto r = pdfpages::page_raster(*pdf, 1);
    if (!r) state.SkipWithError("no raster");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PdfPageRasterOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfPageRasterPdftoppm(benchmark::State& state) {
  const fs::path file = pdf_bench_file();
  const std::string out = (file.parent_path() / "ppm").string();
  for (auto _ : state)
    if (!pdf_bench_run("pdftoppm -r 300 -png -f 1 -l 1 '" + file.string() + "' '" + out + "'"))
      state.SkipWithError("pdftoppm failed");
}
// Wall time is used because the tool works in a child process, whose CPU time would not show in
// this one's.
BENCHMARK(BM_PdfPageRasterPdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfPageToSvgOurs(benchmark::State& state) {
  const fs::path file = pdf_bench_file();
  const fs::path out = file.parent_path() / "ours.svg";
  for (auto _ : state) {
    auto bytes = kb::read_file(file);
    auto svg = pdfpages::convert_pdf_page_to_svg(*bytes, 1);
    // The write to disk is part of the timing, since pdftocairo also writes its SVG to a file.
    if (!svg || !kb::write_file_atomic(out, *svg).ok()) state.SkipWithError("no svg");
  }
}
BENCHMARK(BM_PdfPageToSvgOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfPageToSvgPdftocairo(benchmark::State& state) {
  const fs::path file = pdf_bench_file();
  const std::string out = (file.parent_path() / "theirs.svg").string();
  for (auto _ : state)
    if (!pdf_bench_run("pdftocairo -svg -f 1 -l 1 '" + file.string() + "' '" + out + "'"))
      state.SkipWithError("pdftocairo failed");
}
BENCHMARK(BM_PdfPageToSvgPdftocairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
