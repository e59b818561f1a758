#pragma once
// What the document manager needs of the window and the application: the
// Edit menu's Undo and Redo titles, error presentation, the window's title
// and reveal, and the palette registry. The Qt layer implements these; tests
// and tools use the plain versions below.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace docmanager {

// The values a shape dialog hands back ("w", "h", "rx", "r", "r2", "sides",
// "points"), lengths in points.
using ShapeOptions = std::map<std::string, double>;

class NorvDocManager;
class GpuCanvasWindow;

// A rectangle in screen points, origin lower left.
struct NorvScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width * 0.5; }
  double midY() const { return y + height * 0.5; }
  friend bool operator==(const NorvScreenRect&, const NorvScreenRect&) = default;
};

// Where the document window stands: its screen's visible frame (else the
// main screen's) and how much larger its frame is than its content on each
// side.
struct NorvWindowPlacement {
  NorvScreenRect visible;
  double inset_left = 0, inset_right = 0, inset_top = 0, inset_bottom = 0;
};
class PagePickerModel;

class UiHost {
 public:
  virtual ~UiHost() = default;
  // The Edit menu's items bound to undo and redo get these titles
  // ("Undo Move", "Redo").
  virtual void set_edit_menu_titles(const std::string& undoTitle, const std::string& redoTitle) = 0;
  virtual void present_error(const std::string& message) = 0;
  // The window controllers recompute their titles from window_title.
  virtual void synchronize_window_titles() = 0;
  virtual void reveal_window() = 0;
  virtual bool window_is_main() const = 0;
  // Whether a text field or text view of the key window (else the main
  // window) has the keyboard.
  virtual bool text_field_has_focus() const { return false; }
  // Gives the document window's canvas the keyboard, unless a text field of
  // another key window is being edited.
  virtual void focus_canvas() {}
  // Sends "cut", "copy", "paste" or "delete" to the canvas view as its
  // target; answers whether the canvas took it.
  virtual bool send_canvas_action(const std::string& /*action*/) { return false; }

  // An open panel for one file of the given extensions (none: any file),
  // with a message; `done` gets the chosen path, none when cancelled. It may
  // answer later. Without a window nothing is chosen.
  virtual void choose_file(const std::string& /*message*/, const std::vector<std::string>& /*extensions*/,
                           std::function<void(std::optional<std::string>)> done) {
    if (done) done(std::nullopt);
  }
  // A second canvas window on this document; none where windows cannot be
  // made.
  virtual std::shared_ptr<GpuCanvasWindow> make_gpu_window(NorvDocManager& /*manager*/) { return nullptr; }

  // The page choice of a PDF with several pages: an alert with `title`, the
  // informative text and "Open" / "Cancel", the picker as its accessory.
  // `done` gets the chosen 0-based index, none when cancelled.
  virtual void choose_pdf_page(std::shared_ptr<PagePickerModel> /*picker*/, const std::string& /*title*/,
                               const std::string& /*informative*/,
                               std::function<void(std::optional<std::int64_t>)> done) {
    if (done) done(std::nullopt);
  }
  // A new untitled document window holding the SVG text.
  virtual void open_svg_as_new_document(const std::string& /*svg*/) {}
  // A warning alert with one "OK" button, on the window when there is one.
  virtual void present_alert(const std::string& message, const std::string& /*informative*/) { present_error(message); }
  // The document window's placement; none without a window or screen.
  virtual std::optional<NorvWindowPlacement> window_placement() const { return std::nullopt; }
  // Moves and sizes the document window's frame, redrawing it.
  virtual void set_window_frame(const NorvScreenRect& /*frame*/) {}
};

// A host without a window: remembers what it was told.
class PlainUiHost : public UiHost {
 public:
  void set_edit_menu_titles(const std::string& u, const std::string& r) override {
    undoTitle = u;
    redoTitle = r;
    ++retitles;
  }
  void present_error(const std::string& message) override {
    lastError = message;
    ++errors;
  }
  void synchronize_window_titles() override { ++titleSyncs; }
  void reveal_window() override { revealed = true; }
  bool window_is_main() const override { return true; }
  void choose_file(const std::string& message, const std::vector<std::string>& extensions,
                   std::function<void(std::optional<std::string>)> done) override {
    chooserMessage = message;
    chooserExtensions = extensions;
    ++choosers;
    if (done) done(chosenFile);
  }
  std::shared_ptr<GpuCanvasWindow> make_gpu_window(NorvDocManager& manager) override {
    return gpuWindowFactory ? gpuWindowFactory(manager) : nullptr;
  }
  bool text_field_has_focus() const override { return textFocus; }
  void choose_pdf_page(std::shared_ptr<PagePickerModel> picker, const std::string& title,
                       const std::string& informative,
                       std::function<void(std::optional<std::int64_t>)> done) override {
    pagePicker = std::move(picker);
    pageChoiceTitle = title;
    pageChoiceText = informative;
    ++pageChoices;
    if (done) done(chosenPageIndex);
  }
  void open_svg_as_new_document(const std::string& svg) override { openedDocuments.push_back(svg); }
  void present_alert(const std::string& message, const std::string& informative) override {
    alerts.push_back(message + " / " + informative);
  }
  std::optional<NorvWindowPlacement> window_placement() const override { return placement; }
  void set_window_frame(const NorvScreenRect& frame) override { frames.push_back(frame); }

  // The window's placement, and the frames it was given.
  std::optional<NorvWindowPlacement> placement;
  std::vector<NorvScreenRect> frames;

  // The page choice's answer and what it was asked.
  std::optional<std::int64_t> chosenPageIndex;
  std::shared_ptr<PagePickerModel> pagePicker;
  std::string pageChoiceTitle, pageChoiceText;
  int pageChoices = 0;
  std::vector<std::string> openedDocuments, alerts;

  std::string undoTitle = "Undo", redoTitle = "Redo", lastError;
  int retitles = 0, titleSyncs = 0, errors = 0;
  bool revealed = false;
  // The file chooser's answer and what it was asked.
  std::optional<std::string> chosenFile;
  std::string chooserMessage;
  std::vector<std::string> chooserExtensions;
  int choosers = 0;
  std::function<std::shared_ptr<GpuCanvasWindow>(NorvDocManager&)> gpuWindowFactory;
  bool textFocus = false;
};

// The palettes' registry. The application installs the palette manager;
// until then (and in tests and tools) a registry that only remembers which
// document is active.
class PaletteRegistry {
 public:
  virtual ~PaletteRegistry() = default;
  virtual void setActiveDoc(NorvDocManager* doc) = 0;
  virtual NorvDocManager* activeDoc() const = 0;
  virtual void beginOpenPanelHide() = 0;
  virtual void endOpenPanelHide() = 0;
  virtual void restoreLayout() = 0;
  virtual bool isPaletteVisible(const std::string& name) const = 0;
  virtual void showPalette(const std::string& name) = 0;
  virtual void hidePalette(const std::string& /*name*/) {}
  // Whether a palette or console of that name can be shown at all.
  virtual bool hasPalette(const std::string& /*name*/) const { return false; }
  // Tab and Shift-Tab: hide the palettes, or show those hidden so.
  virtual void toggleAllPalettes() {}
  virtual void toggleAllPalettesExceptTools() {}
  // Asks, then returns every palette to the standard workspace.
  virtual void confirmResetAllPalettes() {}

  static PaletteRegistry& shared();
  // Installs the application's registry (none: the plain one again).
  static void setShared(PaletteRegistry* registry);
};

class NullPaletteRegistry final : public PaletteRegistry {
 public:
  void setActiveDoc(NorvDocManager* doc) override { active_ = doc; }
  NorvDocManager* activeDoc() const override { return active_; }
  void beginOpenPanelHide() override { ++depth_; }
  void endOpenPanelHide() override {
    if (depth_ > 0) --depth_;
  }
  void restoreLayout() override {}
  bool isPaletteVisible(const std::string&) const override { return false; }
  void showPalette(const std::string&) override {}
  int hideDepth() const { return depth_; }

 private:
  NorvDocManager* active_ = nullptr;
  int depth_ = 0;
};

}  // namespace docmanager
