// The script suite: each scripts/<case>.jsx runs on its <case>.in.svg (or a
// new document) through the host with the bundled object model and a fake
// dialog handler; the result is checked against <case>.expect.json, and one
// undo gives back the input bytes. Every demo script the program ships
// runs on a new document too.
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "tests/scripting/script_host_fixture.h"

namespace scripting_test {
namespace {

// What File > New gives.
constexpr const char* kNewDocument =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"640\" height=\"480\" viewBox=\"0 0 640 480\">\n"
    " <g class=\"layer\">\n  <title>Layer 1</title>\n </g>\n</svg>\n";

// Counts matches that do not overlap, since the search goes on after the whole match: `aa` occurs
// once in `aaa`. `what` must not be empty, or the position would never advance.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Case {
  std::string name;
  std::filesystem::path script;
  std::filesystem::path input;   // empty: a new document
  std::filesystem::path expect;  // empty: only "it runs and undoes"
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs while GoogleTest sets up the parameterised tests, before any of them starts. Both
// directories must exist by then, as directory_iterator throws otherwise.
std::vector<Case> cases() {
  std::vector<Case> out;
  const auto dir = tavelle::test::source_path("tests/scripting/scripts");
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".jsx") continue;
    Case c;
    c.name = e.path().stem().string();
    c.script = e.path();
    const auto in = dir / (c.name + ".in.svg");
    if (std::filesystem::exists(in)) c.input = in;
    // Set without looking for the file: a suite script that lacks its expectations fails in the
    // test. For a demo the file is optional and the path stays empty.
    c.expect = dir / (c.name + ".expect.json");
    out.push_back(std::move(c));
  }
  const auto demos = tavelle::test::source_path("resources/pallum/jsadd/illustrator/demo");
  for (const auto& e : std::filesystem::directory_iterator(demos)) {
    if (e.path().extension() != ".jsx") continue;
    Case c;
    c.name = "demo_" + e.path().stem().string();
    c.script = e.path();
    const auto expect = dir / (c.name + ".expect.json");
    if (std::filesystem::exists(expect)) c.expect = expect;
    out.push_back(std::move(c));
  }
  // The order of directory entries is unspecified; sorting by name keeps the test order the same
  // on each machine.
  std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return out;
}

class ScriptSuite : public ScriptHostTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ScriptSuite, RunsAsExpectedAndUndoesInOneStep) {
  const Case& c = GetParam();
  load(c.input.empty() ? std::string(kNewDocument) : tavelle::test::read_bytes(c.input));
  nlohmann::json expect = nlohmann::json::object();
  if (!c.expect.empty()) {
    // With exceptions off, broken JSON gives a discarded value, which is no object, so the
    // assertion reports the path of the bad file.
    expect = nlohmann::json::parse(tavelle::test::read_bytes(c.expect), nullptr, false);
    ASSERT_TRUE(expect.is_object()) << c.expect;
  }
  std::vector<std::uint64_t> selection;
  const nlohmann::json selected = expect.value("select", nlohmann::json::array());
  const nlohmann::json replies = expect.value("replies", nlohmann::json::array());
  // An id that is not in the document becomes 0 in the selection.
  for (const auto& id : selected) selection.push_back(nid(id.get<std::string>()));
  for (const auto& reply : replies)
    dialogs.replies.push_back({reply.value("ok", true), reply.value("text", std::string())});
  svgscene::RunOptions options;
  options.time_limit_seconds = expect.value("time_limit", 10.0);

  std::string source = tavelle::test::read_bytes(c.script);
  // The same marker lines that the parameter code appends, built by hand here. Each starts on a
  // new line so that it cannot join the script's last statement.
  if (expect.contains("args")) source += "\n//__NORV_JSX_ARGS__:" + expect["args"].dump() + "\n";
  if (expect.contains("params")) source += "\n//__NORV_JSX_PARAMS__:" + expect["params"].dump() + "\n";
  const svgscene::JsxResult r = run(source, selection, expect.value("layer", std::string()), options);

  EXPECT_EQ(r.ok, expect.value("ok", true)) << r.error;
  if (expect.contains("value")) {
    EXPECT_EQ(r.value, expect["value"].get<std::string>());
  }
  if (expect.contains("output")) {
    EXPECT_EQ(r.output, expect["output"].get<std::string>());
  }
  if (expect.contains("error")) {
    // rfind with position 0 can match only at the start, so the expected text needs to be just a
    // prefix of the error.
    EXPECT_EQ(r.error.rfind(expect["error"].get<std::string>(), 0), 0u) << r.error;
  }
  if (expect.contains("committed")) {
    EXPECT_EQ(r.committed, expect["committed"].get<bool>());
  }
  if (expect.contains("changes")) {
    EXPECT_EQ(r.changes, expect["changes"].get<int>());
  }
  const std::string after = text();
  // Named locals keep the JSON values alive: items() refers to its object, and a temporary inside
  // the loop header could be gone before the first pass.
  const nlohmann::json counts = expect.value("count", nlohmann::json::object());
  const nlohmann::json wanted = expect.value("contains", nlohmann::json::array());
  for (const auto& [what, n] : counts.items())
    EXPECT_EQ(occurrences(after, what), n.get<std::size_t>()) << what << "\n" << after;
  for (const auto& what : wanted)
    EXPECT_NE(after.find(what.get<std::string>()), std::string::npos) << what << "\n" << after;
  if (expect.contains("asked")) {
    // An assertion and not an expectation, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(dialogs.asked.size(), expect["asked"].size());
    for (std::size_t i = 0; i < dialogs.asked.size(); ++i) {
      EXPECT_EQ(dialogs.asked[i].message, expect["asked"][i].value("message", ""));
      EXPECT_EQ(dialogs.asked[i].default_text, expect["asked"][i].value("default", ""));
    }
  }

  // All edits of a run must form one undo step. After a single undo nothing may be left to undo
  // and the text must equal the input byte for byte. A run that was not committed has to meet both
  // conditions without any undo.
  if (r.committed) {
    EXPECT_EQ(scene->undoLabel(), "Run script");
    scene->undo();
  }
  EXPECT_FALSE(scene->canUndo());
  EXPECT_EQ(text(), input);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptSuite, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n = i.param.name;
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique, so two scripts must not differ just in a replaced character.
                           // The cast is needed because isalnum is undefined for negative char
                           // values.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace scripting_test
