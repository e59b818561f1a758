#include "ui/dialogs/qt_color_panel_host.h"

#include <QColorDialog>

namespace {

std::string hex_of(const QColor& c) { return c.name(QColor::HexRgb).toUpper().toStdString(); }

// The manager's hold on the window: closing it through here reports the
// close like any other way; the window goes when the handle goes.
class QtColorPanel final : public docmanager::ColorPanel {
 public:
  explicit QtColorPanel(QColorDialog* d) : dialog_(d) {}
  ~QtColorPanel() override {
    if (dialog_) dialog_->deleteLater();
  }
  void close() override {
    if (dialog_ && dialog_->isVisible()) dialog_->reject();
  }

 private:
  QPointer<QColorDialog> dialog_;
};

}  // namespace

std::shared_ptr<docmanager::ColorPanel> QtColorPanelHost::present(const std::string& title,
                                                                  const std::string& seed_hex,
                                                                  docmanager::ColorPanelCallbacks callbacks) {
  auto* d = new QColorDialog(QColor(QString::fromStdString(seed_hex)), window_.data());
  d->setWindowTitle(QString::fromStdString(title));
  d->setObjectName(QStringLiteral("norv.colorWindow"));
  d->setAccessibleName(QString::fromStdString(title));
  d->setOption(QColorDialog::DontUseNativeDialog, true);
  d->setModal(false);
  d->setWindowFlag(Qt::Tool, true);
  auto cb = std::make_shared<docmanager::ColorPanelCallbacks>(std::move(callbacks));
  // Which of OK and Cancel ended it, so the close that follows is reported
  // after them and only once.
  auto closed = std::make_shared<bool>(false);
  QObject::connect(d, &QColorDialog::currentColorChanged, d, [cb](const QColor& c) {
    if (cb->on_change) cb->on_change(hex_of(c));
  });
  QObject::connect(d, &QDialog::finished, d, [cb, closed, d](int result) {
    if (*closed) return;
    *closed = true;
    if (result == QDialog::Accepted) {
      if (cb->on_ok) cb->on_ok(hex_of(d->selectedColor().isValid() ? d->selectedColor() : d->currentColor()), {});
    } else if (cb->on_cancel) {
      cb->on_cancel();
    }
    if (cb->on_will_close) cb->on_will_close();
  });
  last_ = d;
  d->show();
  d->raise();
  d->activateWindow();
  return std::make_shared<QtColorPanel>(d);
}
