// The floating colour window: its contract with the opener (live changes
// preview, OK commits once, every other way out rolls back and reports
// "not committed" once), the fill/stroke proxy and the Drop Shadow colour.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docmanager/color_window.h"
#include "engine/svg_info_panel_protocol.h"
#include "tests/docmanager/doc_rig.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {
namespace {

// A picker that the test drives: it remembers what it was opened with and
// reports the close once, as a window does.
class FakeColorPanel final : public ColorPanel {
 public:
  FakeColorPanel(std::string t, std::string s, ColorPanelCallbacks c)
      : title(std::move(t)), seed(std::move(s)), cb(std::move(c)) {}
  void close() override { finish(); }
  void drag(const std::string& hex) { cb.on_change(hex); }
  void ok(const std::string& hex) {
    cb.on_ok(hex, std::nullopt);
    finish();
  }
  void cancel() {
    cb.on_cancel();
    finish();
  }
  void finish() {
    if (closed) return;
    closed = true;
    cb.on_will_close();
  }
  std::string title, seed;
  ColorPanelCallbacks cb;
  bool closed = false;
};

class FakeColorPanelHost final : public ColorPanelHost {
 public:
  std::shared_ptr<ColorPanel> present(const std::string& title, const std::string& seed,
                                      ColorPanelCallbacks callbacks) override {
    panels.push_back(std::make_shared<FakeColorPanel>(title, seed, std::move(callbacks)));
    return panels.back();
  }
  FakeColorPanel& last() { return *panels.back(); }
  std::vector<std::shared_ptr<FakeColorPanel>> panels;
};

class ColorWindowTest : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    open(tavelle::test::data_path("docmanager/two-layers.svg"));
    m().color_panel_host = panels;
  }
  std::string attr(const char* id, const char* name) {
    const svgscene::Node* n = e().native_model->masterSceneOpaquePtr()->findById(id);
    return n ? svgscene::get_attr(*n, name).str() : "?";
  }
  std::int64_t steps() { return e().native_model->undoCursor(); }
  // Opens a window whose opener records every apply and finish.
  void open_recording(const std::optional<std::string>& seed) {
    m().showColorPicker(
        seed, "Test Color", std::nullopt, [this](bool c) { finishes.push_back(c); },
        [this](const KBColorRGBA& c) { applied.push_back(color_to_hex(c) + (e().paintPreviewActive ? "~" : "")); });
  }
  std::shared_ptr<FakeColorPanelHost> panels = std::make_shared<FakeColorPanelHost>();
  std::vector<std::string> applied;
  std::vector<bool> finishes;
};

TEST(ColorWindowText, ParsesAndWritesColours) {
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {{"#ff8000", "#FF8000"}, {" f80 ", "#FF8800"}, {"FF800080", "#FF8000"}, {"none", "#000000"},
               {"", "#000000"},        {"#ff80", "#000000"},  {"#gg0000", "#000000"}};
  for (const auto& c : cases) EXPECT_EQ(color_to_hex(parse_hex_color(c.text)), c.hex) << c.text;
}

TEST_F(ColorWindowTest, SeedsLiveChangesOkAndOneFinish) {
  for (const std::optional<std::string>& seed : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                 std::optional<std::string>{"none"}}) {
    open_recording(seed);
    EXPECT_EQ(panels->last().seed, "#000000");
    EXPECT_EQ(panels->last().title, "Test Color");
  }
  // Each new window finished the one before as not committed.
  EXPECT_EQ(finishes, (std::vector<bool>{false, false}));
  finishes.clear();

  open_recording("#3366cc");
  EXPECT_EQ(finishes, (std::vector<bool>{false}));
  finishes.clear();
  EXPECT_EQ(panels->last().seed, "#3366CC");
  panels->last().drag("#112233");
  panels->last().drag("#445566");
  EXPECT_TRUE(e().paintPreviewActive);
  panels->last().ok("#778899");
  // The last apply comes with the flag clear; the close after OK does not
  // report again.
  EXPECT_EQ(applied, (std::vector<std::string>{"#112233~", "#445566~", "#778899"}));
  EXPECT_EQ(finishes, (std::vector<bool>{true}));
  EXPECT_FALSE(e().paintPreviewActive);
  EXPECT_EQ(m().color_window, nullptr);
}

TEST_F(ColorWindowTest, CancelAndCloseRollBackWithoutApplying) {
  for (int way = 0; way < 3; ++way) {
    applied.clear();
    finishes.clear();
    open_recording("#ffffff");
    panels->last().drag("#ff0000");
    if (way == 0) panels->last().cancel();
    if (way == 1) panels->last().close();  // the close box
    if (way == 2) m().close_dialogs();     // the document window closes
    EXPECT_EQ(applied, (std::vector<std::string>{"#FF0000~"})) << way;
    EXPECT_EQ(finishes, (std::vector<bool>{false})) << way;
    EXPECT_FALSE(e().paintPreviewActive) << way;
    // The close box leaves the closed window held until the next one.
    if (way != 1) {
      EXPECT_EQ(m().color_window, nullptr) << way;
    }
  }
}

TEST_F(ColorWindowTest, FillProxyPreviewsLiveAndCommitsOneStep) {
  select_ids({"rect"});
  const std::int64_t before = steps();
  e().panelProtocol()->show_color_picker("#3366cc", false);
  queue->runPending();
  ASSERT_EQ(panels->panels.size(), 1u);
  EXPECT_EQ(panels->last().title, "Fill Color");
  EXPECT_EQ(panels->last().seed, "#3366CC");
  panels->last().drag("#ff0000");
  queue->runPending();
  EXPECT_EQ(steps(), before) << "a live change makes no step";
  panels->last().ok("#00ff00");
  queue->runPending();
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(attr("rect", "fill"), "#00FF00");

  // Cancel leaves the document as it was.
  e().panelProtocol()->show_color_picker("#000000", true);
  queue->runPending();
  EXPECT_EQ(panels->last().title, "Stroke Color");
  panels->last().drag("#ff00ff");
  queue->runPending();
  panels->last().cancel();
  queue->runPending();
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(attr("rect", "stroke"), "#000000") << "the preview is rolled back";
}

TEST_F(ColorWindowTest, DropShadowColourFollowsTheWindowAndComesBackOnCancel) {
  m().perform(NorvCommand("x_filter_drop_shadow"));
  queue->runPending();
  NorvDialogForm& form = dialogs->last_form();
  form.press("pickColor");
  ASSERT_EQ(panels->panels.size(), 1u);
  EXPECT_EQ(panels->last().title, "Shadow Color");
  EXPECT_EQ(panels->last().seed, "#000000");
  panels->last().drag("#336699");
  EXPECT_EQ(form.string("color"), "#336699");
  panels->last().cancel();
  EXPECT_EQ(form.string("color"), "#000000");
  form.press("pickColor");
  panels->last().ok("#aa0000");
  EXPECT_EQ(form.string("color"), "#AA0000");
}

}  // namespace
}  // namespace docmanager
