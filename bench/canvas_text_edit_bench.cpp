// Typing at the frame budget (16.7 ms at 60 Hz): one keystroke in an area
// text of 5 000 characters: the insertion, the re-wrap of the frame, the
// session's metrics and, in the second case, the frame drawn after it.
// Each iteration types a character and takes it back with Backspace, so the
// text keeps its length; the counter gives the time of one keystroke.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "canvas/norv_skia_view.h"
#include "canvas/text/te_state.h"
#include "canvas/text/text_fonts.h"
#include "scene/core/scene.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace {

std::string words(std::size_t chars) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                                 "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore"};
  std::string s;
  for (std::size_t i = 0; s.size() < chars; ++i) {
    if (!s.empty()) s += ' ';
    s += kWords[i % (sizeof(kWords) / sizeof(kWords[0]))];
  }
  s.resize(chars);
  return s;
}

std::string drawing() {
  const std::string text = words(5000);
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="800" viewBox="0 0 1000 800">)svg"
         R"svg(<g><title>Layer 1</title>)svg"
         R"svg(<rect id="af" x="40" y="40" width="900" height="3000" fill="none" data-norv-area-text="a"/>)svg"
         R"svg(<text id="a" data-norv-nid="na" x="40" y="40" data-norv-area="900,3000" data-norv-area-shape="#af" )svg"
         R"svg(font-size="14" data-norv-text=")svg" +
         text + R"svg("><tspan x="40" y="54">)svg" + text + "</tspan></text></g></svg>";
}

void type_in_area_text(benchmark::State& state, bool frame) {
  canvas::NorvInstallAreaWrapReflow();  // as the launch does: area layout and reflow
  auto queue = std::make_shared<kb::ManualQueue>();
  auto model = std::make_shared<vectormodel::NorvSkiaModel>();
  model->loadMasterSVG(drawing());
  auto view =
      std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  view->setSceneMode(true);
  view->setMasterModel(model);
  view->bindMasterScene();
  queue->runPending();
  if (!frame) view->teardownRenderBackend();
  const svgscene::Node* text = model->masterSceneOpaquePtr()->findById("a");
  view->enterTextEditNode(text->nid, {}, false);
  if (!view->textEditOn()) {
    state.SkipWithError("no session");
    return;
  }
  // The caret in the middle of the text.
  view->textEditor()->setCaret(2500);
  canvas::KeyEvent x;
  x.characters = x.charactersIgnoringModifiers = "x";
  canvas::KeyEvent back;
  back.keyCode = canvas::keys::kKeyDelete;
  for (auto _ : state) {
    view->keyDown(x);
    view->keyDown(back);
    benchmark::DoNotOptimize(view->textEditState().metrics.caretX.size());
  }
  state.counters["keystroke"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
  view->exitTextEdit();
}

void BM_TextEditKeystroke_AreaText5000(benchmark::State& state) { type_in_area_text(state, false); }
void BM_TextEditKeystrokeWithFrame_AreaText5000(benchmark::State& state) { type_in_area_text(state, true); }

BENCHMARK(BM_TextEditKeystroke_AreaText5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditKeystrokeWithFrame_AreaText5000)->Unit(benchmark::kMillisecond);

}  // namespace
