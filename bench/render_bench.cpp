// Drawing speed: our renderer against rsvg-convert on the same generated
// drawings (shapes and paints; a page of words) in the same run (both as a
// process that reads the file, draws at 1000 px and writes a PNG, so
// start-up and encoding count on both sides), and replaying a recorded
// picture against drawing the scene again.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/scene_renderer.h"
#include "util/concat.h"
#include "util/file_io.h"

namespace {

namespace fs = std::filesystem;

// A map-like drawing: many paths with strokes, gradients and groups.
std::string make_drawing(int objects, unsigned seed) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">"
      "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#f80\"/>"
      "<stop offset=\"1\" stop-color=\"#08f\"/></linearGradient>"
      "<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#070\"/>"
      "</radialGradient></defs>";
  // The generator's whole state is this one number, so the same object count and seed give the
  // same sequence of draws on each call; BM_RenderSceneFull and BM_ReplayPicture rely on that to
  // work on equal scenes.
  unsigned x = seed;
  auto rnd = [&](int m) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined, and the shift drops the low
    // bits, whose periods are short. The result lies in 0 to m - 1, so m must be above zero. With
    // seed 7 the first step gives x = 3429651764, x >> 8 = 13397077, and rnd(800) returns 277.
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
  };
  for (int i = 0; i < objects; ++i) {
    // Object 0 opens the first group; objects 50, 100 and so on close the previous one before
    // opening the next. Exactly one group is therefore open after the loop for the final closing
    // tag, provided there is at least one object.
    if (i % 50 == 0) s += i ? "</g><g opacity=\"0.8\">" : "<g opacity=\"0.8\">";
    const int cx = rnd(800), cy = rnd(600);
    switch (i % 4) {
      case 0:
        s += "<rect x=\"" + std::to_string(cx) + "\" y=\"" + std::to_string(cy) +
             "\" width=\"40\" height=\"25\" rx=\"4\" fill=\"url(#g)\" stroke=\"#333\"/>";
        break;
      case 1:
        s += "<circle cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
             "\" r=\"18\" fill=\"url(#r)\" stroke=\"black\" stroke-dasharray=\"4 2\"/>";
        break;
      // Eight cubics of three points each take 48 more draws, so a path shifts the positions of
      // the objects after it.
      case 2: {
        s += "<path d=\"M" + std::to_string(cx) + " " + std::to_string(cy);
        for (int k = 0; k < 8; ++k)
          s += " C" + std::to_string(rnd(800)) + " " + std::to_string(rnd(600)) + " " + std::to_string(rnd(800)) +
               " " + std::to_string(rnd(600)) + " " + std::to_string(rnd(800)) + " " + std::to_string(rnd(600));
        s += "\" fill=\"none\" stroke=\"#a0a\" stroke-width=\"2\" stroke-linejoin=\"round\"/>";
        break;
      }
      // The triangle can reach past the page: cx = 799 puts a corner at x = 829, outside the
      // viewBox.
      default:
        s += "<polygon points=\"" + std::to_string(cx) + "," + std::to_string(cy) + " " + std::to_string(cx + 30) +
             "," + std::to_string(cy + 10) + " " + std::to_string(cx + 10) + "," + std::to_string(cy + 35) +
             "\" fill=\"gold\" fill-opacity=\"0.7\" stroke=\"purple\"/>";
    }
  }
  s += "</g></svg>";
  return s;
}

// A poster-like page of words: many short texts in two families, five
// sizes and many colours, some bold (shaping, glyph outlines and their
// stem darkening at work).
std::string make_text_drawing(int texts, unsigned seed) {
  // The rnd(12) and rnd(5) calls below index these two tables, so their bounds must change with
  // the tables' lengths.
  static const char* const kWords[] = {"lorem", "ipsum", "dolor",  "sit",     "amet", "consectetur",
                                       "elit",  "sed",   "tempor", "labore",  "magna", "aliqua"};
  static const char* const kSizes[] = {"8", "10", "12", "16", "24"};
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0 0 800 600\">";
  unsigned x = seed;
  auto rnd = [&](int m) {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
  };
  for (int i = 0; i < texts; ++i) {
    // Every third text, starting with the first, is serif, and every seventh is bold. Colour
    // channels stay below 200, so no text comes out white.
    s += "<text x=\"" + std::to_string(rnd(750)) + "\" y=\"" + std::to_string(10 + rnd(590)) + "\" font-family=\"" +
         (i % 3 ? "sans-serif" : "serif") + "\" font-size=\"" + kSizes[rnd(5)] + "\"" +
         (i % 7 == 0 ? " font-weight=\"bold\"" : "") + " fill=\"rgb(" + std::to_string(rnd(200)) + "," +
         std::to_string(rnd(200)) + "," + std::to_string(rnd(200)) + ")\">";
    // Counts down from 1 to 5 words, so w > 1 means another word follows and no trailing space is
    // written.
    for (int w = 1 + rnd(5); w > 0; --w) {
      s += kWords[rnd(12)];
      if (w > 1) s += ' ';
    }
    s += "</text>";
  }
  s += "</svg>";
  return s;
}

// The static initialiser writes the input files on the first call only, so both programs read the
// same bytes. The process id in the name keeps concurrent runs apart.
fs::path bench_dir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tavelle-render-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    for (int i = 0; i < 3; ++i) {
      // Gives 400, 1000 and 1600 objects with seeds 7, 8 and 9.
      const std::string svg = make_drawing(400 + 600 * i, 7u + static_cast<unsigned>(i));
      (void)kb::write_file_atomic(d / ("drawing" + std::to_string(i) + ".svg"), svg);
    }
    (void)kb::write_file_atomic(d / "text.svg", make_text_drawing(3000, 11u));
    return d;
  }();
  return dir;
}

// Relies on Linux's /proc. The error_code overload yields an empty path on failure instead of
// throwing, and the tool is then looked for relative to the current directory.
fs::path own_folder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// Zero means the shell started and the command exited with success. The shell's own start-up is
// part of the time on both sides.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Draws each named file of the benchmark folder 1000 px wide with our
// svg-render or with rsvg-convert, once per iteration.
void render_files_ours(benchmark::State& state, const std::vector<std::string>& names) {
  const fs::path tool = own_folder() / "svg-render";
  if (!fs::exists(tool)) {
    state.SkipWithError("svg-render is not built beside the benchmark");
    return;
  }
  // Fetched before the loop, so generating the drawings is not timed.
  const fs::path dir = bench_dir();
  for (auto _ : state)
    for (const std::string& name : names)
      if (!run(kb::concat("'", tool.string(), "' '", (dir / name).string(), "' '", (dir / "ours.png").string(),
                          "' --width 1000"))) {
        // SkipWithError only marks the run as failed; the return is what stops further commands.
        state.SkipWithError("svg-render failed");
        return;
      }
}

void render_files_rsvg(benchmark::State& state, const std::vector<std::string>& names) {
  if (!run("command -v rsvg-convert >/dev/null 2>&1")) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  const fs::path dir = bench_dir();
  for (auto _ : state)
    for (const std::string& name : names)
      if (!run(kb::concat("rsvg-convert -w 1000 '", (dir / name).string(), "' -o '", (dir / "rsvg.png").string(),
                          "'"))) {
        state.SkipWithError("rsvg-convert failed");
        return;
      }
}

// These names must match the files bench_dir writes. One iteration draws all three, 3000 objects
// in total.
const std::vector<std::string> kDrawings = {"drawing0.svg", "drawing1.svg", "drawing2.svg"};

void BM_RenderOurs(benchmark::State& state) { render_files_ours(state, kDrawings); }
// The drawing happens in child processes, whose processor time is not this process's own, so
// wall-clock time is the figure to measure.
BENCHMARK(BM_RenderOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRsvg(benchmark::State& state) { render_files_rsvg(state, kDrawings); }
BENCHMARK(BM_RenderRsvg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page of words, by both programs as above.
void BM_RenderTextOurs(benchmark::State& state) { render_files_ours(state, {"text.svg"}); }
BENCHMARK(BM_RenderTextOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTextRsvg(benchmark::State& state) { render_files_rsvg(state, {"text.svg"}); }
BENCHMARK(BM_RenderTextRsvg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Full redraw of an unchanged scene against replaying its recorded picture.
void BM_RenderSceneFull(benchmark::State& state) {
  svgscene::Document doc = svgscene::parse_document(make_drawing(2000, 3));
  // The renderer is given a pointer into doc, so doc is declared first and outlives it.
  svgscene::SceneRenderer renderer(&doc.root);
  auto surface = gfx::Surface::MakeRaster(1000, 750);
  for (auto _ : state) {
    gfx::Canvas* c = surface->getCanvas();
    c->save();
    // Maps the 800 x 600 drawing onto 1000 x 750 pixels. Without the save and restore around it
    // the scale would compound, to 1.5625 in the second iteration.
    c->scale(1.25, 1.25);
    renderer.render(c, svgscene::Rect{});
    c->restore();
  }
}
BENCHMARK(BM_RenderSceneFull)->Unit(benchmark::kMillisecond);

void BM_ReplayPicture(benchmark::State& state) {
  svgscene::Document doc = svgscene::parse_document(make_drawing(2000, 3));
  svgscene::SceneRenderer renderer(&doc.root);
  gfx::PictureRecorder rec;
  // Recorded once, before the timed loop, in the drawing's own 800 x 600 units; the 1.25 scale is
  // applied at replay, so both benchmarks fill the same pixels.
  renderer.render(rec.beginRecording(gfx::Rect::MakeWH(800, 600)), svgscene::Rect{});
  auto picture = rec.finishRecordingAsPicture();
  auto surface = gfx::Surface::MakeRaster(1000, 750);
  for (auto _ : state) {
    gfx::Canvas* c = surface->getCanvas();
    c->save();
    c->scale(1.25, 1.25);
    c->drawPicture(picture);
    c->restore();
  }
}
BENCHMARK(BM_ReplayPicture)->Unit(benchmark::kMillisecond);

}  // namespace
