#pragma once
// The menu model as Qt menus: one set of QActions, shared by every window's
// QMenuBar (each window has its own QMenu objects holding the same actions).
// An action goes through the router of the window it is chosen in, or the
// current window's for a key chord.
//
// Rows are validated when their menu is about to show (enabled state, check
// mark, title); menus whose delegate is the builder are refreshed first
// (symbol images, palette check marks). Key chords: one hidden action per
// chord, registered once; when several rows claim a chord, the router runs
// the first of them (in menu order) that validates as enabled, so Qt never
// sees two actions on one key. Rows show their chord after their title;
// plain letters (the Tools rows) are shown and never registered.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_model.h"

class QAction;
class QIcon;
class QMenu;
class QMenuBar;
class QTimer;
class QWidget;
class NorvMenuBuilder;
class NorvPaletteMenuTarget;
class NorvPaletteManagerResponder;
class NorvQuickMaskMenuTarget;

namespace docmanager {
class NorvDocManager;
}
namespace engine {
class NorvFontPreviewPort;
}

class NorvQtMenus final : public QObject {
  Q_OBJECT
 public:
  // `builder` refreshes the menus it is the delegate of (may be null).
  NorvQtMenus(NorvMainMenu& model, NorvMenuBuilder* builder, QObject* parent = nullptr);
  ~NorvQtMenus() override;

  // The shared menus of a model: made on first use, kept for the process.
  static NorvQtMenus* shared(NorvMainMenu& model, NorvMenuBuilder* builder);
  // Deletes the menus made for the model (its owner is going).
  static void release(NorvMainMenu& model);

  // Adds the menus to a window's bar and the chords to the window; the
  // window's actions go through `router` (which must live as long as the
  // window).
  void install(QMenuBar* bar, QWidget* window, NorvMenuRouter* router);
  // Forgets a window that is closing (before its router goes).
  void uninstall(QWidget* window);
  // The window whose router actions go through now (it became active).
  void window_activated(QWidget* window);

  // Re-reads every row's title and check mark (through the current router).
  void refresh();
  // The row of an action (with its represented object, when rows of one
  // action differ by it; "x_select_tool_menu:xrotate" names it as well).
  QAction* action(std::string_view name, const std::optional<std::string>& represented = std::nullopt) const;
  // The hidden action that answers a chord ("Ctrl+4"); null for none.
  QAction* chord_action(const QString& portable) const;
  // Whether a row shows its chord now: a chord several rows claim shows on
  // the row the current router runs for it only.
  bool shows_chord(const NorvMenuItem& item);
  // The current window's router (the last window activated or whose menu
  // opened); the first installed window's when that one is gone.
  NorvMenuRouter& router();
  // Receivers of rows that name a target; the document windows' routers ask
  // for them.
  NorvMenuRouter::Targets targets();
  // The document manager palette rows go to.
  std::function<docmanager::NorvDocManager*()> current_doc_manager;
  // The application's own actions (the app-delegate target).
  NorvResponder* app_responder = nullptr;

  // The engine the font menus preview on (the current window's document).
  std::function<std::shared_ptr<engine::NorvFontPreviewPort>()> font_preview_engine;
  // The family a font-menu row previews: its represented text, else its
  // title; none for no row, a separator, a submenu or a disabled row.
  std::optional<std::string> family_of(QAction* a) const;

  // "norv.menu." + the action name (+ ":" + the represented object): how
  // tests and accessibility tools find a row.
  static QString objectNameFor(std::string_view action, const std::optional<std::string>& represented = std::nullopt);

 private:
  struct Node {
    QAction* action = nullptr;  // a row or a separator (shared); null for a submenu
    std::string title;          // a submenu's title
    std::optional<std::string> photo_id;  // a photo submenu row's identifier
    NorvMenuDelegate delegate = NorvMenuDelegate::none;
    std::vector<Node> children;
  };
  struct Item {
    NorvCommand command;
    QString title;     // the model's title
    QString shortcut;  // shown after the title
    std::string key;   // the key equivalent, for the chord's owner
    std::uint32_t modifiers = 0;
  };
  Node make_node(const NorvMenuItem& it);
  QAction* make_action(const NorvMenuItem& it, QObject* owner);
  void fill(QMenu* menu, QWidget* window, const std::vector<Node>& nodes, const std::string& top_title);
  void validate(QMenu* menu);
  void builder_refresh(const std::string& top_title, QMenu* menu);
  void apply_model_state(const std::vector<NorvMenuItem>& rows, const std::vector<Node>& nodes);
  // Shows the symbol (none: no image) and remembers which it is.
  void set_image(QAction* a, const std::optional<std::string>& symbol);
  // Badges the rows of variable families, as the model's refresh does.
  void mark_variable_fonts(QMenu* menu);
  void watch_font_menu(QMenu* menu);
  void refresh_recent_rows(QMenu* menu);
  void sample_font_menu();
  void apply(QAction* a, const Item& item, const NorvMenuValidation& v, bool set_enabled);
  QIcon icon(const std::string& symbol);
  NorvMenuRouter* router_for(QWidget* window) const;

  NorvMainMenu& model_;
  NorvMenuBuilder* builder_;
  std::vector<Node> bar_;
  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<QAction*, Item> items_;
  std::map<QString, QAction*> chords_;
  NorvChordOwners owners_;
  std::vector<std::pair<QWidget*, NorvMenuRouter*>> windows_;
  QWidget* current_window_ = nullptr;
  NorvMenuRouter fallback_router_;
  std::unique_ptr<NorvPaletteMenuTarget> palette_target_;
  std::unique_ptr<NorvPaletteManagerResponder> palette_manager_;
  std::unique_ptr<NorvQuickMaskMenuTarget> quick_mask_;
  std::unique_ptr<NorvActionTable> builder_actions_;
  std::map<std::string, QIcon*> icons_;
  QTimer* font_sampler_ = nullptr;
  QMenu* tracked_font_menu_ = nullptr;
};
