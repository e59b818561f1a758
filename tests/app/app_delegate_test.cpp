/*
 * Drives the application delegate through launch against a fake UI host that records what it was
 * asked to show, and a queue whose time moves only when a test advances it. The launch tests build
 * the delegate with an argument list and hooks, call awake and then did_finish_launching, and read
 * the outcome from the host's lists. Deferred work stays in the queue until runPending or advance,
 * so a test can check the state on both sides of a delay. The last test checks the command-line
 * parsing on its own, without a delegate.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/crash_capture.h"
#include "tests/app/fake_ui_host.h"
#include "tests/support/test_support.h"
#include "util/clock.h"
#include "util/manual_queue.h"
#include "util/paths.h"

namespace {

using namespace std::chrono_literals;
using tavelle::test::FakeUiHost;

// The member order matters: root redirects the application's paths into home, so home must exist
// first and be destroyed last.
struct LaunchFixture : ::testing::Test {
  tavelle::test::TempDir home;
  kb::ScopedPathsRoot root{home.path()};
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  FakeUiHost host;
  // Turns off capture_crashes and leaves the other hooks at their defaults, so a test sets only
  // the ones it watches.
  NorvLaunchHooks quiet() {
    NorvLaunchHooks h;
    h.capture_crashes = false;
    return h;
  }
};

// Five steps run inside did_finish_launching in a fixed order; the settings window is built later
// from the queue, so it is missing from the first comparison.
TEST_F(LaunchFixture, StepsRunInOrderAndTheStartWindowIsTheFirstWindow) {
  std::vector<std::string> steps;
  NorvLaunchHooks hooks = quiet();
  // The returned hook keeps name by value because it runs after step has returned; steps is held
  // by reference and must outlive the delegate's use of the hooks.
  auto step = [&](const char* name) { return [&steps, name] { steps.push_back(name); }; };
  hooks.reset_appearance = step("appearance");
  hooks.install_text_predictions = step("predictions");
  hooks.load_preferences = step("preferences");
  hooks.start_mcp_bridge_host = step("mcp");
  hooks.prebuild_settings_window = step("settings");
  hooks.install_main_menu = [&](const NorvMainMenu& m) {
    steps.push_back("menu");
    ASSERT_NE(m.find_action("checkForUpdates"), nullptr);
  };
  // The two hooks share this flag as the stored "already opened" mark. Launch sets it although no
  // file is opened through the host, since the start window is shown instead.
  bool sample = false;
  hooks.sample_document_opened = [&] { return sample; };
  hooks.mark_sample_document_opened = [&] { sample = true; };
  AppDelegate d(host, queue, {"tavelle"}, hooks);
  EXPECT_FALSE(d.should_open_untitled_file());
  d.awake();
  d.did_finish_launching();
  d.did_finish_launching();  // once per process
  EXPECT_EQ(steps, (std::vector<std::string>{"appearance", "menu", "predictions", "preferences", "mcp"}));
  EXPECT_EQ(host.start_window_presented, 1);
  EXPECT_TRUE(sample);
  EXPECT_TRUE(host.opened.empty());
  // 1499 ms and then 1 ms bracket the 1500 ms delay: nothing may run before it, and the step must
  // run exactly at it.
  queue->advance(1499ms);
  EXPECT_EQ(steps.size(), 5u);
  queue->advance(1ms);
  EXPECT_EQ(steps.back(), "settings");
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "data/Tavelle/NorvData/EditorPref"));
}

// Until launch has finished, open_urls only puts the files in the pending list, though it
// dismisses the start window at once. The queue then delivers them in the order they were asked
// for.
TEST_F(LaunchFixture, FilesOpenedWhileLaunchingOpenAfterItInOrder) {
  AppDelegate d(host, queue, {"tavelle"}, quiet());
  d.awake();
  d.open_urls({"/a/one.svg", "/a/two.svg"});
  EXPECT_EQ(host.dismiss_reasons, (std::vector<std::string>{"open 2 url(s)"}));
  EXPECT_EQ(d.pending_launch_open_urls().size(), 2u);
  d.did_finish_launching();
  EXPECT_TRUE(host.opened.empty()) << "queued files open after the sequence has returned";
  EXPECT_TRUE(d.boot_did_finish_launching());
  queue->runPending();
  EXPECT_EQ(host.opened, (std::vector<std::string>{"/a/one.svg", "/a/two.svg"}));
  // After launch there is no queueing: the file reaches the host before open_urls returns.
  d.open_urls({"/a/three.svg"});
  EXPECT_EQ(host.opened.back(), "/a/three.svg");
}

TEST_F(LaunchFixture, ApplicationActions) {
  AppDelegate d(host, queue, {"tavelle"}, quiet());
  d.awake();
  d.did_finish_launching();
  // The chain holds only the application's responder, so document actions such as saveDocument
  // find no handler and validate as disabled.
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{&d.responder()}; });
  EXPECT_TRUE(router.dispatch("checkForUpdates"));
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_NE(host.alerts[0].first.find("package manager"), std::string::npos);
  // One reply is prepared for two openDocument calls. The second gets none, opens nothing, and
  // still counts as dispatched.
  host.open_panel_replies.push_back({"/x/picked.svg"});
  EXPECT_TRUE(router.dispatch("openDocument"));
  EXPECT_EQ(host.opened, (std::vector<std::string>{"/x/picked.svg"}));
  EXPECT_TRUE(router.dispatch("openDocument"));  // cancelled panel
  EXPECT_EQ(host.opened.size(), 1u);
  EXPECT_TRUE(router.dispatch("newDocument"));
  EXPECT_TRUE(router.dispatch("terminate"));
  EXPECT_EQ(host.new_documents, 1);
  EXPECT_EQ(host.quits, 1);
  EXPECT_FALSE(router.validate("saveDocument").enabled) << "saving needs a document";
}

TEST_F(LaunchFixture, HandoffContinuesOnlyItsOwnActivityType) {
  AppDelegate d(host, queue, {"tavelle"}, quiet());
  d.awake();
  d.did_finish_launching();
  const std::string type(kNorvHandoffActivityType);
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4'/></svg>";
  const std::string file = (home / "plan.svg").string();
  tavelle::test::write_bytes(file, svg);
  EXPECT_TRUE(AppDelegate::will_continue_user_activity(type));
  EXPECT_FALSE(AppDelegate::will_continue_user_activity("com.example.other"));

  // A foreign activity type is turned down before anything changes, so the start window must not
  // have been dismissed.
  EXPECT_FALSE(d.continue_user_activity("com.example.other", norv_handoff_user_info("plan", file, svg, true)));
  EXPECT_TRUE(host.dismiss_reasons.empty()) << "the start window stays";

  struct Case {
    const char* what;
    kb::Json info;
    std::vector<std::string> contents, files;
  } cases[] = {
      {"edited live content", norv_handoff_user_info("plan", "file://" + file, svg, true), {svg}, {}},
      {"clean content with its file", norv_handoff_user_info("plan", "file://" + file, svg, false), {}, {file}},
      {"clean content, file gone", norv_handoff_user_info("plan", "/gone/plan.svg", svg, false), {svg}, {}},
      {"nothing to continue", norv_handoff_user_info("plan", "/gone/plan.svg", "", true), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One delegate and host serve all the cases, so the records are emptied before each.
    host.opened.clear();
    host.opened_contents.clear();
    host.dismiss_reasons.clear();
    EXPECT_TRUE(d.continue_user_activity(type, c.info));
    EXPECT_EQ(host.dismiss_reasons, std::vector<std::string>{"handoff continuation"});
    EXPECT_EQ(host.opened_contents, c.contents);
    EXPECT_EQ(host.opened, c.files);
  }
}

TEST_F(LaunchFixture, PreviousCrashIsShownThenDeletedAndAnEmptyOneStays) {
  auto path = NorvCrashCapture::pending_crash_path();
  ASSERT_TRUE(path);
  {
    // Writing an empty string still creates the file, which gives a pending crash report without
    // text.
    std::ofstream(*path) << "";
  }
  {
    // The inner scope ends the first delegate before the second launch. Both use the same host, so
    // the empty log list checked below also makes the later count of one meaningful.
    AppDelegate d(host, queue, {"tavelle"}, quiet());
    d.awake();
    d.did_finish_launching();
  }
  EXPECT_TRUE(host.error_logs.empty());
  EXPECT_TRUE(std::filesystem::exists(*path));

  {
    std::ofstream(*path) << "NATIVE SIGNAL 11\n\nsignal backtrace:\nframe\n";
  }
  std::vector<std::string> reported;
  NorvLaunchHooks hooks = quiet();
  hooks.report_native_crash = [&](const std::string& t) { reported.push_back(t); };
  AppDelegate d(host, queue, {"tavelle"}, hooks);
  d.awake();
  d.did_finish_launching();
  ASSERT_EQ(host.error_logs.size(), 1u);
  EXPECT_EQ(host.error_logs[0], "PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11\n\nsignal backtrace:\nframe\n");
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(*path));
}

// The hook returns false each time, which asks for another try. The first comes 3000 ms after
// launch, and 60 seconds leave room for more than the twenty allowed.
TEST_F(LaunchFixture, DiagnosticPhotoRunStopsAfterTwentyAttempts) {
  int runs = 0;
  NorvLaunchHooks hooks = quiet();
  hooks.run_debug_photo = [&](const NorvDebugPhotoRequest& r) {
    ++runs;
    EXPECT_EQ(r.photo_path, "/p.tif");
    EXPECT_EQ(r.zoom_steps, 3);
    return false;
  };
  AppDelegate d(host, queue, {"tavelle", "--debug-photo", "/p.tif", "--debug-zoom-steps", "+3"}, hooks);
  d.awake();
  d.did_finish_launching();
  queue->advance(2999ms);
  EXPECT_EQ(runs, 0);
  queue->advance(1ms);
  EXPECT_EQ(runs, 1);
  queue->advance(60s);
  EXPECT_EQ(runs, 20);
}

TEST(LaunchSwitches, DebugPhotoParsing) {
  // A switch with no value after it yields no request at all, whereas an unreadable zoom value
  // below only falls back to 0.
  EXPECT_FALSE(norv_debug_photo_request({"tavelle", "--debug-photo"}));
  auto r = norv_debug_photo_request({"tavelle", "--debug-photo", "p", "--debug-zoom-steps", "abc"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->zoom_steps, 0);
  EXPECT_FALSE(r->frame_png_path);
  // The whole text must be a number that fits: a sign is accepted, but a leading space, trailing
  // letters, a lone sign or an overflow gives 0.
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"+3", 3}, {"-2", -2}, {"", 0}, {"abc", 0}, {"3x", 0}, {"99999999999", 0}, {" 3", 0}, {"+", 0}};
  for (const Case& c : cases) EXPECT_EQ(norv_parse_zoom_steps(c.text), c.value) << c.text;
  // Switches match as whole arguments at any position, so a form with "=1" attached does not
  // count.
  EXPECT_TRUE(norv_has_switch({"/usr/bin/tavelle", "x.svg", "--mcp-stdio"}, "--mcp-stdio"));
  EXPECT_FALSE(norv_has_switch({"/usr/bin/tavelle", "--mcp-stdio=1"}, "--mcp-stdio"));
}

}  // namespace
