/*
 * Checks the tree helpers the structure commands build on: ordering node ids, finding parents and
 * ids, and building, cloning and writing nodes. Each test parses a small inline document or builds
 * a node and calls the helpers directly, with no command or undo step in between. Several
 * expectations compare serialized text, so they also pin how new and copied nodes are written.
 */
#include "scene/structure/structure_helpers.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;

TEST(StructureHelpers, SortDocumentOrder) {
  Scene s(parse_document(R"~(<svg><g id="l"><circle id="c"/><g id="g"><path id="p"/></g><rect id="r"/></g></svg>)~"));
  const auto r = nid_of(s, "r"), c = nid_of(s, "c"), p = nid_of(s, "p"), g = nid_of(s, "g");
  EXPECT_EQ(sort_document_order(s, {r, c}), (std::vector<std::uint64_t>{c, r}));
  // 999999 belongs to no node; it goes behind the known ids instead of being dropped.
  EXPECT_EQ(sort_document_order(s, {r, 999999, p, g}), (std::vector<std::uint64_t>{g, p, r, 999999}));
}

TEST(StructureHelpers, ParentsAndDescendants) {
  Scene s(parse_document(R"~(<svg><g id="l"> <rect id="r"/></g></svg>)~"));
  std::uint64_t parent = 0;
  std::size_t index = 0;
  ASSERT_TRUE(find_parent_nid(s.root(), nid_of(s, "r"), parent, index));
  EXPECT_EQ(parent, nid_of(s, "l"));
  // The blank before the rect is a text node at index 0, so the index counts child nodes, not
  // elements.
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(find_parent_nid(s.root(), 424242, parent, index));
  std::vector<std::uint64_t> all;
  collect_descendant_nids(test::node_of(s, "l"), all);
  EXPECT_EQ(all.size(), 2u);  // the text and the rect
}

TEST(StructureHelpers, MakeElementAndTitle) {
  EXPECT_EQ(serialize_node(make_element("path", {{"id", "a"}, {"d", "M0 0"}})), R"~(<path id="a" d="M0 0"></path>)~");
  EXPECT_EQ(serialize_node(make_title_element("A & B <1>")), "<title>A &amp; B &lt;1&gt;</title>");
}

TEST(StructureHelpers, FindRootDefs) {
  Scene none(parse_document(R"~(<svg><g><defs/></g></svg>)~"));
  // A defs inside a g does not count, only a direct child of the root svg; 0 means none was found.
  EXPECT_EQ(find_root_defs(none), 0u);
  // The prefixed svg:defs matches by local name, and the first match wins.
  Scene two(parse_document(R"~(<svg><svg:defs id="d1"/><defs id="d2"/></svg>)~"));
  EXPECT_EQ(find_root_defs(two), nid_of(two, "d1"));
}

TEST(StructureHelpers, FormatFixed3) {
  // Trailing zeros are cut after rounding, so 1.9996 becomes 2, while a negative value that rounds
  // to zero keeps its sign.
  const std::pair<double, const char*> cases[] = {
      {3, "3"},          {-12, "-12"},         {2.5, "2.5"}, {1.0 / 3, "0.333"},    {1.9996, "2"},
      {0.0004, "0"},     {-0.0004, "-0"},      {1234.5678, "1234.568"}, {1e15, "1000000000000000"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_fixed3(v), want) << v;
}

TEST(StructureHelpers, CloneWithoutIds) {
  Scene s(parse_document(R"~(<svg><g id="g1" class='k'><path id="p1" d="M0 0"/><rect x="1"   /></g></svg>)~"));
  const Node copy = clone_without_ids(test::node_of(s, "g1"));
  // Attribute quotes survive the copy, but the extra blanks before the closing slash do not.
  EXPECT_EQ(serialize_node(copy), R"~(<g class='k'><path d="M0 0"/><rect x="1"/></g>)~");
  bool all_zero = true;
  walk_preorder(copy, [&](const Node& n, std::size_t) {
    all_zero = all_zero && n.nid == 0;
    return true;
  });
  EXPECT_TRUE(all_zero);
}

TEST(StructureHelpers, FindElementById) {
  Scene s(parse_document(R"~(<svg id="r"><g><rect xlink:id="x"/><rect id="x" class="second"/></g></svg>)~"));
  const Node* found = find_element_by_id(s.root(), "x");
  ASSERT_NE(found, nullptr);
  // The empty class shows that the first rect was found: xlink:id matches by its local name, ahead
  // of the later plain id.
  EXPECT_TRUE(get_attr(*found, "class").empty());
  EXPECT_EQ(find_element_by_id(s.root(), "r"), scene_svg_root(s));
  EXPECT_EQ(find_element_by_id(s.root(), "nope"), nullptr);
}

}  // namespace
}  // namespace svgscene
