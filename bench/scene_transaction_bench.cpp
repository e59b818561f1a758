// Commit + undo of a one-attribute change on a document of 100 000 objects.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace {

constexpr int kObjects = 100000;

std::string big_document() {
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">)";
  text += "\n";
  for (int i = 0; i < kObjects; ++i) {
    text += (i % 10 == 0) ? "<g>" : "";
    text += R"(<rect x=")" + std::to_string(i % 1000) + R"(" y=")" + std::to_string(i / 1000) +
            R"(" width="1" height="1" fill="#123456"/>)";
    text += (i % 10 == 9) ? "</g>\n" : "";
  }
  text += "</svg>\n";
  return text;
}

// Node id of the object at `fraction` of the document (ids follow reading order).
std::uint64_t object_at(const svgscene::Scene& s, double fraction) {
  return static_cast<std::uint64_t>(static_cast<double>(s.nextNid() - 1) * fraction);
}

void BM_CommitUndoOneAttribute(benchmark::State& state) {
  static const std::string text = big_document();
  svgscene::Scene scene(svgscene::parse_document(text));
  std::uint64_t target = object_at(scene, static_cast<double>(state.range(0)) / 100.0);
  while (!svgscene::find_node(scene.root(), target)->is_element()) --target;
  int v = 0;
  for (auto _ : state) {
    {
      svgscene::Transaction tx(scene, "Move");
      tx.setAttr(target, "x", (++v & 1) ? "5" : "6");
      tx.commit();
    }
    scene.undo();
  }
  state.SetLabel("object at " + std::to_string(state.range(0)) + "% of the document");
}
BENCHMARK(BM_CommitUndoOneAttribute)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// One transaction that rewrites "x" of many objects (a move of a large
// selection), committed and undone.
void BM_CommitUndoManyObjects(benchmark::State& state) {
  static const std::string text = big_document();
  svgscene::Scene scene(svgscene::parse_document(text));
  std::vector<std::uint64_t> targets;
  svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n, std::size_t) {
    if (n.is_element() && n.tag == svgscene::ElementKind::rect &&
        targets.size() < static_cast<std::size_t>(state.range(0)))
      targets.push_back(n.nid);
    return true;
  });
  for (auto _ : state) {
    {
      svgscene::Transaction tx(scene, "Move");
      for (std::uint64_t id : targets) tx.setAttr(id, "x", "5");
      for (std::uint64_t id : targets) tx.setAttr(id, "x", "6");  // a drag: folds into one record each
      tx.commit();
    }
    scene.undo();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommitUndoManyObjects)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A structural edit: append a small group to the svg element, then undo.
void BM_InsertUndo(benchmark::State& state) {
  static const std::string text = big_document();
  svgscene::Scene scene(svgscene::parse_document(text));
  const std::uint64_t svg = scene.root().children.front().nid;
  const svgscene::Node proto = [] {
    svgscene::Node n = svgscene::parse_document("<g><rect/></g>").root.children.front();
    svgscene::walk_preorder(n, [](svgscene::Node& m, std::size_t) {
      m.nid = 0;
      return true;
    });
    return n;
  }();
  for (auto _ : state) {
    {
      svgscene::Transaction tx(scene, "Paste");
      tx.insertNode(svg, svgscene::append_index, proto);
      tx.commit();
    }
    scene.undo();
  }
}
BENCHMARK(BM_InsertUndo)->Unit(benchmark::kMicrosecond);

// The plain pre-order walk that the scene's index saves.
void BM_FindNodeLast(benchmark::State& state) {
  static const std::string text = big_document();
  svgscene::Scene scene(svgscene::parse_document(text));
  const std::uint64_t last = scene.nextNid() - 1;
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::find_node(scene.root(), last));
}
BENCHMARK(BM_FindNodeLast)->Unit(benchmark::kMicrosecond);

}  // namespace
