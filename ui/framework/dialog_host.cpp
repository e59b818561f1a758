/*
 * Places, sizes, shows and closes dialog windows through an abstract window port, and decides what
 * their keys and undo commands do. NorvFloatingDialogCore is told of window and application events
 * and keeps flags that tell its own placement from the user's: a window recentres as it is resized
 * until the user moves it or starts a live resize. present() fits the size, centres and then
 * shows, with the last steps run later on the queue; after windowWillClose it does nothing. Frames
 * are kept in the user defaults as text.
 */
#include "ui/framework/dialog_host.h"

#include <algorithm>
#include <cmath>

#include "util/defaults.h"

namespace ui {

namespace {

double r(double v) { return std::round(v); }  // halves away from zero

bool near(PSize a, PSize b) { return std::abs(a.w - b.w) < 0.5 && std::abs(a.h - b.h) < 0.5; }

int& placedWindowCount() {
  static int n = 0;
  return n;
}

}  // namespace

std::optional<PRect> dialogTargetScreen(const DialogScreenCandidates& c) {
  for (const std::optional<PRect>* o : {&c.parent, &c.mainWindow, &c.keyWindow, &c.underMouse, &c.mainScreen, &c.firstScreen})
    if (*o) return **o;
  return std::nullopt;
}

PPoint centeredOrigin(const PRect& f, const PRect& v) {
  PPoint p;
  // A frame too large for the screen lines up with minX across and with maxY in height; one that
  // fits is centred on a whole point and kept inside. Width 400 on a screen from 0 to 1001 gives
  // 500.5 - 200 = 300.5, rounded to 301.
  p.x = f.w >= v.w ? v.minX() : std::min(v.maxX() - f.w, std::max(v.minX(), r(v.midX() - f.w / 2)));
  p.y = f.h >= v.h ? v.maxY() - f.h : std::min(v.maxY() - f.h, std::max(v.minY(), r(v.midY() - f.h / 2)));
  return p;
}

std::string dialogFrameAutosaveName(const std::string& title, bool resizable) {
  return "NorvAuxDialog.frame." + title + (resizable ? ".r3" : "");
}

// ---------------------------------------------------------------------------
// NorvFloatingDialogCore
// ---------------------------------------------------------------------------

NorvFloatingDialogCore::NorvFloatingDialogCore(std::shared_ptr<DialogWindowPort> window, std::string title,
                                               bool resizable, std::shared_ptr<kb::Defaults> defaults,
                                               std::shared_ptr<kb::MainQueue> queue)
    : window_(std::move(window)),
      title_(std::move(title)),
      resizable_(resizable),
      defaults_(std::move(defaults)),
      queue_(queue ? std::move(queue) : kb::MainQueue::current()) {}

void NorvFloatingDialogCore::fitFixedContentSize() {
  // Setting a size can change what the content asks for, so it is measured again, at most four
  // times in case it never settles.
  for (int pass = 0; pass < 4; ++pass) {
    std::optional<PSize> s = window_->fittingSize();
    if (!s || !(s->w > 1 && s->h > 1)) return;
    if (near(*s, window_->contentSize())) return;
    window_->setContentSize(*s);
  }
}

void NorvFloatingDialogCore::applyResizableContentLimits() {
  const std::optional<PRect> screen = window_->targetScreen();
  const double limit = screen ? std::floor(0.95 * screen->h) : 855;
  for (int pass = 0; pass < 4; ++pass) {
    std::optional<PSize> s = window_->fittingSize();
    if (!s || !(s->w > 1 && s->h > 1)) return;
    window_->setContentMinSize(*s);
    // The width is fixed at the fitting width and only the height can grow. On a screen 1000 high,
    // content of 400 by 300 may go from 300 to 950; content taller than the limit raises it to its
    // own height.
    window_->setContentMaxSize({s->w, std::max(limit, s->h)});
    if (near(*s, window_->contentSize())) return;
    window_->setContentSize(*s);
  }
}

void NorvFloatingDialogCore::restoreSavedContentSize() {
  if (!defaults_) return;
  const std::optional<std::string> saved = defaults_->stringValue(dialogFrameAutosaveName(title_, resizable_));
  if (!saved) return;
  const PRect f = rectFromString(*saved);
  if (f.empty()) return;
  double w = f.w, h = f.h;
  const PSize mn = window_->contentMinSize(), mx = window_->contentMaxSize();
  if (mn.w > 1 && mn.h > 1) {
    // The limits are content sizes but the saved size is a frame's, so they are converted before
    // comparing.
    const PSize fr = window_->frameSizeForContent(mn);
    w = std::max(w, fr.w);
    h = std::max(h, fr.h);
  }
  // A maximum of 100000 or more in either direction counts as no limit.
  if (mx.w > 1 && mx.h > 1 && mx.w < 100000 && mx.h < 100000) {
    const PSize fr = window_->frameSizeForContent(mx);
    w = std::min(w, fr.w);
    h = std::min(h, fr.h);
  }
  // Only the size is used: the dialog is centred afterwards.
  window_->setFrameSize({w, h});
}

void NorvFloatingDialogCore::center() {
  // While this is set, windowDidMove does not take the move for the user's, which would lock and
  // save the placement.
  applying_placement_ = true;
  if (std::optional<PRect> v = window_->targetScreen()) {
    const PRect f = window_->frame();
    const PPoint o = centeredOrigin(f, *v);
    if (o.x != f.x || o.y != f.y) window_->setFrameOrigin(o);
  } else {
    window_->platformCenter();
  }
  applying_placement_ = false;
}

void NorvFloatingDialogCore::present() {
  if (did_close_) return;
  if (!resizable_) fitFixedContentSize();
  if (resizable_) {
    // Limits come first, because the restored size is clamped to them.
    applyResizableContentLimits();
    restoreSavedContentSize();
  }
  center();
  // A window left at alpha 0 is brought back to 1, not to invisible.
  const double restore = window_->alpha() > 0 ? window_->alpha() : 1;
  // The object has to be owned by a shared_ptr: otherwise this is empty, the posted steps do
  // nothing and a newly shown window stays at alpha 0.
  std::weak_ptr<NorvFloatingDialogCore> weak = weak_from_this();
  if (window_->isVisible()) {
    window_->makeKeyAndOrderFront();
  } else {
    window_->setAlpha(0);
    window_->makeKeyAndOrderFront();
    // On screen but invisible until its final size and place are known.
    queue_->post([weak, restore] {
      auto self = weak.lock();
      if (!self || self->did_close_) return;
      if (!self->resizable_) self->fitFixedContentSize();
      self->center();
      self->window_->setAlpha(restore);
    });
  }
  attached_ = window_->attachToParent();
  // saveFrame writes nothing until this is set, so the first sizing and centring above do not
  // overwrite the saved frame.
  presented_ = true;
  queue_->post([weak] {
    auto self = weak.lock();
    if (self && !self->did_close_) self->window_->focusFirstTextField();
  });
}

void NorvFloatingDialogCore::close() {
  if (did_close_) return;
  window_->close();
}

void NorvFloatingDialogCore::saveFrame() {
  if (!presented_ || did_close_ || !defaults_) return;
  (void)defaults_->setString(dialogFrameAutosaveName(title_, resizable_), rectToString(window_->frame()));
}

void NorvFloatingDialogCore::windowWillStartLiveResize() { placement_locked_ = true; }

void NorvFloatingDialogCore::windowDidMove() {
  if (applying_placement_) return;
  if (window_->isVisible() && window_->alpha() > 0) {
    // From here on windowDidResize no longer recentres the window.
    placement_locked_ = true;
    saveFrame();
  }
}

void NorvFloatingDialogCore::windowDidResize() {
  if (!placement_locked_ && !applying_placement_ && !window_->inLiveResize()) center();
  if (window_->alpha() > 0) saveFrame();
}

void NorvFloatingDialogCore::windowDidBecomeKey() { window_->orderFront(); }

void NorvFloatingDialogCore::applicationDidResignActive() {
  if (did_close_ || !window_->isVisible()) return;
  // Marks only a window hidden here, so becoming active does not bring up one that was already out
  // of sight.
  hidden_for_deactivate_ = true;
  if (window_->hasParent()) window_->detachFromParent();
  window_->orderOut();
}

void NorvFloatingDialogCore::applicationDidBecomeActive() {
  if (did_close_ || !hidden_for_deactivate_) return;
  hidden_for_deactivate_ = false;
  window_->orderFront();
  window_->attachToParent();
}

void NorvFloatingDialogCore::windowWillClose() {
  if (did_close_) return;
  // Set before the callbacks, so a close() made from onClose returns at once.
  did_close_ = true;
  if (window_->hasParent()) window_->detachFromParent();
  // Moved out first, so the callback and what it captured are released when this call ends.
  std::function<void()> fn = std::move(onClose);
  onClose = nullptr;
  if (fn) fn();
  if (refocus) queue_->post(refocus);
}

// ---------------------------------------------------------------------------
// Standalone windows
// ---------------------------------------------------------------------------

void placeWindowByAutosaveName(DialogWindowPort& window, const std::string& name, std::optional<PRect> screen,
                               kb::Defaults& defaults) {
  if (std::optional<std::string> saved = defaults.stringValue("NSWindow Frame " + name)) {
    const PRect f = rectFromString(*saved);
    if (!f.empty()) {
      window.setFrameSize({f.w, f.h});
      window.setFrameOrigin({f.x, f.y});
      return;
    }
  }
  const std::optional<PRect> target = screen ? screen : window.targetScreen();
  if (target) {
    const PRect f = window.frame();
    const PPoint o = centeredOrigin(f, *target);
    if (o.x != f.x || o.y != f.y) window.setFrameOrigin(o);
  } else {
    window.platformCenter();
  }
  // The first window placed without a saved frame stays centred. Each later one is shifted by 26
  // points per earlier window, x up and y down, so the third moves by 52, as far as the screen
  // allows.
  const int n = placedWindowCount()++;
  if (n <= 0 || !target) return;
  const PRect v = *target, f = window.frame();
  const double x = std::min(std::max(v.minX(), v.maxX() - f.w), std::max(v.minX(), f.x + 26.0 * n));
  const double y = std::min(std::max(v.minY(), v.maxY() - f.h), std::max(v.minY(), f.y - 26.0 * n));
  window.setFrameOrigin({x, y});
}

void saveWindowFrame(const DialogWindowPort& window, const std::string& name, kb::Defaults& defaults) {
  (void)defaults.setString("NSWindow Frame " + name, rectToString(window.frame()));
}

void resetPlacedWindowCountForTests() { placedWindowCount() = 0; }

// ---------------------------------------------------------------------------
// Keys and undo
// ---------------------------------------------------------------------------

DialogKeyAction dialogKeyAction(const DialogKeyEvent& e, bool hasCancel, bool hasConfirm, bool sheetAttached) {
  if (!e.keyDown) return DialogKeyAction::pass;
  // Cancel is tested first and ignores modifiers and attached sheets, which confirm does not.
  if (hasCancel && (e.key == DialogKeyEvent::Key::escape || e.escapeText)) return DialogKeyAction::cancel;
  if (hasConfirm && !sheetAttached && !e.control && !e.alt && !e.meta &&
      (e.key == DialogKeyEvent::Key::ret || e.key == DialogKeyEvent::Key::keypadEnter))
    return DialogKeyAction::confirm;
  return DialogKeyAction::pass;
}

bool dialogValidatesUndo(const NorvDialogUndoRouter* router, bool redo) {
  if (!router) return false;
  const std::function<bool()>& can = redo ? router->canRedo : router->canUndo;
  // An unset test counts as nothing to undo or redo.
  return can && can();
}

void dialogPerformUndo(const NorvDialogUndoRouter* router, bool redo) {
  if (!router) return;
  const std::function<void()>& fn = redo ? router->performRedo : router->performUndo;
  if (fn) fn();
}

namespace {
bool isUndoAction(const docmanager::NorvCommand& c) { return c.action == "undo" || c.action == "redo"; }
}  // namespace

bool NorvDialogUndoResponder::responds_to(const docmanager::NorvCommand& cmd) const {
  // A key dialog answers even without an undo router; validate then turns the command off.
  return isUndoAction(cmd) && key_dialog_ && key_dialog_().dialogIsKey;
}

docmanager::NorvMenuValidation NorvDialogUndoResponder::validate(const docmanager::NorvCommand& cmd) const {
  if (!responds_to(cmd)) return docmanager::NorvMenuValidation::off();
  const KeyDialog k = key_dialog_();
  return docmanager::NorvMenuValidation::when(dialogValidatesUndo(k.router.get(), cmd.action == "redo"));
}

void NorvDialogUndoResponder::perform(const docmanager::NorvCommand& cmd) {
  if (!responds_to(cmd)) return;
  const KeyDialog k = key_dialog_();
  dialogPerformUndo(k.router.get(), cmd.action == "redo");
}

}  // namespace ui
