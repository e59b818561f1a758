/*
 * Runs the layer commands on small parsed documents and checks each outcome from several sides:
 * the returned value, the serialised or listed children, and the undo state. Commands take nids,
 * which the tests look up from id attributes with nid_of, or from layer names where a group has no
 * id. Refused calls mostly come before successful ones in the same scene, because canUndo can
 * prove that nothing was recorded only while the history is still empty. Each test parses its own
 * scenes, so no state passes between tests.
 */
#include "scene/structure/layer_commands.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::layer_names;
using test::nid_of;
using test::node_of;
using test::text_of;
using LayerCommandsIds = std::vector<std::string>;

// Goes through list_layers, so it finds layers whose group has no id attribute. Names may repeat;
// the first match in list order wins, and 0 stands for no match.
std::uint64_t layer_commands_layer_nid(const Scene& s, std::string_view name) {
  for (const LayerInfo& l : list_layers(s))
    if (l.name == name) return l.nid;
  return 0;
}

// The leading defs makes child positions and layer positions differ by one, which shows whether a
// command counts children or layers.
constexpr const char* kThree =
    R"~(<svg><defs id="df"/><g id="L0"><title>L0</title></g><g id="L1"><title>L1</title></g><g id="L2"><title>L2</title></g></svg>)~";

// The id is the name with underscores for spaces. The first layer gets My_new_layer; for the
// second that id is taken and the rect already owns My_new_layer_2, so the suffix goes on to 3.
// Only ids are made unique: both layers keep the same title.
TEST(LayerCommands, CreateKeepsIdsUnique) {
  Scene s(parse_document(R"~(<svg><rect id="My_new_layer_2"/></svg>)~"));
  const std::uint64_t a = create_layer(s, "My new layer");
  const std::uint64_t b = create_layer(s, "My new layer");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(serialize_node(*find_node(s.root(), a)), R"~(<g id="My_new_layer"><se:title>My new layer</se:title></g>)~");
  EXPECT_EQ(get_attr(*find_node(s.root(), b), "id"), "My_new_layer_3");
  EXPECT_EQ(layer_names(s), (LayerCommandsIds{"My new layer", "My new layer"}));
  EXPECT_EQ(s.undoLabel(), "Create Layer");
  // Without an svg root there is nowhere to put a layer, and 0 reports that.
  Scene none(parse_document("<x/>"));
  EXPECT_EQ(create_layer(none, "A"), 0u);
}

TEST(LayerCommands, DeleteNeedsAnotherUserLayer) {
  Scene s(parse_document(
      R"~(<svg><g><title>Only</title></g><g id="norv_guides_layer" data-norv-guides-layer="1"><title>Guides</title></g></svg>)~"));
  EXPECT_FALSE(delete_layer(s, layer_commands_layer_nid(s, "Only")));  // the guides layer does not count
  EXPECT_FALSE(s.canUndo());
  // The reverse case works: the guides layer may go, because a user layer remains.
  EXPECT_TRUE(delete_layer(s, layer_commands_layer_nid(s, "Guides")));
  EXPECT_EQ(layer_names(s), (LayerCommandsIds{"Only"}));
  Scene two(parse_document(kThree));
  // The selection names the very layer being deleted, so the command has to drop that nid or it
  // would point at a node no longer in the tree.
  two.selection_ = {nid_of(two, "L1")};
  EXPECT_TRUE(delete_layer(two, nid_of(two, "L1")));
  EXPECT_TRUE(two.selection_.empty());
  EXPECT_EQ(layer_names(two), (LayerCommandsIds{"L0", "L2"}));
}

TEST(LayerCommands, Rename) {
  // The comment splits the first title into two text pieces that read together as "AB". Renaming
  // to "AB" is therefore refused as no change, even though the raw title differs.
  Scene s(parse_document(R"~(<svg><g id="a"><title>A<!--x-->B</title></g><g id="c"><title>C</title></g></svg>)~"));
  EXPECT_FALSE(rename_layer(s, nid_of(s, "a"), "AB"));  // its own name
  EXPECT_FALSE(rename_layer(s, nid_of(s, "a"), "C"));   // another layer's
  EXPECT_FALSE(rename_layer(s, 4242, "Z"));
  EXPECT_FALSE(s.canUndo());
  // The new name replaces the whole title content, comment included. The ampersand is escaped in
  // the tree and decoded again when the name is listed.
  EXPECT_TRUE(rename_layer(s, nid_of(s, "a"), "A & B"));
  EXPECT_EQ(serialize_node(node_of(s, "a")), R"~(<g id="a"><title>A &amp; B</title></g>)~");
  EXPECT_EQ(layer_names(s), (LayerCommandsIds{"A & B", "C"}));
}

TEST(LayerCommands, VisibilityLockAndColour) {
  Scene s(parse_document(R"~(<svg><g id="a" data-locked="true"><title>A</title></g><g id="b" display="inline"><title>B</title></g></svg>)~"));
  // The layer has no display attribute and is visible already, yet the call still writes an
  // explicit "inline".
  EXPECT_TRUE(set_layer_visible(s, nid_of(s, "a"), true));
  EXPECT_EQ(get_attr(node_of(s, "a"), "display"), "inline");
  // Taken after the write to layer a, so that any growth could only come from the call on b. True
  // there means that the layer was found, not that something changed.
  const std::size_t steps = s.history().size();
  EXPECT_TRUE(set_layer_visible(s, nid_of(s, "b"), true));  // nothing to change: no step
  EXPECT_EQ(s.history().size(), steps);
  // Unlocking has to remove data-locked as well: list_layers takes that attribute alone as a lock,
  // so clearing only data-norv-locked would leave the layer locked.
  EXPECT_TRUE(set_layer_locked(s, nid_of(s, "a"), false));
  EXPECT_FALSE(list_layers(s)[0].locked);
  EXPECT_EQ(find_attr(node_of(s, "a"), "data-locked"), nullptr);
  EXPECT_TRUE(set_layer_locked(s, nid_of(s, "b"), true));
  EXPECT_EQ(get_attr(node_of(s, "b"), "data-norv-locked"), "true");
  EXPECT_TRUE(set_layer_color(s, nid_of(s, "b"), "#FF0000"));
  EXPECT_EQ(get_attr(node_of(s, "b"), "data-norv-color"), "#FF0000");
  EXPECT_FALSE(set_layer_visible(s, 4242, false));
}

TEST(LayerCommands, OptionsKeepNameWhenTaken) {
  Scene s(parse_document(R"~(<svg><g id="a"><title>A</title></g><g id="b"><title>B</title></g></svg>)~"));
  // The name "B" belongs to the other layer, so the title stays "A", but colour, visibility and
  // lock are still applied and the call succeeds.
  EXPECT_TRUE(set_layer_options(s, nid_of(s, "a"), "B", "#00FF00", false, true));
  EXPECT_EQ(serialize_node(node_of(s, "a")),
            R"~(<g id="a" data-norv-color="#00FF00" display="none" data-norv-locked="true"><title>A</title></g>)~");
  EXPECT_EQ(s.undoLabel(), "Layer Options");
  // Here the name is free and is applied; an empty colour and an absent lock value do not make the
  // call fail.
  EXPECT_TRUE(set_layer_options(s, nid_of(s, "a"), "New", "", false, std::nullopt));
  EXPECT_EQ(layer_names(s), (LayerCommandsIds{"New", "B"}));
}

// The target is the final position among layers, counted from 0 after the layer has been taken
// out. L0 to 1 gives L1, L0, L2; the defs is not counted and stays first.
TEST(LayerCommands, MoveLayer) {
  struct Case {
    const char* layer;
    std::size_t to;
    LayerCommandsIds want;
  };
  const Case cases[] = {
      {"L0", 2, {"df", "L1", "L2", "L0"}},
      {"L2", 0, {"df", "L2", "L0", "L1"}},
      {"L0", 1, {"df", "L1", "L0", "L2"}},
      {"L2", 1, {"df", "L0", "L2", "L1"}},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(kThree));
    EXPECT_TRUE(move_layer(s, nid_of(s, c.layer), c.to));
    EXPECT_EQ(child_ids(s), c.want) << c.layer << " to " << c.to;
  }
  Scene s(parse_document(kThree));
  // Three refusals: the layer's present position, a position past the last one (three layers allow
  // 0 to 2), and an element that is not a layer.
  EXPECT_FALSE(move_layer(s, nid_of(s, "L1"), 1));
  EXPECT_FALSE(move_layer(s, nid_of(s, "L1"), 3));
  EXPECT_FALSE(move_layer(s, nid_of(s, "df"), 0));
  EXPECT_FALSE(s.canUndo());
}

TEST(LayerCommands, MoveElementsToLayer) {
  Scene s(parse_document(R"~(<svg><g id="a"><title>A</title><rect id="r"/><circle id="c"/></g><g id="b"><title>B</title></g></svg>)~"));
  // The list order decides the new order, so c lands before r although r came first in the
  // document. The unknown nid is skipped without failing the rest.
  EXPECT_TRUE(move_elements_to_layer(s, {nid_of(s, "c"), 4242, nid_of(s, "r")}, nid_of(s, "b")));
  EXPECT_EQ(child_ids(s, "b"), (LayerCommandsIds{"[title]", "c", "r"}));
  // The circle is no layer, so it cannot be a destination.
  EXPECT_FALSE(move_elements_to_layer(s, {nid_of(s, "c")}, nid_of(s, "c")));
}

TEST(LayerCommands, DuplicateGivesPlainLayerWithFreshIds) {
  Scene s(parse_document(test::fixture("document.svg")));
  const std::uint64_t src = nid_of(s, "L1");
  // Six elements: the inner group with its three children, and the link with its child. The
  // layer's own title is not counted. Five ids are supplied below on purpose, one too few.
  EXPECT_EQ(count_layer_elements(s, src), 6u);
  const std::uint64_t copy = duplicate_layer(s, src, "Copy", {"n1", "n2", "n3", "n4", "n5"});
  ASSERT_NE(copy, 0u);
  // The copy stands directly above its source and shows as "[g]" because it has no id.
  EXPECT_EQ(child_ids(s), (LayerCommandsIds{"[defs]", "L0", "[metadata]", "L1", "[g]", "L2", "norv_guides_layer"}));
  const Node& c = *find_node(s.root(), copy);
  EXPECT_TRUE(c.attrs.empty());
  // Post-order: the group's title (an element too), c and d before the group.
  EXPECT_EQ(get_attr(c.children[1], "id"), "n4");
  EXPECT_EQ(child_ids(s, "n4"), (LayerCommandsIds{"n1", "n2", "n3"}));
  EXPECT_EQ(get_attr(c.children[2], "id"), "lnk");  // ran out of ids: keeps the source's
  EXPECT_EQ(get_attr(c.children[2].children[0], "id"), "n5");
  // Index 2 is the copy, after L0 and L1. It is visible because the source's attributes are not
  // carried over.
  EXPECT_TRUE(list_layers(s)[2].visible);
  Scene t(parse_document(test::fixture("document.svg")));
  const std::uint64_t top = duplicate_layer(t, nid_of(t, "L2"), "T", {"x", "y"});
  EXPECT_EQ(find_attr(find_node(t.root(), top)->children[2], "data-norv-pivot"), nullptr);
  // A group inside a layer is not a layer, so nothing is copied and 0 comes back.
  EXPECT_EQ(duplicate_layer(t, nid_of(t, "grp"), "N", {}), 0u);
}

TEST(LayerCommands, MergeDownSkipsNonLayers) {
  Scene s(parse_document(test::fixture("document.svg")));
  // The lowest layer has nothing beneath it to merge into.
  EXPECT_FALSE(merge_layer_down(s, nid_of(s, "L0")));
  EXPECT_TRUE(merge_layer_down(s, nid_of(s, "L1")));  // over the metadata into L0
  // The content of L1 is appended after a and b, which keeps it painted above them; its title is
  // dropped.
  EXPECT_EQ(child_ids(s, "L0"), (LayerCommandsIds{"[title]", "a", "b", "grp", "lnk"}));
  EXPECT_EQ(s.undoLabel(), "Merge Layer");
  // Comments and white space of the merged layer come along, after the
  // target's own content.
  Scene t(parse_document(R"~(<svg><g id="A"><title>A</title><rect/></g><g id="B"><title>B</title> <!--n--><path/></g></svg>)~"));
  EXPECT_TRUE(merge_layer_down(t, nid_of(t, "B")));
  EXPECT_EQ(text_of(t), R"~(<svg><g id="A"><title>A</title><rect/> <!--n--><path/></g></svg>)~");
}

TEST(LayerCommands, MergeAllAndReverseLeaveGuidesAlone) {
  Scene s(parse_document(test::fixture("document.svg")));
  EXPECT_TRUE(merge_all_layers(s));
  EXPECT_EQ(layer_names(s), (LayerCommandsIds{"Ground & Sky", "Guides"}));
  // Content is joined from the bottom layer up, so the painting order is unchanged.
  EXPECT_EQ(child_ids(s, "L0"), (LayerCommandsIds{"[title]", "a", "b", "grp", "lnk", "e", "f"}));
  // One user layer is left, and the guides layer is no partner for it.
  EXPECT_FALSE(merge_all_layers(s));

  Scene r(parse_document(test::fixture("document.svg")));
  EXPECT_TRUE(reverse_layers(r));
  // The metadata stood between L0 and L1; now the layers follow it as one block in reverse order,
  // while the guides layer keeps its place at the end.
  EXPECT_EQ(child_ids(r), (LayerCommandsIds{"[defs]", "[metadata]", "L2", "L1", "L0", "norv_guides_layer"}));
  // A and C have no title, so list_layers would not report them, yet they are reversed together
  // with B.
  Scene plain(parse_document(R"~(<svg><defs/><g id="A"/><metadata/><g id="B"><title>B</title></g><g id="C"/></svg>)~"));
  EXPECT_TRUE(reverse_layers(plain));
  EXPECT_EQ(child_ids(plain), (LayerCommandsIds{"[defs]", "[metadata]", "C", "B", "A"}));
}

}  // namespace
}  // namespace svgscene
