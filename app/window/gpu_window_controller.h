#pragma once
// NorvGPUWindowController: a second window on a drawing, without a toolkit.
// Its canvas sits in its own ruler container; it shows the document's master
// scene (or loads SVG text pushed to it, throttled), reports how many
// elements its canvas leaves unrendered, titles its window with the
// document's name and this canvas's zoom, and opens beside the document
// window. The window itself is a small port the toolkit implements.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/ruler_container.h"
#include "util/main_queue.h"

namespace vectormodel {
class NorvSkiaModel;
}

// The platform window of the second canvas.
class NorvGPUWindowPort {
 public:
  virtual ~NorvGPUWindowPort() = default;
  virtual bool isVisible() const = 0;
  // Top left of the window's frame in screen points (y down) and its size.
  virtual void setFrameTopLeft(double x, double y) = 0;
  virtual double frameHeight() const = 0;
  // Shows the window in front and gives its canvas the keys.
  virtual void showAndFocus() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setLabel(const std::string& text, bool hidden) = 0;
};

// Where the document window is on screen (top left and size, y down).
struct NorvWindowFrame {
  double x = 0, y = 0, w = 0, h = 0;
};

class NorvGPUWindowController {
 public:
  static constexpr double kWidth = 900, kHeight = 640;
  static constexpr std::chrono::milliseconds kThrottle{250};
  static constexpr std::chrono::milliseconds kLabelDelay{300};
  static constexpr double kGapBeside = 12;

  // Over the window's ruler container (which holds the canvas).
  NorvGPUWindowController(NorvGPURulerContainerView& rulers, std::shared_ptr<kb::MainQueue> queue);
  ~NorvGPUWindowController();
  NorvGPUWindowController(const NorvGPUWindowController&) = delete;
  NorvGPUWindowController& operator=(const NorvGPUWindowController&) = delete;

  // The toolkit's window; set once, before showing.
  void setWindow(NorvGPUWindowPort* window) { window_ = window; }
  canvas::NorvSkiaView& skiaView() { return *view_; }
  NorvGPURulerContainerView& rulerContainer() { return rulers_; }

  // The document side (set by the document manager).
  std::function<void(const std::string& kind, double position)> onGuideCreateContent;
  std::function<void(const std::string& request, double position)> onGuideDialog;
  std::function<void(double x, double y)> onRulerOriginSet;
  std::function<void()> onWindowClosed;
  // The window title for a display name at a zoom percent (none: the
  // document's stored zoom). Unset: the name and the render back end.
  std::function<std::string(const std::string& name, std::optional<std::int64_t> zoom)> titleComposer;
  std::string displayName = "Untitled";
  std::shared_ptr<vectormodel::NorvSkiaModel> masterModel;
  std::optional<std::string> documentBaseDir;

  // Places the window 12 points right of the main window, tops level,
  // unless it is showing already; then shows it and retitles it.
  void showBeside(const std::optional<NorvWindowFrame>& main);
  // Throttled: only the last text of a burst loads, 0.25 s after it.
  void scheduleSVG(std::optional<std::string> svg);
  void loadSVGNow(std::optional<std::string> svg);
  std::string windowTitleForDocumentDisplayName(const std::string& name) const;
  void synchronizeWindowTitle();
  void windowWillClose();

  const std::optional<std::string>& pendingSVG() const { return pendingSVG_; }
  // The label's text ("  3 elements not rendered (beta)  ") for a count.
  static std::string unrenderedLabel(std::int64_t count);

 private:
  void startLabelCheck();

  NorvGPURulerContainerView& rulers_;
  std::shared_ptr<canvas::NorvSkiaView> view_;
  std::shared_ptr<kb::MainQueue> queue_;
  NorvGPUWindowPort* window_ = nullptr;
  std::optional<std::string> pendingSVG_;
  kb::PostToken flushTask_, betaTask_;
  std::shared_ptr<NorvGPUWindowController*> self_;
};
