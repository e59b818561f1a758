#pragma once
// Builds a window's menu bar from the menu model. Every item and shortcut
// goes through the one router; an item's enabled state and title come from
// validation each time its menu opens (and on refresh()).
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

  // Re-validates every item (enabled state and title).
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
