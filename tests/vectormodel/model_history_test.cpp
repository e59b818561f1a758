// Undo, redo and dirty state of the master model, and the rule that an open
// preview is rolled back before anything else touches the history.
#include <gtest/gtest.h>

#include "scene/core/transaction.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::ModelFrame;
using svgscene::Node;

// Takes one loaded drawing through edits, undo, redo, saving marks and resets, and checks the
// rect's attributes, the labels, the cursor and the dirty flag after each step. Committed edits
// come from the fixture's edit helper; previews sit in a transaction that the model keeps open
// between calls. The fixture reloads the drawing for each test, so a blue fill means the loaded
// state, red a committed edit and green a preview that has not been committed.
constexpr const char* kModelHistoryDoc =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\"><title>L</title>"
    "<rect id=\"r\" fill=\"blue\" width=\"10\" height=\"10\"/></g></svg>";

struct HistoryFixture : ::testing::Test {
  NorvSkiaModel m;
  void SetUp() override { ASSERT_TRUE(m.loadMasterSVG(kModelHistoryDoc)); }
  svgscene::Scene& scene() { return *m.masterSceneOpaquePtr(); }
  // Searches by element name on each call, so no test holds a node pointer across an undo or redo.
  // The result is 0 if the tree has no rect, and fill() needs it to exist because it dereferences
  // the lookup.
  std::uint64_t rect() {
    std::uint64_t nid = 0;
    svgscene::walk_preorder(scene().root(), [&](const Node& n, std::size_t) {
      if (n.is_element() && n.name == "rect") nid = n.nid;
      return nid == 0;
    });
    return nid;
  }
  std::string fill() { return svgscene::get_attr(*scene().findNode(rect()), "fill"); }
  // One committed edit of one attribute, the way the attribute setters make it.
  void edit(std::string_view attr, std::string_view value) {
    // The scene is taken from beginEdit, not from scene(), because this path has to close an open
    // preview before the new transaction starts.
    svgscene::Scene* s = ModelFrame::beginEdit(m);
    // A failed ASSERT returns from this helper, not from the test that called it.
    ASSERT_NE(s, nullptr);
    svgscene::Transaction tx(*s, norvUndoLabelForAttr(attr));
    tx.setAttr(rect(), attr, value);
    tx.commit();
  }
  void preview_fill(std::string_view value) {
    // The transaction belongs to the model and is left uncommitted: the tree shows the new fill,
    // but the history has no step for it.
    svgscene::Transaction* tx = ModelFrame::beginPreview(m, "paint-preview");
    ASSERT_NE(tx, nullptr);
    tx->setAttr(rect(), "fill", value);
  }
};

TEST_F(HistoryFixture, FreshDocumentIsNeutral) {
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.canRedo());
  EXPECT_EQ(m.undoLabel(), "");
  EXPECT_EQ(m.redoLabel(), "");
  EXPECT_EQ(m.undoCursor(), 0);
  EXPECT_FALSE(m.isDirty());
  EXPECT_FALSE(m.undo());
  EXPECT_FALSE(m.redo());
}

TEST_F(HistoryFixture, EditUndoRedoMoveLabelsAndDirtyState) {
  edit("fill", "red");
  EXPECT_EQ(m.undoLabel(), "Fill Color");
  EXPECT_TRUE(m.isDirty());
  EXPECT_EQ(m.undoCursor(), 1);
  // Undo moves the cursor from 1 to 0 and the label from the undo side to the redo side. Cursor 0
  // is the loaded state, so the model is clean again.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(fill(), "blue");
  EXPECT_EQ(m.redoLabel(), "Fill Color");
  EXPECT_EQ(m.undoLabel(), "");
  EXPECT_FALSE(m.isDirty());
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(fill(), "red");
  EXPECT_TRUE(m.isDirty());
  EXPECT_FALSE(m.redo());
}

TEST_F(HistoryFixture, SavedStateBecomesUnreachableAfterBranching) {
  edit("fill", "red");
  edit("stroke", "black");
  m.markClean();
  EXPECT_FALSE(m.isDirty());
  ASSERT_TRUE(m.undo());
  ASSERT_TRUE(m.undo());
  EXPECT_TRUE(m.isDirty());
  // The clean mark sits at cursor 2 and the two undos led to 0. This edit drops both redo steps
  // and becomes step 1, so no undo or redo can reach the saved state again.
  edit("opacity", "0.5");
  EXPECT_TRUE(m.isDirty());
  EXPECT_FALSE(m.canRedo());
  ASSERT_TRUE(m.undo());
  EXPECT_TRUE(m.isDirty());  // cursor 0 is not the saved state either
  ASSERT_TRUE(m.redo());
  m.markClean();
  EXPECT_FALSE(m.isDirty());
}

TEST_F(HistoryFixture, ResetUndoKeepsContentButForgetsHistory) {
  edit("fill", "red");
  // Selects the rect first, so that the empty selection below shows the reset cleared it.
  scene().selection_ = {rect()};
  m.resetUndo();
  EXPECT_EQ(fill(), "red");
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.isDirty());
  EXPECT_TRUE(scene().selection_.empty());
}

TEST_F(HistoryFixture, InvalidUtf8LabelIsReportedEmpty) {
  {
    // The byte 0xff never occurs in valid UTF-8. The step itself stays usable, so an empty label
    // does not mean there is nothing to undo; canUndo tells that.
    svgscene::Transaction tx(scene(), "Bad \xff label");
    tx.setAttr(rect(), "fill", "red");
    tx.commit();
  }
  EXPECT_TRUE(m.canUndo());
  EXPECT_EQ(m.undoLabel(), "");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.redoLabel(), "");
}

TEST(ModelHistory, NoMasterGivesNeutralValuesAndSettersDoNothing) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.undo());
  EXPECT_FALSE(m.redo());
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.canRedo());
  EXPECT_EQ(m.undoLabel(), "");
  EXPECT_EQ(m.redoLabel(), "");
  EXPECT_EQ(m.undoCursor(), 0);
  EXPECT_FALSE(m.isDirty());
  m.markClean();
  m.resetUndo();
  EXPECT_FALSE(m.hasMaster());
}

// ---------------------------------------------------------------------------
// An open preview never mixes with committed history
// ---------------------------------------------------------------------------

TEST_F(HistoryFixture, UndoRollsTheOpenPreviewBackThenStepsBack) {
  edit("fill", "red");
  preview_fill("green");
  ASSERT_EQ(fill(), "green");
  ASSERT_TRUE(m.undo());
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  // One call passes two states: green is rolled back to red, then the red step is undone to blue.
  EXPECT_EQ(fill(), "blue");
  EXPECT_FALSE(m.isDirty());
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(fill(), "red");
}

TEST_F(HistoryFixture, RedoRollsTheOpenPreviewBack) {
  edit("fill", "red");
  ASSERT_TRUE(m.undo());
  // Opening a preview must keep the redo step, whereas a committed edit at this point would drop
  // it.
  preview_fill("green");
  ASSERT_TRUE(m.redo());
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(fill(), "red");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(fill(), "blue");
}

TEST_F(HistoryFixture, UndoAtTheStartStillEndsThePreview) {
  preview_fill("green");
  // False means that no step was undone; the preview is rolled back all the same.
  EXPECT_FALSE(m.undo());
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(fill(), "blue");
}

TEST_F(HistoryFixture, AnotherEditRollsThePreviewBackFirst) {
  preview_fill("green");
  edit("stroke", "black");
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(fill(), "blue");
  // The rolled-back preview adds no step, so the stroke edit is number 1.
  EXPECT_EQ(m.undoCursor(), 1);
  EXPECT_EQ(m.undoLabel(), "Stroke Color");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(fill(), "blue");
  EXPECT_EQ(svgscene::get_attr(*scene().findNode(rect()), "stroke"), "");
}

TEST_F(HistoryFixture, ResetUndoEndsThePreview) {
  preview_fill("green");
  m.resetUndo();
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(fill(), "blue");
}

TEST_F(HistoryFixture, CommittedPreviewIsOneStepWithTheFinalLabel) {
  preview_fill("green");
  EXPECT_FALSE(m.canUndo());
  // The label given here replaces "paint-preview" as the name of the step. Committing empties the
  // slot, which is why a second commit returns false.
  EXPECT_TRUE(ModelFrame::commitPreview(m, "Fill Color"));
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(m.undoLabel(), "Fill Color");
  EXPECT_EQ(m.undoCursor(), 1);
  EXPECT_FALSE(ModelFrame::commitPreview(m, "Again"));
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(fill(), "blue");
}

TEST_F(HistoryFixture, BeginningAPreviewRollsBackTheOneBefore) {
  preview_fill("green");
  svgscene::Transaction* tx = ModelFrame::beginPreview(m, "gradient-preview");
  ASSERT_NE(tx, nullptr);
  // Blue before the new preview has written anything: the rollback happens inside beginPreview.
  EXPECT_EQ(fill(), "blue");
  tx->setAttr(rect(), "stroke", "red");
  ModelFrame::endPreview(m);
  EXPECT_EQ(svgscene::get_attr(*scene().findNode(rect()), "stroke"), "");
  EXPECT_FALSE(m.canUndo());
}

}  // namespace
}  // namespace vectormodel
