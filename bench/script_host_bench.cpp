// The script host on a 100 000-object drawing: a script committing 10 000
// new rectangles beside the same edits made through a transaction in C++
// (the ratio is the counter "vs_cpp"), undoing that step, the indexed
// lookups scripts lean on, and how soon a looping script shows progress
// and stops after Cancel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/drawing_generator.h"
#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"
#include "scripting/host/run_jsx.h"
#include "util/bundle.h"

namespace {

constexpr std::size_t kObjects = 100000;
constexpr int kNewRects = 10000;

void use_assets() {
  const auto res = kb::Bundle::resourcesPath();
  const auto shim = kb::Bundle::pathForResource("scripting_dom", "js");
  if (res && shim) svgscene::set_scripting_assets(*res + "/pallum/jsadd/illustrator/", *shim);
}

const std::string& drawing() {
  static const std::string svg = bench::flat_drawing(kObjects, bench::Placement::in_layer);
  return svg;
}

svgscene::Attr bench_attr(const char* name, std::string value) {
  svgscene::Attr a;
  a.set_lead(" ");
  a.name = name;
  a.value = value;
  a.has_value = true;
  a.dirty = true;
  return a;
}

// The C++ side of the comparison: one transaction inserting the same
// rectangles (a fresh id, x, y, width, height, fill) into the current layer.
double cpp_seconds(svgscene::Scene& scene) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto layers = svgscene::list_layers(scene);
  svgscene::IdAllocator ids(scene);
  svgscene::Transaction tx(scene, "Run script");
  for (int i = 0; i < kNewRects; ++i) {
    svgscene::Node n;
    n.name = "rect";
    n.tag = svgscene::ElementKind::rect;
    n.tail = ">";
    n.close_text = "</rect>";
    n.attrs.push_back(bench_attr("id", ids.next()));
    n.attrs.push_back(bench_attr("x", std::to_string(i % 100 * 5)));
    n.attrs.push_back(bench_attr("y", std::to_string(i / 100 * 5)));
    n.attrs.push_back(bench_attr("width", "4"));
    n.attrs.push_back(bench_attr("height", "4"));
    n.attrs.push_back(bench_attr("fill", "#336699"));
    tx.insertNode(layers.back().nid, svgscene::append_index, std::move(n));
  }
  tx.commit();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

constexpr const char* kRectScript =
    "var S = __scene, layer = S.currentLayer();"
    "for (var i = 0; i < 10000; i++) {"
    "  var r = S.create('rect');"
    "  S.setAttr(r, 'id', S.nextId()); S.setAttr(r, 'x', String(i % 100 * 5)); S.setAttr(r, 'y', String((i / 100 | 0) * 5));"
    "  S.setAttr(r, 'width', '4'); S.setAttr(r, 'height', '4'); S.setAttr(r, 'fill', '#336699');"
    "  S.append(layer, r);"
    "}";

void BM_ScriptCommitsTenThousandRects(benchmark::State& state) {
  use_assets();
  double script_total = 0, cpp_total = 0, undo_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<svgscene::Scene>(svgscene::parse_document(drawing()));
    auto b = std::make_unique<svgscene::Scene>(svgscene::parse_document(drawing()));
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const svgscene::JsxResult r = svgscene::run_jsx(kRectScript, *a, {}, {}, "");
    script_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.committed) state.SkipWithError(r.error.c_str());
    state.PauseTiming();
    const auto u0 = std::chrono::steady_clock::now();
    a->undo();
    undo_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - u0).count();
    cpp_total += cpp_seconds(*b);
    a.reset();
    b.reset();
    state.ResumeTiming();
  }
  state.counters["vs_cpp"] = script_total / cpp_total;
  state.counters["undo_ms"] = benchmark::Counter(undo_total * 1000 / state.iterations());
  state.counters["cpp_ms"] = benchmark::Counter(cpp_total * 1000 / state.iterations());
}
BENCHMARK(BM_ScriptCommitsTenThousandRects)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1000 calls of one lookup inside a script (the run's own cost excluded by
// an empty loop of the same length).
void BM_IndexedLookups(benchmark::State& state) {
  use_assets();
  svgscene::Scene scene(svgscene::parse_document(drawing()));
  static const char* kCalls[] = {"S.getElementById(lastId)", "S.parent(last)", "S.currentLayer()", "0"};
  const std::string call = kCalls[state.range(0)];
  const std::string script = "var S = __scene, kids = S.children(S.currentLayer()), last = kids[kids.length - 1];"
                             "var lastId = S.getAttr(last, 'id'); var t0 = Date.now();"
                             "for (var i = 0; i < 1000; i++) { " + call + "; } Date.now() - t0";
  double ms = 0;
  for (auto _ : state) {
    const svgscene::JsxResult r = svgscene::run_jsx(script, scene, {}, {}, "");
    ms += std::stod(r.value.empty() ? "0" : r.value);
  }
  state.counters["ms_per_1000"] = ms / state.iterations();
  state.SetLabel(call);
}
BENCHMARK(BM_IndexedLookups)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

// A looping script: when the progress sheet is first asked for, and how
// long after Cancel (asked at 400 ms) the run ends.
void BM_LoopProgressAndCancel(benchmark::State& state) {
  use_assets();
  svgscene::Scene scene(svgscene::parse_document(drawing()));
  double first_total = 0, stop_total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    double first = -1;
    std::chrono::steady_clock::time_point cancelled_at{};
    svgscene::set_progress_handler([&](double, bool finished) {
      if (finished) return false;
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (first < 0) first = now;
      if (now >= 0.4 && cancelled_at == std::chrono::steady_clock::time_point{}) {
        cancelled_at = std::chrono::steady_clock::now();
        return true;
      }
      return false;
    });
    // Cancel is answered at the next watch call after the click; the click
    // here lands at 400 ms, so "stop" measures from the click to the end.
    svgscene::run_jsx("while (true) {}", scene, {}, {}, "");
    const auto end = std::chrono::steady_clock::now();
    first_total += first;
    stop_total += std::chrono::duration<double>(end - cancelled_at).count();
  }
  svgscene::set_progress_handler({});
  state.counters["progress_ms"] = first_total * 1000 / state.iterations();
  state.counters["stop_ms"] = stop_total * 1000 / state.iterations();
}
BENCHMARK(BM_LoopProgressAndCancel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
