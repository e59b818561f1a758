#pragma once
// The request-file bridge between an MCP server process and the running
// editor. Both sides share one private folder, <Application Support>/
// NorvMCPBridge:
//   host.alive    the editor's process id; its modification time is the heartbeat
//   host.lock     held (flock) by the one editor that serves the folder
//   <UUID>.req    a request text, written by a server
//   <UUID>.res    the answer, written by the editor
//   <name>.tmp    a file being written, renamed onto <name> when complete
// Everything in the folder is read without following links and only when it
// is a plain file of ours, so nothing another user plants is trusted.
#include <time.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "util/clock.h"
#include "util/result.h"

namespace mcp {

inline constexpr double kBridgeAliveWindowSeconds = 20.0;
inline constexpr double kBridgeLaunchWaitSeconds = 8.0;
inline constexpr double kBridgeAnswerTimeoutSeconds = 90.0;
inline constexpr std::chrono::milliseconds kBridgeLaunchPoll{100};
inline constexpr std::chrono::milliseconds kBridgeAnswerPoll{15};
// Requests and answers larger than this are refused.
inline constexpr std::size_t kBridgeMaxFileBytes = 16u << 20;
// The error code of mcpBridgeFolder() when Application Support is unknown.
inline constexpr int kBridgeNoContainer = -1;

class NorvMCPBridgeError {
 public:
  enum class Case { timeout, failed, notRunning, noContainer };

  static NorvMCPBridgeError timeout(double seconds) { return {Case::timeout, seconds, {}}; }
  static NorvMCPBridgeError failed(std::string message) { return {Case::failed, 0, std::move(message)}; }
  static NorvMCPBridgeError notRunning() { return {Case::notRunning, 0, {}}; }
  static NorvMCPBridgeError noContainer() { return {Case::noContainer, 0, {}}; }

  Case kind() const { return kind_; }
  // The text users see.
  std::string message() const;

 private:
  NorvMCPBridgeError(Case c, double s, std::string m) : kind_(c), seconds_(s), text_(std::move(m)) {}
  Case kind_;
  double seconds_;
  std::string text_;
};

// The answer text of a send, or why there is none.
using NorvMCPBridgeAnswer = std::variant<std::string, NorvMCPBridgeError>;

// The bridge folder, created when missing (with its parents) and checked: a
// real folder, not a link, ours, mode 0700. Fails with kBridgeNoContainer when
// Application Support cannot be resolved, else with the reason it is unsafe.
kb::Result<std::filesystem::path> mcpBridgeFolder();

// Reads a bridge file without following links and without blocking on a
// pipe; refuses anything but a regular file of this user with one link and at
// most max_bytes. A missing file fails with ENOENT. The bytes come back as
// they are stored.
kb::Result<std::string> mcpReadBridgeFile(const std::filesystem::path& file,
                                          std::size_t max_bytes = kBridgeMaxFileBytes);

// Writes text to "<target>.tmp" (a stale one is removed first; created
// exclusively, 0600, never through a link) and renames it over target, so a
// reader sees the old file or the whole new one, never none. False, with no
// temporary file left, when that fails.
bool mcpWriteFileAtomically(std::string_view text, const std::filesystem::path& target);

// Whether the editor's heartbeat in dir is at most 20 s old (a time in the
// future counts as alive) and an editor holds host.lock: an editor that was
// killed leaves a fresh heartbeat behind but drops the lock with its
// process. A heartbeat that is a link or not ours is dead.
bool mcpHostIsAlive(const std::filesystem::path& dir, const kb::Clock& clock);

// A file time (st_mtim) as a calendar time.
kb::WallTime mcpFileTime(const timespec& t);

// Whether an editor holds dir's host.lock.
bool mcpHostLockHeld(const std::filesystem::path& dir);
// Takes dir's host.lock for this process: the descriptor to keep open, or the
// reason it cannot be had (another editor serves the folder).
kb::Result<int> mcpAcquireHostLock(const std::filesystem::path& dir);

// Starts our own executable as the editor, detached in its own session, when
// a display is there, no editor holds the lock and launching is not switched
// off (TAVELLE_MCP_NO_LAUNCH set to anything but "0" or empty).
void mcpLaunchHostApp();

// A fresh random UUID text (upper-case hexadecimal, 8-4-4-4-12).
std::string mcpNewRequestId();
// Whether name is "<UUID>.req".
bool mcpIsRequestName(std::string_view name);

// What a send needs of the world; tests give a fake clock whose sleep moves it.
struct NorvMCPBridgeEnvironment {
  std::shared_ptr<kb::Clock> clock;
  std::function<void(std::chrono::nanoseconds)> sleep;
  std::function<void()> launch;
  std::function<std::string()> newId;
  // The folder; mcpBridgeFolder() when empty.
  std::function<kb::Result<std::filesystem::path>()> folder;

  static NorvMCPBridgeEnvironment system();
};

// Hands text to the editor and waits for its answer (launching the editor
// first when it is not running).
NorvMCPBridgeAnswer mcpBridgeSend(const std::string& text,
                                  const NorvMCPBridgeEnvironment& env = NorvMCPBridgeEnvironment::system());

}  // namespace mcp
