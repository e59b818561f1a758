#pragma once
// One document tab strip's behaviour without a toolkit: hover, click, close,
// middle click, wheel scrolling, dragging a tab to a new place (shared by
// every strip of the group), Escape, the settle animation after a drop and
// the context menu. The widget passes pointer events in view points (origin
// top left) and draws from the state read here; requests leave only through
// the delegate.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/tab_strip_model.h"
#include "util/clock.h"

class NorvTabStrip;

class NorvTabStripDelegate {
 public:
  virtual ~NorvTabStripDelegate() = default;
  virtual void tabBarDidSelect(NorvTabStrip& strip, const std::string& identifier) = 0;
  virtual void tabBarDidClose(NorvTabStrip& strip, const std::string& identifier) = 0;
  // None: the strip's menu has no enabled "New Document…".
  virtual bool tabBarCanRequestNewDocument() const { return false; }
  virtual void tabBarDidRequestNewDocument(NorvTabStrip&) {}
  virtual void tabBarDidRequestOpenDocument(NorvTabStrip&) {}
  virtual std::optional<std::string> tabBarFileForIdentifier(NorvTabStrip&, const std::string&) { return std::nullopt; }
  virtual void tabBarReveal(NorvTabStrip&, const std::string& /*file*/) {}
};

// The strips of one process and the tab order they share.
class NorvTabStripGroup {
 public:
  static NorvTabStripGroup& shared();
  const std::vector<std::string>& order() const { return order_; }

 private:
  friend class NorvTabStrip;
  void replace_order(std::vector<std::string> order, NorvTabStrip* source);
  std::vector<std::string> order_;
  std::vector<NorvTabStrip*> strips_;
};

struct NorvTabPoint {
  double x = 0, y = 0;
};

class NorvTabStrip {
 public:
  explicit NorvTabStrip(NorvTabMeasure measure, NorvTabStripGroup& group = NorvTabStripGroup::shared(),
                        std::shared_ptr<kb::Clock> clock = kb::Clock::system());
  ~NorvTabStrip();
  NorvTabStrip(const NorvTabStrip&) = delete;
  NorvTabStrip& operator=(const NorvTabStrip&) = delete;

  NorvTabStripDelegate* delegate = nullptr;
  // The strip needs drawing again.
  std::function<void()> onChanged;

  void setSize(double width, double height = kNorvTabBarHeight);
  void setItems(std::vector<NorvDocumentTabItem> items);
  void tabOrderChangedElsewhere();

  const std::vector<NorvDocumentTabItem>& items() const { return items_; }
  const NorvTabLayout& layout();

  // --- pointer ---
  enum class Hit { none, body, close };
  Hit hitAt(NorvTabPoint p, int* index);
  int tabIndexAt(NorvTabPoint p);
  void mouseMoved(NorvTabPoint p);
  void mouseExited();
  void mouseDown(NorvTabPoint p);
  void mouseDragged(NorvTabPoint p);
  void mouseUp(NorvTabPoint p);
  // The middle button's release closes the tab under it.
  void middleClick(NorvTabPoint p);
  // Wheel or trackpad deltas; false when the strip does not scroll (the
  // event goes on).
  bool scrollWheel(double dx, double dy, bool precise, NorvTabPoint p);
  // Escape during a drag cancels it; true when the key was taken.
  bool escapePressed();

  // --- settle animation (the widget steps it at 60 Hz while settling()) ---
  void stepSettle();

  // --- context menu ---
  struct MenuEntry {
    std::string title;  // empty for a separator
    bool enabled = false;
    std::function<void()> action;
  };
  std::vector<MenuEntry> contextMenu(NorvTabPoint p);
  void menuClosed();

  // --- state the drawing reads ---
  int hoverTab() const { return hover_; }
  bool hoverClose() const { return hoverClose_; }
  int menuTab() const { return menuTab_; }
  bool dragging() const { return dragging_; }
  bool settling() const { return settling_; }
  // The lifted tab (dragged or settling) and where it is drawn; -1 for none.
  int liftedTab() const { return dragging_ ? dragIdx_ : settling_ ? settleIdx_ : -1; }
  double liftedX() const { return dragX_; }
  double scroll() const { return scroll_; }
  const std::string& toolTip() const { return toolTip_; }

  static constexpr double kDragStart = 4;
  static constexpr double kDropMargin = 26;
  static constexpr double kSettleSeconds = 0.12;

 private:
  void adopt(std::vector<NorvDocumentTabItem> items);
  void invalidate() { layoutValid_ = false; }
  void changed() {
    if (onChanged) onChanged();
  }
  void updateHover(NorvTabPoint p);
  void syncToolTip();
  void beginDrag();
  void dragTo(NorvTabPoint p);
  void moveDraggedTo(int index);
  void endDrag(bool commit);
  void startSettleAt(int index);
  void cancelSettle();
  double now() const;
  bool validIndex(int i) { return i >= 0 && i < static_cast<int>(layout().geom.size()) && i < static_cast<int>(items_.size()); }

  NorvTabMeasure measure_;
  NorvTabStripGroup& group_;
  std::shared_ptr<kb::Clock> clock_;
  std::vector<NorvDocumentTabItem> items_;
  std::string signature_;
  double width_ = 0, height_ = kNorvTabBarHeight;
  double scroll_ = 0;
  bool revealSelected_ = false;
  bool layoutValid_ = false;
  NorvTabLayout layout_;

  int hover_ = -1;
  bool hoverClose_ = false;
  std::string toolTip_;
  int pressTab_ = -1;
  bool pressClose_ = false;
  bool pressCanDrag_ = false;
  NorvTabPoint pressPoint_;
  double grabDX_ = 0;
  bool dragging_ = false;
  int dragIdx_ = -1;
  double dragX_ = 0;
  std::vector<std::string> dragUndo_;
  int menuTab_ = -1;
  bool settling_ = false;
  int settleIdx_ = -1;
  double settleFrom_ = 0, settleTo_ = 0, settleT0_ = 0;
};
