// The bridge's evaluation paths and page lifecycle: parking, replay, the
// ready watchdog, reloads, content-process death and teardown.
#include <algorithm>
#include <cctype>

#include "engine/error_report.h"
#include "engine/webbridge/norv_editor_js.h"
#include "util/klogger.h"
#include "util/norv_log_file.h"

namespace engine {

namespace {
constexpr int kNoWebviewCode = 4;
}

// The error parked or unanswerable calls end with. Code and message are a pair that isNoWebview
// matches, so changing one here means changing it there too.
kb::Error noWebviewError() { return kb::make_error("no_webview", kNoWebviewCode); }
// Both parts must match, so an unrelated error that happens to carry code 4 is not taken for a
// missing page.
bool isNoWebview(const kb::Error& e) { return e.code == kNoWebviewCode && e.message == "no_webview"; }

// A null queue falls back to the current main queue, so later posts need no null check.
NorvEditorJS::NorvEditorJS(std::shared_ptr<kb::MainQueue> queue)
    : queue_(queue ? std::move(queue) : kb::MainQueue::current()) {}

NorvEditorJS::~NorvEditorJS() {
  // With the page still alive, teardown already fails the parked calls; the loop below covers the
  // case where the page went first.
  if (auto view = wk_view.lock()) teardown_web_view(view);
  // No caller may wait forever on a bridge that is gone.
  std::deque<PendingEval> left = std::move(pending_main_evals);
  pending_main_evals.clear();
  for (PendingEval& p : left)
    if (p.done) p.done(nullptr, noWebviewError());
}

void NorvEditorJS::log(const std::string& tag, const std::string& line) {
  if (log_sink)
    log_sink(tag, line);
  else
    NorvLogFile::shared().log(tag, line);
}

// Makes a script fit for one log line: newlines become spaces and anything beyond 200 bytes is cut
// and marked with an ellipsis.
std::string NorvEditorJS::snippet(const std::string& script) {
  std::string s = script;
  std::replace(s.begin(), s.end(), '\n', ' ');
  if (s.size() > 200) {
    // Cut on a character boundary.
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut) + "\u2026";
  }
  return s;
}

// Reduces a call to its function name for reports: "  main.setText('a')" is trimmed, cut at the
// first parenthesis and stripped of the prefix, leaving "setText".
std::string NorvEditorJS::short_name(const std::string& script) {
  std::size_t b = 0, e = script.size();
  while (b < e && std::isspace(static_cast<unsigned char>(script[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(script[e - 1]))) --e;
  std::string s = script.substr(b, e - b);
  if (auto p = s.find('('); p != std::string::npos) s.resize(p);
  if (s.rfind("main.", 0) == 0) s.erase(0, 5);
  if (s.size() > 80) s.resize(80);
  return s;
}

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------

void NorvEditorJS::run_editor_jsx(const std::string& script, std::function<void(kb::Result<PageValue>)> done) {
  std::shared_ptr<WebPage> view = wk_view.lock();
  if (!view) {
    ALog().xwarning("run_editor_js missing wk");
    reportDeadPath(short_name(script));
    // A missing page counts as success with an empty value here, unlike wk_run_editor_jsb, which
    // answers with the no_webview error.
    if (done) done(PageValue());
    return;
  }
  // Folds the page's value and error pair into one Result; the error wins when both are set.
  auto finish = [done = std::move(done)](PageValue value, std::optional<kb::Error> error) {
    if (!done) return;
    if (error)
      done(std::move(*error));
    else
      done(std::move(value));
  };
  // Only scripts that mention "main." depend on the bridge, so others go straight to the page even
  // before it is ready.
  if (!bridge_ready_ && script.find("main.") != std::string::npos) {
    wk_run_editor_jsb(script, std::move(finish));
    return;
  }
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  // The callback is held strongly but the bridge only weakly: the caller still gets its answer
  // after the bridge is gone, and just the log line is lost.
  view->evaluate(script, [weak, script, finish = std::move(finish)](PageValue value, std::optional<kb::Error> error) {
    if (error)
      if (auto self = weak.lock())
        self->log("BRIDGE", "eval error: " + error->message + " | js: " + snippet(script));
    finish(std::move(value), std::move(error));
  });
}

void NorvEditorJS::wk_run_editor_jsb(const std::string& script, PageDone done) {
  // Parking takes over the callback, so nothing after a true result may touch it.
  if (park_main_eval(script, done)) return;
  // A call that can no longer be answered fails at once.
  if (!done) return;
  std::shared_ptr<WebPage> view = wk_view.lock();
  // True when parking was refused because the bridge gave up, was torn down or lost its page.
  const bool unanswerable = !bridge_ready_ && script.find("main.") != std::string::npos;
  if (!view || unanswerable) {
    if (!view) ALog().xwarning("wk_run_editor_jsb");
    log("BRIDGE", "eval error: no_webview | js: " + snippet(script));
    done(nullptr, noWebviewError());
    return;
  }
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  view->evaluate(script, [weak, script, done = std::move(done)](PageValue value, std::optional<kb::Error> error) {
    if (error)
      if (auto self = weak.lock())
        self->log("BRIDGE", "eval error: " + error->message + " | js: " + snippet(script));
    done(std::move(value), std::move(error));
  });
}

// Queues a "main." script until editor_loaded replays it. The callback is moved from only when
// this returns true; on false it is intact and the caller must still answer it.
bool NorvEditorJS::park_main_eval(const std::string& script, PageDone& done) {
  if (bridge_ready_ || script.find("main.") == std::string::npos) return false;
  // Given up, torn down or without a page: nothing would ever replay it.
  if (gave_up || deallocated_jsc || wk_view.expired()) return false;
  while (pending_main_evals.size() >= kPendingCapacity) {
    // The entry leaves the queue before its callback runs, so a callback that parks another script
    // finds a consistent queue, and the loop checks the size again afterwards.
    PendingEval oldest = std::move(pending_main_evals.front());
    pending_main_evals.pop_front();
    // Appended piecewise: GCC 12 warns falsely on the chained operator+.
    std::string line = "pending queue full (";
    line += std::to_string(kPendingCapacity);
    line += ") \u2192 dropping the oldest parked eval: ";
    line += snippet(oldest.script);
    log("BRIDGE", line);
    if (oldest.done) oldest.done(nullptr, noWebviewError());
  }
  pending_main_evals.push_back({script, std::move(done)});
  return true;
}

void NorvEditorJS::replay_parked_evals() {
  // Callbacks may park new scripts, so the loop works on a local deque. A moved-from deque has
  // unspecified contents, hence the explicit clear.
  std::deque<PendingEval> taken = std::move(pending_main_evals);
  pending_main_evals.clear();
  if (taken.empty()) return;
  std::shared_ptr<WebPage> view = wk_view.lock();
  if (!view || deallocated_jsc) {
    for (PendingEval& p : taken)
      if (p.done) p.done(nullptr, noWebviewError());
    return;
  }
  log("BRIDGE", "bridge ready \u2192 replaying " + std::to_string(taken.size()) + " parked eval(s)");
  for (PendingEval& p : taken) {
    PageDone d = std::move(p.done);
    // Scripts are handed over in the order they were parked, each without waiting for the previous
    // answer.
    view->evaluate(p.script, [d = std::move(d)](PageValue value, std::optional<kb::Error> error) {
      if (d) d(std::move(value), std::move(error));
    });
  }
}

void NorvEditorJS::fail_parked_evals() {
  std::deque<PendingEval> taken = std::move(pending_main_evals);
  pending_main_evals.clear();
  if (taken.empty()) return;
  log("BRIDGE", "bridge gave up \u2192 failing " + std::to_string(taken.size()) + " parked eval(s)");
  for (PendingEval& p : taken)
    if (p.done) p.done(nullptr, noWebviewError());
}

// ---------------------------------------------------------------------------
// Load acknowledgement and watchdog
// ---------------------------------------------------------------------------

void NorvEditorJS::editor_loaded() {
  // Both the page's acknowledgement and the watchdog probe can lead here; the flag lets just the
  // first one through per load.
  if (doc_ready_handled) return;
  doc_ready_handled = true;
  gave_up = false;
  reload_retry_count = 0;
  if (ready_watchdog) ready_watchdog->cancel();
  ready_watchdog.reset();
  // Must be set before the replay, or a "main." script issued by a callback would be parked again
  // with nothing left to release it.
  bridge_ready_ = true;
  replay_parked_evals();
  auto self = shared_from_this();
  queue_->post([self] {
    // The status of this step is ignored, so the delegate hears of the load even if it failed.
    // Errors from the delegate itself go to show_error.
    self->js_set_paint_memory_a([self](kb::Status) {
      auto gui = self->gui_delegatex.lock();
      if (!gui) return;
      self->run_reporting_errors([gui](std::function<void(kb::Status)> d) { gui->editor_did_load(std::move(d)); });
    });
  });
}

// Restarts the timer rather than adding a second one, and does nothing once the load was
// acknowledged.
void NorvEditorJS::arm_ready_watchdog() {
  if (ready_watchdog) ready_watchdog->cancel();
  ready_watchdog.reset();
  if (doc_ready_handled) return;
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  ready_watchdog = queue_->postDelayed(kWatchdogDelay, [weak] {
    if (auto self = weak.lock()) self->ready_watchdog_fired();
  });
}

void NorvEditorJS::ready_watchdog_fired() {
  ready_watchdog.reset();
  if (doc_ready_handled) return;
  std::shared_ptr<WebPage> view = wk_view.lock();
  if (!view || deallocated_jsc) return;
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  // Asks the page itself whether the bridge is up, since the acknowledgement may have been lost
  // while the page is fine.
  view->evaluate(kReadyProbe, [weak](PageValue value, std::optional<kb::Error> error) {
    auto self = weak.lock();
    // The answer arrives later, so the acknowledgement may have come in meanwhile; without this
    // check a working page would be reloaded.
    if (!self || self->doc_ready_handled) return;
    if (!error && value.is_number() && static_cast<long long>(value.get<double>()) == 1) {
      self->log("OPEN", "ready-watchdog: bridge alive but doc_ready lost \u2192 flushing editor_loaded");
      self->editor_loaded();
      return;
    }
    // Counts of 0 and 1 each allow a reload, and at 2 the bridge gives up. navigation_failed
    // spends the same counter, so both kinds of failure share one budget.
    if (self->reload_retry_count > 1) {
      self->log("OPEN", "ready-watchdog: bridge still not ready after " + std::to_string(kReloadBudget) +
                            " reloads \u2192 giving up");
      // Set before failing the queue, so a callback that retries its script is refused by
      // park_main_eval instead of waiting forever.
      self->gave_up = true;
      self->fail_parked_evals();
      return;
    }
    ++self->reload_retry_count;
    self->log("OPEN", "ready-watchdog: bridge not ready (attempt " + std::to_string(self->reload_retry_count) + "/" +
                          std::to_string(kReloadBudget) + ") \u2192 reloading editor");
    self->reload_editor();
  });
}

void NorvEditorJS::reload_editor() {
  std::shared_ptr<WebPage> view = wk_view.lock();
  if (!view) return;
  const std::optional<std::string> url = view->url();
  if (url && url->rfind("file://", 0) == 0) {
    const std::size_t slash = url->find_last_of('/');
    view->loadFile(*url, slash == std::string::npos ? *url : url->substr(0, slash));
  } else {
    view->reload();
  }
}

void NorvEditorJS::navigation_failed(const kb::Error& error) {
  // Failures after the load was acknowledged are ignored, as the editor is already running.
  if (wk_view.expired() || deallocated_jsc || doc_ready_handled) return;
  if (reload_retry_count > 1) {
    log("OPEN", "ready-watchdog: navigation failed and out of reload budget: " + error.message);
    // Nothing will load now: parked and later calls fail instead of waiting.
    gave_up = true;
    fail_parked_evals();
    return;
  }
  ++reload_retry_count;
  log("OPEN", "ready-watchdog: navigation failed (attempt " + std::to_string(reload_retry_count) + "/" +
                  std::to_string(kReloadBudget) + ") \u2192 reloading editor: " + error.message);
  reload_editor();
}

// Closes the ready gate for the new document. Parked scripts stay queued for it, and the retry
// count is kept, so a reload does not renew its own budget; only editor_loaded resets it.
void NorvEditorJS::provisional_navigation_started() {
  doc_ready_handled = false;
  bridge_ready_ = false;
  // A fresh load may still answer (within the remaining reload budget).
  if (reload_retry_count <= 1) gave_up = false;
  if (ready_watchdog) ready_watchdog->cancel();
  ready_watchdog.reset();
}

void NorvEditorJS::web_content_process_terminated() {
  log("OPEN", "web content process terminated \u2192 resetting ready-gate and reloading editor");
  // Has to be cleared before navigation_failed below, which returns early while it is set and
  // would then never reload.
  doc_ready_handled = false;
  bridge_ready_ = false;
  fail_parked_evals();
  if (ready_watchdog) ready_watchdog->cancel();
  ready_watchdog.reset();
  navigation_failed(kb::make_error("web content process terminated", -1));
}

void NorvEditorJS::teardown_web_view(const std::shared_ptr<WebPage>& view) {
  // Raised first so that callbacks failed on the next line cannot park new scripts; the watchdog
  // and navigation_failed also stop on it.
  deallocated_jsc = true;
  fail_parked_evals();
  if (ready_watchdog) ready_watchdog->cancel();
  ready_watchdog.reset();
  if (!view) return;
  if (view->isLoading()) view->stopLoading();
  view->detach();
}

// Never parks: before the bridge is ready the script is dropped, whatever it contains. True means
// it was handed to the page, not that it succeeded.
bool NorvEditorJS::evaluateImmediate(const std::string& script) {
  std::shared_ptr<WebPage> view = wk_view.lock();
  if (!view) return false;
  if (!bridge_ready_) {
    log("BRIDGE", "bridge not ready \u2192 dropping immediate (menu-tracking) eval: " + script);
    return false;
  }
  view->evaluateNoReply(script);
  return true;
}

void NorvEditorJS::show_error(const kb::Error& error) {
  auto d = error_delegatex.lock();
  if (!d) return;
  // The exception lives on this stack frame, so the delegate's pointer is valid only during the
  // call.
  const std::runtime_error e(error.message);
  d->present_error(&e);
}

void NorvEditorJS::run_reporting_errors(std::function<void(std::function<void(kb::Status)>)> op) {
  auto self = shared_from_this();
  // The strong reference keeps the bridge alive until the operation releases its callback; success
  // is silent.
  op([self](kb::Status s) {
    if (!s.ok()) self->show_error(s.error());
  });
}

// Runs the operation in a later turn of the queue, never inside the caller, with failures shown
// through run_reporting_errors.
void NorvEditorJS::task(std::function<void(NorvEditorJS&, Answer<void>)> op) {
  auto self = shared_from_this();
  queue_->post([self, op = std::move(op)] {
    self->run_reporting_errors([self, op](std::function<void(kb::Status)> d) { op(*self, std::move(d)); });
  });
}

}  // namespace engine
