// Script dialogs on the screen: the message split at its first line feed,
// the buttons by kind, the prompt's field, and the progress sheet that a
// long run serves and whose Cancel it reads.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/qt/script_ui_host.h"
#include "tests/app/qt/app_qt_test_support.h"

namespace {

using ScriptDialogs = tavelle::test::ShellWidgetTest;

// Does `act` to the script alert once it is up.
void when_shown(std::function<void(QMessageBox*)> act) {
  // Call this before runModalAlert, which blocks until the alert is answered: the zero timer then
  // fires inside the alert's own event loop. The action is copied into the timer's closure because
  // this function has returned by then.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "norv.script.alert") {
        // The action usually closes the box, so the search ends here. Going on would also reach
        // the failure below although an alert was found.
        act(box);
        return;
      }
    ADD_FAILURE() << "no script alert shown";
  });
}

TEST_F(ScriptDialogs, APromptShowsItsDefaultInAFieldAndAnswersWhatWasTyped) {
  QtScriptUiHost host;
  scripting::NorvScriptAlert alert{"Name?", "", {"OK", "Cancel"}, true, "x"};
  QSize field_size;
  QString first_text;
  when_shown([&](QMessageBox* box) {
    auto* field = box->findChild<QLineEdit*>("norv.script.prompt.field");
    ASSERT_NE(field, nullptr);
    // Size and first text are copied out while the box is up, and checked after the modal call,
    // when the box can no longer be relied on.
    field_size = field->size();
    first_text = field->text();
    field->setText("Ada");
    box->findChild<QPushButton*>("norv.script.alert.ok")->click();
  });
  std::string typed;
  // The result is the index in the alert's button list: OK gives 0 here, and Cancel gives 1 in the
  // next test.
  EXPECT_EQ(host.runModalAlert(alert, typed), 0);
  EXPECT_EQ(typed, "Ada");
  EXPECT_EQ(first_text, "x");
  EXPECT_EQ(field_size, QSize(260, 24));
}

TEST_F(ScriptDialogs, TheMessageAndInformativeTextsAndCancel) {
  QtScriptUiHost host;
  // Only the informative part holds a line feed, and it must arrive whole, not cut into further
  // parts.
  scripting::NorvScriptAlert alert{"Delete?", "It cannot be undone.\nReally.", {"OK", "Cancel"}, false, ""};
  QString text, informative;
  when_shown([&](QMessageBox* box) {
    text = box->text();
    informative = box->informativeText();
    box->findChild<QPushButton*>("norv.script.alert.cancel")->click();
  });
  std::string unused;
  EXPECT_EQ(host.runModalAlert(alert, unused), 1);
  EXPECT_EQ(text, "Delete?");
  EXPECT_EQ(informative, "It cannot be undone.\nReally.");
}

TEST_F(ScriptDialogs, TheProgressSheetComesOnceAndReportsCancel) {
  QtScriptUiHost host;
  // The first report brings up the sheet, and false means the run may go on.
  EXPECT_FALSE(host.scriptProgress(0.1));
  QPushButton* cancel = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "norv.progress" && w->isVisible()) cancel = w->findChild<QPushButton*>("norv.progress.cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(host.scriptProgress(0.2));
  cancel->click();
  // The click itself returns nothing to the script. The run learns of it from the result of its
  // next progress report.
  EXPECT_TRUE(host.scriptProgress(0.3));
  host.endScriptProgress();
  QApplication::processEvents();
  // Visibility is checked and not existence, since a hidden sheet may still be waiting for its
  // deletion.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "norv.progress" && w->isVisible());
}

}  // namespace
