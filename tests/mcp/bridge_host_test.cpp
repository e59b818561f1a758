/*
 * Exercises the bridge host, which turns request files in a folder into script runs or raster tool
 * calls and writes each answer back as a file. HostRig joins the host to a temporary folder, a
 * fake clock, a manual queue, a fake watcher and ports that record what they receive. A test drops
 * a request file, optionally fires the watcher, then pumps the queue with runPending or advance
 * and looks at the recorded calls and the folder. Marker routing is tested by calling
 * handleRequest directly, with no files involved. The last test leaves the rig aside and waits in
 * real time on the inotify watcher.
 */
#include "mcp/bridge_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>

#include "mcp/bridge.h"
#include "tests/mcp/file_times.h"
#include "tests/support/test_support.h"
#include "util/manual_queue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

constexpr const char* kIdA = "AAAAAAAA-0000-4000-8000-000000000000";
constexpr const char* kIdB = "BBBBBBBB-0000-4000-8000-000000000000";

// Counts how often a folder was watched and how many watches still exist, and lets a test raise a
// change event by hand. Each call to watch overwrites fire, so only the newest callback can be
// raised.
class FakeWatcher : public mcp::FolderWatcher {
 public:
  int watches = 0;
  int live = 0;
  std::function<void()> fire;
  kb::Result<std::unique_ptr<mcp::FolderWatch>> watch(const fs::path&, std::function<void()> on_change) override {
    ++watches;
    fire = std::move(on_change);
    // The count drops when the returned handle is destroyed, which is how a test sees that stop
    // let go of its watch. It holds a reference into the watcher, so the watcher must outlive the
    // handle.
    struct Live : mcp::FolderWatch {
      int& n;
      explicit Live(int& c) : n(c) { ++n; }
      ~Live() override { --n; }
    };
    return std::unique_ptr<mcp::FolderWatch>(std::make_unique<Live>(live));
  }
};

// Backdates a file's modification time against the fake clock's wall time, so ages can be tested
// without waiting.
void set_age(const fs::path& p, kb::WallTime now, std::chrono::seconds age) { mcp_test::set_mtime(p, now - age); }

// The ports capture this and read the fields at call time, so a test can flip enabled or hold
// after the host exists. host is declared last and is therefore released before the state its
// callbacks use.
struct HostRig {
  TempDir tmp;
  fs::path dir = tmp / "bridge";
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>(std::chrono::system_clock::now());
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>(clock);
  std::shared_ptr<FakeWatcher> watcher = std::make_shared<FakeWatcher>();
  std::vector<std::string> scripts;
  std::vector<std::string> raster;
  std::vector<std::string> warnings;
  bool enabled = true;
  bool hold = false;  // keep script replies until release()
  std::vector<std::function<void()>> held;
  std::shared_ptr<mcp::NorvMCPBridgeHost> host;

  HostRig() {
    fs::create_directory(dir);
    host = make();
  }
  // Builds a further host on the same folder, clock, queue and watcher. That is how a test gets
  // two editors competing for one folder.
  std::shared_ptr<mcp::NorvMCPBridgeHost> make() {
    mcp::NorvMCPBridgeHost::Ports p;
    p.queue = queue;
    p.clock = clock;
    p.watcher = watcher;
    p.folder = [this]() -> kb::Result<fs::path> { return dir; };
    p.runScript = [this](const std::string& s, mcp::NorvMCPBridgeHost::Reply reply) {
      scripts.push_back(s);
      // The answer copies both the reply and the script text, so it can still be called from held
      // after this port has returned. With hold set, the host stays busy until the test calls it.
      auto answer = [reply, s] { reply("ran " + s); };
      if (hold)
        held.push_back(answer);
      else
        answer();
    };
    p.rasterCall = [this](const std::string& tool, const kb::Json& args, std::function<void(kb::Json)> done) {
      raster.push_back(tool + " " + args.dump());
      done(kb::Json{{"ok", true}, {"tool", tool}});
    };
    p.externalControlEnabled = [this] { return enabled; };
    p.log = [this](std::string_view m, bool warning) {
      if (warning) warnings.emplace_back(m);
    };
    return mcp::NorvMCPBridgeHost::make(std::move(p));
  }
  void request(const char* id, std::string_view text) { write_bytes(dir / (std::string(id) + ".req"), text); }
  std::string answer(const char* id) { return read_bytes(dir / (std::string(id) + ".res")); }
  bool answered(const char* id) { return fs::exists(dir / (std::string(id) + ".res")); }
};

TEST(McpBridgeHost, StartsOnceWithOneWatchAndTwoTimers) {
  HostRig r;
  r.host->start();
  // The repeated start must change nothing: one watch and two timers below, not two and four.
  r.host->start();
  EXPECT_TRUE(r.host->running());
  EXPECT_EQ(r.watcher->watches, 1);
  EXPECT_EQ(r.queue->pendingCount(), 2u);  // the rescan and the heartbeat
  EXPECT_EQ(read_bytes(r.dir / "host.alive"), std::to_string(getpid()));
  EXPECT_TRUE(mcp::mcpHostLockHeld(r.dir));
  // Timers keep going: 30 s later there are still exactly two.
  r.queue->advance(30s);
  EXPECT_EQ(r.queue->pendingCount(), 2u);

  // A second editor on the same folder does not serve it.
  auto second = r.make();
  // The first host still holds the folder's lock, so this start ends with running() false and one
  // warning.
  second->start();
  EXPECT_FALSE(second->running());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("another Tavelle serves"), std::string::npos);

  r.host->stop();
  EXPECT_FALSE(fs::exists(r.dir / "host.alive"));
  EXPECT_FALSE(mcp::mcpHostLockHeld(r.dir));
  EXPECT_EQ(r.watcher->live, 0);
  // Written after stop. Ten seconds cover several 3-second rescan periods, so a timer that
  // survived would have run this script.
  r.request(kIdA, "late");
  r.queue->advance(10s);
  EXPECT_TRUE(r.scripts.empty());
  EXPECT_EQ(r.queue->pendingCount(), 0u);
  // It may start again.
  r.host->start();
  EXPECT_EQ(r.watcher->watches, 2);
  // No event is fired and no time passes after the restart, so the request left in the folder is
  // found because of start itself.
  r.queue->runPending();
  EXPECT_EQ(r.scripts, std::vector<std::string>{"late"});
}

TEST(McpBridgeHost, ServesRequestsInNameOrder) {
  HostRig r;
  // B is written before A, so the expected order a(), b() can't come from the order of creation.
  r.request(kIdB, "b()");
  r.request(kIdA, "a()");
  r.request("not-a-uuid", "x()");
  r.host->start();
  r.queue->runPending();
  EXPECT_EQ(r.scripts, (std::vector<std::string>{"a()", "b()"}));
  EXPECT_EQ(r.answer(kIdA), "ran a()");
  EXPECT_EQ(r.answer(kIdB), "ran b()");
  EXPECT_FALSE(fs::exists(r.dir / (std::string(kIdA) + ".req")));
  EXPECT_TRUE(fs::exists(r.dir / "not-a-uuid.req"));  // never ours to run
  EXPECT_FALSE(r.host->busy());
}

TEST(McpBridgeHost, EventsAndTheRescanPickUpRequests) {
  HostRig r;
  r.host->start();
  r.request(kIdA, "by event");
  r.watcher->fire();
  r.queue->runPending();
  EXPECT_EQ(r.scripts.size(), 1u);
  // An event that never comes: the 3-second rescan finds the request.
  r.request(kIdB, "by rescan");
  // The rescan timer began at start and the clock has not moved since. At 2.9 s it is not yet due;
  // the next 200 ms bring the total to 3.1 s and pass it.
  r.queue->advance(2900ms);
  EXPECT_EQ(r.scripts.size(), 1u);
  r.queue->advance(200ms);
  EXPECT_EQ(r.scripts.size(), 2u);
  // The heartbeat is rewritten every 5 seconds.
  set_age(r.dir / "host.alive", r.clock->wallNow(), 60s);
  r.queue->advance(5s);
  EXPECT_TRUE(mcp::mcpHostIsAlive(r.dir, *r.clock));
}

TEST(McpBridgeHost, RequestDuringABatchIsServedAfterIt) {
  HostRig r;
  r.hold = true;
  r.request(kIdA, "first");
  r.host->start();
  r.queue->runPending();
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_TRUE(r.host->busy());
  r.request(kIdB, "second");
  // This event arrives while the first script is unanswered. It must neither start a second script
  // nor be lost: once the first reply is given, pumping the queue serves the new request with no
  // further event.
  r.watcher->fire();
  r.queue->runPending();
  EXPECT_EQ(r.scripts.size(), 1u);  // one request at a time
  r.held[0]();
  r.queue->runPending();
  ASSERT_EQ(r.scripts.size(), 2u);
  EXPECT_EQ(r.scripts[1], "second");
  r.held[1]();
  EXPECT_EQ(r.answer(kIdB), "ran second");
}

TEST(McpBridgeHost, BadRequestFilesAreDroppedWithoutAnswer) {
  HostRig r;
  r.request(kIdA, "");
  // The second request is a symbolic link to a file outside the folder. Dropping it must remove
  // the link alone; the target's contents are checked below.
  write_bytes(r.tmp / "outside", "outside()");
  fs::create_symlink(r.tmp / "outside", r.dir / (std::string(kIdB) + ".req"));
  r.host->start();
  r.queue->runPending();
  EXPECT_TRUE(r.scripts.empty());
  EXPECT_FALSE(r.answered(kIdA));
  EXPECT_FALSE(r.answered(kIdB));
  EXPECT_FALSE(fs::exists(r.dir / (std::string(kIdA) + ".req")));
  EXPECT_FALSE(fs::is_symlink(r.dir / (std::string(kIdB) + ".req")));
  EXPECT_EQ(read_bytes(r.tmp / "outside"), "outside()");
  // Two files are dropped here, yet just one warning is expected.
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("dropped request"), std::string::npos);
}

// A marker line counts as a raster call only if its JSON parses and names a non-empty tool;
// otherwise the whole text runs as a script. Leading spaces and a missing space after the marker
// are accepted, and args that are not an object, such as [1], become {}.
TEST(McpBridgeHost, MarkerLinesGoToTheRasterTools) {
  struct Case {
    const char* text;
    const char* raster;  // none: run as a script
  } cases[] = {
      {R"(//!LV1 {"tool":"lv_fill","args":{}})", R"(lv_fill {})"},
      {"  //!LV1{\"tool\":\"lv_undo\",\"args\":{\"times\":2}}\n", R"(lv_undo {"times":2})"},
      {R"(//!LV1 {"tool":"lv_clear","args":[1]})", R"(lv_clear {})"},
      {"//!LV1 nonsense", nullptr},
      {R"(//!LV1 {"tool":"","args":{}})", nullptr},
      {R"(//!LV1 {"args":{}})", nullptr},
      {"app.activeDocument", nullptr},
  };
  for (const Case& c : cases) {
    HostRig r;
    std::string got;
    // Calls the host without start or the queue. The rig's ports answer at once, so got is filled
    // when this returns.
    r.host->handleRequest(c.text, [&](std::string s) { got = std::move(s); });
    if (c.raster) {
      ASSERT_EQ(r.raster.size(), 1u) << c.text;
      EXPECT_EQ(r.raster[0], c.raster);
      // The compared prefix is exactly 11 characters long, so the rest of the tool's reply is left
      // unchecked.
      EXPECT_EQ(got.substr(0, 11), R"({"ok":true,)");
    } else {
      EXPECT_TRUE(r.raster.empty()) << c.text;
      EXPECT_EQ(r.scripts, std::vector<std::string>{c.text});
    }
  }
  HostRig off;
  // With external control off, the marker call is answered with an error object and the raster
  // port is never reached.
  off.enabled = false;
  std::string got;
  off.host->handleRequest(R"(//!LV1 {"tool":"lv_fill","args":{}})", [&](std::string s) { got = std::move(s); });
  EXPECT_EQ(got, R"({"ok":false,"error":"external control is disabled in Settings ▸ MCP Server."})");
  EXPECT_TRUE(off.raster.empty());
}

// The 301 s and 299 s cases bracket the age limit for leftovers. The sweep also goes by name:
// old.txt is older than the limit but stays, because it is not a bridge file.
TEST(McpBridgeHost, StartSweepsStaleFiles) {
  HostRig r;
  const kb::WallTime now = r.clock->wallNow();
  struct Case {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  } cases[] = {
      {"old.res", 301s, false}, {"new.res", 299s, true}, {"old.req.tmp", 400s, false},
      {"old.txt", 400s, true},  {"CCCCCCCC-0000-4000-8000-000000000000.req", 500s, false},
  };
  for (const Case& c : cases) {
    write_bytes(r.dir / c.name, "x");
    set_age(r.dir / c.name, now, c.age);
  }
  r.host->start();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(r.dir / c.name), c.kept) << c.name;
  EXPECT_TRUE(r.scripts.empty());  // the stale request was swept, not run
}

TEST(McpBridgeHost, InotifyReportsFilesMovedIn) {
  TempDir tmp;
  std::mutex m;
  std::condition_variable cv;
  int events = 0;
  auto watch = mcp::makeInotifyFolderWatcher()->watch(tmp.path(), [&] {
    // The callback runs on the watcher's thread, so events is guarded by the mutex.
    std::lock_guard lock(m);
    ++events;
    cv.notify_all();
  });
  ASSERT_TRUE(watch);
  ASSERT_TRUE(mcp::mcpWriteFileAtomically("x", tmp / "a.req"));
  std::unique_lock lock(m);
  EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return events > 0; }));
  // The callback takes the same mutex. Releasing it before the watch is torn down keeps a late
  // event from blocking on a lock held by the thread that is stopping it.
  lock.unlock();
  watch->reset();  // stops the thread
  EXPECT_FALSE(mcp::makeInotifyFolderWatcher()->watch(tmp / "missing", [] {}));
}

}  // namespace
