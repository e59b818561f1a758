#include "mcp/external_script_runner.h"

#include <exception>

#include "mcp/mcp_text.h"

namespace mcp {

namespace {

std::string reply_of(const NorvScriptRunResult& r) {
  if (r.ok) {
    if (r.value && !r.value->empty()) return *r.value;
    if (!r.output.empty()) return r.output;
    return "OK";
  }
  std::string s = "ERROR: " + r.error.value_or("unknown script error");
  if (!r.output.empty()) s += "\n" + r.output;
  return s;
}

}  // namespace

NorvExternalScriptRunner::NorvExternalScriptRunner(Ports ports) : ports_(std::move(ports)) {
  if (!ports_.queue) ports_.queue = kb::MainQueue::current();
  if (!ports_.clock) ports_.clock = kb::Clock::system();
}

void NorvExternalScriptRunner::run(const std::string& script, std::function<void(std::string)> completion) {
  auto queue = ports_.queue;
  // Posts held by the queue hold it only weakly, or a pending time-out would
  // keep the queue alive forever.
  std::weak_ptr<kb::MainQueue> weak_queue = queue;
  auto reply_later = [weak_queue](std::function<void(std::string)> done, std::string text) {
    if (auto q = weak_queue.lock())
      q->post([done = std::move(done), text = std::move(text)] {
        if (done) done(text);
      });
  };
  if (ports_.dismissSplash) ports_.dismissSplash("external script");
  if (ports_.externalControlEnabled && !ports_.externalControlEnabled())
    return reply_later(std::move(completion), "ERROR: external control is disabled in Settings ▸ MCP Server.");
  if (mcpTrim(script).empty()) return reply_later(std::move(completion), "ERROR: empty script.");
  std::shared_ptr<NorvExternalDocument> doc = ports_.documents ? ports_.documents->activeDocument() : nullptr;
  if (!doc) return reply_later(std::move(completion), "ERROR: no active document.");
  if (!doc->hasWindows()) doc->makeWindowsAndShow();

  // Whichever of the time-out and the run answers first wins; the other finds
  // the flag set and is dropped.
  auto replied = std::make_shared<bool>(false);
  auto deliver = [replied, reply_later, completion = std::move(completion)](std::string text) {
    if (*replied) return;
    *replied = true;
    reply_later(completion, std::move(text));
  };
  const std::string timeout_text =
      "ERROR: script timed out after " + std::to_string(kExternalScriptTimeoutSeconds) + "s.";
  const std::chrono::seconds limit(kExternalScriptTimeoutSeconds);
  queue->postDelayed(limit + kExternalScriptTimeoutGrace, [deliver, timeout_text] { deliver(timeout_text); });
  auto clock = ports_.clock;
  const kb::SteadyTime started = clock->now();
  queue->post([doc, script, deliver, timeout_text, clock, started, limit] {
    try {
      doc->runScript(script, [deliver, timeout_text, clock, started, limit](NorvScriptRunResult r) {
        // The engine runs on this thread and stops a script at the time
        // limit; the time-out post could not run meanwhile, so a run stopped
        // at the limit answers with the time-out itself.
        if (!r.ok && clock->now() - started >= limit) return deliver(timeout_text);
        deliver(reply_of(r));
      });
    } catch (const std::exception& e) {
      deliver(std::string("ERROR: ") + e.what());
    } catch (...) {
      deliver("ERROR: unknown script error");
    }
  });
}

}  // namespace mcp
