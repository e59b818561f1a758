#include "vectormodel/clone.h"

#include <gtest/gtest.h>

#include <set>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using svgscene::Node;

const Node& clone_by_id(const svgscene::Scene& scene, std::string_view id) {
  const Node* n = norv_find_element_by_id(scene.root(), id);
  EXPECT_NE(n, nullptr) << id;
  return *n;
}

TEST(CloneReid, FreshIdsInPreorderNodeIdsClearedKeysKept) {
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><g id=\"g1\" data-norv-nid=\"5\"><rect id='r1' data-norv-nid=\"6\"/>t<circle id=\"\"/>"
      "<path/></g></svg>"));
  svgscene::IdAllocator ids(scene);
  CloneIdMap map;
  const Node copy = norv_clone_reid(clone_by_id(scene, "g1"), ids, &map);

  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("g1"), "svg_1");  // the group draws first
  EXPECT_EQ(map.at("r1"), "svg_2");
  // The id keeps its place and quote; elements without an id get none; keys
  // stay until the caller strips them.
  EXPECT_EQ(svgscene::serialize_node(copy),
            "<g id=\"svg_1\" data-norv-nid=\"5\"><rect id='svg_2' data-norv-nid=\"6\"/>t<circle id=\"\"/>"
            "<path/></g>");
  svgscene::walk_preorder(copy, [](const Node& n, std::size_t) {
    EXPECT_EQ(n.nid, 0u);
    return true;
  });
  // The source is untouched.
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, "r1"), "data-norv-nid"), "6");

  // Copying again without a map still draws fresh ids; copying the same
  // source again with the map lets the later copy win.
  const Node again = norv_clone_reid(clone_by_id(scene, "r1"), ids, nullptr);
  EXPECT_EQ(svgscene::get_attr(again, "id"), "svg_3");
  norv_clone_reid(clone_by_id(scene, "r1"), ids, &map);
  EXPECT_EQ(map.at("r1"), "svg_4");
}

TEST(RemapAreaLinks, LinksFollowCopiesOrAreDropped) {
  const CloneIdMap map = {{"t1", "svg_1"}, {"f1", "svg_2"}, {"f2", "svg_3"}};
  struct Case {
    const char* markup;
    const char* expected;
  } cases[] = {
      // Text and frame copied together: each names the other's copy.
      {"<text data-norv-area-shape=\"#f1\"/>", "<text data-norv-area-shape=\"#svg_2\"/>"},
      {"<rect data-norv-area-text=\"#t1\"/>", "<rect data-norv-area-text=\"#svg_1\"/>"},
      // A bare id whose target was copied comes back with "#".
      {"<rect data-norv-thread-next=\"f2\"/>", "<rect data-norv-thread-next=\"#svg_3\"/>"},
      // Targets left behind: the copy loses the link (every such attribute).
      {"<text x=\"1\" data-norv-area-shape=\"#other\" y=\"2\"/>", "<text x=\"1\" y=\"2\"/>"},
      {"<rect data-norv-thread-next=\"#gone\" data-norv-thread-next=\"#f2\"/>", "<rect/>"},
      // Empty links and unrelated attributes stay as they are.
      {"<text data-norv-area-shape=\"\" href=\"#t1\"/>", "<text data-norv-area-shape=\"\" href=\"#t1\"/>"},
      // Nested elements are visited too.
      {"<g><text data-norv-area-shape=\"#f1\"/></g>", "<g><text data-norv-area-shape=\"#svg_2\"/></g>"},
  };
  for (const Case& c : cases) {
    svgscene::Document doc = svgscene::parse_document(c.markup);
    Node copy = doc.root.children.front();
    norv_remap_area_links(copy, map);
    EXPECT_EQ(svgscene::serialize_node(copy), c.expected) << c.markup;
  }
}

// Copies the named elements of the master scene as a duplicate does and
// inserts the copies at the end of the layer "L". Returns the copies' ids.
std::vector<std::string> duplicate(svgscene::Scene& scene, const std::vector<std::string>& sources) {
  svgscene::IdAllocator ids(scene);
  CloneIdMap map;
  svgscene::Transaction tx(scene, "Duplicate");
  std::vector<Node> copies;
  for (const std::string& id : sources) {
    copies.push_back(norv_clone_reid(clone_by_id(scene, id), ids, &map));
    norv_strip_nid_attrs(copies.back());
  }
  std::vector<std::string> out;
  const std::uint64_t layer = clone_by_id(scene, "L").nid;
  for (Node& copy : copies) {
    norv_remap_area_links(copy, map);
    norv_clone_external_clip_defs(tx, scene.root(), ids, copy, map);
    out.push_back(svgscene::get_attr(copy, "id"));
    tx.insertNode(layer, svgscene::find_node(scene.root(), layer)->children.size(), std::move(copy));
  }
  tx.commit();
  return out;
}

TEST(CloneExternalClipDefs, OutsideDefinitionsAreCopiedAndRepointed) {
  const std::string source =
      "<svg><defs id=\"D\"><clipPath id=\"c1\" data-norv-nid=\"9\"><rect id=\"cr\"/></clipPath>"
      "<linearGradient id=\"lg\"/></defs><g id=\"L\">"
      "<rect id=\"a\" clip-path=\"url(#c1)\" data-norv-mask=\"c1\"/>"
      "<rect id=\"b\" mask=\" url( '#c1' ) \" data-norv-mask=\"other\"/>"
      "<rect id=\"c\" clip-path=\"url(#lg)\"/>"
      "<rect id=\"d\" clip-path=\"url(c1)\"/>"
      "<rect id=\"e\" clip-path=\"#c1\"/>"
      "<rect id=\"f\" clip-path=\"url(#missing)\"/>"
      "</g></svg>";
  svgscene::Scene scene(svgscene::parse_document(source));
  const std::vector<std::string> copies = duplicate(scene, {"a", "b", "c", "d", "e", "f"});

  // Two copies of c1, one per referencing copy, appended to the defs in the
  // order the copies were handled, with fresh ids all through and no keys.
  const Node& defs = clone_by_id(scene, "D");
  ASSERT_EQ(defs.children.size(), 4u);
  const std::string first = svgscene::get_attr(defs.children[2], "id");
  const std::string second = svgscene::get_attr(defs.children[3], "id");
  EXPECT_NE(first, second);
  EXPECT_EQ(svgscene::serialize_node(defs.children[2]),
            "<clipPath id=\"" + first + "\"><rect id=\"" + svgscene::get_attr(defs.children[2].children[0], "id") +
                "\"/></clipPath>");
  std::set<std::string> all_ids(copies.begin(), copies.end());
  for (const std::string& id : {first, second, svgscene::get_attr(defs.children[2].children[0], "id").str(),
                                svgscene::get_attr(defs.children[3].children[0], "id").str()})
    EXPECT_TRUE(all_ids.insert(id).second) << id;

  // The reference is rewritten to the plain form; data-norv-mask follows
  // only when it named the same definition.
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[0]), "clip-path"), "url(#" + first + ")");
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[0]), "data-norv-mask"), first);
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[1]), "mask"), "url(#" + second + ")");
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[1]), "data-norv-mask"), "other");
  // Not a clip path or mask, not a reference, or nothing found: unchanged.
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[2]), "clip-path"), "url(#lg)");
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[3]), "clip-path"), "url(c1)");
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[4]), "clip-path"), "#c1");
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[5]), "clip-path"), "url(#missing)");
  // The sources keep their references.
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, "a"), "clip-path"), "url(#c1)");

  // The definition copies are part of the one undo step.
  scene.undo();
  EXPECT_EQ(svgscene::serialize_document(scene.document()), source);
}

TEST(CloneExternalClipDefs, DefinitionsCopiedAlongAndMaskNamingClipPath) {
  const std::string source =
      "<svg><defs id=\"D\"><clipPath id=\"c1\"/></defs><g id=\"L\">"
      "<g id=\"grp\"><clipPath id=\"inner\"/><rect id=\"a\" clip-path=\"url(#inner)\"/></g>"
      "<rect id=\"m\" mask=\"url(&quot;#c1&quot;)\"/>"
      "<rect id=\"v\" clip-path=\"url(\v'#c1\f')\"/>"
      "</g></svg>";
  svgscene::Scene scene(svgscene::parse_document(source));
  const std::vector<std::string> copies = duplicate(scene, {"grp", "m", "v"});
  // The clip path travelled with its group: the copy still names the source
  // id (only outside definitions are re-pointed) and nothing is added.
  const Node& grp_copy = clone_by_id(scene, copies[0]);
  EXPECT_EQ(svgscene::get_attr(grp_copy.children[1], "clip-path"), "url(#inner)");
  // A mask attribute naming a clipPath is copied like any other definition.
  const Node& defs = clone_by_id(scene, "D");
  ASSERT_EQ(defs.children.size(), 3u);
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[1]), "mask"),
            "url(#" + svgscene::get_attr(defs.children[1], "id") + ")");
  // Vertical tabs and form feeds count as white space around the id.
  EXPECT_EQ(svgscene::get_attr(clone_by_id(scene, copies[2]), "clip-path"),
            "url(#" + svgscene::get_attr(defs.children[2], "id") + ")");
}

TEST(FindElementById, FirstInPreorderAnywhere) {
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><defs><clipPath id=\"x\"/></defs><g display=\"none\"><rect id=\"y\"/><rect id=\"y\"/></g>"
      "<rect id=\"Y\"/><rect/></svg>"));
  const Node& svg = scene.root().children.front();
  EXPECT_EQ(norv_find_element_by_id(scene.root(), "x"), &svg.children[0].children[0]);
  EXPECT_EQ(norv_find_element_by_id(scene.root(), "y"), &svg.children[1].children[0]);
  EXPECT_EQ(norv_find_element_by_id(scene.root(), "Y"), &svg.children[2]);
  EXPECT_EQ(norv_find_element_by_id(scene.root(), "z"), nullptr);
  // An element without an id is not found by the empty id.
  EXPECT_EQ(norv_find_element_by_id(scene.root(), ""), nullptr);
  // The start node itself counts.
  EXPECT_EQ(norv_find_element_by_id(svg.children[2], "Y"), &svg.children[2]);
}

}  // namespace
}  // namespace vectormodel
