#pragma once
// The application's UiHost on Qt: the shared error-log window, the start
// window, panels and alerts, and the document controller that opens files
// into document windows.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/ui_host.h"
#include "docmanager/menu_router.h"

#include "app/qt/start_window.h"
class NorvQtMenus;
class AppDelegate;

// Opens and creates documents; the document side sets it.
class NorvDocumentOpener {
 public:
  virtual ~NorvDocumentOpener() = default;
  virtual void open_document(const std::string& path) = 0;
  virtual void new_document() = 0;
  virtual void open_document_from_content(const std::string& svg) = 0;
  virtual bool has_open_documents() const = 0;
  // Asks the first open document to close (its unsaved changes first); a
  // document whose question is already up is left to it.
  virtual void close_next_document() = 0;
};

class QtUiHost final : public QObject, public UiHost {
  Q_OBJECT
 public:
  QtUiHost();
  ~QtUiHost() override;

  void set_delegate(AppDelegate* delegate) { delegate_ = delegate; }
  void set_document_opener(NorvDocumentOpener* opener) { opener_ = opener; }

  void show_error_log(const std::string& text) override;
  void present_start_window() override;
  void dismiss_start_window(const std::string& reason) override;
  bool has_open_documents() const override;
  void open_document(const std::string& path) override;
  void new_document() override;
  void open_document_from_content(const std::string& svg) override;
  std::vector<std::string> run_open_panel() override;
  void show_alert(const std::string& message, const std::string& informative) override;
  void show_about() override;
  void quit() override;

  NorvSplashWindow* start_window() const { return start_.data(); }
  // Quit is closing the document windows, one after the other: the last
  // one's closing ends the program instead of bringing the start window back.
  bool quitting() const { return quitting_; }
  // A document closed while quitting: the next is asked, and the program ends
  // once none is open.
  void document_closed_while_quitting();
  // A document refused to close: the quit is over, the program stays.
  void cancel_quit() { quitting_ = false; }

  // Tests answer the open panel instead of a person.
  std::function<std::vector<std::string>()> open_panel_override;
  std::function<void(const std::string&, const std::string&)> alert_override;
  // Tests see the program end here instead of ending it.
  std::function<void()> exit_override;

 private:
  AppDelegate* delegate_ = nullptr;
  NorvDocumentOpener* opener_ = nullptr;
  // The start window's menu rows go to the application.
  std::unique_ptr<docmanager::NorvMenuRouter> start_router_;
  QPointer<NorvSplashWindow> start_;
  bool quitting_ = false;

  void exit_program();
};
