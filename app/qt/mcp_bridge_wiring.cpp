/*
 * Connects the MCP bridge host to the application's document windows. NorvMakeMCPBridgeHost fills
 * the host's ports; a script goes to the shared runner, which is given WindowDocuments to find the
 * front window and gets it wrapped in a WindowDocument. That wrapper runs the script on the
 * current engine of the document's manager, marked as external, and hands the result back through
 * a callback. Raster calls are answered directly with a JSON reply.
 */
#include "app/qt/mcp_bridge_wiring.h"

#include <QPointer>

#include "app/document/document.h"
#include "app/qt/document_controller.h"
#include "app/qt/document_window.h"
#include "app/qt/qt_ui_host.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/norv_skia_engine.h"
#include "mcp/bridge_host.h"
#include "mcp/external_control.h"
#include "mcp/external_script_runner.h"

namespace {

// One document window as the script runner sees it.
class WindowDocument final : public mcp::NorvExternalDocument {
 public:
  explicit WindowDocument(NorvDocumentWindow* w) : window_(w) {}
  bool hasWindows() const override { return window_ && window_->isVisible(); }
  void makeWindowsAndShow() override {
    if (!window_) return;
    window_->show();
    window_->raise();
  }
  void runScript(const std::string& script, std::function<void(mcp::NorvScriptRunResult)> done) override {
    // A window that has gone is reported by this exception, and done is not called.
    if (!window_) throw std::runtime_error("the document was closed.");
    const auto& engine = window_->document().manager().current_skia_engine();
    // The callback holds its own copy of done, so it does not depend on this wrapper living until
    // the result arrives.
    engine->js_run_jsx_a(script, engine::NorvScriptOrigin::external, [done](engine::NorvScriptResult r) {
      done(mcp::NorvScriptRunResult{r.ok, std::move(r.output), std::move(r.error), std::move(r.value)});
    });
  }

 private:
  // A QPointer, because a caller may hold the wrapper after the window is deleted; each method
  // tests it before use.
  QPointer<NorvDocumentWindow> window_;
};

class WindowDocuments final : public mcp::NorvExternalDocumentsPort {
 public:
  explicit WindowDocuments(NorvDocumentController& c) : controller_(c) {}
  // The front window is looked up anew on each call, and nullptr means that no document window is
  // listed.
  std::shared_ptr<mcp::NorvExternalDocument> activeDocument() override {
    auto order = controller_.windows_front_to_back();
    if (order.empty()) return nullptr;
    return std::make_shared<WindowDocument>(order.front());
  }

 private:
  NorvDocumentController& controller_;
};

kb::Json raster_failure(const std::string& message) { return kb::Json{{"ok", false}, {"error", message}}; }

}  // namespace

std::shared_ptr<mcp::NorvMCPBridgeHost> NorvMakeMCPBridgeHost(NorvDocumentController& documents, QtUiHost& host,
                                                              std::shared_ptr<kb::MainQueue> queue) {
  // Closing the start window while no document window is open would close
  // the program's last window, and the program with it.
  auto dismiss = [&host, &documents](const std::string& reason) {
    if (!documents.windows().empty()) host.dismiss_start_window(reason);
  };
  auto runner = std::make_shared<mcp::NorvExternalScriptRunner>(mcp::NorvExternalScriptRunner::Ports{
      queue, kb::Clock::system(), std::make_shared<WindowDocuments>(documents),
      [] { return mcp::externalControlEnabled(); }, dismiss});
  mcp::NorvMCPBridgeHost::Ports p;
  p.queue = queue;
  p.clock = kb::Clock::system();
  p.watcher = mcp::makeInotifyFolderWatcher();
  // The switch is asked each time the port is called, instead of storing its state when the bridge
  // is built.
  p.externalControlEnabled = [] { return mcp::externalControlEnabled(); };
  p.dismissSplash = dismiss;
  // Capturing the shared pointer keeps the runner alive for as long as this port exists.
  p.runScript = [runner](const std::string& script, mcp::NorvMCPBridgeHost::Reply reply) {
    runner->run(script, std::move(reply));
  };
  // The front-document entry of the raster tools: which window a tool acts
  // on. The tools themselves are not part of this build yet.
  p.rasterCall = [&documents, dismiss](const std::string& tool, const kb::Json&, std::function<void(kb::Json)> done) {
    dismiss("MCP " + tool);
    // These two tools are answered before the window check, because they do not act on an open
    // document.
    if (tool == "lv_new_document" || tool == "lv_open") return done(raster_failure(tool + ": not available in this build."));
    auto order = documents.windows_front_to_back();
    if (order.empty())
      return done(raster_failure(
          "no document is open in Tavelle: use lv_open (a file) or lv_new_document (a blank raster document) first."));
    // Only the front window counts: a raster document behind a vector one still gets this error.
    if (!order.front()->document().manager().has_photo_document())
      return done(raster_failure(
          "the front document is a VECTOR document, and lv_* tools drive the raster (pixel) document. Open an image "
          "with lv_open, or create one with lv_new_document; the svg_* tools are the vector family."));
    done(raster_failure(tool + ": not available in this build."));
  };
  return mcp::NorvMCPBridgeHost::make(std::move(p));
}
