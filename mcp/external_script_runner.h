#pragma once
// NorvExternalScriptRunner: the one gate through which outside callers (the
// MCP bridge, `tavelle --do-script`) run a script in the document the user is
// working on. It checks the external-control switch, picks the active
// document, makes sure it is on screen, runs the script on its engine and
// answers one text: the value, else the output, else "OK"; failures begin
// with "ERROR: ". The answer always comes later on the main queue, exactly
// once, within the time-out.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/clock.h"
#include "util/main_queue.h"

namespace mcp {

// What a document's engine made of one script run.
struct NorvScriptRunResult {
  bool ok = false;
  std::string output;
  std::optional<std::string> error;
  std::optional<std::string> value;
};

// One document as outside control sees it.
class NorvExternalDocument {
 public:
  virtual ~NorvExternalDocument() = default;
  virtual bool hasWindows() const = 0;
  virtual void makeWindowsAndShow() = 0;
  // Runs the script on the document's engine (may throw).
  virtual void runScript(const std::string& script, std::function<void(NorvScriptRunResult)> done) = 0;
};

class NorvExternalDocumentsPort {
 public:
  virtual ~NorvExternalDocumentsPort() = default;
  // The document outside control acts on: the most recently activated
  // document window's; none without documents.
  virtual std::shared_ptr<NorvExternalDocument> activeDocument() = 0;
};

inline constexpr int kExternalScriptTimeoutSeconds = 30;
// The engine stops an outside script at the limit itself; the runner's own
// time-out waits this much longer, so that the stopped run has ended (and
// the next request finds the engine free) before the reply goes out. It
// still answers for a script the engine cannot stop, such as one waiting
// in a dialog.
inline constexpr std::chrono::seconds kExternalScriptTimeoutGrace{2};

class NorvExternalScriptRunner {
 public:
  struct Ports {
    std::shared_ptr<kb::MainQueue> queue;
    std::shared_ptr<kb::Clock> clock;
    std::shared_ptr<NorvExternalDocumentsPort> documents;
    std::function<bool()> externalControlEnabled;
    std::function<void(const std::string& reason)> dismissSplash;
  };

  explicit NorvExternalScriptRunner(Ports ports);

  // Called on the main thread; completion runs once, later, on the main queue.
  void run(const std::string& script, std::function<void(std::string)> completion);

 private:
  Ports ports_;
};

}  // namespace mcp
