#include "app/qt/app_shell.h"

#include <QApplication>
#include <QWidget>

namespace {

// "key=Title<Class> main=Title<Class> firstResponder=Class" for crash records.
std::string shell_window_state() {
  if (!QApplication::instance()) return "(no application)";
  auto describe = [](QWidget* w) -> std::string {
    if (!w) return "(none)<->";
    const std::string title = w->windowTitle().isEmpty() ? "(untitled)" : w->windowTitle().toStdString();
    return title + "<" + w->metaObject()->className() + ">";
  };
  QWidget* key = QApplication::activeWindow();
  std::string s = "key=" + describe(key) + " main=" + describe(key);
  if (QWidget* f = QApplication::focusWidget()) s += std::string(" firstResponder=") + f->metaObject()->className();
  return s;
}

NorvLaunchHooks with_shell_hooks(NorvLaunchHooks hooks) {
  if (!hooks.crash_window_state) hooks.crash_window_state = shell_window_state;
  return hooks;
}

}  // namespace

NorvAppShell::NorvAppShell(std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args, NorvLaunchHooks hooks)
    : host_(std::make_unique<QtUiHost>()) {
  delegate_ = std::make_unique<AppDelegate>(*host_, std::move(queue), std::move(args), with_shell_hooks(std::move(hooks)));
  host_->set_delegate(delegate_.get());
  documents_ = std::make_unique<NorvDocumentController>(*host_, *delegate_);
}

NorvAppShell::~NorvAppShell() {
  documents_.reset();
  host_->set_delegate(nullptr);
}
