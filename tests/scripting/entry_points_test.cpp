// The entry points the engine calls: what they hand the host, how the
// result comes back, the dialog handler's alerts and the values' texts.
#include "scripting/library/norv_skia_scripting.h"
#include "tests/scripting/script_host_fixture.h"
#include "scene/core/text_codecs.h"
#include "util/manual_queue.h"

#include <thread>
#include "vectormodel/norv_skia_model.h"

namespace scripting_test {
namespace {

using scripting::NorvSkiaScripting;

// Records the alerts and clicks the button it is told to.
struct FakeUi : scripting::NorvScriptUiHost {
  std::vector<scripting::NorvScriptAlert> shown;
  // Index of the button reported as clicked; 0 is the first one, which accepts.
  int click = 0;
  std::string typed;
  int runModalAlert(const scripting::NorvScriptAlert& a, std::string& field) override {
    shown.push_back(a);
    // The field is written only when the alert has one, so text typed for a prompt cannot leak
    // into a plain alert.
    if (a.has_field) field = typed;
    return click;
  }
  bool scriptProgress(double) override { return false; }
  void endScriptProgress() override {}
};

class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    ui = std::make_shared<FakeUi>();
    NorvSkiaScripting::setUiHost(ui);
    use_bundled_assets();
    NorvSkiaScripting::setAssetRootWithIllustratorDir(
        tavelle::test::source_path("resources").string() + "/pallum/jsadd/illustrator/",
        tavelle::test::source_path("resources/scripting_dom.js").string());
  }
  // The host is shared by the whole process, so it is removed to keep later tests from reaching
  // this fixture's recorder.
  void TearDown() override { NorvSkiaScripting::setUiHost(nullptr); }
  std::shared_ptr<FakeUi> ui;
};

TEST_F(EntryPoints, ANullSceneOrModelRunsNothing) {
  // The casts choose between the scene and the model overload, which a bare nullptr could not do.
  EXPECT_FALSE(NorvSkiaScripting::runJSX("1", static_cast<svgscene::Scene*>(nullptr)));
  EXPECT_FALSE(NorvSkiaScripting::runJSX("1", static_cast<vectormodel::NorvSkiaModel*>(nullptr), {}));
  vectormodel::NorvSkiaModel empty;
  // A model with no document loaded is refused just like a null one.
  EXPECT_FALSE(NorvSkiaScripting::runJSX("1", &empty, {}));
}

TEST_F(EntryPoints, ResultsCarryChangesAndLabelAndNoErrorWhenThereIsNone) {
  svgscene::Scene scene(svgscene::parse_document(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title><rect id="a"/><rect id="b"/></g></svg>)"));
  std::vector<std::string> lines;
  // The selection is passed as b, then a, and the script must see it in that order, not in
  // document order.
  const auto ok = NorvSkiaScripting::runJSX(
      "$.writeln('x'); __scene.selection().join(',')", &scene,
      std::vector<std::uint64_t>{scene.findById("b")->nid, scene.findById("a")->nid}, std::nullopt,
      [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->ok);
  EXPECT_FALSE(ok->errorMessage);
  EXPECT_EQ(ok->value, std::to_string(scene.findById("b")->nid) + "," + std::to_string(scene.findById("a")->nid));
  EXPECT_EQ(lines, std::vector<std::string>{"x"});
  const auto edit = NorvSkiaScripting::runJSX("__scene.setAttr(__scene.getElementById('a'), 'x', '1')", &scene);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->committed);
  // One attribute set by the script counts as one change, and a run given no label gets the
  // default one.
  EXPECT_EQ(edit->changes, 1);
  EXPECT_EQ(edit->label, "Run script");
  // A script that cannot be parsed still returns a result, with the error in it. Only a missing
  // scene or model gives none.
  const auto bad = NorvSkiaScripting::runJSX("nope(", &scene);
  ASSERT_TRUE(bad && bad->errorMessage);
  EXPECT_EQ(bad->errorMessage->rfind("SyntaxError", 0), 0u);
}

TEST_F(EntryPoints, AMastersNidsBecomeTheSelectionAndItsLayerTheCurrentOne) {
  vectormodel::NorvSkiaModel model;
  ASSERT_TRUE(model.loadMasterSVG(std::string(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title><rect data-norv-nid="7" id="a"/>)"
      R"(<rect data-norv-nid="9" id="b"/></g></svg>)")));
  // The strings are matched against data-norv-nid. The unknown 42 is skipped, and the others keep
  // the order in which they were given.
  const auto r = NorvSkiaScripting::runJSX(
      "__scene.selection().map(function (h) { return __scene.getAttr(h, 'id'); }).join(',')", &model,
      {"9", "42", "7"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, "b,a");
  const auto none = NorvSkiaScripting::runJSX("__scene.selection().length", &model, {});
  EXPECT_EQ(none->value, "0");
}

TEST_F(EntryPoints, TheDialogHandlerSplitsTheMessageAndMapsTheButtons) {
  struct Row {
    std::int32_t kind;
    const char* message;
    int click;
    const char* typed;
    const char* shown_message;
    const char* informative;
    std::size_t buttons;
    bool accepted, has_text;
  };
  // Kind 0 has one button, kind 1 has two, and kind 2 adds a text field. The message is split at
  // its first line feed, and later ones stay in the informative part. An accepted prompt reports
  // has_text even when the answer is empty, which tells it apart from a cancelled one.
  const Row rows[] = {
      {0, "one\ntwo\nthree", 0, "", "one", "two\nthree", 1, true, false},
      {0, "plain", 0, "", "plain", "", 1, true, false},
      {1, "sure?", 1, "", "sure?", "", 2, false, false},
      {1, "sure?", 0, "", "sure?", "", 2, true, false},
      {2, "Name?", 0, "", "Name?", "", 2, true, true},
      {2, "Name?", 1, "typed", "Name?", "", 2, false, false},
  };
  for (const Row& row : rows) {
    ui->shown.clear();
    ui->click = row.click;
    ui->typed = row.typed;
    const svgscene::DialogResponse r = NorvSkiaScripting::answerDialog({row.kind, row.message, "x"});
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].message, row.shown_message);
    EXPECT_EQ(ui->shown[0].informative, row.informative);
    EXPECT_EQ(ui->shown[0].buttons.size(), row.buttons);
    EXPECT_EQ(ui->shown[0].has_field, row.kind == 2);
    if (row.kind == 2) {
      EXPECT_EQ(ui->shown[0].field_text, "x");
    }
    EXPECT_EQ(r.accepted, row.accepted) << row.kind << " " << row.click;
    EXPECT_EQ(r.has_text, row.has_text);
    // Text typed before a cancel is dropped: the last row types a word and still returns an empty
    // text.
    EXPECT_EQ(r.text, row.has_text ? row.typed : "");
  }
}

TEST_F(EntryPoints, ADialogAskedOffTheMainThreadIsShownThereWhileTheRunWaits) {
  auto queue = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(queue);
  svgscene::DialogResponse answer;
  std::thread worker([&] { answer = NorvSkiaScripting::answerDialog({1, "sure?", ""}); });
  // This thread plays the main one. The worker waits for its answer until the queue is run here,
  // so joining before this loop would never return.
  while (ui->shown.empty()) {
    queue->runPending();
    std::this_thread::yield();
  }
  // The answer is written by the worker, so it may be read only after the join.
  worker.join();
  kb::MainQueue::setCurrent(nullptr);
  EXPECT_TRUE(answer.accepted);
}

TEST_F(EntryPoints, TheDialogHandlerIsInstalledOnce) {
  NorvSkiaScripting::ensureBundleAssets();
  // Clears the handler between the two calls. The second call must not install it again, and
  // without a handler the script finds no __NORV_host.
  svgscene::set_dialog_handler({});
  NorvSkiaScripting::ensureBundleAssets();
  svgscene::Scene scene(svgscene::parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  EXPECT_EQ(NorvSkiaScripting::runJSX("typeof __NORV_host", &scene)->value, "undefined");
}

TEST_F(EntryPoints, ReturnedValuesPrintTheSharedWay) {
  svgscene::Scene scene(svgscene::parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  // A string is printed bare at the top level but quoted inside an array or object, which print as
  // JSON. Both null and undefined give an empty text.
  const std::pair<const char*, const char*> rows[] = {
      {"'a'", "a"}, {"[1, 'a']", "[1,\"a\"]"}, {"({k: 1})", "{\"k\":1}"}, {"true", "true"},
      {"2.5", "2.5"}, {"null", ""}, {"undefined", ""},
  };
  for (const auto& [src, text] : rows) EXPECT_EQ(NorvSkiaScripting::runJSX(src, &scene)->value, text) << src;
}

TEST_F(EntryPoints, ServiceScriptsSampleOnlyImagesTheDocumentShowed) {
  const std::string png = tavelle::test::read_bytes(tavelle::test::data_path("scripting/100x50.b64"));
  tavelle::test::TempDir dir;
  std::string bytes;
  ASSERT_TRUE(svgscene::base64_decode(png, bytes));
  tavelle::test::write_bytes(dir / "secret.png", bytes);
  const std::string file = (dir / "secret.png").string();
  svgscene::Scene scene(svgscene::parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><image id=\"i\" href=\"" +
                                                 file + "\" width=\"10\" height=\"10\"/></svg>"));
  // Returns two sizes: first that of the image already in the document, then that of a new image
  // the script points at the same file.
  const std::string point_at_file =
      "var i = __scene.getElementById('i'); var j = __scene.create('image');"
      "__scene.setAttr(j, 'href', '" + file + "'); __scene.append(__scene.getElementById('svgcontent'), j);"
      "String(__scene.rasterSize(i)) + ' ' + String(__scene.rasterSize(j))";
  NorvSkiaScripting service(45);
  svgscene::RunOptions options;
  options.service = true;
  const auto r = NorvSkiaScripting::runOnScene(scene, point_at_file, std::nullopt, std::nullopt, {}, options);
  // In a service run the existing image reports its 100 by 50 pixels, while the one added by the
  // script gives null although the file is the same.
  EXPECT_EQ(r.value, "100,50 null") << r.errorMessage.value_or("");
  // Takes away the image added by the first run, so the user run starts from the same document.
  // That run can measure both images.
  scene.undo();
  const auto user = NorvSkiaScripting::runOnScene(scene, point_at_file, std::nullopt, std::nullopt, {}, {});
  EXPECT_EQ(user.value, "100,50 100,50");
}

}  // namespace
}  // namespace scripting_test
