#pragma once
// Builds a window's menu bar from the menu model. Every item and key chord
// goes through the one router, which validates before it runs an action.
// Items are validated when their menu is about to show (enabled state, check
// mark, title); refresh() re-reads titles and marks of every item.
//
// A chord is registered once, on the first item that claims it; when several
// items claim one chord, it runs the first of them that validates as enabled
// (so Qt never sees two actions on one key and disables both). The other
// claimants show the chord in their menu text.
#include <QObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "app/menu_model.h"

class QAction;
class QMenu;
class QMenuBar;

class NorvQtMenus final : public QObject {
  Q_OBJECT
 public:
  NorvQtMenus(QMenuBar* bar, const NorvMainMenu& model, NorvMenuRouter router, QObject* parent = nullptr);

  // Re-reads every item's title and check mark.
  void refresh();
  // The item of an action (with its represented object, when items of one
  // action differ by it; "x_select_tool_menu:xrotate" names it as well).
  QAction* action(std::string_view name, const std::optional<std::string>& represented = std::nullopt) const;
  NorvMenuRouter& router() { return router_; }

  // "norv.menu." + the action name (+ ":" + the represented object): how
  // tests and accessibility tools find an item.
  static QString objectNameFor(std::string_view action, const std::optional<std::string>& represented = std::nullopt);

 private:
  struct Item {
    NorvCommand command;
    QString title;          // the model's title
    QString shortcut_text;  // shown after the title when the chord is not the item's own
  };
  void fill(QMenu* menu, const std::vector<NorvMenuItem>& items,
            const std::vector<std::pair<std::string, std::vector<NorvCommand>>>& chords);
  void validate(QMenu* menu);
  void apply(QAction* a, const Item& item, const NorvMenuValidation& v, bool set_enabled);

  NorvMenuRouter router_;
  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<QAction*, Item> items_;
};
