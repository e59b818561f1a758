// File ▸ Scripts rows: a script file runs on the document; unreadable and
// failing scripts say so.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/docmanager/doc_rig.h"

namespace docmanager {
namespace {

// Puts script files through the x_run_script_menu row against an opened document and checks what
// the host is told. The fixture writes each script to a temporary folder, asks the manager whether
// the row is enabled, performs it and drains the queue. The host's error count adds up over the
// runs in a test.
const std::filesystem::path kScriptFixture = tavelle::test::data_path("docmanager/two-layers.svg");

class ScriptMenu : public DocRig {
 protected:
  std::string write(const char* name, const std::string& text) {
    const std::filesystem::path p = tmp.path() / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // The row must be enabled even for a missing file or a folder: those faults are reported when
  // the row is performed.
  void run(const std::string& path) {
    const NorvCommand row("x_run_script_menu", path);
    ASSERT_TRUE(m().validate(row).enabled);
    m().perform(row);
    queue->runPending();
  }
};

TEST_F(ScriptMenu, RunsTheFileAndReportsWhatFails) {
  open(kScriptFixture);
  run(write("01_ok.jsx", "$.writeln(app.activeDocument.selection.length);\n"));
  EXPECT_EQ(host->errors, 0) << host->lastError;

  run(write("broken.jsx", "this is not javascript (\n"));
  ASSERT_EQ(host->errors, 1);
  // Position 0 makes rfind match only at the start, leaving the reason after the colon open.
  EXPECT_EQ(host->lastError.rfind("The script \xE2\x80\x9C" "broken.jsx\xE2\x80\x9D failed: ", 0), 0u) << host->lastError;

  run((tmp.path() / "missing.jsx").string());
  EXPECT_EQ(host->errors, 2);
  EXPECT_EQ(host->lastError, "The script \xE2\x80\x9Cmissing.jsx\xE2\x80\x9D could not be read.");
  const std::string folder = tmp.path().string();
  run(folder);
  EXPECT_EQ(host->errors, 3) << "a folder is no script";
}

TEST(ScriptMenuRow, NeedsADocumentEngineAndAFile) {
  auto m = std::make_shared<NorvDocManager>(std::make_shared<kb::ManualQueue>());
  EXPECT_FALSE(m->validate(NorvCommand("x_run_script_menu", std::string("/tmp/a.jsx"))).enabled);
  // Asking for the engine is what enables the row here.
  m->current_skia_engine();
  EXPECT_TRUE(m->validate(NorvCommand("x_run_script_menu", std::string("/tmp/a.jsx"))).enabled);
  EXPECT_FALSE(m->validate(NorvCommand("x_run_script_menu")).enabled);
}

}  // namespace
}  // namespace docmanager
