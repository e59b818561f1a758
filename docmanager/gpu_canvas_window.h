#pragma once
// What the document manager needs of its second canvas window: the window's
// own canvas, showing it beside the document window, its rulers, and word
// when it closes. The application makes it (UiHost::make_gpu_window); tests
// use a headless one.
#include <functional>

namespace canvas {
class NorvSkiaView;
}

namespace docmanager {

class GpuCanvasWindow {
 public:
  virtual ~GpuCanvasWindow() = default;
  virtual canvas::NorvSkiaView& skiaView() = 0;
  virtual bool isVisible() const = 0;
  // Shows the window in front with the keys on its canvas, placed beside
  // the document window when it was not showing (a visible one stays where
  // it is), and retitles it.
  virtual void showBesideDocument() = 0;
  // Shows or hides its rulers; true when that changed anything (the rulers
  // are laid out again then).
  virtual bool setRulersVisible(bool visible) = 0;
  // Set by the manager; the window calls it when it is about to close.
  std::function<void()> onWindowClosed;
};

}  // namespace docmanager
