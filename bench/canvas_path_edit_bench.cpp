// Path edit at its frame budget (16.7 ms at 60 Hz): one drag step of an
// anchor on a path of 20 000 cubic segments (the draft, the scratch
// transaction that previews it and the grips rebuilt from it), with the
// path alone and among 10 000 other objects; the same step with its frame;
// and the grips of that path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "canvas/norv_skia_view.h"
#include "canvas/pathedit/pe_state.h"
#include "canvas/pathedit/raw_segs.h"
#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace {

using svgscene::Point;

// A spiral of `segments` short cubics (40 turns) around the page centre.
std::string long_path_d(int segments) {
  const double turns = 40, c = 3.14159265358979 * 2 * turns / segments;
  auto at = [&](double i, double& x, double& y) {
    const double r = 10 + 370 * i / segments;
    x = 500 + r * std::cos(i * c);
    y = 400 + r * std::sin(i * c);
  };
  std::string d = "M 510 400";
  for (int i = 0; i < segments; ++i) {
    double x1, y1, x2, y2, x, y;
    at(i + 1.0 / 3, x1, y1);
    at(i + 2.0 / 3, x2, y2);
    at(i + 1.0, x, y);
    d += " C " + svgscene::format_number(std::round(x1 * 100) / 100) + " " +
         svgscene::format_number(std::round(y1 * 100) / 100) + " " + svgscene::format_number(std::round(x2 * 100) / 100) +
         " " + svgscene::format_number(std::round(y2 * 100) / 100) + " " +
         svgscene::format_number(std::round(x * 100) / 100) + " " + svgscene::format_number(std::round(y * 100) / 100);
  }
  return d;
}

std::string drawing(int segments, int others) {
  std::string s = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="800" viewBox="0 0 1000 800">)svg"
                  R"svg(<g><title>Layer 1</title>)svg";
  for (int i = 0; i < others; ++i)
    s += "<rect x=\"" + std::to_string(i % 100 * 10) + "\" y=\"" + std::to_string(i / 100 * 8) +
         "\" width=\"6\" height=\"5\" fill=\"#39c\"/>";
  s += "<path id=\"long\" fill=\"none\" stroke=\"#000\" d=\"" + long_path_d(segments) + "\"/></g></svg>";
  return s;
}

// One drag step; with `frame` the step also draws its frame (the document
// re-recorded with the edited path and the path-edit chrome) at 1000 x 800.
void path_edit_drag(benchmark::State& state, bool frame) {
  auto queue = std::make_shared<kb::ManualQueue>();
  auto model = std::make_shared<vectormodel::NorvSkiaModel>();
  model->loadMasterSVG(drawing(20000, static_cast<int>(state.range(0))));
  auto view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  view->setSceneMode(true);
  view->setMasterModel(model);
  view->bindMasterScene();
  queue->runPending();
  if (!frame) view->teardownRenderBackend();  // no frames: the edit step alone
  const svgscene::Node* path = model->masterSceneOpaquePtr()->findById("long");
  view->enterPathEditNode(path->nid);
  // The anchor in the middle of the path.
  const std::int32_t seg = 10000;
  Point anchor{};
  for (const canvas::PEGrip& grip : view->pathEditState().grips)
    if (!grip.ctrl && grip.seg == seg) anchor = {grip.x, grip.y};
  view->peSeedAnchorDragSeg(seg, anchor);
  double dy = 0;
  for (auto _ : state) {
    dy = dy > 30 ? 0 : dy + 1;
    view->applyPathEditDraftDx(0.5, dy, false, false, false);
    benchmark::DoNotOptimize(view->pathEditState().grips.size());
  }
  state.counters["grips"] = static_cast<double>(view->pathEditState().grips.size());
  view->commitPathEdit();
  view.reset();
}

void BM_PathEditDragStep(benchmark::State& state) { path_edit_drag(state, false); }
BENCHMARK(BM_PathEditDragStep)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PathEditDragStepWithFrame(benchmark::State& state) { path_edit_drag(state, true); }
BENCHMARK(BM_PathEditDragStepWithFrame)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PathEditGrips(benchmark::State& state) {
  const std::vector<canvas::RawSeg> segs = canvas::parseRawSegs(long_path_d(20000));
  std::vector<canvas::PEGrip> grips;
  std::vector<canvas::PELine> lines;
  for (auto _ : state) {
    canvas::buildPEGrips(segs, grips, lines);
    benchmark::DoNotOptimize(grips.data());
  }
}
BENCHMARK(BM_PathEditGrips)->Unit(benchmark::kMillisecond);

}  // namespace
