#pragma once
// Widgets need a QApplication; the test main comes from gtest_main, so the
// fixture makes one on first use and keeps it for the whole run.
#include <QApplication>

#include <gtest/gtest.h>

namespace tavelle::test {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "util_view_tests";
  static char* argv[] = {name, nullptr};
  // ctest sets this; a test binary started by hand needs no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

class WidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qt_app(); }
};

}  // namespace tavelle::test
