// The photo history on real sizes. Capturing a 4000 × 3000 RGBA layer for
// undo (four planes, 48 MB of tiles) and undoing it should each cost at most
// twice a memcpy of those bytes, measured in the same run (the "/one_thread"
// variants do the same work without the history's worker threads); spilling
// a 256 MiB step to its file should run at least half as fast as one plain
// write() of the same bytes into the same folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "photodoc/history/pixel_tx.h"
#include "photodoc/history/spill_folder.h"

namespace {

using namespace photodoc;

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;
constexpr std::size_t kLayerBytes = std::size_t{4} * kRows * kCols;

std::unique_ptr<PhotoDocument> rgba_document() {
  auto doc = new_document(Mode::RGB, kRows, kCols, true, 72);
  PixelLayer* l = doc->active_pixel_layer();
  std::uint32_t x = 12345;
  auto noise = [&](Plane8& p) {
    for (std::int32_t r = 0; r < p.rows(); ++r) {
      std::uint8_t* row = p.row(r);
      for (std::int32_t c = 0; c < p.cols(); ++c) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        row[c] = static_cast<std::uint8_t>(x);
      }
    }
  };
  for (Plane8& p : l->planes) noise(p);
  noise(*l->transparency);
  return doc;
}

void BM_MemcpyLayerBytes(benchmark::State& state) {
  std::vector<std::uint8_t> src(kLayerBytes, 1), dst(kLayerBytes, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kLayerBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLayerBytes));
}
BENCHMARK(BM_MemcpyLayerBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Capture the whole layer and commit the step; the history is emptied outside
// the timing. `threads` 1 keeps the work on one thread.
void capture_rgba_layer(benchmark::State& state, unsigned threads) {
  auto doc = rgba_document();
  const std::uint64_t id = doc->active;
  History history;
  history.set_max_threads(threads);
  for (auto _ : state) {
    PixelTx tx = history.begin(*doc, "Capture");
    benchmark::DoNotOptimize(tx.capture_layer(id, doc->canvas()));
    tx.commit();
    state.PauseTiming();
    history.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLayerBytes));
}
void BM_CaptureRgbaLayer(benchmark::State& state) { capture_rgba_layer(state, 0); }
BENCHMARK(BM_CaptureRgbaLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo and redo alternate; each is one iteration.
void undo_rgba_layer(benchmark::State& state, unsigned threads) {
  auto doc = rgba_document();
  const std::uint64_t id = doc->active;
  History history;
  history.set_max_threads(threads);
  {
    PixelTx tx = history.begin(*doc, "Invert");
    tx.capture_layer(id, doc->canvas());
    for (Plane8& p : doc->active_pixel_layer()->planes) p.fill(7);
    tx.commit();
  }
  bool undone = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(undone ? history.redo(*doc) : history.undo(*doc));
    undone = !undone;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLayerBytes));
}
void BM_UndoRgbaLayer(benchmark::State& state) { undo_rgba_layer(state, 0); }
BENCHMARK(BM_UndoRgbaLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work without the history's worker threads.
[[maybe_unused]] const bool kOneThreadFigures = [] {
  auto add = [](const char* name, void (*fn)(benchmark::State&, unsigned), unsigned threads) {
    benchmark::RegisterBenchmark(name, fn, threads)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("BM_CaptureRgbaLayer/one_thread", capture_rgba_layer, 1);
  add("BM_UndoRgbaLayer/one_thread", undo_rgba_layer, 1);
  return true;
}();

// 15360 columns (a stride equal to the row) × 17476 rows: 256 MiB in one plane.
constexpr std::int32_t kSpillRows = 17476;
constexpr std::int32_t kSpillCols = 15360;
constexpr std::size_t kSpillBytes = std::size_t{kSpillRows} * kSpillCols;

struct SpillFixture {
  std::unique_ptr<PhotoDocument> doc = new_document(Mode::Grayscale, kSpillRows, kSpillCols, false, 72);
  History history;
  std::filesystem::path folder;
  SpillFixture() {
    auto made = make_spill_folder();
    if (made) folder = made.value();
    history.set_spill_dir(folder.string());
    PixelTx tx = history.begin(*doc, "Big");
    tx.capture_layer(doc->active, doc->canvas());
    tx.commit();
  }
  ~SpillFixture() {
    history.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_SpillStep256MiB(benchmark::State& state) {
  SpillFixture f;
  if (f.folder.empty()) {
    state.SkipWithError("no spill folder");
    return;
  }
  History::Step* step = f.history.step(0);
  for (auto _ : state) {
    if (!f.history.spill_step(*step)) {
      state.SkipWithError("spill failed");
      break;
    }
    state.PauseTiming();
    f.history.ensure_resident(*step);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSpillBytes));
}
BENCHMARK(BM_SpillStep256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainWrite256MiB(benchmark::State& state) {
  SpillFixture f;
  const Plane8& plane = f.doc->background_layer()->planes[0];
  const std::string path = (f.folder / "plain.bin").string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (done < kSpillBytes) {
      const ssize_t w = ::write(fd, plane.data() + done, kSpillBytes - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSpillBytes));
}
BENCHMARK(BM_PlainWrite256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
