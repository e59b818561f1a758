/*
 * Turns a form description into Qt widgets: one control for each field and one push button for
 * each form button. Edits flow from a control's signal into the form through edit or edit_text. In
 * the other direction the form's on_refresh callback runs reload, which copies the form's values
 * and enabled states into the controls. The loading_ flag is up during that copy, so signals
 * raised by it are not taken for user edits. Buttons pass their key to the form's press, and
 * accepting ones first post a notification so that pending number entry is written.
 */
#include "ui/dialogs/form_dialog_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/framework/view/dialog_controls.h"
#include "util/notification_center.h"
#include "ui/framework/view/accessible_roles.h"

using docmanager::NorvDialogForm;
using docmanager::NorvFormButton;
using docmanager::NorvFormField;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

NorvFormDialogView::NorvFormDialogView(std::shared_ptr<NorvDialogForm> form, QWidget* parent)
    : QWidget(parent), form_(std::move(form)) {
  setObjectName(qs(form_->view));
  auto* outer = new QVBoxLayout(this);
  auto* rows = new QFormLayout;
  outer->addLayout(rows);
  for (const NorvFormField& f : form_->fields) {
    // The handlers below capture this copy, so they don't depend on the field's place in the
    // form's list.
    const std::string key = f.key;
    QWidget* w = nullptr;
    switch (f.kind) {
      case NorvFormField::Kind::number:
      case NorvFormField::Kind::integer: {
        // The kit's number field: lenient entry ("−12", "45°", "12 %"),
        // every parsing keystroke applied, Escape back to the value it had.
        auto* field = new ui::NorvStdNumberField(qs(f.label.empty() ? key : f.label), this);
        ui::NorvStdNumberFieldModel& m = field->model();
        // Held weakly, so the number field's model does not keep the form alive; once the form is
        // gone it reads 0.
        std::weak_ptr<NorvDialogForm> weak = form_;
        m.get = [weak, key] {
          auto form = weak.lock();
          return form ? form->value(key) : 0.0;
        };
        m.set = [this, key](double v) {
          if (!loading_) form_->edit(key, v);
        };
        m.lower = f.minimum;
        m.upper = f.maximum;
        m.decimals = f.kind == NorvFormField::Kind::integer ? 0 : f.decimals;
        field->setFixedWidth(84);
        field->start();
        w = field;
        break;
      }
      case NorvFormField::Kind::check: {
        auto* box = new QCheckBox(qs(f.label), this);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
          if (!loading_) form_->edit(key, on ? 1 : 0);
        });
        w = box;
        break;
      }
      case NorvFormField::Kind::choice: {
        auto* box = new ui::NorvLabelledComboBox(this);
        for (const std::string& c : f.choices) box->addItem(qs(c));
        // Connected after the items are added, because a combo box makes its first item current by
        // itself. The form stores the index, so picking the third choice writes 2; -1 means no
        // selection and is not written.
        connect(box, &QComboBox::currentIndexChanged, this, [this, key](int i) {
          if (!loading_ && i >= 0) form_->edit(key, i);
        });
        w = box;
        break;
      }
      case NorvFormField::Kind::text: {
        auto* line = new QLineEdit(this);
        connect(line, &QLineEdit::textEdited, this, [this, key](const QString& t) {
          if (!loading_) form_->edit_text(key, t.toStdString());
        });
        w = line;
        break;
      }
      case NorvFormField::Kind::label: w = new QLabel(this); break;
    }
    w->setObjectName(qs("norv.dialog." + key));
    w->setAccessibleName(qs(f.label.empty() ? key : f.label));
    controls_[key] = w;
    // A check box carries its own label, so it takes the whole row.
    if (f.kind == NorvFormField::Kind::check) {
      rows->addRow(w);
    } else if (!f.suffix.empty() && (f.kind == NorvFormField::Kind::number || f.kind == NorvFormField::Kind::integer)) {
      // The unit stands beside the number.
      auto* cell = new QWidget(this);
      auto* line = new QHBoxLayout(cell);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(w);
      line->addWidget(new QLabel(qs(f.suffix).trimmed(), cell));
      line->addStretch(1);
      rows->addRow(qs(f.label), cell);
    } else {
      rows->addRow(qs(f.label), w);
    }
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const NorvFormButton& b : form_->buttons) {
    auto* push = new QPushButton(qs(b.title), this);
    push->setObjectName(qs("norv.dialog.button." + b.key));
    // With auto-default off, focusing another button doesn't take Enter away from the accept
    // button.
    push->setAutoDefault(false);
    push->setDefault(b.role == NorvFormButton::Role::accept);
    const std::string key = b.key;
    // The form may close the window that holds this view: hold the form.
    const bool accepts = b.role == NorvFormButton::Role::accept;
    connect(push, &QPushButton::clicked, this, [form = form_, key, accepts] {
      // Every number field of the key window writes what is typed first.
      if (accepts) kb::NotificationCenter::defaultCenter().post(kb::kNorvStdDialogWillConfirm);
      form->press(key);
    });
    buttons->addWidget(push);
  }
  outer->addLayout(buttons);
  form_->on_refresh = [this] { reload(); };
  reload();
}

// The form is shared and can outlive this view; its callback holds a bare pointer to the view, so
// it must be cleared here.
NorvFormDialogView::~NorvFormDialogView() {
  if (form_) form_->on_refresh = nullptr;
}

QWidget* NorvFormDialogView::control(const std::string& key) const {
  auto it = controls_.find(key);
  return it == controls_.end() ? nullptr : it->second;
}

void NorvFormDialogView::reload() {
  loading_ = true;
  for (const NorvFormField& f : form_->fields) {
    QWidget* w = control(f.key);
    if (!w) continue;
    w->setEnabled(f.enabled);
    if (auto* n = qobject_cast<ui::NorvStdNumberField*>(w)) {
      // No value is pushed here: the model is told of the change and has its get callback to read
      // the form.
      n->model().valueChanged();
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
      c->setChecked(f.value != 0);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
      cb->setCurrentIndex(static_cast<int>(f.value));
    } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
      // Setting the text moves the cursor to the end, so equal text is left alone and a refresh
      // during typing keeps the caret in place.
      if (l->text() != qs(f.text)) l->setText(qs(f.text));
    } else if (auto* lab = qobject_cast<QLabel*>(w)) {
      lab->setText(qs(f.text));
    }
  }
  loading_ = false;
}

bool NorvFormDialogView::hasAccept() const {
  for (const NorvFormButton& b : form_->buttons)
    if (b.role == NorvFormButton::Role::accept) return true;
  return false;
}

// Presses the first accept button as a click would, and does nothing when there is none. The local
// reference keeps the form, and the button's key inside it, alive if the press destroys this view;
// the immediate return avoids touching members afterwards.
void NorvFormDialogView::accept() {
  for (const NorvFormButton& b : form_->buttons)
    if (b.role == NorvFormButton::Role::accept) {
      std::shared_ptr<NorvDialogForm> keep = form_;
      kb::NotificationCenter::defaultCenter().post(kb::kNorvStdDialogWillConfirm);
      keep->press(b.key);
      return;
    }
}
