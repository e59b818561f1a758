// Outside control in the windowed program: requests reach the front
// document's engine as one undo step, and a call with no document open
// leaves the program (and its start window) as they were.
#include "app/qt/mcp_bridge_wiring.h"

#include <gtest/gtest.h>

#include "mcp/bridge_host.h"
#include "mcp/tool_catalog.h"
#include "tests/app/qt/shell_rig.h"

namespace {

using namespace std::chrono_literals;

class ShellOutsideControl : public tavelle::test::ShellRig {
 protected:
  // The reply to one request text, once the queue has delivered it.
  std::string request(const std::string& text) {
    auto host = NorvMakeMCPBridgeHost(shell->documents(), shell->host(), clock);
    std::optional<std::string> reply;
    host->handleRequest(text, [&](std::string r) { reply = std::move(r); });
    for (int i = 0; i < 50 && !reply; ++i) settle();
    EXPECT_TRUE(reply) << "no reply to " << text;
    return reply.value_or("");
  }
};

TEST_F(ShellOutsideControl, NoDocumentIsAnErrorAndTheStartWindowStays) {
  ASSERT_TRUE(shell->host().start_window() && shell->host().start_window()->isVisible());
  EXPECT_EQ(request("1+1"), "ERROR: no active document.");
  EXPECT_EQ(request(R"(//!LV1 {"tool":"lv_fill","args":{}})"),
            R"({"ok":false,"error":"no document is open in Tavelle: use lv_open (a file) or lv_new_document (a blank raster document) first."})");
  EXPECT_TRUE(shell->documents().windows().empty());
  EXPECT_TRUE(shell->host().start_window()->isVisible());
}

TEST_F(ShellOutsideControl, ADrawingToolDrawsInTheFrontDocumentAsOneStep) {
  const auto file = tmp / "d.svg";
  tavelle::test::write_bytes(file, R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g id="layer1"/></svg>)");
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  clock->advance(2100ms);  // past the boot window
  const std::string before = svg(w);
  const auto tools = mcp::mcpParseToolCatalog(
      tavelle::test::read_bytes(tavelle::test::source_path("resources/NorvMCPTools.json")));
  const mcp::NorvMCPTool* shape = mcp::findMCPTool(tools, "svg_create_shape");
  ASSERT_NE(shape, nullptr);
  const std::string reply = request(mcp::mcpToolScript(
      shape->kind.body, kb::Json{{"kind", "rect"}, {"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}, {"fill", "#ff0000"}}));
  auto parsed = kb::parse_json(reply);
  ASSERT_TRUE(parsed) << reply;
  EXPECT_EQ((*parsed)["ok"], true) << reply;
  EXPECT_EQ(occurrences(svg(w), "<rect"), occurrences(before, "<rect") + 1);
  EXPECT_NE(request(R"(//!LV1 {"tool":"lv_fill","args":{}})").find("VECTOR document"), std::string::npos);
  EXPECT_EQ(undoTitle(w), "Undo Run script");
}

}  // namespace
