#pragma once
// Where the editor's web view sends what the user does in it: edit commands
// go to the native canvas first (smart routing), then to the document
// manager's command executor; key equivalents and context-menu actions go
// to the document manager. The host implements the document manager's side;
// a view without a host routes nothing.
#include <memory>
#include <optional>
#include <string>

#include "engine/webbridge/web_view_rules.h"

namespace engine {

class NorvEditorJS;
class SVGInfoPanelVMProtocol;

enum class CanvasEditAnswer { handled, refused, no_twin };

class NorvWebViewHost {
 public:
  virtual ~NorvWebViewHost() = default;
  virtual CanvasEditAnswer perform_canvas_edit_command(const std::string& name) = 0;
  virtual void exec_command(const std::string& menuCommand) = 0;
  virtual void paste_text(const std::optional<std::string>& text) = 0;
  virtual void nudge_font_size(double points) = 0;
  virtual void nudge_text_attribute(const std::string& name, double amount, bool reset) = 0;
  // Select All through the document's native engine.
  virtual void select_all() = 0;
  // An action sent to the first responder, with its represented object.
  virtual void send_action(const std::string& action, const std::string& object) = 0;
  virtual std::optional<std::string> pasteboard_text() = 0;
  virtual std::shared_ptr<SVGInfoPanelVMProtocol> info_panel_delegate() = 0;
  virtual std::shared_ptr<NorvEditorJS> current_js_webview() = 0;
  virtual std::string current_tool() = 0;
  virtual void x_fit_rect_to_text() = 0;
};

class NorvEditorWebViewRouter {
 public:
  std::weak_ptr<NorvWebViewHost> gui_delegatex;

  // Smart routing of an edit command with the menu command behind it.
  void edit_command_smart(const std::string& edit, const std::string& menuCommand);
  // Carries out a consumed key equivalent.
  void perform(const WebKeyAction& action);
  void cut() { edit_command_smart("cut", "tool_cut"); }
  void copy() { edit_command_smart("copy", "tool_copy"); }
  void remove() { edit_command_smart("delete", "tool_delete"); }
  void paste();
  void undo();
  void redo();
  void ctx_exec(const WebRepresented& represented);
  void ctx_opacity(const WebRepresented& represented);
  void ctx_fit_rect_to_text();
  void ctx_reset_pivot();
};

}  // namespace engine
