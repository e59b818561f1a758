/*
 * Exercises the sending side of the bridge and the file helpers under it: reading, atomic writing,
 * the private folder, the host lock and request ids. SendRig supplies an environment whose sleep
 * moves a fake clock and then runs a hook, and the hook plays the editor by writing answer files
 * or a heartbeat. A whole 90-second wait therefore passes without real delay. The helper tests
 * work directly on temporary folders with real links, pipes, modes and locks.
 */
#include "mcp/bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/mcp/file_times.h"
#include "tests/support/test_support.h"
#include "util/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using mcp_test::set_mtime;
using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

// A send against a folder of the test, on a fake clock that sleeping moves.
struct SendRig {
  TempDir tmp;
  fs::path dir = tmp / "bridge";
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>(std::chrono::system_clock::now());
  int launches = 0;
  // Runs after each simulated sleep, when the clock has already moved. It is the only point at
  // which a test can act while mcpBridgeSend is waiting.
  std::function<void()> on_sleep;
  // Initialised from clock, so it must stay declared after it.
  kb::SteadyTime start = clock->now();

  int lock = -1;  // the editor's lock, taken with the first heartbeat

  SendRig() { fs::create_directory(dir); }
  ~SendRig() {
    if (lock >= 0) close(lock);
  }
  mcp::NorvMCPBridgeEnvironment env() {
    mcp::NorvMCPBridgeEnvironment e;
    e.clock = clock;
    // The send loop sees time pass only through this call. Without the advance its deadlines would
    // never arrive.
    e.sleep = [this](std::chrono::nanoseconds d) {
      clock->advance(d);
      if (on_sleep) on_sleep();
    };
    e.launch = [this] { ++launches; };
    // A fixed id lets req() and res() name the files in advance.
    e.newId = [] { return std::string("11111111-2222-4333-8444-555555555555"); };
    e.folder = [this]() -> kb::Result<fs::path> { return dir; };
    return e;
  }
  // Makes the folder look served by an editor whose last beat was age ago. Being alive takes both
  // a held lock and a recent file, so the lock is taken on the first call and kept. The time is
  // set after the write, because writing would reset it to the real present.
  void heartbeat(std::chrono::seconds age) {
    if (lock < 0) lock = *mcp::mcpAcquireHostLock(dir);
    write_bytes(dir / "host.alive", "1");
    set_mtime(dir / "host.alive", clock->wallNow() - age);
  }
  double elapsed() const { return std::chrono::duration<double>(clock->now() - start).count(); }
  fs::path req() const { return dir / "11111111-2222-4333-8444-555555555555.req"; }
  fs::path res() const { return dir / "11111111-2222-4333-8444-555555555555.res"; }
};

// Flattens both outcomes into one string; the "error: " prefix keeps a failure from passing as an
// answer with the same text.
std::string message_of(const mcp::NorvMCPBridgeAnswer& a) {
  if (auto* e = std::get_if<mcp::NorvMCPBridgeError>(&a)) return "error: " + e->message();
  return std::get<std::string>(a);
}

TEST(McpBridge, FreshHeartbeatSendsAtOnceAStaleOneLaunches) {
  SendRig fresh;
  // 19 s here and 21 s below bracket the age at which a heartbeat stops counting as fresh.
  fresh.heartbeat(19s);
  fresh.on_sleep = [&] {
    if (fs::exists(fresh.req())) write_bytes(fresh.res(), "done");
  };
  EXPECT_EQ(message_of(mcp::mcpBridgeSend("1+1", fresh.env())), "done");
  EXPECT_EQ(fresh.launches, 0);
  EXPECT_EQ(read_bytes(fresh.req()), "1+1");  // the editor deletes it, not the server
  // The sender removes the answer once it has read it.
  EXPECT_FALSE(fs::exists(fresh.res()));

  SendRig stale;
  stale.heartbeat(21s);
  EXPECT_EQ(message_of(mcp::mcpBridgeSend("1", stale.env())),
            "error: Tavelle is not running. Open the app (with a document window) and try again — the MCP server "
            "drives the running editor.");
  EXPECT_EQ(stale.launches, 1);
  // The sender waits about 8 s for the launched editor before giving up. The tolerance leaves room
  // for the last sleep to overshoot.
  EXPECT_NEAR(stale.elapsed(), 8.0, 0.15);
  EXPECT_FALSE(fs::exists(stale.req()));  // nothing written

  // A launched editor whose heartbeat appears during the wait is used.
  SendRig launched;
  // The heartbeat appears just after 2 s, well inside the 8 s wait. The answer is written only
  // once the request exists, so the sender must have noticed the new editor first.
  launched.on_sleep = [&] {
    if (launched.elapsed() > 2 && !fs::exists(launched.dir / "host.alive")) launched.heartbeat(0s);
    if (fs::exists(launched.req())) write_bytes(launched.res(), "up");
  };
  EXPECT_EQ(message_of(mcp::mcpBridgeSend("1", launched.env())), "up");
}

TEST(McpBridge, KilledEditorIsNotAlive) {
  SendRig r;
  r.heartbeat(1s);
  EXPECT_TRUE(mcp::mcpHostIsAlive(r.dir, *r.clock));
  // The heartbeat file is still only 1 s old. Closing the descriptor frees the lock, and that
  // alone makes the host count as dead.
  close(r.lock);  // the process that held it is gone
  r.lock = -1;
  EXPECT_FALSE(mcp::mcpHostIsAlive(r.dir, *r.clock));
}

TEST(McpBridge, AnswerTimeOut) {
  // One answer comes a second before the 90 s limit and one half a second after it.
  for (double at : {89.0, 90.5}) {
    SendRig r;
    r.heartbeat(0s);
    r.on_sleep = [&] {
      if (r.elapsed() >= at && !fs::exists(r.res())) write_bytes(r.res(), "late");
    };
    const std::string got = message_of(mcp::mcpBridgeSend("x", r.env()));
    if (at < 90) {
      EXPECT_EQ(got, "late");
    } else {
      EXPECT_EQ(got, "error: the editor did not answer within 90s.");
      EXPECT_FALSE(fs::exists(r.req())) << "a late editor must not run it";
    }
  }
}

TEST(McpBridge, AnswersAreReadSafely) {
  SendRig r;
  r.heartbeat(0s);
  // Bytes that are not UTF-8 become U+FFFD instead of failing the reply.
  r.on_sleep = [&] {
    // The literal is split because "b" is a hex digit and would otherwise be taken into the \xFF
    // escape. The final \xC3 begins a two-byte sequence that never ends, so it too becomes one
    // U+FFFD.
    if (!fs::exists(r.res())) write_bytes(r.res(), "a\xFF" "b\xC3");
  };
  EXPECT_EQ(message_of(mcp::mcpBridgeSend("x", r.env())), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");

  // A link planted under the answer's name is never followed.
  SendRig l;
  l.heartbeat(0s);
  write_bytes(l.tmp / "secret", "secret");
  fs::create_symlink(l.tmp / "secret", l.res());
  // The link is treated as no answer at all, so the send runs into its time-out instead of
  // returning the linked text.
  EXPECT_EQ(message_of(mcp::mcpBridgeSend("x", l.env())), "error: the editor did not answer within 90s.");
}

TEST(McpBridge, ReadRefusesAnythingButOurPlainFiles) {
  TempDir tmp;
  write_bytes(tmp / "plain", "ok");
  write_bytes(tmp / "big", std::string(100, 'x'));
  write_bytes(tmp / "target", "t");
  fs::create_symlink(tmp / "target", tmp / "link");
  write_bytes(tmp / "twice", "t");
  // A second hard link raises the link count to two, and that is enough for "twice" to be refused
  // although it is a regular file.
  fs::create_hard_link(tmp / "twice", tmp / "twice2");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  fs::create_directory(tmp / "dir");
  EXPECT_EQ(*mcp::mcpReadBridgeFile(tmp / "plain"), "ok");
  EXPECT_EQ(mcp::mcpReadBridgeFile(tmp / "missing").error().code, ENOENT);
  for (const char* name : {"link", "twice", "fifo", "dir"}) EXPECT_FALSE(mcp::mcpReadBridgeFile(tmp / name)) << name;
  // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
  EXPECT_FALSE(mcp::mcpReadBridgeFile(tmp / "big", 99));
  EXPECT_TRUE(mcp::mcpReadBridgeFile(tmp / "big", 100));
}

TEST(McpBridge, AtomicWrite) {
  TempDir tmp;
  write_bytes(tmp / "t", "old");
  EXPECT_TRUE(mcp::mcpWriteFileAtomically("X", tmp / "t"));
  EXPECT_EQ(read_bytes(tmp / "t"), "X");
  EXPECT_FALSE(fs::exists(tmp / "t.tmp"));
  struct stat st;
  ASSERT_EQ(stat((tmp / "t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A stale temporary file, even a link to somewhere else, is replaced.
  write_bytes(tmp / "elsewhere", "keep");
  // If the writer opened the existing name and followed the link, "elsewhere" would be
  // overwritten.
  fs::create_symlink(tmp / "elsewhere", tmp / "t.tmp");
  EXPECT_TRUE(mcp::mcpWriteFileAtomically("Y", tmp / "t"));
  EXPECT_EQ(read_bytes(tmp / "t"), "Y");
  EXPECT_EQ(read_bytes(tmp / "elsewhere"), "keep");

  // A target that cannot be replaced stays as it is, with no temporary left.
  fs::create_directory(tmp / "d");
  // A directory with something in it can't be replaced by renaming a file over it, so the failure
  // comes after the temporary file was written and the clean-up can be checked.
  write_bytes(tmp / "d" / "inside", "i");
  EXPECT_FALSE(mcp::mcpWriteFileAtomically("Z", tmp / "d"));
  EXPECT_EQ(read_bytes(tmp / "d" / "inside"), "i");
  EXPECT_FALSE(fs::exists(tmp / "d.tmp"));
  EXPECT_FALSE(mcp::mcpWriteFileAtomically("Z", tmp / "no" / "such"));
}

TEST(McpBridge, FolderIsPrivate) {
  TempDir tmp;
  // Redirects the application's paths into the temporary folder while this object lives, so the
  // real bridge folder is not touched.
  kb::ScopedPathsRoot root(tmp.path());
  auto dir = mcp::mcpBridgeFolder();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(dir->filename(), "NorvMCPBridge");
  struct stat st;
  ASSERT_EQ(lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  chmod(dir->c_str(), 0777);
  ASSERT_TRUE(mcp::mcpBridgeFolder());
  ASSERT_EQ(lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // tightened

  // A link in its place is refused, and a send says why instead of writing.
  fs::remove_all(*dir);
  fs::create_directory(tmp / "other");
  fs::create_symlink(tmp / "other", *dir);
  EXPECT_FALSE(mcp::mcpBridgeFolder());
  auto env = mcp::NorvMCPBridgeEnvironment::system();
  // The system environment is used for its folder lookup; the launch is replaced so that the test
  // can't start the editor.
  env.launch = [] {};
  const std::string got = message_of(mcp::mcpBridgeSend("x", env));
  EXPECT_EQ(got.rfind("error: the MCP bridge folder cannot be used: ", 0), 0u) << got;
  EXPECT_TRUE(fs::is_empty(tmp / "other"));
}

TEST(McpBridge, HostLockIsExclusive) {
  TempDir tmp;
  EXPECT_FALSE(mcp::mcpHostLockHeld(tmp.path()));
  auto fd = mcp::mcpAcquireHostLock(tmp.path());
  ASSERT_TRUE(fd);
  EXPECT_TRUE(mcp::mcpHostLockHeld(tmp.path()));
  // The lock excludes even a second attempt from the same process, which is why one test program
  // can play both editors.
  EXPECT_FALSE(mcp::mcpAcquireHostLock(tmp.path()));
  // Closing the descriptor is the whole release; there is no separate unlock call.
  close(*fd);
  EXPECT_FALSE(mcp::mcpHostLockHeld(tmp.path()));
}

TEST(McpBridge, RequestIds) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string id = mcp::mcpNewRequestId();
    EXPECT_TRUE(mcp::mcpIsRequestName(id + ".req")) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  // The bad names are, in turn, too short, a temporary file, a path that climbs out of the folder,
  // an id with a non-hex "g", and an answer instead of a request.
  for (const char* bad : {"A.req", "11111111-2222-4333-8444-555555555555.req.tmp", "../11111111-2222-4333-8444-5555555.req",
                          "1111111g-2222-4333-8444-555555555555.req", "11111111-2222-4333-8444-555555555555.res"})
    EXPECT_FALSE(mcp::mcpIsRequestName(bad)) << bad;
}

}  // namespace
