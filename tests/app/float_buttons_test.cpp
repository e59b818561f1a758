/*
 * Checks the floating buttons' colours, their palette toggling and their drops, and then how the
 * Paragraph palette command gives a document its engine. FakeRegistry stands in for the palette
 * windows: it logs show and hide requests and remembers the active document. The buttons get that
 * registry by reference and reach the document and the outside world through callbacks. The
 * responder in the last test is handed nothing, so the registry has to be installed as the shared
 * one first.
 */
#include "app/window/float_buttons.h"

#include <gtest/gtest.h>

#include "app/menu_builder.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/norv_skia_engine.h"
#include "engine/svg_info_panel_protocol.h"
#include "util/manual_queue.h"

namespace {

// A registry with a Feedback palette that opens and closes.
struct FakeRegistry : docmanager::PaletteRegistry {
  docmanager::NorvDocManager* active = nullptr;
  bool feedbackOpen = false;
  std::vector<std::string> calls;
  void setActiveDoc(docmanager::NorvDocManager* d) override { active = d; }
  docmanager::NorvDocManager* activeDoc() const override { return active; }
  void beginOpenPanelHide() override {}
  void endOpenPanelHide() override {}
  void restoreLayout() override {}
  // Any name but Feedback reads as hidden, even after showPalette was called for it.
  bool isPaletteVisible(const std::string& n) const override { return n == "Feedback" && feedbackOpen; }
  void showPalette(const std::string& n) override {
    // The call is logged whether or not the palette was already open, so a repeated show is
    // visible to the tests.
    calls.push_back("show " + n);
    if (n == "Feedback") feedbackOpen = true;
  }
  void hidePalette(const std::string& n) override {
    calls.push_back("hide " + n);
    if (n == "Feedback") feedbackOpen = false;
  }
  // Feedback is the only palette that exists here, which is why feedbackShown() is expected true
  // and aiShown() false.
  bool hasPalette(const std::string& n) const override { return n == "Feedback"; }
};

TEST(FloatButtonsTest, LookFollowsHoverAndDropTarget) {
  struct Case {
    bool hover, highlighted;
    NorvFloatButtonLook look;
  };
  // The four cases cover every combination and show that the two flags act separately. Hover
  // changes just the first colour, 0xFF2F2F2F to 0xFF3D3D3D, while the drop highlight changes the
  // second colour and raises the last number from 1 to 2.
  for (Case c : {Case{false, false, {0xFF2F2F2F, 0xFF555555, 1}}, Case{true, false, {0xFF3D3D3D, 0xFF555555, 1}},
                 Case{false, true, {0xFF2F2F2F, 0xFF007AFF, 2}}, Case{true, true, {0xFF3D3D3D, 0xFF007AFF, 2}}})
    EXPECT_EQ(norv_float_button_look(c.hover, c.highlighted), c.look) << c.hover << c.highlighted;
}

TEST(FloatButtonsTest, FeedbackTogglesDropsOpenAndNothingWithoutADocument) {
  FakeRegistry registry;
  NorvFloatButtons buttons(registry);
  auto manager = std::make_shared<docmanager::NorvDocManager>(std::make_shared<kb::ManualQueue>());
  docmanager::NorvDocManager* doc = manager.get();
  docmanager::NorvDocManager* current = doc;
  // Captured by reference, so setting current to null further down is seen by the buttons without
  // installing a new callback.
  buttons.manager = [&] { return current; };
  std::vector<std::string> sent;
  buttons.sendAction = [&](const std::string& a) { sent.push_back(a); };
  std::vector<std::vector<NorvDropItem>> taken;
  buttons.acceptDroppedItems = [&](const std::vector<NorvDropItem>& items) {
    // Refused items return before the push, so taken counts accepted drops only.
    if (!NorvFloatButtons::acceptsDrag(items)) return false;
    taken.push_back(items);
    return true;
  };
  EXPECT_TRUE(buttons.feedbackShown());
  EXPECT_FALSE(buttons.aiShown()) << "no AI console registered";

  buttons.toggle_feedback_palette();
  buttons.toggle_feedback_palette();
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"show Feedback", "hide Feedback"}));
  // The test never sets active itself, so the toggle must have passed the window's document to the
  // registry.
  EXPECT_EQ(registry.active, doc);

  registry.calls.clear();
  registry.feedbackOpen = true;
  EXPECT_TRUE(buttons.accept_drop({{NorvDropItem::Kind::file, "/tmp/a.png"}}));
  EXPECT_TRUE(registry.feedbackOpen) << "a drop while open leaves it open";
  EXPECT_FALSE(buttons.accept_drop({{NorvDropItem::Kind::other, "x"}})) << "nothing usable is refused";
  EXPECT_EQ(taken.size(), 1u);
  // The accepted drop asks for a show although the palette is open, instead of toggling it shut.
  // The refused drop adds no call.
  EXPECT_EQ(registry.calls, std::vector<std::string>{"show Feedback"});

  buttons.toggle_ai_console();
  EXPECT_EQ(sent, std::vector<std::string>{"x_toggle_ai_console"});

  current = nullptr;  // the window is closing
  registry.calls.clear();
  buttons.toggle_feedback_palette();
  buttons.toggle_ai_console();
  EXPECT_TRUE(registry.calls.empty());
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace

namespace {

// Showing the Paragraph palette first gives the active document's info
// model its native engine (made on first use), then rebinds the document.
TEST(PaletteManagerRows, ParagraphTakesTheDocumentsEngineFirst) {
  FakeRegistry registry;
  // The shared pointer refers to a local object, so it has to be cleared at the end of the test,
  // before registry is destroyed.
  docmanager::PaletteRegistry::setShared(&registry);
  auto manager = std::make_shared<docmanager::NorvDocManager>(std::make_shared<kb::ManualQueue>());
  registry.active = manager.get();
  ASSERT_FALSE(manager->has_engine());
  NorvPaletteManagerResponder rows;
  rows.perform(NorvCommand("x_toggle_paragraph_palette"));
  EXPECT_TRUE(manager->has_engine());
  EXPECT_EQ(manager->svg_info_panel_sui_vm.svg_info_delegatex.lock(), manager->current_skia_engine()->panelProtocol());
  EXPECT_EQ(registry.calls, std::vector<std::string>{"show Paragraph"});
  EXPECT_EQ(registry.active, manager.get());
  docmanager::PaletteRegistry::setShared(nullptr);
}

}  // namespace
