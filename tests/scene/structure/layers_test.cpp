/*
 * Checks how layers are read from a document and how identify_layers repairs one on loading. That
 * pass wraps drawable content standing outside a layer into new titled layers and gives missing
 * ids to content inside; list_layers then shows the outcome. Most identify tests go through load,
 * which clears the history afterwards, while the no-change test calls the pass directly to see its
 * return value and the observer calls.
 */
#include "scene/structure/layers.h"

#include <gtest/gtest.h>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::layer_names;
using test::node_of;
using test::text_of;

// The lambda shares ownership of the allocator, so it stays valid after this function returns and
// copies of the generator continue one sequence. Building the allocator from the scene lets it
// avoid ids already in use.
IdGenerator generator_for(const Scene& s) {
  auto ids = std::make_shared<IdAllocator>(s);
  return [ids] { return ids->next(); };
}

// What loading does: identify, then drop the history.
std::unique_ptr<Scene> load(std::string_view text) {
  auto s = std::make_unique<Scene>(parse_document(text));
  identify_layers(*s, generator_for(*s));
  // Without this the repair itself could be undone and the fresh scene would count as dirty.
  s->resetUndo();
  return s;
}

TEST(ListLayers, NamesVisibilityAndLock) {
  Scene s(parse_document(test::fixture("document.svg")));
  const auto layers = list_layers(s);
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0].name, "Ground & Sky");
  EXPECT_TRUE(layers[0].visible);
  EXPECT_TRUE(layers[0].locked);  // data-locked alone
  EXPECT_EQ(layers[1].name, "Figures");
  EXPECT_FALSE(layers[1].visible);
  EXPECT_EQ(layers[3].name, "Guides");
  EXPECT_EQ(layers[1].nid, test::nid_of(s, "L1"));
}

TEST(ListLayers, DisplayAndLockTextsAreExact) {
  Scene s(parse_document(
      R"~(<svg><g display="None"><title>a</title></g><g display=" none" data-norv-locked="false" data-locked="true"><title>b</title></g><g data-norv-locked="TRUE"><title>c</title><g><title>nested</title></g></g></svg>)~"));
  const auto layers = list_layers(s);
  ASSERT_EQ(layers.size(), 3u);  // the titled g inside a layer is not one
  // Only the exact text "none" hides a layer; a capital letter or a leading space leaves it
  // visible.
  EXPECT_TRUE(layers[0].visible);
  EXPECT_TRUE(layers[1].visible);
  // Either attribute can lock: data-norv-locked="false" does not override data-locked="true".
  EXPECT_TRUE(layers[1].locked);
  // "TRUE" differs in case from "true" and does not lock.
  EXPECT_FALSE(layers[2].locked);
  Scene none(parse_document("<html><g><title>x</title></g></html>"));
  EXPECT_TRUE(list_layers(none).empty());
  EXPECT_EQ(scene_svg_root(none), nullptr);
}

TEST(LayerTitles, DecodingAndEscaping) {
  Scene s(parse_document(
      R"~(<svg><g><title>A &amp; B &#x263A;&#65;<!--c--><![CDATA[zz]]><b>x</b> &bogus; &lt;&gt;&quot;&apos;</title></g></svg>)~"));
  // Entities and character references are decoded, the unknown &bogus; stays as written, and the
  // comment, the CDATA section and the nested element add nothing. The expected literal is split
  // because \xBA followed directly by "A" would be read as one longer hex escape.
  EXPECT_EQ(list_layers(s)[0].name, "A & B \xE2\x98\xBA" "A &bogus; <>\"'");
  // Quotes stay as they are, since element text does not need them escaped.
  EXPECT_EQ(escape_text("A & B <1> \"q\""), "A &amp; B &lt;1&gt; \"q\"");
  EXPECT_EQ(serialize_node(make_layer_element("A & B")), "<g><se:title>A &amp; B</se:title></g>");
}

TEST(IdentifyLayers, StrayBetweenLayersGetsItsOwnLayerInPlace) {
  auto s = load(test::fixture("stray_between_layers.svg"));
  EXPECT_EQ(layer_names(*s), (std::vector<std::string>{"Layer 1", "Layer 2", "Layer 3"}));
  const auto layers = list_layers(*s);
  const Node* middle = find_node(s->root(), layers[1].nid);
  ASSERT_NE(middle, nullptr);
  // The new layer holds its title and the one stray element.
  ASSERT_EQ(middle->children.size(), 2u);
  EXPECT_EQ(get_attr(middle->children[1], "id"), "stray");
  EXPECT_TRUE(get_attr(*middle, "id").empty());  // layers get no seeded id
  EXPECT_FALSE(s->canUndo());
  EXPECT_FALSE(s->isDirty());
}

TEST(IdentifyLayers, EachRunOfStraysKeepsItsPaintingPlace) {
  auto s = load(
      R"~(<svg><rect id="r0"/><circle id="c0"/><g id="L"><title>Layer 1</title></g><!--x--><g id="u"><title></title><path id="p"/></g><defs/><line id="ln"/></svg>)~");
  // Runs: (r0, c0) below Layer 1, then (u, ln) above it.
  EXPECT_EQ(layer_names(*s), (std::vector<std::string>{"Layer 2", "Layer 1", "Layer 3"}));
  // The upper layer takes the place of its first stray, u, so ln crosses the defs to join it. The
  // defs draws nothing there, so the picture stays the same.
  EXPECT_EQ(child_ids(*s), (std::vector<std::string>{"[g]", "L", "[g]", "[defs]"}));
  const auto layers = list_layers(*s);
  const Node& top = *find_node(s->root(), layers[2].nid);
  ASSERT_EQ(top.children.size(), 3u);
  EXPECT_EQ(get_attr(top.children[1], "id"), "u");  // the untitled group moves with its content
  EXPECT_EQ(get_attr(top.children[2], "id"), "ln");
  // The new titles use the se prefix, so the root has to declare it.
  EXPECT_NE(text_of(*s).find(R"~(xmlns:se="http://svg-edit.googlecode.com")~"), std::string::npos);
}

TEST(IdentifyLayers, EmptyDocumentsGetOneEmptyLayer) {
  // An existing se declaration is kept even with another value; only the bare document below gets
  // the default one.
  auto s = load(R"~(<svg xmlns:se="keep"><defs/><metadata/></svg>)~");
  EXPECT_EQ(text_of(*s), R"~(<svg xmlns:se="keep"><defs/><metadata/><g><se:title>Layer 1</se:title></g></svg>)~");
  auto bare = load("<svg></svg>");
  EXPECT_EQ(text_of(*bare),
            R"~(<svg xmlns:se="http://svg-edit.googlecode.com"><g><se:title>Layer 1</se:title></g></svg>)~");
}

TEST(IdentifyLayers, SeedsIdsOnlyOnContentBelowTopLevel) {
  auto s = load(
      R"~(<svg nonce="n"><defs><linearGradient><stop/></linearGradient><clipPath><path id=""/></clipPath></defs><g><title>L</title><rect/><g><circle id="svg_n_1"/><text><tspan/></text></g></g></svg>)~");
  // Numbering starts at 2 because the circle already owns svg_n_1, and follows document order:
  // path, rect, inner group, text, tspan. The empty id counts as missing. The gradient, its stop,
  // the clipPath and the layer itself get none.
  EXPECT_EQ(text_of(*s),
            R"~(<svg nonce="n"><defs><linearGradient><stop/></linearGradient><clipPath><path id="svg_n_2"/></clipPath></defs><g><title>L</title><rect id="svg_n_3"/><g id="svg_n_4"><circle id="svg_n_1"/><text id="svg_n_5"><tspan id="svg_n_6"/></text></g></g></svg>)~");
}

TEST(IdentifyLayers, NothingToDoChangesNothing) {
  const std::string text = R"~(<svg><g><title>L</title><rect id="a"/></g></svg>)~";
  Scene s(parse_document(text));
  std::vector<test::RecordingObserver::Call> calls;
  test::RecordingObserver obs("o", &calls);
  s.addObserver(&obs);
  EXPECT_FALSE(identify_layers(s, generator_for(s)));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(text_of(s), text);
  // The observer is destroyed before the scene, so it has to be unregistered while both still
  // exist.
  s.removeObserver(&obs);

  Scene no_ids(parse_document(R"~(<svg><g><title>L</title><rect/></g></svg>)~"));
  EXPECT_FALSE(identify_layers(no_ids, IdGenerator{}));  // no generator: no seeding
  Scene no_root(parse_document("<x><rect/></x>"));
  EXPECT_FALSE(identify_layers(no_root, generator_for(no_root)));
}

TEST(IdentifyLayers, LoadingTwiceGivesTheSameResult) {
  const std::string text = R"~(<svg><rect/><g><title>Layer 1</title><path/></g><circle/></svg>)~";
  // Two separate parses, so equal text shows that generated names and ids depend on the input
  // alone.
  auto a = load(text);
  auto b = load(text);
  EXPECT_EQ(text_of(*a), text_of(*b));
  EXPECT_EQ(layer_names(*a), (std::vector<std::string>{"Layer 2", "Layer 1", "Layer 3"}));
  EXPECT_EQ(a->history().size(), 0u);
}

}  // namespace
}  // namespace svgscene
