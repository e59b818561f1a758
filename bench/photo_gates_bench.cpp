// Validating the photo rows as menus do: every row of the nine photo menus
// looked up from its item and its gate evaluated, within one input event
// (one snapshot) and, for comparison, with a snapshot built for every row;
// and one snapshot build with 100 open documents to walk for the
// same-size Grayscale count. Goal: a whole menu bar's photo rows validated
// well under a millisecond (a frame's budget), one build per event.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/photo_menus.h"
#include "util/manual_queue.h"

namespace {

using namespace docmanager;

// A Grayscale document with two layers, a selection and a work path.
class BenchPhotoModel final : public PhotoModel {
 public:
  bool hasDocument() const override { return true; }
  NorvPhotoMode mode() const override { return NorvPhotoMode::grayscale; }
  std::int64_t rows() const override { return 3000; }
  std::int64_t cols() const override { return 4000; }
  bool hasSelection() const override { return true; }
  bool isRectSelection() const override { return true; }
  NorvPhotoLayerKind activeLayerKind() const override { return NorvPhotoLayerKind::pixel; }
  std::int64_t layerCount() const override { return 2; }
  std::int64_t visibleLayerCount() const override { return 2; }
  std::int64_t channelCount() const override { return 1; }
  std::vector<NorvPhotoPathInfo> paths() const override { return {{"Path 1", false}, {"Work Path", true}}; }
  std::uint64_t activeLayerId() const override { return 2; }
  std::uint64_t layerBelow(std::uint64_t) const override { return 1; }
};

struct Rig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::vector<std::shared_ptr<DocumentCore>> docs;
  std::vector<NorvCommand> items;

  explicit Rig(int documents) {
    kb::MainQueue::setCurrent(queue);
    for (int i = 0; i < documents; ++i) {
      auto doc = DocumentCore::make(queue);
      doc->doc_gui()->make_photo_model = [] { return std::make_shared<BenchPhotoModel>(); };
      doc->doc_gui()->ensure_photo_model();
      doc->doc_gui()->register_open_document();
      docs.push_back(doc);
    }
    for (const NorvMenuEntry& e : NorvPhotoMenus::allEntries())
      if (e.selector) items.emplace_back(e.action(), e.id);
  }
  ~Rig() { kb::MainQueue::setCurrent(nullptr); }
  NorvDocManager& manager() { return *docs.front()->doc_gui(); }
};

void BM_PhotoRowsOneEvent(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  NorvDocManager& m = rig.manager();
  std::int64_t enabled = 0;
  for (auto _ : state) {
    NorvInputEvent::begin();  // the menus open: one event
    for (const NorvCommand& item : rig.items) enabled += m.validate(item).enabled;
  }
  NorvInputEvent::end();
  benchmark::DoNotOptimize(enabled);
  state.counters["rows"] = static_cast<double>(rig.items.size());
}
BENCHMARK(BM_PhotoRowsOneEvent)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_PhotoRowsSnapshotPerRow(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  NorvDocManager& m = rig.manager();
  NorvInputEvent::end();  // no event: every read builds
  std::int64_t enabled = 0;
  for (auto _ : state)
    for (const NorvCommand& item : rig.items) enabled += m.validate(item).enabled;
  benchmark::DoNotOptimize(enabled);
  state.counters["rows"] = static_cast<double>(rig.items.size());
}
BENCHMARK(BM_PhotoRowsSnapshotPerRow)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_DocStateBuild(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  NorvDocManager& m = rig.manager();
  for (auto _ : state) benchmark::DoNotOptimize(m.build_doc_state());
}
BENCHMARK(BM_DocStateBuild)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
