// A palette's drag surface reports its gestures in its own coordinates and
// nothing while it is switched off.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/qt/app_qt_test_support.h"
#include "ui/framework/view/norv_palette_drag_surface.h"

namespace {

using PaletteDragSurfaceTest = tavelle::test::ShellWidgetTest;

// One list collects the reports of all callbacks, so the comparisons check order, position and the
// absence of extra calls together.
TEST_F(PaletteDragSurfaceTest, ReportsPressDragReleaseAndClicks) {
  ui::NorvPaletteDragSurface s;
  s.resize(100, 80);
  std::vector<std::string> seen;
  // Builds a recorder for one callback. The label is captured by value because the returned lambda
  // outlives this call; coordinates are cut to whole numbers.
  auto note = [&](const char* what) {
    return [&seen, what](QPointF p) {
      seen.push_back(std::string(what) + " " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    };
  };
  s.onDown = note("down");
  s.onDrag = note("drag");
  s.onUp = note("up");
  s.onRightClick = note("right");
  QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&s, &move);
  // Released one pixel away from the last move, which shows that the release reports its own
  // position.
  QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(31, 41));
  // A right click must add a single entry, with no "down" or "up" beside it.
  QTest::mouseClick(&s, Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
  EXPECT_EQ(seen, (std::vector<std::string>{"down 10,5", "drag 30,40", "up 31,41", "right 3,4"}));

  // A double click without its own action is a press; with one, that.
  seen.clear();
  QTest::mouseDClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
  EXPECT_EQ(seen, std::vector<std::string>{"down 7,7"});
  s.onDoubleClick = note("double");
  seen.clear();
  QTest::mouseDClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  EXPECT_EQ(seen, std::vector<std::string>{"double 8,8"});
  // Ends the press before the surface is switched off; whatever it reports is dropped by the clear
  // below.
  QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));

  // Switched off: nothing at all.
  s.enabled = false;
  seen.clear();
  // The callbacks are still set, so an empty list can only come from the switch.
  QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  QTest::mouseClick(&s, Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
  EXPECT_TRUE(seen.empty());
}

}  // namespace
