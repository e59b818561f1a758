// Walks over the tree must not recurse once per level: hostile or machine-made
// files nest tens of thousands of levels. Each walk runs on a thread with a
// small stack over a tree far deeper than that stack allows recursion for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/paint/appearance_commands.h"
#include "scene/paint/appearance_report.h"
#include "scene/structure/flatten_transparency.h"
#include "tests/scene/structure/structure_test_util.h"
#include "tests/support/process_env.h"

namespace svgscene {
namespace {

constexpr int kDepth = 40000;
constexpr std::size_t kStack = 256 * 1024;

std::string nested(const char* open, const char* close, const std::string& inner, int depth) {
  std::string s;
  s.reserve((std::char_traits<char>::length(open) + std::char_traits<char>::length(close)) * depth + inner.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Deep groups around a text whose run sits deep in tspans, next to a filter
// with a blur at the bottom of deep groups.
const Scene& deep_scene() {
  static const Scene* scene = [] {
    const std::string text = "<text id=\"t\" fill=\"red\">" +
                             nested("<tspan>", "</tspan>", "a<tspan fill=\"blue\">b</tspan>", kDepth) + "</text>";
    const std::string filter =
        "<filter id=\"f\">" + nested("<g>", "</g>", "<feGaussianBlur stdDeviation=\"2.5\"/>", kDepth) + "</filter>";
    return new Scene(parse_document("<svg><g id=\"deep\">" + nested("<g>", "</g>", text + filter, kDepth) +
                                    "</g></svg>"));
  }();
  return *scene;
}

TEST(DeepWalks, PaintAndReportWalksDoNotRecurse) {
  const Scene& s = deep_scene();
  const Node& deep = test::node_of(s, "deep");
  const Node& text = test::node_of(s, "t");
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"stroke targets",
       [&] {
         std::vector<std::uint64_t> out;
         collect_stroke_targets(deep, out);
         EXPECT_EQ(out.size(), static_cast<std::size_t>(kDepth + 4)) << "text, tspans, filter and blur";
       }},
      {"text content", [&] { EXPECT_EQ(element_text_content(text), "ab"); }},
      {"first blur", [&] { EXPECT_EQ(first_blur_deviation(deep), 2.5); }},
      {"mixed run fills", [&] { EXPECT_TRUE(text_fill_mixed(text)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(tavelle::test::run_on_small_stack(kStack, c.check));
  }
}

TEST(DeepWalks, FlattenTransparencyDoesNotRecurse) {
  // Planning looks every node up by id, so the tree is shallower here; still
  // far too deep for one call per level on this stack.
  const int depth = 3000;
  Scene s(parse_document("<svg><g id=\"deep\">" +
                         nested("<g>", "</g>", "<rect id=\"r\" fill=\"red\" fill-opacity=\"0.5\" stroke=\"none\"/>",
                                depth) +
                         "</g></svg>"));
  const std::vector<std::uint64_t> sel = test::nids(s, {"deep"});
  bool can = false;
  EXPECT_TRUE(tavelle::test::run_on_small_stack(128 * 1024, [&] { can = can_flatten_transparency(s, sel); }));
  EXPECT_TRUE(can);
}

}  // namespace
}  // namespace svgscene
