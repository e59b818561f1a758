#pragma once
// The main menu as plain data, and the router that plays the responder
// chain: an action travels the current chain (document window controller,
// document, document manager, application) until a responder takes it. The
// Qt adapter builds menu bars from the model and sends every item and
// shortcut through one router, so no key ever names two actions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NorvMenuItem {
  std::string title;
  std::string action;                  // empty for separators and submenus
  std::vector<std::string> shortcuts;  // portable key texts ("Ctrl+Shift+Z"); the first is shown
  bool separator = false;
  std::vector<NorvMenuItem> items;     // a submenu's items

  static NorvMenuItem command(std::string title, std::string action, std::vector<std::string> shortcuts = {});
  static NorvMenuItem divider();
};

struct NorvMenu {
  std::string title;
  std::vector<NorvMenuItem> items;
};

struct NorvMainMenu {
  std::vector<NorvMenu> menus;

  NorvMenu* menu(std::string_view title);
  const NorvMenuItem* find_action(std::string_view action) const;
  // Every shortcut text with the action it runs; a text occurs once.
  std::vector<std::pair<std::string, std::string>> shortcut_table() const;
};

// Standard actions (the names of the platform's selectors, first keyword).
namespace norv_action {
inline constexpr std::string_view about = "orderFrontStandardAboutPanel";
inline constexpr std::string_view check_for_updates = "checkForUpdates";
inline constexpr std::string_view quit = "terminate";
inline constexpr std::string_view new_document = "newDocument";
inline constexpr std::string_view open_document = "openDocument";
inline constexpr std::string_view close = "performClose";
inline constexpr std::string_view save = "saveDocument";
inline constexpr std::string_view save_as = "saveDocumentAs";
inline constexpr std::string_view revert = "revertDocumentToSaved";
inline constexpr std::string_view page_setup = "runPageLayout";
inline constexpr std::string_view print = "printDocument";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view redo = "redo";
inline constexpr std::string_view cut = "cut";
inline constexpr std::string_view copy = "copy";
inline constexpr std::string_view paste = "paste";
inline constexpr std::string_view delete_ = "delete";
inline constexpr std::string_view select_all = "selectAll";
inline constexpr std::string_view zoom_in = "x_zoom_in";
inline constexpr std::string_view zoom_out = "x_zoom_out";
inline constexpr std::string_view zoom_fit = "x_zoom_fit";
inline constexpr std::string_view actual_size = "x_actual_size";
inline constexpr std::string_view view_rulers = "x_view_rulers";
inline constexpr std::string_view open_canvas_window = "x_open_gpu_window";
// A Tools row: the selector with the row's tool id after the colon.
inline constexpr std::string_view select_tool_menu = "x_select_tool_menu:";
}  // namespace norv_action

class NorvMenuBuilder {
 public:
  // Tavelle (About, Quit), File, Edit and View. "Check for Updates…" is
  // inserted by the updater during the launch sequence.
  NorvMainMenu build_main_menu() const;
};

// What validation says about one item: enabled, and a title that replaces
// the item's own ("Undo Move") when set.
struct NorvMenuValidation {
  bool enabled = false;
  std::optional<std::string> title;
};

class NorvResponder {
 public:
  virtual ~NorvResponder() = default;
  virtual bool responds_to(std::string_view action) const = 0;
  virtual NorvMenuValidation validate(std::string_view action) const = 0;
  virtual void perform(std::string_view action) = 0;
};

// A responder made of closures, for small handlers (the application's own
// actions, tests).
class NorvActionTable final : public NorvResponder {
 public:
  using Validator = std::function<NorvMenuValidation()>;
  void add(std::string action, std::function<void()> perform, Validator validate = {});
  bool responds_to(std::string_view action) const override;
  NorvMenuValidation validate(std::string_view action) const override;
  void perform(std::string_view action) override;

 private:
  struct Entry {
    std::string action;
    std::function<void()> perform;
    Validator validate;
  };
  const Entry* find(std::string_view action) const;
  std::vector<Entry> entries_;
};

class NorvMenuRouter {
 public:
  using Chain = std::function<std::vector<NorvResponder*>()>;
  explicit NorvMenuRouter(Chain chain) : chain_(std::move(chain)) {}

  // The first responder of the chain that knows the action validates it; no
  // such responder: disabled.
  NorvMenuValidation validate(std::string_view action) const;
  // Runs the action when it validates as enabled; answers whether it ran.
  bool dispatch(std::string_view action);

 private:
  Chain chain_;
};
