/*
 * Keeps a dialog's fields and buttons as plain data, separate from the window that shows them, and
 * runs a dialog's close step once. User input enters through edit, edit_text and press, which call
 * the owner's handlers. Code changes fields through set, set_text and set_enabled, which call no
 * handler, and then asks for a redraw with refresh. Fields are found by key, and reading an
 * unknown key gives a default instead of failing.
 */
#include "docmanager/floating_dialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace docmanager {

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

NorvFormField& NorvDialogForm::add(NorvFormField f) {
  // A key stays unique: adding it again replaces the field where it stands, so the order of the
  // form does not change.
  for (NorvFormField& existing : fields)
    if (existing.key == f.key) return existing = std::move(f);
  fields.push_back(std::move(f));
  return fields.back();
}

NorvFormField& NorvDialogForm::number(std::string key, std::string label, double value, std::string suffix,
                                      int decimals) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.value = value;
  f.suffix = std::move(suffix);
  f.decimals = decimals;
  return add(std::move(f));
}

NorvFormField& NorvDialogForm::integer(std::string key, std::string label, double value) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = NorvFormField::Kind::integer;
  f.value = value;
  f.decimals = 0;
  return add(std::move(f));
}

NorvFormField& NorvDialogForm::check(std::string key, std::string label, bool value) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = NorvFormField::Kind::check;
  f.value = value ? 1 : 0;
  f.minimum = 0;
  f.maximum = 1;
  return add(std::move(f));
}

NorvFormField& NorvDialogForm::choice(std::string key, std::string label, std::vector<std::string> choices, int index) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = NorvFormField::Kind::choice;
  f.choices = std::move(choices);
  f.value = index;
  f.minimum = 0;
  // The value of a choice is its index, so three choices allow 0 to 2. The empty case is separate
  // because size() - 1 would wrap around to a huge number.
  f.maximum = f.choices.empty() ? 0 : static_cast<double>(f.choices.size() - 1);
  return add(std::move(f));
}

NorvFormField& NorvDialogForm::text(std::string key, std::string label, std::string value) {
  NorvFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = NorvFormField::Kind::text;
  f.text = std::move(value);
  return add(std::move(f));
}

void NorvDialogForm::button(std::string key, std::string title, NorvFormButton::Role role) {
  buttons.push_back({std::move(key), std::move(title), role});
}

NorvFormField* NorvDialogForm::field(const std::string& key) {
  for (NorvFormField& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

const NorvFormField* NorvDialogForm::field(const std::string& key) const {
  for (const NorvFormField& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

double NorvDialogForm::value(const std::string& key) const {
  const NorvFormField* f = field(key);
  return f ? f->value : 0;
}

int NorvDialogForm::chosen(const std::string& key) const {
  const NorvFormField* f = field(key);
  // -1 tells a missing field from the first choice, which is 0.
  return f ? static_cast<int>(f->value) : -1;
}

std::string NorvDialogForm::string(const std::string& key) const {
  const NorvFormField* f = field(key);
  return f ? f->text : std::string();
}

namespace {

double fit(const NorvFormField& f, double v) {
  // NaN or infinity keeps the old value. Otherwise the value is clamped, and all kinds but number
  // are rounded: for a choice with maximum 2, 7 becomes 2 and 0.6 becomes 1.
  if (!std::isfinite(v)) return f.value;
  v = std::clamp(v, f.minimum, f.maximum);
  if (f.kind != NorvFormField::Kind::number) v = std::round(v);
  return v;
}

}  // namespace

void NorvDialogForm::edit(const std::string& key, double v) {
  NorvFormField* f = field(key);
  if (!f || f->kind == NorvFormField::Kind::text || f->kind == NorvFormField::Kind::label) return;
  f->value = fit(*f, v);
  // Runs after the value is stored, so the handler reads the fitted number and not the raw input.
  if (on_edit) on_edit(*this, key);
}

void NorvDialogForm::edit_text(const std::string& key, const std::string& t) {
  NorvFormField* f = field(key);
  if (!f || f->kind != NorvFormField::Kind::text) return;
  f->text = t;
  if (on_edit) on_edit(*this, key);
}

void NorvDialogForm::press(const std::string& button) {
  // Hold the form: a button may close the dialog that owns it.
  auto keep = on_button;
  // The call goes through a copy of the handler, so its captures survive even if on_button is
  // replaced or destroyed while it runs.
  if (keep) keep(*this, button);
}

void NorvDialogForm::set(const std::string& key, double v) {
  // Fits the value as edit does but skips on_edit, so a handler can correct a field without
  // calling itself again.
  if (NorvFormField* f = field(key)) f->value = fit(*f, v);
}

void NorvDialogForm::set_text(const std::string& key, const std::string& t) {
  if (NorvFormField* f = field(key)) f->text = t;
}

void NorvDialogForm::set_enabled(const std::string& key, bool enabled) {
  if (NorvFormField* f = field(key)) f->enabled = enabled;
}

void NorvDialogForm::refresh() {
  if (on_refresh) on_refresh();
}

// ---------------------------------------------------------------------------
// Dialog
// ---------------------------------------------------------------------------

void NorvFloatingDialog::window_will_close() {
  // The flag is set before onClose runs, so a close that comes in again from inside it returns
  // here.
  if (didClose) return;
  didClose = true;
  // Keep the dialog alive through its own on-close: that usually drops the
  // last other reference to it.
  std::shared_ptr<NorvFloatingDialog> keep = shared_from_this();
  // onClose is moved out and cleared before the call, so whatever it captured is released when
  // this method ends. shared_from_this requires the dialog to be owned by a shared_ptr.
  std::function<void()> taken = std::move(onClose);
  onClose = nullptr;
  if (taken) taken();
}

std::function<void()> NorvFloatingDialog::closeWeakClosure(std::weak_ptr<NorvFloatingDialog> dialog) {
  return [dialog = std::move(dialog)] {
    auto d = dialog.lock();
    // The closure holds the dialog weakly, so it can be kept after the dialog is gone and then
    // does nothing. A dialog without a window goes straight to its close step.
    if (!d || d->didClose) return;
    if (d->window)
      d->window->close();
    else
      d->window_will_close();
  };
}

}  // namespace docmanager
