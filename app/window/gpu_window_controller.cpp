/*
 * Relays the ruler container's events to the document side, loads SVG text into the canvas and
 * keeps the title and the unrendered label current. Pushed text waits in pendingSVG_ until a
 * delayed task loads it; each load then starts a second delayed task that counts unsupported
 * elements. Camera changes arrive through the container and retitle the window. Delayed work and
 * relays reach the controller through a weak handle.
 */
#include "app/window/gpu_window_controller.h"

#include <cmath>

NorvGPUWindowController::NorvGPUWindowController(NorvGPURulerContainerView& rulers,
                                                 std::shared_ptr<kb::MainQueue> queue)
    : rulers_(rulers),
      view_(rulers.skiaViewPtr()),
      queue_(queue ? std::move(queue) : kb::MainQueue::current()),
      self_(std::make_shared<NorvGPUWindowController*>(this)) {
  // self_ holds a pointer to this controller and dies with it, so a relay that runs later fails to
  // lock and does nothing.
  std::weak_ptr<NorvGPUWindowController*> weak = self_;
  rulers_.onGuideCreateContent = [weak](const std::string& kind, double position) {
    if (auto s = weak.lock(); s && (*s)->onGuideCreateContent) (*s)->onGuideCreateContent(kind, position);
  };
  rulers_.onGuideDialog = [weak](const std::string& request, double position) {
    if (auto s = weak.lock(); s && (*s)->onGuideDialog) (*s)->onGuideDialog(request, position);
  };
  rulers_.onRulerOriginSet = [weak](double x, double y) {
    if (auto s = weak.lock(); s && (*s)->onRulerOriginSet) (*s)->onRulerOriginSet(x, y);
  };
  rulers_.onCameraChanged = [weak] {
    if (auto s = weak.lock()) (*s)->synchronizeWindowTitle();
  };
  view_->setSceneMode(true);
}

NorvGPUWindowController::~NorvGPUWindowController() {
  // The container is held by reference and written to here, so it must outlive the controller.
  rulers_.onGuideCreateContent = nullptr;
  rulers_.onGuideDialog = nullptr;
  rulers_.onRulerOriginSet = nullptr;
  rulers_.onCameraChanged = nullptr;
  flushTask_.cancel();
  betaTask_.cancel();
}

void NorvGPUWindowController::showBeside(const std::optional<NorvWindowFrame>& main) {
  if (!window_) return;
  // A window already on screen keeps its place. A main window at x 100, 800 wide, puts a hidden
  // one at 912.
  if (!window_->isVisible() && main) window_->setFrameTopLeft(main->x + main->w + kGapBeside, main->y);
  window_->showAndFocus();
  synchronizeWindowTitle();
}

void NorvGPUWindowController::scheduleSVG(std::optional<std::string> svg) {
  // With a master model set or the window hidden, the text is dropped, not kept for later.
  if (!window_ || !window_->isVisible() || masterModel) return;
  pendingSVG_ = std::move(svg);
  // Each push restarts the wait: pushes at 0, 100 and 200 ms give one load near 450 ms, with the
  // last text.
  flushTask_.cancel();
  std::weak_ptr<NorvGPUWindowController*> weak = self_;
  flushTask_ = queue_->postDelayed(kThrottle, [weak] {
    auto s = weak.lock();
    if (!s) return;
    NorvGPUWindowController& c = **s;
    if (!c.pendingSVG_) return;
    std::optional<std::string> text = std::exchange(c.pendingSVG_, std::nullopt);
    c.view_->loadSVGString(text);
    c.startLabelCheck();
  });
}

void NorvGPUWindowController::loadSVGNow(std::optional<std::string> svg) {
  // An immediate load discards waiting text, which would otherwise replace the newer drawing
  // shortly after.
  flushTask_.cancel();
  pendingSVG_.reset();
  view_->loadSVGString(svg);
  view_->fitPage();
  startLabelCheck();
}

std::string NorvGPUWindowController::unrenderedLabel(std::int64_t n) {
  return "  " + std::to_string(n) + " element" + (n == 1 ? "" : "s") + " not rendered (beta)  ";
}

void NorvGPUWindowController::startLabelCheck() {
  betaTask_.cancel();
  std::weak_ptr<NorvGPUWindowController*> weak = self_;
  betaTask_ = queue_->postDelayed(kLabelDelay, [weak] {
    auto s = weak.lock();
    if (!s || !(*s)->window_) return;
    const std::int64_t n = (*s)->view_->unsupportedElementCount();
    (*s)->window_->setLabel(n > 0 ? unrenderedLabel(n) : std::string(), n < 1);
  });
}

std::string NorvGPUWindowController::windowTitleForDocumentDisplayName(const std::string& name) const {
  if (titleComposer) {
    double z = 0;
    // The view's scale is a factor, so 0.666 is passed on as 67 percent; without a usable scale
    // the composer gets none.
    if (view_->rulerZoom(&z, nullptr, nullptr) && z > 0) return titleComposer(name, std::llround(z * 100));
    return titleComposer(name, std::nullopt);
  }
  return name + " \xE2\x80\x94 " + (view_->renderBackendName().rfind("GPU", 0) == 0 ? "GPU" : "CPU");
}

void NorvGPUWindowController::synchronizeWindowTitle() {
  if (window_) window_->setTitle(windowTitleForDocumentDisplayName(displayName));
}

void NorvGPUWindowController::windowWillClose() {
  flushTask_.cancel();
  betaTask_.cancel();
  pendingSVG_.reset();
  if (onWindowClosed) onWindowClosed();
}
