/*
 * Exercises a document manager's auxiliary dialog from opening to closing, including what happens
 * when the document goes away first. The fixture opens a two-layer document and builds small forms
 * whose Cancel button calls a forwarder made from the manager's weak cell. A fake host records the
 * windows and dialogs, so tests can press buttons, click close boxes and send late requests, then
 * drain the queue to let pending work run. The last test covers the form alone, with its clamping
 * and edit reports.
 */
#include <gtest/gtest.h>

#include "docmanager/norv_doc_manager.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/fake_dialog_host.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {
namespace {

const std::filesystem::path kAuxFixture = tavelle::test::data_path("docmanager/two-layers.svg");

class AuxDialogTest : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    open(kAuxFixture);
  }
  std::shared_ptr<NorvDialogForm> form(const std::string& view) {
    auto f = std::make_shared<NorvDialogForm>();
    f->view = view;
    f->button("cancel", "Cancel", NorvFormButton::Role::reject);
    // Built from a weak cell, so the form does not keep the manager alive, and a press after the
    // manager has gone does nothing.
    auto cancel = NorvDocManager::closeAuxDialogForwarder(m().weak_cell());
    f->on_button = [cancel](NorvDialogForm&, const std::string& b) {
      if (b == "cancel") cancel();
    };
    return f;
  }
  // Starts a rotate preview of the rectangle and lets it draw.
  void start_preview() {
    select_ids({"rect"});
    m().transform_preview_task({"rotate", 100, 100, 30, "horizontal"}, -1);
    queue->runPending();
  }
  // The id must exist in the document, as the node is used unchecked. A node without a transform
  // attribute gives "".
  std::string rect_transform() {
    const svgscene::Node* n = e().native_model->masterSceneOpaquePtr()->findById("rect");
    for (const auto& a : n->attrs)
      if (a.name == "transform") return a.value.str();
    return "";
  }
};

TEST_F(AuxDialogTest, EveryWayOfClosingEndsThePreviewOnce) {
  enum class Way { cancel, escape, close_box };
  for (Way way : {Way::cancel, Way::escape, Way::close_box}) {
    SCOPED_TRACE(static_cast<int>(way));
    // The counter lives on the manager and keeps growing over the three rounds, so each round
    // compares with its own starting value.
    const std::int64_t endsBefore = m().aux_dialog_ends;
    int completions = 0;
    ASSERT_TRUE(m().present_aux_dialog(form("NorvMoveDialogView"), "Move", [&] { ++completions; }));
    ASSERT_NE(m().aux_dialog, nullptr);
    start_preview();
    // Hooked up after the preview has drawn, so only the repaint caused by closing is counted.
    int repaints = 0;
    e().onTransformPreviewRepaint = [&] { ++repaints; };
    FakeDialogWindow& w = dialogs->last_window();
    switch (way) {
      case Way::cancel: dialogs->last_form().press("cancel"); break;
      case Way::escape: w.press_escape(); break;
      case Way::close_box: w.click_close_box(); break;
    }
    // A late close request after the window went.
    NorvDocManager::close_aux_dialog(m().weak_cell());
    // The host's list still holds the closed dialog, so its cancel handler can be fired again. The
    // counts below must stay at one in spite of both late calls.
    dialogs->dialogs.back()->onCancel();
    queue->runPending();
    EXPECT_EQ(m().aux_dialog_ends, endsBefore + 1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m().aux_dialog, nullptr);
    EXPECT_TRUE(dialogs->dialogs.back()->didClose);
    EXPECT_EQ(repaints, 1);  // the preview was cleared and redrawn once
    // The callback refers to this round's local counter, so it is removed before that goes out of
    // scope.
    e().onTransformPreviewRepaint = nullptr;
  }
  // No preview left: the document was never changed.
  EXPECT_EQ(rect_transform(), "");
  EXPECT_FALSE(e().native_model->canUndo());
}

TEST_F(AuxDialogTest, SecondDialogCommandRaisesTheOpenOne) {
  ASSERT_TRUE(m().present_aux_dialog(form("NorvTransformEachDialogView"), "Transform Each"));
  // The second request returns false and its form is dropped: there is still one window, raised
  // once, with the first title.
  EXPECT_FALSE(m().present_aux_dialog(form("NorvMoveDialogView"), "Move"));
  EXPECT_EQ(dialogs->windows.size(), 1u);
  EXPECT_EQ(dialogs->last_window().raises, 1);
  EXPECT_EQ(dialogs->last_title(), "Transform Each");
  dialogs->last_window().click_close_box();
  // Once it closed, Move opens normally.
  EXPECT_TRUE(m().present_aux_dialog(form("NorvMoveDialogView"), "Move"));
  EXPECT_EQ(dialogs->windows.size(), 2u);
  EXPECT_EQ(dialogs->last_title(), "Move");
}

TEST_F(AuxDialogTest, DialogOutlivingItsManagerDoesNothing) {
  int completions = 0;
  ASSERT_TRUE(m().present_aux_dialog(form("NorvMoveDialogView"), "Move", [&] { ++completions; }));
  // Holding the dialog here keeps it alive past its manager, so its state can still be checked.
  std::shared_ptr<NorvFloatingDialog> dialog = dialogs->dialogs.back();
  auto cancel = NorvDocManager::closeAuxDialogForwarder(m().weak_cell());
  // The document goes; its manager closes the dialog on the way out and the
  // on-close work finds nobody.
  view->setPlatform(nullptr);
  view.reset();
  doc.reset();
  EXPECT_TRUE(dialog->didClose);
  // Closing normally runs the completion once; here it must not run, neither now nor after the
  // late cancel.
  EXPECT_EQ(completions, 0);
  cancel();  // a late Cancel from the window
  queue->runPending();
  EXPECT_EQ(completions, 0);
}

TEST_F(AuxDialogTest, HeadlessDocumentOpensNoDialog) {
  // Without a host there is nowhere to show a window, so the request is refused and no dialog is
  // recorded.
  m().dialog_host = nullptr;
  EXPECT_FALSE(m().present_aux_dialog(form("NorvMoveDialogView"), "Move"));
  EXPECT_EQ(m().aux_dialog, nullptr);
}

TEST(NorvDialogFormTest, EditsClampAndReportModelSetsDoNot) {
  NorvDialogForm f;
  NorvFormField& n = f.number("w", "Width:", 10);
  n.minimum = 0;
  n.maximum = 100;
  f.integer("sides", "Sides:", 6).minimum = 3;
  std::vector<std::string> edits;
  f.on_edit = [&](NorvDialogForm&, const std::string& k) { edits.push_back(k); };
  // Edits are corrected, then reported: 250 is cut to the maximum 100, NaN leaves 100 in place but
  // still counts as an edit, 2.4 ends at the minimum 3, and 7.6 rounds to 8. That makes two
  // reports for each field.
  f.edit("w", 250);
  EXPECT_EQ(f.value("w"), 100);
  f.edit("w", std::nan(""));
  EXPECT_EQ(f.value("w"), 100);
  f.edit("sides", 2.4);
  EXPECT_EQ(f.value("sides"), 3);
  f.edit("sides", 7.6);
  EXPECT_EQ(f.value("sides"), 8);
  // set() stores the value without a report, and an edit of an unknown key is ignored, so neither
  // shows up in the list. Reading an unknown key gives 0.
  f.set("w", 5);
  f.edit("nothing", 1);
  EXPECT_EQ(edits, (std::vector<std::string>{"w", "w", "sides", "sides"}));
  EXPECT_EQ(f.value("w"), 5);
  EXPECT_EQ(f.value("nothing"), 0);
}

}  // namespace
}  // namespace docmanager
