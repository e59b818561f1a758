// The transform and gradient tools at their frame budget (16.7 ms at 60 Hz)
// on a 1000 x 800 view at backing scale 2:
// - the ghost of a rotate-tool drag over a selection of 20 000 segments
//   (200 paths of 100 cubics or 100 lines, in a rotated group), drawn into
//   a frame-sized surface, beside a drag event with its whole frame; and the
//   ghost's parts: the device path, the general stroker, the thin lines;
// - the move ghost of a selection drag over the same selection, alone and
//   with its drag event and frame;
// - one gradient preview step (handle drag: the edit in the scratch
//   transaction, the document re-recorded and the frame drawn) on an object
//   alone and on the object among 10 000 others.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/drawing_generator.h"
#include "canvas/norv_skia_view.h"
#include "canvas/tools/ghost.h"
#include "gfx/surface.h"
#include "gfx/thin_lines.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace {

using svgscene::Point;

struct ToolRig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<vectormodel::NorvSkiaModel> model = std::make_shared<vectormodel::NorvSkiaModel>();
  std::unique_ptr<canvas::NorvSkiaView> view;

  explicit ToolRig(const std::string& svg) {
    model->loadMasterSVG(svg);
    view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->bindMasterScene();
    view->fitPage();
    queue->runPending();
    view->renderNow();
  }
  ~ToolRig() { view.reset(); }
  canvas::MouseEvent at(Point world) const {
    const Point d = svgscene::map_point(view->cameraMatrix(), world);
    canvas::MouseEvent e;
    e.location = {d.x / view->backingScale(), d.y / view->backingScale()};
    e.clickCount = 1;
    return e;
  }
};

// 200 paths of 100 segments each (cubics, or straight lines), in a rotated
// group.
std::string curvy_drawing(bool lines = false) {
  std::string s = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="800" viewBox="0 0 1000 800">)svg"
                  R"svg(<g><title>Layer 1</title><g id="sel" data-norv-nid="9000001" transform="rotate(5 500 400)">)svg";
  for (int p = 0; p < 200; ++p) {
    const int y = 20 + p * 3;
    s += "<path fill=\"none\" stroke=\"#000\" d=\"M 20 " + std::to_string(y);
    for (int k = 0; k < 100; ++k) {
      const int x = 20 + k * 9;
      if (lines)
        s += " L " + std::to_string(x + 9) + " " + std::to_string(y + (k % 2 ? 4 : -4));
      else
        s += " C " + std::to_string(x + 3) + " " + std::to_string(y - 8) + " " + std::to_string(x + 6) + " " +
             std::to_string(y + 8) + " " + std::to_string(x + 9) + " " + std::to_string(y);
    }
    s += "\"/>";
  }
  return s + "</g></g></svg>";
}

void BM_RotateGhost20kSegments(benchmark::State& state) {
  const bool frame = state.range(0) != 0, lines = state.range(1) != 0;
  ToolRig rig(curvy_drawing(lines));
  rig.view->setSelectionByNids({"9000001"});
  rig.view->setActiveTool("xrotate");
  rig.view->placeXformPivotAtWorld(500, 400);
  rig.view->mouseDown(rig.at({900, 400}));
  rig.view->mouseDragged(rig.at({880, 500}));
  auto surface = gfx::Surface::MakeRaster(2000, 1600);
  int i = 0;
  for (auto _ : state) {
    if (frame) {
      // One drag event: the angle moves and the frame is drawn with the ghost.
      rig.view->mouseDragged(rig.at({880, 500.0 + (i++ % 20)}));
    } else {
      rig.view->drawTransformGhost(surface->getCanvas());
      benchmark::DoNotOptimize(surface->pixels());
    }
  }
  state.SetLabel(std::string(frame ? "drag event and frame" : "ghost only") + (lines ? ", lines" : ", cubics"));
  rig.view->mouseUp(rig.at({880, 500}));
}
BENCHMARK(BM_RotateGhost20kSegments)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The move ghost of a selection drag over the same selection: the ghost
// alone, and a drag event with its whole frame (the moved selection drawn
// from its recorded pictures, the ghost over it).
void BM_MoveGhost20kSegments(benchmark::State& state) {
  const bool frame = state.range(0) != 0;
  ToolRig rig(curvy_drawing());
  rig.view->setSelectionByNids({"9000001"});
  // A press on the first curve's start (the group is turned about the
  // centre), then past the drag threshold.
  const Point start = svgscene::map_point(svgscene::rotation_about(5, 500, 400), {20, 20});
  rig.view->mouseDown(rig.at(start));
  rig.view->mouseDragged(rig.at({start.x + 10, start.y + 10}));
  auto surface = gfx::Surface::MakeRaster(2000, 1600);
  int i = 0;
  for (auto _ : state) {
    if (frame) {
      rig.view->mouseDragged(rig.at({start.x + 10 + (i % 20), start.y + 10 + (i++ % 15)}));
      rig.queue->runPending();
    } else {
      rig.view->drawGhost(surface->getCanvas());
      benchmark::DoNotOptimize(surface->pixels());
    }
  }
  state.SetLabel(rig.view->ghostDelta().x != 0 ? (frame ? "drag event and frame" : "ghost only") : "no drag");
  rig.view->mouseUp(rig.at({start.x + 10, start.y + 10}));
}
BENCHMARK(BM_MoveGhost20kSegments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GradientPreviewStep(benchmark::State& state) {
  const std::size_t others = static_cast<std::size_t>(state.range(0));
  std::string svg = bench::flat_drawing(others, bench::Placement::in_layer);
  const std::string target =
      R"svg(<defs><linearGradient id="gtool"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient></defs>)svg"
      R"svg(<rect id="gobj" data-norv-nid="9000002" x="100" y="100" width="400" height="300" fill="url(#gtool)"/>)svg";
  svg.insert(svg.rfind("</svg>"), target);
  ToolRig rig(svg);
  rig.view->setSelectionByNids({"9000002"});
  rig.view->setActiveTool("gradienttool");
  rig.view->mouseDown(rig.at({500, 100}));  // the end handle (1, 0)
  int i = 0;
  for (auto _ : state) {
    rig.queue->advance(std::chrono::milliseconds(20));  // each step is past the preview interval
    rig.view->mouseDragged(rig.at({450.0 - (i++ % 100), 200}));
  }
  rig.view->mouseUp(rig.at({400, 200}));
  state.SetLabel(others ? "among 10 000 objects" : "the object alone");
}
BENCHMARK(BM_GradientPreviewStep)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The ghost's parts on the cubic selection: building the device path, and
// stroking it with the general stroker beside the thin-line rasterizer.
void BM_GhostParts(benchmark::State& state) {
  ToolRig rig(curvy_drawing());
  rig.view->setSelectionByNids({"9000001"});
  auto surface = gfx::Surface::MakeRaster(2000, 1600);
  const svgscene::Mat3 C = rig.view->cameraMatrix();
  gfx::Path path;
  canvas::tools::append_ghost_outlines(path, rig.view->boundScene()->root(), rig.view->selection(), C,
                                       svgscene::rotation_about(3, 500, 400), nullptr);
  gfx::Paint p(0xFF4F80FF);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(2);
  p.setAntiAlias(true);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      gfx::Path q;
      canvas::tools::append_ghost_outlines(q, rig.view->boundScene()->root(), rig.view->selection(), C,
                                           svgscene::rotation_about(3, 500, 400), nullptr);
      benchmark::DoNotOptimize(q);
    } else if (state.range(0) == 1) {
      surface->getCanvas()->drawPath(path, p);
    } else {
      gfx::stroke_thin_lines(*surface->getCanvas(), path, 0xFF4F80FF, 2);
      benchmark::DoNotOptimize(surface->pixels());
    }
  }
  static const char* const kWhat[] = {"build path", "general stroker", "thin lines"};
  state.SetLabel(std::string(kWhat[state.range(0)]) + ", " + std::to_string(path.countPoints()) + " points");
}
BENCHMARK(BM_GhostParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}  // namespace
