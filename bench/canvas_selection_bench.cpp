// The selection tool at scale: the pick a press makes in a drawing of
// 100 000 objects (the hit index's owner pick with stroke and area hits, as
// the canvas asks it) and a whole click through the canvas (which also
// measures every text element); and, on 10 000 objects at 1000 x 800 view
// points and backing scale 2, a frame of a ghost move drag with smart guides
// (one drag event: delta, snapping, ghost and guide drawn) beside a
// chrome-only frame of the same view in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/drawing_generator.h"
#include "canvas/norv_skia_view.h"
#include "scene/hit/hit_index.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace {

using svgscene::Point;

// Without a toolkit the view draws at its default backing scale of 2.
struct SelectionRig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<vectormodel::NorvSkiaModel> model = std::make_shared<vectormodel::NorvSkiaModel>();
  std::unique_ptr<canvas::NorvSkiaView> view;

  explicit SelectionRig(std::size_t objects) : SelectionRig(bench::flat_drawing(objects, bench::Placement::in_layer)) {}
  explicit SelectionRig(const std::string& svg) {
    model->loadMasterSVG(svg);
    view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->bindMasterScene();
    view->fitPage();
    queue->runPending();
    view->renderNow();
  }
  ~SelectionRig() { view.reset(); }

  Point viewOf(Point world) const {
    const Point d = svgscene::map_point(view->cameraMatrix(), world);
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  // A world point over the first object that a plain click selects.
  Point objectPoint() {
    const svgscene::Rect page = view->pageRect();
    svgscene::PickQuery q;
    q.level = 1;
    q.zoom = view->cameraMatrix().a;
    q.area = true;
    for (double y = page.ymin + 5; y < page.ymax; y += 7)
      for (double x = page.xmin + 5; x < page.xmax; x += 7)
        if (view->hitIndex()->pick({x, y}, q).id != 0) return {x, y};
    return {page.xmin, page.ymin};
  }
};

// A drawing of `objects` small objects spread over a 2000 x 2000 page, each
// within 30 units of its place (as in maps and technical drawings), in one
// layer: filled rects, stroked circles, short lines and closed paths.
std::string local_drawing(std::size_t objects) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">"
      "<g><title>Layer 1</title>";
  unsigned x = 99;
  auto rnd = [&](int m) {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<unsigned>(m));
  };
  for (std::size_t i = 0; i < objects; ++i) {
    const std::string px = std::to_string(rnd(1980)), py = std::to_string(rnd(1980));
    switch (i % 4) {
      case 0:
        s += "<rect x=\"" + px + "\" y=\"" + py + "\" width=\"" + std::to_string(2 + rnd(20)) + "\" height=\"" +
             std::to_string(2 + rnd(20)) + "\" fill=\"#8ac\"/>";
        break;
      case 1:
        s += "<circle cx=\"" + px + "\" cy=\"" + py + "\" r=\"" + std::to_string(1 + rnd(10)) +
             "\" fill=\"none\" stroke=\"#333\"/>";
        break;
      case 2:
        s += "<line x1=\"" + px + "\" y1=\"" + py + "\" x2=\"" + std::to_string(rnd(1980)) + "\" y2=\"" + py +
             "\" stroke=\"#c33\"/>";
        break;
      default:
        s += "<path d=\"M" + px + "," + py + " l" + std::to_string(rnd(30)) + ",10 l-5," + std::to_string(rnd(30)) +
             "z\" fill=\"#9c9\"/>";
    }
  }
  return s + "</g></svg>";
}

SelectionRig& rigLocal100k() {
  static SelectionRig* rig = new SelectionRig(local_drawing(100000));
  return *rig;
}

SelectionRig& rig100k() {
  static SelectionRig* rig = new SelectionRig(100000);
  return *rig;
}

SelectionRig& rig10k() {
  static SelectionRig* rig = new SelectionRig(10000);
  return *rig;
}

// The owner pick of a selection press at points spread over the page.
// Arg 0: the generated everyday drawing, where a quarter of the objects are
// lines and polylines across the whole page (about 13 000 boxes under any
// point); arg 1: a drawing of small local objects.
void BM_SelectionPick100k(benchmark::State& state) {
  SelectionRig& rig = state.range(0) == 0 ? rig100k() : rigLocal100k();
  const svgscene::Rect page = rig.view->pageRect();
  svgscene::PickQuery q;
  q.level = 1;
  q.zoom = rig.view->cameraMatrix().a;
  q.tolerance = 3;
  q.strokes = true;
  q.area = true;
  rig.view->hitIndex()->refresh();
  unsigned seed = 7;
  std::size_t hits = 0, areaHits = 0;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    const double x = page.xmin + (page.xmax - page.xmin) * ((seed >> 8) % 1000) / 1000.0;
    const double y = page.ymin + (page.ymax - page.ymin) * ((seed >> 18) % 1000) / 1000.0;
    const svgscene::PickResult r = rig.view->hitIndex()->pick({x, y}, q);
    hits += r.id != 0;
    areaHits += r.kind == 4;
    benchmark::DoNotOptimize(r);
  }
  {
    std::size_t inBox = 0;
    const svgscene::Rect page = rig.view->pageRect();
    const double cx = (page.xmin + page.xmax) / 2, cy = (page.ymin + page.ymax) / 2;
    for (const auto& e : rig.view->hitIndex()->entries())
      if (!e.geo.worldBox.empty() && e.geo.worldBox.xmin <= cx && e.geo.worldBox.xmax >= cx &&
          e.geo.worldBox.ymin <= cy && e.geo.worldBox.ymax >= cy)
        ++inBox;
    state.counters["boxes_at_centre"] = static_cast<double>(inBox);
    state.counters["entries"] = static_cast<double>(rig.view->hitIndex()->entries().size());
  }
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["area_ratio"] = static_cast<double>(areaHits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SelectionPick100k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole click through the canvas: pick, text hit test, selection, report.
void BM_SelectionClick100k(benchmark::State& state) {
  SelectionRig& rig = rig100k();
  const Point at = rig.viewOf(rig.objectPoint());
  canvas::MouseEvent e;
  e.location = at;
  for (auto _ : state) {
    rig.view->mouseDown(e);
    rig.view->mouseUp(e);
    rig.queue->runPending();
  }
}
BENCHMARK(BM_SelectionClick100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag event of a ghost move with smart guides over 10 000 objects and
// the frame it asks for.
void BM_GhostDragFrameSmartGuides10k(benchmark::State& state) {
  SelectionRig& rig = rig10k();
  rig.view->setSmartGuides(true);
  const Point start = rig.viewOf(rig.objectPoint());
  canvas::MouseEvent e;
  e.location = start;
  rig.view->mouseDown(e);
  e.location = {start.x + 10, start.y + 10};
  rig.view->mouseDragged(e);  // past the threshold: the guides are gathered once
  int step = 0;
  for (auto _ : state) {
    ++step;
    e.location = {start.x + 10 + (step % 200), start.y + 10 + (step % 150)};
    rig.view->mouseDragged(e);
    rig.view->renderNow();
  }
  rig.view->mouseUp(e);
  rig.model->undo();
  rig.queue->runPending();
}
BENCHMARK(BM_GhostDragFrameSmartGuides10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same view presenting its cached document with fresh chrome only.
void BM_ChromeOnlyFrame10k(benchmark::State& state) {
  SelectionRig& rig = rig10k();
  rig.view->renderNow();
  for (auto _ : state) rig.view->presentFromCache();
}
BENCHMARK(BM_ChromeOnlyFrame10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
