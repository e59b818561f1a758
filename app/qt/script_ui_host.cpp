/*
 * Shows a script's questions as modal message boxes and a running script's progress as a window
 * with Cancel. An alert blocks in its own event loop and returns the index of the chosen button.
 * Progress is polled: the first call makes the window, later calls let it handle events and report
 * the cancel mark, and endScriptProgress finishes the window and clears the mark for the next run.
 */
#include "app/qt/script_ui_host.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/qt/progress_view.h"

namespace {

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QWidget* dialog_parent() {
  if (QWidget* w = QApplication::activeWindow()) return w;
  return nullptr;
}

}  // namespace

int QtScriptUiHost::runModalAlert(const scripting::NorvScriptAlert& alert, std::string& field_text) {
  QMessageBox box(dialog_parent());
  box.setObjectName(QStringLiteral("norv.script.alert"));
  box.setAccessibleName(qtext(alert.message));
  box.setWindowTitle(QStringLiteral("Script"));
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.setText(qtext(alert.message));
  if (!alert.informative.empty()) box.setInformativeText(qtext(alert.informative));
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    QPushButton* b = box.addButton(qtext(alert.buttons[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    b->setObjectName(QStringLiteral("norv.script.alert.") + qtext(alert.buttons[i]).toLower());
    b->setAccessibleName(qtext(alert.buttons[i]));
    buttons.push_back(b);
  }
  if (!buttons.empty()) box.setDefaultButton(buttons.front());
  // Escape answers with the last button, the same one the fallback after exec() picks.
  if (buttons.size() > 1) box.setEscapeButton(buttons.back());
  QLineEdit* field = nullptr;
  if (alert.has_field) {
    field = new QLineEdit(qtext(alert.field_text), &box);
    field->setObjectName(QStringLiteral("norv.script.prompt.field"));
    field->setAccessibleName(QStringLiteral("Answer"));
    field->setFixedSize(260, 24);
    field->selectAll();
    // Under the texts, above the buttons: the accessory view's place.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      // The button box sits in the grid's last row: it is taken out, the field gets that row, and
      // the box goes back one lower. With four rows the field lands in row 3 and the box in row 4.
      const int row = grid->rowCount() - 1;
      QLayoutItem* buttonsRow = grid->itemAtPosition(row, 0);
      QWidget* buttonBox = buttonsRow ? buttonsRow->widget() : nullptr;
      if (buttonBox) grid->removeWidget(buttonBox);
      grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
      if (buttonBox) grid->addWidget(buttonBox, row + 1, 0, 1, grid->columnCount());
    }
    field->setFocus();
  }
  box.exec();
  // Without a recognised click the last button counts, so three buttons give 2. An empty button
  // list gives -1, which is returned as 0.
  int chosen = static_cast<int>(buttons.size()) - 1;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) chosen = static_cast<int>(i);
  // The text goes back whichever button ended the box, so the caller must look at the index too.
  if (field) field_text = field->text().toStdString();
  return chosen < 0 ? 0 : chosen;
}

bool QtScriptUiHost::scriptProgress(double) {
  if (!progress_) {
    cancelled_ = false;
    progress_ = new NorvProgressView("Running script\xE2\x80\xA6", [this] { cancelled_ = true; }, dialog_parent());
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->show();
  }
  // The script holds the main thread; this is when the window answers.
  QApplication::processEvents(QEventLoop::AllEvents, 20);
  return cancelled_;
}

void QtScriptUiHost::endScriptProgress() {
  if (progress_) progress_->finish();
  progress_ = nullptr;
  cancelled_ = false;
}
