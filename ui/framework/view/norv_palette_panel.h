#pragma once
// The palette window: a frameless tool window that never takes the keyboard
// when it appears, drawn as a dark backdrop with 9-point corners around the
// palette chrome (header strip with the close cross, the title row with the
// options menu, the resize grip) and the palette's own body.
#include <functional>
#include <optional>
#include <string>

#include <QPoint>
#include <QWidget>

#include "ui/framework/palette_geometry.h"

class QToolButton;
class QMenu;

namespace ui {

class NorvPalettePanel final : public QWidget {
  Q_OBJECT
 public:
  NorvPalettePanel(const std::string& name, QWidget* body);

  const std::string& paletteName() const { return name_; }
  QWidget* body() const { return body_; }
  QMenu* optionsMenu() const { return options_; }

  // Set by the host.
  std::function<void()> on_close;         // the close cross and "Close <name>"
  std::function<void()> on_reset_all;     // "Reset All Palettes…"
  std::function<void()> on_moved, on_resized, on_activated;
  // After a drag by the header ended: keep the panel on its screen.
  std::function<void()> on_drag_ended;
  bool liveResizing() const { return resizing_; }

  // A press on a drag surface: the window manager moves the window when it
  // can; else the panel follows the pointer itself.
  void beginDrag(const QPoint& globalPress);
  void dragTo(const QPoint& global);
  void endDrag();
  // The resize grip.
  void gripPress(const QPoint& global);
  void gripDrag(const QPoint& global);
  void gripRelease();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  std::string name_;
  QWidget* body_ = nullptr;
  QMenu* options_ = nullptr;
  bool manual_drag_ = false, system_drag_ = false, resizing_ = false;
  QPoint drag_offset_;
  std::optional<GripSettings> grip_;
  GripAnchors grip_anchors_;
  class QTimer* drag_settle_ = nullptr;
};

}  // namespace ui
