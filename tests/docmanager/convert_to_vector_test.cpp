// Object > Image Trace... (Convert to Vector): the trace dialog for the
// selected image as the document's auxiliary dialog, and the trace.
#include <gtest/gtest.h>

#include <fstream>

#include "docmanager/bring_in.h"
#include "docmanager/norv_doc_manager.h"
#include "gfx/codec.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/fake_dialog_host.h"
#include "util/base64.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {
namespace {

// A 20 x 10 image, red on the left half, blue on the right.
std::string two_colour_png_uri() {
  // The buffer starts zeroed, so the green byte needs no write and stays 0. Alpha does need one:
  // left at 0, the whole picture would be transparent.
  const int w = 20, h = 10;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Four bytes a pixel, rows without padding. Pixel x = 3, y = 1 starts at (1 * 20 + 3) * 4 =
      // 92.
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  const kb::Result<std::string> png = gfx::EncodePngRGBA(w, h, px.data(), static_cast<std::size_t>(w) * 4);
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a function whose
  // result is void.
  EXPECT_TRUE(png.ok());
  return "data:image/png;base64," + kb::base64_encode(png.value());
}

// Gives each test a document with one small rectangle and the two-colour image, drawn 100 x 50
// from 20 x 10 pixels. The image has the id "img", which is how the tests select it and later see
// whether the trace replaced it.
class ConvertToVectorTest : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    const std::filesystem::path file = tmp / "image.svg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // open() reads the file.
    std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"200\" height=\"200\"><g id=\"L1\"><rect id=\"rect\" width=\"5\" height=\"5\"/>"
                           "<image id=\"img\" x=\"10\" y=\"20\" width=\"100\" height=\"50\" xlink:href=\""
                        << two_colour_png_uri() << "\"/></g></svg>";
    open(file);
  }
  // Stops with the trace button pressed but the queue not yet run, so a caller can look at the
  // state between closing the dialog and the trace. The caller must run the queue itself to get
  // the result.
  void trace() {
    m().perform("x_convert_to_vector");
    queue->runPending();
    ASSERT_FALSE(dialogs->dialogs.empty());
    dialogs->last_form().press("trace");
  }
  bool has_image() { return e().native_model->masterSceneOpaquePtr()->findById("img") != nullptr; }
};

TEST_F(ConvertToVectorTest, TheDialogOpensOnceAndASecondInvocationRaisesIt) {
  select_ids({"img"});
  m().perform("x_convert_to_vector");
  m().perform("x_convert_to_vector");
  // Still one dialog after two commands: the second call found the first dialog open and raised
  // it, which the raise count below confirms.
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Convert to Vector");
  EXPECT_EQ(dialogs->last_form().view, "NorvImageTraceView");
  EXPECT_EQ(dialogs->last_form().string("description"),
            "Traces the selected image and replaces it with editable vector paths.");
  EXPECT_EQ(dialogs->last_window().raises, 1);
  // The dialog's defaults as the tracer takes them.
  const TraceSettings t = trace_settings(dialogs->last_form());
  EXPECT_EQ(t.mode, "color");
  EXPECT_EQ(t.colors, 16);
  EXPECT_EQ(t.engine, "hq");
  EXPECT_EQ(t.cornerThreshold, 60);
  // Cancel closes and runs nothing.
  dialogs->last_form().press("cancel");
  queue->runPending();
  EXPECT_EQ(m().aux_dialog, nullptr);
  EXPECT_TRUE(has_image());
  EXPECT_FALSE(e().native_model->canUndo());
}

TEST_F(ConvertToVectorTest, AnotherOpenAuxDialogIsRaisedInstead) {
  auto other = std::make_shared<NorvDialogForm>();
  other->view = "NorvRoughenDialogView";
  // Takes the single auxiliary slot with an unrelated form, so the trace command finds it
  // occupied.
  ASSERT_TRUE(m().present_aux_dialog(other, "Roughen"));
  m().perform("x_convert_to_vector");
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Roughen");
  EXPECT_EQ(dialogs->last_window().raises, 1);
}

TEST_F(ConvertToVectorTest, AnEmptySelectionClosesTheDialogAndCommitsNothing) {
  m().perform("x_convert_to_vector");
  // Nothing was selected after opening the file; the test rests on this, since a selected image
  // would really be traced.
  ASSERT_TRUE(e().native_model->masterSelectionNids().empty());
  // The counter is compared again before the queue runs, which shows that the close happens within
  // the button press and not in the queued trace.
  const std::int64_t endsBefore = m().aux_dialog_ends;
  dialogs->last_form().press("trace");
  EXPECT_EQ(m().aux_dialog_ends, endsBefore + 1) << "closed before the trace runs";
  queue->runPending();
  EXPECT_TRUE(has_image());
  EXPECT_FALSE(e().native_model->canUndo());
}

TEST_F(ConvertToVectorTest, ATraceIsOneCommitWithTheNewIdsThenTheImageListRefresh) {
  select_ids({"img"});
  std::vector<std::string> order;
  kb::Subscription links = m().svg_links_vm.links.subscribe([&](const std::vector<engine::NorvLinkItem>& items) {
    order.push_back("links " + std::to_string(items.size()));
  });
  // Drops what was recorded up to here, so that the entries checked below come from the trace
  // alone.
  order.clear();
  trace();
  EXPECT_EQ(m().aux_dialog, nullptr) << "the dialog is already closed";
  queue->runPending();
  EXPECT_FALSE(has_image());
  ASSERT_TRUE(e().native_model->canUndo());
  EXPECT_EQ(e().native_model->undoLabel(), "Convert to Vector");
  const engine::Keys sel = e().native_model->masterSelectionNids();
  ASSERT_EQ(sel.size(), 1u) << "the new group is selected";
  // The links list was refreshed after the commit and holds no image now.
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), "links 0");
  // One undo step brings the image back.
  e().native_model->undo();
  // A single undo is enough only if removing the image and adding the paths were committed
  // together.
  EXPECT_TRUE(has_image());
}

}  // namespace
}  // namespace docmanager
