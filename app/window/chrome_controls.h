#pragma once
// The status row's zoom field and the two scrollbars as controllers over
// published state, without a toolkit. They show what the document manager
// publishes (zoom, work-area scroll) and send what the user does back to it
// through a port; every apply runs as a task on the main queue.
#include <memory>
#include <optional>
#include <string>

#include "app/window/chrome_models.h"
#include "util/main_queue.h"
#include "util/published.h"

// The document manager as the chrome reaches it.
class NorvChromeDelegate {
 public:
  virtual ~NorvChromeDelegate() = default;
  // Sets the canvas zoom (percent) and publishes it.
  virtual void set_zoom(float percent) = 0;
  virtual void fit_page() = 0;
  // The scroll state computed now from the canvas; none when it cannot be.
  virtual std::optional<NorvWorkareaScroll> workarea_scroll() = 0;
  // Pans so the work area is scrolled to (x, y), clamped into it.
  virtual void scroll_workarea_to(double x, double y) = 0;
  // Computes the scroll state again and publishes it.
  virtual void refresh_workarea_scroll() = 0;
};

// What the chrome reads and writes: the bottom-panel model's zoom and
// work-area scroll, and the manager behind it.
struct NorvChromeState {
  NorvChromeState(kb::Published<float>& z, kb::Published<std::optional<NorvWorkareaScroll>>& s)
      : zoom(z), workarea_scroll(s) {}
  kb::Published<float>& zoom;
  kb::Published<std::optional<NorvWorkareaScroll>>& workarea_scroll;
  std::weak_ptr<NorvChromeDelegate> delegate;
};

class NorvZoomControl {
 public:
  NorvZoomControl(NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue, float min_zoom = kNorvMinZoom,
                  float max_zoom = kNorvMaxZoom);

  // The field's text; follows every published zoom, also while typing.
  const std::string& text() const { return text_; }
  void set_text(std::string typed) { text_ = std::move(typed); }
  // Return in the field: the typed zoom applied, or the field reverts.
  void commit_text();
  // A preset or a typed value: clamped, then applied through the manager.
  void apply_zoom(float percent);
  void fit_on_screen();

 private:
  NorvChromeState& state_;
  std::shared_ptr<kb::MainQueue> queue_;
  float min_, max_;
  std::string text_ = "100%";
  kb::Subscription zoom_watch_;
};

class NorvScrollbar {
 public:
  NorvScrollbar(bool vertical, NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue);

  NorvKnob knob(double track) const { return model_.knob(state_.workarea_scroll.get(), track); }
  // Knob drag: total translation along the bar since the press.
  void drag_changed(double translation, double track, double knob_length);
  void drag_ended();
  // The arrows: ±40 points on this bar's axis.
  void step_back() { step(-kNorvScrollArrowStep); }
  void step_forward() { step(kNorvScrollArrowStep); }
  // Asks the manager, on a later turn, to publish the scroll state again.
  void request_refresh();

 private:
  void step(double delta);

  bool vertical_;
  NorvChromeState& state_;
  std::shared_ptr<kb::MainQueue> queue_;
  NorvScrollbarModel model_;
};
