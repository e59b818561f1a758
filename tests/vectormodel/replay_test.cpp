// The replay table and the model-replay tool: a scripted session (load,
// edits, undo, redo, save text) run in-process and through the tool, and
// the answers to calls that cannot run.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/test_support.h"
#include "util/concat.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {
namespace {

namespace fs = std::filesystem;

// The markup has neither keys nor a layer, so the data-norv-nid attribute and the "Layer 1" title
// that the session test finds in the held text can only come from the model.
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
    "<rect width=\"10\" height=\"10\" fill=\"red\"/>"
    "<path d=\"M 10 10 L 20 20\"/></svg>";

// Load, edits, undo, redo, a save mark and both save texts; blank lines are
// skipped, and lines that cannot run are answered without ending the run.
constexpr const char* kCalls =
    R"({"op": "isDirty"})"
    "\n"
    R"({"op": "masterSelectionNids", "args": []})"
    "\n"
    R"({"op": "masterLayerCreate:", "args": ["Top"]})"
    "\n"
    R"({"op": "isDirty"})"
    "\n\n"
    R"({"op": "masterLayerRename:to:", "args": ["Top", "Front"]})"
    "\n"
    R"({"op": "undo"})"
    "\n"
    R"({"op": "undo"})"
    "\n"
    R"({"op": "isDirty"})"
    "\n"
    R"({"op": "undo"})"
    "\n"
    R"({"op": "redo"})"
    "\n"
    R"({"op": "canRedo"})"
    "\n"
    R"({"op": "frobnicate:with:", "args": [1, null]})"
    "\n"
    R"({"op": "masterLayerCreate:", "args": [5]})"
    "\n"
    "this is not json\n"
    R"({"op": "markClean", "args": null})"
    "\n"
    R"({"op": "isDirty"})"
    "\n"
    R"({"op": "undoCursor"})"
    "\n"
    R"({"op": "currentShapeStrokeWidth"})"
    "\n"
    R"({"op": "masterNodeIdsForNids:", "args": [["no-such-key"]]})"
    "\n"
    R"({"op": "serializeMasterForSave"})"
    "\n"
    R"({"op": "serializeMaster"})"
    "\n";

// Json::parse throws on a line that is not JSON, so a broken or blank answer line fails the
// calling test instead of being dropped. The newline after the last answer adds no extra entry.
std::vector<Json> parse_lines(const std::string& out) {
  std::vector<Json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(Json::parse(line));
  return lines;
}

// Each run gets a fresh model, so two runs over the same inputs can be compared. The text is
// returned unparsed because the tool test compares it byte for byte.
std::string run_in_process(const std::string& svg, const std::string& calls) {
  NorvSkiaModel model;
  std::istringstream in(calls);
  std::ostringstream out;
  run_session(model, svg, in, out);
  return out.str();
}

// The answers are checked by position: entry i belongs to the i-th non-blank line of the script. A
// call added to or removed from the script shifts the indexes after it and changes the expected
// count.
TEST(ReplaySession, ScriptedSessionAnswersEveryLine) {
  const std::string out = run_in_process(kSvg, kCalls);
  const std::vector<Json> lines = parse_lines(out);
  // This has to be an assertion that stops the test, since the lines below index up to 20 without
  // a check of their own.
  ASSERT_EQ(lines.size(), 21u) << out;
  // at() throws when the field is absent, so an error answer where a result is expected fails here
  // rather than reading as null.
  auto result = [&](std::size_t i) { return lines[i].at("result"); };
  auto op = [&](std::size_t i) { return lines[i].at("op"); };

  EXPECT_EQ(lines[0], Json::parse(R"({"op":"isDirty","result":false})"));
  // Keys were seeded after loading: the selection is empty but valid.
  EXPECT_EQ(lines[1], Json::parse(R"({"op":"masterSelectionNids","result":[]})"));
  EXPECT_EQ(result(2), true);
  EXPECT_EQ(result(3), true);
  EXPECT_EQ(result(4), true);
  // The history runs like this: answer 5 takes back the rename, 6 the new layer, and 8 finds
  // nothing more. The single redo in 9 brings back only the layer, so the rename is still waiting
  // and canRedo is true in 10.
  EXPECT_EQ(result(5), true);
  EXPECT_EQ(result(6), true);
  EXPECT_EQ(result(7), false);  // back at the loaded state
  EXPECT_EQ(result(8), false);  // nothing left to undo
  EXPECT_EQ(result(9), true);
  EXPECT_EQ(result(10), true);
  // Whole objects are compared for the three failed calls, which also shows that an error answer
  // carries no result field. A line that cannot be parsed has no operation to name, hence the null
  // op.
  EXPECT_EQ(lines[11], Json::parse(R"({"op":"frobnicate:with:","error":"unknown operation"})"));
  EXPECT_EQ(lines[12], Json::parse(R"({"op":"masterLayerCreate:","error":"bad arguments"})"));
  EXPECT_EQ(lines[13], Json::parse(R"({"op":null,"error":"malformed call"})"));
  EXPECT_EQ(op(14), "markClean");
  EXPECT_TRUE(result(14).is_null());
  // Clean does not mean unedited: the redone layer is still applied, but markClean made that state
  // the reference.
  EXPECT_EQ(result(15), false);
  // One applied step, the layer creation. The undone rename and the three failed calls do not
  // count.
  EXPECT_EQ(result(16), 1);
  EXPECT_TRUE(result(17).is_null());  // absent: never set
  EXPECT_EQ(result(18), Json::array());

  // The save text was requested before the held text, so the checks on the latter also show that
  // saving left the model's keys and path data alone. In the save text the path is relative: from
  // 10,10 to 20,20 is a step of 10,10, giving "m10,10l10,10".
  const std::string saved = result(19).get<std::string>();
  const std::string held = result(20).get<std::string>();
  EXPECT_EQ(saved.find("data-norv-nid"), std::string::npos) << saved;
  EXPECT_NE(held.find("data-norv-nid=\"1\""), std::string::npos) << held;
  EXPECT_NE(saved.find("d=\"m10,10l10,10\""), std::string::npos) << saved;
  EXPECT_NE(held.find("d=\"M 10 10 L 20 20\""), std::string::npos) << held;
  EXPECT_NE(held.find("<se:title>Layer 1</se:title>"), std::string::npos) << held;
  // The renamed layer was undone and redone: it is "Top" again.
  EXPECT_NE(held.find("Top"), std::string::npos) << held;
  EXPECT_EQ(held.find("Front"), std::string::npos) << held;
}

// The cases share one model and run in order: the row that sets the stroke width to 2 must come
// before the one that reads 2.0 back. They go straight to run_call, so the empty line is answered
// as malformed here, while a session skips blank lines.
TEST(ReplayCalls, MalformedLinesAndArgumentsAreAnsweredNotThrown) {
  NorvSkiaModel model;
  ASSERT_TRUE(model.loadMasterSVG(kSvg));
  struct Case {
    const char* line;
    const char* answer;
  } cases[] = {
      {"", R"({"op":null,"error":"malformed call"})"},
      {"[1,2]", R"({"op":null,"error":"malformed call"})"},
      {R"({"args":[]})", R"({"op":null,"error":"malformed call"})"},
      {R"({"op":7})", R"({"op":null,"error":"malformed call"})"},
      {R"({"op":"undo","args":{"a":1}})", R"({"op":"undo","error":"malformed call"})"},
      {R"({"op":"undo" )", R"({"op":null,"error":"malformed call"})"},
      {R"({"op":"Undo"})", R"({"op":"Undo","error":"unknown operation"})"},
      {R"({"op":"undo:"})", R"({"op":"undo:","error":"unknown operation"})"},
      {R"({"op":"masterNodeIdsForNids:","args":["1"]})", R"({"op":"masterNodeIdsForNids:","error":"bad arguments"})"},
      {R"({"op":"masterNodeIdsForNids:","args":[[1]]})", R"({"op":"masterNodeIdsForNids:","error":"bad arguments"})"},
      {R"({"op":"setCurrentShapeStrokeWidth:","args":["2"]})",
       R"({"op":"setCurrentShapeStrokeWidth:","error":"bad arguments"})"},
      {R"({"op":"setCurrentShapeStrokeWidth:"})", R"({"op":"setCurrentShapeStrokeWidth:","error":"bad arguments"})"},
      {R"({"op":"selectedPanelJSONWithPathEdit:","args":[2]})",
       R"({"op":"selectedPanelJSONWithPathEdit:","error":"bad arguments"})"},
      {R"({"op":"masterLayerMove:delta:","args":["Layer 1",1.5]})",
       R"({"op":"masterLayerMove:delta:","error":"bad arguments"})"},
      // Missing and null arguments are absent texts and empty key lists.
      {R"({"op":"masterLayerCreate:"})", R"({"op":"masterLayerCreate:","result":true})"},
      {R"({"op":"masterNodeIdsForNids:","args":[null]})", R"({"op":"masterNodeIdsForNids:","result":[]})"},
      {R"({"op":"loadMasterSVG:","args":[null]})", R"({"op":"loadMasterSVG:","result":false})"},
      {R"({"op":"setCurrentShapeStrokeWidth:","args":[2]})", R"({"op":"setCurrentShapeStrokeWidth:","result":null})"},
      {R"({"op":"currentShapeStrokeWidth","args":[]})", R"({"op":"currentShapeStrokeWidth","result":2.0})"},
      {R"({"op":"masterLayerMove:delta:","args":["no such layer",-1.0]})",
       R"({"op":"masterLayerMove:delta:","result":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_call(model, c.line), Json::parse(c.answer)) << c.line;
}

TEST(ReplayCalls, TableIsSortedHasNoRepeatsAndHoldsTheCoreOperations) {
  const OpTable& table = op_table();
  // A strict comparison of neighbours covers both claims, since a repeated selector would be equal
  // to the one before it. Starting at 1 keeps table[i - 1] in range.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].selector, table[i].selector);
  for (const char* sel : {"undo", "redo", "serializeMaster", "serializeMasterForSave", "loadMasterSVG:",
                          "masterSeedUnmarkedNids", "isDirty", "markClean", "masterLayerCreate:",
                          "masterPaintTargetNids:family:", "selectedPanelJSONForNids:pathEdit:"})
    EXPECT_NE(find_op(sel), nullptr) << sel;
  // Lookup is by the exact text: a trailing blank is not trimmed, and an empty name gives null.
  EXPECT_EQ(find_op("undo "), nullptr);
  EXPECT_EQ(find_op(""), nullptr);
}

TEST(ReplayCalls, InvalidUtf8InAResultIsWrittenAsValidJson) {
  // The byte 0xff cannot occur in UTF-8, and a plain dump of such a string throws by default.
  // Parsing with exceptions turned off yields a discarded value for invalid JSON, which the check
  // below looks for.
  const std::string line = dump_line(Json{{"op", "x"}, {"result", std::string("a\xff")}});
  EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

// ---------------------------------------------------------------------------
// The tool
// ---------------------------------------------------------------------------

fs::path tool_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "model-replay"; }

// Runs the tool through the shell and returns its exit code. The single quotes keep blanks in
// paths literal, so a path passed here must not contain a single quote itself.
int run_tool(const std::vector<fs::path>& args, const fs::path& out) {
  std::string cmd = kb::concat("'", tool_path().string(), "'");
  for (const fs::path& a : args) cmd += " '" + a.string() + "'";
  // The shell creates the output file before it starts the tool, so even a failed run leaves a
  // file that can be read and compared with the empty text. Messages on standard error are
  // dropped.
  cmd += " >'" + out.string() + "' 2>/dev/null";
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked. A run that did
  // not end by a normal exit gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReplayTool, SessionThroughTheToolMatchesTheInProcessRun) {
  // The tool is looked for beside the running test binary, and the test is skipped rather than
  // failed when only the tests were built.
  if (!fs::exists(tool_path())) GTEST_SKIP() << "model-replay not built";
  tavelle::test::TempDir tmp;
  tavelle::test::write_bytes(tmp / "in.svg", kSvg);
  tavelle::test::write_bytes(tmp / "calls.jsonl", kCalls);
  ASSERT_EQ(run_tool({tmp / "in.svg", tmp / "calls.jsonl"}, tmp / "out.jsonl"), 0);
  EXPECT_EQ(tavelle::test::read_bytes(tmp / "out.jsonl"), run_in_process(kSvg, kCalls));
}

TEST(ReplayTool, UnreadableInputsAndWrongUsageFailWithoutOutput) {
  if (!fs::exists(tool_path())) GTEST_SKIP() << "model-replay not built";
  tavelle::test::TempDir tmp;
  tavelle::test::write_bytes(tmp / "in.svg", kSvg);
  // The call is a valid one that would produce an answer line, so an empty output in the cases
  // that pass this file means that no call was answered.
  tavelle::test::write_bytes(tmp / "calls.jsonl", "{\"op\":\"undo\"}\n");
  EXPECT_EQ(run_tool({tmp / "missing.svg", tmp / "calls.jsonl"}, tmp / "o1"), 2);
  EXPECT_EQ(run_tool({tmp / "in.svg", tmp / "missing.jsonl"}, tmp / "o2"), 2);
  EXPECT_EQ(run_tool({tmp / "in.svg"}, tmp / "o3"), 2);
  // Directories get their own cases because on Linux opening one for reading can succeed and only
  // the read fails; a check of the open alone would let them through.
  EXPECT_EQ(run_tool({tmp.path(), tmp / "calls.jsonl"}, tmp / "o5"), 2);
  EXPECT_EQ(run_tool({tmp / "in.svg", tmp.path()}, tmp / "o6"), 2);
  for (const char* o : {"o1", "o2", "o3", "o5", "o6"}) EXPECT_EQ(tavelle::test::read_bytes(tmp / o), "") << o;
  // An empty calls file is a session with nothing to answer.
  tavelle::test::write_bytes(tmp / "empty.jsonl", "");
  // Exit code 0 is what separates an empty calls file from an unreadable one, as neither writes
  // anything.
  EXPECT_EQ(run_tool({tmp / "in.svg", tmp / "empty.jsonl"}, tmp / "o4"), 0);
  EXPECT_EQ(tavelle::test::read_bytes(tmp / "o4"), "");
}

}  // namespace
}  // namespace vectormodel::replay
