// Parking, replay, the ready watchdog, reloads, process death, teardown and
// the immediate path.
#include <gtest/gtest.h>

#include "engine/error_report.h"
#include "tests/engine/webbridge/bridge_fixture.h"

namespace engine::test {

using Lifecycle = BridgeTest;

// Covers the normal life of an early call: it is held back while the page is not ready, goes out
// once when doc_ready arrives, and its answer then comes back through the queue.
TEST_F(Lifecycle, ParkedCallIsReplayedOnceOnDocReady) {
  page->answer("main.js_paste_target", "text");
  std::optional<kb::Result<std::string>> got;
  bridge->js_paste_target_a(keep(got));
  // Draining the queue before doc_ready shows that the call is parked rather than just waiting its
  // turn: there is neither a script nor an answer yet.
  queue->runPending();
  EXPECT_FALSE(got);
  EXPECT_TRUE(page->scripts.empty());
  bridge->dispatch_page_message("msg", {{"doc_ready", true}, {"selected_panel", nlohmann::json::object()}});
  queue->runPending();
  ASSERT_TRUE(got && got->ok());
  EXPECT_EQ(got->value(), "text");
  EXPECT_TRUE(logged("BRIDGE bridge ready \u2192 replaying 1 parked eval(s)"));
  // doc_ready won: no selection panel was published.
  EXPECT_EQ(std::count(gui->events.begin(), gui->events.end(), "selected_panel"), 0);
  EXPECT_EQ(std::count(gui->events.begin(), gui->events.end(), "editor_did_load"), 1);
  // A second doc_ready changes nothing.
  lines.clear();
  bridge->dispatch_page_message("msg", {{"doc_ready", 1}});
  queue->runPending();
  // This relies on the log having been emptied just above, since the first replay's line also
  // contains "replaying".
  EXPECT_FALSE(logged("replaying"));
  // The window's events were not cleared, so the 1 is still the first doc_ready's load; a repeated
  // announcement must not report a second one.
  EXPECT_EQ(std::count(gui->events.begin(), gui->events.end(), "editor_did_load"), 1);
}

// The queue of parked calls holds 256. Call number 257 (i = 256) pushes out call 0, which must be
// completed with the no-webview error rather than silently dropped, while call 1 goes on waiting.
TEST_F(Lifecycle, The257thParkedCallFailsTheOldest) {
  // Sized in full up front because keep fills these slots later; growing the vector would move
  // them away from the callbacks.
  std::vector<std::optional<kb::Result<void>>> results(257);
  for (int i = 0; i < 257; ++i) bridge->js_layer_select_a("L" + std::to_string(i), keep(results[i]));
  ASSERT_TRUE(results[0]);
  EXPECT_FALSE(results[0]->ok());
  EXPECT_TRUE(isNoWebview(results[0]->error()));
  EXPECT_FALSE(results[1]);
  EXPECT_EQ(bridge->pending_main_evals.size(), 256u);
  EXPECT_TRUE(logged("pending queue full (256)"));
  // Destroying a bridge completes its parked calls, and the fixture's bridge outlives this local
  // vector, so leaving them here would write into freed slots.
  bridge->pending_main_evals.clear();  // their slots end with this test
}

// Only scripts that need the page's main object have to wait for doc_ready. These two do not, and
// they reach the page inside the call itself, without the queue being run.
TEST_F(Lifecycle, ScriptWithoutMainRunsAtOnceBeforeReady) {
  bridge->js_set_diagnostics_enabled_a(true, {});
  bridge->js_move_selection_a(1, 2, {});
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_EQ(page->scripts[0], "try{window.norv_diag_enabled=true}catch(_){}");
  EXPECT_EQ(page->scripts[1], "editor.moveSelected(1.0, 2.0)");
}

// Covers a page that loaded but whose doc_ready message did not arrive. The watchdog asks the page
// whether main exists, and the answer 1 counts as ready.
TEST_F(Lifecycle, ProbeAnsweringOneMakesTheBridgeReady) {
  page->answer("(typeof window.main", 1);
  bridge->arm_ready_watchdog();
  // Moving the queue's clock by the watchdog's delay makes the probe due without real waiting; the
  // run that follows lets its answer arrive.
  queue->advance(NorvEditorJS::kWatchdogDelay);
  queue->runPending();
  EXPECT_TRUE(bridge->bridge_ready());
  EXPECT_TRUE(logged("doc_ready lost"));
}

// The reload budget is two. Rounds one and two each find the page not ready and reload it; round
// three has no reload left, so the bridge gives up and fails what is parked. Hence three rounds
// but two loads.
TEST_F(Lifecycle, ProbeZeroThreeTimesReloadsTwiceThenGivesUpAndFailsParkedCalls) {
  page->answer("(typeof window.main", 0);
  page->address = "file:///app/pallum/index.html";
  std::optional<kb::Result<void>> parked;
  bridge->js_layer_create_a("L", keep(parked));
  for (int i = 0; i < 3; ++i) {
    bridge->arm_ready_watchdog();
    queue->advance(NorvEditorJS::kWatchdogDelay);
    queue->runPending();
  }
  EXPECT_TRUE(logged("ready-watchdog: bridge not ready (attempt 1/2) \u2192 reloading editor"));
  EXPECT_TRUE(logged("ready-watchdog: bridge not ready (attempt 2/2) \u2192 reloading editor"));
  EXPECT_TRUE(logged("bridge still not ready after 2 reloads \u2192 giving up"));
  ASSERT_EQ(page->loads.size(), 2u);
  // With a file address set, the reload loads that file again and names its folder as the second
  // argument; the process-death test sets no address and sees a plain "reload".
  EXPECT_EQ(page->loads[0], "load file:///app/pallum/index.html file:///app/pallum");
  ASSERT_TRUE(parked);
  EXPECT_TRUE(isNoWebview(parked->error()));
  // After giving up a new call fails at once instead of waiting forever.
  std::optional<kb::Result<void>> later;
  bridge->js_layer_create_a("M", keep(later));
  ASSERT_TRUE(later);
  EXPECT_TRUE(isNoWebview(later->error()));
  // The late call must not be parked either, as nothing would come to replay it.
  EXPECT_TRUE(bridge->pending_main_evals.empty());
}

// A dead page process takes the same route as a failed navigation, as the log line shows: it uses
// one of the two reload attempts. The parked call fails within the notification, without the queue
// being run.
TEST_F(Lifecycle, ProcessDeathFailsParkedCallsAndReloads) {
  std::optional<kb::Result<void>> parked;
  bridge->js_layer_create_a("L", keep(parked));
  bridge->web_content_process_terminated();
  ASSERT_TRUE(parked);
  EXPECT_TRUE(isNoWebview(parked->error()));
  EXPECT_EQ(page->loads, std::vector<std::string>{"reload"});
  EXPECT_TRUE(logged("navigation failed (attempt 1/2) \u2192 reloading editor: web content process terminated"));
}

TEST_F(Lifecycle, NavigationFailureOutOfBudgetFailsParkedAndLaterCalls) {
  std::optional<kb::Result<void>> parked, later;
  bridge->js_layer_create_a("L", keep(parked));
  // Two failures use up the reloads and the third goes over the budget, which is what fails the
  // parked call and closes the bridge to later ones.
  for (int i = 0; i < 3; ++i) bridge->navigation_failed(kb::make_error("offline"));
  EXPECT_TRUE(logged("out of reload budget: offline"));
  ASSERT_TRUE(parked);
  EXPECT_TRUE(isNoWebview(parked->error()));
  bridge->js_layer_create_a("M", keep(later));
  ASSERT_TRUE(later);
  EXPECT_TRUE(isNoWebview(later->error()));
}

// Once the page has reported ready, a navigation error must neither reload it, which would throw
// away a working editor, nor take the ready state back.
TEST_F(Lifecycle, NavigationFailureAfterAcknowledgedLoadChangesNothing) {
  make_ready();
  bridge->navigation_failed(kb::make_error("x"));
  EXPECT_TRUE(page->loads.empty());
  EXPECT_TRUE(bridge->bridge_ready());
}

TEST_F(Lifecycle, TeardownFailsParkedCallsAndLaterOnes) {
  std::optional<kb::Result<void>> parked, later;
  bridge->js_layer_create_a("L", keep(parked));
  // Marks a load as under way so that teardown has something to stop; the stop count below checks
  // that it does so once.
  page->loading = true;
  bridge->teardown_web_view(page);
  EXPECT_TRUE(page->detached);
  EXPECT_EQ(page->stops, 1);
  ASSERT_TRUE(parked);
  EXPECT_TRUE(isNoWebview(parked->error()));
  bridge->js_layer_create_a("M", keep(later));
  ASSERT_TRUE(later);
  EXPECT_TRUE(isNoWebview(later->error()));
}

// Destruction has to run the callbacks still parked, or their callers would wait forever. The slot
// is a local that outlives the reset, so it can be read afterwards.
TEST_F(Lifecycle, DestroyedBridgeCompletesEveryParkedCall) {
  std::optional<kb::Result<void>> parked;
  bridge->js_layer_create_a("L", keep(parked));
  bridge.reset();
  ASSERT_TRUE(parked);
  EXPECT_TRUE(isNoWebview(parked->error()));
}

TEST_F(Lifecycle, NoPageReturnsNothingAndReportsTheDeadPathOnce) {
  // The recorder is shared by the whole test program, so reports from earlier tests have to go
  // before counting.
  clearRecordedErrorReports();
  bridge->wk_view.reset();
  std::optional<kb::Result<std::string>> got;
  bridge->js_paste_target_a(keep(got));
  // The second call takes the same dead path again; it is there to show that the report is made
  // once and not per call.
  bridge->js_paste_target_a({});
  ASSERT_TRUE(got && got->ok());
  // A missing page gives a successful result holding the default "canvas", unlike a parked call
  // that is given up, which gets an error.
  EXPECT_EQ(got->value(), "canvas");
  int dead = 0;
  for (const auto& r : recordedErrorReports()) dead += r.category == "dead-path" && r.message.find("js_paste_target") != std::string::npos;
  EXPECT_EQ(dead, 1);
}

TEST_F(Lifecycle, EvaluationErrorIsLoggedAndPassedOn) {
  make_ready();
  page->fail("main.js_layer_delete", "ReferenceError: x");
  std::optional<kb::Result<void>> got;
  bridge->js_layer_delete_a("L\nX", keep(got));
  queue->runPending();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error().message, "ReferenceError: x");
  // The log shows the script as sent, with the newline in the layer name already escaped to
  // backslash and n, so the entry stays on one line.
  EXPECT_TRUE(logged("BRIDGE eval error: ReferenceError: x | js: main.js_layer_delete('L\\nX')"));
}

TEST_F(Lifecycle, SnippetCapsAt200AndFlattensNewlines) {
  // The input has 3 + 248 = 251 characters. The newline becomes one space, so the first 200 kept
  // are "a b" and 197 times c, followed by the ellipsis.
  const std::string s = NorvEditorJS::snippet("a\nb" + std::string(248, 'c'));
  EXPECT_EQ(s.substr(0, 3), "a b");
  EXPECT_EQ(s, ("a b" + std::string(197, 'c')) + "\u2026");
  EXPECT_EQ(NorvEditorJS::short_name("  main.js_layer_move('x', 1)\n"), "js_layer_move");
}

// The immediate path does not park: before ready it logs, drops the script and returns false, and
// the caller has to accept the loss. After ready the script goes out by the page's no-reply route.
TEST_F(Lifecycle, ImmediatePathDropsBeforeReadyAndSendsAfter) {
  EXPECT_FALSE(bridge->evaluateImmediate("main.js_font_preview_begin()"));
  EXPECT_TRUE(logged("bridge not ready \u2192 dropping immediate (menu-tracking) eval: main.js_font_preview_begin()"));
  make_ready();
  bridge->js_font_preview_end_now(std::nullopt);
  EXPECT_EQ(page->noReplyScripts, std::vector<std::string>{"main.js_font_preview_end('')"});
  bridge->wk_view.reset();
  lines.clear();
  EXPECT_FALSE(bridge->evaluateImmediate("x"));
  // Without a page the script is refused silently, whereas a page that is not ready yet gets a log
  // line.
  EXPECT_TRUE(lines.empty());
}

TEST_F(Lifecycle, LauncherAndPanelErrorsReachTheErrorDelegateOnce) {
  make_ready();
  page->fail("main.js_menu_undo", "boom");
  // This launcher takes no callback, so the error delegate is the only place its failure can show.
  bridge->js_menu_undo();
  queue->runPending();
  EXPECT_EQ(errors->shown, std::vector<std::string>{"boom"});
  // The panel burst reaches the page in call order, nothing held back.
  page->scripts.clear();
  bridge->begin_undo("opacity");
  bridge->change_attribute("opacity", 0.5, false);
  bridge->change_attribute("opacity", 0.25, false);
  bridge->end_undo();
  bridge->set_segtype(true);
  bridge->set_stroke_align("inside");
  queue->runPending();
  // Both opacity steps must be present, 0.5 and then 0.25, between the undo begin and end; merging
  // them or moving one outside would change what a single undo takes back.
  EXPECT_EQ(page->scripts, (std::vector<std::string>{
                               "main.js_begin_undo('opacity')",
                               "main.js_change_attribute('opacity', 0.5, false)",
                               "main.js_change_attribute('opacity', 0.25, false)",
                               "main.js_end_undo()",
                               "main.js_set_segtype('6')",
                               "main.js_set_stroke_attr('data-norv-stroke-align', 'inside')",
                           }));
}

TEST_F(Lifecycle, ColourPickerOpensFillPickerAndCancelSendsNothing) {
  make_ready();
  bridge->show_color_picker("#123456", false);
  ASSERT_EQ(gui->events.back(), "picker #123456 Fill Color fill");
  // An empty commit is a cancel and sends nothing. The same callback stays usable, so the colour
  // committed next still reaches the page, without its # and in upper case.
  gui->picker_commit(std::nullopt);
  queue->runPending();
  EXPECT_TRUE(page->scripts.empty());
  gui->picker_commit(std::string("#ff0000"));
  queue->runPending();
  ASSERT_EQ(page->scripts.size(), 1u);
  // {"type":"fill","newColor":"FF0000"}
  EXPECT_EQ(page->scripts[0], "main.js_set_colorx('eyJ0eXBlIjoiZmlsbCIsIm5ld0NvbG9yIjoiRkYwMDAwIn0=')");
  bridge->round_selected_corners();
  EXPECT_EQ(gui->events.back(), "round_corners");
}

// The page's answers are untyped, so each decoder falls back field by field instead of failing the
// whole call. A layer without "visible" is visible, and a colour that is the number 7 becomes the
// default colour.
TEST_F(Lifecycle, AnswersOfTheWrongShapeGiveDefaults) {
  make_ready();
  page->answer("main.js_get_layers", R"([{"name":"A"},{"name":"B","visible":false,"color":7}])");
  page->answer("main.js_nudge_font_size", R"({"editing":true,"text":"hi","length":2.5})");
  page->answer("main.js_pathfinder_operands", R"({"total":3.7,"expanded":1})");
  page->answer("main.js_clip_caps", R"({"make":1})");
  std::optional<kb::Result<std::vector<NorvLayer>>> layers;
  std::optional<kb::Result<NorvPageTextEditResult>> nudge;
  std::optional<kb::Result<NorvPathfinderOperands>> ops;
  std::optional<kb::Result<std::pair<bool, bool>>> caps;
  std::optional<kb::Result<std::optional<Payload>>> grad;
  std::optional<kb::Result<std::pair<std::string, std::string>>> names;
  bridge->js_get_layers_a(keep(layers));
  bridge->js_nudge_font_size_a(1, keep(nudge));
  bridge->js_pathfinder_operands_a(keep(ops));
  bridge->js_clip_caps_a(keep(caps));
  // No answer is set for this call or the next, so the page gives undefined; both still succeed,
  // one with an empty optional and one with two empty names.
  bridge->js_get_gradient_fill_a("fill", keep(grad));
  bridge->js_get_undo_names_a(keep(names));
  queue->runPending();
  ASSERT_TRUE(layers && nudge && ops && caps && grad && names);
  ASSERT_EQ(layers->value().size(), 2u);
  EXPECT_TRUE(layers->value()[0].visible);
  EXPECT_FALSE(layers->value()[1].visible);
  EXPECT_EQ(layers->value()[1].color, "#4F80FF");
  EXPECT_TRUE(nudge->value().handled);  // "editing" stands in for "handled"
  EXPECT_EQ(nudge->value().text, "hi");
  EXPECT_EQ(nudge->value().length, 0);  // not a whole number
  // Totals are cut to whole numbers, 3.7 to 3, while the text length above turns 2.5 into 0: the
  // two decoders follow different rules.
  EXPECT_EQ(ops->value().total, 3);
  EXPECT_TRUE(ops->value().expanded);
  EXPECT_EQ(caps->value(), std::make_pair(true, false));
  EXPECT_FALSE(grad->value());  // undefined answer
  EXPECT_EQ(names->value(), std::make_pair(std::string(), std::string()));
  // "editing" counts only when "handled" is absent; a "handled" that is present and false wins.
  EXPECT_EQ(decodeTextEditResult(R"({"handled":false,"editing":true})").handled, false);
}

}  // namespace engine::test
