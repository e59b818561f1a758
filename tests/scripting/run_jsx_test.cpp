// One run: assets, the transaction and its undo step, the first exception,
// the current layer, the dialog host, time limits and cancelling.
#include <chrono>

#include "tests/scripting/script_host_fixture.h"

namespace scripting_test {
namespace {

// Later siblings paint on top, so l3 is the topmost layer and l1 the lowest. Two layers share the
// title "Front" to test how a name that fits both is resolved.
constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
    R"(<g id="l1"><title>Back</title><rect id="a" x="1" width="10" height="10"/></g>)"
    R"(<g id="l2"><title>Front</title><rect id="b" width="10" height="10"/></g>)"
    R"(<g id="l3"><title>Front</title></g></svg>)";

class RunJsx : public ScriptHostTest {
 protected:
  void SetUp() override {
    // The base sets up the scene that load needs, so it has to go first.
    ScriptHostTest::SetUp();
    load(kDoc);
  }
};

TEST_F(RunJsx, WithoutAssetsNothingRunsAndNoStepIsAdded) {
  // Empty paths count as not set: the run is refused before the script starts, and the label is
  // still filled in.
  svgscene::set_scripting_assets("", "");
  const auto r = run("document.getElementById('a').setAttribute('x', '5')");
  EXPECT_EQ(r.error, "scripting asset root not set");
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.changes, 0);
  EXPECT_EQ(r.label, "Run script");
  EXPECT_FALSE(scene->canUndo());
  EXPECT_EQ(text(), input);
}

TEST_F(RunJsx, AReadOnlyScriptAddsNoStepAndAnswersItsValue) {
  const auto r = run("$.writeln('hi'); app.activeDocument.layers.length");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "hi\n");
  EXPECT_EQ(r.value, "3");
  // The log gets each line without its break, while the output above keeps it.
  EXPECT_EQ(logged, std::vector<std::string>{"hi"});
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.changes, 0);
  EXPECT_FALSE(scene->canUndo());
  EXPECT_TRUE(r.error.empty());
}

TEST_F(RunJsx, EditsBeforeAThrowAreCommittedAsOneStep) {
  // Both edits are made before the throw and are not rolled back: they count as two changes but
  // form a single undo step.
  const auto r = run(
      "var s = __scene; s.setAttr(s.getElementById('a'), 'x', '7');"
      "s.setAttr(s.getElementById('b'), 'fill', 'red');"
      "throw new Error('boom');");
  EXPECT_FALSE(r.ok);
  // rfind from position 0 is a prefix test; what follows the bar is left open.
  EXPECT_EQ(r.error.rfind("Error: boom | ", 0), 0u) << r.error;
  EXPECT_TRUE(r.committed);
  EXPECT_EQ(r.changes, 2);
  EXPECT_EQ(scene->undoLabel(), "Run script");
  scene->undo();
  // One undo takes back both attributes, and the next check shows that no second step is left.
  EXPECT_EQ(text(), input);
  EXPECT_FALSE(scene->canUndo());
}

TEST_F(RunJsx, TheFirstExceptionWins) {
  // A library file that throws twice: only the first text is kept, and
  // the user's script never runs.
  tavelle::test::TempDir dir;
  const std::string res = tavelle::test::source_path("resources").string();
  tavelle::test::write_bytes(dir / "shim.js", "throw new Error('first');");
  tavelle::test::write_bytes(dir / "ai-dom.js", "throw new Error('second');");
  // This runner would report success, so the failure can only come from the files loaded before
  // it.
  tavelle::test::write_bytes(dir / "ai-runner.js", "var AI_runJsx = function(){ return {ok:true}; };");
  // The folder path ends in a slash because file names are appended to it directly, as the read
  // error below shows; the shim is given by its own full path.
  svgscene::set_scripting_assets(dir.path().string() + "/", (dir / "shim.js").string());
  const auto r = run("1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Error: first", 0), 0u) << r.error;
  EXPECT_EQ(r.error.find("second"), std::string::npos);

  // A file that cannot be read names itself.
  std::filesystem::remove(dir / "ai-runner.js");
  tavelle::test::write_bytes(dir / "shim.js", "");
  // Both files are emptied so that no exception comes before the missing runner is reached.
  tavelle::test::write_bytes(dir / "ai-dom.js", "");
  EXPECT_EQ(run("1").error, "cannot read " + dir.path().string() + "/ai-runner.js");
}

TEST_F(RunJsx, TheCurrentLayerIsTheNamedOneElseTheTopmost) {
  EXPECT_EQ(eval("__scene.currentLayer()"), std::to_string(nid("l3")));
  // A name that fits no layer falls back to the topmost one, as if none had been given.
  EXPECT_EQ(run("__scene.currentLayer()", {}, "Nowhere").value, std::to_string(nid("l3")));
  EXPECT_EQ(run("__scene.currentLayer()", {}, "Back").value, std::to_string(nid("l1")));
  // Two layers of one name: the lower one.
  EXPECT_EQ(run("__scene.currentLayer()", {}, "Front").value, std::to_string(nid("l2")));
  // Removed by the script: none.
  EXPECT_EQ(run("__scene.remove(0, __scene.currentLayer()); __scene.currentLayer()", {}, "Back").value, "0");
}

TEST_F(RunJsx, DialogsReachTheHandlerAndAnswerTheScript) {
  // One reply per dialog, in order. A declined prompt gives null and drops its text "ignored",
  // while an accepted empty text stays "", so a script can tell the two apart.
  dialogs.replies = {{true, ""}, {true, ""}, {false, ""}, {false, "ignored"}, {true, "typed"}, {true, ""}};
  const auto r = run(
      "alert('Title\\nmore\\nlines');"
      "[confirm('sure?'), confirm('really?'), prompt('Name?', 'x'), prompt('Again?'),"
      " prompt('Last?', 'y')].map(function (v) { return v === null ? 'null' : JSON.stringify(v); }).join(',')");
  EXPECT_EQ(r.value, "true,false,null,\"typed\",\"\"") << r.error;
  ASSERT_EQ(dialogs.asked.size(), 6u);
  EXPECT_EQ(dialogs.asked[0].kind, 0);
  EXPECT_EQ(dialogs.asked[0].message, "Title\nmore\nlines");
  EXPECT_EQ(dialogs.asked[3].kind, 2);
  EXPECT_EQ(dialogs.asked[3].message, "Name?");
  EXPECT_EQ(dialogs.asked[3].default_text, "x");
  // A prompt called without a default hands the handler empty text, not "undefined".
  EXPECT_EQ(dialogs.asked[4].default_text, "");
  EXPECT_EQ(dialogs.asked[5].default_text, "y");

  // With no handler the host object is not defined at all, so a script can test for it.
  svgscene::set_dialog_handler({});
  EXPECT_EQ(eval("typeof __NORV_host"), "undefined");
}

TEST_F(RunJsx, AnEndlessLoopStopsAtItsLimitAndKeepsItsEdits) {
  svgscene::RunOptions limit;
  limit.time_limit_seconds = 0.3;
  const auto t0 = std::chrono::steady_clock::now();
  const auto r = run("__scene.setAttr(__scene.getElementById('a'), 'x', '9'); while (true) {}", {}, "", limit);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(r.ok);
  // The limit is repeated in the message. The edit made before the loop is kept, just as it is
  // after a throw.
  EXPECT_EQ(r.error, "script timed out after 0.3 s");
  EXPECT_TRUE(r.committed);
  EXPECT_EQ(r.changes, 1);
}

TEST_F(RunJsx, ALongRunShowsProgressAndCancelStopsIt) {
  std::vector<double> ticks;
  bool finished = false;
  // Called with the elapsed time while the script runs, where returning true cancels, and once
  // more with done set when the run is over.
  svgscene::set_progress_handler([&](double elapsed, bool done) {
    if (done) {
      finished = true;
      return false;
    }
    ticks.push_back(elapsed);
    return ticks.size() == 3;  // the user presses Cancel
  });
  const auto r = run("while (true) {}");
  EXPECT_EQ(r.error, "script cancelled");
  // Exactly three: no further tick follows the one that cancelled.
  ASSERT_EQ(ticks.size(), 3u);
  // The first tick is held back for a moment, which is why the short run below sees neither a tick
  // nor the closing call.
  EXPECT_GE(ticks[0], 0.09);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(r.committed);

  // A quick run never shows the dialog.
  ticks.clear();
  finished = false;
  EXPECT_TRUE(run("1").ok);
  EXPECT_TRUE(ticks.empty());
  EXPECT_FALSE(finished);
}

TEST_F(RunJsx, ARunInsideARunIsRefused) {
  // The dialog handler stands for a window's event loop starting a second run.
  svgscene::JsxResult inner;
  svgscene::set_dialog_handler([&](const svgscene::DialogRequest&) {
    // Runs while the outer script is still waiting inside alert, so the outer run has not finished
    // yet.
    inner = run("1");
    return svgscene::DialogResponse{true, false, ""};
  });
  // The refusal reaches only the inner call; the outer script goes on and succeeds.
  EXPECT_TRUE(run("alert('x'); 2").ok);
  EXPECT_EQ(inner.error, "another script is running");
}

}  // namespace
}  // namespace scripting_test
