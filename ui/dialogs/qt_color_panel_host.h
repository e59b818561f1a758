#pragma once
// The document's floating colour window on Qt: a non-modal colour dialog
// above the document window. Dragging in it reports live changes, OK the
// confirmed colour, Cancel and the close box the cancel; every way it closes
// reports the close once.
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "docmanager/color_window.h"



class QtColorPanelHost final : public docmanager::ColorPanelHost {
 public:
  explicit QtColorPanelHost(QWidget* documentWindow) : window_(documentWindow) {}
  std::shared_ptr<docmanager::ColorPanel> present(const std::string& title, const std::string& seed_hex,
                                                  docmanager::ColorPanelCallbacks callbacks) override;
  // The dialog of the last window presented (tests).
  QColorDialog* last_dialog() const { return last_.data(); }

 private:
  QPointer<QWidget> window_;
  QPointer<QColorDialog> last_;
};
