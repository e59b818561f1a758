/*
 * Builds a frameless, translucent tool window around a supplied body widget and turns mouse
 * presses on its chrome into moves and resizes. The drag areas and the corner grip hold no drag
 * state; they pass global pointer positions to the panel, which keeps it. A move goes to the
 * window system where that is supported and is otherwise tracked by hand, and both ways finish in
 * on_drag_ended. Grip drags are computed by free functions in palette space and converted back to
 * Qt geometry. What happens on close, reset, move, resize or activation is left to optional
 * callbacks, each tested before it is called.
 */
#include "ui/framework/view/norv_palette_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/framework/palette_names.h"
#include "ui/framework/view/accessible_roles.h"
#include "ui/framework/view/qt_palette_geometry.h"

namespace ui {
namespace {

const QColor kBackdrop(0x2A, 0x2A, 0x2C, 0xF2);
const QColor kSecondary(0xA0, 0xA0, 0xA4);

// A blank or ridged area that moves the window when pressed.
class DragArea final : public QWidget {
 public:
  DragArea(NorvPalettePanel* panel, bool ridge, QWidget* parent) : QWidget(parent), panel_(panel), ridge_(ridge) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) panel_->beginDrag(e->globalPosition().toPoint());
  }
  // No button check is needed here: dragTo does nothing unless beginDrag has started a manual
  // drag.
  void mouseMoveEvent(QMouseEvent* e) override { panel_->dragTo(e->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent*) override { panel_->endDrag(); }
  void paintEvent(QPaintEvent*) override {
    // The grooves are inset 4 on each side, so a width of 8 or less leaves nothing to draw.
    if (!ridge_ || width() - 8 <= 0) return;
    QPainter p(this);
    // In the 10 high header c is 5, which puts the dark lines at 6.5 and 3.5 and the light ones at
    // 5.5 and 2.5.
    const double c = height() / 2.0;
    const QColor dark(0, 0, 0, 90), light(255, 255, 255, 46);
    // Two grooves, each a dark line under a light one (y down here).
    p.fillRect(QRectF(4, c + 1.5, width() - 8, 1), dark);
    p.fillRect(QRectF(4, c + 0.5, width() - 8, 1), light);
    p.fillRect(QRectF(4, c - 1.5, width() - 8, 1), dark);
    p.fillRect(QRectF(4, c - 2.5, width() - 8, 1), light);
  }

 private:
  NorvPalettePanel* panel_;
  bool ridge_;
};

// Sits outside the panel's layout, so the panel's resizeEvent has to keep it in the corner.
class ResizeGrip final : public QWidget {
 public:
  ResizeGrip(NorvPalettePanel* panel, const GripSettings& spec) : QWidget(panel), panel_(panel) {
    setFixedSize(15, 15);
    setObjectName(QStringLiteral("norv.palette.grip"));
    setAccessibleName(QStringLiteral("Resize"));
    // Both axes give the cross, vertical alone the up-down arrow, and everything else falls
    // through to the left-right arrow.
    setCursor(spec.horizontal && spec.vertical ? Qt::CrossCursor
              : spec.vertical                  ? Qt::SizeVerCursor
                                               : Qt::SizeHorCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { panel_->gripPress(e->globalPosition().toPoint()); }
  void mouseMoveEvent(QMouseEvent* e) override { panel_->gripDrag(e->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent*) override { panel_->gripRelease(); }
  // At 15 by 15 the loop runs for a = 4, 7.5 and 11 and stops before 14.5, since the limit is 12.
  // That gives three parallel strokes, the longest from (12, 4) to (4, 12).
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(QColor(255, 255, 255, 115), 1));
    // Diagonal hatch in the bottom-right corner.
    for (double a = 4; a <= width() - 3; a += 3.5)
      p.drawLine(QPointF(width() - 3, height() - a), QPointF(width() - a, height() - 3));
  }

 private:
  NorvPalettePanel* panel_;
};

// The line is simply the widget's background, so it needs autoFillBackground for the palette's
// Window colour to be painted.
QFrame* divider(QWidget* parent) {
  auto* d = new QFrame(parent);
  d->setFixedHeight(1);
  d->setAutoFillBackground(true);
  QPalette pal = d->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 0, 120));
  d->setPalette(pal);
  return d;
}

}  // namespace

// Rows are stacked top to bottom: header, optional title row, then the body, which takes the
// remaining height. The grip comes last so that it lies above the body.
NorvPalettePanel::NorvPalettePanel(const std::string& name, QWidget* body)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), name_(name), body_(body) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Lets the corners outside the rounded backdrop drawn in paintEvent show what is behind the
  // window.
  setAttribute(Qt::WA_TranslucentBackground);
  installAccessibleRoles();
  setWindowTitle(QString::fromStdString(name));
  setObjectName(QStringLiteral("norv.palette.") + QString::fromStdString(name));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
  pal.setColor(QPalette::ButtonText, QColor(0xE6, 0xE6, 0xE6));
  setPalette(pal);

  const QString qname = QString::fromStdString(name);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header strip: the close cross and the drag ridge, 10 high.
  auto* header = new DragArea(this, false, this);
  header->setFixedHeight(10);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(4, 0, 4, 0);
  hl->setSpacing(5);
  auto* close = new QToolButton(header);
  close->setObjectName(QStringLiteral("norv.palette.close"));
  close->setAccessibleName(QStringLiteral("Close ") + qname);
  close->setToolTip(QStringLiteral("Close ") + qname);
  close->setText(QStringLiteral("\u00D7"));
  close->setAutoRaise(true);
  close->setFixedSize(10, 10);
  QFont f = close->font();
  f.setPointSizeF(7);
  f.setBold(true);
  close->setFont(f);
  close->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;color:#A0A0A4;}"));
  // The button only reports the wish to close; the panel does not hide itself here.
  connect(close, &QToolButton::clicked, this, [this] {
    if (on_close) on_close();
  });
  hl->addWidget(close);
  // The stretch of 1 gives the ridge all the width the close button leaves. Presses on the margins
  // around them land on the header, which is a drag area too.
  hl->addWidget(new DragArea(this, true, header), 1);
  outer->addWidget(header);
  outer->addWidget(divider(this));

  // Palettes in this set get neither title nor options menu, so options_ is assigned only inside
  // this branch.
  if (!inUntitledChromePalettes(name)) {
    // Title row: the name and the options menu over a drag area, 23 high.
    auto* title = new DragArea(this, false, this);
    title->setFixedHeight(23);
    auto* tl = new QHBoxLayout(title);
    tl->setContentsMargins(8, 4, 8, 4);
    tl->setSpacing(4);
    auto* label = new QLabel(qname, title);
    label->setObjectName(QStringLiteral("norv.palette.title"));
    QFont lf = label->font();
    lf.setPointSizeF(10);
    lf.setWeight(QFont::Medium);
    label->setFont(lf);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, kSecondary);
    label->setPalette(lp);
    // Presses on the name fall through to the title's drag area; without this the label would
    // cover most of the row that moves the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setMinimumWidth(0);
    // Ignored keeps a long name from forcing a minimum width on the palette; the text is cut off
    // instead.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tl->addWidget(label, 1);
    auto* menuButton = new QToolButton(title);
    menuButton->setObjectName(QStringLiteral("norv.palette.options"));
    menuButton->setAccessibleName(qname + QStringLiteral(" options"));
    menuButton->setToolTip(qname + QStringLiteral(" options"));
    menuButton->setText(QStringLiteral("\u2261"));
    menuButton->setAutoRaise(true);
    menuButton->setFixedSize(22, 15);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(
        QStringLiteral("QToolButton{border:none;color:#A0A0A4;} QToolButton::menu-indicator{image:none;}"));
    options_ = new QMenu(menuButton);
    options_->addAction(QStringLiteral("Close ") + qname, this, [this] {
      if (on_close) on_close();
    });
    options_->addSeparator();
    QAction* reset = options_->addAction(QStringLiteral("Reset All Palettes\u2026"), this, [this] {
      if (on_reset_all) on_reset_all();
    });
    reset->setObjectName(QStringLiteral("norv.palette.reset_all"));
    menuButton->setMenu(options_);
    tl->addWidget(menuButton);
    outer->addWidget(title);
    outer->addWidget(divider(this));
  }
  // A null body is allowed and leaves only the chrome.
  if (body_) {
    body_->setParent(this);
    outer->addWidget(body_, 1);
  }
  grip_ = resizeGripForPalette(name);
  if (grip_) {
    auto* g = new ResizeGrip(this, *grip_);
    g->raise();
  }
  // Stands in for the mouse release during a system move: each move restarts the 250 ms, and once
  // they run out the drag counts as ended.
  drag_settle_ = new QTimer(this);
  drag_settle_->setSingleShot(true);
  drag_settle_->setInterval(250);
  connect(drag_settle_, &QTimer::timeout, this, [this] {
    system_drag_ = false;
    if (on_drag_ended) on_drag_ended();
  });
  resize(64, 320);
}

void NorvPalettePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 9, 9);
  p.fillPath(path, kBackdrop);
}

void NorvPalettePanel::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (on_moved) on_moved();
  // A move by the window manager ends when the moves stop.
  if (system_drag_) drag_settle_->start();
}

void NorvPalettePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The grip class has no Q_OBJECT, so it is found by dynamic_cast. It is kept 1 pixel inside the
  // corner: a 64 by 320 panel puts the 15 pixel grip at (48, 304).
  for (QObject* c : children())
    if (auto* g = dynamic_cast<ResizeGrip*>(c)) g->move(width() - g->width() - 1, height() - g->height() - 1);
  if (on_resized) on_resized();
}

bool NorvPalettePanel::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && on_activated) on_activated();
  return QWidget::event(e);
}

// Once the window system takes over the move, the release may never reach the drag area, so the
// end is inferred from the timer. Starting the timer here as well ends a press that is followed by
// no move. The manual path is used when there is no window handle or the system move is refused.
void NorvPalettePanel::beginDrag(const QPoint& globalPress) {
  if (windowHandle() && windowHandle()->startSystemMove()) {
    system_drag_ = true;
    drag_settle_->start();
    return;
  }
  manual_drag_ = true;
  // Keeps the pressed point under the pointer: with the window at (100, 200) and a press at (110,
  // 205) the offset is (10, 5), so a pointer at (150, 225) moves the window to (140, 220).
  drag_offset_ = globalPress - pos();
}

void NorvPalettePanel::dragTo(const QPoint& global) {
  if (manual_drag_) move(global - drag_offset_);
}

void NorvPalettePanel::endDrag() {
  // During a system move this returns early, leaving on_drag_ended to the timer, so that a release
  // which does arrive does not report the end a second time.
  if (!manual_drag_) return;
  manual_drag_ = false;
  if (on_drag_ended) on_drag_ended();
}

void NorvPalettePanel::gripPress(const QPoint& global) {
  if (!grip_) return;
  resizing_ = true;
  // The anchors are taken once per press, and every later gripDrag is computed against them. The
  // ui:: prefix is required because the member of the same name hides the free function.
  grip_anchors_ = ui::gripPress(toPaletteSpace(geometry()), toPaletteSpace(global));
}

void NorvPalettePanel::gripDrag(const QPoint& global) {
  if (!grip_ || !resizing_) return;
  // Stays empty when the panel has no screen; otherwise it carries the screen's available area,
  // without task bars and the like.
  std::optional<PRect> v;
  if (QScreen* s = screen()) v = toPaletteSpace(s->availableGeometry());
  // An empty result leaves the geometry as it is. A changed size comes back through resizeEvent,
  // so on_resized already runs during the drag.
  if (auto r = ui::gripDrag(*grip_, grip_anchors_, toPaletteSpace(geometry()), toPaletteSpace(global), v, minimumWidth()))
    setGeometry(fromPaletteSpace(*r));
}

void NorvPalettePanel::gripRelease() {
  if (!resizing_) return;
  resizing_ = false;
  // One more report after the last step, made once resizing_ is cleared; a release without a grip
  // press reports nothing.
  if (on_resized) on_resized();
}

}  // namespace ui
