// Path-effect commands on whole scenes. Goal: a hatch fill of a 1000 x 1000
// shape under 100 ms (command, transaction and path text included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/effects/distortions.h"
#include "scene/effects/hatch_fill.h"
#include "scene/effects/pattern_along_path.h"

namespace {

using namespace svgscene;

constexpr const char* kShapes =
    R"(<svg><ellipse id="disc" cx="500" cy="500" rx="500" ry="500" fill="#336699"/>)"
    R"(<path id="star" d="M500 0 L620 380 L1000 380 L690 610 L810 1000 L500 760 L190 1000 L310 610 L0 380 L380 380 Z"/></svg>)";

// Returns the nid of the first element with this id in document order, or 0 when there is none.
// The test on found keeps the first match even if the walk goes on after the callback returns
// false.
std::uint64_t first_shape(const Scene& s, std::string_view id) {
  std::uint64_t found = 0;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (found == 0 && n.is_element() && get_attr(n, "id") == id) found = n.nid;
    return found == 0;
  });
  return found;
}

// Times one effect command per iteration, each on a newly parsed scene, because the command
// changes the scene and a second run would start from its result. Parsing, the id lookup and
// freeing the scene happen while the timer is paused.
template <class Run>
void run_on_fresh_scene(benchmark::State& state, const char* id, Run run) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>(parse_document(kShapes));
    const std::vector<std::uint64_t> nids{first_shape(*scene, id)};
    auto alloc = std::make_shared<IdAllocator>(*scene);
    // The generator shares ownership of the allocator, so copies of it all draw from one sequence
    // of ids.
    const IdGenerator next = [alloc] { return alloc->next(); };
    state.ResumeTiming();
    const EffectResult r = run(*scene, nids, next);
    if (!r.ok) {
      // A refused or empty command would time nothing worth knowing.
      state.SkipWithError("the effect produced nothing");
      break;
    }
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}

void BM_HatchFillDisc1000(benchmark::State& state) {
  // At spacing 10 about 100 lines cross the disc of diameter 1000, and at spacing 2 about 500, so
  // the second run shows how the cost grows with the line count.
  const double spacing = static_cast<double>(state.range(0));
  run_on_fresh_scene(state, "disc", [&](Scene& s, const auto& nids, const IdGenerator& next) {
    return hatch_selection(s, nids, 30, spacing, 1, next);
  });
}
BENCHMARK(BM_HatchFillDisc1000)->Arg(10)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_HatchFillStar1000(benchmark::State& state) {
  run_on_fresh_scene(state, "star", [&](Scene& s, const auto& nids, const IdGenerator& next) {
    return hatch_selection(s, nids, 0, 2, 1, next);
  });
}
BENCHMARK(BM_HatchFillStar1000)->Unit(benchmark::kMillisecond);

void BM_PatternAlongDisc1000(benchmark::State& state) {
  run_on_fresh_scene(state, "disc", [&](Scene& s, const auto& nids, const IdGenerator& next) {
    return pattern_along_selection(s, nids, PatternStamp::dot, 4, 10, 0, StampStyle::follow, next);
  });
}
BENCHMARK(BM_PatternAlongDisc1000)->Unit(benchmark::kMillisecond);

// The id generator goes unused here, as twirl_selection takes none.
void BM_TwirlStar1000(benchmark::State& state) {
  run_on_fresh_scene(state, "star", [&](Scene& s, const auto& nids, const IdGenerator&) {
    return twirl_selection(s, nids, 180);
  });
}
BENCHMARK(BM_TwirlStar1000)->Unit(benchmark::kMillisecond);

}  // namespace
