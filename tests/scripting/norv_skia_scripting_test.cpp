// The script host: what a script sees of the document, what it answers, and
// what a script a model service wrote is not given.
#include <chrono>

#include <gtest/gtest.h>

#include "scripting/norv_skia_scripting.h"
#include "vectormodel/norv_skia_model.h"

namespace scripting {
namespace {

using engine::NorvScriptOrigin;

constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
    R"(<rect id="a" width="10" height="10"/></g></svg>)";

class Scripting : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running on a model without a document.
  void SetUp() override { ASSERT_TRUE(model.loadMasterSVG(std::string(kDoc))); }
  // Every run gets the same two selected ids. An empty result fails the check but is then replaced
  // by a default one, so callers can read its fields without dereferencing nothing.
  engine::NorvSkiaScriptResult run(const std::string& script, NorvScriptOrigin origin = NorvScriptOrigin::user) {
    std::optional<engine::NorvSkiaScriptResult> r = host.runJSX(script, model, {"7", "9"}, origin);
    EXPECT_TRUE(r);
    return r.value_or(engine::NorvSkiaScriptResult{});
  }
  vectormodel::NorvSkiaModel model;
  NorvSkiaScripting host{0.5};
};

TEST_F(Scripting, AScriptReadsTheDocumentPrintsAndAnswersItsValue) {
  const auto r = run("print('n', document.selection.length); document.svg().indexOf('id=\"a\"') >= 0");
  EXPECT_TRUE(r.ok);
  // Arguments are joined by a space and each print ends its line.
  EXPECT_EQ(r.output, "n 2\n");
  EXPECT_EQ(r.value, "true");
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(run("document.selection.join(',')").value, "7,9");
  // An undefined result is given as empty text, not as the word; a lone var statement has no value
  // and ends up the same.
  EXPECT_EQ(run("undefined").value, "");
  EXPECT_EQ(run("var x = 1;").value, "");
}

TEST_F(Scripting, AnErrorAnswersItsMessageAndWhatWasPrintedBefore) {
  const auto r = run("print('before'); throw new Error('bad thing')");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, "before\n");
  ASSERT_TRUE(r.errorMessage);
  EXPECT_NE(r.errorMessage->find("bad thing"), std::string::npos);
  // A script that cannot be parsed still gives a result with ok false; the empty result is kept
  // for runs that never start.
  EXPECT_FALSE(run("syntax error here(").ok);
  // The model is read-only to scripts.
  EXPECT_EQ(run("document.selection = []; document.selection.length").value, "2");
}

TEST_F(Scripting, AServiceScriptHasOnlyTheDocumentAndStopsAtItsTimeLimit) {
  // typeof on an undeclared name gives "undefined" instead of throwing, so one expression can
  // probe all seven.
  const auto r = run(
      "[typeof require, typeof process, typeof XMLHttpRequest, typeof fetch, typeof File, typeof system, "
      "typeof app].join(',')",
      NorvScriptOrigin::service);
  EXPECT_EQ(r.value, "undefined,undefined,undefined,undefined,undefined,undefined,undefined");
  const auto t0 = std::chrono::steady_clock::now();
  const auto spin = run("while (true) {}", NorvScriptOrigin::service);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(spin.ok);
  // A loose bound for slow machines; it only has to show that the loop was stopped.
  EXPECT_LT(took, 5.0);
  // The next run starts afresh: nothing a script defined survives.
  run("var leftover = 5;");
  EXPECT_EQ(run("typeof leftover").value, "undefined");
}

TEST_F(Scripting, ARunWithoutAMasterDoesNotHappen) {
  // No document is loaded, so there is no master to run on.
  vectormodel::NorvSkiaModel empty;
  EXPECT_FALSE(host.runJSX("1", empty, {}, NorvScriptOrigin::user));
}

TEST_F(Scripting, AScriptOnASceneReadsThatScene) {
  vectormodel::NorvSkiaModel other;
  ASSERT_TRUE(other.loadMasterSVG(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="q"/></svg>)")));
  // This overload takes a scene and no selection, so the script sees an empty one. The id "q"
  // exists only in this second document, so reading the fixture's model would answer false.
  const auto r = host.runJSX("document.svg().indexOf('id=\"q\"') >= 0 && document.selection.length === 0",
                             *other.masterSceneOpaquePtr(), NorvScriptOrigin::user);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, "true");
}

}  // namespace
}  // namespace scripting
