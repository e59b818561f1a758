/*
 * Checks creating, moving, making and clearing guides, which are line elements marked with
 * data-norv-guide. New guides go into a guides layer that the first call adds and later calls
 * reuse. guide_info reads back the direction code and position, and the tests use it to list the
 * layer's contents. Every edit is expected to be one undo step, and a call that changes nothing
 * adds none.
 */
#include "scene/structure/guides.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using GuidesIds = std::vector<std::string>;

// The lambda keeps the prefix as a bare pointer, so the text must outlive the generator. String
// literals do.
IdGenerator guides_counter(const char* prefix) {
  auto n = std::make_shared<int>(0);
  return [n, prefix] { return prefix + std::to_string(++*n); };
}

// Gives each guide in the layer as its code and position, such as "v39", in document order. The
// position is cut to a whole number, and the list is empty when there is no guides layer.
std::vector<std::string> guide_lines(const Scene& s) {
  std::vector<std::string> out;
  const Node* layer = find_guides_layer(s);
  if (layer == nullptr) return out;
  for (const Node& c : layer->children)
    if (c.is_element() && local_name(c.name) == "line") {
      std::string code;
      double pos = 0;
      guide_info(s, c.nid, code, pos);
      out.push_back(code + std::to_string(static_cast<int>(pos)));
    }
  return out;
}

TEST(Guides, FirstGuideAddsLayerInOneStep) {
  Scene s(parse_document(R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="L"><title>1</title></g></svg>)~"));
  const std::string before = text_of(s);
  // The last three arguments are the position, the canvas width and the canvas height. A vertical
  // guide runs 100000 units past both ends of the height, so y2 is 100+100000=100100. The
  // horizontal one below uses the width instead: x2 is 200+100000=100200.
  const std::uint64_t v = create_guide(s, "v", guides_counter("g"), 50, 200, 100);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(child_ids(s), (GuidesIds{"L", "norv_guides_layer"}));
  EXPECT_EQ(serialize_node(*find_guides_layer(s)),
            R"~(<g id="norv_guides_layer" data-norv-locked="true" data-norv-guides-layer="1" style="pointer-events:none" display="inline"><se:title>Guides</se:title>)~"
            R"~(<line x1="50" y1="-100000" x2="50" y2="100100" data-norv-guide="v" fill="none" stroke="#00d0ff" stroke-width="1" vector-effect="non-scaling-stroke" shape-rendering="crispEdges" id="g1"/></g>)~");
  // The layer's title uses the se prefix, so the namespace has to be declared on the svg element
  // in the same step.
  EXPECT_NE(text_of(s).find(R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com">)~"),
            std::string::npos);
  EXPECT_EQ(s.undoLabel(), "Create Guide");
  EXPECT_TRUE(s.selection_.empty());
  const std::uint64_t h = create_guide(s, "h", {}, 20, 200, 100);
  EXPECT_EQ(serialize_node(*s.findNode(h)),
            R"~(<line x1="-100000" y1="20" x2="100200" y2="20" data-norv-guide="h" fill="none" stroke="#00d0ff" stroke-width="1" vector-effect="non-scaling-stroke" shape-rendering="crispEdges" id=""/>)~");
  s.undo();
  s.undo();
  EXPECT_EQ(text_of(s), before);
  EXPECT_FALSE(s.canUndo());
}

TEST(Guides, RefusedCodesAndDocuments) {
  Scene s(parse_document(R"~(<svg/>)~"));
  EXPECT_EQ(create_guide(s, "", {}, 1, 1, 1), 0u);
  EXPECT_EQ(create_guide(s, "x", {}, 1, 1, 1), 0u);
  // Codes are case-sensitive: "V" is refused although "v" works.
  EXPECT_EQ(create_guide(s, "V", {}, 1, 1, 1), 0u);
  Scene none(parse_document(R"~(<g/>)~"));
  EXPECT_EQ(create_guide(none, "v", {}, 1, 1, 1), 0u);
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(none.canUndo());
}

TEST(Guides, MoveRoundsHalvesAwayFromZero) {
  Scene s(parse_document(R"~(<svg/>)~"));
  const std::uint64_t v = create_guide(s, "v", {}, 0, 10, 10);
  struct Case {
    double coord;
    const char* written;
  };
  // A built-in cast would cut 12.5 to 12. Here halves go away from zero on both sides, and -0.4
  // must come out as "0", without a minus sign.
  const Case cases[] = {{12.5, "13"}, {-12.5, "-13"}, {12.4, "12"}, {-0.4, "0"}};
  for (const Case& k : cases) {
    EXPECT_TRUE(move_guide(s, v, k.coord)) << k.coord;
    EXPECT_EQ(get_attr(*s.findNode(v), "x1"), k.written);
    EXPECT_EQ(get_attr(*s.findNode(v), "x2"), k.written);
    EXPECT_EQ(get_attr(*s.findNode(v), "y1"), "-100000");
  }
  // The last case left the guide at 0, and 0.2 rounds to 0 as well, so this move changes nothing
  // and must not add a step.
  const std::size_t steps = s.history().size();
  EXPECT_FALSE(move_guide(s, v, 0.2));
  EXPECT_EQ(s.history().size(), steps);
  EXPECT_EQ(s.undoLabel(), "Move Guide");
  EXPECT_FALSE(move_guide(s, nid_of(s, ""), 3));
  EXPECT_FALSE(move_guide(s, 999, 3));
}

TEST(Guides, MakeFromSelection) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><line id="flat" x1="0" y1="0" x2="10" y2="0.005"/><line id="diag" x2="5" y2="5"/>)~"
      R"~(<rect id="rot" x="1" y="2" width="3" height="4" transform="rotate(30)"/>)~"
      R"~(<circle id="c" cx="50" cy="50" r="10" stroke="#000" stroke-width="2"/><g id="grp"/><text id="t">x</text></g></svg>)~"));
  const std::string before = text_of(s);
  // Groups and text yield no guides, and a selection of nothing else must not leave an empty
  // guides layer behind.
  EXPECT_EQ(make_guides(s, {nid_of(s, "grp"), nid_of(s, "t")}, {}, 100, 100), 0u);
  EXPECT_FALSE(s.canUndo());
  const std::uint32_t n = make_guides(s, {nid_of(s, "flat"), nid_of(s, "diag"), nid_of(s, "rot"), nid_of(s, "c"), 999},
                                      guides_counter("k"), 100, 100);
  // Counts the elements that were converted, not the nine guides they produced. The diagonal line
  // and the unknown id 999 add nothing.
  EXPECT_EQ(n, 3u);
  // The nearly flat line gives h0, since a height difference of 0.005 still passes as horizontal.
  // The rect gives x 1 and 1+3=4, y 2 and 2+4=6, without its rotation. The circle's box includes
  // half the stroke: 50-10-1=39 and 50+10+1=61.
  EXPECT_EQ(guide_lines(s), (GuidesIds{"h0", "v1", "v4", "h2", "h6", "v39", "v61", "h39", "h61"}));
  // Converted elements are removed from their layer, and those that gave no guide stay.
  EXPECT_EQ(child_ids(s, "L"), (GuidesIds{"[title]", "diag", "grp", "t"}));
  // Child 0 is the layer's title, so the first guide is child 1.
  EXPECT_EQ(get_attr(find_guides_layer(s)->children[1], "id"), "k1");
  EXPECT_EQ(s.undoLabel(), "Make Guides");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(Guides, ClearRemovesGuidesAnywhereAndKeepsLayer) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><line id="stray" data-norv-guide="h" y1="3"/><line id="plain" data-norv-guide=""/></g>)~"
      R"~(<g id="norv_guides_layer"><title>Guides</title><line id="g" data-norv-guide="v" x1="7.5abc"/></g></svg>)~"));
  std::string code;
  double pos = 0;
  EXPECT_TRUE(guide_info(s, nid_of(s, "g"), code, pos));
  EXPECT_EQ(code, "v");
  // The leading number of "7.5abc" is used and the rest ignored.
  EXPECT_EQ(pos, 7.5);
  EXPECT_FALSE(guide_info(s, nid_of(s, "plain"), code, pos));
  const std::string before = text_of(s);
  EXPECT_TRUE(guide_clear(s));
  // "stray" goes although it lies outside the guides layer. "plain" stays, because guide_info does
  // not accept it as a guide.
  EXPECT_EQ(child_ids(s, "L"), (GuidesIds{"[title]", "plain"}));
  // The layer itself and its title remain, so only the lines were removed.
  EXPECT_EQ(child_ids(s, "norv_guides_layer"), (GuidesIds{"[title]"}));
  EXPECT_EQ(s.undoLabel(), "Clear Guides");
  EXPECT_FALSE(guide_clear(s));
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

}  // namespace
}  // namespace svgscene
