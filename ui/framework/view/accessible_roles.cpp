#include "ui/framework/view/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QString>

#include <string_view>

#include "ui/framework/view/norv_floating_dialog.h"

namespace ui {
namespace {

// A dialog window: Qt's widget interface with the dialog role.
class NorvAccessibleDialog final : public QAccessibleWidget {
 public:
  explicit NorvAccessibleDialog(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }
};

// A drop-down list named by its label; its value is the current choice.
class NorvAccessibleComboBox final : public QAccessibleWidget {
 public:
  explicit NorvAccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    auto* box = static_cast<QComboBox*>(widget());
    if (t == QAccessible::Name) return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
    if (t == QAccessible::Value) return box->currentText();
    return QAccessibleWidget::text(t);
  }
};

}  // namespace

NorvLabelledComboBox::NorvLabelledComboBox(QWidget* parent) : QComboBox(parent) { installAccessibleRoles(); }

QAccessibleInterface* norvAccessibleFactory(const QString&, QObject* object) {
  if (auto* dialog = qobject_cast<NorvAuxDialogWindow*>(object)) return new NorvAccessibleDialog(dialog);
  // Our own drop-down lists (Qt answers for plain ones before any factory
  // installed later); editable ones keep Qt's interface, which exposes
  // their text field.
  if (auto* box = qobject_cast<QComboBox*>(object);
      box && std::string_view(box->metaObject()->className()) != "QComboBox" && !box->isEditable())
    return new NorvAccessibleComboBox(box);
  return nullptr;
}

void installAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(&norvAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace ui
