/*
 * Turns the menu model into one set of QActions and mounts them in the menu bar of each installed
 * window. The constructor builds a tree of nodes and one hidden action per key chord; install()
 * then makes a window's QMenu objects from that tree. When a menu opens, the builder's changes are
 * copied in first, then the window becomes current and its router validates the rows. A chosen row
 * or pressed chord is sent to whatever router() returns at that moment, so current_window_ decides
 * where commands go. Font menus also rebuild their recent rows, badge variable families and drive
 * the font preview from a timer while open.
 */
#include "app/qt/qt_menus.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "app/menu_builder.h"
#include "app/user_folders.h"
#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/photo_menus.h"

namespace {

// Joins the action name and the represented text with a colon, as in "x_select_tool_menu:xrotate".
// A lookup with the joined name and no represented text therefore gives the same key as one with
// the two parts apart.
std::string item_key(std::string_view action, const std::optional<std::string>& represented) {
  std::string k(action);
  if (represented) k += ":" + *represented;
  return k;
}

// A title as a menu shows it: "&" would mark the next letter as the
// mnemonic ("Same Fill & Stroke"), so it is doubled.
QString menu_text(const std::string& title) {
  QString t = QString::fromStdString(title);
  t.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return t;
}

// Gives the chord in the platform's own notation. A chord Qt cannot parse is shown as the model
// spells it, and a row without a key shows nothing.
QString shown_chord(const NorvMenuItem& it) {
  if (it.key.empty()) return {};
  const QKeySequence seq(QString::fromStdString(it.shortcut()), QKeySequence::PortableText);
  return seq.isEmpty() ? QString::fromStdString(it.shortcut()) : seq.toString(QKeySequence::NativeText);
}

// The credits page.
constexpr const char* kCreditsAddress = "https://tavelle.org/credits";

}  // namespace

namespace {
// Keyed by the model's address. The QPointer turns null when the menus are deleted elsewhere, such
// as by their parent qApp, and shared() then makes new ones.
std::map<NorvMainMenu*, QPointer<NorvQtMenus>>& all_menus() {
  static std::map<NorvMainMenu*, QPointer<NorvQtMenus>> all;
  return all;
}
}  // namespace

// The builder counts only on the call that creates the menus; later calls for the same model
// return the existing object with the builder it was given first.
NorvQtMenus* NorvQtMenus::shared(NorvMainMenu& model, NorvMenuBuilder* builder) {
  QPointer<NorvQtMenus>& m = all_menus()[&model];
  if (!m) m = new NorvQtMenus(model, builder, qApp);
  return m;
}

void NorvQtMenus::release(NorvMainMenu& model) {
  // The menus hold the model and the application's responder by reference:
  // they go with their owner, so a later model at the same address never
  // finds them.
  auto& all = all_menus();
  auto it = all.find(&model);
  if (it == all.end()) return;
  // The pointer is null if Qt has already deleted the menus; deleting null does nothing, and the
  // entry is still erased.
  delete it->second.data();
  all.erase(it);
}

NorvQtMenus::NorvQtMenus(NorvMainMenu& model, NorvMenuBuilder* builder, QObject* parent)
    : QObject(parent), model_(model), builder_(builder) {
  // The document is looked up on each call rather than stored. The palette registry's active
  // document comes first; current_doc_manager, which the owner assigns after construction, is the
  // second choice.
  palette_target_ = std::make_unique<NorvPaletteMenuTarget>([this]() -> docmanager::NorvDocManager* {
    if (docmanager::NorvDocManager* m = docmanager::PaletteRegistry::shared().activeDoc()) return m;
    return current_doc_manager ? current_doc_manager() : nullptr;
  });
  palette_manager_ = std::make_unique<NorvPaletteManagerResponder>();
  quick_mask_ = std::make_unique<NorvQuickMaskMenuTarget>([this]() -> docmanager::NorvDocManager* {
    if (docmanager::NorvDocManager* m = docmanager::PaletteRegistry::shared().activeDoc()) return m;
    return current_doc_manager ? current_doc_manager() : nullptr;
  });
  builder_actions_ = std::make_unique<NorvActionTable>();
  builder_actions_->add("x_open_credits", [] {
    const QUrl url(QString::fromLatin1(kCreditsAddress));
    if (url.isValid()) QDesktopServices::openUrl(url);
  });
  // The palette rows the forwarding target serves.
  std::function<void(std::vector<NorvMenuItem>&)> adopt = [&](std::vector<NorvMenuItem>& rows) {
    for (NorvMenuItem& r : rows) {
      if (r.target == NorvMenuTarget::palette_menu_target) palette_target_->adopt(r);
      adopt(r.items);
    }
  };
  // Adoption runs before the nodes are made, so whatever it changes in a row is already there when
  // make_action reads that row.
  for (NorvMenu& m : model_.menus) adopt(m.items);
  for (const NorvMenu& m : model_.menus) {
    Node top;
    top.title = m.title;
    top.delegate = m.delegate;
    // Recent-font rows are made by the menu each time it opens.
    for (const NorvMenuItem& it : m.items)
      if (!it.recent()) top.children.push_back(make_node(it));
    bar_.push_back(std::move(top));
  }
  owners_ = NorvChordOwners(model_);
  for (const NorvChordRow& row : model_.chord_table()) {
    NorvMenuItem probe;
    probe.key = row.key;
    probe.modifiers = row.bits;
    const QString portable = QString::fromStdString(probe.shortcut());
    const QKeySequence seq(portable, QKeySequence::PortableText);
    // A chord Qt cannot parse gets no hidden action, though shown_chord() still prints its text on
    // the row.
    if (seq.isEmpty()) continue;
    auto* a = new QAction(this);
    a->setObjectName(QStringLiteral("norv.chord.") + portable);
    a->setShortcut(seq);
    // Palettes and dialogs are windows of their own; chords reach the menus
    // from any of them (text fields keep the chords they take themselves).
    a->setShortcutContext(Qt::ApplicationShortcut);
    const std::vector<NorvCommand> claimants = row.claimants;
    // The claimants are judged when the chord is pressed. The hidden action is separate from the
    // menu rows, so a row left disabled by the last menu opening does not block the chord.
    connect(a, &QAction::triggered, this, [this, claimants] { router().dispatch_first_enabled(claimants); });
    chords_[portable] = a;
  }
}

NorvQtMenus::~NorvQtMenus() {
  // QIcon is not a QObject, so the cached icons have no parent to delete them, unlike the actions
  // and the timer owned by this object.
  for (auto& [name, icon] : icons_) delete icon;
}

// The returned function captures this object, so a router holding it must not ask for a target
// after the menus are deleted. app_responder is read on each call and may be set after the
// function was handed out.
NorvMenuRouter::Targets NorvQtMenus::targets() {
  return [this](NorvMenuTarget t) -> NorvResponder* {
    switch (t) {
      case NorvMenuTarget::app_delegate: return app_responder;
      case NorvMenuTarget::palette_menu_target: return palette_target_.get();
      case NorvMenuTarget::palette_manager:
      case NorvMenuTarget::brushes_store:
      case NorvMenuTarget::symbols_store:
      case NorvMenuTarget::feedback_window: return palette_manager_.get();
      case NorvMenuTarget::builder: return builder_actions_.get();
      case NorvMenuTarget::quick_mask_target: return quick_mask_.get();
      default: return nullptr;  // no such store or window yet
    }
  };
}

QString NorvQtMenus::objectNameFor(std::string_view action, const std::optional<std::string>& represented) {
  return QStringLiteral("norv.menu.") + QString::fromStdString(item_key(action, represented));
}

QAction* NorvQtMenus::make_action(const NorvMenuItem& it, QObject* owner) {
  auto* a = new QAction(menu_text(it.title), owner);
  // A separator returns before it is entered in items_, which is why validate() and refresh() pass
  // over it.
  if (it.separator) {
    a->setSeparator(true);
    return a;
  }
  const NorvCommand cmd = it.invocation();
  a->setObjectName(objectNameFor(it.action, it.represented));
  a->setCheckable(it.checkable);
  a->setChecked(it.checked);
  a->setVisible(!it.hidden);
  if (it.image) set_image(a, *it.image);
  if (it.action == norv_action::quit) a->setMenuRole(QAction::QuitRole);
  if (it.action == norv_action::about) a->setMenuRole(QAction::AboutRole);
  // The command is copied into the connection, while the router is looked up at the click. This
  // lets one shared action serve several windows.
  connect(a, &QAction::triggered, this, [this, cmd] { router().dispatch(cmd); });
  Item item{cmd, menu_text(it.title), shown_chord(it), it.key, it.modifiers};
  // Text after a tab is drawn in the menu's shortcut column. The chord is not set as the action's
  // shortcut, because that would make Qt see it twice: here and on the hidden chord action.
  if (!item.shortcut.isEmpty()) a->setText(item.title + QLatin1Char('\t') + item.shortcut);
  if (!it.action.empty()) {
    // The first row to claim a name keeps it. With rows "a:x" and then "a:y", both full keys are
    // stored and plain "a" finds the "a:x" row.
    if (!actions_.count(item_key(it.action, it.represented))) actions_[item_key(it.action, it.represented)] = a;
    if (!actions_.count(it.action)) actions_[it.action] = a;
  }
  items_[a] = std::move(item);
  return a;
}

NorvQtMenus::Node NorvQtMenus::make_node(const NorvMenuItem& it) {
  Node n;
  if (it.has_submenu()) {
    n.title = it.title;
    n.delegate = it.delegate;
    // The identifier is kept only if the photo menus know it; validate() uses it to enable or
    // disable the submenu's own row.
    if (it.represented && docmanager::NorvPhotoMenus::entry(*it.represented)) n.photo_id = it.represented;
    for (const NorvMenuItem& c : it.items)
      if (!c.recent()) n.children.push_back(make_node(c));
    return n;
  }
  n.action = make_action(it, this);
  return n;
}

// Must be called once for each window, with a router that outlives the window's use of the menus.
// The first window installed becomes current, so commands have a destination before any activation
// is reported.
void NorvQtMenus::install(QMenuBar* bar, QWidget* window, NorvMenuRouter* router) {
  windows_.emplace_back(window, router);
  if (!current_window_) current_window_ = window;
  // By the time this signal arrives the widget is being destroyed, so uninstall() uses the pointer
  // for comparison and does not call into it.
  connect(window, &QObject::destroyed, this, [this, window] { uninstall(window); });
  for (const Node& top : bar_) {
    QMenu* menu = bar->addMenu(menu_text(top.title));
    menu->setObjectName(QStringLiteral("norv.menu.") + QString::fromStdString(top.title));
    // Qt runs slots in the order they were connected. Watching the font menu first means the
    // recent rows are already inserted when the validation connected below walks the menu.
    if (top.delegate == NorvMenuDelegate::font) watch_font_menu(menu);
    fill(menu, window, top.children, top.title);
    if (top.delegate == NorvMenuDelegate::builder)
      connect(menu, &QMenu::aboutToShow, this, [this, menu, t = top.title] { builder_refresh(t, menu); });
    // Validation after the refresh (connected last, runs last).
    connect(menu, &QMenu::aboutToShow, this, [this, menu, window] {
      // Set before validating, since validate() takes its router from the current window. It also
      // sends the row chosen next to the window whose menu was opened.
      current_window_ = window;
      validate(menu);
    });
  }
  // Each window receives the same QAction objects, so a chord still belongs to one action however
  // many windows are open.
  for (auto& [portable, a] : chords_) window->addAction(a);
}

void NorvQtMenus::fill(QMenu* menu, QWidget* window, const std::vector<Node>& nodes, const std::string& top_title) {
  for (const Node& n : nodes) {
    if (n.action) {
      menu->addAction(n.action);
      continue;
    }
    // Submenus are made anew for each window, while the rows inside them are the shared actions.
    // The recursion follows the node tree built by the constructor.
    QMenu* sub = menu->addMenu(menu_text(n.title));
    sub->setObjectName(QStringLiteral("norv.menu.") + QString::fromStdString(n.title));
    // The submenu's own action is not in items_, so this property is how validate() recognizes it.
    if (n.photo_id) sub->menuAction()->setProperty("norv.photo", QString::fromStdString(*n.photo_id));
    if (n.delegate == NorvMenuDelegate::font) watch_font_menu(sub);
    fill(sub, window, n.children, top_title);
    connect(sub, &QMenu::aboutToShow, this, [this, sub, window] {
      current_window_ = window;
      validate(sub);
    });
  }
}

void NorvQtMenus::uninstall(QWidget* window) {
  std::erase_if(windows_, [window](const auto& w) { return w.first == window; });
  // If the current window goes, the earliest one still installed takes over; with none left,
  // router() uses its fallback.
  if (current_window_ == window) current_window_ = windows_.empty() ? nullptr : windows_.front().first;
}

void NorvQtMenus::window_activated(QWidget* window) {
  // A window that was not installed, such as a palette, changes nothing here, so commands keep
  // going to the document window used before.
  for (const auto& w : windows_)
    if (w.first == window) current_window_ = window;
}

NorvMenuRouter* NorvQtMenus::router_for(QWidget* window) const {
  for (const auto& w : windows_)
    if (w.first == window) return w.second;
  return nullptr;
}

// Tries the current window, then the first installed one, then a router rebuilt on each call from
// the application's responder. The fallback is a member, so the returned reference stays valid,
// but the next fallback call assigns over it.
NorvMenuRouter& NorvQtMenus::router() {
  if (NorvMenuRouter* r = router_for(current_window_)) return *r;
  if (!windows_.empty()) return *windows_.front().second;
  // No window: the application's own actions and the shared receivers.
  fallback_router_ = NorvMenuRouter(
      [this] {
        std::vector<NorvResponder*> chain;
        if (app_responder) chain.push_back(app_responder);
        return chain;
      },
      targets());
  return fallback_router_;
}

QAction* NorvQtMenus::chord_action(const QString& portable) const {
  // Comparing parsed sequences instead of map keys lets another spelling match: "ctrl+4" finds the
  // action stored under "Ctrl+4".
  const QKeySequence want(portable, QKeySequence::PortableText);
  for (const auto& [k, a] : chords_)
    if (a->shortcut() == want) return a;
  return nullptr;
}

QIcon NorvQtMenus::icon(const std::string& symbol) {
  auto it = icons_.find(symbol);
  // An empty icon is cached as well when the file or the resources folder is missing, so the disk
  // is checked once per symbol.
  if (it == icons_.end()) {
    auto* icon = new QIcon;
    if (auto res = NorvURLUtility::resources_directory()) {
      const QString path = QString::fromStdString((*res / "symbols" / (symbol + ".png")).string());
      if (QFileInfo::exists(path)) *icon = QIcon(path);
    }
    it = icons_.emplace(symbol, icon).first;
  }
  return *it->second;
}

void NorvQtMenus::builder_refresh(const std::string& top_title, QMenu*) {
  if (!builder_) return;
  NorvMenu* m = model_.menu(top_title);
  if (!m) return;
  // The builder edits the model's rows; the loop below then carries the changes over to the shared
  // actions, which all windows show.
  builder_->menu_needs_update(model_, top_title, m->items);
  for (const Node& top : bar_)
    if (top.title == top_title) apply_model_state(m->items, top.children);
}

// Walks rows and nodes in step, skipping recent rows because make_node() gave them no node. For
// rows recent, A, separator, submenu, the nodes are A, separator, submenu, and n counts 0, 1, 2
// over the last three rows.
void NorvQtMenus::apply_model_state(const std::vector<NorvMenuItem>& rows, const std::vector<Node>& nodes) {
  // The model and the nodes were made together; rows the refresh removed
  // since (none at run time) end the walk.
  std::size_t n = 0;
  for (const NorvMenuItem& r : rows) {
    if (r.recent()) continue;
    if (n >= nodes.size()) return;
    const Node& node = nodes[n++];
    if (node.action) {
      // A separator facing an ordinary row means the two lists have drifted apart. Stopping keeps
      // later state off the wrong actions.
      if (node.action->isSeparator() != r.separator) return;
      if (r.image) set_image(node.action, *r.image);
      // Palette rows take their check mark from the model here; validation changes it afterwards
      // only if it reports a check state.
      if (r.palette_tag && node.action->isCheckable()) node.action->setChecked(r.checked);
    } else {
      apply_model_state(r.items, node.children);
    }
  }
}

void NorvQtMenus::refresh_recent_rows(QMenu* menu) {
  // actions() returns a copy of the list, so removing rows from the menu inside the loop does not
  // disturb the iteration.
  for (QAction* a : menu->actions())
    if (a->property("norv.recent").toBool()) {
      items_.erase(a);
      menu->removeAction(a);
      a->deleteLater();
    }
  // Taken after the old recent rows are gone. Inserting each new row before this one keeps their
  // order: families A and B give A, B, then the old first row. In an empty menu it is null, and
  // insertAction appends.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  const std::vector<std::string> families =
      builder_ && builder_->env.recent_fonts ? builder_->env.recent_fonts() : docmanager::recent_font_families();
  for (const NorvMenuItem& it : NorvMenuBuilder::recent_font_rows(families)) {
    QAction* a = make_action(it, menu);
    menu->insertAction(first, a);
    a->setProperty("norv.recent", true);
  }
}

std::optional<std::string> NorvQtMenus::family_of(QAction* a) const {
  if (!a || a->isSeparator() || a->menu() || !a->isEnabled()) return std::nullopt;
  auto it = items_.find(a);
  if (it != items_.end() && it->second.command.represented) return *it->second.command.represented;
  return a->text().toStdString();
}

void NorvQtMenus::set_image(QAction* a, const std::optional<std::string>& symbol) {
  a->setIcon(symbol ? icon(*symbol) : QIcon());
  // A QIcon cannot be asked which symbol it came from, so the name is kept as a property;
  // QtFontRows::image() reads it back.
  a->setProperty("norv.image", symbol ? QVariant(QString::fromStdString(*symbol)) : QVariant());
}

namespace {

// The actions of a Qt font menu for the badge pass.
class QtFontRows final : public docmanager::NorvFontMenuRows {
 public:
  QtFontRows(QMenu* menu, std::function<std::optional<std::string>(QAction*)> family,
             std::function<void(QAction*, const std::optional<std::string>&)> set_image)
      : actions_(menu->actions()), family_(std::move(family)), set_image_(std::move(set_image)) {}
  // Indexes refer to the list of actions copied at construction, so the menu's rows must be
  // complete before this object is made. The accessors do not check the range; callers stay below
  // count().
  std::size_t count() const override { return std::size_t(actions_.size()); }
  std::optional<std::string> family(std::size_t i) const override { return family_(actions_[qsizetype(i)]); }
  std::optional<std::string> image(std::size_t i) const override {
    const QVariant v = actions_[qsizetype(i)]->property("norv.image");
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
  }
  void set_image(std::size_t i, std::optional<std::string> image) override { set_image_(actions_[qsizetype(i)], image); }

 private:
  QList<QAction*> actions_;
  std::function<std::optional<std::string>(QAction*)> family_;
  std::function<void(QAction*, const std::optional<std::string>&)> set_image_;
};

}  // namespace

void NorvQtMenus::mark_variable_fonts(QMenu* menu) {
  const auto variable = builder_ ? builder_->env.is_variable_family : std::function<bool(std::string_view)>{};
  // A builder without a family test leaves the menu unbadged. Without a builder, the empty
  // function is passed on to the preview's own marking.
  if (builder_ && !variable) return;
  QtFontRows rows(
      menu,
      [this](QAction* a) -> std::optional<std::string> {
        // The represented family only: a row's title is not a family.
        if (!a || a->isSeparator() || a->menu()) return std::nullopt;
        auto it = items_.find(a);
        if (it == items_.end()) return std::nullopt;
        return it->second.command.represented;
      },
      [this](QAction* a, const std::optional<std::string>& symbol) { set_image(a, symbol); });
  docmanager::NorvFontPreview::mark_variable_fonts(rows, variable);
}

void NorvQtMenus::watch_font_menu(QMenu* menu) {
  const auto preview = docmanager::NorvFontPreview::shared();
  connect(menu, &QMenu::aboutToShow, this, [this, menu, preview] {
    // Recent rows come first so that the badge pass sees the new rows too.
    refresh_recent_rows(menu);
    mark_variable_fonts(menu);
    // The document the menu's choice goes to is the one previewed on.
    preview->resolve_bridge = font_preview_engine;
    preview->menu_will_open(menu);
    tracked_font_menu_ = menu;
    // One timer serves all font menus; it is made at the first opening and samples
    // tracked_font_menu_, the font menu opened last.
    if (!font_sampler_) {
      font_sampler_ = new QTimer(this);
      font_sampler_->setInterval(30);
      connect(font_sampler_, &QTimer::timeout, this, [this] { sample_font_menu(); });
    }
    font_sampler_->start();
  });
  connect(menu, &QMenu::hovered, this, [this, preview](QAction* a) { preview->hover(family_of(a)); });
  connect(menu, &QMenu::aboutToHide, this, [this, menu, preview] {
    if (tracked_font_menu_ == menu) {
      // Sampling goes back to the parent font menu while it stays open.
      auto* parent = qobject_cast<QMenu*>(menu->menuAction() ? menu->parentWidget() : nullptr);
      // With a font submenu open inside a font menu, closing the submenu returns tracking to the
      // parent and the timer runs on. Closing a font menu that sits directly in the bar finds no
      // QMenu parent, so tracking ends and the timer stops.
      tracked_font_menu_ = parent && parent->isVisible() && parent->property("norv.font").toBool() ? parent : nullptr;
    }
    if (!tracked_font_menu_ && font_sampler_) font_sampler_->stop();
    preview->menu_closed(menu);
  });
  menu->setProperty("norv.font", true);
}

void NorvQtMenus::sample_font_menu() {
  QMenu* m = tracked_font_menu_;
  if (!m || !m->isVisible()) {
    if (font_sampler_) font_sampler_->stop();
    return;
  }
  // The deepest highlighted row, through open submenus.
  QAction* a = m->activeAction();
  // Moves down one open submenu per step, nine at most. If the submenu has no highlighted row yet,
  // the walk ends on the submenu's own row, for which family_of() gives no family.
  for (int depth = 0; a && a->menu() && a->menu()->isVisible() && a->menu()->activeAction() && depth < 9; ++depth)
    a = a->menu()->activeAction();
  docmanager::NorvFontPreview::shared()->hover(family_of(a));
}

// Writes one validation result to a row. A title from the validation replaces the model's, and an
// absent check state leaves the present mark alone. refresh() passes false for set_enabled, so the
// enabled state waits until the menu opens.
void NorvQtMenus::apply(QAction* a, const Item& item, const NorvMenuValidation& v, bool set_enabled) {
  if (set_enabled) a->setEnabled(v.enabled);
  QString text = v.title ? menu_text(*v.title) : item.title;
  // One key, one action: a shared chord shows on the row it runs only.
  if (!item.shortcut.isEmpty() && owners_.shows_chord(item.command, item.key, item.modifiers, router()))
    text += QLatin1Char('\t') + item.shortcut;
  a->setText(text);
  if (a->isCheckable() && v.checked) a->setChecked(*v.checked);
}

void NorvQtMenus::validate(QMenu* menu) {
  NorvMenuRouter& r = router();
  for (QAction* a : menu->actions()) {
    // A photo submenu follows its gate, like the photo rows.
    if (const QVariant id = a->property("norv.photo"); id.isValid()) {
      const docmanager::NorvMenuEntry* e = docmanager::NorvPhotoMenus::entry(id.toString().toStdString());
      docmanager::NorvDocManager* dm = current_doc_manager ? current_doc_manager() : nullptr;
      // With no document the gate is tested against the empty state. A submenu whose identifier
      // has no entry, or whose entry is not wired, is disabled.
      const docmanager::NorvDocState state = dm ? dm->doc_state() : docmanager::NorvDocState::empty();
      a->setEnabled(e && e->tag == docmanager::NorvMenuTag::wired && e->isEnabled(state));
      continue;
    }
    auto it = items_.find(a);
    // Separators and ordinary submenu rows have no entry in items_ and keep their state.
    if (it == items_.end()) continue;
    apply(a, it->second, r.validate(it->second.command), true);
  }
}

void NorvQtMenus::refresh() {
  NorvMenuRouter& r = router();
  // Covers all registered rows, not one menu, and uses the current window's router, so the shared
  // titles and marks reflect that window.
  for (auto& [a, item] : items_) apply(a, item, r.validate(item.command), false);
}

bool NorvQtMenus::shows_chord(const NorvMenuItem& item) {
  return owners_.shows_chord(item.invocation(), item.key, item.modifiers, router());
}

QAction* NorvQtMenus::action(std::string_view name, const std::optional<std::string>& represented) const {
  auto it = actions_.find(item_key(name, represented));
  return it == actions_.end() ? nullptr : it->second;
}
