#pragma once
// Script dialogs on the screen: a script's alert, confirm and prompt as
// modal message boxes (a prompt with a one-line field 260 x 24), and the
// progress sheet with Cancel that a long run shows. The run goes on on the
// main thread, so the sheet is served from the run's own watch: each call
// lets the event loop draw it and take the click.
#include <QPointer>

#include "scripting/library/norv_skia_scripting.h"

class NorvProgressView;

class QtScriptUiHost final : public scripting::NorvScriptUiHost {
 public:
  int runModalAlert(const scripting::NorvScriptAlert& alert, std::string& field_text) override;
  bool scriptProgress(double elapsed_seconds) override;
  void endScriptProgress() override;

 private:
  QPointer<NorvProgressView> progress_;
  bool cancelled_ = false;
};
