#pragma once
// The one owner of the floating palettes. Palettes are known by fixed names
// (palette_names.h); the manager creates a palette's window on first use,
// shows, hides and toggles it, sizes and places it, remembers its frame and
// whether it was open in the defaults, hides the palettes while the
// application is inactive, during open and save panels and on Tab, and
// resets them to the standard workspace. Toolkit-free: the platform comes in
// through PaletteHost, HostWindow and PaletteWindow.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docmanager/ui_host.h"
#include "ui/framework/palette_geometry.h"
#include "ui/framework/palette_keys.h"
#include "ui/framework/palette_window.h"

namespace kb {
class Defaults;
class MainQueue;
}  // namespace kb

namespace ui {

// What the manager needs of the platform.
class PaletteHost {
 public:
  virtual ~PaletteHost() = default;
  // A new, hidden palette window titled `name`, holding that palette's root.
  virtual std::shared_ptr<PaletteWindow> makePanel(const std::string& name) = 0;
  // The document window of a document manager; none without one.
  virtual std::shared_ptr<HostWindow> documentWindow(docmanager::NorvDocManager* doc) = 0;
  // The application's main window; none without one.
  virtual std::shared_ptr<HostWindow> mainWindow() = 0;
  virtual const ScreenSet& screens() const = 0;
  // Asks "Reset all palettes to their default layout?"; true for OK.
  virtual bool confirmResetAllPalettes() { return true; }
  // Makes the document's window key and its canvas first responder.
  virtual void focusCanvas(docmanager::NorvDocManager* /*doc*/) {}
};

// A palette that owns its window and registers with the manager.
struct NorvSelfManagedPalette {
  std::function<std::shared_ptr<PaletteWindow>()> panel;
  std::function<void()> show;
  std::function<void()> hide;
};

struct NorvPaletteRef {
  std::string name;
  std::shared_ptr<PaletteWindow> panel;
  std::function<void()> show;
  std::function<void()> hide;
};

class NorvPaletteManager final : public docmanager::PaletteRegistry {
 public:
  // `defaults` none: the process-wide store.
  NorvPaletteManager(PaletteHost& host, std::shared_ptr<kb::Defaults> defaults, std::shared_ptr<kb::MainQueue> queue,
                     NorvAppFrontmostGate& gate = NorvAppFrontmostGate::shared());
  ~NorvPaletteManager() override;

  // --- registry, show and hide ---
  void showPalette(const std::string& name, std::shared_ptr<HostWindow> window);
  void showPalette(const std::string& name) override;
  void hidePalette(const std::string& name) override;
  void togglePalette(const std::string& name);
  bool isPaletteVisible(const std::string& name) const override;
  bool isManagedPanelVisible(const std::string& name) const;
  bool hasPalette(const std::string& name) const override;
  std::vector<NorvPaletteRef> allPaletteRefs();
  void registerSelfManaged(const std::string& name, NorvSelfManagedPalette entry);
  // The managed panel of a name, none before it was first shown.
  std::shared_ptr<PaletteWindow> panel(const std::string& name) const;

  // --- sizing, saved frames, layout and reset ---
  void claimContentWidth(const std::string& name, double width);
  void refitHeight(const std::string& name);
  void restoreLayout(std::shared_ptr<HostWindow> window);
  void restoreLayout() override;
  void confirmResetAllPalettes(std::shared_ptr<HostWindow> window);
  void confirmResetAllPalettes() override;
  void resetAllPalettes(std::shared_ptr<HostWindow> window);
  const std::map<std::string, double>& claimedContentWidths() const { return claimed_content_width_; }

  // --- visibility across activation, documents, Tab, open panels ---
  void setActiveDoc(docmanager::NorvDocManager* doc) override;
  docmanager::NorvDocManager* activeDoc() const override;
  void focusActiveCanvas();
  std::shared_ptr<HostWindow> attachTarget(std::shared_ptr<HostWindow> window);
  void attachPanel(PaletteWindow& panel, const std::shared_ptr<HostWindow>& target);
  void attachAllPalettes();
  bool palettesAttachEnabled() const;
  void toggleAllPalettes() override;
  void toggleAllPalettesExceptTools() override;
  void beginOpenPanelHide() override;
  void endOpenPanelHide() override;
  void endOpenPanelHide(std::shared_ptr<HostWindow> window);
  int openHideDepth() const { return open_hide_depth_; }
  const std::vector<std::string>& tabSnapshot() const { return tab_snapshot_; }
  // The Tab key over a document window; true when it was consumed.
  bool handleTabKey(const PaletteKey& key, const TabKeyContext& context);
  void applicationDidResignActive();
  void applicationDidBecomeActive();
  const std::vector<std::string>& hiddenForDeactivate() const { return hidden_for_deactivate_; }

 private:
  // Tab's hiding half: hides the visible palettes (Tools kept when asked) and
  // remembers them; false when none was visible.
  bool hideVisibleForTab(std::vector<NorvPaletteRef>& refs, bool keepTools);
  std::shared_ptr<PaletteWindow> makePanel(const std::string& name, const std::shared_ptr<HostWindow>& window);
  // `userLevel`: the user closed it, so the stored visible flag goes false.
  void hideManagedPanel(const std::string& name, bool userLevel = true);
  void clampAndSaveFrame(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window);
  bool clampPanelToScreen(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window, double overhang,
                          double margin);
  void placePanelInitially(PaletteWindow& panel, NorvPaletteDock dock, const std::shared_ptr<HostWindow>& window);
  void saveFrame(PaletteWindow& panel);
  void cascadeNewPanel(PaletteWindow& panel);
  void unheapPanel(PaletteWindow& panel);
  void fitToContent(PaletteWindow& panel, const std::string& name, const std::shared_ptr<HostWindow>& window,
                    bool usedDefault);
  std::optional<PPoint> defaultOrigin(const std::string& name, PaletteWindow& panel,
                                      const std::shared_ptr<HostWindow>& window);
  void forceControlPaletteWidth(PaletteWindow& panel, const std::shared_ptr<HostWindow>& window);
  std::shared_ptr<HostWindow> activeDocWindow();
  std::shared_ptr<HostWindow> actingWindow();
  std::optional<PRect> screenFor(const PRect& r, const std::shared_ptr<HostWindow>& window) const;
  std::vector<std::shared_ptr<PaletteWindow>> allPaletteWindows() const;
  void post(std::function<void(NorvPaletteManager&)> fn);
  // The given store, else the process-wide one.
  std::shared_ptr<kb::Defaults> store() const;

  PaletteHost& host_;
  std::shared_ptr<kb::Defaults> defaults_;
  std::shared_ptr<kb::MainQueue> queue_;
  NorvAppFrontmostGate& gate_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<std::string> hidden_for_deactivate_;
  docmanager::NorvDocManager* active_doc_raw_ = nullptr;
  std::weak_ptr<docmanager::NorvDocManager> active_doc_;
  bool active_doc_weak_ = false;
  std::map<std::string, std::shared_ptr<PaletteWindow>> panels_;
  std::map<std::string, double> claimed_content_width_;
  std::map<std::string, NorvSelfManagedPalette> self_managed_;
  std::vector<std::string> tab_snapshot_;
  int open_hide_depth_ = 0;
  std::vector<std::string> open_hide_snapshot_;
  DockCascade dock_cascade_;
};

}  // namespace ui
