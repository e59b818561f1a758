#include "app/qt/qt_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>

NorvQtMenus::NorvQtMenus(QMenuBar* bar, const NorvMainMenu& model, NorvMenuRouter router, QObject* parent)
    : QObject(parent), router_(std::move(router)) {
  for (const NorvMenu& m : model.menus) {
    QMenu* menu = bar->addMenu(QString::fromStdString(m.title));
    menu->setObjectName(QStringLiteral("norv.menu.") + QString::fromStdString(m.title));
    fill(menu, m.items);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(menu); });
    // Shortcuts must work while the menu is closed: closed menus keep their
    // items enabled, and the router checks validation before it runs one.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
      for (QAction* a : menu->actions()) a->setEnabled(true);
    });
  }
}

QString NorvQtMenus::objectNameFor(std::string_view action) {
  return QStringLiteral("norv.menu.") + QString::fromUtf8(action.data(), static_cast<int>(action.size()));
}

void NorvQtMenus::fill(QMenu* menu, const std::vector<NorvMenuItem>& items) {
  for (const NorvMenuItem& it : items) {
    if (it.separator) {
      menu->addSeparator();
      continue;
    }
    if (!it.items.empty()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(it.title));
      fill(sub, it.items);
      continue;
    }
    QAction* a = menu->addAction(QString::fromStdString(it.title));
    a->setObjectName(objectNameFor(it.action));
    QList<QKeySequence> keys;
    for (const std::string& s : it.shortcuts) keys << QKeySequence(QString::fromStdString(s), QKeySequence::PortableText);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    if (it.action == norv_action::quit) a->setMenuRole(QAction::QuitRole);
    if (it.action == norv_action::about) a->setMenuRole(QAction::AboutRole);
    const std::string name = it.action;
    connect(a, &QAction::triggered, this, [this, name] { router_.dispatch(name); });
    actions_[name] = a;
    base_titles_[a] = a->text();
  }
}

void NorvQtMenus::validate(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || a->menu()) continue;
    const QString name = a->objectName().mid(static_cast<int>(std::string_view("norv.menu.").size()));
    NorvMenuValidation v = router_.validate(name.toStdString());
    a->setEnabled(v.enabled);
    a->setText(v.title ? QString::fromStdString(*v.title) : base_titles_[a]);
  }
}

void NorvQtMenus::refresh() {
  // Titles only: a closed menu keeps its items enabled so their shortcuts
  // reach the router, which validates before it runs anything.
  for (auto& [name, a] : actions_) {
    NorvMenuValidation v = router_.validate(name);
    a->setText(v.title ? QString::fromStdString(*v.title) : base_titles_[a]);
  }
}

QAction* NorvQtMenus::action(std::string_view name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}
