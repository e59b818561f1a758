/*
 * Runs tasks from the application object's event loop, queued even when posted from its own
 * thread; a delayed task checks the flag shared with its token when the timer fires.
 */
#include "canvas/view/qt_main_queue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace canvas {

void QtMainQueue::post(Task fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

kb::PostToken QtMainQueue::postDelayed(std::chrono::nanoseconds delay, Task fn) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  kb::PostToken token(flag);
  // Rounds up, so 0.2 ms becomes 1 ms, not zero.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
  QTimer::singleShot(ms, QCoreApplication::instance(), [flag, fn = std::move(fn)] {
    if (!flag->load()) fn();
  });
  return token;
}

bool QtMainQueue::isMainThread() const {
  auto* app = QCoreApplication::instance();
  // With no application object the answer is false on every thread.
  return app && QThread::currentThread() == app->thread();
}

}  // namespace canvas
