#pragma once
// A dialog host without windows: remembers what it showed and lets a test
// close a dialog the ways a person can (a button, Escape, the close box).
#include <memory>
#include <vector>

#include "docmanager/floating_dialog.h"

namespace docmanager {

class FakeDialogWindow final : public NorvFloatingDialogWindow {
 public:
  explicit FakeDialogWindow(std::weak_ptr<NorvFloatingDialog> d) : dialog(std::move(d)) {}
  void close() override {
    ++closes;
    if (open) {
      open = false;
      if (auto d = dialog.lock()) d->window_will_close();
    }
  }
  void bring_to_front() override { ++raises; }
  // Escape: the window's cancel handler, else a plain close.
  void press_escape() {
    auto d = dialog.lock();
    if (d && d->onCancel)
      d->onCancel();
    else
      close();
  }
  void click_close_box() { close(); }

  std::weak_ptr<NorvFloatingDialog> dialog;
  bool open = true;
  int closes = 0, raises = 0;
};

class FakeDialogHost final : public FloatingDialogHost {
 public:
  std::shared_ptr<NorvFloatingDialogWindow> present(const std::shared_ptr<NorvFloatingDialog>& dialog) override {
    auto w = std::make_shared<FakeDialogWindow>(dialog);
    windows.push_back(w);
    dialogs.push_back(dialog);
    return w;
  }
  FakeDialogWindow& last_window() { return *windows.back(); }
  NorvDialogForm& last_form() { return *dialogs.back()->content; }
  const std::string& last_title() const { return dialogs.back()->title; }

  std::vector<std::shared_ptr<FakeDialogWindow>> windows;
  std::vector<std::shared_ptr<NorvFloatingDialog>> dialogs;
};

}  // namespace docmanager
