#pragma once
// A document opened from a file and booted into a canvas on a manual queue
// and fake clock, for the document manager's tests.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/session_input.h"
#include "engine/error_report.h"
#include "engine/pasteboard.h"
#include "scene/core/scene.h"
#include "tests/docmanager/fake_dialog_host.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace docmanager {

// Text is measured with the tests' own fonts, never the machine's.
inline ::testing::Environment* const kFonts = tavelle::test::add_test_fonts_environment();

// A document opened from a file and booted into a 1000x800 canvas on a
// manual queue and fake clock.
class DocRig : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
    engine::clearRecordedErrorReports();
  }
  void TearDown() override {
    if (view) view->setPlatform(nullptr);
    kb::MainQueue::setCurrent(nullptr);
  }

  void open(const std::filesystem::path& file) {
    doc = DocumentCore::make(queue);
    ASSERT_TRUE(doc->readFromURL(file).ok());
    host = std::make_shared<PlainUiHost>();
    doc->doc_gui()->ui_host = host;
    doc->doc_gui()->dialog_host = dialogs;
    view = std::make_shared<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setPlatform(&window);
    view->setupRenderBackend();
    view->setSceneMode(true);
    doc->doc_gui()->defer_window_reveal();
    doc->doc_gui()->boot_native_document(view);
    queue->runPending();
  }
  NorvDocManager& m() { return *doc->doc_gui(); }
  // Makes the elements with these ids the selection of the master scene.
  void select_ids(std::initializer_list<const char*> ids) {
    svgscene::Scene* scene = e().native_model->masterSceneOpaquePtr();
    ASSERT_NE(scene, nullptr);
    scene->selection_.clear();
    for (const char* id : ids) {
      const svgscene::Node* n = scene->findById(id);
      ASSERT_NE(n, nullptr) << id;
      scene->selection_.push_back(n->nid);
    }
  }
  engine::NorvSkiaEngine& e() { return *m().current_skia_engine(); }
  // Replays one event and runs what is due.
  void play(const std::string& json) {
    SessionInput input(m(), *view, window);
    EXPECT_EQ(input.replay(nlohmann::ordered_json::parse(json)), "");
    queue->runPending();
  }
  // Saves and waits for the worker's answer.
  std::optional<std::string> save(const std::filesystem::path& to) {
    std::optional<std::optional<std::string>> result;
    doc->saveToURL(to, [&](std::optional<std::string> f) { result = f; });
    for (int i = 0; i < 5000 && !result; ++i)
      if (queue->runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::optional<std::string>("no answer");
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  SessionWindow window;
  std::shared_ptr<DocumentCore> doc;
  std::shared_ptr<PlainUiHost> host;
  std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
  std::shared_ptr<canvas::NorvSkiaView> view;
  tavelle::test::TempDir tmp;
};

}  // namespace docmanager
