#include "app/qt/qt_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"

namespace {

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

bool same_command(const NorvCommand& a, const NorvCommand& b) {
  return a.action == b.action && a.represented == b.represented;
}

}  // namespace

NorvQtMenus::NorvQtMenus(QMenuBar* bar, const NorvMainMenu& model, NorvMenuRouter router, QObject* parent)
    : QObject(parent), router_(std::move(router)) {
  const auto chords = model.shortcut_table();
  for (const NorvMenu& m : model.menus) {
    QMenu* menu = bar->addMenu(menu_text(m.title));
    menu->setObjectName(QStringLiteral("norv.menu.") + QString::fromStdString(m.title));
    fill(menu, m.items, chords);
  }
}

QString NorvQtMenus::objectNameFor(std::string_view action, const std::optional<std::string>& represented) {
  return QStringLiteral("norv.menu.") + QString::fromStdString(item_key(action, represented));
}

void NorvQtMenus::fill(QMenu* menu, const std::vector<NorvMenuItem>& items,
                       const std::vector<std::pair<std::string, std::vector<NorvCommand>>>& chords) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(menu); });
  // Chords must work while the menu is closed: closed menus keep their
  // items enabled, and the router checks validation before it runs one.
  connect(menu, &QMenu::aboutToHide, this, [this, menu] {
    for (QAction* a : menu->actions())
      if (items_.count(a)) a->setEnabled(true);
  });
  for (const NorvMenuItem& it : items) {
    if (it.separator) {
      menu->addSeparator();
      continue;
    }
    if (!it.items.empty() || it.font_menu) {
      QMenu* sub = menu->addMenu(menu_text(it.title));
      sub->setObjectName(QStringLiteral("norv.menu.") + QString::fromStdString(it.title));
      if (it.font_menu) watch_font_menu(sub);
      fill(sub, it.items, chords);
      continue;
    }
    if (it.recent) {
      // Rebuilt from the store each time the menu opens.
      QAction* a = it.action.empty() ? menu->addSeparator() : add_command_action(menu, nullptr, it);
      a->setProperty("norv.recent", true);
      continue;
    }
    const NorvCommand cmd = it.invocation();
    QAction* a = menu->addAction(menu_text(it.title));
    a->setObjectName(objectNameFor(it.action, it.represented));
    a->setCheckable(it.checkable);
    // The chords this item owns (it claims them first) and the claimants to
    // try when it fires; a chord another item owns is only shown.
    QList<QKeySequence> keys;
    std::vector<NorvCommand> claimants{cmd};
    QString shown;
    for (const std::string& s : it.shortcuts) {
      auto row = std::find_if(chords.begin(), chords.end(), [&](const auto& r) { return r.first == s; });
      const QKeySequence seq(QString::fromStdString(s), QKeySequence::PortableText);
      if (row == chords.end() || same_command(row->second.front(), cmd)) {
        keys << seq;
        if (row != chords.end())
          for (const NorvCommand& c : row->second)
            if (std::none_of(claimants.begin(), claimants.end(), [&](const NorvCommand& k) { return same_command(k, c); }))
              claimants.push_back(c);
      } else if (shown.isEmpty()) {
        shown = seq.toString(QKeySequence::NativeText);
      }
    }
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    if (it.action == norv_action::quit) a->setMenuRole(QAction::QuitRole);
    if (it.action == norv_action::about) a->setMenuRole(QAction::AboutRole);
    if (claimants.size() == 1)
      connect(a, &QAction::triggered, this, [this, cmd] { router_.dispatch(cmd); });
    else
      connect(a, &QAction::triggered, this, [this, claimants] { router_.dispatch_first_enabled(claimants); });
    if (!actions_.count(item_key(it.action, it.represented))) actions_[item_key(it.action, it.represented)] = a;
    if (!actions_.count(it.action)) actions_[it.action] = a;
    items_[a] = Item{cmd, menu_text(it.title), shown};
    if (!shown.isEmpty()) a->setText(items_[a].title + QLatin1Char('\t') + shown);
  }
}

QAction* NorvQtMenus::add_command_action(QMenu* menu, QAction* before, const NorvMenuItem& it) {
  const NorvCommand cmd = it.invocation();
  auto* a = new QAction(QString::fromStdString(it.title), menu);
  a->setObjectName(objectNameFor(it.action, it.represented));
  menu->insertAction(before, a);
  connect(a, &QAction::triggered, this, [this, cmd] { router_.dispatch(cmd); });
  items_[a] = Item{cmd, QString::fromStdString(it.title), QString()};
  return a;
}

void NorvQtMenus::refresh_recent_rows(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->property("norv.recent").toBool()) {
      items_.erase(a);
      menu->removeAction(a);
      a->deleteLater();
    }
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  for (const NorvMenuItem& it : NorvMenuBuilder::recent_font_rows(docmanager::recent_font_families())) {
    QAction* a;
    if (it.action.empty()) {
      a = new QAction(menu);
      a->setSeparator(true);
      menu->insertAction(first, a);
    } else {
      a = add_command_action(menu, first, it);
    }
    a->setProperty("norv.recent", true);
  }
}

std::optional<std::string> NorvQtMenus::family_of(QAction* a) const {
  if (!a || a->isSeparator() || a->menu() || !a->isEnabled()) return std::nullopt;
  auto it = items_.find(a);
  if (it != items_.end() && it->second.command.represented) return *it->second.command.represented;
  return a->text().toStdString();
}

void NorvQtMenus::watch_font_menu(QMenu* menu) {
  const auto preview = docmanager::NorvFontPreview::shared();
  connect(menu, &QMenu::aboutToShow, this, [this, menu, preview] {
    refresh_recent_rows(menu);
    validate(menu);
    // This window's document is the one the menu's choice goes to.
    preview->resolve_bridge = font_preview_engine;
    preview->menu_will_open(menu);
    tracked_font_menu_ = menu;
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
  for (int depth = 0; a && a->menu() && a->menu()->isVisible() && a->menu()->activeAction() && depth < 9; ++depth)
    a = a->menu()->activeAction();
  docmanager::NorvFontPreview::shared()->hover(family_of(a));
}

void NorvQtMenus::apply(QAction* a, const Item& item, const NorvMenuValidation& v, bool set_enabled) {
  if (set_enabled) a->setEnabled(v.enabled);
  QString text = v.title ? menu_text(*v.title) : item.title;
  if (!item.shortcut_text.isEmpty()) text += QLatin1Char('\t') + item.shortcut_text;
  a->setText(text);
  if (a->isCheckable() && v.checked) a->setChecked(*v.checked);
}

void NorvQtMenus::validate(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    auto it = items_.find(a);
    if (it == items_.end()) continue;
    apply(a, it->second, router_.validate(it->second.command), true);
  }
}

void NorvQtMenus::refresh() {
  // Titles and marks only: a closed menu keeps its items enabled so their
  // chords reach the router, which validates before it runs anything.
  for (auto& [a, item] : items_) apply(a, item, router_.validate(item.command), false);
}

QAction* NorvQtMenus::action(std::string_view name, const std::optional<std::string>& represented) const {
  auto it = actions_.find(item_key(name, represented));
  return it == actions_.end() ? nullptr : it->second;
}
