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

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/menu_model.h"

class QAction;
class QMenu;
class QMenuBar;
class QTimer;

namespace engine {
class NorvFontPreviewPort;
}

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
  // The engine the font menus preview on (this window's document); none
  // for a window without one.
  std::function<std::shared_ptr<engine::NorvFontPreviewPort>()> font_preview_engine;
  // The family a font-menu row previews: its represented text, else its
  // title; none for no row, a separator, a submenu or a disabled row.
  std::optional<std::string> family_of(QAction* a) const;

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
  // Font menus: recent rows rebuilt at each opening, and the live preview
  // fed with the highlighted row (sampled, so that leaving a row or a
  // highlight inside a submenu is seen as well).
  void watch_font_menu(QMenu* menu);
  void refresh_recent_rows(QMenu* menu);
  QAction* add_command_action(QMenu* menu, QAction* before, const NorvMenuItem& it);
  void sample_font_menu();
  void apply(QAction* a, const Item& item, const NorvMenuValidation& v, bool set_enabled);

  NorvMenuRouter router_;
  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<QAction*, Item> items_;
  QTimer* font_sampler_ = nullptr;
  QMenu* tracked_font_menu_ = nullptr;
};
