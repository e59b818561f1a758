// Hit index on a 100 000-object document: full build, point picks (goal: at
// most 20 µs each once built), rectangle queries, and bringing the index up to
// date after an edit of one node (goal: in proportion to that node, not the
// document; compare with the full build).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"

namespace {

using namespace svgscene;

constexpr int kObjects = 100000;
constexpr int kLayers = 10;
constexpr double kExtent = 10000;

// Builds the SVG text from a fixed seed, so each run of the same build measures the same drawing.
std::string make_document() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> pos(0, kExtent);
  std::uniform_real_distribution<double> size(5, 50);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10000\" height=\"10000\">\n";
  // Reserves 9 MB at 90 bytes an object, which avoids most of the regrowth while appending.
  s.reserve(static_cast<std::size_t>(kObjects) * 90);
  const int perLayer = kObjects / kLayers;
  for (int l = 0; l < kLayers; ++l) {
    s += "<g id=\"layer" + std::to_string(l) + "\"><title>Layer</title>\n";
    for (int i = 0; i < perLayer; ++i) {
      // Each random number is drawn in a statement of its own, which fixes the order of the draws.
      // Truncation leaves sizes of 5 to 49.
      const int x = static_cast<int>(pos(rng));
      const int y = static_cast<int>(pos(rng));
      const int w = static_cast<int>(size(rng));
      const int h = static_cast<int>(size(rng));
      // Each layer of 10 000 objects gets 2500 of each kind. The kinds differ in what they ask of
      // the index: a plain rectangle, an unfilled stroked circle, a curved path, and a polygon
      // that gets its place only from its parent's transform.
      switch (i % 4) {
        case 0:
          s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
               "\" height=\"" + std::to_string(h) + "\"/>\n";
          break;
        case 1:
          s += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"" + std::to_string(w / 2) +
               "\" fill=\"none\" stroke=\"black\"/>\n";
          break;
        case 2:
          s += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c10 0 20 " + std::to_string(h) +
               " 30 0 l" + std::to_string(w) + " 10 z\"/>\n";
          break;
        default:
          s += "<g transform=\"translate(" + std::to_string(x) + "," + std::to_string(y) +
               ")\"><polygon points=\"0,0 " + std::to_string(w) + ",0 0," + std::to_string(h) +
               "\" stroke=\"red\"/></g>\n";
          break;
      }
    }
    s += "</g>\n";
  }
  s += "</svg>\n";
  return s;
}

const std::string& document_text() {
  static const std::string text = make_document();
  return text;
}

// Owns the scene and the index observing it. The index is built on a reference to the scene, so it
// is declared second and destroyed first; the destructor body unregisters it while both still
// exist.
struct Fixture {
  std::unique_ptr<Scene> scene;
  std::unique_ptr<HitIndex> index;
  Fixture() : scene(std::make_unique<Scene>(parse_document(document_text()))) {
    index = std::make_unique<HitIndex>(*scene);
    scene->addObserver(index.get());
    index->build();
  }
  ~Fixture() { scene->removeObserver(index.get()); }
};

// One fixture serves all the benchmarks here, so parsing happens once and edits made by one
// benchmark stay in the document for the next.
Fixture& shared() {
  static Fixture f;
  return f;
}

std::vector<Point> query_points() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, kExtent);
  // The count must stay a power of two: callers wrap their index with size - 1 as a mask, so 4095
  // is followed by 4096 & 4095 = 0.
  std::vector<Point> pts(4096);
  for (Point& p : pts) p = {pos(rng), pos(rng)};
  return pts;
}

// The pick, scan and commit benchmarks share this query, so their times differ by the route taken
// and not by the question asked.
PickQuery grab_query() {
  PickQuery q;
  q.level = 1;
  q.zoom = 1;
  q.tolerance = 3;
  q.strokes = true;
  q.area = true;
  return q;
}

void BM_HitIndexBuild(benchmark::State& state) {
  Fixture& f = shared();
  for (auto _ : state) {
    f.index->build();
    benchmark::DoNotOptimize(f.index->entries().data());
  }
  state.counters["entries"] = static_cast<double>(f.index->entries().size());
}
BENCHMARK(BM_HitIndexBuild)->Unit(benchmark::kMillisecond);

void BM_HitIndexPick(benchmark::State& state) {
  Fixture& f = shared();
  // Brings in changes left by earlier benchmarks before timing starts, so the first pick does not
  // pay for them.
  f.index->refresh();
  const std::vector<Point> pts = query_points();
  const PickQuery q = grab_query();
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const PickResult r = f.index->pick(pts[i++ & (pts.size() - 1)], q);
    // A nid of 0 counts as a miss. The resulting ratio shows how far the mean time reflects picks
    // that found something.
    hits += r.nid != 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HitIndexPick)->Unit(benchmark::kMicrosecond);

// The same answers without the tree, for the ratio.
void BM_HitIndexPickByScan(benchmark::State& state) {
  Fixture& f = shared();
  f.index->refresh();
  // The points come from the same seed as in BM_HitIndexPick, so both benchmarks walk the same
  // sequence.
  const std::vector<Point> pts = query_points();
  const PickQuery q = grab_query();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.index->pickByScan(pts[i++ & (pts.size() - 1)], q));
}
BENCHMARK(BM_HitIndexPickByScan)->Unit(benchmark::kMicrosecond);

void BM_HitIndexMarquee(benchmark::State& state) {
  Fixture& f = shared();
  f.index->refresh();
  const std::vector<Point> pts = query_points();
  std::size_t i = 0;
  for (auto _ : state) {
    const Point p = pts[i++ & (pts.size() - 1)];
    // The rectangle is 200 units a side from the point; one starting at x = 9900 reaches 10100,
    // past the document's edge.
    benchmark::DoNotOptimize(f.index->queryRect({p.x, p.y, p.x + 200, p.y + 200}, hit_rect_touching, 1));
  }
}
BENCHMARK(BM_HitIndexMarquee)->Unit(benchmark::kMicrosecond);

// Notification of one touched shape and the refresh the next query makes.
// The attribute is changed directly so that only the index's work is timed.
void BM_HitIndexUpdateAfterOneNodeEdit(benchmark::State& state) {
  Fixture& f = shared();
  f.index->refresh();
  const HitEntry& e = f.index->entries()[f.index->entries().size() / 2];
  // The id is copied out so that the loop does not rely on a reference into the index's own
  // entries while refresh runs.
  const std::uint64_t nid = e.nid;
  Node* node = find_node(f.scene->root(), nid);
  // Rectangles carry x and circles cx. A path or polygon has neither, and then the loop times only
  // the notification and refresh.
  Attr* x = find_attr(*node, "x");
  if (x == nullptr) x = find_attr(*node, "cx");
  const ChangeSet change;
  // The change set stays empty; the touched id alone names the node to the index.
  const TouchedIds touched{nid};
  const std::uint64_t builds = f.index->buildCount();
  int flip = 0;
  for (auto _ : state) {
    // flip alternates between 1 and 0, so the value goes 500, 600, 500 and differs from the
    // previous iteration's each time.
    if (x != nullptr) x->value = (flip ^= 1) ? "500" : "600";
    f.index->onSceneChanged(change, direction_commit, touched);
    f.index->refresh();
  }
  // Growth of the build count over the loop; 0 means no update was counted as a build.
  state.counters["rebuilds"] = static_cast<double>(f.index->buildCount() - builds);
}
BENCHMARK(BM_HitIndexUpdateAfterOneNodeEdit)->Unit(benchmark::kMicrosecond);

// The whole round as the canvas sees it: commit a one-attribute change
// through a transaction (the scene's own lookups included), then pick.
void BM_HitIndexCommitThenPick(benchmark::State& state) {
  Fixture& f = shared();
  f.index->refresh();
  f.scene->history().setLimit(64);  // keep memory flat over many iterations
  const std::uint64_t nid = f.index->entries()[f.index->entries().size() / 3].nid;
  const PickQuery q = grab_query();
  int flip = 0;
  for (auto _ : state) {
    Transaction tx(*f.scene, "Move");
    // Alternating the two translations gives each commit a value other than the one the previous
    // iteration left.
    tx.setAttr(nid, "transform", (flip ^= 1) ? "translate(1,0)" : "translate(2,0)");
    tx.commit();
    benchmark::DoNotOptimize(f.index->pick({5000, 5000}, q));
  }
}
BENCHMARK(BM_HitIndexCommitThenPick)->Unit(benchmark::kMicrosecond);

}  // namespace
