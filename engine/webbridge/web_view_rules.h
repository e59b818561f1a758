#pragma once
// What the editor's web view decides, as plain functions: its key
// equivalents, menu validation, context menu, file drops, whole-pixel
// geometry and the style sheet of the page's tool cursors. A view that
// embeds the page translates events into these records and acts on the
// answers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/bridge_records.h"

namespace engine {

struct WebKeyEvent {
  std::string characters;  // as typed (compared in lower case where the rules say so)
  int keyCode = -1;        // 123 left, 124 right, 125 down, 126 up
  bool command = false, option = false, shift = false, control = false, capsLock = false;
};

struct WebViewContext {
  bool hasDelegate = false;
  bool textEditing = false;
  bool textHasSelection = false;
  const NorvMenuModel* menu = nullptr;
  bool hasPanel = false;
  bool panelHasSelection = false;
  bool fitRectToTextAvailable = false;
};

// What a consumed key equivalent does.
struct WebKeyAction {
  enum class Kind {
    nudge_font_size,      // amount: points
    nudge_attribute,      // name, amount, reset
    canvas_edit_command,  // name (reported as a dead path when the canvas has no twin)
    send_action,          // name (x_actual_size ...), represented object in `object`
    paste_text,
    smart_edit,           // name: edit command ("select_all", "copy", "cut")
  };
  WebKeyAction(Kind k, std::string n = {}, double a = 0, bool r = false, std::string o = {})
      : kind(k), name(std::move(n)), amount(a), reset(r), object(std::move(o)) {}
  Kind kind;
  std::string name;
  double amount = 0;
  bool reset = false;
  std::string object;
  bool operator==(const WebKeyAction&) const = default;
};

// None: not consumed (the web view's own handling runs).
std::optional<WebKeyAction> web_key_equivalent(const WebKeyEvent& e, const WebViewContext& c);

using WebRepresented = std::variant<std::monostate, std::string, std::int64_t>;
bool web_validate_menu_item(std::string_view action, const WebRepresented& represented, const WebViewContext& c);

struct WebContextItem {
  std::string title;        // empty for a separator
  std::string key;          // key equivalent
  bool command = false, option = false, shift = false;
  std::string represented;  // the menu command for ctx_exec:
  std::string action;       // "ctx_exec:", "ctx_reset_pivot:", ... ("" for the submenu)
  std::string symbol;
  std::vector<std::int64_t> submenu;  // transparency steps
  bool separator() const { return title.empty(); }
};
const std::vector<WebContextItem>& web_context_menu();
// The native twin of a context command ("tool_cut" -> "cut"), if any.
std::optional<std::string> web_context_twin(std::string_view command);

// The droppable image files of a drag, in order (extensions compared in
// lower case).
std::vector<std::string> web_droppable_files(const std::vector<std::string>& paths);

struct WebRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WebRect&) const = default;
};
double round_half_away(double v);
// The smallest whole-pixel rectangle containing r.
WebRect integral_rect(const WebRect& r);
// A magnification on whole steps, never below 1 (0.4 would give 0, a view
// that shows nothing and divides by zero).
double whole_magnification(double m);

struct NorvCursorSlot {
  const char* sel;
  const char* file;
  int hx, hy;
  const char* fb;
};
struct NorvCursorFactory {
  static const std::array<NorvCursorSlot, 94>& slots();
  static std::string style_sheet();
};

}  // namespace engine
