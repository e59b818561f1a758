/*
 * Lets tests drive the editor bridge without a browser and read back what it did. The fixture
 * connects the bridge to the page, the delegate and the error recorder, and makes the manual queue
 * the current main queue for the length of each test. A test usually calls make_ready first, then
 * acts on the bridge, runs the queue, and compares the recorded events, errors, scripts and log
 * lines.
 */
#pragma once
// A bridge on a fake page and a manual main queue, with a delegate that
// records what the page's events asked of the document manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webbridge/fake_page.h"
#include "engine/webbridge/norv_editor_js.h"
#include "util/manual_queue.h"

namespace engine::test {

// Overrides that ask or report something append one text to events in call order, so a test can
// check the sequence as well as the content. Saved SVG and attachments are recorded by size, not
// by their data.
class RecordingDelegate final : public NorvEditorJSDelegate {
 public:
  void update_selected_panel(const std::optional<SVGSelectedPanel>&) override { events.push_back("selected_panel"); }
  void svg_string_saved(const std::string& svg) override { events.push_back("svg " + std::to_string(svg.size())); }
  void editor_did_load(std::function<void(kb::Status)> done) override {
    events.push_back("editor_did_load");
    // Completes at once, inside the call, and always with success.
    if (done) done(kb::ok_status());
  }
  void set_ruler_geom(const NorvRulerGeom&) override { events.push_back("ruler_geom"); }
  void open_shape_dialog(const std::string& kind, double x, double y) override {
    // std::to_string prints six decimals, so an x of 1.5 is recorded as 1.500000.
    events.push_back("shape_dialog " + kind + " " + std::to_string(x) + " " + std::to_string(y));
  }
  bool confirm_fetch_url(const std::string& url) override {
    events.push_back("ask " + url);
    return allow_fetch;
  }
  void add_attachment(const std::string& name, const std::string& data, const std::optional<std::string>&) override {
    events.push_back("attachment " + name + " " + std::to_string(data.size()));
  }
  std::optional<std::filesystem::path> downloads_folder() override { return downloads; }
  void x_round_selected_corners() override { events.push_back("round_corners"); }
  void showColorPicker(const std::string& colour, const std::string& title, const std::string& target,
                       std::function<void(std::optional<std::string>)> commit) override {
    events.push_back("picker " + colour + " " + title + " " + target);
    // The callback is kept, not called, so the test decides when the user picks a colour or
    // cancels.
    picker_commit = std::move(commit);
  }

  std::vector<std::string> events;
  bool allow_fetch = false;
  std::optional<std::filesystem::path> downloads;
  std::function<void(std::optional<std::string>)> picker_commit;
};

class RecordingErrors final : public VostErrorProtocol {
 public:
  void present_error(const std::exception* e) override { shown.push_back(e ? e->what() : "(none)"); }
  std::vector<std::string> shown;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be in place before the test body runs; TearDown clears it so that the next test does
    // not inherit this queue.
    kb::MainQueue::setCurrent(queue);
    bridge->wk_view = page;
    bridge->gui_delegatex = gui;
    bridge->error_delegatex = errors;
    bridge->log_sink = [this](const std::string& tag, const std::string& line) { lines.push_back(tag + " " + line); };
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  // The page acknowledges its load; the start-up calls are forgotten.
  void make_ready() {
    bridge->editor_loaded();
    // Runs the work queued by the load first, so that its scripts and log lines are there to be
    // cleared. The delegate's events are not cleared.
    queue->runPending();
    page->scripts.clear();
    lines.clear();
  }
  bool logged(const std::string& needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  // A completion that stores the result.
  template <class T>
  Answer<T> keep(std::optional<kb::Result<T>>& slot) {
    // The completion holds a reference to slot, so the slot must live until the answer arrives.
    return [&slot](kb::Result<T> r) { slot.emplace(std::move(r)); };
  }

  // First, so that it outlives the bridge, which logs as it goes.
  std::vector<std::string> lines;
  // Declared before the page and the bridge, because members are initialised in this order and
  // both take the queue.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<FakePage> page = std::make_shared<FakePage>(queue);
  std::shared_ptr<NorvEditorJS> bridge = std::make_shared<NorvEditorJS>(queue);
  std::shared_ptr<RecordingDelegate> gui = std::make_shared<RecordingDelegate>();
  std::shared_ptr<RecordingErrors> errors = std::make_shared<RecordingErrors>();
};

}  // namespace engine::test
