#include "app/qt/app_shell.h"

NorvAppShell::NorvAppShell(std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args, NorvLaunchHooks hooks)
    : host_(std::make_unique<QtUiHost>()) {
  delegate_ = std::make_unique<AppDelegate>(*host_, std::move(queue), std::move(args), std::move(hooks));
  host_->set_delegate(delegate_.get());
}

NorvAppShell::~NorvAppShell() {
  host_->set_delegate(nullptr);
}
