/*
 * Drives transactions over small parsed documents and compares the written text, the history and
 * the observer calls. An edit changes the tree at once and adds or merges a pending record; commit
 * turns the records into one history step, while rollback or destruction replays them backwards.
 * Undo and redo then have to give back exact texts, including quotes and spacing of untouched
 * attributes. Nodes are addressed by nid, which stays the same when siblings shift.
 */
#include "scene/core/transaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/scene/core/scene_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::RecordingObserver;
using test::text_of;

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------

TEST(TransactionAttr, SettingCurrentValueRecordsNothingAndKeepsRawText) {
  // The single quotes and the spaces around = would be lost if the attribute were written afresh,
  // so the final text comparison shows that it was not touched.
  const std::string doc = R"(<svg><rect id="a" x = '05' /></svg>)";
  Scene s(parse_document(doc));
  Transaction tx(s, "Same");
  tx.setAttr(nid_of(s, "a"), "x", "05");
  EXPECT_TRUE(tx.pending().empty());
  tx.commit();
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(text_of(s), doc);
}

TEST(TransactionAttr, RepeatedEditsCoalesceAndReturnToStartLeavesNoStep) {
  Scene s(parse_document(R"(<svg><rect id="a" x="1"/></svg>)"));
  const auto a = nid_of(s, "a");
  {
    Transaction tx(s, "Drag");
    tx.setAttr(a, "x", "5");
    tx.setAttr(a, "x", "7");
    // The second edit merges into the first record, which keeps the old value 1 and takes the new
    // value 7. One undo therefore goes straight from 7 to 1.
    ASSERT_EQ(tx.pending().size(), 1u);
    tx.commit();
  }
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(get_attr(node_of(s, "a"), "x"), "7");
  s.undo();
  EXPECT_EQ(get_attr(node_of(s, "a"), "x"), "1");
  s.redo();

  // The redo put x back to 7, so 7 is the starting value for this transaction, not the 1 of the
  // document. Setting 9 and then 7 cancels out, and the history still ends with "Drag".
  Transaction tx(s, "Drag back");
  tx.setAttr(a, "x", "9");
  tx.setAttr(a, "x", "7");  // the value at opening
  EXPECT_TRUE(tx.pending().empty());
  tx.commit();
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(s.undoLabel(), "Drag");
}

// A step of many attribute edits (records kept in blocks of the step, found
// through a table of their nodes), with some edits taken back part-way and
// the step moved into the history: undo and redo give the exact texts.
TEST(TransactionAttr, ManyEditsInOneStepUndoAndRedoExactly) {
  std::string doc = "<svg>";
  // The leading zero makes each old value differ from the new one: r0 goes from 00 to 1, r12 from
  // 012 to 13. Without it an edit could match the current value and leave no record.
  for (int i = 0; i < 400; ++i) doc += "<rect id=\"r" + std::to_string(i) + "\" x='0" + std::to_string(i) + "'/>\n";
  doc += "</svg>";
  Scene s(parse_document(doc));
  std::vector<std::uint64_t> nids;
  for (int i = 0; i < 400; ++i) nids.push_back(nid_of(s, kb::concat("r", std::to_string(i))));
  {
    Transaction tx(s, "Shift");
    for (int i = 0; i < 400; ++i) tx.setAttr(nids[i], "x", std::to_string(i + 1));
    for (int i = 0; i < 400; ++i) tx.setAttr(nids[i], "y", "2");
    // Every third x back to its value at opening: those records go.
    for (int i = 0; i < 400; i += 3) tx.setAttr(nids[i], "x", kb::concat("0", std::to_string(i)));
    // The multiples of 3 from 0 to 399 number 399 / 3 + 1 = 134, and each takes one x record away,
    // leaving 666.
    EXPECT_EQ(tx.pending().size(), 400u + 400u - 134u);
    // The records and the open state must travel with the move. The emptied tx is destroyed at the
    // end of this block and must not roll back what moved has committed.
    Transaction moved = std::move(tx);
    moved.commit();
  }
  const std::string after = text_of(s);
  // r1 went from 01 to 2 in its own single quotes. r3 was set back to 03, so only its new y
  // remains.
  EXPECT_NE(after.find("<rect id=\"r1\" x='2' y=\"2\"/>"), std::string::npos);
  EXPECT_NE(after.find("<rect id=\"r3\" x='03' y=\"2\"/>"), std::string::npos);
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  s.redo();
  EXPECT_EQ(text_of(s), after);
  s.undo();
  EXPECT_EQ(text_of(s), doc);
}

TEST(TransactionAttr, CoalescingKeepsOtherRecordsInOrder) {
  const std::string doc = R"(<svg><rect id="a" x="1" y="1"/><rect id="b" x="1"/></svg>)";
  Scene s(parse_document(doc));
  const auto a = nid_of(s, "a"), b = nid_of(s, "b");
  Transaction tx(s, "Mixed");
  tx.setAttr(a, "x", "2");
  tx.setAttr(a, "y", "2");
  tx.setAttr(b, "x", "2");
  tx.setAttr(a, "x", "1");  // back to the start: a's x record goes
  tx.setAttr(b, "x", "3");
  tx.setAttr(a, "x", "4");  // a fresh record, after the others
  ASSERT_EQ(tx.pending().size(), 3u);
  std::vector<TouchedIds> order;
  // Each record reports the nid it touches, which is enough to read off the order: a for its y, b
  // for its x, then a for its fresh x. The second edit of b stays in the place of its first.
  for (const auto& c : tx.pending().changes_) {
    TouchedIds t;
    c->collectTouched(t);
    order.push_back(t);
  }
  EXPECT_EQ(order, (std::vector<TouchedIds>{{a}, {b}, {a}}));
  tx.commit();
  EXPECT_EQ(text_of(s), R"(<svg><rect id="a" x="4" y="2"/><rect id="b" x="3"/></svg>)");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
}

TEST(TransactionAttr, CoalescedRemovalThenReaddKeepsOriginalPlace) {
  const std::string doc = R"(<svg><rect id="a" x="1" y="2" width="3"/></svg>)";
  Scene s(parse_document(doc));
  const auto a = nid_of(s, "a");
  Transaction tx(s, "Churn");
  tx.setAttr(a, "y", std::nullopt);
  tx.setAttr(a, "y", "4");
  // Removing y and adding it again is one change from 2 to 4, and y returns between x and width
  // instead of going to the end. Setting it to 2 afterwards then leaves no difference to record.
  ASSERT_EQ(tx.pending().size(), 1u);
  EXPECT_EQ(text_of(s), R"(<svg><rect id="a" x="1" y="4" width="3"/></svg>)");
  tx.setAttr(a, "y", "2");
  EXPECT_TRUE(tx.pending().empty());
  tx.commit();
  EXPECT_EQ(text_of(s), doc);
}

TEST(TransactionAttr, RemoveAndAddAttributes) {
  struct Case {
    const char* doc;
    const char* name;
    // Without a value the attribute is removed; with one it is set.
    std::optional<const char*> value;
    const char* edited;  // nullptr: nothing recorded
  };
  // The cases cover three rules of writing. A new attribute takes the quote style of the first
  // quoted one, or double quotes when there is none. Setting xlink:href on an element that has a
  // plain href changes that href. In a value, < and the quote character become entities.
  const Case cases[] = {
      {R"(<svg><rect id="a" x="1" y="2"/></svg>)", "x", std::nullopt, R"(<svg><rect id="a" y="2"/></svg>)"},
      {R"(<svg><rect id="a" y="2"/></svg>)", "x", std::nullopt, nullptr},
      {R"(<svg><rect id='a' y='2'/></svg>)", "fill", "red", R"(<svg><rect id='a' y='2' fill='red'/></svg>)"},
      {R"(<svg><rect/></svg>)", "fill", "red", R"(<svg><rect fill="red"/></svg>)"},
      {R"(<svg><rect id=a y='2'/></svg>)", "fill", "red", R"(<svg><rect id=a y='2' fill='red'/></svg>)"},
      {R"(<svg><use id="a" href="#p"/></svg>)", "xlink:href", "#q", R"(<svg><use id="a" href="#q"/></svg>)"},
      {R"(<svg><rect id="a" x="1"/></svg>)", "x", "a<\"b", R"(<svg><rect id="a" x="a&lt;&quot;b"/></svg>)"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(c.doc));
    // The element edited is the first rect/use; find it by walking.
    std::uint64_t target = 0;
    // One document has no id to look up, so the node is found by kind. Zero means not found yet,
    // and the walk runs on after a match, so the test on target is what keeps the first.
    walk_preorder(s.root(), [&](const Node& n, std::size_t) {
      if (!target && n.is_element() && n.tag != ElementKind::svg) target = n.nid;
      return true;
    });
    Transaction tx(s, "Edit");
    if (c.value)
      tx.setAttr(target, c.name, *c.value);
    else
      tx.setAttr(target, c.name, std::nullopt);
    tx.commit();
    if (!c.edited) {
      // Removing an attribute that is absent must leave no step, or undo would have an entry that
      // does nothing.
      EXPECT_FALSE(s.canUndo()) << c.doc;
      EXPECT_EQ(text_of(s), c.doc);
      continue;
    }
    EXPECT_EQ(text_of(s), c.edited) << c.doc;
    s.undo();
    EXPECT_EQ(text_of(s), c.doc);
    s.redo();
    EXPECT_EQ(text_of(s), c.edited);
  }
}

TEST(TransactionAttr, EditorPrefixDeclaresNamespaceFirst) {
  const std::string doc = R"(<svg id="root"><g id="g"/></svg>)";
  Scene s(parse_document(doc));
  const auto g = nid_of(s, "g");
  {
    Transaction tx(s, "Swatches");
    tx.setAttr(g, "se:swatches", "red");
    // One call adds two records: the namespace declaration on the root, then the attribute. In
    // that order redo declares the prefix before it is used, and undo, running backwards, removes
    // the attribute before its declaration.
    ASSERT_EQ(tx.pending().size(), 2u);
    TouchedIds first;
    tx.pending().changes_[0]->collectTouched(first);
    EXPECT_EQ(first, TouchedIds{nid_of(s, "root")});
    tx.commit();
  }
  EXPECT_EQ(text_of(s), std::string(R"(<svg id="root" xmlns:se=")") + std::string(editor_namespace_uri) +
                            R"("><g id="g" se:swatches="red"/></svg>)");
  s.undo();
  EXPECT_EQ(text_of(s), doc);

  s.redo();
  Transaction tx(s, "Remove swatches");
  tx.setAttr(g, "se:swatches", std::nullopt);
  // The removal is a single record, so the declaration on the root stays even though nothing uses
  // the prefix any more.
  EXPECT_EQ(tx.pending().size(), 1u);
  tx.commit();
}

// ---------------------------------------------------------------------------
// Structure
// ---------------------------------------------------------------------------

TEST(TransactionNodes, InsertAssignsIdsInPreOrderAndUndoRemoves) {
  const std::string doc = R"(<svg id="root"><rect id="a"/></svg>)";
  Scene s(parse_document(doc));
  const auto root = nid_of(s, "root");
  Node group = test::fragment(R"(<g id="new"><circle/><path/></g>)");
  const std::uint64_t first = s.nextNid();
  Transaction tx(s, "Insert");
  // An unknown parent gives 0 and records nothing. It also uses up no nid, since the next
  // insertion still gets the value read into first.
  EXPECT_EQ(tx.insertNode(999, 0, Node{}), 0u);
  EXPECT_TRUE(tx.pending().empty());
  const auto id = tx.insertNode(root, append_index, std::move(group));
  tx.commit();
  // Numbers are handed out parent first: the group gets first, the circle first + 1 and the path
  // first + 2.
  EXPECT_EQ(id, first);
  const Node& g = *find_node(s.root(), id);
  EXPECT_EQ(g.children[0].nid, first + 1);
  EXPECT_EQ(g.children[1].nid, first + 2);
  EXPECT_EQ(text_of(s), R"(<svg id="root"><rect id="a"/><g id="new"><circle/><path/></g></svg>)");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  s.redo();
  // Redo brings the subtree back under the same nid, so later steps and selections that name it
  // still find it.
  EXPECT_EQ(find_node(s.root(), id)->children.size(), 2u);
}

TEST(TransactionNodes, MoveWithinParentCountsAfterTakingOut) {
  struct Case {
    std::uint64_t index;
    const char* order;
  };
  // The index counts in the list without the moved node. Taking a out leaves b, c, so index 1 puts
  // it between them and 2 puts it last; 5 is past the end and also means last.
  for (const Case c : {Case{0, "abc"}, Case{1, "bac"}, Case{2, "bca"}, Case{5, "bca"}}) {
    Scene s(parse_document(R"(<svg id="p"><g id="a"/><g id="b"/><g id="c"/></svg>)"));
    Transaction tx(s, "Move");
    tx.moveNode(nid_of(s, "a"), nid_of(s, "p"), c.index);
    tx.commit();
    std::string order;
    for (const Node& n : node_of(s, "p").children) order += get_attr(n, "id");
    EXPECT_EQ(order, c.order) << "index " << c.index;
    s.undo();
    EXPECT_EQ(text_of(s), R"(<svg id="p"><g id="a"/><g id="b"/><g id="c"/></svg>)");
  }
}

TEST(TransactionNodes, RemoveOfRootOrUnknownDoesNothing) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"/></svg>)"));
  Transaction tx(s, "Remove");
  tx.removeNode(s.root().nid);
  tx.removeNode(424242);
  EXPECT_TRUE(tx.pending().empty());
  tx.removeNode(nid_of(s, "a"));
  // The two refused removals did not spoil the transaction: a valid one afterwards is still
  // recorded.
  EXPECT_EQ(tx.pending().size(), 1u);
  tx.commit();
  // The parent keeps its separate end tag when its last child goes; it is not folded into a
  // self-closing tag.
  EXPECT_EQ(text_of(s), R"(<svg id="p"></svg>)");
}

// A move whose destination is missing or inside the moved node leaves the
// node where it is instead of losing it.
TEST(TransactionNodes, MoveNeverLosesTheNode) {
  const std::string doc = R"(<svg id="p"><g id="a"><g id="inner"/></g><g id="b"/></svg>)";
  Scene s(parse_document(doc));
  const auto a = nid_of(s, "a");
  Transaction tx(s, "Move");
  tx.moveNode(a, 999, 0);
  tx.moveNode(a, a, 0);
  // inner lies inside a, so hanging a under it would cut both off from the root.
  tx.moveNode(a, nid_of(s, "inner"), 0);
  EXPECT_TRUE(tx.pending().empty());
  tx.commit();
  EXPECT_EQ(text_of(s), doc);
}

TEST(TransactionNodes, ReplayedMoveToVanishedParentKeepsNode) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"/><g id="b"/></svg>)"));
  const auto a = nid_of(s, "a"), b = nid_of(s, "b"), p = nid_of(s, "p");
  {
    Transaction tx(s, "Into b");
    tx.moveNode(a, b, 0);
    tx.commit();
  }
  s.undo();  // a back under p
  // Outside the history, b disappears; redoing the move must not drop a.
  auto& kids = find_node(s.root(), p)->children;
  // After the undo the children are a, b again, so index 1 is b. Editing the list directly leaves
  // the history holding a move into a node that is gone.
  kids.erase(kids.begin() + 1);
  s.redo();
  ASSERT_NE(find_node(s.root(), a), nullptr);
  EXPECT_EQ(find_parent(s.root(), a)->nid, p);
}

TEST(TransactionNodes, MoveIntoLaterSiblingAndBack) {
  const std::string doc = R"(<svg id="p"><g id="a"/><g id="b"><rect id="r"/></g><g id="c"/></svg>)";
  Scene s(parse_document(doc));
  Transaction tx(s, "Into sibling");
  // Taking a out shifts b from index 1 to 0, so the destination must be found by nid, not by its
  // old place. The next move then puts c ahead of r, giving c, r, a.
  tx.moveNode(nid_of(s, "a"), nid_of(s, "b"), append_index);
  tx.moveNode(nid_of(s, "c"), nid_of(s, "b"), 0);
  tx.commit();
  EXPECT_EQ(text_of(s), R"(<svg id="p"><g id="b"><g id="c"/><rect id="r"/><g id="a"/></g></svg>)");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  s.redo();
  EXPECT_EQ(text_of(s), R"(<svg id="p"><g id="b"><g id="c"/><rect id="r"/><g id="a"/></g></svg>)");
}

// Two transactions open at once, committed in the opposite order: undoing the
// later step must take out its own node although the other insertion shifted
// the recorded index.
TEST(TransactionNodes, UndoFindsShiftedInsertedAndRemovedNodes) {
  const std::string doc = R"(<svg id="p"><g id="x"/><g id="y"/></svg>)";
  Scene s(parse_document(doc));
  const auto p = nid_of(s, "p");
  Transaction first(s, "First");
  // Both insertions ask for index 0, so the second pushes the first to index 1 while both
  // transactions are open.
  const auto n1 = first.insertNode(p, 0, test::fragment("<a/>"));
  Transaction second(s, "Second");
  const auto n2 = second.insertNode(p, 0, test::fragment("<b/>"));
  second.removeNode(nid_of(s, "y"));
  second.commit();
  first.commit();  // first's node now sits at index 1, not 0
  ASSERT_NE(n1, n2);
  // History follows the order of commits, so "First" is on top although it was opened earlier. Its
  // recorded index 0 now holds n2, and removing by index alone would take the wrong node.
  s.undo();  // "First"
  EXPECT_EQ(find_node(s.root(), n1), nullptr);
  ASSERT_NE(find_node(s.root(), n2), nullptr);
  s.undo();  // "Second"
  EXPECT_EQ(text_of(s), doc);
  // The two redos run in commit order, "Second" and then "First", so y is removed again and both
  // insertions return.
  s.redo();
  s.redo();
  EXPECT_NE(find_node(s.root(), n1), nullptr);
  EXPECT_EQ(nid_of(s, "y"), 0u);
}

// ---------------------------------------------------------------------------
// Ending a transaction
// ---------------------------------------------------------------------------

TEST(TransactionEnd, RollbackRestoresTreeAndOpeningSelection) {
  const std::string doc = R"(<svg id="p"><g id="a" x="1"/></svg>)";
  Scene s(parse_document(doc));
  std::vector<RecordingObserver::Call> log;
  RecordingObserver obs("o", &log);
  s.addObserver(&obs);
  const auto a = nid_of(s, "a");
  s.selection_ = {a};
  {
    Transaction empty(s, "Nothing");
    // A selection change alone gives observers nothing to hear about when it is rolled back. The
    // opening selection must be back as well, because the next transaction starts from it.
    empty.setSelection({});
    empty.rollback();
  }
  EXPECT_TRUE(log.empty());
  Transaction tx(s, "Preview");
  tx.setAttr(a, "x", "5");
  tx.insertNode(nid_of(s, "p"), 0, Node{});
  tx.setSelection({});
  tx.rollback();
  EXPECT_EQ(text_of(s), doc);
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{a});
  ASSERT_EQ(log.size(), 1u);
  // The rollback of two edits and a selection reaches observers as one call, marked as an undo,
  // because the tree went back to an earlier state.
  EXPECT_EQ(log[0].direction, direction_undo);
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.inTransaction());
  tx.rollback();  // a second end replays nothing
  tx.commit();
  EXPECT_EQ(log.size(), 1u);
  // The observer is declared after the scene and so destroyed before it; it has to be taken off
  // while it still exists.
  s.removeObserver(&obs);
}

TEST(TransactionEnd, CommitWithoutUndoNotifiesButAddsNoStep) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"/></svg>)"));
  std::vector<RecordingObserver::Call> log;
  RecordingObserver obs("o", &log);
  s.addObserver(&obs);
  const auto a = nid_of(s, "a");
  Transaction tx(s, "Fix");
  tx.setAttr(a, "x", "5");
  tx.setSelection({a});
  // The edit and the selection both take effect and observers see an ordinary commit, but no step
  // is added, so undo cannot take this change back.
  tx.commitWithoutUndo();
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(get_attr(node_of(s, "a"), "x"), "5");
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{a});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].direction, direction_commit);
  EXPECT_EQ(log[0].touched, TouchedIds{a});
  s.removeObserver(&obs);
}

TEST(TransactionEnd, SelectionOnlyCommitChangesNothing) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"/></svg>)"));
  Transaction tx(s, "Select");
  tx.setSelection({nid_of(s, "a")});
  tx.commit();
  // With no edit recorded, the commit drops the requested selection as well, unlike a commit that
  // carries a change.
  EXPECT_TRUE(s.selection_.empty());
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.isDirty());
}

TEST(TransactionEnd, CommitWithLabelNamesTheStep) {
  Scene s(parse_document(R"(<svg id="p"><g id="a"/></svg>)"));
  Transaction tx(s, "Preview", /*scratch=*/true);
  EXPECT_TRUE(tx.isScratch());
  // A scratch transaction counts as open like any other until it ends.
  EXPECT_TRUE(s.inTransaction());
  tx.setAttr(nid_of(s, "a"), "fill", "red");
  tx.commitWithLabel("Set Fill");
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(s.undoLabel(), "Set Fill");
}

// An abandoned transaction must not leave unrecorded edits in the tree.
TEST(TransactionEnd, DestroyedOpenTransactionRollsBack) {
  const std::string doc = R"(<svg id="p"><g id="a"/></svg>)";
  Scene s(parse_document(doc));
  std::vector<RecordingObserver::Call> log;
  RecordingObserver obs("o", &log);
  s.addObserver(&obs);
  {
    Transaction tx(s, "Abandoned");
    tx.setAttr(nid_of(s, "a"), "x", "1");
    // The records must be replayed backwards: the node has to return first so that its x can then
    // be taken off.
    tx.removeNode(nid_of(s, "a"));
  }
  EXPECT_EQ(text_of(s), doc);
  EXPECT_FALSE(s.inTransaction());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].direction, direction_undo);

  // Move assignment over an open transaction ends it the same way; the
  // moved-from one is inert.
  std::optional<Transaction> preview;
  preview.emplace(s, "Preview 1", true);
  // The two previews edit different attributes, so the final tree shows whose edits survived: x
  // belongs to the one that is replaced, y to the one that takes over.
  preview->setAttr(nid_of(s, "a"), "x", "2");
  Transaction next(s, "Preview 2", true);
  next.setAttr(nid_of(s, "a"), "y", "3");
  *preview = std::move(next);
  EXPECT_EQ(find_attr(node_of(s, "a"), "x"), nullptr);
  // next has handed over its records, so its own destruction later must not undo the y that
  // preview commits.
  EXPECT_FALSE(next.isOpen());
  preview->commit();
  EXPECT_EQ(s.undoLabel(), "Preview 2");
  EXPECT_EQ(get_attr(node_of(s, "a"), "y"), "3");
  s.removeObserver(&obs);
}

TEST(TransactionEnd, OrderedAttrsReplaceAndRestore) {
  const std::string doc = R"(<svg id="p"><g id="a" x="1"/></svg>)";
  Scene s(parse_document(doc));
  std::vector<Attr> attrs(1);
  attrs[0].set_lead(" ");
  attrs[0].name = "y";
  attrs[0].has_value = true;
  attrs[0].value = "2";
  attrs[0].dirty = true;
  Transaction tx(s, "Attrs");
  // The list replaces all attributes, the id included, so afterwards the element cannot be looked
  // up as "a". The nid still leads undo to it.
  tx.setOrderedAttrs(nid_of(s, "a"), attrs);
  tx.commit();
  EXPECT_EQ(text_of(s), R"(<svg id="p"><g y="2"/></svg>)");
  s.undo();
  EXPECT_EQ(text_of(s), doc);
}

}  // namespace
}  // namespace svgscene
