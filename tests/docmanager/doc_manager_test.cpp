/*
 * Runs document managers on a hand-driven queue and checks what an editing session leaves behind:
 * the edited mark, window and Edit menu titles, saved bytes, scroll state and the serialized
 * drawing. The DocRig cases share one pattern: open() boots a file into a 1000x800 canvas, play()
 * replays one JSON event and drains the queue, and m() and e() reach the manager and its engine.
 * Deferred work runs only when a test drains or advances the queue, so a check placed before that
 * call sees the old state. Several cases undo back to the starting serialization to show that an
 * action was exactly one step.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/session_input.h"
#include "tests/docmanager/doc_rig.h"
#include "engine/error_report.h"
#include "engine/pasteboard.h"
#include "gfx/codec.h"
#include "scene/core/number_text.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/base64.h"
#include "util/defaults.h"
#include "util/klogger.h"
#include "util/manual_queue.h"

namespace docmanager {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;



// The page in this drawing measures 612 x 792 units, and the zoom, scroll and placement tests
// below have numbers derived from that size. Replacing the drawing means recomputing them.
const fs::path kFixture = tavelle::test::data_path("docmanager/two-layers.svg");

TEST_F(DocRig, OpensFittedCleanAndWithoutDeadPaths) {
  open(kFixture);
  EXPECT_FALSE(doc->isDocumentEdited());
  // At 91 % the page is about 720 of the canvas's 800 pixels high but only about 557 of its 1000
  // wide, so the height decides the fit. The escaped bytes are a UTF-8 em dash.
  EXPECT_EQ(m().window_title(doc->displayName(), 0, true), "two-layers.svg @ 91% (RGB/Preview) \xE2\x80\x94 CPU");
  EXPECT_TRUE(m().editor_data_loaded);
  EXPECT_TRUE(host->revealed);
  // SetUp clears the recorded reports, so anything found here was raised by this open.
  for (const auto& r : engine::recordedErrorReports()) EXPECT_NE(r.category, "dead-path") << r.message;
  // Outline view of a CMYK document at 100 %.
  m().document_color_mode = NorvColorMode::cmyk;
  // window_title() works from the fields as they stand when it is called, so plain assignments are
  // enough and no queue turn is needed.
  m().is_wireframe = true;
  m().current_zoom = 100;
  EXPECT_EQ(m().window_title("name", 0, true), "name @ 100% (CMYK/Outline) \xE2\x80\x94 CPU");
}

TEST_F(DocRig, FirstEditAfterBootMarksEditedAndUndoRedoKeepLabels) {
  open(kFixture);
  play(R"({"wait":0})");
  play(R"({"command":"selectAll"})");
  // Selecting is not an edit; the mark may appear only with the Delete that follows.
  EXPECT_FALSE(doc->isDocumentEdited());
  play(R"({"key":"Delete"})");
  EXPECT_EQ(e().native_model->undoLabel(), "Delete Elements");
  EXPECT_TRUE(doc->isDocumentEdited());
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(e().native_model->redoLabel(), "Delete Elements");
  // Copy and paste: the pasted copy is the new selection.
  const engine::Keys original = e().native_model->masterSelectionNids();
  // Undoing the delete also brings back a selection, and the copy below depends on it. Exactly one
  // element is required so that the comparison with the pasted key means something.
  ASSERT_EQ(original.size(), 1u);
  play(R"({"key":"C","mods":["ctrl"]})");
  play(R"({"key":"V","mods":["ctrl"]})");
  const engine::Keys pasted = e().native_model->masterSelectionNids();
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_NE(pasted, original);
  EXPECT_EQ(e().native_model->undoLabel(), "Paste elements");
}

TEST_F(DocRig, BootWindowKeepsTheHighestLoadingCursorThenTheFirstEditMarks) {
  doc = DocumentCore::make(queue);
  // No view is booted here, so the ready flag is set by hand and the undo cursors are fed in
  // directly.
  m().editor_ready = true;
  // Cursors reported while loading only raise the baseline: 3 sets it, 5 raises it, and the later
  // 2 does not lower it.
  for (std::int64_t c : {3, 5, 2}) m().undo_stack_changed(c);
  EXPECT_EQ(m().boot_window_undo_baseline, 5);
  EXPECT_FALSE(doc->isDocumentEdited());
  m().start_boot_window_settle();
  queue->runPending();
  ASSERT_TRUE(m().boot_window_settling);
  // A cursor equal to the baseline still counts as loading. Only 6, which is above 5, ends the
  // window early and marks the document edited.
  m().undo_stack_changed(5);
  EXPECT_FALSE(m().boot_window_ended);
  EXPECT_FALSE(doc->isDocumentEdited());
  m().undo_stack_changed(6);
  EXPECT_TRUE(m().boot_window_ended);
  EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(DocRig, BootWindowEndsCleanAfterTwoQuietSeconds) {
  doc = DocumentCore::make(queue);
  m().editor_ready = true;
  doc->request_dirty();  // held back while the window is open, then honoured
  doc->mark_dirty();     // ignored while the window is open
  m().start_boot_window_settle();
  queue->runPending();
  // The two quiet seconds are checked to the millisecond: at 1999 ms the window is still open, and
  // one more ends it.
  queue->advance(1999ms);
  EXPECT_FALSE(m().boot_window_ended);
  queue->advance(1ms);
  EXPECT_TRUE(m().boot_window_ended);
  EXPECT_FALSE(doc->bootDirtyWindowOpen());
  EXPECT_TRUE(doc->isDocumentEdited());  // the remembered request

  // The same wait without a remembered request must end clean, which shows that the mark above
  // came from the request and not from the window closing.
  auto quiet = DocumentCore::make(queue);
  quiet->doc_gui()->start_boot_window_settle();
  queue->advance(2000ms);
  EXPECT_FALSE(quiet->isDocumentEdited());
  quiet->doc_gui()->undo_stack_changed(7);  // the window is over: nothing more
  EXPECT_FALSE(quiet->isDocumentEdited());
}

TEST_F(DocRig, BurstOfUndoChangesRetitlesOnce200msAfterTheLast) {
  open(kFixture);
  // Counted after open(), since booting may already have set the titles.
  const int before = host->retitles;
  for (int i = 0; i < 10; ++i) {
    m().undo_stack_changed(0);
    queue->advance(10ms);
  }
  // The calls fall at 0, 10 and so on up to 90 ms, and the loop leaves the clock at 100 ms. The
  // retitle is therefore due at 290 ms: this step stops at 289, and the next reaches 291.
  queue->advance(189ms);
  EXPECT_EQ(host->retitles, before);
  queue->advance(2ms);
  EXPECT_EQ(host->retitles, before + 1);
  // The cursor is 0, so there is no step to name and the title is the plain one.
  EXPECT_EQ(host->undoTitle, "Undo");
  queue->advance(1000ms);
  EXPECT_EQ(host->retitles, before + 1);
}

// Releasing a document's controller gives the Edit menu back its plain
// titles when no other document is active; one whose window (its host) has
// already gone, as at exit, touches nothing.
TEST_F(DocRig, ReleasingTheLastDocumentResetsTheEditTitlesOnlyWhileItsHostLives) {
  open(kFixture);
  NullPaletteRegistry registry;
  // The manager keeps a plain pointer to this local registry, which dies before the fixture's
  // document does. The last line of the test must therefore clear it.
  m().palettes = &registry;
  play(R"({"command":"selectAll"})");
  play(R"({"key":"Delete"})");
  // Longer than the 200 ms retitle delay, so the menu title has caught up with the delete.
  queue->advance(300ms);
  EXPECT_EQ(host->undoTitle, "Undo Delete Elements");

  NorvDocManager other(queue);
  registry.setActiveDoc(&other);
  m().release_controller();
  EXPECT_EQ(host->undoTitle, "Undo Delete Elements") << "another document is active";
  EXPECT_EQ(registry.activeDoc(), &other);

  registry.setActiveDoc(&m());
  // Releasing again is allowed, and this time the manager itself is the active document, so the
  // registry entry is cleared along with the titles.
  m().release_controller();
  EXPECT_EQ(registry.activeDoc(), nullptr);
  EXPECT_EQ(host->undoTitle, "Undo");
  EXPECT_EQ(host->redoTitle, "Redo");

  // The window drops its host before it closes the document; later
  // releases and undo changes reach no host (the sanitizers would see one).
  std::weak_ptr<PlainUiHost> gone = host;
  // The manager and the rig each hold a reference to the host. Both must go before the weak
  // pointer can expire.
  m().ui_host.reset();
  host.reset();
  EXPECT_TRUE(gone.expired());
  m().release_controller();
  m().undo_stack_changed(0);
  // Runs past the 200 ms delay so that a retitle armed by the undo change would fire now, with no
  // host to receive it.
  queue->advance(1s);
  m().palettes = nullptr;
}

TEST_F(DocRig, CapabilityRefreshRunsOncePerSelectionNotForever) {
  open(kFixture);
  play(R"({"command":"selectAll"})");
  queue->advance(100ms);
  EXPECT_EQ(m().capability_refreshes, 1);
  // The count must hold for twenty times the earlier wait; a refresh that armed itself again would
  // raise it.
  queue->advance(2000ms);
  EXPECT_EQ(m().capability_refreshes, 1);
  // A new undo cursor arms it again.
  play(R"({"key":"Right"})");
  queue->advance(100ms);
  EXPECT_EQ(m().capability_refreshes, 2);
  queue->advance(1000ms);
  EXPECT_EQ(m().capability_refreshes, 2);
}

TEST_F(DocRig, UnchangedSaveIsStableAndLatin1StaysLatin1) {
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
      "<g class=\"layer\"><title>Ebene</title><text x=\"10\" y=\"50\">Caf\xE9</text></g></svg>\n";
  tavelle::test::write_bytes(tmp / "in.svg", latin1);
  open(tmp / "in.svg");
  ASSERT_EQ(save(tmp / "a.svg"), std::nullopt);
  const std::string a = tavelle::test::read_bytes(tmp / "a.svg");
  // The accented letter must still be the single byte E9. Written as UTF-8 it would be the two
  // bytes C3 A9, and this search would fail.
  EXPECT_NE(a.find("Caf\xE9"), std::string::npos);
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(doc->displayName(), "a.svg");

  // open() replaces the view, and TearDown detaches only the current one, so the first view has to
  // be detached from the shared window here.
  view->setPlatform(nullptr);
  open(tmp / "a.svg");
  ASSERT_EQ(save(tmp / "b.svg"), std::nullopt);
  // The second save is compared with the first and not with the input. The first may lay the
  // markup out differently, but saving its result again must change nothing.
  EXPECT_EQ(tavelle::test::read_bytes(tmp / "b.svg"), a);
}

TEST_F(DocRig, FailedSavesWriteNothing) {
  // No text: the serialisation message, and no file.
  std::optional<std::string> failure;
  bool called = false;
  write_svg_file(queue, std::string(), std::nullopt, tmp / "none.svg", {},
                 [&](std::optional<std::string> f, const std::string*) {
                   called = true;
                   failure = f;
                 });
  // No queue turn runs in between, so the refusal has to be reported before write_svg_file()
  // returns.
  EXPECT_TRUE(called);
  EXPECT_EQ(failure,
            "The document could not be serialized, so nothing was written \xE2\x80\x94 the file on disk is unchanged.");
  EXPECT_FALSE(fs::exists(tmp / "none.svg"));

  open(kFixture);
  // A read-only file is not replaced.
  tavelle::test::write_bytes(tmp / "ro.svg", "old");
  ::chmod((tmp / "ro.svg").c_str(), 0444);
  // The folder is still writable, so the file could be replaced by a rename despite its mode. The
  // save has to respect the file's own permission.
  EXPECT_TRUE(save(tmp / "ro.svg").has_value());
  EXPECT_EQ(tavelle::test::read_bytes(tmp / "ro.svg"), "old");
  // Nor is anything written into a read-only folder.
  fs::create_directory(tmp / "locked");
  tavelle::test::write_bytes(tmp / "locked" / "x.svg", "kept");
  ::chmod((tmp / "locked").c_str(), 0555);
  if (::access((tmp / "locked").c_str(), W_OK) != 0) {  // root writes anywhere
    EXPECT_TRUE(save(tmp / "locked" / "x.svg").has_value());
    EXPECT_EQ(tavelle::test::read_bytes(tmp / "locked" / "x.svg"), "kept");
    // A count of one shows that the failed save left no temporary file beside the original.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "locked"), fs::directory_iterator()), 1);
  }
  ::chmod((tmp / "locked").c_str(), 0755);
  EXPECT_EQ(doc->displayName(), "two-layers.svg");  // a failed save keeps the file
}

TEST(SVGToolVMTest, PreviousToolIsTheLastOtherThanSelectionReplaced) {
  SVGToolVM vm;
  EXPECT_EQ(vm.svg_current_tool.get(), "select");
  EXPECT_EQ(vm.svg_prev_current_tool.get(), "rect");
  int published = 0;
  kb::Subscription watch = vm.svg_current_tool.subscribe([&](const std::string&) { ++published; });
  struct Step {
    const char* tool;
    const char* previous;
  };
  // The replaced tool becomes the previous one unless it was "select". Ellipse replaces select, so
  // rect stays; star replaces ellipse, so ellipse is recorded; line replaces select, so star
  // stays. Choosing line twice makes line its own predecessor.
  for (Step s : {Step{"ellipse", "rect"}, Step{"star", "ellipse"}, Step{"select", "star"}, Step{"line", "star"},
                 Step{"line", "line"}}) {
    vm.set_current_tool(s.tool);
    EXPECT_EQ(vm.svg_current_tool.get(), s.tool);
    EXPECT_EQ(vm.svg_prev_current_tool.get(), s.previous) << "after " << s.tool;
  }
  // The 1 is the current value, delivered on subscribing; the 5 are the steps of the loop.
  EXPECT_EQ(published, 1 + 5) << "every assignment publishes, also of the same tool";
}

TEST(SVGInfoPanelVMTest, LiveMetricsGoHalfASecondAfterTheLastRequestOrAtANewReport) {
  auto queue = std::make_shared<kb::ManualQueue>();
  SVGInfoPanelVM vm;
  vm.queue = queue;
  const NorvLiveGestureMetrics shown{1, 2, 3, 4, std::nullopt};

  vm.schedule_live_metrics_clear();
  EXPECT_EQ(vm.live_metrics_clear_token, 0) << "nothing shown: nothing scheduled";

  vm.live_metrics.set(shown);
  vm.schedule_live_metrics_clear();
  queue->advance(300ms);
  // A new request restarts the half second. This one comes at 300 ms, which moves the clear from
  // 500 to 800 ms; the checks look at 600 and at 800.
  vm.schedule_live_metrics_clear();
  queue->advance(300ms);
  EXPECT_TRUE(vm.live_metrics.get()) << "0.6 s after the first request, 0.3 s after the second";
  queue->advance(200ms);
  EXPECT_FALSE(vm.live_metrics.get());

  vm.live_metrics.set(shown);
  vm.schedule_live_metrics_clear();
  vm.set_svg_panel(engine::SVGSelectedPanel{});
  EXPECT_FALSE(vm.live_metrics.get()) << "a new report clears at once";
  // Shown again without scheduling a clear, so only the leftover one from before the report could
  // remove it.
  vm.live_metrics.set(shown);
  queue->advance(1s);
  EXPECT_TRUE(vm.live_metrics.get()) << "the clear scheduled before the report does nothing";

  std::vector<std::string> told;
  vm.onActivePaintChanged = [&](const std::string& raw) { told.push_back(raw); };
  // Fill is already the active paint, so this call must stay silent and only the switch to stroke
  // is told.
  vm.set_active_paint(SVGPanelEnumColorType::fill);
  vm.set_active_paint(SVGPanelEnumColorType::stroke);
  EXPECT_EQ(told, std::vector<std::string>{"stroke"}) << "only a change reaches the engine";
  // The names are matched with their case, so a capital letter gives no value.
  EXPECT_FALSE(svg_panel_color_type("Fill"));
  EXPECT_EQ(svg_panel_color_type("stroke"), SVGPanelEnumColorType::stroke);
}

TEST_F(DocRig, ZoomScrollStateAndPanningClampIntoTheWorkArea) {
  open(kFixture);
  std::vector<std::optional<NorvWorkareaScroll>> seen;
  kb::Subscription watch = m().svg_bottom_panel_sui_vm.svg_workarea_scroll.subscribe(
      [&](const std::optional<NorvWorkareaScroll>& s) { seen.push_back(s); });
  m().set_zoom(400);
  EXPECT_NEAR(view->zoomPercent(), 91, 1) << "applied on a later turn";
  queue->runPending();
  EXPECT_NEAR(view->zoomPercent(), 400, 1e-6);
  EXPECT_FLOAT_EQ(m().svg_bottom_panel_sui_vm.svg_zoom.get(), 400);
  EXPECT_FLOAT_EQ(m().current_zoom, 400);

  auto s = m().workarea_scroll();
  ASSERT_TRUE(s);
  // At 400 % the 612 x 792 page is 2448 x 3168 pixels, while the view stays at 1000 x 800.
  EXPECT_DOUBLE_EQ(s->content_w, 612 * 4);
  EXPECT_DOUBLE_EQ(s->content_h, 792 * 4);
  EXPECT_DOUBLE_EQ(s->view_w, 1000);
  EXPECT_DOUBLE_EQ(s->view_h, 800);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), s) << "published after the camera changed";

  struct Case {
    double x, y, expect_x, expect_y;
  };
  // The scroll range runs from 0 to content minus view: 2448 - 1000 = 1448 across and 3168 - 800 =
  // 2368 down. The second and third cases overshoot both ends on each axis.
  for (Case c : {Case{100, 200, 100, 200}, Case{-50, 1e9, 0, 792 * 4 - 800}, Case{1e9, -1, 612 * 4 - 1000, 0}}) {
    // Read afresh in each round, because the previous case has moved the camera. The scroll then
    // takes effect without a queue turn.
    const NorvWorkareaScroll from = *m().workarea_scroll();
    m().scroll_workarea_to(from, c.x, c.y);
    auto after = m().workarea_scroll();
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->scroll_x, c.expect_x, 1e-6) << c.x;
    EXPECT_NEAR(after->scroll_y, c.expect_y, 1e-6) << c.y;
  }

  // At a zoom where the page fits, there is nothing to scroll on either axis.
  m().set_zoom(50);
  queue->runPending();
  s = m().workarea_scroll();
  ASSERT_TRUE(s);
  // At 50 % the page is only 306 x 396 pixels, so the content size is raised to the view size and
  // the scroll range becomes zero instead of negative.
  EXPECT_DOUBLE_EQ(s->content_w, 1000);
  EXPECT_DOUBLE_EQ(s->content_h, 800);
}

TEST_F(DocRig, GuidesFromTheRulersAndTheZeroPointAreUndoableEdits) {
  open(kFixture);
  const std::int64_t before = m().svg_bottom_panel_sui_vm.svg_undo_stack.get();
  m().create_guide("h", 120.5);
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before) << "made on a later turn";
  queue->runPending();
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before + 1);
  std::string svg;
  // The callback has to answer before the call returns, since the string is used on the next line
  // and the queue is not run.
  e().js_get_svg_string_block([&](std::optional<std::string> v, std::optional<KBGenericError>) { svg = v.value_or(""); });
  EXPECT_NE(svg.find("data-norv-guide=\"h\""), std::string::npos) << svg;
  m().create_guide("x", 5);
  queue->runPending();
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before + 1) << "an unknown kind makes nothing";

  std::vector<std::pair<double, double>> origins;
  kb::Subscription watch = m().rulers.origin.subscribe([&](const std::pair<double, double>& o) { origins.push_back(o); });
  m().set_ruler_origin(10, 20);
  queue->runPending();
  EXPECT_EQ(origins.back(), (std::pair<double, double>{10, 20}));
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before + 2);
  // Setting the zero point is an undoable edit, so repeating the same value must not add an empty
  // step to the stack.
  m().set_ruler_origin(10, 20);
  queue->runPending();
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before + 2) << "the same zero point commits nothing";
}

// A click with a shape tool asks for the size dialog; its OK makes the shape
// at the clicked point in one step that undoes to the original bytes. A
// drag makes the shape from the box.
TEST_F(DocRig, ShapeToolClickOpensTheSizeDialogAndDragsCreate) {
  open(kFixture);
  const std::string before = *e().native_model->serializeMaster();
  play(R"({"key":"r"})");
  EXPECT_EQ(view->activeTool(), "rect");
  play(R"({"mouse":"down","x":300,"y":300})");
  play(R"({"mouse":"up","x":300,"y":300})");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Rectangle");
  EXPECT_EQ(dialogs->last_form().view, "NorvShapeDialogView");
  dialogs->last_form().edit("w", 40);
  dialogs->last_form().edit("h", 30);
  dialogs->last_form().press("ok");
  // OK closes the dialog at once, but the shape is made on a later turn, hence the drain that
  // follows.
  EXPECT_EQ(m().aux_dialog, nullptr);
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Create rect");
  const svgscene::Point at = view->contentPointFromViewPoint({300, 300});
  // The new shape receives the first generated id, which is why it can be looked up by a fixed
  // name.
  const svgscene::Node* made = view->boundScene()->findById("svg_1");
  ASSERT_NE(made, nullptr);
  // The left edge lies on the clicked point itself: the typed width extends from the click and is
  // not centred on it.
  EXPECT_NEAR(svgscene::leading_decimal(svgscene::get_attr(*made, "x").str(), 0), at.x, 1e-6);
  EXPECT_NEAR(svgscene::leading_decimal(svgscene::get_attr(*made, "width").str(), 0), 40, 1e-9);
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);

  play(R"({"key":"s"})");
  play(R"({"mouse":"down","x":400,"y":300})");
  play(R"({"mouse":"up","x":400,"y":300})");
  EXPECT_EQ(dialogs->last_title(), "Star");
  // Only the radius is typed; the other star values stay as the dialog offered them.
  dialogs->last_form().edit("r", 40);
  dialogs->last_form().press("ok");
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Create star");
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);

  play(R"({"key":"n"})");
  {
    SessionInput input(m(), *view, window);  // one input: the button stays down through the drag
    for (const char* ev : {R"({"mouse":"down","x":300,"y":300})", R"({"mouse":"drag","x":340,"y":330})",
                           R"({"mouse":"up","x":340,"y":330})"})
      EXPECT_EQ(input.replay(nlohmann::ordered_json::parse(ev)), "");
    queue->runPending();
  }
  EXPECT_EQ(e().native_model->undoLabel(), "Create ellipse");
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
}

// Dropped SVG files are imported in one step; an unreadable one shows the
// error and changes nothing.
TEST_F(DocRig, DroppedSvgFileIsImportedAndABadOneRefused) {
  open(kFixture);
  const std::string before = *e().native_model->serializeMaster();
  // The upper-case ending is deliberate: a file name's case must not keep a drawing from being
  // recognised.
  const fs::path good = tmp / "drop.SVG", bad = tmp / "bad.svg";
  {
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the drop reads them.
    std::ofstream(good) << R"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="dropped" r="5"/></svg>)";
    std::ofstream(bad) << "not a drawing";
  }
  m().handle_dropped_files({kb_file_url_string(bad)}, 10, 10);
  queue->runPending();
  EXPECT_EQ(host->lastError, "Could not read this SVG file.");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
  m().handle_dropped_files({kb_file_url_string(good)}, 10, 10);
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Import SVG");
  EXPECT_NE(e().native_model->serializeMaster()->find("<circle"), std::string::npos);
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
}

// The text of attribute `name` in the first `tag` start tag of `markup`
// from `from` on; "<none>" when absent.
std::string drop_attr(const std::string& markup, const std::string& name, std::size_t from) {
  // The element is taken to end at the next "/>", so it has to be self-closing. A match beyond
  // that point belongs to a later element and counts as absent.
  const std::size_t end = markup.find("/>", from);
  // The leading space keeps a short name from matching the tail of a longer one: "x" must not be
  // found inside "rx".
  const std::string key = " " + name + "=\"";
  const std::size_t at = markup.find(key, from);
  if (at == std::string::npos || at > end) return "<none>";
  const std::size_t v = at + key.size();
  // The value is returned as written, with its entities still escaped.
  return markup.substr(v, markup.find('"', v) - v);
}

// Dropped image files are placed as linked images: the first centred on the
// drop point, each next file 12 units further right and down, each one step
// "Place Image"; a file that does not decode places nothing; SVG files are
// imported in between.
TEST_F(DocRig, DroppedImagesArePlacedAtTheDropPoint) {
  open(kFixture);
  const std::string before = *e().native_model->serializeMaster();
  std::vector<std::uint8_t> rgba(10 * 5 * 4, 0x80);
  // The last argument is the row length in bytes: 10 pixels of 4 channels make 40.
  const std::string png = *gfx::EncodePngRGBA(10, 5, rgba.data(), 40);
  const fs::path a = tmp / "a.png", b = tmp / "b.tiff", bad = tmp / "bad.jpg", svg = tmp / "in.svg";
  {
    std::ofstream(a, std::ios::binary) << png;
    std::ofstream(b, std::ios::binary) << png;  // not a PNG name: re-encoded
    std::ofstream(bad, std::ios::binary) << "no image here";
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="dropped" r="5"/></svg>)";
  }
  const svgscene::Point p = view->contentPointFromViewPoint({200, 150});
  // The image files take steps 0, 1 and 2 in this order. The SVG between them uses no step,
  // otherwise the last image would be 36 units away instead of 24.
  m().handle_dropped_files({kb_file_url_string(a), kb_file_url_string(svg), kb_file_url_string(bad),
                            kb_file_url_string(b)},
                           200, 150);
  queue->runPending();
  const std::string out = *e().native_model->serializeMaster();
  const std::size_t first = out.find("<image"), second = out.find("<image", first + 1);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(out.find("<image", second + 1), std::string::npos) << "the undecodable file placed something";
  EXPECT_NE(out.find("<circle"), std::string::npos);
  // 10 x 5 pixels stating no resolution: 10 x 5 points, centred on the drop.
  EXPECT_EQ(drop_attr(out, "width", first), "10");
  EXPECT_EQ(drop_attr(out, "height", first), "5");
  // Centring subtracts half the size from the drop point: 5 of the 10 units across, 2.5 of the 5
  // down.
  EXPECT_NEAR(std::stod(drop_attr(out, "x", first)), p.x - 5, 1e-9);
  EXPECT_NEAR(std::stod(drop_attr(out, "y", first)), p.y - 2.5, 1e-9);
  // The undecodable file took its turn: the next image is two steps on.
  EXPECT_NEAR(std::stod(drop_attr(out, "x", second)), p.x + 24 - 5, 1e-9);
  EXPECT_EQ(drop_attr(out, "se:link-name", first), "a.png");
  EXPECT_EQ(drop_attr(out, "se:link-href", first), a.string());
  EXPECT_EQ(drop_attr(out, "preserveAspectRatio", first), "none");
  // A file that really is a PNG is embedded byte for byte, not encoded again.
  EXPECT_EQ(drop_attr(out, "xlink:href", first), "data:image/png;base64," + kb::base64_encode(png));
  EXPECT_EQ(drop_attr(out, "se:orig-href", first), drop_attr(out, "xlink:href", first));
  // Only the prefix is compared, because re-encoding may give different bytes than the file holds.
  EXPECT_EQ(drop_attr(out, "xlink:href", second).rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(e().native_model->undoLabel(), "Place Image");
  // Three undos cover the first image, the imported SVG and the last image; the undecodable file
  // left no step.
  for (int i = 0; i < 3; ++i) play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
}

// The engine's wrapper: sizes not above 0 become 100, the page centre, and
// the escaped texts.
TEST_F(DocRig, PlacedImageWrapper) {
  open(kFixture);
  // Both sizes fall back to 100, and the point 50, 60 is the centre, so the corner lies at 50 - 50
  // = 0 and 60 - 50 = 10.
  e().js_place_image_a("data:x?a=1&b=\"2\">", 0, -5, std::string("/p/q&r.png"), std::string(), std::nullopt, true,
                       50, 60, false);
  std::string out = *e().native_model->serializeMaster();
  std::size_t at = out.find("<image");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(drop_attr(out, "x", at), "0");
  EXPECT_EQ(drop_attr(out, "y", at), "10");
  EXPECT_EQ(drop_attr(out, "width", at), "100");
  EXPECT_EQ(drop_attr(out, "height", at), "100");
  // The ampersand and quotes are escaped, since they would break the attribute, while the closing
  // angle bracket is legal there and stays.
  EXPECT_EQ(drop_attr(out, "xlink:href", at), "data:x?a=1&amp;b=&quot;2&quot;>");
  EXPECT_EQ(drop_attr(out, "se:link-href", at), "/p/q&amp;r.png");
  EXPECT_EQ(drop_attr(out, "se:link-name", at), "<none>");
  EXPECT_EQ(drop_attr(out, "se:preview-scaled", at), "1");
  e().js_place_image_a("data:y", 200, 100, std::nullopt, std::nullopt, std::nullopt, false, 0, 0, true);
  out = *e().native_model->serializeMaster();
  // Searching on from the first image relies on the new one being written after it.
  at = out.find("<image", at + 1);
  ASSERT_NE(at, std::string::npos);
  // The point passed was 0, 0, yet the image is centred on the page: (612 - 200) / 2 = 206 and
  // (792 - 100) / 2 = 346.
  EXPECT_EQ(drop_attr(out, "x", at), "206");  // a 612 x 792 page
  EXPECT_EQ(drop_attr(out, "y", at), "346");
}

}  // namespace
}  // namespace docmanager
