#pragma once
// The windows palettes deal with, as ports: the document window a palette
// floats over (HostWindow) and the palette's own window (PaletteWindow),
// plus the gate that holds back bringing windows forward while Tavelle is
// in the background.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/framework/palette_geometry.h"

namespace ui {

class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual PRect frame() const = 0;
  // The content area in screen coordinates.
  virtual PRect contentFrame() const = 0;
  virtual std::optional<PRect> screenVisibleFrame() const = 0;
  virtual bool isVisible() const = 0;
};

class PaletteWindow;

// Order-front requests for raised windows made while the application is
// inactive wait here, at most once per window, and are carried out when the
// application becomes active.
class NorvAppFrontmostGate {
 public:
  static NorvAppFrontmostGate& shared();

  bool applicationActive() const { return active_; }
  bool allowsOrderingFront(PaletteWindow& w);
  void deferUntilActive(PaletteWindow& w);
  void cancelDeferred(PaletteWindow& w);
  std::size_t deferredCount();
  void applicationDidResignActive() { active_ = false; }
  // Takes the whole queue and orders every window still there front.
  void applicationDidBecomeActive();

 private:
  void prune(PaletteWindow* also);
  bool active_ = true;
  std::vector<std::weak_ptr<PaletteWindow>> queue_;
};

// A palette window. The ordering rules (the gate, ending text editing,
// deactivation hiding) live here; the platform supplies the rest.
class PaletteWindow : public std::enable_shared_from_this<PaletteWindow> {
 public:
  explicit PaletteWindow(NorvAppFrontmostGate& gate) : gate_(gate) {}
  virtual ~PaletteWindow() = default;

  virtual std::string title() const = 0;
  virtual PRect frame() const = 0;
  virtual void setFrame(const PRect& r, bool display) = 0;
  void setFrameOrigin(PPoint p) {
    const PRect f = frame();
    setFrame({p.x, p.y, f.w, f.h}, false);
  }
  virtual bool isVisible() const = 0;
  virtual double alpha() const = 0;
  virtual void setAlpha(double a) = 0;
  virtual int level() const { return 3; }
  virtual PSize minSize() const = 0;
  virtual PSize maxSize() const = 0;
  virtual void setMinSize(PSize s) = 0;
  virtual void setMaxSize(PSize s) = 0;
  virtual void setContentMinWidth(double w) = 0;
  // The content's own size once laid out; none before.
  virtual std::optional<PSize> fittingSize() const = 0;
  virtual std::shared_ptr<HostWindow> parentWindow() const = 0;
  // Becomes a child of `parent`, ordered above it, at the floating level.
  virtual void addAsChildOf(const std::shared_ptr<HostWindow>& parent) = 0;
  virtual void removeFromParent() = 0;
  virtual bool inLiveResize() const { return false; }
  virtual std::optional<PRect> screenVisibleFrame() const = 0;
  // Whether a text field of the palette has the keyboard.
  virtual bool firstResponderIsText() const { return false; }
  virtual void endTextEditing() {}
  virtual void close() = 0;

  // Ordering through the gate.
  void orderFront();
  void orderOut();
  // The application resigned or regained active.
  void hideForDeactivation();
  void restoreAfterDeactivation();

  bool hiddenForDeactivate() const { return hidden_for_deactivate_; }
  void setHiddenForDeactivate(bool v) { hidden_for_deactivate_ = v; }
  std::shared_ptr<HostWindow> takeDeactivateParent() {
    auto p = deactivate_parent_.lock();
    deactivate_parent_.reset();
    return p;
  }
  void setDeactivateParent(const std::shared_ptr<HostWindow>& p) { deactivate_parent_ = p; }

  // Set by the manager: the platform calls them.
  std::function<void()> on_moved, on_resized, on_became_key;

 protected:
  virtual void platformOrderFront() = 0;
  virtual void platformOrderOut() = 0;
  void prepareOrderOut();

 private:
  friend class NorvAppFrontmostGate;
  NorvAppFrontmostGate& gate_;
  bool hidden_for_deactivate_ = false;
  std::weak_ptr<HostWindow> deactivate_parent_;
};

}  // namespace ui
