/*
 * Exercises the runner that executes a script from outside in the active document and reports back
 * one line of text. RunnerRig gives it a fake clock, a manual queue and a fake document whose
 * engine is a replaceable function, so a test decides when, how or whether a script answers.
 * Replies arrive through the queue, never inside run, so a test must pump the queue before looking
 * at them. The cases cover refusals, result formatting, showing hidden documents and the race
 * between result and time-out.
 */
#include "mcp/external_script_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "util/manual_queue.h"

using namespace std::chrono_literals;

namespace {

using mcp::NorvScriptRunResult;

// A document whose windows can be hidden and whose script engine each test may replace. runScript
// itself checks that the window was shown first.
struct FakeDoc : mcp::NorvExternalDocument {
  bool windows = true;
  int made = 0;
  std::vector<std::string> scripts;
  // Must be set before a script runs, since calling an empty std::function throws. RunnerRig
  // installs a default that succeeds with no output.
  std::function<void(const std::string&, std::function<void(NorvScriptRunResult)>)> engine;
  bool hasWindows() const override { return windows; }
  void makeWindowsAndShow() override {
    ++made;
    windows = true;
  }
  void runScript(const std::string& s, std::function<void(NorvScriptRunResult)> done) override {
    EXPECT_TRUE(windows) << "the script ran before its window was shown";
    scripts.push_back(s);
    engine(s, std::move(done));
  }
};

struct FakeDocs : mcp::NorvExternalDocumentsPort {
  // Null stands for no open document.
  std::shared_ptr<FakeDoc> doc;
  std::shared_ptr<mcp::NorvExternalDocument> activeDocument() override { return doc; }
};

struct RunnerRig {
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>();
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>(clock);
  std::shared_ptr<FakeDocs> docs = std::make_shared<FakeDocs>();
  bool enabled = true;
  std::vector<std::string> dismissed;
  std::vector<std::string> replies;
  // Declared after the members it is built from, because members are initialised in declaration
  // order. The lambdas read enabled and append to dismissed at call time.
  mcp::NorvExternalScriptRunner runner{{queue, clock, docs, [this] { return enabled; },
                                        [this](const std::string& r) { dismissed.push_back(r); }}};

  RunnerRig() {
    docs->doc = std::make_shared<FakeDoc>();
    answer(NorvScriptRunResult{true, "", std::nullopt, std::nullopt});
  }
  // Replaces the engine with one that calls back immediately, inside runScript. The result is
  // copied into it, so it may be used for more than one run.
  void answer(NorvScriptRunResult r) {
    docs->doc->engine = [r](const std::string&, std::function<void(NorvScriptRunResult)> done) { done(r); };
  }
  // Runs a script and lets the queue run what is due; the replies so far.
  void run(const std::string& script) {
    runner.run(script, [this](std::string reply) { replies.push_back(std::move(reply)); });
    // Guards callers against re-entrance: even a refusal has to come through the queue. The check
    // relies on replies being empty beforehand, so this helper suits one run per rig.
    EXPECT_TRUE(replies.empty()) << "the completion ran inside run";
    queue->runPending();
  }
};

// The first case is both disabled and blank and expects the disabled message, which fixes the
// order of those two checks. The dismissal is reported even when the script is refused.
TEST(McpScriptRunner, RefusalsComeFirstInOrder) {
  struct Case {
    bool enabled;
    const char* script;
    bool document;
    const char* reply;
  } cases[] = {
      {false, "  \n\n ", true, "ERROR: external control is disabled in Settings ▸ MCP Server."},
      {true, "  \n\t", true, "ERROR: empty script."},
      {true, "1", false, "ERROR: no active document."},
  };
  for (const Case& c : cases) {
    RunnerRig r;
    r.enabled = c.enabled;
    if (!c.document) r.docs->doc = nullptr;
    r.run(c.script);
    EXPECT_EQ(r.replies, std::vector<std::string>{c.reply}) << c.script;
    EXPECT_EQ(r.dismissed, std::vector<std::string>{"external script"});
  }
}

// On success a non-empty value wins, then the printed output, then "OK". On failure the error text
// comes first, with any output on the line after it.
TEST(McpScriptRunner, ResultBecomesOneText) {
  struct Case {
    NorvScriptRunResult result;
    const char* reply;
  } cases[] = {
      {{true, "printed\n", std::nullopt, std::string("value")}, "value"},
      {{true, "printed\n", std::nullopt, std::string("")}, "printed\n"},
      {{true, "", std::nullopt, std::nullopt}, "OK"},
      {{false, "", std::nullopt, std::nullopt}, "ERROR: unknown script error"},
      {{false, "out", std::string("boom"), std::nullopt}, "ERROR: boom\nout"},
      {{false, "", std::string("This document has no paths overlay for scripts to draw on."), std::nullopt},
       "ERROR: This document has no paths overlay for scripts to draw on."},
  };
  for (const Case& c : cases) {
    RunnerRig r;
    r.answer(c.result);
    r.run("\n  go()  \n");
    EXPECT_EQ(r.replies, std::vector<std::string>{c.reply});
    EXPECT_EQ(r.docs->doc->scripts, std::vector<std::string>{"\n  go()  \n"});  // exactly as handed in
  }
  RunnerRig thrown;
  // An exception from the engine has to end as an error reply instead of escaping through the
  // queue.
  thrown.docs->doc->engine = [](const std::string&, std::function<void(NorvScriptRunResult)>) {
    throw std::runtime_error("engine gone");
  };
  thrown.run("1");
  EXPECT_EQ(thrown.replies, std::vector<std::string>{"ERROR: engine gone"});
}

TEST(McpScriptRunner, HiddenDocumentIsShownFirst) {
  RunnerRig r;
  // makeWindowsAndShow must be called once and before the script; the document itself checks the
  // order.
  r.docs->doc->windows = false;
  r.run("1");
  EXPECT_EQ(r.docs->doc->made, 1);
  EXPECT_EQ(r.replies, std::vector<std::string>{"OK"});
}

TEST(McpScriptRunner, TimeOutAndResultRaceForOneReply) {
  const std::string timeout = "ERROR: script timed out after 30s.";
  // The engine never answers in time: the time-out does, and the late
  // result is dropped.
  RunnerRig slow;
  std::function<void(NorvScriptRunResult)> later;
  slow.docs->doc->engine = [&](const std::string&, std::function<void(NorvScriptRunResult)> done) {
    later = std::move(done);
  };
  slow.run("loop()");
  // The engine is given 30 s, and the runner's own time-out fires only later: nothing has come at
  // 31 s, and the reply is there at 32 s.
  slow.queue->advance(31s);
  EXPECT_TRUE(slow.replies.empty());  // the engine's own limit answers first
  slow.queue->advance(1s);
  EXPECT_EQ(slow.replies, std::vector<std::string>{timeout});
  // The late result uses a callback that is still valid, but one reply has already been sent, so
  // the count stays at one.
  later({true, "", std::nullopt, std::string("late")});
  slow.queue->runPending();
  EXPECT_EQ(slow.replies.size(), 1u);

  // The engine holds the thread until it stops the script at the limit.
  RunnerRig stopped;
  stopped.docs->doc->engine = [&](const std::string&, std::function<void(NorvScriptRunResult)> done) {
    // Moving the clock inside the engine imitates a script that blocked the thread for the full 30
    // s.
    stopped.clock->advance(30s);
    done({false, "", std::string("the script was stopped"), std::nullopt});
  };
  stopped.run("while(true){}");
  // The clock is now at 31 s, short of the 32 s time-out, so this reply comes from the engine's
  // result. Its own message is replaced by the time-out text because the limit had been used up.
  stopped.queue->advance(1s);
  EXPECT_EQ(stopped.replies, std::vector<std::string>{timeout});

  // The result first: the time-out later does nothing.
  RunnerRig quick;
  quick.run("1");
  // Goes past the 32 s mark, so a time-out still in force would have added a second reply. Nothing
  // may remain queued afterwards.
  quick.queue->advance(33s);
  EXPECT_EQ(quick.replies, std::vector<std::string>{"OK"});
  EXPECT_EQ(quick.queue->pendingCount(), 0u);
}

}  // namespace
