// The font menu's live preview against a committed family change, both on
// 500 selected text objects of a drawing that also holds 20 000 shapes (the
// goal: one preview apply at most 1.5x one committed write). Each iteration
// switches between two families so that every step changes every text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/norv_skia_engine.h"
#include "scene/core/scene.h"

namespace {

constexpr int kTexts = 500;
constexpr int kShapes = 20000;

std::string text_ops_bench_drawing() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><g class="layer"><title>L</title>)";
  for (int i = 0; i < kShapes; ++i)
    svg += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i % 200 * 10) + "\" y=\"" +
           std::to_string(i / 200 * 10) + "\" width=\"8\" height=\"8\" fill=\"#336699\"/>";
  for (int i = 0; i < kTexts; ++i)
    svg += "<text id=\"t" + std::to_string(i) + "\" x=\"" + std::to_string(i % 20 * 100) + "\" y=\"" +
           std::to_string(i / 20 * 40 + 20) + "\" font-family=\"Serif\" font-size=\"12\">Label " + std::to_string(i) +
           "</text>";
  return svg + "</g></svg>";
}

// An engine with the drawing and its texts selected.
std::shared_ptr<engine::NorvSkiaEngine> text_ops_bench_engine() {
  auto e = std::make_shared<engine::NorvSkiaEngine>();
  e->bootMaster(text_ops_bench_drawing());
  std::vector<std::string> ids;
  for (int i = 0; i < kTexts; ++i) {
    std::string id = std::to_string(i);
    id.insert(id.begin(), 't');
    ids.push_back(std::move(id));
  }
  vectormodel::NorvSkiaModel& m = *e->native_model;
  m.masterSceneOpaquePtr()->selection_ = m.masterNodeIdsForNids(m.masterNidsForElementIds(ids));
  return e;
}

void BM_FontPreviewApplyOn500Texts(benchmark::State& state) {
  auto e = text_ops_bench_engine();
  bool flip = false;
  for (auto _ : state) {
    e->js_font_preview_apply_now(flip ? "Georgia" : "Futura");
    flip = !flip;
  }
  e->js_font_preview_end_now(std::nullopt);
  state.SetLabel(std::to_string(e->native_model->masterSelectionNids().size()) + " selected");
}
BENCHMARK(BM_FontPreviewApplyOn500Texts)->Unit(benchmark::kMillisecond);

void BM_CommittedFamilyWriteOn500Texts(benchmark::State& state) {
  auto e = text_ops_bench_engine();
  vectormodel::NorvSkiaModel& m = *e->native_model;
  const engine::Keys sel = m.masterSelectionNids();
  bool flip = false;
  for (auto _ : state) {
    const bool changed = m.masterSetTextAttr(sel, std::string("font-family"), std::string(flip ? "Georgia" : "Futura"),
                                             false);
    benchmark::DoNotOptimize(changed);
    flip = !flip;
  }
  state.SetLabel(std::to_string(sel.size()) + " selected, " + std::to_string(m.undoCursor()) + " steps");
}
BENCHMARK(BM_CommittedFamilyWriteOn500Texts)->Unit(benchmark::kMillisecond);

}  // namespace
