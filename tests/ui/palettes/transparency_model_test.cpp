/*
 * Checks that dragging the opacity is one undoable change, made when the drag ends, while setting
 * the value directly applies at once. The undo name is the probe: it stays the same until
 * something is applied, and returns to its old value after one undo.
 */
#include <gtest/gtest.h>

#include "tests/docmanager/doc_rig.h"
#include "ui/palettes/transparency_model.h"
#include "util/file_io.h"

namespace {

using docmanager::DocRig;

struct TransparencyTest : DocRig {
  std::string undoName() {
    std::string undo;
    // The name arrives through a callback that writes to a local variable, so the queue has to run
    // before this function returns.
    e().js_get_undo_names_a([&](std::string u, std::string) { undo = u; });
    queue->runPending();
    return undo;
  }
  ui::NorvTransparencyModel model{[this] { return &m(); }};
};

TEST_F(TransparencyTest, ADragIsOneUndoStepAndTheFieldSetsAtOnce) {
  const auto file = tmp / "t.svg";
  ASSERT_TRUE(kb::write_file_atomic(file,
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
                             "<g class=\"layer\"><title>Layer 1</title>"
                             "<rect id=\"r\" x=\"10\" y=\"10\" width=\"50\" height=\"50\"/></g></svg>")
                  .ok());
  open(file);
  select_ids({"r"});
  const std::string before = undoName();
  model.beginDrag();
  EXPECT_TRUE(model.dragging());
  // Three values in one drag, so that a step for each of them would show up below.
  for (double v : {90.0, 70.0, 40.0}) model.drag(v);
  // Nothing is applied while the drag runs.
  EXPECT_EQ(undoName(), before);
  model.endDrag();
  queue->runPending();
  const std::string after = undoName();
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("Opacity"), std::string::npos) << after;
  e().js_undo();
  queue->runPending();
  EXPECT_EQ(undoName(), before);  // one step

  model.setOpacity(-5);  // clamped to 0, applied at once
  queue->runPending();
  EXPECT_NE(undoName(), before);
}

TEST(TransparencyModel, WithoutADocumentNothingHappens) {
  ui::NorvTransparencyModel model{[] { return nullptr; }};
  EXPECT_FALSE(model.enabled());
  EXPECT_EQ(model.opacity(), 100.0);
  model.beginDrag();
  // A drag cannot begin without a document, so the calls that follow must be harmless.
  EXPECT_FALSE(model.dragging());
  model.drag(40);
  model.endDrag();
  model.setOpacity(10);
}

}  // namespace
