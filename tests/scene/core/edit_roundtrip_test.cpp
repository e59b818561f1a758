// Differential test over a corpus of small documents: every edit, undone,
// must give back the original bytes, and redone, the edited bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/scene/core/scene_test_util.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

using test::text_of;

// Takes only the .svg files directly in the directory, not in subdirectories. directory_iterator
// gives no fixed order, so the sort is what makes runs and failure reports repeatable.
std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(tavelle::test::data_path("scene/edit")))
    if (e.path().extension() == ".svg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Gives the ids in document order, so the same index names the same element in every fresh parse
// of one text. The callback returns true so that the walk goes on into each node's children.
std::vector<std::uint64_t> element_ids(const Scene& s) {
  std::vector<std::uint64_t> ids;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (n.is_element()) ids.push_back(n.nid);
    return true;
  });
  return ids;
}

// Looks only at the direct children of the document node, past comments and other non-elements.
// Returns 0 when there is no svg element there.
std::uint64_t first_svg(const Scene& s) {
  for (const Node& c : s.root().children)
    if (c.is_element() && c.tag == ElementKind::svg) return c.nid;
  return 0;
}

// One named kind of edit. apply gets the scene, a transaction already open on it and the id of the
// target element; it may end up recording nothing, for example when the element has no attributes.
struct Edit {
  const char* name;
  std::function<void(Scene&, Transaction&, std::uint64_t)> apply;
};

const std::vector<Edit>& edits() {
  // Built once, on the first call, so the returned reference and the Edit references taken from it
  // stay valid in both tests.
  static const std::vector<Edit> all = {
      {"change first attribute",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         const Node& n = *find_node(s.root(), e);
         if (!n.attrs.empty()) tx.setAttr(e, n.attrs.front().name, n.attrs.front().value + "1");
       }},
      {"change first attribute at its place",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         Node& n = *s.findNode(e);
         if (!n.attrs.empty()) tx.setAttr(n, 0, n.attrs.front().value + "1");
       }},
      {"change last attribute at its place, then by name",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         Node& n = *s.findNode(e);
         if (n.attrs.empty()) return;
         // The name is copied out first, because the write at the index goes to the very attribute
         // it would otherwise be read from. The same attribute is then written again by name, so
         // one transaction holds two writes to it through both forms of setAttr.
         const std::string name(n.attrs.back().name);
         tx.setAttr(n, n.attrs.size() - 1, "a&b");
         tx.setAttr(e, name, "c");
       }},
      {"change every attribute at its place and back",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         Node& n = *s.findNode(e);
         for (std::size_t i = 0; i < n.attrs.size(); ++i) {
           // A copy, since the next line overwrites this value and the one after it needs the old
           // text.
           const std::string value(n.attrs[i].value);
           tx.setAttr(n, i, value + "2");
           tx.setAttr(n, i, value);  // leaves no record
         }
       }},
      {"add attribute", [](Scene&, Transaction& tx, std::uint64_t e) { tx.setAttr(e, "data-edit", "a<&\"'b"); }},
      {"remove last attribute",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         const Node& n = *find_node(s.root(), e);
         if (!n.attrs.empty()) tx.setAttr(e, n.attrs.back().name, std::nullopt);
       }},
      {"add editor attribute", [](Scene&, Transaction& tx, std::uint64_t e) { tx.setAttr(e, "se:locked", "true"); }},
      {"insert first child",
       [](Scene&, Transaction& tx, std::uint64_t e) {
         // The fragment has an element child and a text child, so undo and redo have to deal with
         // a whole subtree and not just a single node.
         tx.insertNode(e, 0, test::fragment(R"(<g id="ins"><circle r="1"/>text</g>)"));
       }},
      {"append child", [](Scene&, Transaction& tx, std::uint64_t e) { tx.insertNode(e, append_index, test::fragment("<rect/>")); }},
      {"remove", [](Scene&, Transaction& tx, std::uint64_t e) { tx.removeNode(e); }},
      {"move to front of svg", [](Scene& s, Transaction& tx, std::uint64_t e) { tx.moveNode(e, first_svg(s), 0); }},
      {"move to end of document", [](Scene& s, Transaction& tx, std::uint64_t e) { tx.moveNode(e, s.root().nid, append_index); }},
      {"mixed",
       [](Scene& s, Transaction& tx, std::uint64_t e) {
         tx.setAttr(e, "fill", "none");
         const Node* parent = find_parent(s.root(), e);
         // The target is itself a child of this parent, so index 1 lies within the list or at its
         // end. The parent pointer is used again after the removal below, which changes only the
         // parent's list of children.
         if (parent) tx.insertNode(parent->nid, 1, test::fragment("<path d='M0 0'/>"));
         tx.setAttr(e, "fill", "red");
         // Removes the element after its fill was set twice, so undo has to bring the node back
         // before it can take back the attribute changes.
         tx.removeNode(e);
         if (parent) tx.setAttr(parent->nid, "data-x", "1");
       }},
  };
  return all;
}

TEST(EditRoundTrip, EveryEditUndoesToOriginalBytesAndRedoesToEditedBytes) {
  const auto files = corpus();
  // Without this a wrong or empty directory would leave the loops with nothing to do, and the test
  // would pass.
  ASSERT_GE(files.size(), 5u);
  for (const auto& file : files) {
    const std::string original = tavelle::test::read_bytes(file);
    for (const Edit& edit : edits()) {
      // The probe only gives the number of elements. Each case below parses the text again and
      // picks its element by index, so no edit sees what another left behind.
      Scene probe(parse_document(original));
      const std::size_t count = element_ids(probe).size();
      for (std::size_t i = 0; i < count; ++i) {
        Scene s(parse_document(original));
        // The later comparisons mean something only if the unedited scene already writes the
        // file's exact bytes.
        ASSERT_EQ(text_of(s), original) << file;
        const std::uint64_t e = element_ids(s)[i];
        {
          Transaction tx(s, edit.name);
          edit.apply(s, tx, e);
          // The inner block ends the transaction's life before the text is read and undo is
          // called.
          tx.commit();
        }
        const std::string edited = text_of(s);
        SCOPED_TRACE(file.filename().string() + ": " + edit.name + " on element " + std::to_string(i));
        // No undo step means that the edit changed nothing, so the text has to be the original. An
        // attribute edit on an element without attributes ends here.
        if (!s.canUndo()) {
          EXPECT_EQ(edited, original);
          continue;
        }
        s.undo();
        EXPECT_EQ(text_of(s), original);
        s.redo();
        EXPECT_EQ(text_of(s), edited);
        // A second undo shows that redo put back not just the text but also a record that can be
        // undone again.
        s.undo();
        EXPECT_EQ(text_of(s), original);
      }
    }
  }
}

// Many steps in a row: undoing them one by one passes through every earlier
// state, and redoing them through every later one.
TEST(EditRoundTrip, LongHistoryReplaysThroughEveryState) {
  for (const auto& file : corpus()) {
    const std::string original = tavelle::test::read_bytes(file);
    Scene s(parse_document(original));
    // states[k] is the text after k undo steps, with the unedited text at index 0.
    std::vector<std::string> states{text_of(s)};
    std::size_t step = 0;
    // The ids are gathered once, before the first edit, so the loop does not depend on a tree that
    // changes under it.
    for (std::uint64_t e : element_ids(s)) {
      for (const Edit& edit : edits()) {
        if (!find_node(s.root(), e)) break;  // removed by an earlier step
        Transaction tx(s, edit.name);
        edit.apply(s, tx, e);
        tx.commit();
        // Before the commit the cursor is states.size() - 1, so it equals states.size() only if
        // the commit added a step. An edit that records nothing therefore adds no state.
        if (s.undoCursor() == states.size()) states.push_back(text_of(s));
        if (++step % 3 == 0) break;  // vary which edits each element gets
      }
    }
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(s.undoCursor() + 1, states.size());
    for (std::size_t i = states.size() - 1; i > 0; --i) {
      s.undo();
      // Fatal rather than EXPECT, because after one wrong state the comparisons that follow would
      // tell nothing new.
      ASSERT_EQ(text_of(s), states[i - 1]) << "after undo to step " << i - 1;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
      s.redo();
      ASSERT_EQ(text_of(s), states[i]) << "after redo to step " << i;
    }
  }
}

}  // namespace
}  // namespace svgscene
