#pragma once
// The keyboard shortcuts window (Help > Keyboard Shortcuts…): one shared
// window listing the menu bar's shortcuts by menu, with a search field. Its
// content is built afresh from the menu bar each time it is shown.
#include <QDialog>

#include <vector>

#include "app/shortcut_groups.h"

class QLineEdit;
class QTreeWidget;

class NorvShortcutsWindow final : public QDialog {
  Q_OBJECT
 public:
  static NorvShortcutsWindow& shared();
  // Rebuilds the list from the menu and shows the window (a visible one
  // is only brought to the front). `shows_chord` leaves out the rows that
  // do not own their chord now.
  void show_keyboard_shortcuts(const NorvMainMenu& menu,
                               const std::function<bool(const NorvMenuItem&)>& shows_chord = {});

  QLineEdit* searchField() const { return search_; }
  QTreeWidget* list() const { return list_; }

 private:
  NorvShortcutsWindow();
  void refill();

  QLineEdit* search_ = nullptr;
  QTreeWidget* list_ = nullptr;
  std::vector<NorvShortcutGroup> groups_;
};
