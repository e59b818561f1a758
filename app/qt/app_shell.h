/*
 * Owns the application's long-lived objects and lends references to them, valid only while the
 * shell lives.
 */
#pragma once
// The windowed application's parts wired together: the Qt UiHost, the
// application delegate and the document controller.
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/qt/document_controller.h"
#include "app/qt/qt_ui_host.h"
#include "util/main_queue.h"

namespace ui {
class NorvPaletteManager;
class QtPaletteHost;
}  // namespace ui

// Held by unique_ptr while only declared here, so the destructor must be defined where the full
// type is included.
class NorvInputEventFilter;

class NorvAppShell {
 public:
  NorvAppShell(std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args, NorvLaunchHooks hooks = {});
  ~NorvAppShell();

  AppDelegate& delegate() { return *delegate_; }
  QtUiHost& host() { return *host_; }
  NorvDocumentController& documents() { return *documents_; }
  ui::NorvPaletteManager& palettes() { return *palettes_; }
  ui::QtPaletteHost& paletteHost() { return *palette_host_; }

 private:
  // Members are destroyed in reverse order, so the delegate goes before the host it was built on.
  std::unique_ptr<NorvInputEventFilter> input_events_;
  std::unique_ptr<QtUiHost> host_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<NorvDocumentController> documents_;
  std::unique_ptr<ui::QtPaletteHost> palette_host_;
  std::unique_ptr<ui::NorvPaletteManager> palettes_;
};
