/*
 * Answers page scripts from rules set up beforehand and records what was asked. The rule is chosen
 * when evaluate runs, but its callback runs later from the main queue, so a test must let that
 * queue run first. Load requests are only logged and leave the loading flag alone.
 */
#include "engine/webbridge/fake_page.h"

namespace engine {

FakePage::FakePage(std::shared_ptr<kb::MainQueue> queue) : queue_(std::move(queue)) {}

void FakePage::answer(std::string prefix, PageValue value) {
  rules_.push_back({std::move(prefix), Kind::value, std::move(value), {}});
}

void FakePage::fail(std::string prefix, std::string message) {
  rules_.push_back({std::move(prefix), Kind::error, nullptr, std::move(message)});
}

void FakePage::never(std::string prefix) { rules_.push_back({std::move(prefix), Kind::never, nullptr, {}}); }

// An empty prefix matches every script. The pointer refers into rules_, so adding a rule may
// invalidate it.
const FakePage::Rule* FakePage::match(const std::string& script) const {
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
    if (script.compare(0, it->prefix.size(), it->prefix) == 0) return &*it;
  return nullptr;
}

void FakePage::evaluate(const std::string& script, PageDone done) {
  scripts.push_back(script);
  const Rule* r = match(script);
  if (r && r->kind == Kind::never) {
    // The callback is dropped here, not stored; only the count remains.
    ++held;
    return;
  }
  // A script no rule matches is still answered, with a default value and no error.
  PageValue value = r && r->kind == Kind::value ? r->value : PageValue();
  std::optional<kb::Error> error;
  if (r && r->kind == Kind::error) error = kb::make_error(r->error);
  queue_->post([done = std::move(done), value = std::move(value), error = std::move(error)]() mutable {
    done(std::move(value), std::move(error));
  });
}

void FakePage::evaluateNoReply(const std::string& script) {
  scripts.push_back(script);
  noReplyScripts.push_back(script);
}

void FakePage::stopLoading() {
  ++stops;
  loading = false;
}

void FakePage::loadFile(const std::string& fileUrl, const std::string& readAccessFolder) {
  loads.push_back("load " + fileUrl + " " + readAccessFolder);
}

void FakePage::reload() { loads.push_back("reload"); }

void FakePage::detach() { detached = true; }

}  // namespace engine
