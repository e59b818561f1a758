// The progress sheet of long work: Cancel (and Escape, and closing) asks the
// work to stop once, says so, and the sheet stays until its owner ends it.
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/progress_view.h"
#include "tests/app/qt/app_qt_test_support.h"

namespace {

using ProgressSheet = tavelle::test::ShellWidgetTest;

TEST_F(ProgressSheet, CancelAsksOnceAndTheSheetWaitsForTheWork) {
  QMainWindow window;
  window.resize(400, 300);
  window.show();
  int asked = 0;
  // The sheet deletes itself some time after finish(), so the test holds it through a QPointer,
  // which turns null on deletion where a plain pointer would dangle.
  QPointer<NorvProgressView> sheet = new NorvProgressView("Preparing to print…", [&] { ++asked; }, &window);
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  QPushButton* cancel = sheet->findChild<QPushButton*>("norv.progress.cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_EQ(sheet->titleLabel()->text(), "Preparing to print…");

  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(sheet->titleLabel()->text(), NorvProgressView::kCancellingText);
  // The button is already disabled here, so Escape and close() try the two remaining ways to
  // cancel. Neither may raise the count above 1 or hide the sheet.
  QTest::keyClick(sheet.data(), Qt::Key_Escape);
  sheet->close();
  EXPECT_EQ(asked, 1) << "one request, however it is asked";
  EXPECT_TRUE(sheet->isVisible()) << "the sheet stays until the work has ended";

  sheet->finish();
  EXPECT_FALSE(sheet->isVisible());
  QTest::qWait(0);
  // Deletion asked for with deleteLater waits as a DeferredDelete event, which an ordinary pass
  // over the events may leave queued. Sending those events by hand makes the null check below
  // certain.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
}

TEST_F(ProgressSheet, EscapeAndClosingAlsoCancel) {
  // Each pass needs a new sheet, because a sheet passes on a single request and a second way of
  // asking would not be counted.
  for (bool by_escape : {true, false}) {
    QMainWindow window;
    window.show();
    int asked = 0;
    auto* sheet = new NorvProgressView("Working…", [&] { ++asked; }, &window);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    if (by_escape) QTest::keyClick(sheet, Qt::Key_Escape);
    else sheet->close();
    EXPECT_EQ(asked, 1) << (by_escape ? "escape" : "close");
    sheet->finish();
  }
}

}  // namespace
