#pragma once
// The second canvas window on a drawing: its own canvas in its own rulers,
// bound to the document's master scene, with the unrendered-elements label.
#include <QWidget>

#include <memory>
#include <vector>

#include "app/menu_model.h"
#include "app/window/gpu_window_controller.h"
#include "docmanager/gpu_canvas_window.h"
#include "util/subscription.h"

#include <QPointer>
#include <functional>

class QLabel;
class QMenuBar;
class NorvQtMenus;
class NorvRulerContainerWidget;
namespace docmanager {
class NorvDocManager;
}

class NorvGPUWindow final : public QWidget, public NorvGPUWindowPort {
  Q_OBJECT
 public:
  NorvGPUWindow(docmanager::NorvDocManager& manager, const std::string& display_name,
                std::optional<std::string> document_dir, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvGPUWindow() override;

  NorvGPUWindowController& controller() { return *controller_; }
  NorvRulerContainerWidget* rulerContainer() const { return rulers_; }
  // The menu bar every document window has; its commands go through
  // `router`, which the window keeps.
  void installMenus(NorvQtMenus& menus, std::unique_ptr<NorvMenuRouter> router);
  QMenuBar* menuBar() const { return menu_bar_; }
  QLabel* label() const { return label_; }

  // NorvGPUWindowPort
  bool isVisible() const override { return QWidget::isVisible(); }
  void setFrameTopLeft(double x, double y) override;
  double frameHeight() const override { return frameGeometry().height(); }
  void showAndFocus() override;
  void setTitle(const std::string& title) override;
  void setLabel(const std::string& text, bool hidden) override;

 Q_SIGNALS:
  // A canvas action sent without a target (the document window routes it).
  void actionRequested(const QString& action);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  NorvRulerContainerWidget* rulers_ = nullptr;
  QLabel* label_ = nullptr;
  std::unique_ptr<NorvGPUWindowController> controller_;
  std::vector<kb::Subscription> watches_;
  QMenuBar* menu_bar_ = nullptr;
  std::unique_ptr<NorvMenuRouter> router_;
};

// The document manager's side of one second canvas window: the manager holds
// it while the window is open; it deletes the window when it goes.
class NorvGPUCanvasWindowHost final : public docmanager::GpuCanvasWindow {
 public:
  // `documentFrame` answers where the document window is.
  NorvGPUCanvasWindowHost(NorvGPUWindow* window, std::function<std::optional<NorvWindowFrame>()> documentFrame);
  ~NorvGPUCanvasWindowHost() override;
  NorvGPUWindow* window() const { return window_.data(); }

  canvas::NorvSkiaView& skiaView() override;
  bool isVisible() const override;
  void showBesideDocument() override;
  bool setRulersVisible(bool visible) override;

 private:
  QPointer<NorvGPUWindow> window_;
  std::function<std::optional<NorvWindowFrame>()> documentFrame_;
};
