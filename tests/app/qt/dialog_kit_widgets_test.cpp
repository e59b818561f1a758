// The dialog kit's rows on Qt: footer, preset bar, slider row.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/app/qt/app_qt_test_support.h"
#include "ui/framework/view/dialog_controls.h"
#include "ui/framework/view/dialog_kit_widgets.h"
#include "ui/framework/view/norv_floating_dialog.h"
#include "util/defaults.h"

namespace {

using DialogKitWidgetsTest = tavelle::test::ShellWidgetTest;

TEST_F(DialogKitWidgetsTest, FooterReadsResetWhileAltIsHeldAndOKCommitsFieldsFirst) {
  // OK's action copies typed into seen. The 25 reaches seen only if the observer below has run
  // before the action; -1 would mean that OK did not run.
  double typed = 0, seen = -1;
  int cancels = 0;
  ui::NorvAdjustDialogFooterModel m;
  m.hasPreview = true;
  m.onOK = [&] { seen = typed; };
  m.onCancelOrReset = [&] { ++cancels; };
  ui::NorvAdjustDialogFooter footer(m);
  EXPECT_EQ(footer.cancelButton()->text(), "Cancel");
  ASSERT_NE(footer.previewBox(), nullptr);
  QTest::keyPress(&footer, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(footer.cancelButton()->text(), "Reset");
  QTest::keyRelease(&footer, Qt::Key_Alt, Qt::NoModifier);
  EXPECT_EQ(footer.cancelButton()->text(), "Cancel");
  EXPECT_GE(footer.minimumWidth(), footer.sizeHint().width());
  // A field of the key window writes what is typed before OK's action.
  kb::Subscription field = kb::NotificationCenter::defaultCenter().addObserver(
      kb::kNorvStdDialogWillConfirm, [&] { typed = 25; });
  footer.okButton()->click();
  EXPECT_EQ(seen, 25);
  footer.cancelButton()->click();
  EXPECT_EQ(cancels, 1);
}

TEST_F(DialogKitWidgetsTest, FooterIsTheDialogsReturnUnlessOKIsDisabled) {
  auto queue = std::make_shared<tavelle::test::ShellTestQueue>();
  // The queue is made current before the dialog exists and removed after its window is gone, so
  // work posted by either lands here.
  kb::MainQueue::setCurrent(queue);
  int oks = 0;
  ui::NorvAdjustDialogFooterModel m;
  m.onOK = [&] { ++oks; };
  auto* footer = new ui::NorvAdjustDialogFooter(m);
  auto* dialog = new ui::NorvFloatingDialog("Levels", false, nullptr, {}, footer, nullptr);
  dialog->present();
  queue->advance(std::chrono::milliseconds(0));
  // The window is owned here from now on and deleted by reset, after close and before the queue is
  // taken away.
  std::unique_ptr<QWidget> window(dialog->window());
  ASSERT_TRUE(dialog->window()->onConfirm);
  QTest::keyClick(dialog->window(), Qt::Key_Return);
  EXPECT_EQ(oks, 1);
  footer->setOkDisabled(true);
  // With OK disabled the window's onConfirm is empty, so Return has nothing to call and the count
  // stays at 1.
  EXPECT_FALSE(dialog->window()->onConfirm);
  QTest::keyClick(dialog->window(), Qt::Key_Return);
  EXPECT_EQ(oks, 1);
  dialog->close();
  window.reset();
  kb::MainQueue::setCurrent(nullptr);
}

TEST_F(DialogKitWidgetsTest, PresetBarSavesThroughItsSheetAndAppliesTheChoice) {
  auto defaults = std::make_shared<kb::Defaults>(std::filesystem::path());
  // amount plays the dialog's control: capture reads it into a preset, apply writes a preset back
  // to it.
  double amount = 5;
  auto model = std::make_shared<ui::NorvControlPresetBarModel>(defaults, "levels",
                                                               ui::NorvPreset{{"amount", ui::NorvPresetValue::number(1)}});
  model->capture = [&] { return ui::NorvPreset{{"amount", ui::NorvPresetValue::number(amount)}}; };
  model->apply = [&](const ui::NorvPreset& p) { amount = double(ui::presetInt(p, "amount", 0)); };
  ui::NorvControlPresetBar bar(model);
  EXPECT_EQ(bar.popup()->count(), 1) << "Custom alone";
  bar.openSave();
  EXPECT_FALSE(bar.saveButton()->isEnabled());
  // Blanks around the name are trimmed, as the selection below is "Warm". The empty name before
  // this had kept Save disabled.
  QTest::keyClicks(bar.saveNameField(), "  Warm ");
  ASSERT_TRUE(bar.saveButton()->isEnabled());
  bar.saveButton()->click();
  EXPECT_EQ(model->selection(), "Warm");
  ASSERT_EQ(bar.popup()->count(), 3) << "Custom, a divider, Warm";
  EXPECT_EQ(bar.popup()->currentText(), "Warm");
  // The preset was saved with 5. Changing to 9, then choosing Custom and Warm again, must bring 5
  // back. Row 1 is the divider, so Warm is row 2.
  amount = 9;
  bar.popup()->setCurrentIndex(0);
  bar.popup()->setCurrentIndex(2);
  EXPECT_EQ(amount, 5);
}

TEST_F(DialogKitWidgetsTest, SliderRowMovesTheFieldsTextAndTypingMovesTheSlider) {
  std::int64_t v = 12;
  int changes = 0;
  auto model = std::make_unique<ui::NorvStdSliderRowModel>(
      "Amount:", [&] { return v; }, [&](std::int64_t x) { v = x; }, -100, 100, true);
  model->onChange = [&] { ++changes; };
  ui::NorvStdSliderRow row(std::move(model), 80);
  row.resize(row.sizeHint());
  EXPECT_EQ(row.field()->text(), "+12");
  // A click on the slider's middle: 0, written on release.
  QTest::mouseClick(row.slider(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 8));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(row.field()->text(), "0");
  row.field()->setText("-30");
  Q_EMIT row.field()->textEdited(row.field()->text());
  EXPECT_EQ(v, -30);
  EXPECT_EQ(row.slider()->model().displayed(), -30);
  // One change for the click and one for the typed value; the slider following the text to -30
  // adds none.
  EXPECT_EQ(changes, 2);
}

TEST_F(DialogKitWidgetsTest, RadioRowRunsItsActionAndIgnoresClicksWhileDisabled) {
  int clicks = 0;
  ui::NorvStdRadioRow row("Relative", [&] { ++clicks; });
  row.resize(row.sizeHint());
  // Clicked 2 pixels from the right edge, so the row has to take clicks over its full width.
  QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(row.width() - 2, row.height() / 2));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(row.selected()) << "the dialog decides the selection";
  row.setSelected(true);
  EXPECT_TRUE(row.selected());
  row.setEnabled(false);
  QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(4, row.height() / 2));
  EXPECT_EQ(clicks, 1);
}

}  // namespace
