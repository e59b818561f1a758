#pragma once
// The port through which the web editor bridge reaches the page it drives:
// script evaluation with an answer, loading, and detaching. No web engine
// ships on this platform; tests drive the bridge through FakePage, and a host
// that embeds one implements this port and forwards the page's navigation
// events, content-process death and script messages to the bridge.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace engine {

// A value the page answered: null stands for absent (the script gave
// nothing, undefined or null); otherwise a number, Boolean, text, or an
// array or object made of these.
using PageValue = nlohmann::json;

using PageDone = std::function<void(PageValue value, std::optional<kb::Error> error)>;

class WebPage {
 public:
  virtual ~WebPage() = default;
  // Evaluates the script; `done` is called once, later, on the main thread.
  virtual void evaluate(const std::string& script, PageDone done) = 0;
  // Evaluates the script and never reports back.
  virtual void evaluateNoReply(const std::string& script) = 0;
  virtual bool isLoading() const = 0;
  virtual void stopLoading() = 0;
  // The page's current address ("file:///..." for a local page), none when
  // nothing is loaded.
  virtual std::optional<std::string> url() const = 0;
  // Loads a local file granting read access to `readAccessFolder`.
  virtual void loadFile(const std::string& fileUrl, const std::string& readAccessFolder) = 0;
  virtual void reload() = 0;
  // Drops every script, message handler and delegate the bridge installed.
  virtual void detach() = 0;
};

}  // namespace engine
