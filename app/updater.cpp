/*
 * Puts the update command into the first menu and answers it with a fixed alert through the host.
 */
#include "app/updater.h"

#include <string>

#include "app/ui_host.h"

void NorvUpdater::install_menu_item(NorvMainMenu& menu) {
  if (menu.menus.empty()) return;
  std::vector<NorvMenuItem>& items = menu.menus.front().items;
  // The action, not the title, marks the command as already present.
  for (const NorvMenuItem& it : items)
    if (it.action == norv_action::check_for_updates) return;
  std::size_t index = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // rfind from position 0 matches only a title that starts with "About".
    if (items[i].action == norv_action::about || items[i].title.rfind("About", 0) == 0) {
      index = i + 1;
      break;
    }
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
               NorvMenuItem::command(std::string(kTitle), std::string(norv_action::check_for_updates)));
  // With About at 0 the command sits at 1, so this looks at 2; when nothing follows, the divider
  // is still added.
  if (index + 1 < items.size() && items[index + 1].separator) return;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index + 1), NorvMenuItem::divider());
}

void NorvUpdater::checkForUpdates(UiHost& host) { host.show_alert(std::string(kMessage), std::string(kInformative)); }
