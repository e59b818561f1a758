// Structure commands on many objects: grouping, ungrouping, stacking and
// layer commands cost work in proportion to the objects they move, never to
// the square of it. Work is counted (index steps, rescanned child entries,
// nodes walked), never timed; each case also checks the resulting order and
// that undo gives the text back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/structure/group.h"
#include "scene/structure/layer_commands.h"
#include "scene/structure/stacking.h"
#include "scene/structure/structure_helpers.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::text_of;

// Two layers; the upper one holds a group "grp" of `n` rects r1..rn, the
// lower one `n` rects s1..sn.
std::string scale_structure_doc(std::size_t n) {
  std::string t = R"(<svg id="svg"><g id="low"><title>Low</title>)";
  for (std::size_t i = 1; i <= n; ++i) t += "<rect id=\"s" + std::to_string(i) + "\" width=\"1\"/>";
  t += R"(</g><g id="up"><title>Up</title><g id="grp">)";
  for (std::size_t i = 1; i <= n; ++i) t += "<rect id=\"r" + std::to_string(i) + "\" width=\"1\"/>";
  t += "</g></g></svg>";
  return t;
}

std::vector<std::uint64_t> scale_children_of(const Scene& s, std::string_view id) {
  std::vector<std::uint64_t> out;
  for (const Node& c : test::node_of(s, id).children)
    if (c.is_element() && local_name(c.name) != "title") out.push_back(c.nid);
  return out;
}

std::string scale_ids_under(const Scene& s, std::string_view id) {
  std::string out;
  for (const Node& c : test::node_of(s, id).children)
    if (c.is_element() && local_name(c.name) != "title") {
      out += get_attr(c, "id");
      out += ' ';
    }
  return out;
}

struct ScaleCommand {
  const char* name;
  // Runs the command on the document of `n` objects; returns false when it did nothing.
  std::function<bool(Scene&, std::size_t)> run;
  // The ids under `where` afterwards, as text, for n = 3.
  const char* where;
  const char* expected_small;
};

std::uint64_t scale_work(Scene& s, const std::function<void()>& fn) {
  s.resetIndexStats();
  const std::uint64_t before = detail::walk_visits;
  fn();
  const Scene::IndexStats& st = s.indexStats();
  return st.steps + st.rescanned + st.rebuilt + (detail::walk_visits - before);
}

TEST(StructureScale, CommandsOnManyObjectsCostLinearWork) {
  const std::vector<ScaleCommand> commands = {
      {"ungroup",
       [](Scene& s, std::size_t) { return ungroup_selection(s, {nid_of(s, "grp")}).ok; },
       "up", "r1 r2 r3 "},
      {"group",
       [](Scene& s, std::size_t) {
         return group_selection(s, scale_children_of(s, "low"), nid_of(s, "low"), "made").ok;
       },
       "low", "made "},
      {"move to top",
       [](Scene& s, std::size_t) { return move_to_top(s, scale_children_of(s, "grp")); },
       "grp", "r3 r2 r1 "},
      {"send to back",
       [](Scene& s, std::size_t) {
         std::vector<std::uint64_t> kids = scale_children_of(s, "grp");
         return send_to_back(s, std::vector<std::uint64_t>(kids.rbegin(), kids.rend()));
       },
       "grp", "r3 r2 r1 "},
      {"move elements to layer",
       [](Scene& s, std::size_t) { return move_elements_to_layer(s, scale_children_of(s, "grp"), nid_of(s, "low")); },
       "low", "s1 s2 s3 r1 r2 r3 "},
      {"merge layer down",
       [](Scene& s, std::size_t) { return merge_layer_down(s, nid_of(s, "up")); },
       "low", "s1 s2 s3 grp "},
      {"move up", [](Scene& s, std::size_t) { return move_up(s, {nid_of(s, "s1")}); }, "low", "s2 s1 s3 "},
  };
  for (const ScaleCommand& cmd : commands) {
    std::vector<std::uint64_t> work;
    for (const std::size_t n : {3u, 300u, 3000u}) {
      Scene s(parse_document(scale_structure_doc(n)));
      const std::string before = text_of(s);
      s.findNode(nid_of(s, "svg"));  // the indexes exist before the count starts
      bool did = false;
      work.push_back(scale_work(s, [&] { did = cmd.run(s, n); }));
      EXPECT_TRUE(did) << cmd.name << " " << n;
      if (n == 3) {
        EXPECT_EQ(scale_ids_under(s, cmd.where), cmd.expected_small) << cmd.name;
      }
      EXPECT_TRUE(s.indexesMatchTree()) << cmd.name;
      s.undo();
      EXPECT_EQ(text_of(s), before) << cmd.name << " " << n;
    }
    // Ten times the objects, about ten times the work (moving them one at a
    // time rescans the child list for each and takes a hundred).
    EXPECT_LE(work[2], 12 * work[1] + 100) << cmd.name << ": " << work[1] << " then " << work[2];
  }
}

// Document order from the indexes: nodes sort by their place in the tree
// whatever order they come in; nodes not in the tree go last, in their order.
TEST(StructureScale, SortDocumentOrderUsesPlacesInTheTree) {
  Scene s(parse_document(scale_structure_doc(3)));
  const std::vector<std::uint64_t> given = {nid_of(s, "r2"), 999999, nid_of(s, "up"),  nid_of(s, "s3"),
                                            nid_of(s, "r1"), 888888, nid_of(s, "low")};
  const std::vector<std::uint64_t> expected = {nid_of(s, "low"), nid_of(s, "s3"), nid_of(s, "up"), nid_of(s, "r1"),
                                               nid_of(s, "r2"),  999999,          888888};
  EXPECT_EQ(sort_document_order(s, given), expected);
}

}  // namespace
}  // namespace svgscene
