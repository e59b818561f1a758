#pragma once
// NorvMCPBridgeHost: the editor's half of the request-file bridge. While it
// runs it holds the folder's host.lock, keeps host.alive fresh (every 5 s),
// watches the folder for "<UUID>.req" files (and rescans every 3 s in case an
// event was missed), runs each request on the main queue one at a time and
// writes "<UUID>.res". A raster marker line goes to the raster tools, any
// other text to the external script runner.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/clock.h"
#include "util/json_io.h"
#include "util/main_queue.h"
#include "util/result.h"

namespace mcp {

// A running watch on one folder; destroying it stops the watch, after which
// no event is delivered.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

// Watches folders for files that were written or moved in. on_change runs on
// a thread of the watcher: it must only hand work to the main queue.
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // None when the folder cannot be watched (the reason in the error).
  virtual kb::Result<std::unique_ptr<FolderWatch>> watch(const std::filesystem::path& dir,
                                                         std::function<void()> on_change) = 0;
};

// inotify (IN_CLOSE_WRITE | IN_MOVED_TO) with one reader thread per watch.
std::shared_ptr<FolderWatcher> makeInotifyFolderWatcher();

// The tool and arguments of a marker line "//!LV1 {"tool":...,"args":{...}}";
// none for anything else, which then runs as a script.
std::optional<std::pair<std::string, kb::Json>> parseMCPRasterMarker(std::string_view text);

inline constexpr std::chrono::seconds kBridgeRescanInterval{3};
inline constexpr std::chrono::seconds kBridgeHeartbeatInterval{5};
inline constexpr std::chrono::seconds kBridgeStaleAge{300};

class NorvMCPBridgeHost : public std::enable_shared_from_this<NorvMCPBridgeHost> {
 public:
  using Reply = std::function<void(std::string)>;
  struct Ports {
    std::shared_ptr<kb::MainQueue> queue;
    std::shared_ptr<kb::Clock> clock;
    std::shared_ptr<FolderWatcher> watcher;
    // The folder; mcpBridgeFolder() when empty.
    std::function<kb::Result<std::filesystem::path>()> folder;
    // A raster tool on the front document: its result object.
    std::function<void(const std::string& tool, const kb::Json& args, std::function<void(kb::Json)>)> rasterCall;
    // The external script runner: its reply text.
    std::function<void(const std::string& script, Reply)> runScript;
    std::function<bool()> externalControlEnabled;
    std::function<void(const std::string& reason)> dismissSplash;
    std::function<void(std::string_view message, bool warning)> log;
  };

  static std::shared_ptr<NorvMCPBridgeHost> make(Ports ports);
  // The application's host (none until installed).
  static std::shared_ptr<NorvMCPBridgeHost> shared();
  static void setShared(std::shared_ptr<NorvMCPBridgeHost> host);
  ~NorvMCPBridgeHost();

  void start();
  void stop();
  void touchAlive();
  void scan();
  void sweepStale(const std::filesystem::path& dir);
  // The answer to one request text.
  void handleRequest(const std::string& text, Reply reply);

  bool running() const { return running_; }
  bool busy() const { return busy_; }
  bool watching() const { return static_cast<bool>(watch_); }
  const std::optional<std::filesystem::path>& dirURL() const { return dir_; }

 private:
  explicit NorvMCPBridgeHost(Ports ports);
  void armTimer(kb::PostToken& token, std::chrono::nanoseconds every, void (NorvMCPBridgeHost::*tick)());
  void processBatch(std::vector<std::string> names, std::size_t next);
  void processRequest(const std::string& name, std::function<void()> done);
  void log(std::string_view message, bool warning);

  Ports ports_;
  std::optional<std::filesystem::path> dir_;
  std::unique_ptr<FolderWatch> watch_;
  kb::PostToken safety_timer_;
  kb::PostToken alive_timer_;
  int lock_fd_ = -1;
  bool busy_ = false;
  bool running_ = false;
};

}  // namespace mcp
