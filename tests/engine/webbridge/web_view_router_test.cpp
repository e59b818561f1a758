// Smart edit routing and the context actions of the editor's web view.
#include <gtest/gtest.h>

#include "engine/error_report.h"
#include "engine/svg_info_panel_protocol.h"
#include "engine/webbridge/web_view_router.h"

namespace engine::test {

namespace {

// Logs the commands it receives as strings, in call order, so a test can compare the whole route
// at once. The getters log nothing, and the null web view they return is what drives the
// missing-bridge case below.
class RecordingHost final : public NorvWebViewHost {
 public:
  // The test picks the answer beforehand; it decides whether the router stops here or falls back
  // to another command.
  CanvasEditAnswer perform_canvas_edit_command(const std::string& name) override {
    calls.push_back("canvas " + name);
    return answer;
  }
  void exec_command(const std::string& c) override { calls.push_back("exec " + c); }
  // "(none)" keeps a paste without text apart from a paste of an empty string.
  void paste_text(const std::optional<std::string>& t) override { calls.push_back("paste " + t.value_or("(none)")); }
  void nudge_font_size(double p) override { calls.push_back("font " + std::to_string(static_cast<int>(p))); }
  void nudge_text_attribute(const std::string& n, double a, bool r) override {
    calls.push_back("nudge " + n + " " + std::to_string(static_cast<int>(a)) + (r ? " reset" : ""));
  }
  void select_all() override { calls.push_back("select_all"); }
  void send_action(const std::string& a, const std::string& o) override { calls.push_back("send " + a + " " + o); }
  std::optional<std::string> pasteboard_text() override { return std::nullopt; }
  std::shared_ptr<SVGInfoPanelVMProtocol> info_panel_delegate() override { return nullptr; }
  std::shared_ptr<NorvEditorJS> current_js_webview() override { return nullptr; }
  std::string current_tool() override { return "tool_selection"; }
  void x_fit_rect_to_text() override { calls.push_back("fit"); }

  CanvasEditAnswer answer = CanvasEditAnswer::handled;
  std::vector<std::string> calls;
};

// Counts the dead-path reports whose message contains the text. The report list is shared by the
// whole process, so a test must clear it before relying on a count.
int dead(const std::string& text) {
  int n = 0;
  for (const auto& r : recordedErrorReports()) n += r.category == "dead-path" && r.message.find(text) != std::string::npos;
  return n;
}

}  // namespace

TEST(WebViewRouter, SmartRoutingFallsBackToTheCommandExecutor) {
  clearRecordedErrorReports();
  auto host = std::make_shared<RecordingHost>();
  NorvEditorWebViewRouter router;
  router.copy();  // no host: nothing
  router.gui_delegatex = host;
  router.copy();
  EXPECT_EQ(host->calls, std::vector<std::string>{"canvas copy"});
  host->calls.clear();
  // A refusal is a normal outcome: the router runs the tool command instead and files no report.
  host->answer = CanvasEditAnswer::refused;
  router.cut();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"canvas cut", "exec tool_cut"}));
  EXPECT_EQ(dead("edit_command_smart"), 0);
  host->calls.clear();
  // With no canvas counterpart the router also falls back, but reports it. The action runs both
  // times while the report is recorded once. Select all falls back to the host's own method, not
  // to a tool command.
  host->answer = CanvasEditAnswer::no_twin;
  router.perform(WebKeyAction{WebKeyAction::Kind::smart_edit, "select_all"});
  router.perform(WebKeyAction{WebKeyAction::Kind::smart_edit, "select_all"});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"canvas select_all", "select_all", "canvas select_all", "select_all"}));
  EXPECT_EQ(dead("skia:edit_command_smart [tool:select_all]"), 1);
}

TEST(WebViewRouter, ContextActions) {
  clearRecordedErrorReports();
  auto host = std::make_shared<RecordingHost>();
  NorvEditorWebViewRouter router;
  router.gui_delegatex = host;
  // Paste goes to the host's paste method with no text given. Group goes straight to the executor,
  // while delete has a canvas counterpart; the default answer is handled, so no "exec tool_delete"
  // follows.
  router.ctx_exec(std::string("tool_paste"));
  router.ctx_exec(std::string("tool_group"));
  router.ctx_exec(std::int64_t{5});  // not a command: nothing
  router.ctx_exec(std::string("tool_delete"));
  router.ctx_fit_rect_to_text();
  router.perform(WebKeyAction{WebKeyAction::Kind::nudge_attribute, "tracking", -20});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"paste (none)", "exec tool_group", "canvas delete", "fit",
                                                    "nudge tracking -20"}));
  router.ctx_reset_pivot();  // no bridge: reported, nothing run
  EXPECT_EQ(dead("get_svg_js"), 1);
}

}  // namespace engine::test
