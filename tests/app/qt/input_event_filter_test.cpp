// The application's input-event serial: each key or mouse event begins a
// new one, the same event reaching further receivers keeps it, and timers
// and queued calls end it.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/qt/app_qt_test_support.h"
#include "app/qt/input_event_filter.h"
#include "docmanager/doc_state.h"

namespace {

using docmanager::NorvInputEvent;

// Notes the serial each key event it sees is handled under, and lets key
// presses travel on to its parent.
class SerialProbe : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<std::optional<std::uint64_t>> seen;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) seen.push_back(NorvInputEvent::current());
    if (e->type() == QEvent::KeyPress) {
      e->ignore();
      return false;
    }
    return QWidget::event(e);
  }
};

TEST(InputEventFilter, SerialFollowsTheEventsDelivered) {
  tavelle::test::shell_qt_app();
  NorvInputEventFilter filter;
  SerialProbe parent;
  SerialProbe child(&parent);
  parent.show();
  child.setFocus();
  NorvInputEvent::end();

  // A key press, its shortcut override and its travel up to the parent are
  // one input event.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier, QStringLiteral("4"));
  QApplication::sendEvent(&child, &press);
  const std::optional<std::uint64_t> first = NorvInputEvent::current();
  ASSERT_TRUE(first.has_value());
  std::vector<std::optional<std::uint64_t>> all = child.seen;
  all.insert(all.end(), parent.seen.begin(), parent.seen.end());
  EXPECT_FALSE(parent.seen.empty());
  EXPECT_GE(all.size(), 3u);
  for (const auto& s : all) EXPECT_EQ(s, first);
  // The next press is another event.
  QKeyEvent next(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier, QStringLiteral("4"));
  QApplication::sendEvent(&child, &next);
  ASSERT_TRUE(NorvInputEvent::current().has_value());
  EXPECT_GT(*NorvInputEvent::current(), *first);

  QMouseEvent click(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&child, &click);
  ASSERT_TRUE(NorvInputEvent::current().has_value());
  EXPECT_GT(*NorvInputEvent::current(), *first);

  // A timer is no input event.
  QTimerEvent tick(1);
  QApplication::sendEvent(&child, &tick);
  EXPECT_FALSE(NorvInputEvent::current().has_value());

  // Nor is a queued call (the main queue's tasks).
  QApplication::sendEvent(&child, &press);
  ASSERT_TRUE(NorvInputEvent::current().has_value());
  bool ran = false;
  QMetaObject::invokeMethod(&child, [&] { ran = NorvInputEvent::current().has_value(); }, Qt::QueuedConnection);
  QCoreApplication::sendPostedEvents(&child);
  EXPECT_FALSE(ran);
}

TEST(InputEventFilter, ForgetsTheEventOnceRemoved) {
  tavelle::test::shell_qt_app();
  QWidget w;
  {
    NorvInputEventFilter filter;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&w, &press);
    EXPECT_TRUE(NorvInputEvent::current().has_value());
  }
  EXPECT_FALSE(NorvInputEvent::current().has_value());
  QKeyEvent again(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&w, &again);
  EXPECT_FALSE(NorvInputEvent::current().has_value());
}

}  // namespace
