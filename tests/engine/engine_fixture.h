/*
 * Gives engine tests a shared base. SetUp installs the static defaults and main queue and hands
 * the engine its manager; a test then calls boot with an SVG before it works on the document. The
 * helpers turn element ids into node keys, write the selection straight into the scene, and read
 * back the serialized document, the undo cursor and label, and the commit lines of the debug log.
 */
#pragma once
// A booted engine with temporary user defaults, a manual main queue and a
// document manager that records what the engine tells it.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/debug_log.h"
#include "engine/norv_skia_engine.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine::testing {

// A document manager that hears everything and does nothing; tests derive
// from it and override what they record.
struct QuietDocManager : NorvDocManagerProtocol {
  void refresh_workarea_scroll() override {}
  void set_canvas_size(double, double) override {}
  void undo_stack_changed(std::int64_t) override {}
  void update_selected_panel(const std::optional<SVGSelectedPanel>&) override {}
  void refreshPaintPanels(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void refresh_links_and_layers() override {}
  bool editor_is_ready() const override { return true; }
  void mark_document_edited() override {}
};

struct RecordingManager : QuietDocManager {
  void undo_stack_changed(std::int64_t c) override { cursors.push_back(c); }
  void refreshPaintPanels(const std::optional<std::string>& f, const std::optional<std::string>& s) override {
    // An absent paint is written as a dash, so a notice for a fill of #ff0000 alone is recorded as
    // "#ff0000/-".
    paintRefreshes.push_back(f.value_or("-") + "/" + s.value_or("-"));
  }
  std::vector<std::int64_t> cursors;
  std::vector<std::string> paintRefreshes;
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    // The debug lines are reached through free functions and outlive a test, so commitLines would
    // count an earlier test's commits without this.
    clearDebugLines();
    engine->gui_delegatex_store = manager;
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  void boot(const char* svg) { engine->bootMaster(svg); }
  vectormodel::NorvSkiaModel& model() { return *engine->native_model; }
  Keys keys(std::initializer_list<const char*> ids) {
    return model().masterNidsForElementIds(std::vector<std::string>(ids.begin(), ids.end()));
  }
  // An unknown id gives an empty string, because front() on an empty list would be undefined.
  std::string key(const char* id) {
    Keys k = keys({id});
    return k.empty() ? std::string() : k.front();
  }
  // Writes selection_ directly and so bypasses onApplySelectionNids; what that hook records comes
  // from the engine, not from a test's own setup.
  void select(std::initializer_list<const char*> ids) {
    model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids(keys(ids));
  }
  std::string svg() { return model().serializeMaster().value_or(""); }
  std::int64_t steps() { return model().undoCursor(); }
  std::string label() { return model().undoLabel(); }
  std::size_t commitLines() {
    std::size_t n = 0;
    for (const auto& l : recentDebugLines()) n += l.tag == "commit";
    return n;
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>();
};

}  // namespace engine::testing
