/*
 * Carries user actions from the web view to the host object. Every method locks the weak
 * gui_delegatex first and does nothing once the host is gone. Cut, copy, delete and select all go
 * through edit_command_smart, which offers them to the canvas and uses the document command only
 * when the canvas refuses; the other actions call the host directly, or the script bridge in the
 * case of the pivot.
 */
#include "engine/webbridge/web_view_router.h"

#include "engine/error_report.h"
#include "engine/svg_info_panel_protocol.h"
#include "engine/webbridge/norv_editor_js.h"
#include "util/klogger.h"

namespace engine {

void NorvEditorWebViewRouter::edit_command_smart(const std::string& edit, const std::string& menuCommand) {
  auto host = gui_delegatex.lock();
  if (!host) return;
  const CanvasEditAnswer answer = host->perform_canvas_edit_command(edit);
  if (answer == CanvasEditAnswer::handled) return;
  // Only a refused answer gets past this block. With no_twin the command is reported and dropped
  // rather than sent on as a menu command.
  if (answer == CanvasEditAnswer::no_twin) {
    reportDeadPath("skia:edit_command_smart", std::nullopt, edit);
    ALog().xwarning("edit_command_smart('" + edit +
                    "'): no native twin webview-free \u2014 the invoking control must be claimed natively or greyed "
                    "(GAP-TEXT-12)");
  }
  // Select all has its own host method, so menuCommand goes unused for it.
  if (edit == "select_all")
    host->select_all();
  else
    host->exec_command(menuCommand);
}

void NorvEditorWebViewRouter::perform(const WebKeyAction& a) {
  auto host = gui_delegatex.lock();
  if (!host) return;
  using K = WebKeyAction::Kind;
  switch (a.kind) {
    case K::nudge_font_size: host->nudge_font_size(a.amount); break;
    case K::nudge_attribute: host->nudge_text_attribute(a.name, a.amount, a.reset); break;
    case K::canvas_edit_command:
      // A refused answer is dropped here, unlike in edit_command_smart: these actions carry no
      // menu command to fall back on.
      if (host->perform_canvas_edit_command(a.name) == CanvasEditAnswer::no_twin) {
        reportDeadPath("skia:edit_command_smart", std::nullopt, a.name);
        ALog().xwarning("edit_command_smart('" + a.name +
                        "'): no native twin webview-free \u2014 the invoking control must be claimed natively or "
                        "greyed (GAP-TEXT-12)");
      }
      break;
    case K::send_action: host->send_action(a.name, a.object); break;
    case K::paste_text: host->paste_text(host->pasteboard_text()); break;
    case K::smart_edit:
      // The menu command is derived from the edit name: "cut" becomes "tool_cut".
      edit_command_smart(a.name, a.name == "select_all" ? "tool_select_all" : "tool_" + a.name);
      break;
  }
}

void NorvEditorWebViewRouter::paste() {
  if (auto host = gui_delegatex.lock()) host->paste_text(host->pasteboard_text());
}

void NorvEditorWebViewRouter::undo() {
  if (auto host = gui_delegatex.lock()) host->exec_command("tool_undo");
}

void NorvEditorWebViewRouter::redo() {
  if (auto host = gui_delegatex.lock()) host->exec_command("tool_redo");
}

// Does nothing unless the represented value holds a string. Commands with a canvas twin take the
// smart route; paste needs the pasteboard text, and the rest run as they are.
void NorvEditorWebViewRouter::ctx_exec(const WebRepresented& represented) {
  const auto* cmd = std::get_if<std::string>(&represented);
  if (!cmd) return;
  if (auto twin = web_context_twin(*cmd)) return edit_command_smart(*twin, *cmd);
  auto host = gui_delegatex.lock();
  if (!host) return;
  if (*cmd == "tool_paste")
    host->paste_text(host->pasteboard_text());
  else
    host->exec_command(*cmd);
}

void NorvEditorWebViewRouter::ctx_opacity(const WebRepresented& represented) {
  // The step must be stored as a 64-bit integer in the represented value; a string is ignored.
  const auto* step = std::get_if<std::int64_t>(&represented);
  auto host = gui_delegatex.lock();
  if (!step || !host) return;
  if (auto panel = host->info_panel_delegate()) panel->change_attribute("opacity", static_cast<double>(*step), true);
}

void NorvEditorWebViewRouter::ctx_fit_rect_to_text() {
  if (auto host = gui_delegatex.lock()) host->x_fit_rect_to_text();
}

void NorvEditorWebViewRouter::ctx_reset_pivot() {
  auto host = gui_delegatex.lock();
  if (!host) return;
  // The local shared_ptr keeps the bridge alive for the length of the call.
  std::shared_ptr<NorvEditorJS> bridge = host->current_js_webview();
  if (!bridge) {
    reportDeadPath("get_svg_js", host->current_tool(), std::string("ctx_reset_pivot(_:)"));
    return;
  }
  bridge->eval_a("svgCanvas.clearTransformPivot(); svgCanvas.showTransformPivot()", {});
}

}  // namespace engine
