// The scene's lookup indexes (node id, node key, element id) and the batch
// structure edits built on them. Costs are checked by counting index steps,
// rescanned child entries and walked nodes, never by timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "scene/core/geometry.h"
#include "tests/scene/core/scene_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::text_of;

// Every element of the tree with its id and key, for comparing lookups.
struct Names {
  std::vector<std::string> ids;
  std::vector<std::string> keys;
};

Names names_of(const Scene& s) {
  Names out;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (!n.is_element()) return true;
    if (const Attr* a = find_attr(n, "id"); a && !a->value.empty()) out.ids.push_back(a->value);
    if (const Attr* a = find_attr(n, node_key_attr); a && !a->value.empty()) out.keys.push_back(a->value);
    return true;
  });
  return out;
}

// Every lookup the scene answers from its indexes agrees with a walk.
void expect_lookups_agree(Scene& s, const std::string& when) {
  for (std::uint64_t id = 0; id < s.nextNid() + 2; ++id) {
    ASSERT_EQ(s.findNode(id), test::walk_node(s.root(), id)) << when << ", node " << id;
    ASSERT_EQ(s.findParent(id), test::walk_parent(s.root(), id)) << when << ", parent of " << id;
  }
  const Names names = names_of(s);
  for (const std::string& id : names.ids)
    ASSERT_EQ(s.findById(id), test::walk_named(s.root(), "id", id)) << when << ", id " << id;
  for (const std::string& key : names.keys)
    ASSERT_EQ(s.findByKey(key), test::walk_named(s.root(), node_key_attr, key)) << when << ", key " << key;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    const Attr* a = n.is_element() ? find_attr(n, node_key_attr) : nullptr;
    if (a && !a->value.empty()) {
      EXPECT_EQ(s.holdsKeyFirst(n, a->value), test::walk_named(s.root(), node_key_attr, a->value) == &n)
          << when << ", holder of key " << a->value.str() << " at node " << n.nid;
    }
    return true;
  });
  EXPECT_EQ(s.findById("absent"), nullptr) << when;
  EXPECT_EQ(s.findByKey("absent"), nullptr) << when;
  EXPECT_TRUE(s.indexesMatchTree()) << when;
}

constexpr const char* kShuffleDoc =
    R"(<svg id="svg"><g id="L1" data-norv-nid="1"><title>A</title><rect id="a" data-norv-nid="2"/>)"
    R"(<rect id="b" data-norv-nid="3"/><g id="inner" data-norv-nid="4"><circle id="c" data-norv-nid="5"/></g></g>)"
    R"(<g id="L2" data-norv-nid="6"><title>B</title><rect id="d" data-norv-nid="7"/><rect id="a" data-norv-nid="2"/></g>)"
    R"(<rect id="e" data-norv-nid="8"/></svg>)";

// A fixed random script of single and batch edits, names changed through
// transactions, commits, rollbacks, undo and redo; the lookups are compared
// with walks after every step, and undoing everything gives the text back.
TEST(SceneIndex, LookupsAgreeWithWalksThroughEditsUndoAndRedo) {
  Scene s(parse_document(kShuffleDoc));
  const std::string original = text_of(s);
  expect_lookups_agree(s, "fresh");
  std::uint64_t state = 7;
  auto pick = [&](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return n == 0 ? 0 : (state >> 33) % n;
  };
  auto some_nid = [&] { return 2 + pick(s.nextNid() - 1); };
  int commits = 0;
  for (int step = 0; step < 120; ++step) {
    const std::string when = "step " + std::to_string(step);
    const auto what = pick(10);
    if (what == 8 && s.canUndo()) {
      s.undo();
    } else if (what == 9 && s.canRedo()) {
      s.redo();
    } else {
      Transaction tx(s, "Edit");
      for (int k = 0; k < 3; ++k) {
        switch (pick(7)) {
          case 0:
            tx.insertNode(some_nid(), pick(4), test::fragment(R"(<g id="new" data-norv-nid="9"><rect id="n"/></g>)"));
            break;
          case 1:
            tx.removeNode(some_nid());
            break;
          case 2:
            tx.moveNode(some_nid(), some_nid(), pick(4));
            break;
          case 3:
            tx.moveNodes({some_nid(), some_nid(), some_nid()}, some_nid(), pick(3));
            break;
          case 4:
            tx.removeNodes({some_nid(), some_nid(), some_nid()});
            break;
          case 5:
            tx.setAttr(some_nid(), "id", std::string(1, static_cast<char>('a' + pick(6))));
            break;
          default:
            tx.setAttr(some_nid(), node_key_attr, std::to_string(pick(10)));
            break;
        }
        expect_lookups_agree(s, when + " inside");
        if (HasFatalFailure()) return;
      }
      if (pick(4) == 0) {
        tx.rollback();
      } else {
        tx.commit();
        ++commits;
      }
    }
    expect_lookups_agree(s, when);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(commits, 20);
  while (s.canUndo()) s.undo();
  EXPECT_EQ(text_of(s), original);
  expect_lookups_agree(s, "all undone");
}

// Duplicate names: the first in document order wins, and keeps winning as
// edits move nodes and rename them.
TEST(SceneIndex, RepeatedNamesResolveToTheFirstInDocumentOrder) {
  Scene s(parse_document(kShuffleDoc));
  const std::uint64_t first_a = s.findById("a")->nid;
  EXPECT_EQ(s.findByKey("2")->nid, first_a);
  EXPECT_EQ(s.findParent(first_a)->nid, nid_of(s, "L1"));
  Transaction tx(s, "Reorder");
  tx.moveNode(nid_of(s, "L2"), nid_of(s, "svg"), 0);  // the second "a" now comes first
  const std::uint64_t second_a = s.findById("a")->nid;
  EXPECT_NE(second_a, first_a);
  EXPECT_EQ(s.findByKey("2")->nid, second_a);
  tx.setAttr(second_a, "id", "z");
  EXPECT_EQ(s.findById("a")->nid, first_a);
  EXPECT_EQ(s.findById("z")->nid, second_a);
  tx.commit();
  s.undo();
  EXPECT_EQ(s.findById("a")->nid, first_a);
  EXPECT_EQ(s.findById("z"), nullptr);
}

// Names written straight into the tree are found once the scene is told.
TEST(SceneIndex, NamesWrittenOutsideTransactionsAreFoundWhenNoted) {
  Scene s(parse_document(kShuffleDoc));
  ASSERT_NE(s.findByKey("8"), nullptr);  // builds the indexes
  Node* e = s.findById("e");
  find_attr(*e, node_key_attr)->value = "80";
  find_attr(*e, node_key_attr)->dirty = true;
  s.noteNamesChanged(*e);
  EXPECT_EQ(s.findByKey("80"), e);
  EXPECT_EQ(s.findByKey("8"), nullptr);  // the stale entry no longer holds
  EXPECT_TRUE(s.indexesMatchTree());
}

// Node ids given by hand, far apart or out of order, are found as the reader's
// dense ones are, through edits and undo.
TEST(SceneIndex, HandGivenIdsFarApart) {
  Document doc = parse_document(R"(<svg id="svg"><g id="g"><rect id="a"/><rect id="b"/></g><rect id="c"/></svg>)");
  const std::uint64_t given[] = {std::uint64_t{1} << 40, 7, 3, std::uint64_t{1} << 20, 90000};
  std::size_t next = 0;
  walk_preorder(doc.root, [&](Node& n, std::size_t depth) {
    if (depth > 0) n.nid = given[next++];
    return true;
  });
  Scene s(std::move(doc));
  const std::string original = text_of(s);
  // Every id in the tree, and a few that are not, looked up both ways.
  auto expect_agree = [&](const std::string& when) {
    std::vector<std::uint64_t> ids{0, 4, std::uint64_t{1} << 41, s.nextNid()};
    walk_preorder(s.root(), [&](const Node& n, std::size_t) {
      ids.push_back(n.nid);
      return true;
    });
    for (const std::uint64_t id : ids) {
      EXPECT_EQ(s.findNode(id), test::walk_node(s.root(), id)) << when << ", node " << id;
      EXPECT_EQ(s.findParent(id), test::walk_parent(s.root(), id)) << when << ", parent of " << id;
    }
    EXPECT_TRUE(s.indexesMatchTree()) << when;
  };
  expect_agree("fresh");
  Transaction tx(s, "Edit");
  tx.moveNode(nid_of(s, "c"), nid_of(s, "g"), 0);
  tx.removeNode(nid_of(s, "a"));
  tx.insertNode(nid_of(s, "svg"), 0, test::fragment(R"(<rect id="d"/>)"));
  tx.commit();
  expect_agree("edited");
  s.undo();
  expect_agree("undone");
  EXPECT_EQ(text_of(s), original);
}

// The largest numeric node key follows keys read, set, noted and taken away.
TEST(SceneIndex, LargestKeyNumberFollowsTheKeys) {
  Scene s(parse_document(kShuffleDoc));
  EXPECT_EQ(s.largestKeyNumber(), 8);
  {
    Transaction tx(s, "Keys");
    tx.setAttr(nid_of(s, "e"), node_key_attr, "42");
    tx.setAttr(nid_of(s, "d"), node_key_attr, "k99");  // not a number
    tx.setAttr(nid_of(s, "c"), node_key_attr, "-100");
    tx.commit();
  }
  EXPECT_EQ(s.largestKeyNumber(), 42);
  s.undo();
  EXPECT_EQ(s.largestKeyNumber(), 8);
  s.redo();
  EXPECT_EQ(s.largestKeyNumber(), 42);
  {
    Transaction tx(s, "Remove");
    tx.removeNode(nid_of(s, "e"));
    tx.commit();
  }
  EXPECT_EQ(s.largestKeyNumber(), 6);  // d holds "k99" again
  Node* b = s.findById("b");
  find_attr(*b, node_key_attr)->value = "1000";
  s.noteNamesChanged(*b);
  EXPECT_EQ(s.largestKeyNumber(), 1000);
}

// A drawing with `n` objects in one layer; ids o1..on, keys k1..kn.
std::string layer_doc(std::size_t n, bool loose = false) {
  std::string text = R"(<svg id="svg">)";
  if (!loose) text += R"(<g id="layer"><title>L</title>)";
  for (std::size_t i = 1; i <= n; ++i)
    text += "<rect id=\"o" + std::to_string(i) + "\" data-norv-nid=\"k" + std::to_string(i) + "\" x=\"1\"/>";
  if (!loose) text += "</g>";
  text += "</svg>";
  return text;
}

struct Cost {
  Scene::IndexStats stats;
  std::uint64_t walked = 0;
  std::uint64_t total() const { return stats.steps + stats.rescanned + stats.rebuilt + walked; }
};

template <class Fn>
Cost cost_of(Scene& s, Fn&& fn) {
  s.resetIndexStats();
  const std::uint64_t before = detail::walk_visits;
  fn();
  return {s.indexStats(), detail::walk_visits - before};
}

// One lookup by node id, key or element id costs the node's depth, whatever
// the document's size.
TEST(SceneIndex, OneLookupCostsItsDepthWhateverTheDocumentSize) {
  for (const std::size_t n : {200u, 5000u}) {
    Scene s(parse_document(layer_doc(n)));
    s.findNode(2);  // builds the indexes
    const std::string last = std::to_string(n);
    const std::uint64_t layer = nid_of(s, "layer");
    const Cost c = cost_of(s, [&] {
      const Node* by_key = s.findByKey("k" + last);
      const Node* by_id = s.findById("o" + last);
      ASSERT_NE(by_key, nullptr);
      EXPECT_EQ(by_key, by_id);
      EXPECT_EQ(find_node(s.root(), by_key->nid), by_key);
      EXPECT_EQ(find_parent(s.root(), by_key->nid)->nid, layer);
      std::vector<const Node*> chain;
      EXPECT_TRUE(find_path_to(s.root(), by_key->nid, chain));
      EXPECT_EQ(chain.size(), 3u);
    });
    EXPECT_EQ(c.stats.rescanned, 0u) << n;
    EXPECT_EQ(c.stats.rebuilt, 0u) << n;
    EXPECT_LE(c.stats.steps, 5u * 3u) << n;  // five lookups, three levels each
    EXPECT_EQ(c.walked, 0u) << n;
  }
}

// Asking every element of a deep nesting whether it holds its key first
// walks no chain up to the root: the whole question is linear.
TEST(SceneIndex, EveryElementOfADeepNestingHoldsItsKeyWithoutClimbing) {
  constexpr std::size_t kDepth = 3000;
  std::string doc = "<svg>";
  for (std::size_t i = 1; i <= kDepth; ++i) doc += kb::concat("<g data-norv-nid=\"", std::to_string(i), "\">");
  doc += "<rect data-norv-nid=\"7\"/>";  // repeats the key of the seventh group
  for (std::size_t i = 0; i < kDepth; ++i) doc += "</g>";
  doc += "</svg>";
  Scene s(parse_document(doc));
  s.findNode(2);  // builds the indexes
  std::size_t first = 0, repeated = 0;
  const Cost c = cost_of(s, [&] {
    walk_preorder(s.root(), [&](const Node& n, std::size_t) {
      const Attr* a = n.is_element() ? find_attr(n, node_key_attr) : nullptr;
      if (a && a->value != "7") ++(s.holdsKeyFirst(n, a->value) ? first : repeated);
      return true;
    });
  });
  EXPECT_EQ(first, kDepth - 1);
  EXPECT_EQ(repeated, 0u);
  EXPECT_EQ(c.stats.steps, 0u);
  // The repeated key still finds its first holder, the group, not the rect.
  const Node* group = s.findByKey("7");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(s.holdsKeyFirst(*group, "7"));
  EXPECT_EQ(svgscene::local_name(group->name), "g");
}

// Moving every loose object into a layer, looking each up afterwards,
// removing them all and undoing both: linear in the number of objects.
TEST(SceneIndex, BatchMovesAndRemovalsCostLinearTime) {
  std::vector<std::uint64_t> totals;
  for (const std::size_t n : {300u, 3000u}) {
    Scene s(parse_document(layer_doc(n, true)));
    const std::string before = text_of(s);
    const std::uint64_t svg = nid_of(s, "svg");
    std::vector<std::uint64_t> all;
    for (const Node& c : s.findNode(svg)->children) all.push_back(c.nid);
    s.findNode(svg);
    const Cost c = cost_of(s, [&] {
      Transaction tx(s, "Into a layer");
      const std::uint64_t layer = tx.insertNode(svg, 0, test::fragment("<g><title>L</title></g>"));
      tx.moveNodes(all, layer, 1);
      for (const std::uint64_t nid : all) ASSERT_EQ(s.findParent(nid)->nid, layer);
      tx.commit();
      Transaction rm(s, "Remove");
      rm.removeNodes(all);
      rm.commit();
      s.undo();
      s.undo();
      for (const std::uint64_t nid : all) ASSERT_EQ(s.findParent(nid)->nid, svg);
      s.redo();
    });
    totals.push_back(c.total());
    EXPECT_LE(c.total(), 60 * n) << n << " objects: " << c.stats.steps << " steps, " << c.stats.rescanned
                                << " rescanned, " << c.stats.rebuilt << " rebuilt, " << c.walked << " walked";
    s.undo();
    EXPECT_EQ(text_of(s), before);
    for (std::size_t i = 1; i <= n; ++i) ASSERT_NE(s.findByKey(kb::concat("k", std::to_string(i))), nullptr);
  }
  // Ten times the objects, about ten times the work (a quadratic path would
  // take a hundred).
  EXPECT_LE(totals[1], 12 * totals[0]);
}

// removeNodes gives what removing one by one gives, nested and repeated
// entries included; undo gives the text back.
TEST(TransactionBatch, RemoveNodesMatchesOneByOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b", "c"},          // across parents
      {"L1", "a", "inner"},     // ancestor first
      {"c", "inner", "c"},      // descendant first, repeated
      {"e", "missing", "d"},    // a missing entry
      {"b"},                    // a single node
      {"L2", "L1", "e", "svg"}, // nearly everything; the root element too
  };
  for (const auto& ids : cases) {
    Scene batch(parse_document(kShuffleDoc));
    Scene single(parse_document(kShuffleDoc));
    std::vector<std::uint64_t> nids;
    for (const std::string& id : ids) nids.push_back(id == "missing" ? 999 : nid_of(batch, id));
    {
      Transaction tx(batch, "Batch");
      tx.removeNodes(nids);
      tx.commit();
      Transaction one(single, "One by one");
      for (const std::uint64_t nid : nids) one.removeNode(nid);
      one.commit();
    }
    EXPECT_EQ(text_of(batch), text_of(single)) << ids.front();
    const std::string after = text_of(batch);
    batch.undo();
    EXPECT_EQ(text_of(batch), kShuffleDoc) << ids.front();
    expect_lookups_agree(batch, "undone");
    batch.redo();
    EXPECT_EQ(text_of(batch), after) << ids.front();
    expect_lookups_agree(batch, "redone");
  }
}

TEST(TransactionBatch, MoveNodesPutsThemSideBySide) {
  struct Case {
    std::vector<std::string> ids;
    std::string to;
    std::uint64_t index;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // From two layers into a third parent, at its front.
      {{"e", "d", "a"},
       "inner",
       0,
       R"(<svg id="svg"><g id="L1" data-norv-nid="1"><title>A</title>)"
       R"(<rect id="b" data-norv-nid="3"/><g id="inner" data-norv-nid="4"><rect id="e" data-norv-nid="8"/>)"
       R"(<rect id="d" data-norv-nid="7"/><rect id="a" data-norv-nid="2"/><circle id="c" data-norv-nid="5"/></g></g>)"
       R"(<g id="L2" data-norv-nid="6"><title>B</title><rect id="a" data-norv-nid="2"/></g></svg>)"},
      // Within one list, counted without the moved nodes; past the end appends.
      {{"e", "L1"},
       "svg",
       99,
       R"(<svg id="svg"><g id="L2" data-norv-nid="6"><title>B</title><rect id="d" data-norv-nid="7"/>)"
       R"(<rect id="a" data-norv-nid="2"/></g><rect id="e" data-norv-nid="8"/><g id="L1" data-norv-nid="1"><title>A</title>)"
       R"(<rect id="a" data-norv-nid="2"/><rect id="b" data-norv-nid="3"/><g id="inner" data-norv-nid="4">)"
       R"(<circle id="c" data-norv-nid="5"/></g></g></svg>)"},
      // Fewer nodes than the destination holds, put in between its own.
      {{"e", "c"},
       "L1",
       2,
       R"(<svg id="svg"><g id="L1" data-norv-nid="1"><title>A</title><rect id="a" data-norv-nid="2"/>)"
       R"(<rect id="e" data-norv-nid="8"/><circle id="c" data-norv-nid="5"/><rect id="b" data-norv-nid="3"/>)"
       R"(<g id="inner" data-norv-nid="4"></g></g><g id="L2" data-norv-nid="6"><title>B</title>)"
       R"(<rect id="d" data-norv-nid="7"/><rect id="a" data-norv-nid="2"/></g></svg>)"},
      // A node holding the destination stays; the others move.
      {{"L1", "d"},
       "inner",
       1,
       R"(<svg id="svg"><g id="L1" data-norv-nid="1"><title>A</title><rect id="a" data-norv-nid="2"/>)"
       R"(<rect id="b" data-norv-nid="3"/><g id="inner" data-norv-nid="4"><circle id="c" data-norv-nid="5"/>)"
       R"(<rect id="d" data-norv-nid="7"/></g></g><g id="L2" data-norv-nid="6"><title>B</title>)"
       R"(<rect id="a" data-norv-nid="2"/></g><rect id="e" data-norv-nid="8"/></svg>)"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(kShuffleDoc));
    std::vector<std::uint64_t> nids;
    for (const std::string& id : c.ids) nids.push_back(nid_of(s, id));
    {
      Transaction tx(s, "Move");
      tx.moveNodes(nids, nid_of(s, c.to), c.index);
      tx.commit();
    }
    EXPECT_EQ(text_of(s), c.expected) << c.ids.front();
    expect_lookups_agree(s, "moved");
    s.undo();
    EXPECT_EQ(text_of(s), kShuffleDoc) << c.ids.front();
    expect_lookups_agree(s, "undone");
    s.redo();
    EXPECT_EQ(text_of(s), c.expected) << c.ids.front();
  }
}

// A batch that is most of one long list, in an order of its own, keeps the
// list's storage for itself: the moved nodes arrive in batch order, the rest
// keep theirs, and undo and redo give the texts back.
TEST(TransactionBatch, MoveOfMostOfALongListKeepsBatchOrder) {
  constexpr int kCount = 1500;
  std::string doc = "<svg id=\"svg\">";
  for (int i = 0; i < kCount; ++i) doc += "<rect id=\"r" + std::to_string(i) + "\"/>";
  doc += "</svg>";
  Scene s(parse_document(doc));
  const std::uint64_t svg = nid_of(s, "svg");
  // Every element but each fifteenth, odd ones first, each half backwards.
  std::vector<int> order;
  for (int i = kCount - 1; i >= 0; --i)
    if (i % 15 != 0 && i % 2 == 1) order.push_back(i);
  for (int i = kCount - 1; i >= 0; --i)
    if (i % 15 != 0 && i % 2 == 0) order.push_back(i);
  std::vector<std::uint64_t> nids;
  for (const int i : order) nids.push_back(nid_of(s, kb::concat("r", std::to_string(i))));
  std::string expected = "<svg id=\"svg\"><g><title>L</title>";
  for (const int i : order) expected += "<rect id=\"r" + std::to_string(i) + "\"/>";
  expected += "</g>";
  for (int i = 0; i < kCount; i += 15) expected += "<rect id=\"r" + std::to_string(i) + "\"/>";
  expected += "</svg>";
  {
    Transaction tx(s, "Into a layer");
    const std::uint64_t layer = tx.insertNode(svg, 0, test::fragment("<g><title>L</title></g>"));
    tx.moveNodes(nids, layer, 1);
    tx.commit();
  }
  EXPECT_EQ(text_of(s), expected);
  expect_lookups_agree(s, "moved");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  expect_lookups_agree(s, "undone");
  s.redo();
  EXPECT_EQ(text_of(s), expected);
  expect_lookups_agree(s, "redone");
}

// All the objects of a long list with blanks between them, in document order,
// moved into a layer: the list is split in two as it is emptied, and the
// texts come back through undo and redo.
TEST(TransactionBatch, MoveOfEveryObjectOfAVeryLongList) {
  constexpr int kCount = 30000;
  std::string doc = "<svg id=\"svg\">\n";
  for (int i = 0; i < kCount; ++i) doc += " <rect id=\"r" + std::to_string(i) + "\"/>\n";
  doc += "</svg>";
  Scene s(parse_document(doc));
  const std::uint64_t svg = nid_of(s, "svg");
  std::vector<std::uint64_t> nids;
  for (const Node& c : s.findNode(svg)->children)
    if (c.is_element()) nids.push_back(c.nid);
  std::string expected = "<svg id=\"svg\"><g><title>L</title>";
  for (int i = 0; i < kCount; ++i) expected += "<rect id=\"r" + std::to_string(i) + "\"/>";
  expected += "</g>\n";
  for (int i = 0; i < kCount; ++i) expected += " \n";
  expected += "</svg>";
  {
    Transaction tx(s, "Into a layer");
    const std::uint64_t layer = tx.insertNode(svg, 0, test::fragment("<g><title>L</title></g>"));
    tx.moveNodes(nids, layer, 1);
    tx.commit();
  }
  // (Every lookup against a walk would be quadratic here: the indexes are
  // checked against the tree, and a sample of lookups.)
  auto expect_found = [&](const std::string& when) {
    EXPECT_TRUE(s.indexesMatchTree()) << when;
    for (int i = 0; i < kCount; i += 997) {
      const Node* r = s.findById(kb::concat("r", std::to_string(i)));
      ASSERT_NE(r, nullptr) << when << " " << i;
      EXPECT_EQ(s.findNode(r->nid), r) << when;
    }
  };
  EXPECT_EQ(text_of(s), expected);
  expect_found("moved");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  expect_found("undone");
  s.redo();
  EXPECT_EQ(text_of(s), expected);
  // Lists that gave their room back take new nodes as any other.
  {
    Transaction tx(s, "Add");
    tx.insertNode(svg, append_index, test::fragment(R"(<rect id="new"/>)"));
    tx.commit();
  }
  EXPECT_TRUE(text_of(s).ends_with("<rect id=\"new\"/></svg>"));
  expect_found("added");
}

// The name table against a plain multimap through a fixed random script of
// additions and removals, with hashes chosen to collide (equal hashes, and
// runs that wrap around the table's end) and ids beyond 32 bits.
TEST(NameMap, AgreesWithAMultimap) {
  detail::NameMap map;
  std::multimap<std::size_t, std::uint64_t> want;
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  auto entries_of = [&](std::size_t hash) {
    std::vector<std::uint64_t> got;
    map.for_each(hash, [&](std::uint64_t nid) { got.push_back(nid); });
    std::vector<std::uint64_t> expected;
    // Entries of other hashes sharing the kept bits come too.
    for (const auto& [h, nid] : want)
      if (detail::NameMap::tag_of(h) == detail::NameMap::tag_of(hash)) expected.push_back(nid);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    return std::make_pair(got, expected);
  };
  for (int step = 0; step < 20000; ++step) {
    const std::size_t hash = static_cast<std::size_t>(next() % 300);  // many equal hashes
    const std::uint64_t nid = next() % 8 == 0 ? (std::uint64_t{1} << 40) + next() % 50 : 1 + next() % 5000;
    if (next() % 3 != 0) {
      map.emplace(hash, nid);
      want.emplace(hash, nid);
    } else {
      auto [it, end] = want.equal_range(hash);
      bool present = false;
      for (; it != end; ++it) {
        if (it->second == nid) {
          want.erase(it);
          present = true;
          break;
        }
      }
      ASSERT_EQ(map.erase(hash, nid), present) << step;
    }
    ASSERT_EQ(map.size(), want.size()) << step;
    ASSERT_EQ(map.contains(hash, nid), want.count(hash) != 0 && [&] {
      for (auto [it, end] = want.equal_range(hash); it != end; ++it)
        if (it->second == nid) return true;
      return false;
    }()) << step;
    if (step % 97 == 0) {
      for (std::size_t h = 0; h < 300; h += 7) {
        const auto [got, expected] = entries_of(h);
        ASSERT_EQ(got, expected) << step << ", hash " << h;
      }
    }
  }
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_FALSE(map.contains(5, 1));
}

// Another thread asking about a scene's root walks the tree instead of
// touching the indexes, which belong to the scene's own thread.
TEST(SceneIndex, OtherThreadsWalk) {
  Scene s(parse_document(kShuffleDoc));
  const std::uint64_t e = nid_of(s, "e");
  s.findNode(e);
  s.resetIndexStats();
  const Node* found = nullptr;
  std::thread([&] { found = find_node(static_cast<const Node&>(s.root()), e); }).join();
  EXPECT_EQ(found, s.findNode(e));
  EXPECT_EQ(s.indexStats().lookups, 1u);  // only the call on this thread
}

}  // namespace
}  // namespace svgscene
