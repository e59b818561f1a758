// Path > Add Anchor Points and Subdivide, Edit > Define Brush from Selection
// and Define Pattern..., and the shared library stores the engines reach.
#include <fstream>

#include <gtest/gtest.h>

#include "docmanager/library_stores.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/fake_dialog_host.h"

namespace docmanager {
namespace {

// One symbol for the symbols list, one filled rectangle as artwork for brush and pattern, and one
// open path for the anchor point commands.
constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><defs>)"
    R"(<symbol id="s1" viewBox="0 0 10 10"><rect width="10" height="10"/></symbol></defs>)"
    R"(<g class="layer"><title>L</title>)"
    R"(<rect id="a" x="10" y="10" width="100" height="100" fill="#ff0000"/>)"
    R"(<path id="p" d="M 0 150 L 200 150" fill="none" stroke="#000"/></g></svg>)";

class LibraryCommands : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    const std::filesystem::path file = tmp / "doc.svg";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // document is opened.
    std::ofstream(file) << kDoc;
    open(file);
    m().dialog_host = dialogs;
  }
  // Element ids are first translated into the model's own keys, since the view selects by those.
  // Running the queue afterwards lets queued selection work finish before a command reads the
  // selection.
  void select(std::initializer_list<const char*> ids) {
    const engine::Keys keys =
        e().native_model->masterNidsForElementIds(std::vector<std::string>(ids.begin(), ids.end()));
    view->applySelectionNids(keys);
    queue->runPending();
  }
  // Part of a command's work may be queued, so its results are checked only after the queue has
  // run.
  void run(const NorvCommand& cmd) {
    m().perform(cmd);
    queue->runPending();
  }
  std::string label() { return e().native_model->undoLabel(); }
  std::int64_t cursor() { return e().native_model->undoCursor(); }
};

TEST_F(LibraryCommands, AnchorPointCommandsAreOneStepEach) {
  select({"p"});
  run("x_add_anchor_points");
  EXPECT_EQ(label(), "Add Anchor Points");
  run("x_subdivide_path");
  EXPECT_EQ(label(), "Subdivide");
  // Two commands leave the undo cursor at 2, so neither split its work into several steps.
  EXPECT_EQ(cursor(), 2);
}

TEST_F(LibraryCommands, DefineBrushAddsANumberedBrushOrSaysWhatIsMissing) {
  auto& store = *NorvBrushesStore::shared();
  // The store is shared by the whole process and may already hold brushes, so the counts are taken
  // relative to this one.
  const std::size_t before = store.brushes.get().size();
  run("x_define_brush");
  // Without a selection the command explains itself and adds nothing, so the store's size is
  // checked as well as the message.
  EXPECT_EQ(host->lastError, "Define Brush: select the artwork the brush should be made of.");
  EXPECT_EQ(store.brushes.get().size(), before);
  select({"a"});
  run("x_define_brush");
  run("x_define_brush");
  ASSERT_EQ(store.brushes.get().size(), before + 2);
  const auto& made = store.brushes.get();
  // The same artwork defined twice gives two brushes, told apart by their generated names.
  EXPECT_NE(made[before].name, made[before + 1].name);
  EXPECT_EQ(made.back().name.rfind("Brush ", 0), 0u);
  // Where it went, said in the status area.
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_status_message.get(),
            "\xE2\x80\x9C" + made.back().name + "\xE2\x80\x9D was added to the Brushes palette.");
  EXPECT_NE(made.back().definition["markup"].get<std::string>().find("<rect"), std::string::npos);
  // The brush goes into the store and not into the document, so there is nothing to undo.
  EXPECT_EQ(cursor(), 0) << "the document is unchanged";
}

TEST_F(LibraryCommands, DefinePatternAsksForANameAndStoresTheArtwork) {
  auto& store = *NorvPatternsStore::shared();
  const std::size_t before = store.patterns.get().size();
  select({"a"});
  run("x_define_pattern");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "New Pattern");
  // The field starts with the name the store would give next, so confirming without typing still
  // yields a usable name.
  EXPECT_EQ(dialogs->last_form().string("name"), store.nextName());
  dialogs->last_form().edit_text("name", "Bricks");
  // The pattern is stored only on confirmation, which is why the store is checked after this press
  // and the queue run.
  dialogs->last_form().press("ok");
  queue->runPending();
  ASSERT_EQ(store.patterns.get().size(), before + 1);
  EXPECT_EQ(store.patterns.get().back().name, "Bricks");
  EXPECT_EQ(store.patterns.get().back().artwork["count"], 1);
  EXPECT_EQ(cursor(), 0);
}

TEST_F(LibraryCommands, TheSymbolsStoreListsTheActiveDocumentAndEmptiesWithoutOne) {
  auto store = std::make_shared<NorvSymbolsStore>();
  // The store's callback reads this variable by reference, so the test can switch or remove the
  // active document later.
  NorvDocManager* active = &m();
  store->activeDocument = [&] { return active; };
  store->selected = "gone";
  store->reload();
  EXPECT_TRUE(store->symbols.get().empty()) << "reloads in a task";
  queue->runPending();
  ASSERT_EQ(store->symbols.get().size(), 1u);
  EXPECT_EQ(store->symbols.get()[0].id, "s1");
  EXPECT_FALSE(store->selected) << "a symbol that is not listed is not selected";
  store->selected = "s1";
  // The selection "s1" was valid a moment ago. With no document the list empties, and the
  // selection has to go with it.
  active = nullptr;
  store->reload();
  queue->runPending();
  EXPECT_TRUE(store->symbols.get().empty());
  EXPECT_FALSE(store->selected);
  // The engine reloads the shared store after a new definition.
  EXPECT_EQ(e().symbols_store, NorvSymbolsStore::shared());
}

// Layout and artwork arrive separately: a definition replaces the markup and size but must leave
// the spacing of 6 and the angle of 30 that were set before.
TEST(LibraryStores, TheHatchStoreKeepsItsLayoutAndNeedsMarkup) {
  NorvHatchStore store;
  engine::NorvHatchDef layout;
  layout.spacing = 6;
  layout.angle = 30;
  store.current.set(layout);
  // A list of markups is not enough: without the single markup the definition is not taken.
  store.takeDefinition({{"markups", {"<a/>"}}});
  EXPECT_EQ(store.current.get().markup, "");
  store.takeDefinition({{"markup", "<path/>"}, {"markups", {"<path/>", ""}}, {"w", 4}});
  const engine::NorvHatchDef& def = store.current.get();
  // The empty entry of the markups list is dropped, which leaves one.
  EXPECT_EQ(def.markup, "<path/>");
  EXPECT_EQ(def.markups, std::vector<std::string>{"<path/>"});
  EXPECT_EQ(def.w, 4);
  EXPECT_EQ(def.count, 1);
  EXPECT_EQ(def.spacing, 6);
  EXPECT_EQ(def.angle, 30);
  // The length of a UUID written with hyphens: the stored definition gets an id although none was
  // given.
  EXPECT_EQ(def.id.size(), 36u);
}

}  // namespace
}  // namespace docmanager
