/*
 * Turns what the user does with the zoom field and scrollbars into calls on the chrome delegate.
 * Zoom changes and scroll refreshes are posted to the main queue, while fitting, dragging and
 * arrow steps call the delegate directly. The delegate is held weakly and locked at each use, so
 * an action after it has gone does not reach it.
 */
#include "app/window/chrome_controls.h"

NorvZoomControl::NorvZoomControl(NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue, float min_zoom,
                                 float max_zoom)
    : state_(state), queue_(std::move(queue)), min_(min_zoom), max_(max_zoom) {
  // The callback writes through this, so the control must stay at one address while subscribed.
  zoom_watch_ = state_.zoom.subscribe([this](const float& z) { text_ = norv_zoom_field_text(z); });
}

// Text that does not parse, such as "abc", is replaced by the published zoom.
void NorvZoomControl::commit_text() {
  if (auto v = norv_parse_zoom_text(text_))
    apply_zoom(*v);
  else
    text_ = norv_zoom_field_text(state_.zoom.get());
}

void NorvZoomControl::apply_zoom(float percent) {
  const float z = norv_clamp_zoom(percent, min_, max_);
  if (state_.delegate.expired() || !queue_) return;
  // The task captures the state and not this, so it does not depend on the control still existing
  // when it runs.
  NorvChromeState* state = &state_;
  std::weak_ptr<NorvChromeDelegate> weak = state_.delegate;
  // The state outlives the window's chrome only while its document does;
  // the task checks the delegate, which goes with the document.
  queue_->post([state, weak, z] {
    auto d = weak.lock();
    if (!d) return;
    d->set_zoom(z);
    state->zoom.set(z);
    d->refresh_workarea_scroll();
  });
}

void NorvZoomControl::fit_on_screen() {
  auto d = state_.delegate.lock();
  if (!d) return;
  d->fit_page();
  state_.workarea_scroll.set(d->workarea_scroll());
}

NorvScrollbar::NorvScrollbar(bool vertical, NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue)
    : vertical_(vertical), state_(state), queue_(std::move(queue)), model_(vertical) {}

void NorvScrollbar::drag_changed(double translation, double track, double knob_length) {
  auto next = model_.drag_changed(state_.workarea_scroll.get(), translation, track, knob_length);
  if (!next) return;
  // The knob follows the pointer at once; the canvas pans after.
  state_.workarea_scroll.set(next);
  auto d = state_.delegate.lock();
  if (!d) return;
  // The other axis comes from a fresh reading, so a drag on this bar does not send back an
  // outdated position for it.
  if (auto fresh = d->workarea_scroll()) {
    if (vertical_)
      d->scroll_workarea_to(fresh->scroll_x, next->scroll_y);
    else
      d->scroll_workarea_to(next->scroll_x, fresh->scroll_y);
  }
}

void NorvScrollbar::drag_ended() {
  model_.drag_ended();
  request_refresh();
}

void NorvScrollbar::step(double delta) {
  auto d = state_.delegate.lock();
  if (!d) return;
  if (auto fresh = d->workarea_scroll()) {
    // The step starts from the canvas's current scroll, with a delta of 0 on the other axis.
    auto [x, y] = NorvScrollbarModel::step_target(*fresh, vertical_ ? 0 : delta, vertical_ ? delta : 0);
    d->scroll_workarea_to(x, y);
  }
}

void NorvScrollbar::request_refresh() {
  if (!queue_) return;
  std::weak_ptr<NorvChromeDelegate> weak = state_.delegate;
  queue_->post([weak] {
    if (auto d = weak.lock()) d->refresh_workarea_scroll();
  });
}
