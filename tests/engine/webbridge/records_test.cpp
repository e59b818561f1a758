// The bridge's records (strict JSON both ways), the context-panel menu and
// the rulers overlay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/bridge_records.h"
#include "engine/webbridge/native_rulers.h"

namespace engine::test {

// Absent and null members both decode as unset, but a member that is present must be complete: an
// empty stroke object fails. Unknown keys are ignored at the top level and in nested records, so
// newer senders do not break decoding.
TEST(PaintBoxRecords, StrictDecoding) {
  auto empty = NorvPaintBoxModel::from_json_string("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(to_json_value(*empty).dump(), "{}");
  EXPECT_TRUE(NorvPaintBoxModel::from_json_string(R"({"fill":null})").ok());
  EXPECT_FALSE(NorvPaintBoxModel::from_json_string(R"({"stroke":{}})").ok());
  EXPECT_FALSE(NorvPaintBoxModel::from_json_string("not json").ok());
  auto full = NorvPaintBoxModel::from_json_string(
      R"({"fill":{"type":"solid","paint":{"alpha":100,"solidColor":"#fff"},"rect":{"x":"1"}},"extra":1})");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->fill->paint->alpha, 100);
  EXPECT_FALSE(full->stroke);
  // A bad value deep in a nested record fails the whole decode. For alpha the string "1" and the
  // fraction 1.5 are refused, while 2.0 passes because it is a whole number.
  const struct {
    const char* json;
    bool ok;
  } cases[] = {{R"({"fill":{"type":"x","paint":{"alpha":"1"}}})", false},
               {R"({"fill":{"type":"x","paint":{"alpha":1.5}}})", false},
               {R"({"fill":{"type":"x","paint":{"alpha":2.0}}})", true},
               {R"({"fill":{"type":"x","paint":{}}})", true},
               {R"({"fill":{"type":"x","grad":{"a":1}}})", false},
               {R"({"fill":{"type":7}})", false},
               {R"({"canvas":{"type":"x","unknown":[1]}})", true}};
  for (const auto& c : cases) EXPECT_EQ(NorvPaintBoxModel::from_json_string(c.json).ok(), c.ok) << c.json;
  // Reading needs more than the type, yet writing a default record emits both keys with empty
  // strings.
  EXPECT_FALSE(read_assign(nlohmann::json::parse(R"({"type":"fill"})")).ok());
  EXPECT_EQ(to_json_value(SVGSinglePaintBoxAssignModel{}).dump(), R"({"type":"","newColor":""})");
  const std::string text = jsonText(to_json_value(*full));
  EXPECT_NE(text.find('\n'), std::string::npos);
}

// The menu key must hold an array, and its entries may not be plain strings. An empty array is
// enough, and the numeric options then start at 0.
TEST(MenuRecords, FromDictAndShortcutLabels) {
  EXPECT_FALSE(NorvMenuModel::from_dict(nlohmann::json::object()));
  EXPECT_FALSE(NorvMenuModel::from_dict({{"menu", "x"}}));
  EXPECT_FALSE(NorvMenuModel::from_dict({{"menu", {"a", "b"}}}));
  auto m = NorvMenuModel::from_dict({{"menu", nlohmann::json::array()}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rulers, 0);
  // A wireframe of the wrong type becomes 0 instead of failing the menu. The list keeps all three
  // entries in order, while the dictionary is keyed by id: the later "tool_cut" replaces the
  // earlier one, and a missing id is filed under the empty string.
  auto two = NorvMenuModel::from_dict(nlohmann::json::parse(
      R"({"wireframe":"1","menu":[{"id":"tool_cut","text":"Cut ⌘X"},{"id":"tool_cut","text":"Again","disabled":1},{"text":"No id"}]})"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->wireframe, 0);
  EXPECT_EQ(two->menu_items.size(), 3u);
  EXPECT_EQ(two->menu_items_dict.at("tool_cut")->text, "Again");
  EXPECT_EQ(two->menu_items_dict.at("tool_cut"), two->menu_items[1]);  // shared, not copied
  EXPECT_EQ(two->menu_items_dict.at("")->text, "No id");
  // The label is cut where the shortcut begins and the space before it stays, so "Cut ⌘X" gives
  // "Cut ". "Ctrl+K" loses the modifier name too and ends up empty, but "A+B" keeps its "A".
  const std::pair<const char*, const char*> labels[] = {
      {"Ctrl+K", ""}, {"Cut ⌘X", "Cut "}, {"Delete ⌫", "Delete "}, {"Zoom In", "Zoom In"}, {"A+B", "A"}};
  for (const auto& [in, out] : labels) {
    NorvSingleMenuModel item;
    item.text = in;
    EXPECT_EQ(item.text_without_shortcut(), out) << in;
  }
  // Reading JSON is strict, unlike from_dict.
  EXPECT_FALSE(read_menu(nlohmann::json::parse(R"({"menu_items":[],"menu_items_dict":{},"wireframe":0})")).ok());
  // A missing alpha stays unset after decoding and must not pick up the 100 that a default-built
  // record carries.
  auto pick = read_color_pick(nlohmann::json::parse(R"({"solidColor":"#000"})"));
  ASSERT_TRUE(pick.ok());
  EXPECT_FALSE(pick->alpha);
  EXPECT_EQ(NorvColorPickModel{}.alpha, 100);
  EXPECT_FALSE(read_undo_redo(nlohmann::json::parse(R"({"undo":1})")).ok());
}

class RulersOverlay : public ::testing::Test {
 protected:
  // The callbacks write into this fixture's vectors. Coordinates are cut to integers, so tests
  // should use whole numbers if they compare the strings.
  void SetUp() override {
    view.vm = vm;
    vm->onGuideDialog = [this](const std::string& r, double p) { dialogs.emplace_back(r, p); };
    vm->onGuideCreateViewport = [this](const std::string& k, double x, double y) {
      created.push_back(k + " " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    };
  }
  NorvRulerGeom geom() {
    NorvRulerGeom g;
    g.cx = 0, g.cy = 40, g.cw = 500, g.ch = 500, g.wx = 30, g.wy = 50, g.ww = 300, g.wh = 400;
    g.contentX = 0, g.contentY = 10, g.zoom = 2;
    return g;
  }
  std::shared_ptr<NorvNativeRulersVM> vm = std::make_shared<NorvNativeRulersVM>();
  NorvNativeRulersContainerView view;
  std::vector<std::pair<std::string, double>> dialogs;
  std::vector<std::string> created;
};

TEST_F(RulersOverlay, HiddenWithoutUsableGeometry) {
  // The point (40, 55) lies inside the top ruler once usable geometry is applied, so the misses
  // here come from the geometry and not from the position.
  EXPECT_FALSE(view.hitTest(40, 55));
  NorvRulerGeom g = geom();
  g.zoom = 0;
  view.applyGeometry(g);
  EXPECT_FALSE(view.shown());
  EXPECT_FALSE(view.mouseDown(40, 55));  // the click reaches the page
  EXPECT_FALSE(NorvRulerGeom::fromDict({{"cx", 1}}));
}

TEST_F(RulersOverlay, TopRulerClickSuggestsTheMiddleOfTheWorkArea) {
  // The top ruler runs inside the work area's upper edge, 16 high. The side ruler sits just left
  // of it: 30 - 16 = 14.
  view.applyGeometry(geom());
  EXPECT_EQ(view.hRuler(), (NorvOverlayRect{30, 50, 300, 16}));
  EXPECT_EQ(view.vRuler(), (NorvOverlayRect{14, 50, 16, 400}));
  EXPECT_DOUBLE_EQ(view.vRulerBase(), 0);
  ASSERT_TRUE(view.mouseDown(100, 55));
  // Moving one pixel between press and release, with no drag event, still counts as a click. The
  // suggested value is half the work area's height divided by the zoom: 400 / 2 / 2 = 100.
  view.mouseUp(101, 56);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].first, "guide:new-h");
  EXPECT_EQ(dialogs[0].second, 100);
  EXPECT_FALSE(view.hitTest(100, 200));  // the page gets everything else
}

TEST_F(RulersOverlay, DragsCreateGuidesOnlyInsideTheGuideAreaAndEscapeCancels) {
  view.applyGeometry(geom());
  ASSERT_TRUE(view.mouseDown(100, 55));
  view.mouseDragged(100, 200);
  ASSERT_TRUE(view.ghost());
  view.mouseUp(100, 200);
  EXPECT_EQ(created, std::vector<std::string>{"h 100 200"});
  ASSERT_TRUE(view.mouseDown(100, 55));
  view.mouseDragged(100, 60);
  view.mouseUp(100, 60);  // released on the ruler: nothing
  // This press is on the side ruler, x 14 to 30, and the release point would be valid for a guide.
  // Escape must therefore end the drag itself, so that the later mouseUp neither creates a guide
  // nor opens a dialog.
  ASSERT_TRUE(view.mouseDown(20, 200));
  view.mouseDragged(150, 200);
  EXPECT_TRUE(view.keyDown(NorvNativeRulersContainerView::kEscapeKeyCode));
  view.mouseUp(150, 200);
  EXPECT_EQ(created.size(), 1u);
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace engine::test
