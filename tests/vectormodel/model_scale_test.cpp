// The master model on large drawings: loading, resolving keys and nudging
// cost what they touch. Work is counted (index steps, rescanned child
// entries, walked nodes), never timed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

// `n` loose objects of a few kinds, as drawings from other programs come.
std::string loose_drawing(std::size_t n) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 4) {
      case 0:
        text += " <rect x=\"" + k + "\" y=\"1\" width=\"2\" height=\"3\" fill=\"#123456\"/>\n";
        break;
      case 1:
        text += " <circle cx=\"" + k + "\" cy=\"2\" r=\"1\"/>\n";
        break;
      case 2:
        text += " <path d=\"M" + k + ",0 l5,5 h3z\" stroke=\"red\"/>\n";
        break;
      default:
        text += " <g transform=\"translate(" + k + ",1)\"><rect width=\"1\" height=\"1\"/></g>\n";
        break;
    }
  }
  text += "</svg>\n";
  return text;
}

struct Work {
  std::uint64_t index = 0;   // index steps + rescanned entries + rebuilt nodes
  std::uint64_t walked = 0;  // nodes visited by tree walks
  std::uint64_t total() const { return index + walked; }
};

template <class Fn>
Work work_of(NorvSkiaModel& m, Fn&& fn) {
  svgscene::Scene* before = detail::ModelFrame::master(m);
  if (before) before->resetIndexStats();
  const std::uint64_t walked = svgscene::detail::walk_visits;
  fn();
  Work w;
  w.walked = svgscene::detail::walk_visits - walked;
  // A load replaces the scene: its counters start with it.
  if (const svgscene::Scene* s = detail::ModelFrame::master(m)) {
    const auto& st = s->indexStats();
    w.index = st.steps + st.rescanned + st.rebuilt;
  }
  return w;
}

struct Sized {
  Work load;
  Work nudge_one;
  Work nudge_all;
};

Sized measure(std::size_t n) {
  Sized out;
  NorvSkiaModel m;
  const std::string text = loose_drawing(n);
  out.load = work_of(m, [&] {
    EXPECT_TRUE(m.loadMasterSVG(text));
    m.masterSeedUnmarkedNids();
  });
  const Keys all = m.masterSelectAllNids(std::nullopt);
  EXPECT_EQ(all.size(), n);
  const std::string loaded = *m.serializeMaster();

  // The first edit of a document learns, once, whether any text is linked to
  // a frame; edits after it cost what they touch.
  EXPECT_TRUE(m.masterNudgeSelection({all[0]}, 1, 1));
  out.nudge_one = work_of(m, [&] { EXPECT_TRUE(m.masterNudgeSelection({all[n / 2]}, 2, 3)); });
  out.nudge_all = work_of(m, [&] { EXPECT_TRUE(m.masterNudgeSelection(all, 1, 0)); });

  // Undo and redo return the exact texts, and every key still names its object.
  const std::string nudged = *m.serializeMaster();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), loaded);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.redo());
  EXPECT_EQ(*m.serializeMaster(), nudged);
  const svgscene::Scene& scene = *detail::ModelFrame::master(m);
  EXPECT_EQ(norv_nids_from_keys(scene, all).size(), n);
  EXPECT_TRUE(scene.indexesMatchTree());
  return out;
}

TEST(ModelScale, LoadAndNudgesCostWhatTheyTouch) {
  const std::size_t small = 400;
  const std::size_t large = 4000;
  const Sized a = measure(small);
  const Sized b = measure(large);
  auto show = [](const Work& w) {
    return std::to_string(w.index) + " index + " + std::to_string(w.walked) + " walked";
  };
  // Ten times the objects: about ten times the work to load and to nudge
  // all (a quadratic path would take a hundred)...
  EXPECT_LE(b.load.total(), 12 * a.load.total()) << show(a.load) << " vs " << show(b.load);
  EXPECT_LE(b.nudge_all.total(), 12 * a.nudge_all.total()) << show(a.nudge_all) << " vs " << show(b.nudge_all);
  // ...and the same work to nudge one.
  EXPECT_LE(b.nudge_one.total(), a.nudge_one.total() + 8) << show(a.nudge_one) << " vs " << show(b.nudge_one);
}

}  // namespace
}  // namespace vectormodel
