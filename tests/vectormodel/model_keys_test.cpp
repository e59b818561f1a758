// Node keys: resolving keys to node ids, seeding keys on unmarked elements,
// renumbering repeated keys, giving keys to result nodes, ids for content
// elements, and keys from foreign files that are not numbers.
#include <gtest/gtest.h>

#include <limits>

#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/core/writer.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::ModelFrame;
using svgscene::Node;

// Elements by their "id", for checks on what a pass wrote.
const Node* model_keys_by_id(const Node& root, std::string_view id) {
  const Node* found = nullptr;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (found == nullptr && n.is_element() && svgscene::get_attr(n, "id") == id) found = &n;
    return found == nullptr;
  });
  return found;
}

std::string key_of(const Node* n) { return n ? svgscene::get_attr(*n, kNidAttr) : "<missing>"; }

// A model over markup whose content already sits in a layer with ids, so
// loading changes nothing and the tests see the markup as written.
struct KeysFixture : ::testing::Test {
  NorvSkiaModel m;
  void load(const std::string& body) {
    ASSERT_TRUE(m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"));
  }
  svgscene::Scene& scene() { return *m.masterSceneOpaquePtr(); }
  const Node* el(std::string_view id) { return model_keys_by_id(scene().root(), id); }
};

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

TEST_F(KeysFixture, KeysMatchByteForByteAndDefsAreSearched) {
  load("<defs><linearGradient id=\"g\" data-norv-nid=\"7\"/></defs>"
       "<g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid=\"07\"/><rect id=\"b\" data-norv-nid=\"7\"/></g>");
  const Node& root = scene().root();
  EXPECT_EQ(norv_node_id_for_key(root, "7"), el("g")->nid);  // first in document order
  EXPECT_EQ(norv_node_id_for_key(root, "07"), el("a")->nid);
  EXPECT_EQ(norv_node_id_for_key(root, " 7"), 0u);
  EXPECT_EQ(norv_node_id_for_key(root, ""), 0u);
}

TEST_F(KeysFixture, KeyListsDropEmptyAndUnknownKeysAndKeepOrderAndRepeats) {
  load("<g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid=\"1\"/><rect id=\"b\" data-norv-nid=\"2\"/></g>");
  const NodeIds ids = norv_nids_from_keys(scene(), {"2", "", "9", "1", "2"});
  EXPECT_EQ(ids, (NodeIds{el("b")->nid, el("a")->nid, el("b")->nid}));
  EXPECT_EQ(m.masterNodeIdsForNids({"9", ""}), NodeIds{});
  EXPECT_EQ(m.masterNodeIdsForNids({}), NodeIds{});
}

// ---------------------------------------------------------------------------
// Seeding and de-duplication
// ---------------------------------------------------------------------------

TEST_F(KeysFixture, SeedingFollowsDocumentOrderAboveExistingKeys) {
  load("<defs><linearGradient id=\"grad\"><stop id=\"s1\"/><stop/></linearGradient><rect id=\"dr\"/>"
       "<clipPath id=\"cp\"><path id=\"nokey\"/></clipPath></defs>"
       "<g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid=\"10\"/><circle id=\"c\"/>"
       "<desc/><text id=\"t\"><tspan id=\"ts\">x</tspan></text><foo/></g>");
  // A keyed tag inside defs without an id takes no key.
  Node* bare = scene().findNode(el("nokey")->nid);
  std::erase_if(bare->attrs, [](const svgscene::Attr& at) { return at.name == "id"; });
  m.masterSeedUnmarkedNids();
  EXPECT_EQ(key_of(el("grad")), "11");  // an id inside defs takes a key
  EXPECT_EQ(key_of(el("s1")), "12");
  EXPECT_EQ(key_of(el("dr")), "13");
  EXPECT_EQ(key_of(el("cp")), "14");
  EXPECT_EQ(key_of(el("l")), "15");
  EXPECT_EQ(key_of(el("a")), "10");  // already marked
  EXPECT_EQ(key_of(el("c")), "16");
  EXPECT_EQ(key_of(el("t")), "17");
  EXPECT_EQ(key_of(el("ts")), "18");
  // Without an id: nothing inside defs, and only keyed tags outside.
  const std::string text = *m.serializeMaster();
  EXPECT_NE(text.find("<stop/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<path/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<desc/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<foo/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<title>L</title>"), std::string::npos) << text;
  // The keys are names, not edits.
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.isDirty());
  // Seeding again changes nothing.
  m.masterSeedUnmarkedNids();
  EXPECT_EQ(*m.serializeMaster(), text);
}

TEST_F(KeysFixture, KeyedTagWithoutIdOutsideDefsTakesAKey) {
  load("<g id=\"l\"><title>L</title><rect id=\"a\"/></g>");
  // Loading gave every content element an id; take one away to see the rule
  // for elements without one.
  Node* a = scene().findNode(el("a")->nid);
  std::erase_if(a->attrs, [](const svgscene::Attr& at) { return at.name == "id"; });
  m.masterSeedUnmarkedNids();
  EXPECT_EQ(*m.serializeMaster(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\" data-norv-nid=\"1\"><title>L</title>"
            "<rect data-norv-nid=\"2\"/></g></svg>");
}

TEST_F(KeysFixture, RepeatedKeysAreRenumberedFirstOneKeeps) {
  load("<g id=\"l\" data-norv-nid=\"3\"><title>L</title><rect id=\"a\" data-norv-nid=\"5\"/>"
       "<rect id=\"b\" data-norv-nid=\"5\"/><rect id=\"c\" data-norv-nid=\"5\"/><rect id=\"d\"/></g>");
  m.masterSeedUnmarkedNids();
  EXPECT_EQ(key_of(el("a")), "5");
  EXPECT_EQ(key_of(el("b")), "6");
  EXPECT_EQ(key_of(el("c")), "7");
  EXPECT_EQ(key_of(el("d")), "8");
  EXPECT_EQ(key_of(el("l")), "3");
}

TEST(ModelKeys, DedupeComparesKeysAsTexts) {
  svgscene::Document doc = svgscene::parse_document(
      "<g data-norv-nid=\"07\"/><g data-norv-nid=\"7\"/><g data-norv-nid=\"7\"/><g data-norv-nid=\"\"/>"
      "<g data-norv-nid=\"\"/>");
  EXPECT_EQ(norv_dedupe_nids(doc.root, 20), 21);
  EXPECT_EQ(svgscene::serialize_document(doc),
            "<g data-norv-nid=\"07\"/><g data-norv-nid=\"7\"/><g data-norv-nid=\"21\"/><g data-norv-nid=\"\"/>"
            "<g data-norv-nid=\"\"/>");
}

// Keys written elsewhere can be any text. None of them may stop seeding,
// and new keys never repeat one already present.
TEST(ModelKeys, ForeignKeyValuesAreSkippedOrSaturatedNeverThrown) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> number;
    const char* next_key;  // the key seeding gives an unmarked rect
  } cases[] = {
      {"abc", std::nullopt, "1"},
      {"12abc", std::nullopt, "1"},
      {"+5", std::nullopt, "1"},
      {" 5", std::nullopt, "1"},
      {"0x10", std::nullopt, "1"},
      {"1e3", std::nullopt, "1"},
      {"99999999999999999999999", std::nullopt, "1"},
      {"-5", -5, "1"},
      {"007", 7, "8"},
      {"9223372036854775806", 9223372036854775806, "9223372036854775807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norv_key_number(c.value), c.number) << c.value;
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string("<svg><g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid=\"") +
                                c.value + "\"/><rect id=\"b\"/></g></svg>"));
    m.masterSeedUnmarkedNids();
    svgscene::Scene& s = *m.masterSceneOpaquePtr();
    EXPECT_EQ(key_of(model_keys_by_id(s.root(), "a")), c.value);
    // The layer takes the next key first, then the rect.
    const std::string layer_key = key_of(model_keys_by_id(s.root(), "l"));
    const std::string rect_key = key_of(model_keys_by_id(s.root(), "b"));
    EXPECT_EQ(layer_key, c.next_key) << c.value;
    EXPECT_NE(rect_key, c.value) << c.value;
    EXPECT_NE(rect_key, layer_key) << c.value;
  }
}

TEST(ModelKeys, KeysStopAtTheLargestNumberInsteadOfWrappingRound) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(
      "<svg><g id=\"l\" data-norv-nid=\"9223372036854775807\"><title>L</title><rect id=\"a\" data-norv-nid=\"1\"/>"
      "<rect id=\"b\" data-norv-nid=\"1\"/><rect id=\"c\"/></g></svg>"));
  m.masterSeedUnmarkedNids();
  const svgscene::Node& root = m.masterSceneOpaquePtr()->root();
  // No key is left to give: the repeat and the unmarked rect stay as they
  // are rather than take "-9223372036854775808" or a key in use.
  EXPECT_EQ(key_of(model_keys_by_id(root, "a")), "1");
  EXPECT_EQ(key_of(model_keys_by_id(root, "b")), "1");
  EXPECT_EQ(key_of(model_keys_by_id(root, "c")), "");
  std::int64_t counter = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(norv_take_key(counter), std::nullopt);
  counter = -4;
  EXPECT_EQ(norv_take_key(counter), "1");
}

// ---------------------------------------------------------------------------
// Keys of result nodes
// ---------------------------------------------------------------------------

TEST_F(KeysFixture, ResultNodesWithoutKeysGetConsecutiveKeysOutsideTheHistory) {
  load("<g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid=\"4\"/><rect id=\"b\"/><rect id=\"c\"/></g>");
  const std::uint64_t a = el("a")->nid, b = el("b")->nid, c = el("c")->nid;
  const Keys keys = norv_keys_from_nids(scene(), {c, a, 999999, b, c});
  EXPECT_EQ(keys, (Keys{"5", "4", "6", "5"}));
  EXPECT_EQ(key_of(el("c")), "5");
  EXPECT_EQ(key_of(el("b")), "6");
  EXPECT_FALSE(m.canUndo());
}

TEST_F(KeysFixture, KeysSurviveUndoOfTheEditThatReturnedTheirNode) {
  load("<g id=\"l\"><title>L</title><rect id=\"a\"/></g>");
  const std::uint64_t a = el("a")->nid;
  {
    svgscene::Transaction tx(*ModelFrame::beginEdit(m), "Move");
    tx.setAttr(a, "x", "5");
    tx.commit();
  }
  EXPECT_EQ(norv_keys_from_nids(scene(), {a}), Keys{"1"});
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(key_of(el("a")), "1");
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(key_of(el("a")), "1");
}

TEST_F(KeysFixture, SetKeyRewritesAnExistingKeyInPlace) {
  load("<g id=\"l\"><title>L</title><rect id=\"a\" data-norv-nid='3' x=\"1\"/></g>");
  norv_set_nid_key(*scene().findNode(el("a")->nid), "12");
  const std::string text = *m.serializeMaster();
  EXPECT_NE(text.find("<rect id=\"a\" data-norv-nid='12' x=\"1\"/>"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Element ids
// ---------------------------------------------------------------------------

TEST(ModelKeys, EnsureElementIdsUsesTheNonceAndSkipsDefsTspanAndEmptyIds) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterEnsureElementIds(), 0);
  ASSERT_TRUE(m.loadMasterSVG("<svg nonce=\"k9\"><g id=\"l\"><title>L</title><rect id=\"svg_k9_1\"/></g></svg>"));
  svgscene::Scene& s = *m.masterSceneOpaquePtr();
  // Build the case loading would have mended: elements without ids.
  svgscene::Node& layer = s.root().children.front().children.front();
  auto add = [&](svgscene::Node& parent, std::string_view markup) {
    svgscene::Document part = svgscene::parse_document(markup);
    for (svgscene::Node& n : part.root.children) {
      svgscene::walk_preorder(n, [&](svgscene::Node& d, std::size_t) {
        d.nid = s.takeNid();  // ids of this scene, not of the other parse
        return true;
      });
      parent.children.push_back(std::move(n));
    }
  };
  add(layer, "<circle/><text><tspan/></text><rect id=\"\"/><path/>");
  add(s.root().children.front(), "<defs><rect/></defs>");
  s.invalidateCaches();
  EXPECT_EQ(m.masterEnsureElementIds(), 3);
  const std::string text = *m.serializeMaster();
  EXPECT_EQ(text,
            "<svg nonce=\"k9\"><g id=\"l\"><title>L</title><rect id=\"svg_k9_1\"/><circle id=\"svg_k9_2\"/>"
            "<text id=\"svg_k9_3\"><tspan/></text><rect id=\"\"/><path id=\"svg_k9_5\"/></g>"
            "<defs><rect/></defs></svg>");
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.masterEnsureElementIds(), 0);
}

}  // namespace
}  // namespace vectormodel
