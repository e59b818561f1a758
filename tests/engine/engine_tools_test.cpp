// Drawing-tool results and guides: spray parameters from the settings and
// the stored size, strokes as single steps, and what is refused.
#include <cmath>

#include "engine/spray_store.h"
#include "tests/engine/engine_fixture.h"

namespace engine {
namespace {

// Runs the drawing tools on a small page and checks how many undo steps each call makes and under
// which label. Spray settings live in a shared store backed by the defaults, and the stroke
// parameters are worked out from that store and the stored size. The other tests boot the page,
// call one tool after another and compare the running step count, so a refused call shows as a
// count that stays the same.
constexpr const char* kToolsDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>Layer 1</title>)"
    R"(<rect id="r" x="50" y="50" width="100" height="100" fill="#ff0000"/>)"
    R"(<rect id="s" x="200" y="20" width="10" height="10" fill="#00ff00"/>)"
    R"(</g></svg>)";

class EngineTools : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The store is one shared object that outlives a test, so it is loaded again each time;
    // otherwise it would still hold the settings of the test before.
    NorvSprayStore::shared().load();
  }
};

TEST_F(EngineTools, SprayWidthComesFromTheStoredSizeNeverBelowZero) {
  struct Case {
    std::optional<double> stored;
    double width;
  };
  // The case without a stored size must come first, because the others write one and do not remove
  // it. A stored -3 gives 0 and 24 passes through.
  for (const Case& c : {Case{std::nullopt, 0}, Case{-3, 0}, Case{24, 24}}) {
    if (c.stored) (void)kb::Defaults::standard()->setDouble("NorvSpraySize", *c.stored);
    const Dict p = NorvSkiaEngine::sprayStrokeParams();
    EXPECT_EQ(p["width"].get<double>(), c.width) << (c.stored ? *c.stored : -999);
  }
}

TEST_F(EngineTools, SprayDirectionAndClampsFollowTheSettings) {
  NorvSprayStore& store = NorvSprayStore::shared();
  Dict p = NorvSkiaEngine::sprayStrokeParams();
  EXPECT_EQ(p["direction"].get<double>(), -1);  // "all" by default
  EXPECT_EQ(p["shape"], "circle");
  EXPECT_EQ(p["density"].get<double>(), 20);
  store.setDirection("up");
  // Values out of range are clamped, not refused: density 0.4 rises to 1, opacity 3 drops to 1 and
  // spread 0 rises to 1.
  store.setDensity(0.4);
  store.setOpacity(3);
  store.setSpread(0);
  p = NorvSkiaEngine::sprayStrokeParams();
  // Angles run clockwise from the right on a page whose y points down: up is 270, and down-left in
  // the next test is 135.
  EXPECT_EQ(p["direction"].get<double>(), 270);
  EXPECT_EQ(p["density"].get<double>(), 1);
  EXPECT_EQ(p["opacity"].get<double>(), 1);
  EXPECT_EQ(p["spread"].get<double>(), 1);
  // The settings are kept in the defaults: a new load finds them.
  store.load();
  EXPECT_EQ(store.direction(), "up");
  store.resetToPlain();
  EXPECT_FALSE(store.hasNonPlainOptions());
  // An unknown name gives the same -1 as "all".
  EXPECT_EQ(sprayDirectionDegrees("sideways"), -1);
}

TEST_F(EngineTools, SprayStoreLoadsWhatIsStoredAndDefaultsTheRest) {
  auto d = kb::Defaults::standard();
  (void)d->setString("NorvSpray.density", "many");  // of the wrong kind: the default
  (void)d->setDouble("NorvSpray.shape", 3);
  (void)d->setString("NorvSpray.direction", "down-left");
  (void)d->setDouble("NorvSpray.dotVar", -2);
  (void)d->setInt("NorvSpray.seed", 1234);
  (void)d->setDouble("NorvSpraySize", -1);
  NorvSprayStore& store = NorvSprayStore::shared();
  store.load();
  // Values of the wrong kind fall back to the defaults. The stored size -1 also becomes the
  // default 15 and is not raised to the minimum of 1 that setSize applies below.
  EXPECT_EQ(store.density(), 20);
  EXPECT_EQ(store.shape(), "circle");
  EXPECT_EQ(store.size(), 15);
  EXPECT_EQ(store.seed(), 1234);
  const Dict p = store.strokeParams(15);
  EXPECT_EQ(p["direction"].get<double>(), 135);
  // The stored variance of -2 comes out as 0.
  EXPECT_EQ(p["dotVariance"].get<double>(), 0);
  EXPECT_EQ(p["seed"].get<std::int64_t>(), 1234);
  EXPECT_EQ(p.size(), 13u);
  store.setSize(0.5);
  // The setter writes to the defaults at once, under the key from which sprayStrokeParams takes
  // the width.
  EXPECT_EQ(d->doubleOr("NorvSpraySize", 0), 1);
  (void)d->remove("NorvSpray.seed");
  store.load();
  // Without a stored seed, load supplies one itself, so only its range can be checked.
  EXPECT_GE(store.seed(), 1);
  EXPECT_LE(store.seed(), 999999);
}

TEST_F(EngineTools, SprayStrokeIsOneStepAroundThePointer) {
  boot(kToolsDoc);
  (void)kb::Defaults::standard()->setDouble("NorvSpraySize", 24);
  // Two points make a single stroke and one commit. The size is stored first because without it
  // the width would be 0.
  engine->js_spray_stroke_a({{100, 100}, {110, 100}});
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Spray");
  EXPECT_EQ(commitLines(), 1u);
}

TEST_F(EngineTools, EraserNeedsTwoPointsAndCutsFilledShapes) {
  boot(kToolsDoc);
  const std::string before = svg();
  engine->js_erase_stroke_a({{100, 100}});
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(svg(), before);
  EXPECT_EQ(commitLines(), 0u);

  // The stroke runs from x 40 to 160 at y 100, right across the square that spans 50 to 150.
  engine->js_erase_stroke_a({{40, 100}, {160, 100}});
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Erase");
}

TEST_F(EngineTools, GuidesAreMadeOnlyForVAndHAndAMoveToTheSameSpotIsNoStep) {
  boot(kToolsDoc);
  engine->js_add_guide_a("x", 120);
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(svg().find("norv_guides_layer"), std::string::npos);

  engine->js_add_guide_a("v", 120);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Create Guide");
  const std::string text = svg();
  ASSERT_NE(text.find("norv_guides_layer"), std::string::npos) << text;
  // Vertical at x 120 across the page height.
  const auto line = text.find("<line", text.find("norv_guides_layer"));
  ASSERT_NE(line, std::string::npos) << text;
  // Cut off before the closing bracket, so the checks below see this one element's attributes and
  // no others.
  const std::string element = text.substr(line, text.find('>', line) - line);
  EXPECT_NE(element.find("x1=\"120\""), std::string::npos) << element;
  EXPECT_NE(element.find("x2=\"120\""), std::string::npos) << element;
  EXPECT_NE(element.find("200"), std::string::npos) << element;

  const auto id_at = element.find("id=\"");
  ASSERT_NE(id_at, std::string::npos) << element;
  // The 4 skips `id="`, and the length runs up to the next quote.
  const std::string id = element.substr(id_at + 4, element.find('"', id_at + 4) - id_at - 4);
  // 120.3 is close enough to 120 to count as the same spot, so the step count stays at 1; 150 is a
  // real move.
  engine->js_set_guide_position_a(id, 120.3);
  EXPECT_EQ(steps(), 1);
  engine->js_set_guide_position_a(id, 150);
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(label(), "Move Guide");
  engine->js_set_guide_position_a("no-such-guide", 10);
  EXPECT_EQ(steps(), 2);
}

TEST_F(EngineTools, SwatchDropAndEyedropper) {
  boot(kToolsDoc);
  engine->js_swatch_apply_a(key("r"), "sw1", "#123456");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Fill Color");
  EXPECT_NE(svg().find("123456"), std::string::npos);
  // An empty color and an empty target are both ignored, which keeps the count at 1.
  engine->js_swatch_apply_a(key("r"), "sw1", "");
  engine->js_swatch_apply_a("", "sw1", "#654321");
  EXPECT_EQ(steps(), 1);

  // Nothing selected: the eyedropper records nothing.
  model().masterSceneOpaquePtr()->selection_.clear();
  engine->js_eyedropper_apply_background_a();
  engine->js_eyedropper_apply_a(key("s"));
  EXPECT_EQ(steps(), 1);
  // The selection receives the look and the node passed to the call is its source, so `r` must be
  // selected first.
  select({"r"});
  engine->js_eyedropper_apply_a(key("s"));
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(label(), "Eyedropper");
}

TEST_F(EngineTools, LineIdIsEmptyWithoutAMaster) {
  // A value other than "" shows that the callback ran and delivered the empty id.
  std::string id = "unset";
  engine->js_create_line_nid_a(0, 0, 10, 10, [&](std::string v) { id = v; });
  EXPECT_EQ(id, "");
  boot(kToolsDoc);
  engine->js_create_line_nid_a(0, 0, 10, 10, [&](std::string v) { id = v; });
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(label(), "Create line");
}

}  // namespace
}  // namespace engine
