/*
 * Feeds pointer, wheel, key and menu events to a tab strip and looks at the resulting order,
 * scroll and delegate calls. Three equal tabs with known positions make every hit predictable, and
 * a fake clock drives the glide after a drop. Strips share a group, through which a committed drag
 * reorders all of them, whereas a cancelled one leaves the group's order alone. Selecting and
 * closing are only asked of the delegate; the strip keeps its items until it is given new ones.
 */
#include "app/window/tab_strip.h"

#include <gtest/gtest.h>

#include <chrono>

#include "util/concat.h"

namespace {

using namespace std::chrono_literals;

struct RecordingTabDelegate : NorvTabStripDelegate {
  std::vector<std::string> calls;
  void tabBarDidSelect(NorvTabStrip&, const std::string& id) override { calls.push_back("select " + id); }
  void tabBarDidClose(NorvTabStrip&, const std::string& id) override { calls.push_back("close " + id); }
  std::optional<std::string> tabBarFileForIdentifier(NorvTabStrip&, const std::string& id) override {
    // Only b has a file, which decides whether its context menu offers to show it.
    if (id == "b") return std::string("/d/b.svg");
    return std::nullopt;
  }
};

NorvDocumentTabItem strip_tab(std::string id, bool selected = false) {
  NorvDocumentTabItem it;
  it.identifier = id;
  it.title = id + ".svg";  // 5 characters at 6 points: 103-point tabs at x 6, 111, 216
  it.selected = selected;
  return it;
}

double six_per_character(std::string_view text, NorvTabFont) {
  double n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n * 6;
}

struct TabStripRig : ::testing::Test {
  NorvTabStripGroup group;
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>();
  RecordingTabDelegate delegate;
  // Declared last because it is built from the group and the clock, and destroyed first, before
  // the group and the delegate it refers to.
  NorvTabStrip strip{six_per_character, group, clock};
  void SetUp() override {
    strip.delegate = &delegate;
    strip.setSize(1000);
    strip.setItems({strip_tab("a", true), strip_tab("b"), strip_tab("c")});
  }
  std::string order() const {
    std::string s;
    for (const auto& it : strip.items()) s += it.identifier;
    return s;
  }
  void click(NorvTabPoint down, NorvTabPoint up) {
    strip.mouseDown(down);
    strip.mouseUp(up);
  }
};

TEST_F(TabStripRig, ClicksSelectAndCloseOnlyWherePressAndReleaseAgree) {
  struct Case {
    const char* what;
    NorvTabPoint down, up;
    std::vector<std::string> calls;
  } cases[] = {
      {"press on one tab, release on another", {20, 10}, {130, 10}, {}},
      {"body click", {20, 10}, {22, 12}, {"select a"}},
      {"close button pressed and released", {95, 14}, {96, 14}, {"close a"}},
      {"close button pressed, released on the body", {95, 14}, {30, 14}, {}},
      {"body pressed, released on the close button", {30, 14}, {95, 14}, {"select a"}},
      {"empty strip space", {600, 10}, {600, 10}, {}},
  };
  for (const Case& c : cases) {
    delegate.calls.clear();
    strip.mouseMoved(c.down);  // the close button answers on the hovered tab
    click(c.down, c.up);
    EXPECT_EQ(delegate.calls, c.calls) << c.what;
  }
  delegate.calls.clear();
  strip.mouseExited();
  // The pointer has left the strip, so this shows that a middle click, unlike the close button,
  // needs no hovered tab.
  strip.middleClick({230, 10});
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"close c"}) << "middle click closes any tab";
  strip.mouseMoved({120, 10});
  EXPECT_EQ(strip.hoverTab(), 1);
  EXPECT_EQ(strip.toolTip(), "b.svg");
}

TEST_F(TabStripRig, DragStartsAtFourPointsAndDropsWithinTheMargin) {
  strip.mouseDown({20, 10});
  // Both axes moved 3.9, about 5.5 along the diagonal, and still no drag: the four points must be
  // reached on one axis.
  strip.mouseDragged({23.9, 13.9});
  EXPECT_FALSE(strip.dragging());
  strip.mouseDragged({20, 14});
  EXPECT_TRUE(strip.dragging());
  strip.mouseDragged({140, 10});  // past b's middle
  EXPECT_EQ(order(), "bac");
  EXPECT_EQ(strip.liftedTab(), 1);
  // The tab keeps its offset to the pointer: it started at 6 and the pointer moved 120.
  EXPECT_EQ(strip.liftedX(), 126);
  strip.mouseUp({140, -27});
  EXPECT_EQ(order(), "abc") << "27 points above cancels";
  EXPECT_FALSE(strip.settling());

  NorvTabStrip other(six_per_character, group, clock);
  other.setSize(800);
  // The group's order overrules the order in which this strip was given its items.
  other.setItems({strip_tab("c"), strip_tab("a"), strip_tab("b", true)});
  EXPECT_EQ(group.order(), (std::vector<std::string>{"a", "b", "c"}));
  strip.mouseDown({20, 10});
  strip.mouseDragged({140, 10});
  strip.mouseUp({140, -26});
  EXPECT_EQ(order(), "bac") << "26 points above commits";
  EXPECT_EQ(group.order(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(other.items()[0].identifier, "b") << "every strip follows";
  EXPECT_TRUE(delegate.calls.empty()) << "reordering is the strips' own business";

  // The dropped tab glides from where it was let go into its slot.
  ASSERT_TRUE(strip.settling());
  clock->advance(60ms);
  strip.stepSettle();
  // Halfway through a glide of 120 ms, 0.5 cubed = 0.125 of the way is left: from 126 towards the
  // slot at 111, that is 112.875.
  EXPECT_NEAR(strip.liftedX(), 126 + (111 - 126) * (1 - 0.125), 1e-9);
  clock->advance(61ms);
  strip.stepSettle();
  EXPECT_FALSE(strip.settling());
}

TEST_F(TabStripRig, ADraggedTabReachesBothEnds) {
  strip.mouseDown({20, 10});
  strip.mouseDragged({900, 10});
  EXPECT_EQ(order(), "bca");
  // The pointer is far outside, but the lifted tab stops at the first slot, which is why nothing
  // is left to glide below.
  strip.mouseDragged({-50, 10});
  EXPECT_EQ(order(), "abc");
  strip.mouseUp({-50, 10});
  EXPECT_FALSE(strip.settling()) << "dropped right in its slot: no glide";
}

TEST_F(TabStripRig, EscapeAndChangedDocumentsCancelADrag) {
  strip.mouseDown({20, 10});
  strip.mouseDragged({250, 10});
  EXPECT_EQ(order(), "bca");
  EXPECT_TRUE(strip.escapePressed());
  EXPECT_FALSE(strip.dragging());
  EXPECT_EQ(order(), "abc");
  EXPECT_FALSE(strip.escapePressed()) << "Escape goes on when nothing is dragged";

  strip.mouseDown({20, 10});
  strip.mouseDragged({140, 10});
  // Only a selection differs. The identifiers are the same, so the drag goes on and the new data
  // is taken in under the dragged order.
  strip.setItems({strip_tab("a", true), strip_tab("b"), strip_tab("c", true)});  // same documents
  EXPECT_TRUE(strip.dragging());
  EXPECT_EQ(order(), "bac") << "the order on screen holds";
  strip.setItems({strip_tab("a", true), strip_tab("b"), strip_tab("c"), strip_tab("d")});
  EXPECT_FALSE(strip.dragging()) << "a document opened elsewhere ends the drag";
  EXPECT_EQ(order(), "abcd");
}

TEST_F(TabStripRig, ContextMenu) {
  auto titles = [](const std::vector<NorvTabStrip::MenuEntry>& m) {
    std::vector<std::string> t;
    // Writes a divider as "-" and marks disabled entries, so a whole menu compares as one list.
    for (const auto& e : m) t.push_back(e.title.empty() ? "-" : e.title + (e.enabled ? "" : " (off)"));
    return t;
  };
  // There is no tab under this point, so the two entries that need one are disabled while Close
  // All still works.
  auto empty = strip.contextMenu({700, 10});
  EXPECT_EQ(titles(empty), (std::vector<std::string>{"Close (off)", "Close Others (off)", "Close All", "-",
                                                     "New Document\u2026 (off)", "Open Document\u2026"}));
  empty[2].action();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close b", "close c", "close a"})) << "the selected tab last";

  delegate.calls.clear();
  auto onB = strip.contextMenu({120, 10});
  EXPECT_EQ(strip.menuTab(), 1);
  EXPECT_EQ(titles(onB).back(), "Show in File Manager");
  // Close Others spares the tab that was clicked, not the selected one: a is closed although it is
  // selected.
  onB[1].action();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close a", "close c"}));
  strip.menuClosed();
  EXPECT_EQ(strip.menuTab(), -1);
  EXPECT_EQ(strip.contextMenu({20, 10}).size(), 6u) << "no file, no reveal entry";
}

TEST_F(TabStripRig, WheelScrollsOnlyAnOverflowingStrip) {
  // Three tabs fit, so the wheel event is declined and left to others.
  EXPECT_FALSE(strip.scrollWheel(0, 3, false, {10, 10}));
  std::vector<NorvDocumentTabItem> many;
  for (int i = 0; i < 20; ++i) many.push_back(strip_tab(kb::concat("t", std::to_string(i)), i == 0));
  strip.setItems(many);
  EXPECT_TRUE(strip.scrollWheel(0, -3, false, {10, 10}));
  // Three wheel steps scroll 30 points, ten for each; the later, far larger move stops at the end
  // of the range.
  EXPECT_EQ(strip.scroll(), 30);
  EXPECT_TRUE(strip.scrollWheel(-2000, 0, true, {10, 10}));
  EXPECT_EQ(strip.scroll(), strip.layout().maxScroll);
}

}  // namespace
