#pragma once
// Builds a window's menu bar from the menu model. Every item and shortcut
// goes through the one router, which validates before it runs an action. An
// item's enabled state comes from validation while its menu is open; its
// title ("Undo Move") also on refresh().
#include <QObject>
#include <QString>

#include <map>
#include <string>

#include "app/menu_model.h"

class QAction;
class QMenu;
class QMenuBar;

class NorvQtMenus final : public QObject {
  Q_OBJECT
 public:
  NorvQtMenus(QMenuBar* bar, const NorvMainMenu& model, NorvMenuRouter router, QObject* parent = nullptr);

  // Re-reads every item's title.
  void refresh();
  QAction* action(std::string_view name) const;
  NorvMenuRouter& router() { return router_; }

  // "norv.menu." + the action name: how tests and accessibility tools find
  // an item.
  static QString objectNameFor(std::string_view action);

 private:
  void fill(QMenu* menu, const std::vector<NorvMenuItem>& items);
  void validate(QMenu* menu);

  NorvMenuRouter router_;
  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<QAction*, QString> base_titles_;
};
