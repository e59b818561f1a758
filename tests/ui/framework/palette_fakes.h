/*
 * Keeps windows, screens and the palette host as plain fields, so a test can set up a situation,
 * run the manager and read the result without a real window. Calls either change those fields or
 * raise a counter. The host builds panels on request from the sizes and fits a test entered
 * beforehand, and keeps each one in a list where the test can find it. Frame changes call the move
 * and resize handlers at once, within the same call.
 */
#pragma once
// Fake screens, document windows and palette windows for the palette
// manager's tests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/framework/norv_palette_manager.h"

namespace ui::test {

// The first frame counts as the main screen, so the order matters. Clearing the list stands for
// having no screen.
struct FakeScreens final : ScreenSet {
  std::vector<PRect> frames{{0, 0, 1440, 1000}};
  std::vector<PRect> visibleFrames() const override { return frames; }
  std::optional<PRect> mainVisibleFrame() const override {
    if (frames.empty()) return std::nullopt;
    return frames.front();
  }
};

// The content loses 28 in height but keeps its y. As y grows upwards, the strip is taken off at
// the top.
struct FakeHostWindow final : HostWindow {
  PRect rect{0, 0, 1440, 1000};
  std::optional<PRect> screen;
  bool visible = true;
  PRect frame() const override { return rect; }
  PRect contentFrame() const override { return {rect.x, rect.y, rect.w, rect.h - 28}; }
  std::optional<PRect> screenVisibleFrame() const override { return screen; }
  bool isVisible() const override { return visible; }
};

struct FakePanel final : PaletteWindow {
  FakePanel(NorvAppFrontmostGate& gate, std::string name) : PaletteWindow(gate), name_(std::move(name)) {}
  std::string title() const override { return name_; }
  PRect frame() const override { return rect; }
  // Like the platform, a frame change reports a move and a resize.
  void setFrame(const PRect& r, bool) override {
    // The old frame is kept for the comparison, and rect is updated before the handlers run, so a
    // handler that asks for frame() gets the new one. Setting an equal frame calls neither handler
    // but still counts in frameSets.
    const PRect old = rect;
    rect = r;
    ++frameSets;
    if ((old.x != r.x || old.y != r.y) && on_moved) on_moved();
    if ((old.w != r.w || old.h != r.h) && on_resized) on_resized();
  }
  bool isVisible() const override { return visible; }
  double alpha() const override { return alpha_; }
  void setAlpha(double a) override { alpha_ = a; }
  PSize minSize() const override { return min_; }
  PSize maxSize() const override { return max_; }
  void setMinSize(PSize s) override { min_ = s; }
  void setMaxSize(PSize s) override { max_ = s; }
  void setContentMinWidth(double w) override { contentMinWidth = w; }
  std::optional<PSize> fittingSize() const override { return fit; }
  std::shared_ptr<HostWindow> parentWindow() const override { return parent.lock(); }
  void addAsChildOf(const std::shared_ptr<HostWindow>& p) override { parent = p; }
  void removeFromParent() override { parent.reset(); }
  std::optional<PRect> screenVisibleFrame() const override { return screen; }
  bool firstResponderIsText() const override { return textEditing; }
  void endTextEditing() override {
    textEditing = false;
    ++editsEnded;
  }
  // Only a mark: visibility and parent stay as they were, so a test can check each separately.
  void close() override { closed = true; }
  void platformOrderFront() override {
    visible = true;
    ++fronts;
  }
  void platformOrderOut() override { visible = false; }

  std::string name_;
  PRect rect{0, 0, 64, 320};
  bool visible = false, closed = false, textEditing = false;
  double alpha_ = 1;
  PSize min_{0, 0}, max_{100000, 100000};
  double contentMinWidth = 0;
  std::optional<PSize> fit;
  // Weak, so a panel doesn't keep its window alive. Once the window is gone, parentWindow()
  // returns null.
  std::weak_ptr<HostWindow> parent;
  std::optional<PRect> screen{PRect{0, 0, 1440, 1000}};
  int frameSets = 0, fronts = 0, editsEnded = 0;
};

struct FakePaletteHost final : PaletteHost {
  explicit FakePaletteHost(NorvAppFrontmostGate& g) : gate(g) {}
  std::shared_ptr<PaletteWindow> makePanel(const std::string& name) override {
    auto p = std::make_shared<FakePanel>(gate, name);
    // Sets rect directly, so the starting size neither counts as a frame change nor calls a
    // handler. Names without an entry keep 64 by 320.
    if (auto it = sizes.find(name); it != sizes.end()) p->rect = {0, 0, it->second.w, it->second.h};
    if (auto it = fits.find(name); it != fits.end()) p->fit = it->second;
    // Shared ownership keeps a panel readable after the manager has let go of it.
    made.push_back(p);
    return p;
  }
  std::shared_ptr<HostWindow> documentWindow(docmanager::NorvDocManager* doc) override {
    return doc ? docWindow : nullptr;
  }
  std::shared_ptr<HostWindow> mainWindow() override { return mainWin; }
  const ScreenSet& screens() const override { return screenSet; }
  bool confirmResetAllPalettes() override {
    ++resetAsks;
    return resetAnswer;
  }
  void focusCanvas(docmanager::NorvDocManager*) override { ++canvasFocuses; }

  // Searches from the newest, since a name may be made more than once. The pointer is good for as
  // long as made holds the panel.
  FakePanel* last(const std::string& name) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if ((*it)->name_ == name) return it->get();
    return nullptr;
  }

  // Held by reference here and handed on to the panels, so the gate must outlive the host.
  NorvAppFrontmostGate& gate;
  FakeScreens screenSet;
  std::shared_ptr<FakeHostWindow> docWindow = std::make_shared<FakeHostWindow>();
  std::shared_ptr<HostWindow> mainWin;
  std::map<std::string, PSize> sizes, fits;
  std::vector<std::shared_ptr<FakePanel>> made;
  int resetAsks = 0, canvasFocuses = 0;
  bool resetAnswer = true;
};

}  // namespace ui::test
