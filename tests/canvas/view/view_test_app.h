#pragma once
// The one QApplication of the canvas widget tests, at a device-pixel ratio
// of 2 on the offscreen platform, and a drain of its event queue.
#include <QApplication>

namespace canvas::test {

inline QApplication& app_at_ratio_two() {
  static int argc = 1;
  static char name[] = "canvas_view_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  // Kept until the process ends: destroying it among the exit handlers tears
  // down the input devices after parts of Qt they need have gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Drains the Qt queue so that posted frames are drawn.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace canvas::test
