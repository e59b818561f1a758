/*
 * Carries a text request to the running editor and brings back its answer, both as files in a
 * private folder. mcpBridgeSend checks that an editor serves the folder, starts one if not, writes
 * the request under a fresh id and polls for the response of the same id. Serving shows in two
 * files: host.alive, whose modification time must be recent, and host.lock, locked through the
 * descriptor from mcpAcquireHostLock. Clock, sleep, launch, ids and folder come from the
 * environment passed in.
 */
#include "mcp/bridge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "mcp/mcp_text.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace mcp {

namespace {

constexpr const char* kAliveName = "host.alive";
constexpr const char* kLockName = "host.lock";

std::string errno_text(int e) { return std::strerror(e); }

// Opens a file of the folder for reading under the bridge's rules: no link,
// no blocking open of a pipe, and only a regular file of ours with one link.
kb::Result<int> open_checked(const fs::path& file, struct stat& st) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return kb::make_error(file.string() + ": " + errno_text(e), e);
  }
  auto refuse = [&](const char* why) -> kb::Result<int> {
    ::close(fd);
    return kb::make_error(file.string() + ": " + why, EPERM);
  };
  // Inspecting the descriptor rather than the name ties the checks, and the size the caller reads
  // from st, to the file actually opened. On success the caller owns the descriptor.
  if (::fstat(fd, &st) != 0) return refuse("cannot be inspected");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (st.st_uid != ::geteuid()) return refuse("belongs to another user");
  if (st.st_nlink != 1) return refuse("has more than one link");
  return fd;
}

}  // namespace

std::string NorvMCPBridgeError::message() const {
  switch (kind_) {
    case Case::timeout:
      return "the editor did not answer within " + std::to_string(static_cast<long long>(seconds_)) + "s.";
    case Case::failed:
      return text_;
    case Case::notRunning:
      return "Tavelle is not running. Open the app (with a document window) and try again — the MCP server "
             "drives the running editor.";
    case Case::noContainer:
      return "the app container is not reachable, so the MCP bridge cannot be opened.";
  }
  return text_;
}

kb::Result<fs::path> mcpBridgeFolder() {
  auto support = kb::Paths::appSupport();
  // mcpBridgeSend tells this code apart from other folder errors and answers noContainer.
  if (!support) return kb::make_error(support.error().message, kBridgeNoContainer);
  std::error_code ec;
  fs::create_directories(*support, ec);
  const fs::path dir = *support / "NorvMCPBridge";
  if (auto st = kb::Paths::ensurePrivateDir(dir); !st) return st.error();
  return dir;
}

kb::Result<std::string> mcpReadBridgeFile(const fs::path& file, std::size_t max_bytes) {
  struct stat st;
  auto fd = open_checked(file, st);
  if (!fd) return fd.error();
  // Tested before memory is reserved; the loop tests again because the file may grow after fstat.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(*fd);
    return kb::make_error(file.string() + ": larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(*fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(*fd);
      return kb::make_error(file.string() + ": " + errno_text(e), e);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) {
      ::close(*fd);
      return kb::make_error(file.string() + ": larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
  }
  ::close(*fd);
  return bytes;
}

bool mcpWriteFileAtomically(std::string_view text, const fs::path& target) {
  // Lies beside the target because rename cannot cross file systems. The name is fixed per target,
  // so a target needs a single writer at a time.
  const fs::path tmp = target.string() + ".tmp";
  // A temporary file left by a writer that died is ours to replace; a link
  // planted under its name is removed, never written through.
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  // write may take only part: of 10 bytes with 4 written, the remaining 6 go into the next round.
  // An empty text gives an empty file.
  for (std::string_view rest = text; ok && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::close(fd) != 0) ok = false;
  // rename replaces the target in one step: a reader of host.alive never
  // finds it missing between two heartbeats.
  if (ok && ::rename(tmp.c_str(), target.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

kb::WallTime mcpFileTime(const timespec& t) {
  return kb::WallTime(std::chrono::duration_cast<kb::WallTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                          std::chrono::nanoseconds(t.tv_nsec)));
}

// Asks for both signs of life: a recent heartbeat can outlast an editor that has just exited, and
// a lock can be held by one that no longer refreshes the file. File times need the wall clock.
bool mcpHostIsAlive(const fs::path& dir, const kb::Clock& clock) {
  struct stat st;
  auto fd = open_checked(dir / kAliveName, st);
  if (!fd) return false;
  ::close(*fd);
  const double age = std::chrono::duration<double>(clock.wallNow() - mcpFileTime(st.st_mtim)).count();
  return age <= kBridgeAliveWindowSeconds && mcpHostLockHeld(dir);
}

namespace {

// Creates the file when absent, so a probe works before any editor has run. O_CLOEXEC matters
// because a flock stays held while an inherited copy of the descriptor is open.
int open_lock_file(const fs::path& dir) {
  return ::open((dir / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

bool mcpHostLockHeld(const fs::path& dir) {
  const int fd = open_lock_file(dir);
  if (fd < 0) return false;
  // A second open of the file conflicts even within one process, so an editor asking about itself
  // also gets true. Other flock errors count as not held.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock when we got it
  return held;
}

// The lock lasts while the returned descriptor is open; the caller must keep it for as long as it
// serves and close it to give the folder up.
kb::Result<int> mcpAcquireHostLock(const fs::path& dir) {
  const int fd = open_lock_file(dir);
  if (fd < 0) {
    const int e = errno;
    return kb::make_error("cannot open " + (dir / kLockName).string() + ": " + errno_text(e), e);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    return kb::make_error(e == EWOULDBLOCK ? "another Tavelle serves " + dir.string()
                                           : "cannot lock " + (dir / kLockName).string() + ": " + errno_text(e),
                          e);
  }
  return fd;
}

void mcpLaunchHostApp() {
  // Unset, empty and 0 leave launching on; any other value, even false, turns it off.
  if (const char* off = std::getenv("TAVELLE_MCP_NO_LAUNCH"); off && *off && std::strcmp(off, "0") != 0) return;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return;
  auto dir = mcpBridgeFolder();
  // Tests the lock alone, so an editor with a stale heartbeat is not started a second time.
  if (!dir || mcpHostLockHeld(*dir)) return;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  // Two forks: the editor ends up in a session of its own, parented by init,
  // so it outlives this server and leaves no zombie behind.
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    // _exit skips the exit handlers and stdio buffers copied from the server. A failed second
    // fork, returning -1, ends here too.
    if (::fork() != 0) ::_exit(0);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    const std::string path = exe.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string mcpNewRequestId() {
  unsigned char b[16];
  std::random_device rd;
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  // Only the upper bits are fixed: 0xFF becomes 0x4F here and 0xBF on the next line.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 land at characters 8, 13, 18 and 23, where
    // mcpIsRequestName expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0F]);
  }
  return s;
}

// Accepts an id of 36 characters plus .req, in either letter case; version and variant are not
// tested. The temporary name of mcpWriteFileAtomically has 44 characters instead of 40, so a
// half-written request does not match.
bool mcpIsRequestName(std::string_view name) {
  constexpr std::string_view kSuffix = ".req";
  if (name.size() != 36 + kSuffix.size() || name.substr(36) != kSuffix) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

NorvMCPBridgeEnvironment NorvMCPBridgeEnvironment::system() {
  NorvMCPBridgeEnvironment env;
  env.clock = kb::Clock::system();
  env.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
  env.launch = mcpLaunchHostApp;
  env.newId = mcpNewRequestId;
  env.folder = mcpBridgeFolder;
  return env;
}

// Blocks until an answer, an error or a timeout. env.clock and env.sleep must be set, while
// folder, launch and newId may be empty.
NorvMCPBridgeAnswer mcpBridgeSend(const std::string& text, const NorvMCPBridgeEnvironment& env) {
  auto folder = env.folder ? env.folder() : mcpBridgeFolder();
  if (!folder) {
    if (folder.error().code == kBridgeNoContainer) return NorvMCPBridgeError::noContainer();
    return NorvMCPBridgeError::failed("the MCP bridge folder cannot be used: " + folder.error().message);
  }
  const fs::path& dir = *folder;
  const kb::Clock& clock = *env.clock;
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
  };
  if (!mcpHostIsAlive(dir, clock)) {
    if (env.launch) env.launch();
    const auto deadline = clock.now() + seconds(kBridgeLaunchWaitSeconds);
    while (clock.now() < deadline && !mcpHostIsAlive(dir, clock)) env.sleep(kBridgeLaunchPoll);
    if (!mcpHostIsAlive(dir, clock)) return NorvMCPBridgeError::notRunning();
  }
  const std::string id = env.newId ? env.newId() : mcpNewRequestId();
  const fs::path request = dir / (id + ".req");
  const fs::path response = dir / (id + ".res");
  if (!mcpWriteFileAtomically(text, request))
    return NorvMCPBridgeError::failed("could not write the request into " + dir.string() + ".");
  // Counted from the finished request, so launch time does not shorten it. When it runs out the
  // request is deleted, so an editor that has not opened it by then no longer finds it.
  const auto deadline = clock.now() + seconds(kBridgeAnswerTimeoutSeconds);
  bool reported = false;
  while (clock.now() < deadline) {
    auto answer = mcpReadBridgeFile(response);
    if (answer) {
      ::unlink(response.c_str());
      return mcpRepairUTF8(*answer);
    }
    // ENOENT only means no answer yet. Anything else is reported once, not at every poll.
    if (answer.error().code != ENOENT && !reported) {
      // Something that is not our editor's answer sits under the name: never
      // read it; the editor's rename replaces it if it comes.
      std::fprintf(stderr, "[norvane-mcp] ignoring %s\n", answer.error().message.c_str());
      reported = true;
    }
    env.sleep(kBridgeAnswerPoll);
  }
  ::unlink(request.c_str());
  return NorvMCPBridgeError::timeout(kBridgeAnswerTimeoutSeconds);
}

}  // namespace mcp
