// Tavelle's entry point. For now it configures logging, writes the launch log
// and exits; the windowed application and the MCP server mode grow from here.
#include <cstdio>
#include <string>
#include <string_view>

#include "util/bundle.h"
#include "util/json_io.h"
#include "util/klogger.h"
#include "util/norv_log_file.h"

namespace {

kb::Bundle makeMainBundle() {
  kb::Json info = kb::Json::object();
  info["CFBundleName"] = "Tavelle";
  info["CFBundleDisplayName"] = "Tavelle";
  info["CFBundleIdentifier"] = "org.tavelle.Tavelle";
  info["CFBundleShortVersionString"] = TAVELLE_VERSION;
  info["CFBundleVersion"] = TAVELLE_BUILD;
  info["NSHumanReadableCopyright"] = "Copyright the Tavelle developers";
  return kb::Bundle(info);
}

}  // namespace

int main(int argc, char** argv) {
  kb::Bundle::setMain(makeMainBundle());
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("Tavelle %s (%s)\n", TAVELLE_VERSION, TAVELLE_BUILD);
      return 0;
    }
  }

  // The shipped program drops debug and info messages.
  ALog().configure(kapp_env::prd);

  NorvLogFile& launchLog = NorvLogFile::shared();
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) args += ' ';
    args += argv[i];
  }
  launchLog.log("LAUNCH", args.empty() ? std::string("started") : "started with " + args);
  launchLog.flush();
  return 0;
}
