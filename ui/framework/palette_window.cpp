/*
 * Holds back raising a window whose level is above 0 while the application is inactive, and
 * replays the request when it becomes active. Ordering a palette out cancels its waiting request,
 * so one closed in the meantime does not come back. Hiding for deactivation keeps a weak link to
 * the parent, which restoring uses to attach the palette again.
 */
#include "ui/framework/palette_window.h"

#include <algorithm>

namespace ui {

NorvAppFrontmostGate& NorvAppFrontmostGate::shared() {
  static NorvAppFrontmostGate* gate = new NorvAppFrontmostGate;
  return *gate;
}

// Drops expired entries along with `also`, so queueing a window twice leaves one entry, at the
// back.
void NorvAppFrontmostGate::prune(PaletteWindow* also) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [also](const std::weak_ptr<PaletteWindow>& w) {
                                auto s = w.lock();
                                return !s || s.get() == also;
                              }),
               queue_.end());
}

bool NorvAppFrontmostGate::allowsOrderingFront(PaletteWindow& w) {
  if (w.level() > 0 && !active_) {
    deferUntilActive(w);
    return false;
  }
  return true;
}

void NorvAppFrontmostGate::deferUntilActive(PaletteWindow& w) {
  prune(&w);
  queue_.push_back(w.weak_from_this());
}

void NorvAppFrontmostGate::cancelDeferred(PaletteWindow& w) { prune(&w); }

std::size_t NorvAppFrontmostGate::deferredCount() {
  prune(nullptr);
  return queue_.size();
}

void NorvAppFrontmostGate::applicationDidBecomeActive() {
  active_ = true;
  std::vector<std::weak_ptr<PaletteWindow>> taken;
  // The queue is swapped out so that an orderFront call which changes it cannot disturb the loop.
  taken.swap(queue_);
  for (auto& w : taken)
    if (auto s = w.lock()) s->orderFront();
}

void PaletteWindow::orderFront() {
  if (!gate_.allowsOrderingFront(*this)) return;
  platformOrderFront();
}

void PaletteWindow::prepareOrderOut() {
  if (firstResponderIsText()) endTextEditing();
  gate_.cancelDeferred(*this);
  hidden_for_deactivate_ = false;
}

void PaletteWindow::orderOut() {
  prepareOrderOut();
  platformOrderOut();
}

void PaletteWindow::hideForDeactivation() {
  if (!isVisible()) return;
  auto parent = parentWindow();
  removeFromParent();
  prepareOrderOut();
  platformOrderOut();
  // Set after prepareOrderOut, which clears the hidden flag; the parent was read before the detach
  // for the same reason.
  deactivate_parent_ = parent;
  hidden_for_deactivate_ = true;
}

void PaletteWindow::restoreAfterDeactivation() {
  if (!hidden_for_deactivate_) return;
  hidden_for_deactivate_ = false;
  auto parent = takeDeactivateParent();
  if (gate_.allowsOrderingFront(*this)) platformOrderFront();
  if (parent && parent->isVisible() && parentWindow() != parent) addAsChildOf(parent);
}

}  // namespace ui
