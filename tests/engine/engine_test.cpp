/*
 * Checks the engine's commit bookkeeping, panel gestures, undo and redo, clipboard, recovery of a
 * lost master and failing saves. The fixture wires the engine to a recording manager, an in-memory
 * pasteboard and a queue that runs only on request. Edits pass through the engine into its native
 * model, and the results are read back from the undo cursor and labels, the manager's records and
 * the debug lines. Debug lines, error reports, defaults and the current queue are global, so they
 * are cleared or replaced before each test. Tests boot the document themselves, because some need
 * an engine without one.
 */
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "engine/debug_log.h"
#include "engine/error_report.h"
#include "engine/norv_skia_engine.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
    R"(<rect id="a" x="0" y="0" width="10" height="10"/><rect id="b" x="20" y="0" width="10" height="10"/>)"
    R"(</g></svg>)";

// Keeps what the engine reports so that tests can check both how often and with what value it was
// told. A missing paint is stored as "-", which keeps it apart from an empty string.
struct FakeManager : NorvDocManagerProtocol {
  void refresh_workarea_scroll() override {}
  void set_canvas_size(double, double) override {}
  void undo_stack_changed(std::int64_t c) override { cursors.push_back(c); }
  void update_selected_panel(const std::optional<SVGSelectedPanel>& p) override { panels.push_back(p); }
  void refreshPaintPanels(const std::optional<std::string>& f, const std::optional<std::string>& s) override {
    fills.push_back(f.value_or("-"));
    strokes.push_back(s.value_or("-"));
  }
  void refresh_links_and_layers() override {}
  bool editor_is_ready() const override { return true; }
  void mark_document_edited() override { ++dirtyMarks; }
  std::vector<std::int64_t> cursors;
  std::vector<std::optional<SVGSelectedPanel>> panels;
  std::vector<std::string> fills, strokes;
  int dirtyMarks = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    // Lines and reports left by earlier tests would otherwise be counted, and checks that a tag
    // has no lines yet would fail.
    clearDebugLines();
    clearRecordedErrorReports();
    engine->pasteboard = pasteboard;
    engine->gui_delegatex_store = manager;
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  void boot() { engine->bootMaster(kDoc); }
  // Selects the elements with these ids in the master scene.
  void select(std::initializer_list<const char*> ids) {
    // The scene is searched through the panel data: each node is queried alone and its JSON
    // compared with the wanted id. The closing quote is part of the search text, so "a" does not
    // match an id such as "ab". An id that is not found is left out without an error.
    Keys all = engine->native_model->masterSelectAllNids(std::nullopt);
    Keys keys;
    for (const char* id : ids)
      for (const std::string& k : all) {
        auto panel = engine->native_model->selectedPanelJSONForNids({k}, false);
        if (panel && panel->find(std::string("\"id\":\"") + id + "\"") != std::string::npos) keys.push_back(k);
      }
    engine->native_model->masterSceneOpaquePtr()->selection_ = engine->native_model->masterNodeIdsForNids(keys);
  }
  // Keeps the recorded order, so back() on the result is the latest message with that tag.
  std::vector<std::string> debug(const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& l : recentDebugLines())
      if (l.tag == tag) out.push_back(l.message);
    return out;
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<FakeManager> manager = std::make_shared<FakeManager>();
  std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
};

TEST_F(EngineTest, CommitLineNamesLabelCursorAndSelection) {
  boot();
  select({"a"});
  const Keys sel = engine->native_model->masterSelectionNids();
  ASSERT_EQ(sel.size(), 1u);
  // The move goes straight to the model, which leaves the reporting undone. The afterCommit call
  // below is then the one source of the log line, the cursor and the dirty mark being checked.
  ASSERT_FALSE(engine->native_model->masterMoveSelection(sel, 5, 0, false, std::string("Move")).empty());
  engine->afterCommit("commit");
  ASSERT_FALSE(debug("commit").empty());
  // The line holds the undo label, the cursor after the commit and the number of selected
  // elements.
  EXPECT_EQ(debug("commit").back(), "Move step=1 sel=1");
  EXPECT_EQ(manager->cursors, std::vector<std::int64_t>{1});
  EXPECT_EQ(manager->dirtyMarks, 1);
  ASSERT_FALSE(manager->panels.empty());
  ASSERT_TRUE(manager->panels.back());
  EXPECT_TRUE(manager->panels.back()->has_selection);
  EXPECT_EQ(debug("select").back(), "<rect> #a");
}

TEST_F(EngineTest, CommitWithoutMasterDoesNothingAndWithoutManagerStillLogs) {
  // boot() has not been called yet, so there is no master: nothing is logged and the manager is
  // not told.
  engine->commitAndSync("commit");
  EXPECT_TRUE(debug("commit").empty());
  EXPECT_TRUE(manager->cursors.empty());

  boot();
  engine->gui_delegatex_store.reset();
  engine->afterCommit("commit");
  // Nothing has been edited or selected, so the label falls back to "(unlabelled)" and both
  // numbers are 0.
  EXPECT_EQ(debug("commit").back(), "(unlabelled) step=0 sel=0");
}

TEST_F(EngineTest, PanelGestureBecomesOneUndoStep) {
  boot();
  select({"a"});
  engine->js_begin_undo_a("opacity");
  // The three values are held while the gesture is open, so the cursor stays at 0. Ending it
  // writes the last one, 55 percent, as 0.55.
  for (double v : {30.0, 40.0, 55.0}) engine->setPanelAttribute("opacity", true, v);
  EXPECT_EQ(engine->native_model->undoCursor(), 0);
  engine->js_end_undo_a();
  EXPECT_EQ(engine->native_model->undoCursor(), 1);
  auto text = engine->native_model->serializeMaster();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("opacity=\"0.55\""), std::string::npos) << *text;
  engine->js_end_undo_a();  // nothing pending: no second step
  EXPECT_EQ(engine->native_model->undoCursor(), 1);

  engine->js_begin_undo_a("opacity");
  engine->setPanelAttribute("opacity", true, 20);
  engine->js_begin_undo_a("opacity");  // restarts: the pending 20 is dropped
  engine->js_end_undo_a();
  EXPECT_EQ(engine->native_model->undoCursor(), 1);
}

TEST_F(EngineTest, DeleteUndoRedoAndLabels) {
  boot();
  engine->js_undo();  // empty history: nothing, no task
  EXPECT_EQ(queue->pendingCount(), 0u);
  EXPECT_TRUE(debug("undo").empty());

  select({"a", "b"});
  engine->js_delete_selected_a();
  std::string undo, redo;
  engine->js_get_undo_names_a([&](std::string u, std::string r) {
    undo = u;
    redo = r;
  });
  EXPECT_EQ(undo, "Delete Elements");
  EXPECT_EQ(redo, "");
  engine->js_undo();
  EXPECT_EQ(debug("undo").back(), "Delete Elements");
  // Counted after js_undo, so the one extra entry below can come only from the queued work. The
  // undo itself and its debug line have already happened by then.
  const std::size_t before = manager->cursors.size();
  queue->runPending();  // the after-commit work follows the command
  EXPECT_EQ(manager->cursors.size(), before + 1);
  EXPECT_EQ(manager->cursors.back(), 0);
  // Undoing moved the label across: it is now offered for redo, and nothing is left to undo.
  engine->js_get_undo_names_a([&](std::string u, std::string r) {
    undo = u;
    redo = r;
  });
  EXPECT_EQ(undo, "");
  EXPECT_EQ(redo, "Delete Elements");
}

TEST_F(EngineTest, CopyPasteAndDuplicateMove) {
  boot();
  engine->js_copy_a();  // empty selection: the pasteboard stays empty
  EXPECT_EQ(readSVGFromPasteboard(*pasteboard), std::nullopt);
  select({"a"});
  engine->js_copy_a();
  ASSERT_TRUE(readSVGFromPasteboard(*pasteboard));
  engine->js_gpu_paste_a(std::nullopt);
  EXPECT_EQ(engine->native_model->undoLabel(), "Paste elements");
  EXPECT_EQ(engine->native_model->masterSelectionNids().size(), 1u);

  bool made = false;
  engine->js_duplicate_move_a(10, 0, [&](bool m) { made = m; });
  EXPECT_TRUE(made);
  EXPECT_EQ(engine->native_model->undoLabel(), "Duplicate");
  ASSERT_TRUE(engine->last_transform);
  EXPECT_EQ(engine->last_transform->kind, "duplicate_move");

  // A clipboard whose SVG has no elements inserts nothing and records nothing.
  writeSVGToPasteboard(*pasteboard, "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
  // Read after the paste and the duplicate have made their own steps, so the comparison covers the
  // empty paste alone.
  const auto cursor = engine->native_model->undoCursor();
  engine->js_gpu_paste_a(std::nullopt);
  EXPECT_EQ(engine->native_model->undoCursor(), cursor);
}

TEST_F(EngineTest, LostMasterIsRebuiltFromTheLastKnownText) {
  int reloads = 0;
  // Supplies the text to rebuild from. The test never boots, so the engine has no master when the
  // query below arrives.
  engine->lastKnownDocumentSVG = [] { return std::optional<std::string>(kDoc); };
  engine->onMasterReloaded = [&] { ++reloads; };
  bool answer = true;
  // An ordinary query is enough to trigger the rebuild. Its answer does not matter here; the
  // checks look at the master and at the single reload notice.
  engine->js_can_outline_stroke_a([&](bool v) { answer = v; });
  EXPECT_TRUE(engine->native_model->hasMaster());
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(engine->native_model->masterSelectAllNids(std::nullopt).empty());
}

TEST_F(EngineTest, SaveNeverFallsBackToTheOpenedText) {
  // No master and no text to rebuild from.
  std::optional<std::string> value = std::string("x");
  std::optional<KBGenericError> error;
  engine->js_get_svg_string_block([&](std::optional<std::string> v, std::optional<KBGenericError> e) {
    value = v;
    error = e;
  });
  EXPECT_FALSE(value);
  ASSERT_TRUE(error);
  // The escaped bytes are the UTF-8 form of a long dash, so the whole message is compared byte for
  // byte.
  EXPECT_EQ(error->message(),
            "The document could not be serialized, so nothing was written \xE2\x80\x94 the file on disk is unchanged.");

  // Off the main thread there is no rebuild; the opened text is still not
  // written in place of the document.
  engine->lastKnownDocumentSVG = [] { return std::optional<std::string>(kDoc); };
  value.reset();
  error.reset();
  // The thread is joined before the results are read, so its writes are finished and visible to
  // the checks.
  std::thread([&] {
    engine->js_get_svg_string_block([&](std::optional<std::string> v, std::optional<KBGenericError> e) {
      value = v;
      error = e;
    });
  }).join();
  EXPECT_FALSE(value);
  EXPECT_TRUE(error);

  // On the main thread the master is rebuilt and serialised.
  engine->js_get_svg_string_block([&](std::optional<std::string> v, std::optional<KBGenericError> e) {
    value = v;
    error = e;
  });
  ASSERT_TRUE(value);
  EXPECT_FALSE(error);
  EXPECT_NE(value->find("<rect"), std::string::npos);
}

TEST_F(EngineTest, WebOnlyOperationsReportTheirDeadPathOnce) {
  engine->js_zoom_fit_a();
  engine->js_zoom_fit_a();
  auto reports = recordedErrorReports();
  // Two calls leave one report. Counting by category keeps any other kind of report out of the
  // result.
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const ErrorReport& r) { return r.category == "dead-path"; }),
            1);
}

}  // namespace
}  // namespace engine
