/*
 * Tests the zoom field and the scrollbars against a fake manager that logs each request as text.
 * The controls share one chrome state: they read zoom and scroll from it and reach the manager
 * through its delegate. Some requests are put off to a later turn of the queue, so the tests look
 * at the log before and after running it.
 */
#include "app/window/chrome_controls.h"

#include <gtest/gtest.h>

#include "docmanager/view_models.h"
#include "util/manual_queue.h"

namespace {

// Only set_zoom writes back to the state, which is how the field learns the clamped value.
// Scrolling is logged but leaves scroll unchanged, so later steps start again from 250 and 100.
struct FakeChromeManager : NorvChromeDelegate {
  NorvChromeState* state = nullptr;
  std::optional<NorvWorkareaScroll> scroll{NorvWorkareaScroll{250, 100, 2000, 1600, 500, 400}};
  std::vector<std::string> calls;
  void set_zoom(float z) override {
    calls.push_back("zoom " + std::to_string(static_cast<int>(z)));
    state->zoom.set(z);
  }
  void fit_page() override { calls.push_back("fit"); }
  std::optional<NorvWorkareaScroll> workarea_scroll() override { return scroll; }
  void scroll_workarea_to(double x, double y) override {
    calls.push_back("scroll " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  }
  void refresh_workarea_scroll() override { calls.push_back("refresh"); }
};

struct ChromeRig : ::testing::Test {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  docmanager::SVGBottomPanelVM vm;
  NorvChromeState state{vm.svg_zoom, vm.svg_workarea_scroll};
  std::shared_ptr<FakeChromeManager> manager = std::make_shared<FakeChromeManager>();
  void SetUp() override {
    manager->state = &state;
    state.delegate = manager;
  }
};

TEST_F(ChromeRig, TypedZoomIsAppliedThroughTheManagerOnALaterTurn) {
  NorvZoomControl field(state, queue);
  EXPECT_EQ(field.text(), "100%");
  field.set_text("200");
  field.commit_text();
  EXPECT_TRUE(manager->calls.empty()) << "after the key event";
  queue->runPending();
  EXPECT_EQ(manager->calls, (std::vector<std::string>{"zoom 200", "refresh"}));
  EXPECT_EQ(field.text(), "200%");

  field.set_text("5");
  field.commit_text();
  queue->runPending();
  EXPECT_EQ(field.text(), "6%") << "clamped to the smallest zoom";

  field.set_text("12,5");
  field.commit_text();
  EXPECT_EQ(field.text(), "6%") << "unreadable text reverts at once";

  state.zoom.set(66.6667f);
  EXPECT_EQ(field.text(), "67%") << "follows zooms made elsewhere";

  manager->calls.clear();
  field.fit_on_screen();
  EXPECT_EQ(manager->calls, std::vector<std::string>{"fit"});
  EXPECT_EQ(state.workarea_scroll.get(), manager->scroll);

  // The rig still holds the manager, so this only detaches it from the state. The typed text then
  // stays as it is, neither applied nor reformatted.
  state.delegate.reset();
  field.set_text("300");
  field.commit_text();
  queue->runPending();
  EXPECT_EQ(field.text(), "300") << "no manager: nothing is applied";
}

TEST_F(ChromeRig, ScrollbarsPanThroughTheManager) {
  state.workarea_scroll.set(manager->scroll);
  NorvScrollbar h(false, state, queue), v(true, state, queue);
  // A view of 500 in content of 2000 gives a quarter of the 400-point track. The knob can travel
  // 300 points for 1500 of scroll, so dragging by 30 adds 150 to 250 and gives 400.
  EXPECT_EQ(h.knob(400).length, 100);
  h.drag_changed(30, 400, 100);
  EXPECT_EQ(state.workarea_scroll.get()->scroll_x, 400) << "the knob follows at once";
  // Arrow steps are 40 and start from the scroll the manager reports, not the 400 the drag left in
  // the state: 100 + 40 = 140 down, 250 - 40 = 210 back.
  v.step_forward();
  h.step_back();
  EXPECT_EQ(manager->calls, (std::vector<std::string>{"scroll 400 100", "scroll 250 140", "scroll 210 100"}));
  manager->calls.clear();
  h.drag_ended();
  EXPECT_TRUE(manager->calls.empty());
  queue->runPending();
  EXPECT_EQ(manager->calls, std::vector<std::string>{"refresh"});
}

}  // namespace
