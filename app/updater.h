#pragma once
// The update command. Tavelle is installed and updated by the system's
// package manager, so "Check for Updates…" tells where updates come from
// instead of driving an update framework of its own.
#include "app/menu_model.h"

class UiHost;

class NorvUpdater {
 public:
  static constexpr std::string_view kTitle = "Check for Updates…";
  static constexpr std::string_view kMessage = "Tavelle is updated by your system's package manager.";
  static constexpr std::string_view kInformative =
      "Install new versions with your distribution's software updater, or from a terminal with "
      "\"sudo apt update && sudo apt upgrade\".";

  // Inserts the command into the application menu (the first menu) after
  // its About item (or first when there is none), followed by a separator
  // unless one follows already. A second call adds nothing.
  static void install_menu_item(NorvMainMenu& menu);
  // The menu action.
  static void checkForUpdates(UiHost& host);
};
