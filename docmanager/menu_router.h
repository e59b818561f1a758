#pragma once
// Menu actions without a target, and the router that plays the responder
// chain. An action (a menu item, a key chord, a control or script command)
// travels the current chain: the key window's own handlers, its canvas, the
// document manager, the application. The first responder that knows the
// action validates it and, when it is enabled, runs it.
//
// Validation reads stored state only and answers three things: whether the
// item is enabled, whether it carries a check mark (absent: leave the mark
// alone) and a title that replaces the item's own ("Hide Grid").
//
// Registering a document command: add one row to the document manager's
// command table (docmanager/command_table.h): the action name, how it runs
// and how it validates. Menus name the same action in their model
// (app/menu_model.h); nothing else is needed for the item to grey out, take
// its mark and title, and answer its shortcut.
//
// Toolkit-free: the Qt adapter (app/qt/qt_menus.*) only translates.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docmanager {

// Who receives a menu row's action. Rows without a target travel the
// responder chain; the others name a shared receiver: the application
// delegate, the palette rows' forwarding target (which hands them to the
// current document manager), the palette manager, a library store, a shared
// window, the menu builder.
enum class NorvMenuTarget {
  chain,
  app_delegate,
  palette_menu_target,
  palette_manager,
  brushes_store,
  symbols_store,
  pattern_store,
  feedback_window,
  help_window,
  builder,
  quick_mask_target,
};

// One invocation: the action's name ("x_toggle_show_grid"; menu actions that
// take a sender keep their first keyword only, "x_pathfinder") and the menu
// item's represented object when it is text ("divide", "fast", a tool id).
struct NorvCommand {
  std::string action;
  std::optional<std::string> represented;
  NorvMenuTarget target = NorvMenuTarget::chain;

  NorvCommand() = default;
  NorvCommand(std::string_view a) : action(a) {}  // NOLINT: plain names convert
  NorvCommand(const char* a) : action(a) {}       // NOLINT
  NorvCommand(std::string a) : action(std::move(a)) {}  // NOLINT
  NorvCommand(std::string a, std::optional<std::string> r) : action(std::move(a)), represented(std::move(r)) {}
  // The represented object as text, empty when there is none.
  const std::string& represented_or_empty() const;
  // An action as a view sends it along the chain ("x_change_case:" with the
  // argument "upper"): the trailing colon goes, a non-empty argument becomes
  // the represented object.
  static NorvCommand from_sent(std::string_view action, std::string_view argument);
};

// What validation says about one item. The mark and the title are set only
// when present; a row that says nothing about them leaves them alone.
struct NorvMenuValidation {
  bool enabled = false;
  std::optional<std::string> title;
  std::optional<bool> checked;

  NorvMenuValidation() = default;
  NorvMenuValidation(bool enabled_) : enabled(enabled_) {}  // NOLINT
  NorvMenuValidation(bool enabled_, std::string title_, std::optional<bool> checked_ = std::nullopt)
      : enabled(enabled_), title(std::move(title_)), checked(checked_) {}
  NorvMenuValidation(bool enabled_, std::nullopt_t, std::optional<bool> checked_ = std::nullopt)
      : enabled(enabled_), checked(checked_) {}

  static NorvMenuValidation on() { return NorvMenuValidation(true); }
  static NorvMenuValidation off() { return NorvMenuValidation(false); }
  static NorvMenuValidation when(bool enabled) { return NorvMenuValidation(enabled); }
  static NorvMenuValidation marked(bool mark, bool enabled = true) { return {enabled, std::nullopt, mark}; }
  // An item whose title names the action: the title flips, no mark.
  static NorvMenuValidation titled(std::string title, bool enabled = true) { return {enabled, std::move(title), false}; }
};

class NorvResponder {
 public:
  virtual ~NorvResponder() = default;
  virtual bool responds_to(const NorvCommand& cmd) const = 0;
  virtual NorvMenuValidation validate(const NorvCommand& cmd) const = 0;
  virtual void perform(const NorvCommand& cmd) = 0;
};

// A responder made of closures, for small handlers (a window's own actions,
// the application's, tests).
class NorvActionTable final : public NorvResponder {
 public:
  using Validator = std::function<NorvMenuValidation()>;
  void add(std::string action, std::function<void()> perform, Validator validate = {});
  bool responds_to(const NorvCommand& cmd) const override;
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;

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
  // The receiver a command with an explicit target goes to; none: the
  // command is disabled.
  using Targets = std::function<NorvResponder*(NorvMenuTarget)>;
  NorvMenuRouter() = default;
  explicit NorvMenuRouter(Chain chain, Targets targets = {}) : chain_(std::move(chain)), targets_(std::move(targets)) {}

  // The first responder of the chain that knows the action validates it; no
  // such responder: disabled.
  NorvMenuValidation validate(const NorvCommand& cmd) const;
  // Runs the action when it validates as enabled; answers whether it ran.
  bool dispatch(const NorvCommand& cmd);
  // A key chord that several items claim: the first of them (in the order
  // given) that validates as enabled runs. Answers whether one ran.
  bool dispatch_first_enabled(const std::vector<NorvCommand>& claimants);
  // The index of the claimant dispatch_first_enabled runs; none when none
  // validates as enabled.
  std::optional<std::size_t> first_enabled(const std::vector<NorvCommand>& claimants) const;

 private:
  std::vector<NorvResponder*> responders(const NorvCommand& cmd) const;
  Chain chain_;
  Targets targets_;
};

}  // namespace docmanager
