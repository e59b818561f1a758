#pragma once
// What assistive technology is told about our windows and pop-ups where Qt's
// own answers mislead on Linux: a floating dialog is a plain tool window to
// Qt (a "filler" to AT-SPI) and says so as a dialog here; a drop-down list
// is named by its current value there, and by its label here.
#include <QComboBox>

class QAccessibleInterface;
class QObject;
class QString;

namespace ui {

// A drop-down list that assistive technology names by its accessible name
// (its label) rather than by its current choice. Qt answers for a plain
// QComboBox itself; classes of our own reach our interface.
class NorvLabelledComboBox final : public QComboBox {
  Q_OBJECT
 public:
  explicit NorvLabelledComboBox(QWidget* parent = nullptr);
};

// Installs the accessible interfaces once per process (later calls do
// nothing); the dialog windows call it as they are made.
void installAccessibleRoles();
// The factory itself, for tests.
QAccessibleInterface* norvAccessibleFactory(const QString& className, QObject* object);

}  // namespace ui
