// The font family from the Font menu and its live preview: on the selection
// (every selected object once a text is among them), on the characters
// selected in the text being edited, else on that text as a whole.
#include <gtest/gtest.h>

#include "engine/debug_log.h"
#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

constexpr const char* kTextDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
    R"(<text id="t" x="10" y="20" font-family="Serif">one</text>)"
    R"(<g id="g"><text id="inner" x="10" y="50">two</text></g>)"
    R"(<rect id="r" x="0" y="60" width="10" height="10"/>)"
    R"(</g></svg>)";

struct FontFamilyManager : testing::QuietDocManager {
};

class EngineFontFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    clearDebugLines();
    engine->gui_delegatex_store = manager;
    engine->bootMaster(kTextDoc);
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  vectormodel::NorvSkiaModel& model() { return *engine->native_model; }
  // Answers an empty string for an id the master does not know.
  std::string nid(const char* id) {
    const Keys k = model().masterNidsForElementIds({id});
    return k.empty() ? std::string() : k.front();
  }
  void select(std::initializer_list<const char*> ids) {
    Keys k;
    for (const char* id : ids) k.push_back(nid(id));
    model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids(k);
  }
  // Reads the attribute on the node itself, not the value it inherits, and tells a missing node
  // apart from a node without the attribute.
  std::string family(const char* id) {
    const svgscene::Node* n = model().masterSceneOpaquePtr()->findById(id);
    if (!n) return "<missing>";
    return svgscene::find_attr(*n, "font-family") ? svgscene::get_attr(*n, "font-family").str() : "<none>";
  }
  // The canvas's hooks as a text edit session on `id` answers them, with
  // or without characters selected in it.
  void editing(const char* id, bool charRange) {
    // The key is looked up now and copied into the hook, which runs after this function has
    // returned.
    const std::string n = nid(id);
    engine->textEditTargetNid = [n]() -> std::optional<std::string> { return n; };
    engine->textEditCharStyle = [this, charRange](const StringMap& s) {
      calls.push_back("style " + s.at("ff"));
      // The answer decides who applies the family: true means the canvas styled its characters and
      // the engine is done, false sends the engine on to the whole text.
      return charRange;
    };
    engine->textEditCharPreview = [this, charRange](const StringMap& s) {
      calls.push_back("preview " + s.at("ff"));
      return charRange;
    };
    engine->textEditCharPreviewClear = [this] { calls.push_back("clear"); };
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<FontFamilyManager> manager = std::make_shared<FontFamilyManager>();
  std::vector<std::string> calls;
};

TEST_F(EngineFontFamily, EverySelectedObjectTakesTheFamilyOnceATextIsAmongThem) {
  select({"t", "g", "r"});
  const std::int64_t before = model().undoCursor();
  engine->js_set_font_family_a("Mono");
  EXPECT_EQ(model().undoCursor(), before + 1) << "one step for all";
  EXPECT_EQ(family("t"), "Mono");
  EXPECT_EQ(family("g"), "Mono") << "the group, so that its text inherits it";
  EXPECT_EQ(family("r"), "Mono");
  EXPECT_EQ(family("inner"), "<none>");
  EXPECT_EQ(model().currentTextFontFamily(), "Mono") << "new text takes it too";

  // The text "inner" lies inside the group but is not itself selected, so this selection counts as
  // having no text.
  select({"g", "r"});
  const std::int64_t mid = model().undoCursor();
  engine->js_set_font_family_a("Sans");
  EXPECT_EQ(model().undoCursor(), mid) << "no text among the selected objects: nothing to set";
  EXPECT_EQ(family("g"), "Mono");
  EXPECT_EQ(model().currentTextFontFamily(), "Sans");
}

TEST_F(EngineFontFamily, TheTextBeingEditedTakesTheFamilyOnItsCharactersOrWhole) {
  // With nothing selected, the edit session is the sole target left for the family.
  select({});
  editing("inner", true);
  const std::int64_t before = model().undoCursor();
  engine->js_set_font_family_a("Mono");
  EXPECT_EQ(calls, std::vector<std::string>{"style Mono"});
  EXPECT_EQ(model().undoCursor(), before) << "the canvas styled the selected characters";
  EXPECT_EQ(family("inner"), "<none>");

  calls.clear();
  editing("inner", false);
  engine->js_set_font_family_a("Mono");
  EXPECT_EQ(calls, std::vector<std::string>{"style Mono"});
  // The canvas is asked first in both cases; here it answered false, so the engine wrote the
  // family itself as one undo step.
  EXPECT_EQ(model().undoCursor(), before + 1);
  EXPECT_EQ(family("inner"), "Mono") << "a caret without a range: the whole text";
}

TEST_F(EngineFontFamily, ThePreviewShowsOnTheTextBeingEditedAndLeavesNoStep) {
  select({});
  editing("inner", false);
  // This one value serves the whole test. Previews leave the cursor alone and the later Sans
  // commit is taken by the canvas for its characters, so the cursor must still equal it at the
  // end.
  const std::int64_t before = model().undoCursor();
  engine->js_font_preview_apply_now("Mono");
  EXPECT_EQ(family("inner"), "Mono") << "shown on the edited text with nothing selected";
  EXPECT_EQ(model().undoCursor(), before);
  // Ending without a family cancels the preview. The attribute was absent before, so it has to be
  // gone again rather than left empty.
  engine->js_font_preview_end_now(std::nullopt);
  EXPECT_EQ(family("inner"), "<none>");
  EXPECT_EQ(model().undoCursor(), before);
  EXPECT_EQ(calls, (std::vector<std::string>{"preview Mono", "clear"}));

  // With characters selected the canvas previews them itself; choosing the
  // family ends the preview and styles them.
  calls.clear();
  // Here the preview hook answers true, so the engine must leave the node untouched while the
  // canvas shows Sans.
  editing("inner", true);
  engine->js_font_preview_apply_now("Sans");
  EXPECT_EQ(family("inner"), "<none>");
  engine->js_font_preview_end_now("Sans");
  EXPECT_EQ(calls, (std::vector<std::string>{"preview Sans", "clear"})) << "the commit waits for its task";
  // The end call clears the preview at once but posts the commit to the main queue, so the style
  // call appears after the queue has run.
  queue->runPending();
  EXPECT_EQ(calls, (std::vector<std::string>{"preview Sans", "clear", "style Sans"}));

  // Not editing: the selection, as before.
  calls.clear();
  // Without a target hook the engine no longer sees an edit session and goes back to the
  // selection.
  engine->textEditTargetNid = nullptr;
  engine->textEditCharPreview = nullptr;
  engine->textEditCharStyle = nullptr;
  select({"t"});
  engine->js_font_preview_apply_now("Mono");
  EXPECT_EQ(family("t"), "Mono");
  engine->js_font_preview_end_now(std::nullopt);
  // The preview replaced an existing value this time, so cancelling must bring Serif back and not
  // just remove the attribute.
  EXPECT_EQ(family("t"), "Serif");
  EXPECT_EQ(model().undoCursor(), before);
}

}  // namespace
}  // namespace engine
