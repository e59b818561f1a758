// Canvas frames on a drawing of about 1 MB at 1000 x 800 view points and
// backing scale 2 (2000 x 1600 pixels): a full frame (the document recorded
// again and drawn) against a chrome-only frame (a marquee over an unchanged
// document), and against the scene renderer drawing the same document once
// at that size, which is what svg-render does apart from reading and writing
// files. The svg-render process itself runs on the same file for reference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/norv_skia_view.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/scene_renderer.h"
#include "util/file_io.h"
#include "util/manual_queue.h"

namespace canvas::detail {
// The benchmark drives a marquee the way the selection tool would.
struct ViewAccess {
  static void marquee(NorvSkiaView& v, double x0, double y0, double x1, double y1) {
    v.marquee_ = true;
    v.marqStart_ = {x0, y0};
    v.marqCur_ = {x1, y1};
  }
  static void dropPicture(NorvSkiaView& v) { v.docPicture_.reset(); }
};
}  // namespace canvas::detail

namespace {

namespace fs = std::filesystem;

// A map-like drawing: layers of long curved paths (roads, rivers, borders),
// filled areas with gradients, labels and markers, nested groups with
// transforms; generated to about `bytes` of SVG text.
std::string make_map(std::size_t bytes) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"800\" viewBox=\"0 0 1000 800\">"
      "<defs><linearGradient id=\"water\" x1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#9cf\"/>"
      "<stop offset=\"1\" stop-color=\"#39c\"/></linearGradient>"
      "<radialGradient id=\"park\"><stop offset=\"0\" stop-color=\"#cfc\"/><stop offset=\"1\" stop-color=\"#494\"/>"
      "</radialGradient></defs>";
  unsigned x = 12345;
  auto rnd = [&](int m) {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
  };
  int layer = 0;
  while (s.size() < bytes) {
    s += "<g id=\"layer" + std::to_string(layer) + "\" transform=\"translate(" + std::to_string(rnd(20)) + " " +
         std::to_string(rnd(20)) + ")\">";
    for (int i = 0; i < 60; ++i) {
      switch (i % 6) {
        case 0: {  // a road: a smooth random walk of curves, as maps draw them
          int px = rnd(1000), py = rnd(800);
          s += "<path d=\"M" + std::to_string(px) + " " + std::to_string(py);
          for (int k = 0; k < 24; ++k) {
            auto step = [&](int& v, int limit) { v = std::clamp(v + rnd(61) - 30, 0, limit); };
            int c1x = px, c1y = py, c2x, c2y;
            step(c1x, 1000), step(c1y, 800);
            c2x = c1x, c2y = c1y;
            step(c2x, 1000), step(c2y, 800);
            px = c2x, py = c2y;
            step(px, 1000), step(py, 800);
            s += " C" + std::to_string(c1x) + "." + std::to_string(rnd(10)) + " " + std::to_string(c1y) + " " +
                 std::to_string(c2x) + " " + std::to_string(c2y) + " " + std::to_string(px) + " " + std::to_string(py);
          }
          s += "\" fill=\"none\" stroke=\"#f9c846\" stroke-width=\"3\" stroke-linecap=\"round\"/>";
          break;
        }
        case 1: {  // a lake
          const int cx = rnd(1000), cy = rnd(800);
          s += "<path d=\"M" + std::to_string(cx) + " " + std::to_string(cy);
          for (int k = 0; k < 10; ++k)
            s += " Q" + std::to_string(cx + rnd(80) - 40) + " " + std::to_string(cy + rnd(80) - 40) + " " +
                 std::to_string(cx + rnd(60) - 30) + " " + std::to_string(cy + rnd(60) - 30);
          s += " Z\" fill=\"url(#water)\" stroke=\"#27a\" stroke-width=\"0.5\"/>";
          break;
        }
        case 2:
          s += "<ellipse cx=\"" + std::to_string(rnd(1000)) + "\" cy=\"" + std::to_string(rnd(800)) +
               "\" rx=\"30\" ry=\"18\" fill=\"url(#park)\" opacity=\"0.8\"/>";
          break;
        case 3:
          s += "<text x=\"" + std::to_string(rnd(1000)) + "\" y=\"" + std::to_string(rnd(800)) +
               "\" font-family=\"sans-serif\" font-size=\"9\" fill=\"#333\">Street " + std::to_string(rnd(999)) +
               "</text>";
          break;
        case 4:
          s += "<rect x=\"" + std::to_string(rnd(1000)) + "\" y=\"" + std::to_string(rnd(800)) +
               "\" width=\"14\" height=\"10\" fill=\"#d9d0c9\" stroke=\"#b0a090\" stroke-width=\"0.5\"/>";
          break;
        default: {  // a boundary: a dashed polyline wandering nearby
          int px = rnd(1000), py = rnd(800);
          s += "<polyline points=\"";
          for (int k = 0; k < 12; ++k) {
            px = std::clamp(px + rnd(81) - 40, 0, 1000);
            py = std::clamp(py + rnd(81) - 40, 0, 800);
            s += std::to_string(px) + "," + std::to_string(py) + " ";
          }
          s += "\" fill=\"none\" stroke=\"#777\" stroke-dasharray=\"6 3\"/>";
        }
      }
    }
    s += "</g>";
    ++layer;
  }
  return s + "</svg>";
}

const std::string& drawing() {
  static const std::string text = make_map(1 << 20);
  return text;
}

struct Rig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::unique_ptr<canvas::NorvSkiaView> view;
  Rig() {
    view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue,
                                                  std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setSceneMode(true);
    view->loadSVGString(drawing());
    view->fitPage();
    queue->runPending();
  }
};

// The document changed (as after an edit): recorded again and drawn.
void BM_CanvasFullFrame(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    canvas::detail::ViewAccess::dropPicture(*rig.view);
    rig.view->presentFromCache();
  }
  state.counters["bytes"] = static_cast<double>(drawing().size());
}
BENCHMARK(BM_CanvasFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom: the picture replayed at a new camera, chrome drawn.
void BM_CanvasZoomFrame(benchmark::State& state) {
  Rig rig;
  double z = 0.9;
  for (auto _ : state) {
    z = z == 0.9 ? 1.1 : 0.9;
    rig.view->setZoom(z, {0, 0});
    rig.queue->runPending();
  }
}
BENCHMARK(BM_CanvasZoomFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only chrome changed: a marquee grows over the unchanged document.
void BM_CanvasChromeOnlyFrame(benchmark::State& state) {
  Rig rig;
  double d = 0;
  for (auto _ : state) {
    d = d > 300 ? 0 : d + 7;
    canvas::detail::ViewAccess::marquee(*rig.view, 100, 100, 200 + d, 150 + d);
    rig.view->presentFromCache();
  }
}
BENCHMARK(BM_CanvasChromeOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene renderer drawing the document once at 2000 x 1600 (svg-render's
// drawing step, same quality as the canvas frame).
void BM_SceneRenderAtFrameSize(benchmark::State& state) {
  svgscene::Document doc = svgscene::parse_document(drawing());
  svgscene::SceneRenderer renderer(&doc.root);
  auto surface = gfx::Surface::MakeRaster(2000, 1600);
  for (auto _ : state) {
    renderer.quality_ = state.range(0);
    gfx::Canvas* c = surface->getCanvas();
    c->save();
    c->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
    c->scale(2, 2);
    renderer.render(c, svgscene::Rect{});
    c->restore();
    surface->pixels();
  }
}
BENCHMARK(BM_SceneRenderAtFrameSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The svg-render process on the same file at 2000 pixels wide (reading,
// drawing and PNG writing).
void BM_SvgRenderProcess(benchmark::State& state) {
  std::error_code ec;
  const fs::path tool = fs::read_symlink("/proc/self/exe", ec).parent_path() / "svg-render";
  if (!fs::exists(tool)) {
    state.SkipWithError("svg-render is not built beside the benchmark");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("tavelle-canvas-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  (void)kb::write_file_atomic(dir / "map.svg", drawing());
  std::string cmd;
  for (const std::string& part : {tool.string(), (dir / "map.svg").string(), (dir / "out.png").string()}) {
    cmd.append(1, '\'');
    cmd.append(part);
    cmd.append("' ");
  }
  cmd.append("--width 2000");
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("svg-render failed");
      break;
    }
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SvgRenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
