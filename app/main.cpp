// Tavelle's entry point. "--mcp-stdio" runs the MCP server on standard input
// and output, and "--do-script" hands one script to the running editor, both
// without any window system; otherwise the windowed application
// starts: the delegate's awake steps, the files named on the command line
// (queued until the launch sequence has run), then the launch sequence.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_delegate.h"
#include "app/qt/app_shell.h"
#include "canvas/norv_skia_view.h"
#include "canvas/text/text_fonts.h"
#include "canvas/view/qt_main_queue.h"
#include "engine/lm_settings.h"
#include "app/qt/mcp_bridge_wiring.h"
#include "app/user_folders.h"
#include "mcp/bridge_host.h"
#include "mcp/do_script.h"
#include "mcp/stdio_server.h"
#include "util/bundle.h"
#include "util/json_io.h"
#include "util/main_queue.h"

namespace {

kb::Bundle makeMainBundle() {
  kb::Json info = kb::Json::object();
  info["CFBundleName"] = "Tavelle";
  info["CFBundleDisplayName"] = "Tavelle";
  info["CFBundleIdentifier"] = "org.tavelle.Tavelle";
  info["CFBundleShortVersionString"] = TAVELLE_VERSION;
  info["CFBundleVersion"] = TAVELLE_BUILD;
  info["NSHumanReadableCopyright"] = "Copyright the Tavelle developers";
  kb::Bundle bundle(info);
  bundle.setResourcesDirectory(NorvURLUtility::resources_directory());
  return bundle;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  kb::Bundle::setMain(makeMainBundle());
  if (norv_has_switch(args, "--mcp-stdio")) return mcp::run_stdio_server();
  if (auto at = std::find(args.begin(), args.end(), "--do-script"); at != args.end())
    return mcp::mcpDoScriptMain(std::vector<std::string>(at + 1, args.end()));
  if (norv_has_switch(args, "--version")) {
    std::printf("Tavelle %s (%s)\n", TAVELLE_VERSION, TAVELLE_BUILD);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavelle"));
  QApplication::setApplicationVersion(QStringLiteral(TAVELLE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("tavelle"));
  auto queue = std::make_shared<canvas::QtMainQueue>();
  kb::MainQueue::setCurrent(queue);

  NorvLaunchHooks hooks;
  hooks.load_preferences = [] { (void)LmPrefUIObj::shared(); };  // reads the stored record
  // Text measuring for the scene engine: text boxes, and the re-wrapping of
  // area text inside the commit that changed it.
  hooks.register_text_measurer = [] {
    canvas::registerTextBBoxProvider();
    canvas::NorvInstallAreaWrapReflow();
  };
  NorvAppShell* shell_ptr = nullptr;
  hooks.start_mcp_bridge_host = [&shell_ptr, queue] {
    if (!shell_ptr) return;
    auto host = NorvMakeMCPBridgeHost(shell_ptr->documents(), shell_ptr->host(), queue);
    mcp::NorvMCPBridgeHost::setShared(host);
    host->start();
  };
  hooks.stop_mcp_bridge_host = [] {
    if (auto host = mcp::NorvMCPBridgeHost::shared()) host->stop();
  };
  NorvAppShell shell(queue, args, hooks);
  shell_ptr = &shell;
  shell.delegate().awake();
  // Files named on the command line arrive like files opened from the
  // desktop while the program is still launching.
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) {
      if (a == "--debug-photo" || a == "--debug-frame-png" || a == "--debug-zoom-steps") ++i;
      continue;
    }
    files.push_back(a);
  }
  if (!files.empty()) shell.delegate().open_urls(files);
  QTimer::singleShot(0, &app, [&shell] { shell.delegate().did_finish_launching(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&shell] { shell.delegate().will_terminate(); });
  const int status = QApplication::exec();
  // Drop the tasks still queued while the shell and the application object are
  // whole: deleting them later, inside the application's destructor, happens
  // under the toolkit's event-list lock, which any window they release retakes.
  mcp::NorvMCPBridgeHost::setShared(nullptr);
  QCoreApplication::removePostedEvents(nullptr);
  kb::MainQueue::setCurrent(nullptr);
  return status;
}
