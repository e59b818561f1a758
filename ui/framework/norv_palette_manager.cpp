/*
 * Creates, places, sizes, shows and hides the floating palettes, and remembers their frames and
 * visibility in the defaults store. Showing a palette builds or reuses its panel, clamps it to a
 * screen, attaches it to a document window and then posts further work to the main queue: fitting,
 * revealing, clamping again and moving it off other palettes. Panels made here live in panels_;
 * palettes that run their own window are reached through callbacks in self_managed_. Tab, an open
 * file panel and application deactivation each hide palettes through separate state, so one can
 * end without undoing another. Coordinates have y going up, so keeping a top edge fixed means
 * recomputing y.
 */
#include "ui/framework/norv_palette_manager.h"

#include <algorithm>
#include <cmath>

#include "docmanager/norv_doc_manager.h"
#include "docmanager/view_models.h"
#include "ui/framework/palette_names.h"
#include "util/defaults.h"
#include "util/main_queue.h"

namespace ui {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

NorvPaletteManager::NorvPaletteManager(PaletteHost& host, std::shared_ptr<kb::Defaults> defaults,
                                       std::shared_ptr<kb::MainQueue> queue, NorvAppFrontmostGate& gate)
    : host_(host), defaults_(std::move(defaults)), queue_(std::move(queue)), gate_(gate) {}

// The panels are shared and may outlive the manager, while their handlers capture this, so the
// handlers are cleared here. Setting the flag stops work that is already queued.
NorvPaletteManager::~NorvPaletteManager() {
  *alive_ = false;
  for (auto& [name, p] : panels_) p->on_moved = p->on_resized = p->on_became_key = nullptr;
}

std::shared_ptr<kb::Defaults> NorvPaletteManager::store() const {
  return defaults_ ? defaults_ : kb::Defaults::standard();
}

// Without a queue the work is dropped. The closure holds the alive flag weakly, so work that runs
// after the manager is gone finds it expired or false and does nothing.
void NorvPaletteManager::post(std::function<void(NorvPaletteManager&)> fn) {
  if (!queue_) return;
  std::weak_ptr<bool> alive = alive_;
  queue_->post([this, alive, fn = std::move(fn)] {
    auto a = alive.lock();
    if (a && *a) fn(*this);
  });
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

docmanager::NorvDocManager* NorvPaletteManager::activeDoc() const {
  // active_doc_weak_ records whether the document could be tracked by a weak pointer when it was
  // set. If so, an expired one reads as no document; if not, the raw pointer is returned
  // unchecked, and setActiveDoc must be called with another value before that document dies.
  if (active_doc_weak_ && active_doc_.expired()) return nullptr;
  return active_doc_raw_;
}

std::shared_ptr<HostWindow> NorvPaletteManager::activeDocWindow() {
  auto* doc = activeDoc();
  return doc ? host_.documentWindow(doc) : nullptr;
}

std::shared_ptr<HostWindow> NorvPaletteManager::actingWindow() {
  if (auto w = activeDocWindow()) return w;
  return host_.mainWindow();
}

std::optional<PRect> NorvPaletteManager::screenFor(const PRect& r, const std::shared_ptr<HostWindow>& window) const {
  return screenVisibleFrame(host_.screens(), r, window ? window->screenVisibleFrame() : std::nullopt);
}

// Order matters to callers that walk the list: table names first in table order, then other
// panels, then self-managed windows. A self-managed window that is already listed as a panel is
// not added twice.
std::vector<std::shared_ptr<PaletteWindow>> NorvPaletteManager::allPaletteWindows() const {
  std::vector<std::shared_ptr<PaletteWindow>> out;
  for (std::string_view n : paletteNames)
    if (auto it = panels_.find(std::string(n)); it != panels_.end()) out.push_back(it->second);
  for (auto& [n, p] : panels_)
    if (!isPaletteName(n)) out.push_back(p);
  for (auto& [n, e] : self_managed_)
    if (auto w = e.panel ? e.panel() : nullptr; w && std::find(out.begin(), out.end(), w) == out.end())
      out.push_back(w);
  return out;
}

// The key comes from the panel's title, while makePanel reads it back by palette name, so the two
// have to match for a saved frame to be found.
void NorvPaletteManager::saveFrame(PaletteWindow& panel) {
  if (store()) (void)store()->setString(paletteFrameKey(panel.title()), rectToString(panel.frame()));
}

// ---------------------------------------------------------------------------
// Placement and clamping
// ---------------------------------------------------------------------------

void NorvPaletteManager::placePanelInitially(PaletteWindow& panel, NorvPaletteDock dock,
                                             const std::shared_ptr<HostWindow>& window) {
  // The screen is that of the given window, then the main window's, then the main screen.
  std::optional<PRect> v = window ? window->screenVisibleFrame() : std::nullopt;
  if (!v)
    if (auto main = host_.mainWindow()) v = main->screenVisibleFrame();
  if (!v) v = host_.screens().mainVisibleFrame();
  const PRect f = panel.frame();
  const PSize size{f.w, f.h};
  if (!v) return;  // no screen: the panel stays where the platform put it
  const PRect area = paletteArea(*v, window ? std::optional<PRect>(window->frame()) : std::nullopt, size, 0);
  // The cascade number is taken only once a screen is known, so a panel that could not be placed
  // uses none up.
  const int n = dock_cascade_.take(dock);
  panel.setFrameOrigin(keepInside(area, dockOrigin(area, dock, n, size), size));
}

// Returns true only when the panel was moved. The size is kept; only the origin changes.
bool NorvPaletteManager::clampPanelToScreen(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window,
                                            double overhang, double margin) {
  const PRect f = panel.frame();
  const auto v = screenFor(f, window);
  if (!v) return false;
  const PRect area =
      paletteArea(*v, window ? std::optional<PRect>(window->frame()) : std::nullopt, {f.w, f.h}, 2 * margin);
  const auto o = clampOrigin(f, area, overhang, margin);
  if (!o) return false;
  panel.setFrame({o->x, o->y, f.w, f.h}, false);
  return true;
}

// Writes to the store only when clamping moved the panel, so a frame that already fits is left as
// stored.
void NorvPaletteManager::clampAndSaveFrame(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window) {
  if (clampPanelToScreen(panel, window, 0, 8)) saveFrame(panel);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

std::shared_ptr<PaletteWindow> NorvPaletteManager::makePanel(const std::string& name,
                                                             const std::shared_ptr<HostWindow>& window) {
  // A palette has one panel; later calls return it and ignore the window argument.
  if (auto it = panels_.find(name); it != panels_.end()) return it->second;
  std::shared_ptr<PaletteWindow> panel = host_.makePanel(name);
  if (!panel) return nullptr;
  if (inVerticalGripPalettes(name)) {
    panel->setMinSize({100, 280});
    panel->setMaxSize({4000, 4000});
  }
  if (inTwoWayGripPalettes(name)) {
    panel->setMinSize({360, 240});
    panel->setMaxSize({12000, 4000});
  }
  // Stays true when no frame is stored or the stored one is not over 10 points both ways. A stored
  // 8 by 300 frame, for instance, is refused and the panel gets its default place.
  bool usedDefault = true;
  if (store())
    if (auto s = store()->stringValue(paletteFrameKey(name))) {
      const PRect r = rectFromString(*s);
      if (r.w > 10 && r.h > 10) {
        panel->setFrame(r, false);
        clampAndSaveFrame(*panel, window);
        usedDefault = false;
      }
    }
  if (usedDefault) placePanelInitially(*panel, placementDock(name), window);
  // The width is settled before the cascade below, which tests overlap with the panel's current
  // size.
  if (name == "Control Palette") forceControlPaletteWidth(*panel, window);
  if (usedDefault && !inAnchoredPalettes(name)) cascadeNewPanel(*panel);

  std::weak_ptr<PaletteWindow> weak = panel;
  // Posted work holds windows weakly: a task still queued when the application
  // object goes away is destroyed under the toolkit's event-list lock, and a
  // window released there would try to take that lock again.
  std::weak_ptr<HostWindow> weakWindow = window;
  // Posted here, ahead of the reveal and clamp that showPalette posts for the same panel, so those
  // work on the fitted size.
  post([weak, name, weakWindow, usedDefault](NorvPaletteManager& m) {
    if (auto p = weak.lock()) m.fitToContent(*p, name, weakWindow.lock(), usedDefault);
  });
  // The handlers are stored in the panel itself. A raw pointer is enough for them, and a shared
  // one would make the panel keep itself alive.
  PaletteWindow* raw = panel.get();
  panel->on_moved = [this, raw] {
    saveFrame(*raw);
  };
  panel->on_resized = [this, raw] {
    saveFrame(*raw);
    // During a live resize the frame is only saved. Clamping then would move the window under the
    // user's drag.
    if (!raw->inLiveResize()) clampAndSaveFrame(*raw, nullptr);
  };
  // Clicking a palette should not keep the keyboard from the canvas. The check is posted so that
  // it sees the first responder after the panel became key; a text field being edited keeps the
  // focus.
  panel->on_became_key = [this, weak] {
    post([weak](NorvPaletteManager& m) {
      auto p = weak.lock();
      if (!p || p->firstResponderIsText()) return;
      m.focusActiveCanvas();
    });
  };
  panels_[name] = panel;
  return panel;
}

// ---------------------------------------------------------------------------
// Show and hide
// ---------------------------------------------------------------------------

void NorvPaletteManager::showPalette(const std::string& name) { showPalette(name, actingWindow()); }

void NorvPaletteManager::showPalette(const std::string& name, std::shared_ptr<HostWindow> window) {
  // A self-managed palette is shown through its own callback, and nothing below applies to it: no
  // clamping, attaching or stored flag. A panel in panels_ under the same name takes precedence.
  if (auto it = self_managed_.find(name); it != self_managed_.end() && !panels_.count(name)) {
    if (it->second.show) it->second.show();
    return;
  }
  std::shared_ptr<PaletteWindow> panel = makePanel(name, window);
  if (!panel) return;
  clampAndSaveFrame(*panel, window);
  // An alpha of 0 may be left from a show whose reveal has not run yet, so it is replaced by 1; an
  // alpha of 0.8 is restored as 0.8.
  const double target = panel->alpha() > 0 ? panel->alpha() : 1.0;
  if (panel->isVisible()) {
    panel->orderFront();
  } else {
    // The panel comes up transparent and is revealed by posted work, after a new panel's fit, so
    // its resizing and move to the default place are not seen.
    panel->setAlpha(0);
    panel->orderFront();
    std::weak_ptr<PaletteWindow> weak = panel;
    post([weak, target](NorvPaletteManager&) {
      if (auto p = weak.lock()) p->setAlpha(target);
    });
  }
  // Must follow orderFront, because attachPanel ignores a panel that is not visible.
  attachPanel(*panel, attachTarget(window));
  std::weak_ptr<PaletteWindow> weak = panel;
  std::weak_ptr<HostWindow> weakWindow = window;
  // Clamps again with the size the posted fit left. The check against other palettes is posted
  // once more, so when several palettes are shown in one go it runs after each has had its clamp.
  post([weak, weakWindow](NorvPaletteManager& m) {
    auto p = weak.lock();
    if (!p) return;
    m.clampAndSaveFrame(*p, weakWindow.lock());
    m.post([weak](NorvPaletteManager& m2) {
      if (auto p2 = weak.lock()) m2.unheapPanel(*p2);
    });
  });
  if (store()) (void)store()->setBool(paletteVisibleKey(name), true);
  if (auto* doc = activeDoc(); doc && name == "Layers") doc->svg_layers_vm.scheduleRefresh();
}

// With userLevel false the stored visibility flag is left alone, so the next launch still opens
// the palette. A panel that is already hidden returns early, and its flag is not touched either.
void NorvPaletteManager::hideManagedPanel(const std::string& name, bool userLevel) {
  auto it = panels_.find(name);
  if (it == panels_.end() || !it->second->isVisible()) return;
  PaletteWindow& p = *it->second;
  saveFrame(p);
  p.orderOut();
  p.removeFromParent();
  if (userLevel && store()) (void)store()->setBool(paletteVisibleKey(name), false);
}

// Looks in panels_ first, as showPalette does, so both act on the same window when a name is in
// both maps.
void NorvPaletteManager::hidePalette(const std::string& name) {
  if (panels_.count(name)) {
    hideManagedPanel(name);
    return;
  }
  if (auto it = self_managed_.find(name); it != self_managed_.end()) {
    if (it->second.hide) it->second.hide();
  }
}

bool NorvPaletteManager::isPaletteVisible(const std::string& name) const {
  if (auto it = panels_.find(name); it != panels_.end()) return it->second->isVisible();
  if (auto it = self_managed_.find(name); it != self_managed_.end() && it->second.panel)
    if (auto w = it->second.panel()) return w->isVisible();
  return false;
}

// Self-managed palettes do not count here, unlike in isPaletteVisible. The open panel and
// deactivation code rely on this to list only panels from panels_.
bool NorvPaletteManager::isManagedPanelVisible(const std::string& name) const {
  auto it = panels_.find(name);
  return it != panels_.end() && it->second->isVisible();
}

bool NorvPaletteManager::hasPalette(const std::string& name) const {
  return isPaletteName(name) || self_managed_.count(name) > 0;
}

std::shared_ptr<PaletteWindow> NorvPaletteManager::panel(const std::string& name) const {
  auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : it->second;
}

void NorvPaletteManager::togglePalette(const std::string& name) {
  auto window = actingWindow();
  if (auto* doc = activeDoc()) setActiveDoc(doc);
  if (isPaletteVisible(name))
    hidePalette(name);
  else
    showPalette(name, window);
}

void NorvPaletteManager::registerSelfManaged(const std::string& name, NorvSelfManagedPalette entry) {
  self_managed_[name] = std::move(entry);
}

// Builds the list Tab works on: table palettes that have a panel, in table order, then the rest
// sorted by name. The closures check the alive flag because a ref can be kept longer than the
// manager.
std::vector<NorvPaletteRef> NorvPaletteManager::allPaletteRefs() {
  auto window = actingWindow();
  std::vector<NorvPaletteRef> first, second;
  std::weak_ptr<bool> alive = alive_;
  for (std::string_view n : paletteNames) {
    const std::string name(n);
    auto it = panels_.find(name);
    if (it == panels_.end()) continue;
    first.push_back({name, it->second,
                     [this, alive, name, window] {
                       if (auto a = alive.lock(); a && *a) showPalette(name, window);
                     },
                     // Hiding by Tab is temporary: the stored flag keeps what
                     // the user opened, for the next launch.
                     [this, alive, name] {
                       if (auto a = alive.lock(); a && *a) hideManagedPanel(name, false);
                     }});
  }
  // Compares windows, not names, so a window registered twice is toggled once.
  auto listed = [&](const std::shared_ptr<PaletteWindow>& w) {
    for (auto* v : {&first, &second})
      for (auto& r : *v)
        if (r.panel == w) return true;
    return false;
  };
  for (auto& [name, e] : self_managed_) {
    auto w = e.panel ? e.panel() : nullptr;
    if (w && !listed(w)) second.push_back({name, w, e.show, e.hide});
  }
  // Panels of names outside the table.
  for (auto& [name, p] : panels_) {
    if (isPaletteName(name) || listed(p)) continue;
    std::weak_ptr<PaletteWindow> weak = p;
    // These act on the window directly, without saving a frame, changing a flag or attaching the
    // panel to a document window.
    second.push_back({p->title(), p,
                      [weak] {
                        if (auto s = weak.lock()) s->orderFront();
                      },
                      [weak] {
                        if (auto s = weak.lock()) s->orderOut();
                      }});
  }
  std::stable_sort(second.begin(), second.end(),
                   [](const NorvPaletteRef& a, const NorvPaletteRef& b) { return a.name < b.name; });
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ---------------------------------------------------------------------------
// Sizing
// ---------------------------------------------------------------------------

void NorvPaletteManager::cascadeNewPanel(PaletteWindow& panel) {
  // Steps a new panel left and down until it shares no more than 30 points in width or height with
  // each visible panel.
  const PRect f0 = panel.frame();
  std::optional<PRect> v = panel.screenVisibleFrame();
  if (!v) v = host_.screens().mainVisibleFrame();
  if (!v) return;
  std::vector<PRect> others;
  for (auto& [n, p] : panels_)
    if (p.get() != &panel && p->isVisible()) others.push_back(p->frame());
  double x = f0.x, y = f0.y;
  // For example, a 200 by 300 panel placed exactly over another moves 7 steps: after 182 points
  // the shared width is 18. After 12 steps the panel stays where it got to, even if it still
  // overlaps.
  for (int i = 0; i < 12; ++i) {
    const PRect c{x, y, f0.w, f0.h};
    const bool overlaps = std::any_of(others.begin(), others.end(), [&](const PRect& o) {
      const PRect in = o.intersect(c);
      return in.w > 30 && in.h > 30;
    });
    if (!overlaps) break;
    x -= 26;
    y -= 26;
  }
  // Pulling the panel back inside the screen can bring some overlap back; unheapPanel looks again
  // once the panel is shown.
  panel.setFrameOrigin(keepInside(*v, {x, y}, {f0.w, f0.h}));
}

// Runs after a show and, unlike cascadeNewPanel, also counts self-managed windows. It moves the
// panel only when another window covers it heavily.
void NorvPaletteManager::unheapPanel(PaletteWindow& panel) {
  const PRect f = panel.frame();
  const auto v = screenFor(f, nullptr);
  if (!v) return;
  std::vector<PRect> others;
  for (auto& w : allPaletteWindows())
    if (w.get() != &panel && w->isVisible()) others.push_back(w->frame());
  auto heaped = [&](const PRect& r) {
    return std::any_of(others.begin(), others.end(), [&](const PRect& o) { return coversHeavily(r, o); });
  };
  if (others.empty() || !heaped(f)) return;
  for (int k = 1; k <= 16; ++k) {
    // Each try starts from the original frame, 26 points further left and down, up to 416. Near a
    // screen edge keepInside can return the same spot for several tries; those count as heaped
    // again and are skipped. If no try is free, the panel stays put.
    const PPoint c = keepInside(*v, {f.x - 26.0 * k, f.y - 26.0 * k}, {f.w, f.h});
    if (heaped({c.x, c.y, f.w, f.h})) continue;
    if (std::abs(c.x - f.x) > 0.5 || std::abs(c.y - f.y) > 0.5) {
      panel.setFrameOrigin(c);
      saveFrame(panel);
    }
    return;
  }
}

void NorvPaletteManager::fitToContent(PaletteWindow& panel, const std::string& name,
                                      const std::shared_ptr<HostWindow>& window, bool usedDefault) {
  const auto fit = panel.fittingSize();
  // A missing or tiny fitting size gives nothing to size by. Only the sizing is skipped; default
  // placement and clamping below still run.
  if (fit && fit->w > 44 && fit->h > 24) {
    const double fw = fit->w, fh = fit->h;
    // Palettes other than Tools get 16 points beyond their content width, so a content width of
    // 240 gives a 256 wide panel.
    const double a = name == "Tools" ? 0 : 16;
    const double base = fw + a;
    double W = name == "Control Palette" ? 900 : base;
    double H = fh;
    const PRect cur = panel.frame();
    // The height of a vertically resizable palette belongs to the user, so the current height is
    // kept within limits instead of the fitting height.
    if (inVerticalGripPalettes(name)) H = std::clamp(cur.h, 280.0, 1400.0);
    if (inTwoWayGripPalettes(name)) {
      W = std::max(W, cur.w);
      // Keeps the user's width but limits it to the screen less 16, unless the content needs more.
      // With a base of 376, a current width of 900 and an 800 wide screen, W becomes 784.
      if (auto v = screenFor(cur, window)) W = std::min(W, std::max(v->w - 16, base));
      H = std::clamp(cur.h, 240.0, 2400.0);
    }
    if (inColumnWidthGroup(name)) {
      // Palettes in this group share one width, taken from the narrowest usable content among
      // those that exist. Contents of 240 and 220 give 236 to both.
      double e = fw;
      for (std::string_view member : columnWidthGroup) {
        if (member == name) continue;
        auto it = panels_.find(std::string(member));
        if (it == panels_.end()) continue;
        if (auto n = it->second->fittingSize(); n && n->w > 44 && n->w < e) e = n->w;
      }
      W = a + e;
      for (std::string_view member : columnWidthGroup) {
        if (member == name) continue;
        auto it = panels_.find(std::string(member));
        if (it == panels_.end()) continue;
        PaletteWindow& o = *it->second;
        const PRect of = o.frame();
        // The other members are brought to the new width at once, since the one fitted now may
        // have lowered it. Differences of up to 2 points are ignored.
        if (std::abs(of.w - W) > 2) o.setFrame({of.x, of.y, W, of.h}, true);
        o.setContentMinWidth(W);
        if (inVerticalGripPalettes(member)) {
          // Equal minimum and maximum widths pin the width, so only the height can be dragged.
          o.setMinSize({W, 280});
          o.setMaxSize({W, 4000});
        }
      }
    }
    // Keeps the top edge. A frame at y 100 with height 300 has its top at 400; a new height of 250
    // puts y at 150.
    if (std::abs(cur.w - W) > 2 || std::abs(cur.h - H) > 2) panel.setFrame({cur.x, cur.maxY() - H, W, H}, true);
    panel.setContentMinWidth(W);
    if (inVerticalGripPalettes(name)) {
      panel.setMinSize({W, 280});
      panel.setMaxSize({W, 4000});
    }
    if (inTwoWayGripPalettes(name)) {
      // Replaces the minimum of W set above. W can include the user's current width, and leaving
      // it as the minimum would stop the user from making the panel narrower again.
      const double m = std::max(base, 360.0);
      panel.setContentMinWidth(m);
      panel.setMinSize({m, 240});
      panel.setMaxSize({12000, 4000});
    }
    if (name == "Control Palette") forceControlPaletteWidth(panel, window);
  }
  // Must come after sizing, because the default origins are computed from the panel's final width
  // and height. Names without a default origin keep the place they got at creation.
  if (usedDefault)
    if (auto o = defaultOrigin(name, panel, window)) panel.setFrameOrigin(*o);
  clampAndSaveFrame(panel, window);
}

// Returns nothing when there is no screen or the name has no fixed place. Offsets from a top edge
// subtract the panel's height, because the origin is the lower left corner.
std::optional<PPoint> NorvPaletteManager::defaultOrigin(const std::string& name, PaletteWindow& panel,
                                                        const std::shared_ptr<HostWindow>& window) {
  std::shared_ptr<HostWindow> anchor = window ? window : host_.mainWindow();
  std::optional<PRect> v = window ? window->screenVisibleFrame() : std::nullopt;
  if (!v && anchor) v = anchor->screenVisibleFrame();
  if (!v) v = host_.screens().mainVisibleFrame();
  if (!v) return std::nullopt;
  const double w = panel.frame().w, h = panel.frame().h;
  auto visibleFrame = [&](const char* n) -> std::optional<PRect> {
    auto it = panels_.find(n);
    if (it == panels_.end() || !it->second->isVisible()) return std::nullopt;
    return it->second->frame();
  };
  if (name == "Tools") {
    if (anchor) {
      const PRect c = anchor->contentFrame();
      // With a content top at 900 and a height of 400, y is 484, which leaves the panel's top 16
      // points below the content's.
      return PPoint{c.minX() + 16, c.maxY() - 16 - h};
    }
    return PPoint{v->minX() + 14, v->maxY() - 14 - h};
  }
  if (name == "Swatches") return PPoint{v->maxX() - 14 - w, v->maxY() - 14 - h};
  if (name == "Layers") {
    // Layers goes 12 points below Swatches when that is visible. Otherwise it takes the same top
    // right corner Swatches would use.
    if (auto s = visibleFrame("Swatches")) return PPoint{v->maxX() - 14 - w, s->minY() - 12 - h};
    return PPoint{v->maxX() - 14 - w, v->maxY() - 14 - h};
  }
  if (name == "Control Palette") {
    if (anchor) {
      const PRect c = anchor->contentFrame();
      return PPoint{c.midX() - w / 2, c.minY() + 16};
    }
    return PPoint{v->midX() - w / 2, v->minY() + 14};
  }
  if (name == "Feedback") {
    // Sits 14 points right of Tools with the tops level. When Tools is hidden, the fixed offset of
    // 97 leaves the room a 67 wide Tools panel would take at its own default place.
    if (auto t = visibleFrame("Tools")) return PPoint{t->maxX() + 14, t->maxY() - h};
    if (anchor) {
      const PRect c = anchor->contentFrame();
      return PPoint{c.minX() + 16 + 67 + 14, c.maxY() - 16 - h};
    }
    return PPoint{v->minX() + 14 + 67 + 14, v->maxY() - 14 - h};
  }
  return std::nullopt;
}

// Fixes the width at 900 through equal limits and leaves the height adjustable. The limits are set
// even when the frame already has the right width.
void NorvPaletteManager::forceControlPaletteWidth(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window) {
  panel.setContentMinWidth(900);
  panel.setMinSize({900, panel.minSize().h});
  panel.setMaxSize({900, std::max(panel.maxSize().h, 4000.0)});
  const PRect f = panel.frame();
  if (std::abs(f.w - 900) > 0.5) {
    panel.setFrame({f.x, f.y, 900, f.h}, panel.isVisible());
    clampAndSaveFrame(panel, window);
  }
}

void NorvPaletteManager::claimContentWidth(const std::string& name, double width) {
  auto it = panels_.find(name);
  if (name == "Control Palette") {
    if (it != panels_.end()) forceControlPaletteWidth(*it->second, nullptr);
    return;
  }
  // Written as a negated comparison so that a NaN width is refused as well.
  if (!(width > 1) || it == panels_.end()) return;
  PaletteWindow& p = *it->second;
  if (auto v = screenFor(p.frame(), nullptr)) width = std::min(width, v->w - 16);
  claimed_content_width_[name] = width;
  p.setContentMinWidth(width);
  p.setMinSize({width, p.minSize().h});
  const PRect f = p.frame();
  // Only widens, and only a visible panel; a hidden one just gets the new minimum. It grows about
  // its centre: a panel at x 100 and 200 wide, claimed at 300, moves to x 50.
  if (p.isVisible() && f.w < width - 1) {
    p.setFrame({f.midX() - width / 2, f.y, width, f.h}, true);
    clampAndSaveFrame(p, nullptr);
  }
}

void NorvPaletteManager::refitHeight(const std::string& name) {
  auto it = panels_.find(name);
  if (it == panels_.end() || !it->second->isVisible()) return;
  std::weak_ptr<PaletteWindow> weak = it->second;
  // Measures in a later queue turn, after the caller has finished changing the content. Only the
  // height follows the content; the top edge and width stay.
  post([weak](NorvPaletteManager&) {
    auto p = weak.lock();
    if (!p) return;
    const auto fit = p->fittingSize();
    const PRect f = p->frame();
    if (fit && fit->h > 24 && std::abs(f.h - fit->h) > 2) p->setFrame({f.x, f.maxY() - fit->h, f.w, fit->h}, true);
  });
}

// ---------------------------------------------------------------------------
// Layout and reset
// ---------------------------------------------------------------------------

void NorvPaletteManager::restoreLayout() { restoreLayout(actingWindow()); }

void NorvPaletteManager::restoreLayout(std::shared_ptr<HostWindow> window) {
  // While an open panel has the palettes hidden, restoring would bring them up behind its back.
  // endOpenPanelHide lowers the depth to 0 before it calls this.
  if (open_hide_depth_ != 0) return;
  std::vector<std::string> selected;
  for (std::string_view n : paletteNames) {
    if (inRestoreExcludedPalettes(n)) continue;
    const std::string key = paletteVisibleKey(n);
    bool on = defaultVisibility(n);
    // A stored flag wins over the default, so a palette the user closed stays closed even if it is
    // on by default.
    if (auto d = store(); d && d->contains(key)) on = d->boolOr(key, false);
    if (on) selected.emplace_back(n);
  }
  // If the stored flags leave nothing to show, the default set comes up instead of an empty
  // workspace.
  if (selected.empty())
    for (std::string_view n : paletteNames)
      if (defaultVisibility(n)) selected.emplace_back(n);
  for (const std::string& n : selected) showPalette(n, window);
}

void NorvPaletteManager::confirmResetAllPalettes() { confirmResetAllPalettes(actingWindow()); }

void NorvPaletteManager::confirmResetAllPalettes(std::shared_ptr<HostWindow> window) {
  if (host_.confirmResetAllPalettes()) resetAllPalettes(std::move(window));
}

void NorvPaletteManager::resetAllPalettes(std::shared_ptr<HostWindow> window) {
  for (std::string_view n : paletteNames) {
    const std::string name(n);
    if (auto it = panels_.find(name); it != panels_.end()) {
      auto p = it->second;
      // The handlers go first, so that moves or focus changes caused by detaching and closing do
      // not write a frame that is about to be removed.
      p->on_moved = p->on_resized = p->on_became_key = nullptr;
      p->removeFromParent();
      p->orderOut();
      p->close();
      panels_.erase(it);
    }
    if (store()) {
      (void)store()->remove(paletteFrameKey(name));
      (void)store()->remove(paletteVisibleKey(name));
    }
  }
  for (auto& [n, e] : self_managed_)
    if (e.hide) e.hide();
  if (store())
    for (const char* k : {"NorvPalette.Brushes", "NorvPaletteVisible.Brushes", "NorvPalette.Symbols",
                          "NorvPaletteVisible.Symbols", "norv_palette_width_user_set"})
      (void)store()->remove(k);
  // Panels of names outside the table go too.
  for (auto it = panels_.begin(); it != panels_.end();) {
    it->second->removeFromParent();
    it->second->orderOut();
    ++it;
  }
  hidden_for_deactivate_.clear();
  claimed_content_width_.clear();
  tab_snapshot_.clear();
  // The stored frames are gone by now, so panels created here get default sizes and places.
  for (std::string_view n : standardWorkspace) showPalette(std::string(n), window);
}

// ---------------------------------------------------------------------------
// Active document, attaching, Tab, open panels, activation
// ---------------------------------------------------------------------------

void NorvPaletteManager::setActiveDoc(docmanager::NorvDocManager* doc) {
  // Both tests are needed. After a document has expired, activeDoc() is null while the raw pointer
  // still holds the old address; setting null must then go on and clear it.
  if (doc == activeDoc() && doc == active_doc_raw_) return;
  // Read before the fields below change; the text state is reset only when a live document is
  // being left.
  auto* prev = activeDoc();
  active_doc_raw_ = doc;
  active_doc_ = doc ? doc->weak_from_this() : std::weak_ptr<docmanager::NorvDocManager>();
  active_doc_weak_ = doc && !active_doc_.expired();
  if (prev) {
    auto& t = docmanager::NorvTextEditState::shared();
    t.is_text_editing.setIfChanged(false);
    t.text_has_selection.set(false);
    t.text_length.set(0);
    // The tick is raised as well, so something watching it sees a change even if the other values
    // were already at rest.
    t.text_sel_tick.set(t.text_sel_tick.get() + 1);
  }
  attachAllPalettes();
}

void NorvPaletteManager::focusActiveCanvas() {
  if (auto* doc = activeDoc()) host_.focusCanvas(doc);
}

bool NorvPaletteManager::palettesAttachEnabled() const {
  if (!store()) return true;
  return store()->boolValue("NorvPalettesAttachToWindow").value_or(true);
}

// The active document's window wins even over a window passed in; that one is used only when there
// is no active document window.
std::shared_ptr<HostWindow> NorvPaletteManager::attachTarget(std::shared_ptr<HostWindow> window) {
  if (auto w = activeDocWindow()) return w;
  if (window) return window;
  return host_.mainWindow();
}

void NorvPaletteManager::attachPanel(PaletteWindow& panel, const std::shared_ptr<HostWindow>& target) {
  if (!palettesAttachEnabled() || !target || !panel.isVisible()) return;
  // Already attached to the right window, so the panel is not detached and added again, which
  // could disturb the window order.
  if (panel.parentWindow() == target) return;
  panel.removeFromParent();
  panel.addAsChildOf(target);
}

void NorvPaletteManager::attachAllPalettes() {
  if (!palettesAttachEnabled()) return;
  auto target = attachTarget(nullptr);
  if (!target) return;
  for (auto& w : allPaletteWindows())
    if (w->isVisible() && w->parentWindow() != target) {
      w->removeFromParent();
      w->addAsChildOf(target);
    }
}

bool NorvPaletteManager::handleTabKey(const PaletteKey& key, const TabKeyContext& context) {
  TabKeyContext c = context;
  // The caller's context is corrected from the manager's own state: a document window counts only
  // if a document is active here, and text editing counts if either side reports it.
  c.hasActiveDocumentWindow = c.hasActiveDocumentWindow && activeDoc() != nullptr;
  c.canvasTextEditing = c.canvasTextEditing || docmanager::NorvTextEditState::shared().is_text_editing.get();
  switch (routeTabKey(key, c)) {
    case TabKeyAction::passOn:
      return false;
    case TabKeyAction::toggleAll:
      toggleAllPalettes();
      return true;
    case TabKeyAction::toggleAllExceptTools:
      toggleAllPalettesExceptTools();
      return true;
  }
  return false;
}

// Returns false when nothing was visible, which tells the Tab handlers to bring palettes back
// instead. The pointers refer into refs, which must not change size meanwhile.
bool NorvPaletteManager::hideVisibleForTab(std::vector<NorvPaletteRef>& refs, bool keepTools) {
  std::vector<NorvPaletteRef*> visible;
  for (auto& r : refs)
    if ((!keepTools || r.name != "Tools") && r.panel->isVisible()) visible.push_back(&r);
  if (visible.empty()) return false;
  // The snapshot keeps what an earlier Tab hid as well as what hides now, in
  // the registry's order.
  std::vector<std::string> snap;
  for (auto& r : refs) {
    // Suppose the snapshot holds Layers and the user then opened Swatches: this Tab hides Swatches
    // and remembers both, so the next one shows both. A name that no longer has a ref drops out.
    const bool inU = contains(tab_snapshot_, r.name) ||
                     std::any_of(visible.begin(), visible.end(), [&](auto* v) { return v->name == r.name; });
    if (inU && !contains(snap, r.name)) snap.push_back(r.name);
  }
  tab_snapshot_ = snap;
  for (auto* r : visible)
    if (r->hide) r->hide();
  return true;
}

void NorvPaletteManager::toggleAllPalettes() {
  auto refs = allPaletteRefs();
  if (hideVisibleForTab(refs, false)) return;
  if (!tab_snapshot_.empty()) {
    // Works on a copy, with the member cleared first, because the show callbacks run other code
    // while the loop goes on.
    const auto snap = tab_snapshot_;
    tab_snapshot_.clear();
    for (const auto& n : snap)
      for (auto& r : refs)
        if (r.name == n) {
          if (r.show) r.show();
          break;
        }
    return;
  }
  if (open_hide_depth_ < 1) {
    restoreLayout(host_.mainWindow());
  } else {
    // Collapses nested open panel hides: at depth 3, the depth is set to 1, and the call below
    // lowers it to 0 and shows the palettes again.
    open_hide_depth_ = 1;
    endOpenPanelHide(host_.mainWindow());
  }
}

void NorvPaletteManager::toggleAllPalettesExceptTools() {
  auto refs = allPaletteRefs();
  if (hideVisibleForTab(refs, true)) return;
  std::vector<std::string> names;
  for (const auto& n : tab_snapshot_)
    if (n != "Tools") names.push_back(n);
  // If Tools is the only remembered name, nothing is shown and the snapshot is kept for a plain
  // Tab.
  if (names.empty()) return;
  const bool heldTools = contains(tab_snapshot_, "Tools");
  for (const auto& n : names)
    for (auto& r : refs)
      if (r.name == n) {
        if (r.show) r.show();
        break;
      }
  tab_snapshot_.clear();
  // Tools stays remembered while it is still hidden, so a later toggle of all palettes can bring
  // it back.
  if (heldTools && !isManagedPanelVisible("Tools")) tab_snapshot_.push_back("Tools");
}

void NorvPaletteManager::beginOpenPanelHide() {
  // Calls nest; only the outermost one records and hides. Panels are ordered out directly, so
  // their visibility flags stay set.
  if (open_hide_depth_ == 0) {
    open_hide_snapshot_.clear();
    for (std::string_view n : paletteNames)
      if (isManagedPanelVisible(std::string(n))) open_hide_snapshot_.emplace_back(n);
    for (const auto& n : open_hide_snapshot_) panels_[n]->orderOut();
  }
  ++open_hide_depth_;
}

void NorvPaletteManager::endOpenPanelHide() { endOpenPanelHide(actingWindow()); }

void NorvPaletteManager::endOpenPanelHide(std::shared_ptr<HostWindow> window) {
  // An end without a matching begin is ignored, which keeps the depth from going negative.
  if (open_hide_depth_ <= 0) return;
  if (--open_hide_depth_ != 0) return;
  std::vector<std::string> s;
  // Emptied before anything is shown, so the next begin starts with a clean list.
  s.swap(open_hide_snapshot_);
  // Nothing was visible when the hide began, so the stored layout is restored instead.
  if (s.empty()) {
    restoreLayout(window);
    return;
  }
  for (const auto& n : s) showPalette(n, window);
}

void NorvPaletteManager::applicationDidResignActive() {
  gate_.applicationDidResignActive();
  std::vector<std::string> names;
  for (std::string_view n : paletteNames)
    if (isManagedPanelVisible(std::string(n))) names.emplace_back(n);
  // A second resign while the panels are already hidden finds none visible and must not replace
  // the earlier list with an empty one.
  if (!names.empty()) hidden_for_deactivate_ = names;
  for (auto& w : allPaletteWindows()) w->hideForDeactivation();
}

void NorvPaletteManager::applicationDidBecomeActive() {
  gate_.applicationDidBecomeActive();
  hidden_for_deactivate_.clear();
  for (auto& w : allPaletteWindows()) w->restoreAfterDeactivation();
  // Attaching needs visible windows, so it waits a queue turn after they are restored.
  post([](NorvPaletteManager& m) { m.attachAllPalettes(); });
}

}  // namespace ui
