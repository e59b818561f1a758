/*
 * Exercises a scene's undo history, save mark, observers, node lookup and id allocation. Most
 * tests parse a small document, commit edits through transactions, move the history cursor with
 * undo and redo, then check labels, the saved position or the tree. Several checks compare
 * serialized text, so undo has to restore the tree exactly, not just its values. Indexed lookups
 * are compared with plain tree walks that bypass the indexes.
 */
#include "scene/core/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/id_allocator.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::commit_attr;
using test::nid_of;
using test::RecordingObserver;
using test::text_of;

// Written exactly as the serializer prints it, because tests compare text_of with this string
// character for character.
constexpr const char* kSceneDoc = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="a" x="1"/><rect id="b" x="2"/></svg>)";

// Parsing creates no undo step, and cursor 0 counts as clean without a call to markClean.
TEST(Scene, FreshSceneIsCleanWithEmptyHistory) {
  Scene s(parse_document(kSceneDoc));
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.canRedo());
  EXPECT_FALSE(s.isDirty());
  EXPECT_EQ(s.undoLabel(), "");
  EXPECT_EQ(s.redoLabel(), "");
  EXPECT_EQ(s.undoCursor(), 0u);
  EXPECT_EQ(text_of(s), kSceneDoc);
}

TEST(Scene, CommitAfterUndoDiscardsRedoTail) {
  Scene s(parse_document(kSceneDoc));
  commit_attr(s, "a", "x", "10", "One");
  commit_attr(s, "a", "x", "20", "Two");
  s.undo();
  EXPECT_EQ(s.redoLabel(), "Two");
  // The cursor is at 1 here, so this commit drops "Two" and takes its place: the size stays 2
  // instead of growing to 3.
  commit_attr(s, "b", "x", "30", "Three");
  EXPECT_FALSE(s.canRedo());
  EXPECT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.undoLabel(), "Three");
  s.undo();
  EXPECT_EQ(s.undoLabel(), "One");
  EXPECT_EQ(s.redoLabel(), "Three");
  EXPECT_EQ(get_attr(test::node_of(s, "a"), "x"), "10");
}

TEST(Scene, CleanMarkFollowsCursor) {
  Scene s(parse_document(kSceneDoc));
  commit_attr(s, "a", "x", "10");
  EXPECT_TRUE(s.isDirty());
  // The mark is a cursor position, here 1. Undo moves to 0 and makes the scene dirty; redo returns
  // to 1 and makes it clean again, with no second save.
  s.markClean();
  EXPECT_FALSE(s.isDirty());
  s.undo();
  EXPECT_TRUE(s.isDirty());
  s.redo();
  EXPECT_FALSE(s.isDirty());
}

TEST(Scene, CleanMarkInDiscardedTailIsLostUntilNextSave) {
  Scene s(parse_document(kSceneDoc));
  commit_attr(s, "a", "x", "10");
  commit_attr(s, "a", "x", "11");
  s.markClean();  // at cursor 2
  s.undo();
  // The cursor goes from 1 back to 2, the number that was marked, but with different content.
  // Unless the mark became -1, the scene would wrongly read as clean.
  commit_attr(s, "b", "x", "12");  // discards the saved state
  EXPECT_EQ(s.history().saved(), -1);
  // Checks cursors 2, 1 and 0; the last undo is at the start and changes nothing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(s.isDirty()) << "cursor " << s.undoCursor();
    s.undo();
  }
  s.markClean();
  EXPECT_FALSE(s.isDirty());
}

TEST(Scene, CleanMarkBelowCursorSurvivesTailDiscard) {
  Scene s(parse_document(kSceneDoc));
  commit_attr(s, "a", "x", "10");
  s.markClean();  // cursor 1
  commit_attr(s, "a", "x", "11");
  commit_attr(s, "a", "x", "12");
  s.undo();
  // Only the step above cursor 2 is dropped. The mark at 1 lies below that, so two undos from
  // cursor 3 reach the saved state.
  commit_attr(s, "b", "x", "13");
  EXPECT_EQ(s.history().saved(), 1);
  s.undo();
  s.undo();
  EXPECT_FALSE(s.isDirty());
}

TEST(UndoHistory, LimitTrimsOldestAndShiftsCleanMark) {
  struct Case {
    int clean_after;  // commit after which markClean runs (0: never)
    std::int64_t saved;
  };
  // Five commits with a limit of 3 trim two steps, and each trim lowers the mark by one. A mark
  // set after commit 2 ends at 0, still reachable, while one set after commit 1 falls to -1 and is
  // lost.
  for (const Case c : {Case{1, -1}, Case{2, 0}, Case{3, 1}, Case{4, 2}, Case{5, 3}}) {
    Scene s(parse_document(kSceneDoc));
    s.history().setLimit(3);
    for (int i = 1; i <= 5; ++i) {
      commit_attr(s, "a", "x", std::to_string(100 + i), "Step " + std::to_string(i));
      if (i == c.clean_after) s.markClean();
    }
    EXPECT_EQ(s.history().size(), 3u);
    EXPECT_EQ(s.undoCursor(), 3u);
    EXPECT_EQ(s.history().saved(), c.saved) << "clean after commit " << c.clean_after;
    EXPECT_EQ(s.history().step(0).label_, "Step 3");
    // The kept steps still undo to the state after step 2.
    while (s.canUndo()) s.undo();
    EXPECT_EQ(get_attr(test::node_of(s, "a"), "x"), "102");
  }
}

TEST(UndoHistory, SetLimitTrimsAtOnce) {
  Scene s(parse_document(kSceneDoc));
  for (int i = 1; i <= 5; ++i) commit_attr(s, "a", "x", std::to_string(i));
  s.undo();
  s.undo();
  s.undo();  // cursor 2
  s.markClean();
  s.history().setLimit(2);  // drops 3 steps: cursor below that becomes 0
  EXPECT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.undoCursor(), 0u);
  // The mark isn't held at 0 as the cursor is: 2 - 3 falls below zero and gives -1.
  EXPECT_EQ(s.history().saved(), -1);
  EXPECT_TRUE(s.isDirty());
  // A limit of 0 doesn't empty the history; both steps stay.
  s.history().setLimit(0);
  EXPECT_EQ(s.history().size(), 2u);
}

TEST(Scene, UndoAtStartAndRedoAtEndDoNothing) {
  Scene s(parse_document(kSceneDoc));
  std::vector<RecordingObserver::Call> log;
  RecordingObserver obs("o", &log);
  s.addObserver(&obs);
  s.undo();
  s.redo();
  commit_attr(s, "a", "x", "5");
  // Drops the commit's own notification, so that the log shows only what the calls below send.
  log.clear();
  s.redo();
  EXPECT_TRUE(log.empty());
  s.undo();
  // Already at the start, so observers hear nothing and the log keeps just the entry from the
  // first undo.
  s.undo();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(text_of(s), kSceneDoc);
  // The scene was declared before the observer and outlives it, so the observer is unregistered
  // while it still exists.
  s.removeObserver(&obs);
}

TEST(Scene, UndoAndRedoRestoreSelections) {
  Scene s(parse_document(kSceneDoc));
  const auto a = nid_of(s, "a"), b = nid_of(s, "b");
  s.selection_ = {a};
  {
    Transaction tx(s, "Select and move");
    tx.setAttr(b, "x", "9");
    tx.setSelection({b, a});
    tx.commit();
  }
  EXPECT_EQ(s.selection_, (std::vector<std::uint64_t>{b, a}));
  // Emptied so that undo can't pass by leaving the selection alone: {a} has to come from the step
  // itself. Redo likewise brings back {b, a} in the order given.
  s.selection_.clear();
  s.undo();
  EXPECT_EQ(s.selection_, (std::vector<std::uint64_t>{a}));
  s.redo();
  EXPECT_EQ(s.selection_, (std::vector<std::uint64_t>{b, a}));
}

TEST(Scene, NextIdContinuesAfterLargest) {
  Document d;
  Node n;
  n.nid = 57;
  Node m;
  m.nid = 3;
  // The larger id sits on the parent, so the result must come from the maximum, 57, and not from
  // the last node visited.
  n.children.push_back(m);
  d.root.children.push_back(n);
  Scene s(std::move(d));
  EXPECT_EQ(s.nextNid(), 58u);

  Document z;
  z.root.nid = 0;
  z.root.children.emplace_back();
  Scene sz(std::move(z));
  // With no id above 0, numbering starts at 1. Zero stays free to mean "no node", as nid_of uses
  // it.
  EXPECT_EQ(sz.nextNid(), 1u);
}

TEST(Scene, ResetUndoKeepsTreeAndLeavesClean) {
  Scene s(parse_document(kSceneDoc));
  commit_attr(s, "a", "x", "5");
  commit_attr(s, "a", "x", "6");
  s.undo();
  s.selection_ = {nid_of(s, "a")};
  // Taken after the undo, so x is 5 here. The reset keeps that edit in the tree even though no
  // step can revert it any more.
  const std::string before = text_of(s);
  s.resetUndo();
  EXPECT_EQ(text_of(s), before);
  EXPECT_TRUE(s.selection_.empty());
  EXPECT_FALSE(s.isDirty());
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.canRedo());
}

TEST(Scene, ObserversCalledInRegistrationOrderWithTouchedIds) {
  Scene s(parse_document(kSceneDoc));
  std::vector<RecordingObserver::Call> log;
  RecordingObserver renderer("renderer", &log), hits("hits", &log), repaint("repaint", &log);
  s.addObserver(&renderer);
  s.addObserver(&hits);
  s.addObserver(&repaint);
  const auto a = nid_of(s, "a"), b = nid_of(s, "b");
  {
    Transaction tx(s, "Two");
    // b is edited before a, yet the check below expects {a, b}: touched ids don't follow the order
    // of edits.
    tx.setAttr(b, "x", "7");
    tx.setAttr(a, "x", "8");
    tx.commit();
  }
  s.undo();
  s.redo();
  // Three events times three observers. A fatal check, since with more entries i / 3 would index
  // past the end of dirs.
  ASSERT_EQ(log.size(), 9u);
  const char* order[] = {"renderer", "hits", "repaint"};
  const int dirs[] = {direction_commit, direction_undo, direction_redo};
  // All observers hear one event before the next begins, so i % 3 gives the observer and i / 3 the
  // event: entry 5 is "repaint" on undo.
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].who, order[i % 3]);
    EXPECT_EQ(log[i].direction, dirs[i / 3]);
    EXPECT_EQ(log[i].touched, (TouchedIds{a, b}));
    EXPECT_EQ(log[i].label, "Two");
  }
  s.removeObserver(&hits);
  log.clear();
  s.undo();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].who, "repaint");
  s.removeObserver(&renderer);
  s.removeObserver(&repaint);
}

TEST(FindNode, PreOrderLookupAndParents) {
  Scene s(parse_document(R"(<svg><g id="g"><rect id="r"/></g></svg>)"));
  EXPECT_EQ(find_node(s.root(), s.root().nid), &s.root());
  EXPECT_EQ(find_node(s.root(), 999), nullptr);
  const auto r = nid_of(s, "r");
  EXPECT_EQ(find_parent(s.root(), r), find_node(s.root(), nid_of(s, "g")));
  // A null parent has two meanings: the node is the root, or no node has that id.
  EXPECT_EQ(find_parent(s.root(), s.root().nid), nullptr);
  EXPECT_EQ(find_parent(s.root(), 999), nullptr);
}

// The scene's indexed lookup must agree with the plain walk whatever the
// edits did to the positions of nodes.
TEST(FindNode, IndexedLookupAgreesWithWalkAfterStructuralEdits) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"><rect id="r1"/><rect id="r2"/></g><g id="b"/><g id="c"/></svg>)"));
  auto agree = [&](const char* when) {
    // Runs past nextNid() to cover ids not yet handed out, and includes 0 and removed ids, for
    // which both lookups must agree as well.
    for (std::uint64_t id = 0; id < s.nextNid() + 2; ++id) {
      EXPECT_EQ(s.findNode(id), test::walk_node(s.root(), id)) << when << ", id " << id;
      EXPECT_EQ(s.findParent(id), test::walk_parent(s.root(), id)) << when << ", id " << id;
    }
  };
  agree("fresh");
  const auto a = nid_of(s, "a"), b = nid_of(s, "b"), c = nid_of(s, "c"), r1 = nid_of(s, "r1");
  Transaction tx(s, "Shuffle");
  // Inserting at index 0 shifts every sibling, so positions remembered by the "fresh" pass no
  // longer hold.
  tx.insertNode(nid_of(s, "p"), 0, test::fragment("<g><circle/></g>"));
  agree("after insert");
  // r1 has to leave before its parent a is removed; r2 stays behind and goes with a.
  tx.moveNode(r1, c, 0);
  tx.removeNode(a);
  agree("after move and remove");
  // r1 now sits under c, so it moves along and ends one level deeper without being named.
  tx.moveNode(c, b, 0);
  tx.commit();
  agree("after commit");
  s.undo();
  agree("after undo");
  s.redo();
  agree("after redo");
  // A change made behind the scene's back is caught by the checks as well.
  auto& kids = s.root().children.front().children;
  // Swaps the contents of the two slots, so each address now holds the other node. A remembered
  // position is only usable if the id found there still matches.
  std::swap(kids.front(), kids.back());
  agree("after outside swap");
  s.invalidateCaches();
  agree("after invalidation");
}

TEST(FindNode, DeepNestingIsWalkedWithoutRecursion) {
  // Deep enough that a walk calling itself once per level could exhaust the stack.
  constexpr int depth = 100000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<g>";
  text += "<rect id=\"deep\"/>";
  for (int i = 0; i < depth; ++i) text += "</g>";
  Scene s(parse_document(text));
  const auto deep = nid_of(s, "deep");
  ASSERT_NE(deep, 0u);
  // Ids are given in document order, so the innermost element has the largest one.
  EXPECT_EQ(s.nextNid(), deep + 1);
  ASSERT_NE(find_parent(s.root(), deep), nullptr);
  EXPECT_EQ(s.findNode(deep), test::walk_node(s.root(), deep));
  Transaction tx(s, "Deep edit");
  tx.setAttr(deep, "x", "1");
  // Removes the node just edited. Undo must work backwards, putting the node back before taking
  // its attribute off, or the text would differ.
  tx.removeNode(deep);
  tx.commit();
  s.undo();
  EXPECT_EQ(text_of(s), text);
}

TEST(IdAllocator, SkipsUsedIdsAndUsesNonce) {
  // The nonce becomes part of the prefix. Both id and xml:id count as used, so numbers 1 and 3 are
  // skipped, giving 2, 4 and 5.
  Scene s(parse_document(R"(<svg nonce="k"><rect id="svg_k_1"/><g xml:id="svg_k_3"><circle id=""/></g></svg>)"));
  IdAllocator ids(s.root());
  EXPECT_EQ(ids.prefix(), "svg_k_");
  EXPECT_EQ(ids.next(), "svg_k_2");
  EXPECT_EQ(ids.next(), "svg_k_4");
  EXPECT_EQ(ids.next(), "svg_k_5");

  Scene plain(parse_document(R"(<svg><rect id="svg_1"/></svg>)"));
  IdAllocator p(plain.root());
  EXPECT_EQ(p.next(), "svg_2");
  // An id counts as used once handed out, even though no node carries it yet.
  EXPECT_TRUE(p.isUsed("svg_2"));
}

}  // namespace
}  // namespace svgscene
