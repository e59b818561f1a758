#pragma once
// The document window: a QMainWindow holding the canvas widget, screen-sized
// (at least 320×240), transparent until the document is ready (two seconds at
// the latest). It is the document's window port and the manager's UiHost;
// its menu bar sends every action through the router: this window's
// document first, then the application.
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "app/qt/qt_menus.h"

#include <functional>
#include <map>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "util/subscription.h"

#include "app/document/document.h"
#include "app/document/document_responder.h"

class QPrinter;
class NorvProgressView;
class NorvRulerContainerWidget;
class NorvScrollbarWidget;
class NorvStatusRowWidget;
class NorvTabBarWidget;
class NorvTabBarController;
class NorvChromeDelegate;
class NorvGPUWindow;
class NorvActionTable;
class NorvFloatButtons;
class NorvFloatButtonWidget;
struct NorvChromeState;

class NorvResponder;
struct NorvMainMenu;
class NorvMenuBuilder;

namespace canvas {
class NorvCanvasWidget;
}
namespace docmanager {
class GpuCanvasWindow;
}

class NorvDocumentWindow final : public QMainWindow, public norvdoc::DocumentWindowPort, public NorvProgressPort {
  Q_OBJECT
 public:
  // The menu bar shows the shared menus of `menu` (refreshed by `builder`
  // when one is given).
  NorvDocumentWindow(std::shared_ptr<norvdoc::Document> doc, NorvMainMenu& menu, NorvResponder* app_responder,
                     NorvMenuBuilder* builder = nullptr);
  ~NorvDocumentWindow() override;

  norvdoc::Document& document() { return *doc_; }
  const std::shared_ptr<norvdoc::Document>& document_ptr() const { return doc_; }
  canvas::NorvCanvasWidget* canvasWidget() const { return canvas_; }
  NorvRulerContainerWidget* rulerContainer() const { return rulers_; }
  NorvTabBarWidget* tabBar() const { return tabs_; }
  NorvStatusRowWidget* statusRow() const { return status_; }
  NorvScrollbarWidget* verticalScrollbar() const { return vbar_; }
  NorvFloatButtonWidget* feedbackButton() const { return feedback_button_; }
  NorvFloatButtonWidget* aiButton() const { return ai_button_; }
  // The second canvas window on this drawing (View ▸ Open Canvas Window).
  NorvGPUWindow* canvasWindow() const;
  void openCanvasWindow();
  // The document's number in the tab strips, never reused in a run.
  std::uint64_t tabId() const { return tab_id_; }
  // Every open document window, in the order they were opened.
  static std::vector<NorvDocumentWindow*> allWindows();
  // Tells every window's tab strip to refresh (once per turn).
  static void tabsChangedEverywhere();
  NorvQtMenus* menus() const { return menus_; }
  // The window has closed (it may not be deleted yet).
  bool closed() const { return closed_; }
  // This window's responder chain (its menu rows and chords go through it).
  NorvMenuRouter& router() { return *router_; }
  norvdoc::DocumentResponder& responder() { return *responder_; }
  // The title without the modified placeholder.
  QString documentTitle() const { return title_; }

  // Binds the canvas and boots the document; the window shows itself when
  // the document is ready.
  void boot();

  // The manager's host side.
  void set_edit_menu_titles(const std::string& undo, const std::string& redo);
  void present_error(const std::string& message);
  void synchronize_window_titles();
  void reveal_window();
  // Runs once, a turn after the window is revealed (a note about the
  // document, shown over it rather than under it).
  std::function<void()> on_revealed;

  // DocumentWindowPort
  void show_alert(const std::string& message, const std::string& informative) override;
  std::optional<std::filesystem::path> run_save_panel(const std::filesystem::path& suggested) override;
  void run_save_changes_dialog(NorvSaveChangesDialogModel model) override;
  std::optional<std::string> print_pdf(const std::string& pdf, const std::string& job_name) override;
  bool run_page_layout() override;
  void edited_changed(bool edited) override;
  NorvProgressPort* progress_port() override { return this; }

  // NorvProgressPort: the progress sheet of long work.
  void show_progress(const std::string& title, std::function<void()> cancel) override;
  void hide_progress() override;
  NorvProgressView* progressView() const;

  // Tests answer panels instead of a person.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> save_panel_override;
  std::function<void(const std::string&, const std::string&)> alert_override;
  // Stands in for the print dialog: sets the printer up, true to print.
  std::function<bool(QPrinter&)> print_dialog_override;
  // Stands in for the open panel: the chosen file, none when cancelled.
  std::function<std::optional<std::string>(const std::string& message, const std::vector<std::string>& extensions)>
      open_panel_override;
  // The open panel for one file (non-modal); `done` gets the choice.
  void choose_file(const std::string& message, const std::vector<std::string>& extensions,
                   std::function<void(std::optional<std::string>)> done);
  std::shared_ptr<docmanager::GpuCanvasWindow> make_gpu_window();

 Q_SIGNALS:
  void documentClosed(NorvDocumentWindow* window);
  // A close was asked for and the document said no (Cancel in its question).
  void closeRefused(NorvDocumentWindow* window);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  // The second canvas window becoming active makes this document the
  // palettes' document, as the document window does.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPrinter& printer();
  void buildChrome();
  // Window > Zoom: the screen's room, and back to the frame it had.
  void toggleZoomed();
  // The responders the menus of this document's windows ask, in order.
  std::vector<NorvResponder*> responderChain();
  void askForGuide(const std::string& request, double suggested);

  std::shared_ptr<norvdoc::Document> doc_;
  std::optional<QRect> unzoomed_;
  std::unique_ptr<norvdoc::DocumentResponder> responder_;
  NorvResponder* app_responder_;
  canvas::NorvCanvasWidget* canvas_ = nullptr;
  NorvRulerContainerWidget* rulers_ = nullptr;
  NorvTabBarWidget* tabs_ = nullptr;
  NorvStatusRowWidget* status_ = nullptr;
  NorvScrollbarWidget* vbar_ = nullptr;
  std::unique_ptr<NorvChromeState> chrome_;
  std::shared_ptr<NorvChromeDelegate> chrome_bridge_;
  std::unique_ptr<NorvTabBarController> tab_controller_;
  std::vector<kb::Subscription> watches_;
  std::uint64_t tab_id_ = 0;
  std::unique_ptr<NorvActionTable> window_actions_;
  // Undo and Redo while one of this window's dialogs is key.
  std::unique_ptr<NorvResponder> dialog_undo_;
  std::unique_ptr<NorvFloatButtons> float_buttons_;
  NorvFloatButtonWidget* feedback_button_ = nullptr;
  NorvFloatButtonWidget* ai_button_ = nullptr;
  void placeFloatButtons();
  const QObject* gpu_window_object_ = nullptr;
  NorvMainMenu* main_menu_ = nullptr;
  QPointer<NorvQtMenus> menus_;
  std::unique_ptr<NorvMenuRouter> router_;
  std::unique_ptr<QPrinter> printer_;
  QPointer<NorvProgressView> progress_;
  QString title_;
  bool close_allowed_ = false;
  bool close_pending_ = false;
  bool closed_ = false;
  bool revealed_ = false;
};
