#pragma once
// The palette manager's platform on Qt: palette windows, document windows
// and screens as the manager's ports, the reset alert, the application's
// activation, and the one event filter for palette keys: Tab over a document
// window, and undo, redo, cut, copy, paste and Delete in a palette.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QRect>
#include <QPointer>
#include <QTimer>

#include "ui/framework/norv_palette_manager.h"

class QWidget;

namespace ui {

class NorvPalettePanel;
class QtHostWindow;

struct QtPaletteHostHooks {
  // The document window of a document manager; none without one.
  std::function<QWidget*(docmanager::NorvDocManager*)> documentWidget;
  // The frontmost document window; none without one.
  std::function<QWidget*()> mainWidget;
  // The part of a document window that palettes may cover, in global
  // coordinates: below its menu bar and tab strip. An empty rectangle (or no
  // hook) means the window's central widget.
  std::function<QRect(QWidget*)> documentArea;
  // Sends an action ("undo", "copy", "delete") to the document's window as
  // its menus would; true when it ran.
  std::function<bool(docmanager::NorvDocManager*, const std::string&)> dispatch;
  std::function<void(docmanager::NorvDocManager*)> focusCanvas;
  // A palette's body.
  std::function<QWidget*(const std::string&)> makeBody;
  // Tests answer the reset alert instead of a person.
  std::function<bool()> resetAnswer;
};

class QtPaletteHost final : public QObject, public PaletteHost {
  Q_OBJECT
 public:
  explicit QtPaletteHost(QtPaletteHostHooks hooks);
  ~QtPaletteHost() override;
  void setManager(NorvPaletteManager* m) { manager_ = m; }

  std::shared_ptr<PaletteWindow> makePanel(const std::string& name) override;
  std::shared_ptr<HostWindow> documentWindow(docmanager::NorvDocManager* doc) override;
  std::shared_ptr<HostWindow> mainWindow() override;
  const ScreenSet& screens() const override;
  bool confirmResetAllPalettes() override;
  void focusCanvas(docmanager::NorvDocManager* doc) override;

  // The panel widget of a palette window made here, none for others.
  static NorvPalettePanel* panelWidget(const PaletteWindow* w);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::shared_ptr<HostWindow> hostFor(QWidget* w);
  bool handlePaletteKey(NorvPalettePanel* panel, QEvent* e);
  bool handleTab(QWidget* receiver, QEvent* e);
  void applicationStateSettled();

  QtPaletteHostHooks hooks_;
  NorvPaletteManager* manager_ = nullptr;
  std::map<QWidget*, std::shared_ptr<QtHostWindow>> hosts_;
  std::unique_ptr<ScreenSet> screens_;
  QTimer activation_settle_;
  bool resigned_ = false;
};

}  // namespace ui
