/*
 * Turns request files in the bridge folder into calls on the raster tools or the script runner,
 * and writes back what they reply. Watcher events, the rescan timer and the end of a batch all
 * lead to scan(), which gathers names for processBatch(); that walks them one by one through
 * processRequest() and handleRequest() by chained callbacks. busy_ stays set from the scan to the
 * end of the batch, so batches never overlap. Queued and chained callbacks hold the host weakly
 * and do nothing once it is gone. Its state has no mutex, so calls belong on the queue's thread.
 */
#include "mcp/bridge_host.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "mcp/bridge.h"
#include "mcp/mcp_text.h"
#include "util/klogger.h"

namespace fs = std::filesystem;

namespace mcp {

namespace {

// Guards only the pointer g_host, not the state of the host it points to.
std::mutex g_host_mutex;
std::shared_ptr<NorvMCPBridgeHost> g_host;

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test must come first: for a shorter s the unsigned subtraction would wrap and substr
  // would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The names in dir; a listing error gives none.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    // n points into the entry's own buffer, which the next readdir may overwrite, so emplace_back
    // stores a copy.
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

}  // namespace

std::optional<std::pair<std::string, kb::Json>> parseMCPRasterMarker(std::string_view text) {
  text = mcpTrim(text);
  constexpr std::string_view kMarker = "//!LV1";
  // substr clamps its length, so a text shorter than the marker simply compares unequal.
  if (text.substr(0, kMarker.size()) != kMarker) return std::nullopt;
  auto parsed = kb::parse_json(mcpTrim(text.substr(kMarker.size())));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto tool = parsed->find("tool");
  if (tool == parsed->end() || !tool->is_string() || tool->get_ref<const std::string&>().empty()) return std::nullopt;
  kb::Json args = kb::Json::object();
  // Missing or non-object args become {}: a marker with only "tool":"x" gives ("x", {}).
  if (auto a = parsed->find("args"); a != parsed->end() && a->is_object()) args = *a;
  return std::make_pair(tool->get<std::string>(), std::move(args));
}

// The host must be owned by a shared_ptr, since its callbacks use weak_from_this(); the
// constructor is private to ensure that.
std::shared_ptr<NorvMCPBridgeHost> NorvMCPBridgeHost::make(Ports ports) {
  return std::shared_ptr<NorvMCPBridgeHost>(new NorvMCPBridgeHost(std::move(ports)));
}

NorvMCPBridgeHost::NorvMCPBridgeHost(Ports ports) : ports_(std::move(ports)) {
  if (!ports_.queue) ports_.queue = kb::MainQueue::current();
  if (!ports_.clock) ports_.clock = kb::Clock::system();
  if (!ports_.watcher) ports_.watcher = makeInotifyFolderWatcher();
  if (!ports_.folder) ports_.folder = mcpBridgeFolder;
}

NorvMCPBridgeHost::~NorvMCPBridgeHost() {
  safety_timer_.cancel();
  alive_timer_.cancel();
  watch_.reset();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::shared_ptr<NorvMCPBridgeHost> NorvMCPBridgeHost::shared() {
  std::lock_guard lock(g_host_mutex);
  return g_host;
}

void NorvMCPBridgeHost::setShared(std::shared_ptr<NorvMCPBridgeHost> host) {
  std::lock_guard lock(g_host_mutex);
  g_host = std::move(host);
}

void NorvMCPBridgeHost::log(std::string_view message, bool warning) {
  if (ports_.log) return ports_.log(message, warning);
  ALog().generic_log(message, warning ? klog_level::warning : klog_level::debug);
}

void NorvMCPBridgeHost::start() {
  if (running_) return;
  auto folder = ports_.folder();
  if (!folder) {
    // A folder another user could reach is never served.
    if (folder.error().code != kBridgeNoContainer) log("MCP bridge: not started: " + folder.error().message, true);
    return;
  }
  // One editor serves the folder: a second instance would answer requests
  // the first one is already running, and servers would start a third.
  auto lock = mcpAcquireHostLock(*folder);
  if (!lock) {
    log("MCP bridge: not started: " + lock.error().message, true);
    return;
  }
  // The descriptor stays open while the host runs, because closing it gives up the lock.
  lock_fd_ = *lock;
  dir_ = *folder;
  running_ = true;
  // Runs before the first scan, so a request over 300 s old, well past the 90 s a server waits for
  // an answer, is deleted and not run.
  sweepStale(*dir_);
  touchAlive();
  std::weak_ptr<NorvMCPBridgeHost> weak = weak_from_this();
  auto queue = ports_.queue;
  // The event arrives on the watcher's thread, so it only posts. The weak pointer is locked inside
  // the post; locked outside, the last reference could be dropped, and the host destroyed, on that
  // thread.
  auto watch = ports_.watcher ? ports_.watcher->watch(*dir_,
                                                      [weak, queue] {
                                                        queue->post([weak] {
                                                          if (auto self = weak.lock()) self->scan();
                                                        });
                                                      })
                              : kb::Result<std::unique_ptr<FolderWatch>>(kb::make_error("no watcher"));
  // A failed watch is not fatal: the rescan timer still finds requests, up to about 3 s late.
  if (watch)
    watch_ = std::move(*watch);
  else
    log("MCP bridge: cannot watch " + dir_->string(), true);
  armTimer(safety_timer_, kBridgeRescanInterval, &NorvMCPBridgeHost::scan);
  armTimer(alive_timer_, kBridgeHeartbeatInterval, &NorvMCPBridgeHost::touchAlive);
  log("MCP bridge listening: " + dir_->string(), false);
  // Picks up requests that were written before the watch began and so raised no event.
  scan();
}

// Builds a repeating timer from single delayed posts, each re-armed after its tick, so ticks
// cannot pile up behind a slow one. The token must be a member of this host: slot is used only
// after weak.lock() has shown the host is alive.
void NorvMCPBridgeHost::armTimer(kb::PostToken& token, std::chrono::nanoseconds every,
                                 void (NorvMCPBridgeHost::*tick)()) {
  std::weak_ptr<NorvMCPBridgeHost> weak = weak_from_this();
  kb::PostToken* slot = &token;
  token = ports_.queue->postDelayed(every, [weak, slot, every, tick] {
    auto self = weak.lock();
    if (!self || !self->running_) return;
    (self.get()->*tick)();
    // Checked again because the tick itself may have led to stop().
    if (self->running_) self->armTimer(*slot, every, tick);
  });
}

void NorvMCPBridgeHost::stop() {
  running_ = false;
  watch_.reset();
  safety_timer_.cancel();
  alive_timer_.cancel();
  safety_timer_ = {};
  alive_timer_ = {};
  // Removed while the lock is still held; after the close another editor could have written its
  // own heartbeat here.
  if (dir_) ::unlink((*dir_ / "host.alive").c_str());
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

void NorvMCPBridgeHost::touchAlive() {
  if (!dir_) return;
  (void)mcpWriteFileAtomically(std::to_string(::getpid()), *dir_ / "host.alive");
}

void NorvMCPBridgeHost::scan() {
  // A scan skipped because of busy_ loses nothing, as processBatch() scans again when the batch
  // ends.
  if (!running_ || busy_ || !dir_) return;
  std::vector<std::string> names;
  for (std::string& n : folder_names(*dir_))
    if (mcpIsRequestName(n)) names.push_back(std::move(n));
  if (names.empty()) return;
  // Gives a repeatable order, not arrival order, since the names are random UUIDs.
  std::sort(names.begin(), names.end());
  // Set before the post, so a scan that comes in before the batch starts does not queue the same
  // names again.
  busy_ = true;
  std::weak_ptr<NorvMCPBridgeHost> weak = weak_from_this();
  ports_.queue->post([weak, names = std::move(names)]() mutable {
    if (auto self = weak.lock()) self->processBatch(std::move(names), 0);
  });
}

void NorvMCPBridgeHost::processBatch(std::vector<std::string> names, std::size_t next) {
  if (next >= names.size()) {
    busy_ = false;
    scan();
    return;
  }
  // A copy, because names is moved into the callback while processRequest() still uses name by
  // reference.
  const std::string name = names[next];
  std::weak_ptr<NorvMCPBridgeHost> weak = weak_from_this();
  processRequest(name, [weak, names = std::move(names), next]() mutable {
    if (auto self = weak.lock()) self->processBatch(std::move(names), next + 1);
  });
}

// Every path must lead to one call of done; without it the batch stalls, busy_ stays set and no
// later request is served.
void NorvMCPBridgeHost::processRequest(const std::string& name, std::function<void()> done) {
  const fs::path dir = *dir_;
  const fs::path file = dir / name;
  // The file is read and then deleted before its text runs, so a later scan cannot run the same
  // request twice.
  auto bytes = mcpReadBridgeFile(file);
  ::unlink(file.c_str());
  if (!bytes) {
    // ENOENT only means the file vanished between listing and reading, so it is not logged.
    if (bytes.error().code != ENOENT) log("MCP bridge: dropped request " + bytes.error().message, true);
    return done();
  }
  if (bytes->empty()) return done();  // nothing to run: the server times out
  if (ports_.dismissSplash) ports_.dismissSplash("MCP request " + name);
  // Drops the four characters of ".req", which mcpIsRequestName() has already checked:
  // "<UUID>.req" is answered in "<UUID>.res".
  const fs::path response = dir / (name.substr(0, name.size() - 4) + ".res");
  std::weak_ptr<NorvMCPBridgeHost> weak = weak_from_this();
  // The callback owns the response path, so the answer is written even if the host is gone by
  // then.
  handleRequest(mcpRepairUTF8(*bytes), [weak, response, done = std::move(done)](std::string answer) {
    (void)mcpWriteFileAtomically(answer, response);
    // A long request may have held the main thread past the heartbeat.
    if (auto self = weak.lock(); self && self->running_) self->touchAlive();
    done();
  });
}

// Failures on the raster path are JSON objects with "ok" false; on the script path they are plain
// text starting with "ERROR: ".
void NorvMCPBridgeHost::handleRequest(const std::string& text, Reply reply) {
  if (auto marker = parseMCPRasterMarker(text)) {
    // An unset port counts as enabled. The script path is not checked here;
    // NorvExternalScriptRunner makes its own check.
    if (ports_.externalControlEnabled && !ports_.externalControlEnabled()) {
      kb::Json o = kb::Json::object();
      o["ok"] = false;
      o["error"] = "external control is disabled in Settings ▸ MCP Server.";
      return reply(mcpCompact(o));
    }
    if (!ports_.rasterCall) {
      kb::Json o = kb::Json::object();
      o["ok"] = false;
      o["error"] = "unknown raster tool: " + marker->first;
      return reply(mcpCompact(o));
    }
    return ports_.rasterCall(marker->first, marker->second, [reply = std::move(reply)](kb::Json result) {
      reply(result.is_object() ? mcpCompact(result) : std::string("{}"));
    });
  }
  if (!ports_.runScript) return reply("ERROR: no script runner.");
  ports_.runScript(text, std::move(reply));
}

void NorvMCPBridgeHost::sweepStale(const fs::path& dir) {
  const auto cutoff = ports_.clock->wallNow() - kBridgeStaleAge;
  for (const std::string& n : folder_names(dir)) {
    // host.alive and host.lock have none of these endings, so the sweep leaves them alone.
    if (!ends_with(n, ".req") && !ends_with(n, ".res") && !ends_with(n, ".tmp")) continue;
    const fs::path p = dir / n;
    struct stat st;
    // lstat takes the age of a link itself, not of its target; a file that has vanished meanwhile
    // is skipped.
    if (::lstat(p.c_str(), &st) != 0) continue;
    // Strictly older: with a 300 s limit, a file aged exactly 300 s stays and one aged 301 s goes.
    if (mcpFileTime(st.st_mtim) < cutoff) ::unlink(p.c_str());
  }
}

}  // namespace mcp
