/*
 * Wraps the parts around a document in Qt widgets: rulers with the canvas, tab strip, scrollbars,
 * status row and floating buttons. Behaviour and state sit largely in models; the widgets turn Qt
 * events into model calls in widget units, and callbacks or subscriptions ask for repaints.
 * Custom-drawn parts go through a raster surface at device resolution, which norv_surface_image
 * presents to QPainter. Callbacks that capture a widget must not outlive it, so the ruler and tab
 * strip destructors clear theirs by hand.
 */
#include "app/qt/window_chrome.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/window/tab_thumbnails.h"
#include "canvas/view/canvas_widget.h"
#include "gfx/surface.h"

namespace {

// Keeps the alpha byte; QColor's constructor from a QRgb would drop it and make the colour opaque.
QColor chrome_qcolor(std::uint32_t argb) { return QColor::fromRgba(argb); }

// Takes over the caller's surface and hands it back if the size still fits. Otherwise the old one
// is freed on return and a new one made; a width or height below 1 gives null.
std::unique_ptr<gfx::Surface> chrome_surface(std::unique_ptr<gfx::Surface> reuse, int w, int h) {
  if (w < 1 || h < 1) return nullptr;
  if (reuse && reuse->width() == w && reuse->height() == h) return reuse;
  return gfx::Surface::MakeRaster(w, h);
}

// The paint frame every custom-drawn chrome widget shares: a device-pixel
// surface kept between paints, cleared and scaled to widget units, handed to
// `draw`, then blitted.
template <class Draw>
void paint_chrome(QWidget& w, std::unique_ptr<gfx::Surface>& surface, Draw&& draw) {
  // Rounded up so that a fractional scale leaves no uncovered edge: a width of 33 at scale 1.5 is
  // 49.5 pixels and gets a surface of 50.
  const double s = w.devicePixelRatioF();
  surface = chrome_surface(std::move(surface), static_cast<int>(std::ceil(w.width() * s)),
                           static_cast<int>(std::ceil(w.height() * s)));
  if (!surface) return;
  gfx::Canvas* c = surface->getCanvas();
  // The surface is reused, so the last paint's scale is still on its canvas; without the reset a
  // scale of 2 would become 4 on the next paint.
  c->resetMatrix();
  c->clear(0);
  c->scale(s, s);
  draw(*c, s);
  QPainter p(&w);
  p.drawImage(QPointF(0, 0), norv_surface_image(*surface, s));
}

// Every tab strip widget alive, so a thumbnail that arrives redraws them all.
std::vector<QPointer<NorvTabBarWidget>>& tab_widgets() {
  // Weak pointers, so a destroyed widget reads as null here. Each strip adds itself in its
  // constructor and takes itself out in its destructor.
  static std::vector<QPointer<NorvTabBarWidget>> all;
  return all;
}

// Fills a widget with one chrome colour.
QWidget* chrome_block(QWidget* parent, std::uint32_t argb, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  // Without this Qt would not paint the palette's Window colour that is set below.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, chrome_qcolor(argb));
  w->setPalette(pal);
  return w;
}

}  // namespace

// The image is built over the surface's own pixels, so use it at once, while the surface lives and
// is not redrawn. The scale becomes its device pixel ratio: 200 pixels at scale 2 cover 100 widget
// units. A scale of 0 or less counts as 1.
QImage norv_surface_image(gfx::Surface& s, double scale) {
  QImage img(reinterpret_cast<const uchar*>(s.pixels()), s.width(), s.height(), static_cast<qsizetype>(s.rowBytes()),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale > 0 ? scale : 1);
  return img;
}

// ---------------------------------------------------------------------------
// Ruler container

// The window side of the ruler strips: their backing scale, and a repaint
// when one drew a new frame.
class NorvRulerContainerWidget::StripHost final : public canvas::CanvasPlatform {
 public:
  explicit StripHost(QWidget* w) : widget_(w) {}
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return widget_ && widget_->isVisible(); }
  double windowBackingScale() const override { return widget_ ? widget_->devicePixelRatioF() : 1; }
  // update() only queues a paint, so several frames reported in one go end in a single repaint.
  void layerContentsChanged() override {
    if (widget_) widget_->update();
  }
  // Weak, because the host can outlive its widget: it then reports itself not visible with a scale
  // of 1, and repaint requests do nothing.
  QPointer<QWidget> widget_;
};

// The transparent layer over the canvas that shows a guide being dragged.
class NorvRulerContainerWidget::Ghost final : public QWidget {
 public:
  Ghost(NorvRulerContainerWidget* owner) : QWidget(owner), owner_(owner) {
    // Clicks and drags pass through to what lies below, although this layer covers it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("norv.rulers.ghost"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    canvas::NorvSkiaGhostView& g = owner_->model().ghost();
    // With no guide being dragged nothing is painted and the canvas shows through.
    if (!g.active() || !g.surface()) return;
    QPainter p(this);
    p.drawImage(QPointF(0, 0), norv_surface_image(*g.surface(), g.backingScale()));
  }

 private:
  NorvRulerContainerWidget* owner_;
};

NorvRulerContainerWidget::NorvRulerContainerWidget(QWidget* parent, std::shared_ptr<kb::MainQueue> queue)
    : QWidget(parent) {
  setObjectName(QStringLiteral("norv.rulers"));
  setAccessibleName(QStringLiteral("Rulers"));
  // The order matters: the model needs the canvas's view, and each platform host needs the widget
  // it reports on. The callback is set only after the model is built, so the first placement is
  // made by hand at the end.
  canvas_ = new canvas::NorvCanvasWidget(this, queue);
  canvas_->setObjectName(QStringLiteral("norv.canvas"));
  canvas_->setAccessibleName(QStringLiteral("Canvas"));
  ghost_ = new Ghost(this);
  host_ = std::make_unique<StripHost>(this);
  model_ = std::make_unique<NorvGPURulerContainerView>(canvas_->viewPtr(), queue);
  model_->hRuler().setPlatform(host_.get());
  model_->vRuler().setPlatform(host_.get());
  model_->corner().setPlatform(host_.get());
  ghostHost_ = std::make_unique<StripHost>(ghost_);
  model_->ghost().setPlatform(ghostHost_.get());
  model_->onLayoutChanged = [this] { placeParts(); };
  placeParts();
}

NorvRulerContainerWidget::~NorvRulerContainerWidget() {
  // Both the application's event filter and the model's callback point at this widget, so they are
  // taken off before the members go.
  endEscapeWatch();
  model_->onLayoutChanged = nullptr;
}

// Brings the child widgets into line with the model's frames. The canvas and ghost are real
// children; the ruler strips and the corner are only painted by paintEvent, so moving them takes
// an update(). The signal comes last, when the geometry is already in place.
void NorvRulerContainerWidget::placeParts() {
  const auto& f = model_->frames();
  canvas_->setGeometry(QRectF(f.canvas.x, f.canvas.y, f.canvas.w, f.canvas.h).toRect());
  ghost_->setGeometry(QRectF(f.ghost.x, f.ghost.y, f.ghost.w, f.ghost.h).toRect());
  ghost_->raise();
  setCursor(Qt::ArrowCursor);
  update();
  Q_EMIT partsPlaced();
}

// Hands on the size only; the parts move when the model calls onLayoutChanged.
void NorvRulerContainerWidget::resizeEvent(QResizeEvent*) { model_->setFrameSize(width(), height()); }

void NorvRulerContainerWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!model_->rulersVisible()) return;
  const auto& f = model_->frames();
  auto blit = [&](canvas::NorvSkiaRulerView& r, const NorvContainerRect& at) {
    if (at.w <= 0 || at.h <= 0) return;
    // A strip that has not drawn yet is rendered here on demand; if it still has no surface, it is
    // left out of this paint.
    if (!r.surface()) r.renderNow();
    if (r.surface()) p.drawImage(QPointF(at.x, at.y), norv_surface_image(*r.surface(), r.backingScale()));
  };
  blit(model_->corner(), f.corner);
  blit(model_->hRuler(), f.hRuler);
  blit(model_->vRuler(), f.vRuler);
}

void NorvRulerContainerWidget::mousePressEvent(QMouseEvent* e) {
  // The last argument is the click count. A press the model does not take is ignored, so Qt offers
  // it to the parent widget.
  if (e->button() != Qt::LeftButton || !model_->mouseDown({e->position().x(), e->position().y()}, 1)) {
    e->ignore();
    return;
  }
  if (!watchingEscape_) {
    // The filter sits on the application because the key goes to whichever widget has the focus,
    // which need not be this one. The flag keeps it installed once and lets endEscapeWatch be
    // called at any time.
    qApp->installEventFilter(this);
    watchingEscape_ = true;
  }
}

void NorvRulerContainerWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends the second press of a pair here instead of to mousePressEvent, so this is where the
  // model learns of a click count of 2.
  if (e->button() != Qt::LeftButton || !model_->mouseDown({e->position().x(), e->position().y()}, 2)) {
    e->ignore();
    return;
  }
  if (!model_->dragKind()) endEscapeWatch();
}

void NorvRulerContainerWidget::mouseMoveEvent(QMouseEvent* e) {
  const auto& f = model_->frames();
  const bool overCorner = model_->cornerCursor() && f.corner.contains({e->position().x(), e->position().y()});
  setCursor(overCorner ? Qt::CrossCursor : Qt::ArrowCursor);
  if (e->buttons() & Qt::LeftButton) model_->mouseDragged({e->position().x(), e->position().y()});
}

void NorvRulerContainerWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  model_->mouseUp({e->position().x(), e->position().y()});
  endEscapeWatch();
}

void NorvRulerContainerWidget::endEscapeWatch() {
  if (!watchingEscape_) return;
  qApp->removeEventFilter(this);
  watchingEscape_ = false;
}

bool NorvRulerContainerWidget::eventFilter(QObject* watched, QEvent* e) {
  // The event type is tested before the cast, since every event of the application passes through.
  // Escape is swallowed only if the model used it; otherwise it goes on to its receiver.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
    if (model_->escapePressed()) return true;
  return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Tab strip

NorvTabBarWidget::NorvTabBarWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("norv.tabs"));
  setAccessibleName(QStringLiteral("Document Tabs"));
  setFixedHeight(static_cast<int>(kNorvTabBarHeight));
  // Needed for moves without a button down, which mouseMoveEvent passes to the strip as hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  strip_ = std::make_unique<NorvTabStrip>(fonts_.measure());
  strip_->onChanged = [this] { stripChanged(); };
  settle_ = new QTimer(this);
  // About 60 steps a second. stripChanged starts the timer when the strip begins to settle, and
  // the slot stops it once settled, so an idle strip causes no wakeups.
  settle_->setInterval(16);
  connect(settle_, &QTimer::timeout, this, [this] {
    strip_->stepSettle();
    if (!strip_->settling()) settle_->stop();
    update();
  });
  tab_widgets().emplace_back(this);
  // There is one callback for all strips and each new widget sets it again. It captures nothing
  // and walks the shared list, so it still works after the widget that set it is gone.
  NorvTabThumbnails::shared().onArrived = [] {
    for (auto& w : tab_widgets())
      if (w) w->update();
  };
}

NorvTabBarWidget::~NorvTabBarWidget() {
  auto& all = tab_widgets();
  // Drops this widget and, on the way, entries whose widget is already gone.
  all.erase(std::remove_if(all.begin(), all.end(), [this](const auto& p) { return p.isNull() || p.data() == this; }),
            all.end());
  strip_->onChanged = nullptr;
}

QStringList NorvTabBarWidget::tabTitles() const {
  QStringList out;
  for (const NorvDocumentTabItem& item : strip_->items()) out << QString::fromStdString(item.title);
  return out;
}

// Runs on the strip's change callback: starts the settle timer if needed, then brings the
// accessible description and tooltip in line with the tabs. The description is needed because the
// tabs are painted, not child widgets.
void NorvTabBarWidget::stripChanged() {
  if (strip_->settling() && !settle_->isActive()) settle_->start();
  QStringList titles = tabTitles();
  setAccessibleDescription(titles.join(QStringLiteral(", ")));
  setToolTip(QString::fromStdString(strip_->toolTip()));
  update();
}

void NorvTabBarWidget::resizeEvent(QResizeEvent*) { strip_->setSize(width(), height()); }

void NorvTabBarWidget::paintEvent(QPaintEvent*) {
  paint_chrome(*this, surface_, [&](gfx::Canvas& c, [[maybe_unused]] double s) {
    norv_draw_tab_strip(c, *strip_, fonts_, width(), height(), s);
  });
}

void NorvTabBarWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) strip_->mouseDown({e->position().x(), e->position().y()});
}

void NorvTabBarWidget::mouseMoveEvent(QMouseEvent* e) {
  const NorvTabPoint p{e->position().x(), e->position().y()};
  if (e->buttons() & Qt::LeftButton) {
    strip_->mouseDragged(p);
    if (strip_->dragging()) setFocus(Qt::MouseFocusReason);  // Escape reaches the strip
  } else {
    strip_->mouseMoved(p);
  }
  setToolTip(QString::fromStdString(strip_->toolTip()));
}

void NorvTabBarWidget::mouseReleaseEvent(QMouseEvent* e) {
  const NorvTabPoint p{e->position().x(), e->position().y()};
  if (e->button() == Qt::LeftButton) strip_->mouseUp(p);
  else if (e->button() == Qt::MiddleButton) strip_->middleClick(p);
}

void NorvTabBarWidget::leaveEvent(QEvent*) { strip_->mouseExited(); }

void NorvTabBarWidget::wheelEvent(QWheelEvent* e) {
  // Touchpads may report pixels, which pass unchanged. A wheel reports eighths of a degree, so a
  // usual notch of 120 arrives as 15. A scroll the strip does not use is ignored and goes to the
  // parent.
  const bool precise = !e->pixelDelta().isNull();
  const QPointF d = precise ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 8.0;
  if (!strip_->scrollWheel(d.x(), d.y(), precise, {e->position().x(), e->position().y()})) e->ignore();
}

void NorvTabBarWidget::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && strip_->escapePressed()) return;
  QWidget::keyPressEvent(e);
}

void NorvTabBarWidget::contextMenuEvent(QContextMenuEvent* e) {
  auto entries = strip_->contextMenu({static_cast<double>(e->pos().x()), static_cast<double>(e->pos().y())});
  if (entries.empty()) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("norv.tabs.menu"));
  for (const auto& entry : entries) {
    // An entry with an empty title stands for a separator.
    if (entry.title.empty()) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(entry.title));
    a->setEnabled(entry.enabled);
    auto action = entry.action;
    connect(a, &QAction::triggered, this, [action] {
      if (action) action();
    });
  }
  // exec() returns when the menu is gone, after a choice or without one, so the strip hears of the
  // closing in both cases.
  menu.exec(e->globalPos());
  strip_->menuClosed();
}

// ---------------------------------------------------------------------------
// Scrollbars

NorvScrollbarWidget::NorvScrollbarWidget(bool vertical, NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue,
                                         QWidget* parent)
    : QWidget(parent), vertical_(vertical), state_(state), bar_(vertical, state, std::move(queue)) {
  setObjectName(vertical ? QStringLiteral("norv.scrollbar.vertical") : QStringLiteral("norv.scrollbar.horizontal"));
  setAccessibleName(vertical ? QStringLiteral("Vertical Scrollbar") : QStringLiteral("Horizontal Scrollbar"));
  if (vertical)
    setFixedWidth(static_cast<int>(kNorvScrollbarColumn));
  else
    setFixedHeight(static_cast<int>(kNorvScrollbarColumn));
  // The subscription repaints the bar on each change of the scroll state. The state is held by
  // reference and must outlive this widget.
  watch_ = state_.workarea_scroll.subscribe([this](const std::optional<NorvWorkareaScroll>&) { update(); });
}

NorvScrollbarWidget::~NorvScrollbarWidget() = default;

double NorvScrollbarWidget::along(const QPointF& p) const { return vertical_ ? p.y() : p.x(); }

double NorvScrollbarWidget::trackLength() const {
  return norv_scrollbar_geometry(vertical_, width(), height()).track_length;
}

void NorvScrollbarWidget::paintEvent(QPaintEvent*) {
  paint_chrome(*this, surface_, [&](gfx::Canvas& c, [[maybe_unused]] double s) {
    // The knob is worked out anew for each paint from the current track length, so a resize needs
    // no handling of its own.
    norv_draw_scrollbar(c, vertical_, width(), height(), bar_.knob(trackLength()));
  });
}

// From start to end the bar is an arrow, the track and another arrow. The knob's offset counts
// from the track, hence the added arrow length: offset 40 and length 30 cover 40 up to, but not
// including, 70 past the first arrow. A press on the bare track does nothing.
void NorvScrollbarWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const double a = along(e->position());
  const double length = vertical_ ? height() : width();
  if (a < kNorvScrollArrowLength) return bar_.step_back();
  if (a >= length - kNorvScrollArrowLength) return bar_.step_forward();
  const NorvKnob k = bar_.knob(trackLength());
  const double start = kNorvScrollArrowLength + k.offset;
  if (a >= start && a < start + k.length) {
    // A set pressAlong_ marks a knob drag; move and release do nothing without it.
    pressAlong_ = a;
    knobLengthAtPress_ = k.length;
  }
}

void NorvScrollbarWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!pressAlong_) return;
  // The distance is counted from the press, not from the last move: pressed at 100 and now at 130
  // gives 30. The knob length is the one at the press, so a knob that changes size during the drag
  // does not alter the calculation.
  bar_.drag_changed(along(e->position()) - *pressAlong_, trackLength(), knobLengthAtPress_);
}

void NorvScrollbarWidget::mouseReleaseEvent(QMouseEvent*) {
  if (!pressAlong_) return;
  pressAlong_.reset();
  bar_.drag_ended();
}

void NorvScrollbarWidget::showEvent(QShowEvent*) { bar_.request_refresh(); }

// ---------------------------------------------------------------------------
// Status row

namespace {

// The status-mode menu's width: its widest possible readout plus 18.
double status_menu_width() {
  // Measured on the first call and kept for the rest of the run.
  static const double width = [] {
    NorvChromeFont font(400, 11);
    double widest = 0;
    for (const char* t : {"Direct Selection", "Type on a Path", "99999 x 99999 px", "Undoes: 9999", "Zoom: 1600%"})
      widest = std::max(widest, font.measure(t));
    // A widest text of 91.3, for example, gives 109.3 and so a width of 110.
    return std::ceil(widest + 18);
  }();
  return width;
}

}  // namespace

NorvStatusRowWidget::NorvStatusRowWidget(NorvChromeState& state, std::function<NorvStatusInputs()> source,
                                         std::shared_ptr<kb::MainQueue> queue, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), zoom_(state, queue) {
  setObjectName(QStringLiteral("norv.status"));
  setFixedHeight(static_cast<int>(kNorvStatusRowHeight));
  setAutoFillBackground(true);
  // Child widgets inherit this palette, so the field and the tool buttons take the bar's colours
  // from here.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, chrome_qcolor(kNorvChromeBar));
  pal.setColor(QPalette::WindowText, chrome_qcolor(kNorvChromeText));
  pal.setColor(QPalette::ButtonText, chrome_qcolor(kNorvChromeText));
  pal.setColor(QPalette::Text, chrome_qcolor(kNorvChromeText));
  pal.setColor(QPalette::Base, chrome_qcolor(kNorvChromeBar));
  pal.setColor(QPalette::Button, chrome_qcolor(kNorvChromeBar));
  setPalette(pal);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("norv.zoom.field"));
  field_->setAccessibleName(QStringLiteral("Zoom"));
  field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field_->setFrame(false);
  // Leaves room for the 16 wide presets button, so the two together fill the zoom control's width.
  field_->setFixedWidth(static_cast<int>(kNorvZoomControlWidth) - 16);
  QFont small = field_->font();
  small.setPointSizeF(11);
  field_->setFont(small);
  field_->setText(QString::fromStdString(zoom_.text()));
  // Typed text reaches the zoom model only on Return. It is read back after the commit, so the
  // field shows what the model made of the input.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    zoom_.set_text(field_->text().toStdString());
    zoom_.commit_text();
    field_->setText(QString::fromStdString(zoom_.text()));
  });
  // A zoom change from elsewhere replaces the field's text, even one being typed, and renews the
  // readout.
  zoomWatch_ = state.zoom.subscribe([this](const float&) {
    field_->setText(QString::fromStdString(zoom_.text()));
    refreshStatus();
  });

  presets_ = new QToolButton(this);
  presets_->setObjectName(QStringLiteral("norv.zoom.presets"));
  presets_->setAccessibleName(QStringLiteral("Zoom Presets"));
  presets_->setArrowType(Qt::DownArrow);
  presets_->setAutoRaise(true);
  presets_->setPopupMode(QToolButton::InstantPopup);
  presets_->setFixedWidth(16);
  presets_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* presetMenu = new QMenu(presets_);
  for (int z : kNorvZoomPresets)
    presetMenu->addAction(QString::number(z) + QLatin1Char('%'), this, [this, z] { zoom_.apply_zoom(static_cast<float>(z)); });
  presetMenu->addSeparator();
  presetMenu->addAction(QStringLiteral("Fit On Screen"), this, [this] { zoom_.fit_on_screen(); });
  presets_->setMenu(presetMenu);

  status_ = new QToolButton(this);
  status_->setObjectName(QStringLiteral("norv.status.mode"));
  status_->setAccessibleName(QStringLiteral("Status"));
  status_->setAutoRaise(true);
  status_->setPopupMode(QToolButton::InstantPopup);
  status_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  status_->setFixedWidth(static_cast<int>(status_menu_width()));
  QFont statusFont = status_->font();
  statusFont.setPointSizeF(11);
  status_->setFont(statusFont);
  auto* modeMenu = new QMenu(status_);
  // The actions are added in the order of kNorvStatusModes; setStatusMode relies on that to match
  // marks to modes by index.
  for (NorvStatusMode m : kNorvStatusModes) {
    QAction* a = modeMenu->addAction(QString::fromUtf8(norv_status_mode_title(m).data(),
                                                       static_cast<int>(norv_status_mode_title(m).size())));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, m] { setStatusMode(m); });
  }
  status_->setMenu(modeMenu);

  hbar_ = new NorvScrollbarWidget(false, state, std::move(queue), this);

  row->addSpacing(4);
  row->addWidget(field_);
  row->addWidget(presets_);
  row->addSpacing(4);
  row->addSpacing(6);
  row->addWidget(status_);
  row->addSpacing(6);
  // The only item with a stretch, so the scrollbar takes all the width the others leave.
  row->addWidget(hbar_, 1);
  row->addWidget(chrome_block(this, kNorvChromeDivider, "norv.status.divider"));
  // Reaches the divider as the row's last item, so this must directly follow the line that adds
  // it.
  row->itemAt(row->count() - 1)->widget()->setFixedWidth(static_cast<int>(kNorvDivider));
  QWidget* corner = chrome_block(this, kNorvChromeBar, "norv.status.corner");
  // As wide as a vertical scrollbar, which keeps the horizontal bar out of that column.
  corner->setFixedWidth(static_cast<int>(kNorvScrollbarColumn));
  row->addWidget(corner);
  // Comes last because it needs the status button and its menu.
  setStatusMode(NorvStatusMode::current_tool);
}

NorvStatusRowWidget::~NorvStatusRowWidget() = default;

void NorvStatusRowWidget::setStatusMode(NorvStatusMode mode) {
  mode_ = mode;
  // Qt toggles a checkable action when it is clicked, so choosing the current mode again would
  // clear its mark. Setting the marks afresh keeps exactly the chosen one checked.
  const auto actions = status_->menu()->actions();
  for (int i = 0; i < actions.size() && i < static_cast<int>(kNorvStatusModes.size()); ++i)
    actions[i]->setChecked(kNorvStatusModes[i] == mode);
  refreshStatus();
}

void NorvStatusRowWidget::refreshStatus() {
  // The zoom subscription is made before the status button, so a call can come before there is
  // anything to fill.
  if (!status_ || !source_) return;
  const NorvStatusInputs in = source_();
  const QString text = QString::fromStdString(norv_status_text(mode_, in));
  // A note gets the room it needs; the readouts keep the menu's width.
  const int readout = static_cast<int>(status_menu_width());
  // With a readout width of 110, a note 150 wide gets 168, while a shorter note keeps 110. The
  // width is set first because the cut below reads it; a text that is still too long ends in an
  // ellipsis and stays whole in the tooltip.
  status_->setFixedWidth(in.message ? std::max(readout, status_->fontMetrics().horizontalAdvance(text) + 18) : readout);
  status_->setText(status_->fontMetrics().elidedText(text, Qt::ElideRight, status_->width() - 6));
  status_->setToolTip(text);
}

// ---------------------------------------------------------------------------
// Floating buttons

namespace {

// Lists what a drag carries: local URLs as file paths, others as URL text, and an image as a bare
// mark without its data. One drag can give several items, such as a file and an image; null data
// gives none.
std::vector<NorvDropItem> float_drop_items(const QMimeData* data) {
  std::vector<NorvDropItem> items;
  if (!data) return items;
  for (const QUrl& url : data->urls())
    items.push_back(url.isLocalFile() ? NorvDropItem{NorvDropItem::Kind::file, url.toLocalFile().toStdString()}
                                      : NorvDropItem{NorvDropItem::Kind::url, url.toString().toStdString()});
  if (data->hasImage()) items.push_back({NorvDropItem::Kind::image, std::string()});
  return items;
}

}  // namespace

NorvFloatButtonWidget::NorvFloatButtonWidget(bool feedback, NorvFloatButtons& model, QWidget* parent)
    : QWidget(parent), feedback_(feedback), model_(model) {
  const QString name = feedback ? QStringLiteral("Send Feedback") : QStringLiteral("AI Console");
  setObjectName(feedback ? QStringLiteral("norv.float.feedback") : QStringLiteral("norv.float.ai"));
  setAccessibleName(name);
  setToolTip(name);
  setFixedSize(static_cast<int>(kNorvFloatButtonSide), static_cast<int>(kNorvFloatButtonSide));
  // Only the feedback button takes drops; the other gets no drag events at all.
  setAcceptDrops(feedback);
  setAttribute(Qt::WA_TranslucentBackground);
}

NorvFloatButtonWidget::~NorvFloatButtonWidget() = default;

void NorvFloatButtonWidget::paintEvent(QPaintEvent*) {
  paint_chrome(*this, surface_, [&](gfx::Canvas& c, [[maybe_unused]] double s) {
    const NorvFloatButtonLook look = feedback_ ? model_.feedbackLook() : model_.aiLook();
    norv_draw_float_button(c, kNorvFloatButtonSide, look, feedback_ ? "\xF0\x9F\x92\xAC" : "\xE2\x9C\xA6");
  });
}

// The hover flags live in the model, one for each button, and the look is asked from the model on
// the next paint.
void NorvFloatButtonWidget::enterEvent(QEnterEvent*) {
  (feedback_ ? model_.feedbackHovering : model_.aiHovering) = true;
  update();
}

void NorvFloatButtonWidget::leaveEvent(QEvent*) {
  (feedback_ ? model_.feedbackHovering : model_.aiHovering) = false;
  update();
}

void NorvFloatButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
  // The click counts on release and only inside the button, so a press can be taken back by
  // dragging off it before letting go.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  if (feedback_)
    model_.toggle_feedback_palette();
  else
    model_.toggle_ai_console();
}

void NorvFloatButtonWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Ignoring the enter event refuses the whole drag, so no drop follows here.
  if (!feedback_ || !NorvFloatButtons::acceptsDrag(float_drop_items(e->mimeData()))) return e->ignore();
  model_.feedbackDropTargeted = true;
  e->acceptProposedAction();
  update();
}

void NorvFloatButtonWidget::dragLeaveEvent(QDragLeaveEvent*) {
  model_.feedbackDropTargeted = false;
  update();
}

void NorvFloatButtonWidget::dropEvent(QDropEvent* e) {
  // Qt sends a drop instead of a leave event, so the highlight must be cleared here too, whether
  // or not the model takes the items.
  model_.feedbackDropTargeted = false;
  if (model_.accept_drop(float_drop_items(e->mimeData())))
    e->acceptProposedAction();
  else
    e->ignore();
  update();
}
