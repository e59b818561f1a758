#pragma once
// A QApplication for the whole run. QTest's input devices must not outlive
// it, so it is not a static that exit destroys.
#include <QApplication>

#include <gtest/gtest.h>

namespace tavelle::test {

// Made on first use; deleted when the test program's tests are over, before
// the exit handlers run.
inline QApplication& shell_qt_app() {
  static int argc = 1;
  static char name[] = "app_qt_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = [] {
    struct Teardown : ::testing::Environment {
      void TearDown() override { delete QApplication::instance(); }
    };
    ::testing::AddGlobalTestEnvironment(new Teardown);
    return new QApplication(argc, argv);
  }();
  return *app;
}

class ShellWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shell_qt_app(); }
};

}  // namespace tavelle::test
