#pragma once
// Opens files into document windows and makes new documents; a file that is
// open already brings its window forward.
#include <QObject>
#include <QPointer>

#include <vector>

#include "app/document/read_dispatch.h"
#include "app/qt/document_window.h"
#include "app/qt/qt_ui_host.h"

class AppDelegate;

class NorvDocumentController final : public QObject, public NorvDocumentOpener {
  Q_OBJECT
 public:
  NorvDocumentController(QtUiHost& host, AppDelegate& delegate);
  ~NorvDocumentController() override;

  void open_document(const std::string& path) override;
  void new_document() override;
  void open_document_from_content(const std::string& svg) override;
  bool has_open_documents() const override;
  void close_next_document() override;

  std::vector<NorvDocumentWindow*> windows() const;
  // The windows the most recently activated first; windows never activated
  // follow, the newest first. Outside control acts on the first.
  std::vector<NorvDocumentWindow*> windows_front_to_back() const;

 Q_SIGNALS:
  void documentOpened(NorvDocumentWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  NorvDocumentWindow* show_document(std::shared_ptr<norvdoc::Document> doc);

  QtUiHost& host_;
  AppDelegate& delegate_;
  norvdoc::NoPhotoModelPort photo_;
  std::vector<QPointer<NorvDocumentWindow>> windows_;
  std::vector<QPointer<NorvDocumentWindow>> activation_;  // most recent first
};
