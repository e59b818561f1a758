/*
 * Checks the toolbox model, which reaches the document through a callback and offers its tools,
 * their dialogs and the fill and stroke paint. Tests with a document build on DocRig, load a
 * drawing, press a dialog's OK and run the queue before looking at the result. A callback that
 * returns null stands for having no document: reads then give fallback values and actions do
 * nothing.
 */
#include <gtest/gtest.h>

#include "docmanager/dialog_models.h"
#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "tests/docmanager/doc_rig.h"
#include "ui/palettes/toolbox_model.h"
#include "ui/palettes/fallback_models.h"
#include "vectormodel/norv_skia_model.h"

namespace {

using docmanager::DocRig;

struct ToolboxTest : DocRig {
  // The rig has to be set up first, since opening the drawing needs what it prepares.
  void SetUp() override {
    DocRig::SetUp();
    open(tavelle::test::data_path("docmanager/two-layers.svg"));
  }
  docmanager::NorvDialogForm& form() { return dialogs->last_form(); }
  std::int64_t steps() { return e().native_model->undoCursor(); }
  // The callback asks for the document's model when it is called, so the toolbox model can be
  // built before SetUp has opened anything.
  ui::NorvToolboxModel model{[this] { return &m(); }};
};

TEST(ToolboxModel, TheVectorToolsInTheToolsMenusOrder) {
  const auto& items = ui::NorvToolboxModel::items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().tool, "select");
  EXPECT_EQ(items.front().key, 'v');
  bool rect = false;
  for (const ui::NorvToolboxItem& i : items) {
    // rfind gives 0 when the name starts with lv, so any other result means it does not.
    EXPECT_NE(i.tool.rfind("lv", 0), 0u) << "no raster tool: " << i.tool;
    rect = rect || (i.tool == "rect" && i.title == "Rect");
  }
  EXPECT_TRUE(rect);
  ui::NorvToolboxModel none{[] { return nullptr; }};
  EXPECT_FALSE(none.enabled());
  // Without a document: the shared fallback, a photo document's state with
  // the marquee current, which marks no vector tool; choosing changes nothing.
  EXPECT_EQ(&none.toolModel(), &ui::fallbackToolModel());
  EXPECT_TRUE(none.toolModel().svg_is_photo.get());
  EXPECT_EQ(none.currentTool(), "marqueerect");
  none.choose("rect");
  EXPECT_EQ(ui::fallbackToolModel().svg_current_tool.get(), "marqueerect");
  EXPECT_FALSE(none.openToolDialog("rect"));
}

TEST_F(ToolboxTest, AClickChoosesTheToolAndADoubleClickOpensItsDialog) {
  model.choose("star");
  EXPECT_EQ(model.currentTool(), "star");
  EXPECT_EQ(m().current_tool, "star");
  EXPECT_FALSE(model.openToolDialog("select")) << "the selection tool has no dialog";
  EXPECT_TRUE(dialogs->dialogs.empty());

  // A shape tool: the size dialog, whose OK makes the shape at the centre of
  // the page in one step.
  struct Case {
    const char* tool;
    const char* title;
  };
  for (const Case& c : {Case{"rect", "Rectangle"}, Case{"roundedrect", "Rounded Rectangle"},
                        Case{"ellipse", "Ellipse"}, Case{"polygon", "Polygon"}, Case{"star", "Star"}}) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(model.openToolDialog(c.tool));
    EXPECT_EQ(dialogs->last_title(), c.title);
    // Read while the dialog is open and compared after OK, so opening and confirming together may
    // add one undo step and no more. The change is applied from the queue, so the cursor is read
    // after running it.
    const std::int64_t before = steps();
    form().press("ok");
    queue->runPending();
    EXPECT_EQ(m().aux_dialog, nullptr);
    EXPECT_EQ(steps(), before + 1);
  }

  // The rectangle sits centred on the page.
  const auto [pw, ph] = m().svg_bottom_panel_sui_vm.svg_canvas_size.get();
  ASSERT_TRUE(model.openToolDialog("rect"));
  form().edit("w", 100);
  form().edit("h", 50);
  form().press("ok");
  queue->runPending();
  const svgscene::Scene& scene = *e().native_model->masterSceneOpaquePtr();
  const svgscene::Node* made = nullptr;
  // A newly made shape becomes the selection, which is how the test finds it without knowing its
  // id.
  for (std::uint64_t id : scene.selection_) made = svgscene::find_node(scene.root(), id);
  ASSERT_NE(made, nullptr);
  // Centring puts the left edge half the shape's width before the middle: on a page 400 wide, x is
  // 200 - 50 = 150. The -1 is returned if the attribute holds no number.
  EXPECT_DOUBLE_EQ(svgscene::leading_decimal(svgscene::get_attr(*made, "x").str(), -1), pw / 2 - 50);
  EXPECT_DOUBLE_EQ(svgscene::leading_decimal(svgscene::get_attr(*made, "y").str(), -1), ph / 2 - 25);

  // A transform tool: the Transform dialog.
  ASSERT_TRUE(model.openToolDialog("xrotate"));
  EXPECT_EQ(dialogs->last_title(), "Transform");
}

}  // namespace

namespace {

// The fill and stroke proxies show the selection's paint and open the
// colour window on it; without a document they show nothing and do nothing.
TEST_F(ToolboxTest, PaintProxiesShowTheSelectionsPaintAndOpenTheColourWindow) {
  struct Panel final : docmanager::ColorPanel {
    void close() override {}
  };
  // Records the title and starting colour of each window asked for, and opens nothing.
  struct Host final : docmanager::ColorPanelHost {
    std::shared_ptr<docmanager::ColorPanel> present(const std::string& title, const std::string& seed,
                                                    docmanager::ColorPanelCallbacks) override {
      opened.push_back(title + " " + seed);
      return std::make_shared<Panel>();
    }
    std::vector<std::string> opened;
  };
  auto host = std::make_shared<Host>();
  // Must be in place before pickPaint, which asks the document's host for the window.
  m().color_panel_host = host;
  m().svg_info_panel_sui_vm.fillHex.set("#3366cc");
  m().svg_info_panel_sui_vm.strokeHex.set("#000000");
  EXPECT_EQ(model.paint(false), "#3366cc");
  EXPECT_EQ(model.paint(true), "#000000");
  model.pickPaint(false);
  model.pickPaint(true);
  queue->runPending();
  // paint() returns the colour as stored, in lower case, while the window is given it in upper
  // case.
  EXPECT_EQ(host->opened, (std::vector<std::string>{"Fill Color #3366CC", "Stroke Color #000000"}));

  ui::NorvToolboxModel none{[] { return nullptr; }};
  EXPECT_EQ(none.paint(false), "");
  none.pickPaint(false);
  // Still the two windows from before, so the call without a document opened none.
  EXPECT_EQ(host->opened.size(), 2u);
}

}  // namespace
