/*
 * Shows the menu's shortcuts as a searchable two-column list in one window that lives until the
 * program ends. Each request takes a new set of groups from the menu, empties the search and
 * refills the list; typing only filters the groups already held, without going back to the menu.
 */
#include "app/qt/shortcuts_window.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/framework/view/norv_floating_dialog.h"

// Made on the first call and never deleted, so no static destructor touches a widget after the
// application object is gone. Closing the window only hides it.
NorvShortcutsWindow& NorvShortcutsWindow::shared() {
  static NorvShortcutsWindow* window = new NorvShortcutsWindow;
  return *window;
}

NorvShortcutsWindow::NorvShortcutsWindow() : QDialog(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("norv.shortcuts"));
  setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
  resize(460, 560);
  auto* column = new QVBoxLayout(this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("norv.shortcuts.search"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setAccessibleName(QStringLiteral("Search shortcuts"));
  search_->setClearButtonEnabled(true);
  column->addWidget(search_);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("norv.shortcuts.list"));
  list_->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  column->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("norv.shortcuts.close"));
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
}

void NorvShortcutsWindow::show_keyboard_shortcuts(const NorvMainMenu& menu,
                                                  const std::function<bool(const NorvMenuItem&)>& shows_chord) {
  // The groups come first: clearing a non-empty search emits textChanged, which refills at once
  // from whatever groups_ holds. An already empty search emits nothing, hence the explicit refill.
  groups_ = shortcut_groups_from_main_menu(menu, shows_chord);
  search_->clear();
  refill();
  ui::placeWindowByAutosaveName(this, "NorvKeyboardShortcuts");
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void NorvShortcutsWindow::refill() {
  list_->clear();
  for (const NorvShortcutGroup& g : filter_shortcut_groups(groups_, search_->text().toStdString())) {
    // Group titles and entries are all top-level rows; bold type and the entries' leading spaces
    // make the grouping visible.
    auto* header = new QTreeWidgetItem(list_, {QString::fromStdString(g.title)});
    QFont bold = header->font(0);
    bold.setBold(true);
    header->setFont(0, bold);
    // Spanning takes effect only on an item that is already in a tree, which passing list_ to its
    // constructor ensures.
    header->setFirstColumnSpanned(true);
    for (const NorvShortcutEntry& e : g.entries)
      new QTreeWidgetItem(list_, {QStringLiteral("    ") + QString::fromStdString(e.title), QString::fromStdString(e.shortcut)});
  }
}
