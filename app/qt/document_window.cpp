/*
 * Runs one document's window: it builds the canvas, rulers, tab strip and status row, connects
 * them to the document's manager, and carries the document's questions to Qt dialogs. Commands
 * from menus and canvases go through one responder chain. The manager reaches back through bridge
 * objects that tolerate the window's absence. A window is constructed, then booted while
 * transparent, then revealed; closing first asks the document and takes effect on a later turn.
 * All windows share one list, which feeds the tab strips, and one set of menus, so creation,
 * closing and destruction must keep both in step.
 */
#include "app/qt/document_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDesktopServices>
#include <QInputDialog>
#include <QUrl>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include <utility>

#include "app/qt/error_window.h"
#include "app/qt/gpu_window.h"
#include "app/qt/progress_view.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "app/qt/bring_in_qt.h"
#include "app/qt/shortcuts_window.h"
#include "app/qt/window_chrome.h"
#include "ui/dialogs/qt_color_panel_host.h"
#include "ui/dialogs/qt_floating_dialog_host.h"
#include "ui/framework/dialog_host.h"
#include "ui/framework/view/norv_floating_dialog.h"
#include "app/window/tab_bar_controller.h"
#include "canvas/export/norv_skia_export.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "docmanager/command_routines.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/ui_host.h"
#include "engine/lm_settings.h"
#include "util/file_io.h"

namespace {

// The manager holds its host by shared pointer; the window is owned by Qt,
// so the manager gets this bridge, which forgets the window when it goes.
class WindowHostBridge final : public docmanager::UiHost {
 public:
  // The pointer is a QPointer, so it turns null by itself when Qt deletes the window and each call
  // tests it first.
  explicit WindowHostBridge(NorvDocumentWindow* w) : window_(w) {}
  void set_edit_menu_titles(const std::string& u, const std::string& r) override {
    if (window_) window_->set_edit_menu_titles(u, r);
  }
  void present_error(const std::string& message) override {
    if (window_) window_->present_error(message);
  }
  void synchronize_window_titles() override {
    if (window_) window_->synchronize_window_titles();
  }
  void reveal_window() override {
    if (window_) window_->reveal_window();
  }
  bool window_is_main() const override { return window_ && window_->isActiveWindow(); }
  void choose_file(const std::string& message, const std::vector<std::string>& extensions,
                   std::function<void(std::optional<std::string>)> done) override {
    // Without a window the base class answers, so that `done` is still handed on to something.
    if (!window_) return docmanager::UiHost::choose_file(message, extensions, std::move(done));
    window_->choose_file(message, extensions, std::move(done));
  }
  std::shared_ptr<docmanager::GpuCanvasWindow> make_gpu_window(docmanager::NorvDocManager&) override {
    return window_ ? window_->make_gpu_window() : nullptr;
  }
  void choose_pdf_page(std::shared_ptr<docmanager::PagePickerModel> picker, const std::string& title,
                       const std::string& informative,
                       std::function<void(std::optional<std::int64_t>)> done) override {
    if (!window_) return docmanager::UiHost::choose_pdf_page(std::move(picker), title, informative, std::move(done));
    run_pdf_page_choice(window_, std::move(picker), title, informative, done);
  }
  void open_svg_as_new_document(const std::string& svg) override { open_untitled_document_from_svg(svg); }
  void present_alert(const std::string& message, const std::string& informative) override {
    show_warning_alert(window_, message, informative);
  }
  bool text_field_has_focus() const override {
    QWidget* f = QApplication::focusWidget();
    return f && (qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
                 qobject_cast<QAbstractSpinBox*>(f));
  }
  void focus_canvas() override {
    if (!window_ || !window_->canvasWidget()) return;
    // A text field being edited in another window keeps the keyboard.
    QWidget* active = QApplication::activeWindow();
    if (active && active != window_ && text_field_has_focus()) return;
    // Focus is set only when the canvas lacks it, which spares it a needless focus event.
    if (!window_->canvasWidget()->hasFocus()) window_->canvasWidget()->setFocus(Qt::ActiveWindowFocusReason);
  }

 private:
  QPointer<NorvDocumentWindow> window_;
};

// The list of windows not yet closed, in order of creation. A window enters near the end of its
// constructor and leaves when its close is accepted, or in its destructor if it is deleted without
// closing. The pointers are bare, so both removals matter.
std::vector<NorvDocumentWindow*>& open_windows() {
  static std::vector<NorvDocumentWindow*> all;
  return all;
}

// The chrome reaches the document manager through this; it does nothing once
// the manager is gone.
class ManagerChromeBridge final : public NorvChromeDelegate {
 public:
  explicit ManagerChromeBridge(std::weak_ptr<docmanager::NorvDocManager> m) : m_(std::move(m)) {}
  void set_zoom(float percent) override {
    if (auto m = m_.lock()) m->set_zoom(percent);
  }
  void fit_page() override {
    if (auto m = m_.lock()) m->fit_page();
  }
  std::optional<NorvWorkareaScroll> workarea_scroll() override {
    auto m = m_.lock();
    return m ? m->workarea_scroll() : std::nullopt;
  }
  void scroll_workarea_to(double x, double y) override {
    auto m = m_.lock();
    if (!m) return;
    // The scroll state is read again at the moment of scrolling, so the target is applied to the
    // present work area and not to the one the bar last drew. With no state there is nothing to
    // scroll.
    if (auto fresh = m->workarea_scroll()) m->scroll_workarea_to(*fresh, x, y);
  }
  void refresh_workarea_scroll() override {
    if (auto m = m_.lock()) m->refresh_workarea_scroll();
  }

 private:
  std::weak_ptr<docmanager::NorvDocManager> m_;
};

// Seconds since 1 January 2001 UTC of a file's last change.
std::optional<double> tab_file_date(const std::filesystem::path& file) {
  // The error code form does not throw: a file that has been moved or removed simply has no date.
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto sys = std::chrono::file_clock::to_sys(t);
  // The system clock counts from 1970, and the constant is the 11323 days from there to 2001 in
  // seconds. A file changed at the very start of 2001 gives 0, an older one a negative number.
  return std::chrono::duration<double>(sys.time_since_epoch()).count() - 978307200.0;
}

// The open document windows as every tab strip sees them.
class WindowTabDocuments final : public NorvTabDocuments {
 public:
  static WindowTabDocuments& shared() {
    static WindowTabDocuments docs;
    return docs;
  }
  std::vector<NorvTabDocumentInfo> tab_documents() override {
    std::vector<NorvTabDocumentInfo> out;
    for (NorvDocumentWindow* w : open_windows()) {
      NorvTabDocumentInfo info;
      info.id = w->tabId();
      std::shared_ptr<norvdoc::Document> doc = w->document_ptr();
      info.displayName = doc->display_name();
      if (auto f = doc->file()) {
        info.filePath = f->string();
        info.fileModified = tab_file_date(*f);
      }
      info.edited = doc->is_edited();
      // The title function outlives this loop inside the tab's information, so it holds the
      // document weakly and does not keep a closed one alive.
      std::weak_ptr<norvdoc::Document> weak = doc;
      info.windowTitle = [weak](const std::string& name) {
        auto d = weak.lock();
        // Once the document is gone, the bare name serves as the title.
        return d ? d->manager().window_title(name, 0, true) : name;
      };
      out.push_back(std::move(info));
    }
    return out;
  }
  void bring_forward(std::uint64_t id) override {
    if (NorvDocumentWindow* w = find(id)) {
      w->show();
      w->raise();
      w->activateWindow();
    }
  }
  void close_document(std::uint64_t id) override {
    // This takes the ordinary closing path, so a tab's close button asks about unsaved changes
    // like any other close.
    if (NorvDocumentWindow* w = find(id)) w->close();
  }
  void new_document() override { send(norv_action::new_document); }
  void open_document() override { send(norv_action::open_document); }
  void reveal_file(const std::string& path) override {
    docmanager::reveal_in_file_viewer(*kb::MainQueue::current(), path, [](const std::string& file) {
      // The desktop's file manager selects the file (the freedesktop
      // FileManager1 interface); without one the folder opens.
      const QString uri = QUrl::fromLocalFile(QString::fromStdString(file)).toString();
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
      // The call takes a list of file URIs and a startup id, which is left empty.
      call << QStringList{uri} << QString();
      // The call blocks this thread, for three seconds at most; a timeout or a missing service
      // gives an error reply and leads to the folder instead.
      const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
      if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(std::filesystem::path(file).parent_path().string())));
    });
  }

 private:
  static NorvDocumentWindow* find(std::uint64_t id) {
    for (NorvDocumentWindow* w : open_windows())
      if (w->tabId() == id) return w;
    return nullptr;
  }
  static void send(std::string_view action) {
    // These actions concern the whole application, so the first window's chain will do. With no
    // window open nothing is sent.
    if (!open_windows().empty()) open_windows().front()->router().dispatch(action);
  }
};

}  // namespace

// Callers get a copy, so closing windows while walking through it does not disturb the walk.
std::vector<NorvDocumentWindow*> NorvDocumentWindow::allWindows() { return open_windows(); }

void NorvDocumentWindow::tabsChangedEverywhere() {
  // A window being built or destroyed may have no tab controller, hence the test.
  for (NorvDocumentWindow* w : open_windows())
    if (w->tab_controller_) w->tab_controller_->tabs_changed();
}

// The order of the steps matters: the responders exist before the router that asks for the chain,
// the router before the menus are installed, and the tab id and chrome before the tab controller
// that uses them. The window joins the shared list only when the rest is ready to be seen by the
// other tab strips.
NorvDocumentWindow::NorvDocumentWindow(std::shared_ptr<norvdoc::Document> doc, NorvMainMenu& menu,
                                       NorvResponder* app_responder, NorvMenuBuilder* builder)
    : doc_(std::move(doc)), app_responder_(app_responder) {
  setObjectName(QStringLiteral("norv.document"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The responder closes the window through close(), so its command meets the same question as the
  // title bar's button.
  responder_ = std::make_unique<norvdoc::DocumentResponder>(doc_, [this] { close(); });
  responder_->on_error = [this](const std::string& m) { show_alert(m, std::string()); };
  window_actions_ = std::make_unique<NorvActionTable>();
  main_menu_ = &menu;
  // The chain: a key dialog's undo, this window's own actions, the
  // document's File and Edit actions, its manager's x_ commands, the
  // application.
  dialog_undo_ = std::make_unique<ui::NorvDialogUndoResponder>([this] {
    ui::NorvDialogUndoResponder::KeyDialog k;
    // A key dialog counts only when it stands over this window; another document's dialog must not
    // receive this window's undo.
    if (ui::NorvFloatingDialog* d = ui::NorvFloatingDialog::keyDialog(); d && d->window() &&
                                                                        d->window()->parentWindow() == this) {
      k.dialogIsKey = true;
      k.router = d->window()->undoRouter;
    }
    return k;
  });
  window_actions_->add(std::string(norv_action::keyboard_shortcuts),
                       [this] {
                         NorvShortcutsWindow::shared().show_keyboard_shortcuts(
                             *main_menu_, [this](const NorvMenuItem& it) { return menus_->shows_chord(it); });
                       });
  // The menus are shared by the document windows, so the hooks below are filled in only while
  // empty. They look up the active window when called and do not capture the window that happened
  // to set them.
  menus_ = NorvQtMenus::shared(menu, builder);
  if (!menus_->app_responder) menus_->app_responder = app_responder_;
  if (!menus_->current_doc_manager)
    menus_->current_doc_manager = []() -> docmanager::NorvDocManager* {
      // The active document window's, else the first one's.
      for (NorvDocumentWindow* w : open_windows())
        if (w->isActiveWindow()) return &w->document().manager();
      return open_windows().empty() ? nullptr : &open_windows().front()->document().manager();
    };
  // The router is given a function for the chain, and the chain's members are looked up when that
  // function runs.
  router_ = std::make_unique<NorvMenuRouter>([this] { return responderChain(); }, menus_->targets());
  // The standard window rows.
  window_actions_->add("performMiniaturize", [this] { showMinimized(); });
  window_actions_->add("performZoom", [this] { toggleZoomed(); });
  window_actions_->add("arrangeInFront", [this] {
    // Minimised windows come back too, then this one ends in front.
    for (NorvDocumentWindow* w : open_windows()) {
      if (w->isMinimized()) w->showNormal();
      w->raise();
    }
    // The loop may have left another window on top, so this one is raised again after it.
    raise();
    activateWindow();
    // Raising document windows can cover the floating dialogs, so these are brought up last.
    ui::NorvFloatingDialog::raiseLiveDialogs();
  });
  menus_->install(menuBar(), this, router_.get());
  if (!menus_->font_preview_engine)
    menus_->font_preview_engine = [m = menus_]() -> std::shared_ptr<engine::NorvFontPreviewPort> {
      docmanager::NorvDocManager* dm = m->current_doc_manager ? m->current_doc_manager() : nullptr;
      return dm ? dm->font_preview_engine() : nullptr;
    };
  static std::uint64_t next_tab_id = 0;
  // Ids start at 1 and are not used again during the run, so a stale id from a tab finds no window
  // and does not hit a newer one.
  tab_id_ = ++next_tab_id;
  buildChrome();
  // Actions the canvas sends without a target travel the same chain as the
  // menu items, so a key has one meaning whichever side it reaches first.
  connect(canvas_, &canvas::NorvCanvasWidget::actionRequested, this,
          [this](const QString& action, const QString& argument, const QString&) {
            router().dispatch(NorvCommand::from_sent(action.toStdString(), argument.toStdString()));
          });
  setMinimumSize(320, 240);
  if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());
  doc_->set_window(this);
  // The document is shared and may outlive the window, so the callback checks that the window is
  // still there.
  doc_->core().onEditedChanged = [w = QPointer<NorvDocumentWindow>(this)](bool edited) {
    if (w) w->edited_changed(edited);
  };
  // The three hosts are how the manager reaches the user interface: the window itself, its
  // floating dialogs and its colour panel. The destructor takes them away again.
  doc_->manager().ui_host = std::make_shared<WindowHostBridge>(this);
  doc_->manager().dialog_host = std::make_shared<QtFloatingDialogHost>(this);
  doc_->manager().color_panel_host = std::make_shared<QtColorPanelHost>(this);
  // Revert puts the file read again back on the canvases.
  doc_->reboot_after_vector_revert = [weak = doc_->manager().weak_from_this()](const std::string&) {
    // Held weakly, so this callback does not prolong the manager's life.
    if (auto m = weak.lock()) m->reboot_vector_after_revert();
  };
  synchronize_window_titles();
  // Listed before the tab controller is made, so the strip's first look at the documents can
  // include this one.
  open_windows().push_back(this);
  tab_controller_ = std::make_unique<NorvTabBarController>(tabs_->strip(), tab_id_, WindowTabDocuments::shared(),
                                                           doc_->manager().queue() ? doc_->manager().queue()
                                                                                   : kb::MainQueue::current());
  tabsChangedEverywhere();
}

void NorvDocumentWindow::toggleZoomed() {
  // Done here rather than through the window manager's maximise, which a
  // session without one (or one that ignores it) leaves undone.
  QScreen* s = screen();
  if (!s) return;
  const QRect room = s->availableGeometry();
  // The widths of the frame on its four sides. With a title bar 30 pixels high, geometry() starts
  // 30 below frameGeometry(), so the top margin is 30 and the content is placed 30 pixels lower,
  // leaving the whole frame within the screen's free area.
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QRect zoomed = room.marginsRemoved(frame);
  // Only a window still exactly at the zoomed size goes back. If it was moved or resized since,
  // this counts as a new zoom and its present place becomes the one to return to.
  if (unzoomed_ && geometry() == zoomed) {
    setGeometry(*unzoomed_);
    unzoomed_.reset();
    return;
  }
  unzoomed_ = geometry();
  setGeometry(zoomed);
}

// Stacks the tab strip, the row of rulers, canvas and vertical scrollbar, and the status row.
// Widgets are children of the central widget, while the values they show live in the manager. The
// destructor therefore removes the central widget before it closes the document.
void NorvDocumentWindow::buildChrome() {
  docmanager::NorvDocManager& m = doc_->manager();
  auto* main = new QWidget(this);
  main->setObjectName(QStringLiteral("norv.main"));
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto divider = [main](bool vertical) {
    auto* d = new QWidget(main);
    d->setAutoFillBackground(true);
    QPalette pal = d->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kNorvChromeDivider));
    d->setPalette(pal);
    if (vertical)
      d->setFixedWidth(static_cast<int>(kNorvDivider));
    else
      d->setFixedHeight(static_cast<int>(kNorvDivider));
    return d;
  };

  tabs_ = new NorvTabBarWidget(main);
  column->addWidget(tabs_);

  chrome_ = std::make_unique<NorvChromeState>(m.svg_bottom_panel_sui_vm.svg_zoom,
                                              m.svg_bottom_panel_sui_vm.svg_workarea_scroll);
  chrome_bridge_ = std::make_shared<ManagerChromeBridge>(m.weak_from_this());
  chrome_->delegate = chrome_bridge_;
  auto queue = m.queue() ? m.queue() : kb::MainQueue::current();

  auto* canvasRow = new QHBoxLayout();
  canvasRow->setContentsMargins(0, 0, 0, 0);
  canvasRow->setSpacing(0);
  rulers_ = new NorvRulerContainerWidget(main);
  // The canvas is created and owned by the ruler container; this is only a shortcut to it.
  canvas_ = rulers_->canvasWidget();
  // The stretch of 1 gives the rulers and canvas all width left over by the divider and the
  // scrollbar.
  canvasRow->addWidget(rulers_, 1);
  canvasRow->addWidget(divider(true));
  vbar_ = new NorvScrollbarWidget(true, *chrome_, queue, main);
  canvasRow->addWidget(vbar_);
  column->addLayout(canvasRow, 1);
  column->addWidget(divider(false));

  std::weak_ptr<docmanager::NorvDocManager> weak = m.weak_from_this();
  status_ = new NorvStatusRowWidget(
      *chrome_,
      [weak] {
        // If the manager is gone, the row gets default values instead of reading a dead model.
        NorvStatusInputs in;
        auto mm = weak.lock();
        if (!mm) return in;
        in.tool_title = norv_tool_title(mm->svg_tool_sui_vm.svg_current_tool.get());
        std::tie(in.canvas_w, in.canvas_h) = mm->svg_bottom_panel_sui_vm.svg_canvas_size.get();
        in.undo_count = mm->svg_bottom_panel_sui_vm.svg_undo_stack.get();
        in.zoom = mm->svg_bottom_panel_sui_vm.svg_zoom.get();
        in.photo = mm->svg_bottom_panel_sui_vm.svg_photo_status.get();
        in.message = mm->svg_bottom_panel_sui_vm.svg_status_message.get();
        return in;
      },
      queue, main);
  column->addWidget(status_);
  setCentralWidget(main);

  // One refresh serves the subscriptions below; the guarded pointer makes a late notification
  // harmless once the row is deleted.
  auto refreshStatus = [s = QPointer<NorvStatusRowWidget>(status_)] {
    if (s) s->refreshStatus();
  };
  // Subscriptions are kept in watches_ so that the destructor can end them together.
  watches_.push_back(m.svg_tool_sui_vm.svg_current_tool.subscribe([refreshStatus](const std::string&) { refreshStatus(); }));
  watches_.push_back(m.svg_bottom_panel_sui_vm.svg_status_message.subscribe(
      [refreshStatus](const std::optional<std::string>&) { refreshStatus(); }));
  watches_.push_back(m.svg_bottom_panel_sui_vm.svg_canvas_size.subscribe(
      [refreshStatus, b = QPointer<NorvScrollbarWidget>(vbar_)](const std::pair<double, double>&) {
        refreshStatus();
        // A new canvas size also changes how far the work area scrolls, so the bar has to be
        // computed again.
        if (b) b->controller().request_refresh();
      }));
  watches_.push_back(
      m.svg_bottom_panel_sui_vm.svg_undo_stack.subscribe([refreshStatus](const std::int64_t&) { refreshStatus(); }));

  // The rulers follow the document's zero point and the View menu's switch;
  // drags out of them make guides.
  NorvGPURulerContainerView& box = rulers_->model();
  // This captures the ruler model by reference, without a guard. The subscriptions must therefore
  // be cleared before the central widget, and the rulers in it, are deleted.
  watches_.push_back(m.rulers.visible.subscribe([&box](const bool& v) { box.setRulersVisible(v); }));
  watches_.push_back(m.rulers.origin.subscribe(
      [&box](const std::pair<double, double>& o) { box.setRulerOrigin({o.first, o.second}); }));
  box.onGuideCreateContent = [weak](const std::string& kind, double position) {
    if (auto mm = weak.lock()) mm->create_guide(kind, position);
  };
  box.onRulerOriginSet = [weak](double x, double y) {
    if (auto mm = weak.lock()) mm->set_ruler_origin(x, y);
  };
  // The model asks by a plain callback, so the window is guarded in case it has gone first.
  box.onGuideDialog = [w = QPointer<NorvDocumentWindow>(this)](const std::string& request, double suggested) {
    if (w) w->askForGuide(request, suggested);
  };

  // The feedback and AI buttons over the work area's lower-left corner,
  // there once their palette or console exists.
  float_buttons_ = std::make_unique<NorvFloatButtons>(docmanager::PaletteRegistry::shared());
  float_buttons_->manager = [weak]() -> docmanager::NorvDocManager* { return weak.lock().get(); };
  float_buttons_->sendAction = [w = QPointer<NorvDocumentWindow>(this)](const std::string& action) {
    if (w) w->router().dispatch(action);
  };
  feedback_button_ = new NorvFloatButtonWidget(true, *float_buttons_, rulers_);
  ai_button_ = new NorvFloatButtonWidget(false, *float_buttons_, rulers_);
  connect(rulers_, &NorvRulerContainerWidget::partsPlaced, this, [this] { placeFloatButtons(); });
  // Placed once by hand, since the signal reports only later changes of layout.
  placeFloatButtons();
}

// Lines up the visible buttons from the canvas area's left edge, in the ruler container's
// coordinates. It may run while the chrome is still being built or already being taken down, and
// then does nothing.
void NorvDocumentWindow::placeFloatButtons() {
  if (!feedback_button_ || !float_buttons_) return;
  const NorvContainerRect& area = rulers_->model().frames().canvas;
  double x = area.x + kNorvFloatButtonInset;
  // The top edge is found from the bottom: one inset up, then the height of the button.
  const double y = area.y + area.h - kNorvFloatButtonInset - kNorvFloatButtonSide;
  for (auto [button, shown] : {std::pair{feedback_button_, float_buttons_->feedbackShown()},
                               std::pair{ai_button_, float_buttons_->aiShown()}}) {
    button->setVisible(shown);
    // A hidden button takes no room. When only the AI button is shown, it stands at the first
    // position, where the feedback button would be.
    if (!shown) continue;
    button->move(static_cast<int>(x), static_cast<int>(y));
    button->raise();
    x += kNorvFloatButtonSide + kNorvFloatButtonGap;
  }
}

void NorvDocumentWindow::askForGuide(const std::string& request, double suggested) {
  doc_->manager().open_guide_dialog(request, suggested, 0);
}

void NorvDocumentWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The event comes for losing activation as well; only gaining it makes this the main window.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    menus_->window_activated(this);
    tabsChangedEverywhere();
    doc_->manager().window_became_main();
    doc_->manager().window_became_key();
    // The rulers switch is one preference: a window brought forward follows
    // what was chosen in another.
    doc_->manager().apply_rulers_preference();
  }
}

// Lists the receivers of commands, nearest first: a dialog's undo comes before the document's own
// Edit actions. The pointers are borrowed and hold only while this window and the application's
// responder exist.
std::vector<NorvResponder*> NorvDocumentWindow::responderChain() {
  return {dialog_undo_.get(), window_actions_.get(), responder_.get(), &doc_->manager(), app_responder_};
}

bool NorvDocumentWindow::eventFilter(QObject* watched, QEvent* e) {
  // Only the event filter's own object is compared: the window may be
  // half destroyed when its last events arrive.
  if (e->type() == QEvent::ActivationChange && watched == gpu_window_object_)
    if (auto* w = qobject_cast<QWidget*>(watched); w && w->isActiveWindow()) {
      // The second canvas window belongs to the same document, so activating it makes this manager
      // the main one and gives the menus that window as their active one.
      doc_->manager().window_became_main();
      if (menus_) menus_->window_activated(w);
    }
  return QMainWindow::eventFilter(watched, e);
}

// Gives null both when no second window exists and when the manager holds another kind of host.
NorvGPUWindow* NorvDocumentWindow::canvasWindow() const {
  auto* host = dynamic_cast<NorvGPUCanvasWindowHost*>(doc_->manager().gpu_window.get());
  return host ? host->window() : nullptr;
}

void NorvDocumentWindow::openCanvasWindow() { doc_->manager().open_gpu_window(true); }

// Creates the second canvas window for the manager. Its commands and guide requests come back to
// this window, so both canvases act on one document through one chain. The returned host is what
// the manager keeps.
std::shared_ptr<docmanager::GpuCanvasWindow> NorvDocumentWindow::make_gpu_window() {
  docmanager::NorvDocManager& m = doc_->manager();
  std::optional<std::string> dir;
  // An untitled document has no file, and then no folder is passed.
  if (auto f = doc_->file()) dir = f->parent_path().string();
  auto* w = new NorvGPUWindow(m, doc_->display_name(), dir, m.queue());
  connect(w, &NorvGPUWindow::actionRequested, this,
          [this](const QString& action) { router().dispatch(NorvCommand::from_sent(action.toStdString(), {})); });
  w->controller().onGuideDialog = [this](const std::string& request, double suggested) {
    askForGuide(request, suggested);
  };
  // The filter lets this window notice when the second one becomes active.
  w->installEventFilter(this);
  gpu_window_object_ = w;
  // The menu bar of every document window, answering for this document;
  // once this window is gone only the application's commands remain.
  w->installMenus(*menus_, std::make_unique<NorvMenuRouter>(
                               [self = QPointer<NorvDocumentWindow>(this), app = app_responder_] {
                                 return self ? self->responderChain() : std::vector<NorvResponder*>{app};
                               },
                               menus_->targets()));
  // The frame is asked for when needed, so the host sees where this window stands then and not
  // where it stood at creation; without this window there is no frame.
  return std::make_shared<NorvGPUCanvasWindowHost>(w, [self = QPointer<NorvDocumentWindow>(this)]() -> std::optional<NorvWindowFrame> {
    if (!self) return std::nullopt;
    const QRect f = self->frameGeometry();
    return NorvWindowFrame{static_cast<double>(f.x()), static_cast<double>(f.y()), static_cast<double>(f.width()),
                           static_cast<double>(f.height())};
  });
}

// Asks for one existing file and reports it through `done`, with no value when the user cancels.
// Normally the call returns before the answer comes, so callers must not rely on a result at that
// point.
void NorvDocumentWindow::choose_file(const std::string& message, const std::vector<std::string>& extensions,
                                     std::function<void(std::optional<std::string>)> done) {
  // Fields end their editing first, as when any panel opens.
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  // An override answers at once, inside this call, and no panel is made.
  if (open_panel_override) {
    auto chosen = open_panel_override(message, extensions);
    if (done) done(chosen);
    return;
  }
  QString filter;
  // The extensions svg and pdf give "*.svg *.pdf " with a trailing space, which is trimmed below.
  // An empty list leaves the filter empty, and then every file is offered.
  for (const std::string& e : extensions) filter += QStringLiteral("*.") + QString::fromStdString(e) + QStringLiteral(" ");
  auto* panel = new QFileDialog(this, QString::fromStdString(message));
  panel->setObjectName(QStringLiteral("norv.openpanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setLabelText(QFileDialog::LookIn, QString::fromStdString(message));
  panel->setNameFilter(filter.isEmpty() ? QStringLiteral("*") : filter.trimmed());
  // Choosing a file also finishes the dialog, so two signals can arrive for one answer. The shared
  // flag lets the first one through and drops the other, so `done` runs once.
  auto answered = std::make_shared<bool>(false);
  auto finish = [done, answered](const std::optional<std::string>& path) {
    if (*answered) return;
    *answered = true;
    if (done) done(path);
  };
  connect(panel, &QFileDialog::fileSelected, panel,
          [finish](const QString& f) { finish(std::optional<std::string>(f.toStdString())); });
  connect(panel, &QDialog::finished, panel, [finish](int) {
    const std::optional<std::string> none;
    finish(none);
  });
  panel->setWindowModality(Qt::WindowModal);
  // open() does not wait, unlike exec(); the panel deletes itself when it closes.
  panel->open();
}

NorvDocumentWindow::~NorvDocumentWindow() {
  // The shared menus stop routing through this window's chain.
  if (menus_) menus_->uninstall(this);
  // The document's dialogs stand above this window: they go first, while
  // it is whole.
  doc_->manager().close_dialogs();
  doc_->manager().dialog_host.reset();
  doc_->manager().color_window.reset();
  doc_->manager().color_panel_host.reset();
  // The second canvas window watches the manager's models: it goes now.
  delete canvasWindow();
  // The host goes after its window, since canvasWindow() finds the window through it.
  doc_->manager().gpu_window.reset();
  auto& all = open_windows();
  // A window closed in the usual way has left the list already, and erasing it again changes
  // nothing.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // Dropped before the other strips are told, so they refresh without this window taking part.
  tab_controller_.reset();
  tabsChangedEverywhere();
  // The callbacks refer to widgets inside the central widget, so they end before it is deleted.
  watches_.clear();
  // The buttons are children of the rulers and die with them. Clearing the pointers makes
  // placeFloatButtons return early if a layout signal still arrives.
  feedback_button_ = ai_button_ = nullptr;
  // The chrome watches the manager's models: it goes while they are there.
  delete takeCentralWidget();
  doc_->core().onEditedChanged = nullptr;
  doc_->manager().ui_host.reset();
  // Closed last, when nothing in the window watches the document's models any longer.
  doc_->close();
}

// Starts the document once construction is complete. The opacity is set before show(), otherwise
// an empty frame would flash up. The render backend and scene mode are set before the manager
// receives the view to load into.
void NorvDocumentWindow::boot() {
  // Transparent until the document is ready, revealed after two seconds at
  // the latest.
  setWindowOpacity(0.0);
  show();
  canvas::NorvSkiaView& view = canvas_->view();
  view.setupRenderBackend();
  view.setSceneMode(true);
  // Asked for before loading starts, so the wait for the reveal is already in place when the
  // document begins to boot.
  doc_->manager().defer_window_reveal();
  doc_->manager().boot_native_document(canvas_->viewPtr());
}

// Ends the transparent phase. It works once: later calls return at the flag, so a ready document
// and an expired wait can both ask for it. The on_revealed callback is taken out before it is
// scheduled and cannot run twice.
void NorvDocumentWindow::reveal_window() {
  if (revealed_) return;
  revealed_ = true;
  setWindowOpacity(1.0);
  show();
  raise();
  activateWindow();
  // What the document has to say comes over the window, once it is shown.
  if (auto then = std::exchange(on_revealed, nullptr))
    QTimer::singleShot(0, this, [then = std::move(then)] { then(); });
}

void NorvDocumentWindow::set_edit_menu_titles(const std::string& undo, const std::string& redo) {
  responder_->set_edit_titles(undo, redo);
  // The menus are redrawn because the new undo and redo titles are held by the responder and not
  // by the menu items.
  menus_->refresh();
}

void NorvDocumentWindow::present_error(const std::string& message) {
  // Errors reported this way go to the shared error window's log and do not stop the user, unlike
  // show_alert, which waits for an answer.
  NorvErrorWindow::shared().log(QString::fromStdString(message));
}

void NorvDocumentWindow::synchronize_window_titles() {
  // The second canvas window composes its own title, so it is given the document's current name
  // before being told to update.
  if (NorvGPUWindow* second = canvasWindow()) {
    second->controller().displayName = doc_->display_name();
    second->controller().synchronizeWindowTitle();
  }
  title_ = QString::fromStdString(doc_->window_title());
  // Qt replaces "[*]" with an asterisk while the window is marked as modified and removes it
  // otherwise. The plain title is kept in title_ without the marker.
  setWindowTitle(title_ + QStringLiteral("[*]"));
  setWindowModified(doc_->is_edited());
  tabsChangedEverywhere();
}

void NorvDocumentWindow::edited_changed(bool edited) {
  setWindowModified(edited);
  // The edited mark also appears in the tab information, so the strips are told although the title
  // text is unchanged.
  tabsChangedEverywhere();
}

void NorvDocumentWindow::show_alert(const std::string& message, const std::string& informative) {
  if (alert_override) return alert_override(message, informative);
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavelle"), QString::fromStdString(message), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("norv.alert"));
  // Messages can contain file names, and a name with angle brackets would otherwise be read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QString::fromStdString(informative));
  // This blocks until the alert is dismissed, while events for the rest of the program are still
  // handled.
  box.exec();
}

std::optional<std::filesystem::path> NorvDocumentWindow::run_save_panel(const std::filesystem::path& suggested) {
  if (save_panel_override) return save_panel_override(suggested);
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString::fromStdString(suggested.string()),
                                                QStringLiteral("SVG Drawing (*.svg)"));
  // Qt returns an empty name when the user cancels.
  if (chosen.isEmpty()) return std::nullopt;
  // The name "plan" becomes "plan.svg", while "plan.SVG" is left as typed because case is ignored.
  if (!chosen.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) chosen += QStringLiteral(".svg");
  return std::filesystem::path(chosen.toStdString());
}

void NorvDocumentWindow::run_save_changes_dialog(NorvSaveChangesDialogModel model) {
  auto* view = new NorvSaveChangesDialogView(std::move(model), this);
  // Modal to this window only, so other documents stay usable. The call returns while the question
  // is still up, and the answer travels through the model.
  view->setWindowModality(Qt::WindowModal);
  view->show();
  view->raise();
  view->activateWindow();
}

void NorvDocumentWindow::show_progress(const std::string& title, std::function<void()> cancel) {
  // One progress view at a time: an earlier one is finished before the new one takes its place.
  hide_progress();
  progress_ = new NorvProgressView(title, std::move(cancel), this);
  progress_->show();
  progress_->raise();
  progress_->activateWindow();
}

NorvProgressView* NorvDocumentWindow::progressView() const { return progress_.data(); }

void NorvDocumentWindow::hide_progress() {
  // The pointer is guarded, so a view that is already gone is skipped and calling this twice does
  // no harm.
  if (progress_) progress_->finish();
  progress_ = nullptr;
}

QPrinter& NorvDocumentWindow::printer() {
  // Made on first use and then kept, so the paper and margins chosen in the page setup still hold
  // when printing.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

bool NorvDocumentWindow::run_page_layout() {
  QPageSetupDialog dialog(&printer(), this);
  return dialog.exec() == QDialog::Accepted;
}

// Prints the document and returns a message when something failed. No value means either that the
// job was handed over or that the user cancelled, so callers cannot tell these two apart.
std::optional<std::string> NorvDocumentWindow::print_pdf(const std::string& pdf, const std::string& job_name) {
  QPrinter& p = printer();
  p.setDocName(QString::fromStdString(job_name));
  if (print_dialog_override) {
    if (!print_dialog_override(p)) return std::nullopt;
  } else {
    QPrintDialog dialog(&p, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  }
  if (p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty()) {
    // Printing to a file gives the exported pages themselves.
    kb::Status st = kb::write_file_to_destination(p.outputFileName().toStdString(), pdf);
    // The status is false when writing failed, and its message goes to the caller as it is.
    if (!st) return st.error().message;
    return std::nullopt;
  }
  // A printer gets the artwork drawn at its resolution, one page.
  std::optional<std::string> svg;
  if (doc_->manager().has_engine()) {
    // The callback writes to a local variable by reference, so it has to run before this function
    // goes on; without an engine or a result, svg stays empty and printing ends with the rendering
    // message below.
    doc_->manager().current_skia_engine()->js_get_svg_string_block(
        [&](std::optional<std::string> v, std::optional<KBGenericError>) { svg = std::move(v); });
  }
  // The resolution is limited to 600 to bound the size of the picture: a 300 dpi printer gets 300,
  // a 1200 dpi one gets 600.
  const double dpi = std::min(p.resolution(), 600);
  auto png = svg ? NorvSkiaExport::pngDataForSVG(*svg, dpi) : std::nullopt;
  QImage image;
  if (!png || !image.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"))
    return std::string(norvdoc::Document::kPrintRenderingFailed);
  QPainter painter;
  if (!painter.begin(&p)) return std::string(norvdoc::Document::kPrintPrepareFailed);
  // The printable area in the printer's own pixels, the unit the painter draws in.
  const QRect page = p.pageLayout().paintRectPixels(p.resolution());
  // A picture of 9600 by 6600 on a printable area of 4800 by 6600 is reduced to 4800 by 3300,
  // keeping its proportions. One that fits in both directions keeps its own pixel size and is not
  // enlarged.
  QSize target = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  if (image.width() <= page.width() && image.height() <= page.height()) target = image.size();
  painter.drawImage(QRect(QPoint(0, 0), target), image);
  // Ending the painter completes the print job.
  painter.end();
  return std::nullopt;
}

// Closing takes two passes. The first refuses the event and asks the document; if it agrees,
// close_allowed_ is set and close() is called again, and that second pass is accepted here.
void NorvDocumentWindow::closeEvent(QCloseEvent* e) {
  if (close_allowed_) {
    e->accept();
    closed_ = true;
    auto& all = open_windows();
    // The window leaves the list now, although Qt deletes it later, so tabs and menus stop
    // offering it at once.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (tab_controller_) tab_controller_->forget_owner();
    tabsChangedEverywhere();
    // Sent after the window is marked closed and off the list, so whoever listens sees the final
    // state.
    Q_EMIT documentClosed(this);
    return;
  }
  e->ignore();
  if (close_pending_) return;  // the question is up; a second close waits for it
  close_pending_ = true;
  QPointer<NorvDocumentWindow> self(this);
  doc_->can_close([self](bool ok) {
    // The answer may come long after the question, when the window has been deleted by other
    // means.
    if (!self) return;
    // Cleared for either answer, so that after a refusal the next attempt to close asks again.
    self->close_pending_ = false;
    if (!ok) {
      Q_EMIT self->closeRefused(self.data());
      return;
    }
    self->close_allowed_ = true;
    // Close on the next turn: the answer may come from inside a dialog's
    // own event handling.
    QTimer::singleShot(0, self, [self] {
      // The window is checked once more, since it can be deleted between the answer and this turn.
      if (self) self->close();
    });
  });
}
