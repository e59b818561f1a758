#pragma once
// A scene from SVG text, the bundled object-model files as the host's
// assets and a dialog handler that answers from a list of replies.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scripting/host/run_jsx.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"

namespace scripting_test {

// Text boxes and font queries use the tests' private fonts.
inline const ::testing::Environment* const kScriptTestFonts = tavelle::test::add_test_fonts_environment();

inline void use_bundled_assets() {
  const std::string res = tavelle::test::source_path("resources").string();
  svgscene::set_scripting_assets(res + "/pallum/jsadd/illustrator/", res + "/scripting_dom.js");
}

// Answers each dialog with the next reply (OK / Cancel, with the text of a
// prompt's field) and records what was asked.
struct FakeDialogs {
  struct Reply {
    bool ok = true;
    std::string text;
  };
  std::deque<Reply> replies;
  std::vector<svgscene::DialogRequest> asked;

  svgscene::DialogHandler handler() {
    return [this](const svgscene::DialogRequest& r) {
      asked.push_back(r);
      Reply reply = replies.empty() ? Reply{} : replies.front();
      if (!replies.empty()) replies.pop_front();
      svgscene::DialogResponse out;
      out.accepted = r.kind == 0 ? true : reply.ok;
      if (r.kind == 2 && reply.ok) {
        out.has_text = true;
        out.text = reply.text;
      }
      return out;
    };
  }
};

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_bundled_assets();
    svgscene::set_dialog_handler(dialogs.handler());
  }
  void TearDown() override {
    svgscene::set_dialog_handler({});
    svgscene::set_progress_handler({});
  }
  void load(const std::string& svg) {
    input = svg;
    scene = std::make_unique<svgscene::Scene>(svgscene::parse_document(svg));
  }
  svgscene::JsxResult run(const std::string& source, std::vector<std::uint64_t> selection = {},
                          const std::string& layer = "", svgscene::RunOptions options = {}) {
    logged.clear();
    return svgscene::run_jsx(
        source, *scene, [this](const std::string& s) { logged.push_back(s); }, selection, layer, options);
  }
  // The script's value of an expression, for queries.
  std::string eval(const std::string& expr) {
    const svgscene::JsxResult r = run(expr);
    EXPECT_TRUE(r.ok) << expr << " -> " << r.error;
    return r.value;
  }
  std::string text() const { return svgscene::serialize_document(scene->document()); }
  // The node id of the element whose id attribute is `id`.
  std::uint64_t nid(const std::string& id) const {
    const svgscene::Node* n = scene->findById(id);
    return n ? n->nid : 0;
  }

  std::string input;
  std::unique_ptr<svgscene::Scene> scene;
  FakeDialogs dialogs;
  std::vector<std::string> logged;
};

}  // namespace scripting_test
