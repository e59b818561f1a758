// The live font preview: throttled engine calls, reverts, commits, menu
// bookkeeping and re-arming, on a fake engine and a manual queue.
#include "docmanager/font_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "util/manual_queue.h"

namespace docmanager {
namespace {

using namespace std::chrono_literals;

// All calls go into one list as text, so a test can compare their order across begin, apply and
// end and not just their number.
struct FakeEngine final : engine::NorvFontPreviewPort {
  bool ready = true;
  std::vector<std::string> calls;
  bool engine_ready() const override { return ready; }
  void js_font_preview_begin_now() override { calls.push_back("begin"); }
  void js_font_preview_apply_now(const std::string& f) override { calls.push_back("apply " + f); }
  // "end" without a family is a revert, and "end Arial" is a commit that keeps Arial.
  void js_font_preview_end_now(const std::optional<std::string>& f) override {
    calls.push_back(f ? "end " + *f : "end");
  }
};

// This and the next constant are menu entries that name no family: hovering over one counts as
// hovering over nothing, and committing one is refused.
const std::string kMixed = "\xE2\x80\x94 mixed \xE2\x80\x94";
const std::string kRecentHeader = "\x1D" "recent-header";

class FontPreview : public ::testing::Test {
 protected:
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  // The clock pointer shares ownership with the queue but points at the clock inside it. Time
  // therefore moves only with advance(), and the clock cannot go before its user.
  std::shared_ptr<NorvFontPreview> p =
      std::make_shared<NorvFontPreview>(queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  // Only the addresses matter: they tell one open menu from another, and the values are not used.
  const int menu = 0, submenu = 0;

  void SetUp() override {
    // The resolver reads the fixture's engine at each call, so exchanging or resetting it takes
    // effect at the next resolve.
    p->resolve_bridge = [this]() -> std::shared_ptr<engine::NorvFontPreviewPort> { return engine; };
  }
  using Calls = std::vector<std::string>;
};

TEST_F(FontPreview, TheEngineHearsAtMostEverySixtiethOfASecondAndTheLastWishWins) {
  p->menu_will_open(&menu);
  p->hover("Georgia");
  EXPECT_EQ(engine->calls, (Calls{"begin", "apply Georgia"})) << "the first hover goes at once";
  queue->advance(20ms);
  p->hover("Arial");
  queue->advance(20ms);
  p->hover("Verdana");
  // The wait runs from the latest hover. Georgia goes at 0 ms, Arial is wished at 20 and Verdana
  // at 40, so nothing is sent at 99 ms and Verdana alone goes at 100.
  queue->advance(59ms);
  EXPECT_EQ(engine->calls.size(), 2u);
  queue->advance(1ms);
  EXPECT_EQ(engine->calls, (Calls{"begin", "apply Georgia", "apply Verdana"}));
  queue->advance(1s);
  p->hover("Verdana");
  EXPECT_EQ(engine->calls.size(), 3u) << "the family shown is not sent again";
}

TEST_F(FontPreview, IgnoredNamesAndNoneRevertWhileShowingAndCostNothingOtherwise) {
  p->menu_will_open(&menu);
  p->hover(std::nullopt);
  EXPECT_EQ(engine->calls, (Calls{"begin"})) << "nothing shown, nothing pending: no call";
  p->hover("Georgia");
  // The long pause puts the next wish outside the spacing, so the revert is sent at once and needs
  // no further advance.
  queue->advance(1s);
  p->hover(kMixed);
  EXPECT_EQ(engine->calls, (Calls{"begin", "apply Georgia", "end"}));
  EXPECT_TRUE(p->session()) << "a revert keeps the session";
  queue->advance(1s);
  p->hover("Arial");
  EXPECT_EQ(engine->calls.back(), "apply Arial") << "no second begin";
  for (const std::string& bad : {kMixed, kRecentHeader}) EXPECT_FALSE(p->commit(bad)) << bad;
  EXPECT_EQ(engine->calls.back(), "apply Arial");
}

TEST_F(FontPreview, ClosingWithoutAChoiceRevertsOnTheNextTurnUnlessTheChoiceCommitsFirst) {
  p->menu_will_open(&menu);
  p->menu_will_open(&submenu);
  p->hover("Georgia");
  // A session ends with the last open menu, so closing the submenu alone must leave it running.
  p->menu_closed(&submenu);
  queue->runPending();
  EXPECT_TRUE(p->session()) << "the parent menu is still open";
  p->menu_closed(&menu);
  // The revert is put off to the next turn because a choice can arrive after its menu has closed.
  // Reverting at once would flash the old font before the commit.
  EXPECT_TRUE(p->session());
  queue->runPending();
  EXPECT_FALSE(p->session());
  EXPECT_EQ(engine->calls, (Calls{"begin", "apply Georgia", "end"}));

  engine->calls.clear();
  p->menu_will_open(&menu);
  p->hover("Arial");
  p->menu_closed(&menu);
  EXPECT_TRUE(p->commit("Arial"));
  queue->runPending();
  EXPECT_EQ(engine->calls, (Calls{"begin", "apply Arial", "end Arial"})) << "applied once, never reverted";
  // False tells the caller that no preview took the family over, so it has to apply the family
  // itself.
  EXPECT_FALSE(p->commit("Arial")) << "outside a session the caller applies the family";
}

TEST_F(FontPreview, AClosedDocumentReArmsOnTheEngineThereIsNowKeepingTheWish) {
  p->menu_will_open(&menu);
  p->hover("Georgia");
  auto second = std::make_shared<FakeEngine>();
  engine.reset();  // the document closed
  p->resolve_bridge = [second]() -> std::shared_ptr<engine::NorvFontPreviewPort> { return second; };
  queue->advance(20ms);
  p->hover("Arial");
  queue->advance(60ms);
  // The new engine has heard nothing yet, so it needs its own begin before Arial. Georgia, shown
  // on the old one, is not repeated.
  EXPECT_EQ(second->calls, (Calls{"begin", "apply Arial"}));
}

TEST_F(FontPreview, WithoutAReadyEngineNothingArmsAndTheFailureIsLoggedOnce) {
  engine->ready = false;
  p->menu_will_open(&menu);
  // Each hover tries to arm again, but one opening logs a single failure however many rows are
  // passed.
  for (const char* f : {"Georgia", "Arial", "Verdana"}) p->hover(std::string(f));
  EXPECT_FALSE(p->session());
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_EQ(p->arm_failures_logged(), 1);
  p->menu_closed(&menu);
  // A missing resolver counts as a missing engine, and the fresh opening gets its own log entry.
  p->resolve_bridge = nullptr;
  p->menu_will_open(&menu);
  EXPECT_EQ(p->arm_failures_logged(), 2) << "a new opening may log again";
  EXPECT_FALSE(p->commit("Georgia"));
}

}  // namespace
}  // namespace docmanager
