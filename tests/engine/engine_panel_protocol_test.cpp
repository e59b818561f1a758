// The palettes' panel protocol on the native engine: the panel undo gesture
// (one change and one step per drag), the scheduled jobs that hold the engine
// weakly, and the path-edit calls that go to the canvas.
#include <gtest/gtest.h>

#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

// Writes each canvas call down as text in the order it arrives, so a single vector comparison
// checks the routing, the argument and the order together.
struct PanelManager : testing::QuietDocManager {
  void pathEditSetSegType(int type) override { canvas.push_back("segtype " + std::to_string(type)); }
  void pathEditCloneSelectedNodes() override { canvas.push_back("clone"); }
  void pathEditDeleteSelectedNodes() override { canvas.push_back("delete"); }
  void pathEditOpenCloseSubpath() override { canvas.push_back("open-close"); }
  std::vector<std::string> canvas;
};

class PanelProtocolTest : public ::testing::Test {
 protected:
  // Boots a new document and selects its rect. It may run more than once in a test: the gesture
  // table calls it before each case to get an unchanged rect.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    // Jobs posted to this queue wait until runPending, which lets a test look at the engine
    // between a panel call and its effect.
    kb::MainQueue::setCurrent(queue);
    engine->gui_delegatex_store = manager;
    engine->bootMaster(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g class="layer">)"
                       R"(<title>L</title><rect id="r" x="10" y="10" width="50" height="50"/></g></svg>)");
    svgscene::Scene& s = *engine->native_model->masterSceneOpaquePtr();
    // The selection is set directly in the scene, without going through an engine command, so the
    // undo cursor is not touched.
    s.selection_ = {s.findById("r")->nid};
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }
  SVGInfoPanelVMProtocol& panel() { return *engine->panelProtocol(); }
  std::int64_t steps() const { return engine->native_model->undoCursor(); }
  // Gives "" when the attribute is missing, which the tests use to say that a change was never
  // applied.
  std::string rectAttr(const char* name) {
    const svgscene::Node* n = engine->native_model->masterSceneOpaquePtr()->findById("r");
    for (const auto& a : n->attrs)
      if (a.name == name) return a.value.str();
    return "";
  }
  std::string svg() { return engine->native_model->serializeMaster().value_or(""); }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<PanelManager> manager = std::make_shared<PanelManager>();
};

// Each case plays a series of panel calls, then compares the undo steps and the rect's opacity
// after the queue has run. Panel opacity is in percent, so 40 is written as 0.4 and 25 as 0.25.
TEST_F(PanelProtocolTest, AGestureIsOneChange) {
  struct Case {
    const char* name;
    std::function<void(SVGInfoPanelVMProtocol&)> calls;
    std::int64_t stepsAfter;
    const char* opacity;  // the rect's opacity afterwards, "" for none
  };
  const std::vector<Case> cases = {
      {"drag ends with end_undo",
       [](auto& p) {
         // Both values are only held while the gesture is open. The 40 replaces the 20, and
         // end_undo applies it as the single step.
         p.begin_undo("opacity");
         p.change_attribute("opacity", 20, false);
         p.change_attribute("opacity", 40, false);
         p.end_undo();
       },
       1, "0.4"},
      {"drag ends with a final value",
       [](auto& p) {
         // Here the final value arrives inside the gesture, and end_undo follows it. The two
         // together must still make one step, not two.
         p.begin_undo("opacity");
         p.change_attribute("opacity", 20, false);
         p.change_attribute("opacity", 40, true);
         p.end_undo();
       },
       1, "0.4"},
      {"a second begin drops the held value",
       [](auto& p) {
         // The 5 is held by the first gesture, and the second begin throws it away. The end_undo
         // then has nothing to apply, so there is no step and no opacity.
         p.begin_undo("stroke-width");
         p.change_attribute("opacity", 5, false);
         p.begin_undo("opacity");
         p.end_undo();
       },
       0, ""},
      {"not final outside a gesture",
       [](auto& p) { p.change_attribute("opacity", 50, false); }, 0, ""},
      {"end without a gesture", [](auto& p) { p.end_undo(); }, 0, ""},
      {"typed value", [](auto& p) { p.change_attribute("opacity", 25, true); }, 1, "0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called again by hand because the cases share one test body; without it the opacity of one
    // case would show up in the next.
    SetUp();
    const std::int64_t before = steps();
    c.calls(panel());
    // Even a typed, final value waits for the queue, so the cursor must not have moved yet.
    EXPECT_EQ(steps(), before) << "nothing is applied before the jobs run";
    queue->runPending();
    EXPECT_EQ(steps(), before + c.stepsAfter);
    EXPECT_EQ(rectAttr("opacity"), c.opacity);
    EXPECT_FALSE(engine->panel_undo_gesture) << "the gesture is closed";
  }
}

TEST_F(PanelProtocolTest, AngleAndBlurInsideAndOutsideAGesture) {
  // Inside: only the last held value, whatever its kind.
  panel().begin_undo("opacity");
  panel().change_angle(30);
  panel().change_blur(2.5);
  // A gesture has room for one pending value of whichever kind came last, so the blur of 2.5 has
  // pushed out the angle of 30.
  ASSERT_TRUE(engine->panel_undo_gesture && engine->panel_undo_gesture->pending);
  EXPECT_TRUE(std::holds_alternative<PanelUndoGesture::Blur>(*engine->panel_undo_gesture->pending));
  panel().end_undo();
  queue->runPending();
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(rectAttr("transform"), "") << "the angle is never applied";
  EXPECT_NE(rectAttr("filter"), "");

  // Outside: each call is a change of its own.
  panel().change_angle(45);
  queue->runPending();
  EXPECT_EQ(steps(), 2);
  EXPECT_NE(rectAttr("transform"), "");
}

TEST_F(PanelProtocolTest, JobsHoldTheEngineWeakly) {
  // The panel face is kept in its own pointer so that it can still be called once the engine is
  // gone.
  std::shared_ptr<SVGInfoPanelVMProtocol> face = engine->panelProtocol();
  face->change_angle(45);
  face->set_blend_mode("multiply");
  std::weak_ptr<NorvSkiaEngine> weak = engine;
  engine.reset();
  EXPECT_TRUE(weak.expired()) << "waiting jobs do not keep the engine";
  // Both waiting jobs still run and count, but they find no engine to work on. If a job held the
  // engine strongly, the expiry check above would fail.
  EXPECT_EQ(queue->runPending(), 2u);
  face->begin_undo("opacity");  // a dead engine: nothing, no crash
  face->change_attribute("opacity", 5, true);
  face->end_undo();
  face->set_segtype(true);
  queue->runPending();
  EXPECT_TRUE(manager->canvas.empty());
}

TEST_F(PanelProtocolTest, PathEditCallsGoToTheCanvas) {
  panel().set_segtype(true);
  panel().set_segtype(false);
  panel().node_clone();
  panel().node_delete();
  panel().open_close_path();
  // The flag becomes a segment type on the way: true arrives as 6 and false as 4.
  EXPECT_EQ(manager->canvas, (std::vector<std::string>{"segtype 6", "segtype 4", "clone", "delete", "open-close"}));
  EXPECT_EQ(queue->pendingCount(), 0u) << "synchronous";
  manager.reset();
  panel().set_segtype(true);  // no document manager: nothing
}

TEST_F(PanelProtocolTest, ScheduledSettersApplyInCallOrder) {
  panel().set_blend_mode("multiply");
  // Two different modes in a row make the order visible: "screen" is found afterwards only if the
  // second job is applied after the first.
  panel().set_blend_mode("screen");
  panel().set_scale_strokes(false);
  // Each setter posts a job of its own; two calls to the same setter are not merged.
  EXPECT_EQ(queue->pendingCount(), 3u);
  queue->runPending();
  EXPECT_NE(svg().find("screen"), std::string::npos) << svg();
  EXPECT_FALSE(engine->native_model->masterGetScaleStrokes());
  engine->native_model->masterSetScaleStrokes(true);
}

}  // namespace
}  // namespace engine
