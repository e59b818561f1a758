#pragma once
// A WebPage for tests: records every script and answers it by the first rule
// whose prefix the script starts with (a value, an error, or never), on the
// main queue, so that answers arrive later as a real page's would.
#include <memory>
#include <string>
#include <vector>

#include "engine/webbridge/web_page.h"
#include "util/main_queue.h"

namespace engine {

class FakePage final : public WebPage {
 public:
  enum class Kind { value, error, never };
  struct Rule {
    std::string prefix;
    Kind kind = Kind::value;
    PageValue value;
    std::string error;
  };

  explicit FakePage(std::shared_ptr<kb::MainQueue> queue);

  // Later rules are tried first, so a test can override an earlier answer.
  void answer(std::string prefix, PageValue value);
  void fail(std::string prefix, std::string message);
  void never(std::string prefix);

  void evaluate(const std::string& script, PageDone done) override;
  void evaluateNoReply(const std::string& script) override;
  bool isLoading() const override { return loading; }
  void stopLoading() override;
  std::optional<std::string> url() const override { return address; }
  void loadFile(const std::string& fileUrl, const std::string& readAccessFolder) override;
  void reload() override;
  void detach() override;

  // What the bridge did.
  std::vector<std::string> scripts;         // every evaluated script, in order
  std::vector<std::string> noReplyScripts;  // the fire-and-forget ones
  std::vector<std::string> loads;           // "load <url> <folder>" / "reload"
  int stops = 0;
  bool detached = false;
  bool loading = false;
  std::optional<std::string> address;
  // Answers held by "never" rules (so that a test can see nothing leaked).
  std::size_t held = 0;

 private:
  const Rule* match(const std::string& script) const;
  std::shared_ptr<kb::MainQueue> queue_;
  std::vector<Rule> rules_;
};

}  // namespace engine
