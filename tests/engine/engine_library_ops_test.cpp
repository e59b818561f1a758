// The library palettes' engine operations: brushes, hatches and patterns,
// symbols, images, script runs and page alignment, swatches; the structure
// effects' queries and the path effects.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/debug_log.h"
#include "engine/link_items.h"
#include "engine/norv_skia_engine.h"
#include "scene/core/scene.h"
#include "tests/engine/engine_fixture.h"

namespace engine {
namespace {

// Keeps what the engine captured and answers as told; set answer to false to play a store that
// refuses the brush.
struct FakeBrushes : NorvBrushStorePort {
  bool defineFromDictionary(const nlohmann::ordered_json& captured) override {
    defined.push_back(captured);
    return answer;
  }
  std::vector<nlohmann::ordered_json> defined;
  bool answer = true;
};

struct FakeHatches : NorvHatchStorePort {
  void takeDefinition(const nlohmann::ordered_json& captured) override { taken.push_back(captured); }
  std::vector<nlohmann::ordered_json> taken;
};

// Counts reloads, so a test can tell an operation that changed the symbol definitions from one
// that left them alone.
struct FakeSymbols : NorvSymbolStorePort {
  void reload() override { ++reloads; }
  int reloads = 0;
};

// Answers what it is told and records where it ran.
struct FakeScriptHost : ScriptHost {
  // The prefix "master:" or "scene:" shows which overload the engine chose. The master form also
  // notes the selection size, so "master:x():1" means the script x() ran with one object selected.
  std::optional<NorvSkiaScriptResult> runJSX(const std::string& script, vectormodel::NorvSkiaModel&,
                                             const std::vector<std::string>& selection,
                                             NorvScriptOrigin origin) override {
    runs.push_back("master:" + script + ":" + std::to_string(selection.size()));
    origins.push_back(origin);
    return result;
  }
  std::optional<NorvSkiaScriptResult> runJSX(const std::string& script, svgscene::Scene&,
                                             NorvScriptOrigin origin) override {
    runs.push_back("scene:" + script);
    origins.push_back(origin);
    return result;
  }
  std::optional<NorvSkiaScriptResult> result;
  std::vector<std::string> runs;
  std::vector<NorvScriptOrigin> origins;
};

// Claims to have a document in any case; a null scene plays a photo that has no paths overlay. The
// scene pointer is borrowed, so its owner must outlive the calls made through it.
struct FakePhoto : NorvPhotoPathsPort {
  bool hasDocument() const override { return true; }
  svgscene::Scene* pathsSceneOpaquePtr() override { return scene; }
  svgscene::Scene* scene = nullptr;
};

struct PhotoManager : testing::RecordingManager {
  std::shared_ptr<NorvPhotoPathsPort> photo_paths_model() override { return photo; }
  std::shared_ptr<NorvPhotoPathsPort> photo;
};

// The three squares are 40 wide with gaps of 20, which fixes the numbers tests expect: a and b
// together span 0 to 100, and c ends at 160 on a page 200 wide.
constexpr const char* kShapes =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com" width="200" height="100">)"
    R"(<g class="layer"><title>L</title>)"
    R"(<rect id="a" x="0" y="0" width="40" height="40" fill="#ff0000"/>)"
    R"(<rect id="b" x="60" y="0" width="40" height="40" fill="#0000ff"/>)"
    R"(<rect id="c" x="120" y="0" width="40" height="40" fill="#00ff00"/>)"
    R"(<path id="p" d="M0 80 C 40 60 80 100 120 80" stroke="#000" fill="none"/>)"
    R"(</g></svg>)";

class LibraryOps : public testing::EngineFixture {
 protected:
  void SetUp() override {
    // The base sets the defaults, the queue and the manager first; the stores and hooks below are
    // added to that same engine.
    EngineFixture::SetUp();
    engine->brushes_store = brushes;
    engine->hatch_store = hatches;
    engine->symbols_store = symbols;
    engine->script_host = host;
    // Records the selections the engine hands on. It does not write them into the scene, so a test
    // that needs one selected sets it itself.
    engine->onApplySelectionNids = [this](const Keys& ids) { applied.push_back(ids); };
  }
  // Counts the master recoveries the engine tries.
  void countRecoveries() {
    engine->lastKnownDocumentSVG = [this]() -> std::optional<std::string> {
      // Answers that there is no known document, so the attempt is counted but the engine stays
      // without a master.
      ++recoveries;
      return std::nullopt;
    };
  }

  std::shared_ptr<FakeBrushes> brushes = std::make_shared<FakeBrushes>();
  std::shared_ptr<FakeHatches> hatches = std::make_shared<FakeHatches>();
  std::shared_ptr<FakeSymbols> symbols = std::make_shared<FakeSymbols>();
  std::shared_ptr<FakeScriptHost> host = std::make_shared<FakeScriptHost>();
  std::vector<Keys> applied;
  int recoveries = 0;
};

const Payload kBrush = {{"id", "b1"}, {"name", "Dots"}, {"markup", "<circle cx=\"5\" cy=\"5\" r=\"5\"/>"},
                        {"x", 0},     {"y", 0},         {"w", 10},
                        {"h", 10},    {"spacing", 1},   {"scale", 1},
                        {"follow", true}};

// ---------------------------------------------------------------------------
// Brushes, hatches, patterns
// ---------------------------------------------------------------------------

TEST_F(LibraryOps, ARecordWithoutMarkupIsRefusedBeforeTheMasterIsLookedFor) {
  countRecoveries();
  Payload empty = kBrush;
  empty["markup"] = "";
  const struct {
    const char* what;
    Payload record;
  } cases[] = {{"empty markup", empty}, {"no markup", Payload{{"id", "x"}}}, {"not an object", Payload::array()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The answers start out empty, so a callback that was not called differs from one that
    // answered false.
    std::optional<bool> a, u, h;
    engine->js_apply_brush_to_selection_a(c.record, [&](bool ok) { a = ok; });
    engine->js_update_brush_on_selection_a(c.record, [&](bool ok) { u = ok; });
    engine->js_apply_hatch_to_selection_a(c.record, [&](bool ok) { h = ok; });
    EXPECT_EQ(a, false);
    EXPECT_EQ(u, false);
    EXPECT_EQ(h, false);
  }
  // All three operations look at the record first, so nine refused calls made no attempt to
  // recover a master.
  EXPECT_EQ(recoveries, 0);
  // With markup the master is looked for (and, missing, answers false).
  std::optional<bool> a;
  engine->js_apply_brush_to_selection_a(kBrush, [&](bool ok) { a = ok; });
  EXPECT_EQ(a, false);
  EXPECT_EQ(recoveries, 1);
}

TEST_F(LibraryOps, ApplyingABrushMakesStrokesWithoutSelectingAndRemovingSelectsWhatCameBack) {
  boot(kShapes);
  select({"p"});
  bool applied_ok = false;
  engine->js_apply_brush_to_selection_a(kBrush, [&](bool ok) { applied_ok = ok; });
  ASSERT_TRUE(applied_ok);
  EXPECT_EQ(label(), "Apply Brush");
  // The hook stays silent on apply, while the removal below calls it with the shapes that came
  // back.
  EXPECT_TRUE(applied.empty()) << "applying does not select";
  EXPECT_EQ(commitLines(), 1u);
  // Updating a stroke made with this brush works; a plain shape has none.
  bool updated = false;
  // Nothing is selected by hand between the calls, so the update has to find the new stroke
  // through the scene's own selection.
  engine->js_update_brush_on_selection_a(kBrush, [&](bool ok) { updated = ok; });
  EXPECT_TRUE(updated);
  EXPECT_TRUE(applied.empty());
  bool removed = false;
  engine->js_remove_brush_from_selection_a([&](bool ok) { removed = ok; });
  ASSERT_TRUE(removed);
  EXPECT_EQ(label(), "Remove Brush");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_FALSE(applied[0].empty());

  select({"a"});
  // Set to true beforehand, so that false can come from nothing but the callback.
  updated = true;
  const std::int64_t before = steps();
  engine->js_update_brush_on_selection_a(kBrush, [&](bool ok) { updated = ok; });
  EXPECT_FALSE(updated) << "a shape that is no stroke of the brush";
  EXPECT_EQ(steps(), before);
}

TEST_F(LibraryOps, ActiveBrushIsToolStateAndNoneOrEmptyMarkupClearsIt) {
  boot(kShapes);
  engine->js_set_active_brush_a(kBrush);
  Payload empty = kBrush;
  empty["markup"] = "";
  // A record with empty markup and no record at all both end the active brush. Neither is an edit,
  // so no undo step and no commit line may appear.
  engine->js_set_active_brush_a(empty);
  engine->js_set_active_brush_a(std::nullopt);
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(commitLines(), 0u);
}

TEST_F(LibraryOps, DefiningABrushAHatchAndAPatternCapturesTheSelection) {
  boot(kShapes);
  // Nothing selected: brush and pattern still ask the master (which has
  // nothing of its own selected either); hatch refuses at once.
  bool brush = true, hatch = true;
  std::optional<Dict> pattern = Dict::object();
  engine->js_define_brush_a([&](bool ok) { brush = ok; });
  engine->js_define_hatch_a([&](bool ok) { hatch = ok; });
  engine->js_define_pattern_a([&](std::optional<Dict> d) { pattern = std::move(d); });
  EXPECT_FALSE(brush);
  EXPECT_FALSE(hatch);
  EXPECT_FALSE(pattern);
  EXPECT_TRUE(brushes->defined.empty());
  EXPECT_TRUE(hatches->taken.empty());

  // From here on all three have two shapes to capture, and the same variables must flip to the
  // opposite answers.
  select({"a", "b"});
  engine->js_define_brush_a([&](bool ok) { brush = ok; });
  engine->js_define_hatch_a([&](bool ok) { hatch = ok; });
  engine->js_define_pattern_a([&](std::optional<Dict> d) { pattern = std::move(d); });
  EXPECT_TRUE(brush);
  EXPECT_TRUE(hatch);
  ASSERT_TRUE(pattern);
  ASSERT_EQ(brushes->defined.size(), 1u);
  // The captured record counts the selected objects, here a and b.
  EXPECT_EQ(brushes->defined[0]["count"], 2);
  ASSERT_EQ(hatches->taken.size(), 1u);
  EXPECT_NE(hatches->taken[0]["markup"].get<std::string>().find("<rect"), std::string::npos);
  // The pattern tile takes the width of the selection: a starts at 0 and b ends at 60 + 40 = 100.
  EXPECT_EQ((*pattern)["w"], 100);
  EXPECT_EQ(steps(), 0) << "defining changes no document";
  // The brushes store's refusal is the answer.
  brushes->answer = false;
  // The capture itself still works here, so false can come from the store alone.
  engine->js_define_brush_a([&](bool ok) { brush = ok; });
  EXPECT_FALSE(brush);
}

TEST_F(LibraryOps, AHatchAppliedReadsBackAndAMixedSelectionHasNone) {
  boot(kShapes);
  select({"a"});
  const Payload hatch = {{"id", "h1"}, {"markup", "<path d=\"M0 0 L10 0\" stroke=\"#000\"/>"},
                         {"x", 0},     {"y", 0},
                         {"w", 10},    {"h", 1},
                         {"spacing", 4}, {"scale", 1},
                         {"angle", 45}};
  bool ok = false;
  engine->js_apply_hatch_to_selection_a(hatch, [&](bool r) { ok = r; });
  ASSERT_TRUE(ok);
  EXPECT_EQ(label(), "Apply Hatch");
  // Unlike a brush, an applied hatch is handed on as the new selection.
  ASSERT_EQ(applied.size(), 1u);
  std::optional<NorvHatchDef> def;
  engine->js_hatch_def_for_selection_a([&](std::optional<NorvHatchDef> d) { def = std::move(d); });
  ASSERT_TRUE(def);
  EXPECT_EQ(def->angle, 45);
  EXPECT_EQ(def->spacing, 4);
  // The hatch group and a plain shape: no common definition.
  Keys mixed = model().masterSelectionNids();
  // The selection now holds the hatch result and the plain square b, which has no definition to
  // share.
  mixed.push_back(key("b"));
  model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids(mixed);
  // A default definition is put in first, so an empty result shows that the engine answered with
  // none.
  def = NorvHatchDef{};
  engine->js_hatch_def_for_selection_a([&](std::optional<NorvHatchDef> d) { def = std::move(d); });
  EXPECT_FALSE(def);
  // Removing selects what the master answered.
  model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids({applied[0]});
  engine->js_remove_hatch_from_selection_a([&](bool r) { ok = r; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(label(), "Remove Hatch");
  // The hook was called once for applying and once for removing.
  EXPECT_EQ(applied.size(), 2u);
}

TEST(HatchDefReader, NeedsATextMarkupAndTakesWhatHasTheRightType) {
  // A definition needs markup that is text; an array, or a number under that key, gives no
  // definition at all.
  EXPECT_FALSE(hatchDefFromDictionary(Payload::array()));
  EXPECT_FALSE(hatchDefFromDictionary(Payload{{"markup", 3}}));
  // Once the markup is valid, the other fields stand or fall alone. The number 4 is dropped from
  // the markups, the numeric preset becomes empty and the textual spacing takes its default, while
  // count and angle are kept.
  const auto def = hatchDefFromDictionary(Payload{{"markup", "<path/>"},
                                                  {"markups", {"<a/>", 4, "<b/>"}},
                                                  {"count", 3},
                                                  {"preset", 7},
                                                  {"angle", 30},
                                                  {"spacing", "wide"}});
  ASSERT_TRUE(def);
  EXPECT_EQ(def->markups, (std::vector<std::string>{"<a/>", "<b/>"}));
  EXPECT_EQ(def->count, 3);
  EXPECT_EQ(def->preset, "");
  EXPECT_EQ(def->angle, 30);
  EXPECT_EQ(def->spacing, NorvHatchDef{}.spacing);
  // Writing a definition out and reading it again must give an equal one, so a new field has to be
  // added on both sides.
  EXPECT_EQ(hatchDefFromDictionary(hatchDefToDictionary(*def)), def);
}

// ---------------------------------------------------------------------------
// Symbols
// ---------------------------------------------------------------------------

TEST(SymbolPlacement, MarkupEscapesTheReferenceAndWritesShortestNumbers) {
  // The id goes into both href forms and is escaped in each, because a raw ampersand, angle
  // bracket or quote would break the attribute. Whole numbers are written without decimals.
  EXPECT_EQ(NorvSkiaEngine::symbolPlacementMarkup("a&b<c\"d", 256, 346, 100, 100),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
            "<use id=\"norv_place_use\" xlink:href=\"#a&amp;b&lt;c&quot;d\" href=\"#a&amp;b&lt;c&quot;d\" "
            "x=\"256\" y=\"346\" width=\"100\" height=\"100\"/></svg>");
  // Fractions keep their shortest form, so 0.1 does not turn into a long run of digits.
  EXPECT_NE(NorvSkiaEngine::symbolPlacementMarkup("s", 0.1, -2.5, 40, 20).find("x=\"0.1\" y=\"-2.5\" width=\"40\""),
            std::string::npos);
}

TEST(SymbolPlacement, SizeComesFromAReadableViewBox) {
  // A size is taken when the viewBox holds exactly four finite numbers, split by spaces or commas,
  // with a positive width and height. A zero or negative side, a missing or fifth number, a unit,
  // inf or nan gives 100 by 100.
  const struct {
    const char* viewBox;  // nullptr: none
    double w, h;
  } cases[] = {{"0,0,40,20", 40, 20},  {"0 0 40 0", 100, 100}, {nullptr, 100, 100},  {"0 0 -4 20", 100, 100},
               {"0 0 40", 100, 100},   {"0 0 4 2 9", 100, 100}, {" 0  0 , 8 6 ", 8, 6}, {"0 0 4px 2", 100, 100},
               {"0 0 inf 5", 100, 100}, {"0 0 5 nan", 100, 100}};
  for (const auto& c : cases) {
    NorvXMLScan::Block b;
    // Without a viewBox the attribute is left out altogether, which differs from an empty value.
    if (c.viewBox) b.attrs["viewBox"] = c.viewBox;
    SCOPED_TRACE(c.viewBox ? c.viewBox : "(none)");
    EXPECT_EQ(NorvSkiaEngine::symbolPlacementSize(b), std::make_pair(c.w, c.h));
  }
}

constexpr const char* kSymbolDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" stroke-width="5" )"
    R"(width="612" height="792"><defs>)"
    R"(<symbol id="wide" viewBox="0,0,40,20"><title>Wide</title><rect width="40" height="20"/></symbol>)"
    R"(<symbol id="sq"><rect width="10" height="10"/></symbol></defs>)"
    R"(<g class="layer"><title>L</title><rect id="a" x="0" y="0" width="40" height="40"/></g></svg>)";

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(LibraryOps, PlacingASymbolCentresItOnThePageAsOneStep) {
  boot(kSymbolDoc);
  // The symbol has no viewBox and takes the size 100 by 100. On the page of 612 by 792 it is
  // centred at (612 - 100) / 2 = 256 and (792 - 100) / 2 = 346.
  engine->js_place_symbol_a("sq");
  EXPECT_EQ(label(), "Place Symbol");
  EXPECT_EQ(steps(), 1);
  // A stroke width written before the page width is not the page width.
  EXPECT_NE(svg().find(R"(x="256" y="346" width="100" height="100")"), std::string::npos) << svg();
  EXPECT_EQ(svg().find("norv_place_use"), std::string::npos) << "the paste gives the instance its own id";
  // This one has a viewBox of 40 by 20, so it lands at (612 - 40) / 2 = 286 and (792 - 20) / 2 =
  // 386.
  engine->js_place_symbol_a("wide");
  EXPECT_NE(svg().find(R"(x="286" y="386" width="40" height="20")"), std::string::npos) << svg();
  engine->js_place_symbol_a("none-such");
  // An unknown symbol id places nothing, so the count stays at the two placements before it.
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(symbols->reloads, 0) << "placing leaves the list to the palette";
}

TEST_F(LibraryOps, ALibraryGlyphPlacedTwiceIsOneSymbolWithTwoInstances) {
  boot(kSymbolDoc);
  // Counted before placing, because the document already defines symbols of its own.
  const std::size_t symbolsBefore = count_of(svg(), "<symbol");
  // The key of three spaces cannot stand in an id, so it is written as three underscores after the
  // prefix norv_libsym_.
  engine->js_place_library_symbol_a("M0 0 L10 0 L10 10 Z", "Tri", "   ", 50);
  // The same key leads to the same id, so the second call finds the definition and adds just
  // another instance.
  engine->js_place_library_symbol_a("M0 0 L10 0 L10 10 Z", "Tri", "   ", 50);
  const std::string text = svg();
  EXPECT_EQ(count_of(text, "<symbol"), symbolsBefore + 1);
  EXPECT_EQ(count_of(text, "id=\"norv_libsym____\""), 1u) << text;
  EXPECT_EQ(count_of(text, "#norv_libsym____\""), 2u * 2u) << "two uses, each with href and xlink:href";
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(label(), "Place Symbol");
  // Both placements made an undo step, but the second left the definitions as they were.
  EXPECT_EQ(symbols->reloads, 1) << "only the new definition reloads the list";
}

TEST_F(LibraryOps, SymbolDefinitionEditsReloadThePaletteOnlyWhenTheyChangedSomething) {
  boot(kSymbolDoc);
  // Starts with text in it, so the empty id afterwards is the engine's answer to an unknown
  // symbol.
  std::string made = "x";
  engine->js_duplicate_symbol_a("none-such", "T", [&](std::string id) { made = std::move(id); });
  EXPECT_EQ(made, "");
  bool renamed = true;
  // An empty name is refused, even though the symbol exists.
  engine->js_rename_symbol_a("sq", "", [&](bool ok) { renamed = ok; });
  EXPECT_FALSE(renamed);
  EXPECT_EQ(symbols->reloads, 0);
  EXPECT_EQ(steps(), 0);

  engine->js_duplicate_symbol_a("sq", "Copy", [&](std::string id) { made = std::move(id); });
  EXPECT_FALSE(made.empty());
  engine->js_rename_symbol_a("sq", "Square", [&](bool ok) { renamed = ok; });
  EXPECT_TRUE(renamed);
  EXPECT_EQ(label(), "Symbol Options");
  engine->js_delete_symbol_a(made);
  EXPECT_EQ(label(), "Delete Symbol");
  // The duplicate, the rename and the deletion reload once each; the two refused calls above added
  // nothing.
  EXPECT_EQ(symbols->reloads, 3);

  // Breaking the link of a selection without instances makes nothing.
  select({"a"});
  // Starts at -1 so that an answer of 0 can be told from no answer.
  std::int64_t broken = -1;
  engine->js_break_link_to_symbol_a([&](std::int64_t n) { broken = n; });
  EXPECT_EQ(broken, 0);
  // A symbol of the selection, then its instance broken apart and selected.
  engine->js_create_symbol_from_selection_a();
  EXPECT_EQ(label(), "Create Symbol");
  EXPECT_EQ(symbols->reloads, 4);
  // Forgets earlier selections so that the next check sees what breaking the link handed on.
  applied.clear();
  engine->js_break_link_to_symbol_a([&](std::int64_t n) { broken = n; });
  EXPECT_GT(broken, 0);
  ASSERT_EQ(applied.size(), 1u);
  // The number answered is the number of objects handed on for selection.
  EXPECT_EQ(static_cast<std::int64_t>(applied[0].size()), broken);
  // Breaking a link changes instances and not definitions, so the palette has nothing to reload.
  EXPECT_EQ(symbols->reloads, 4);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

constexpr const char* kImageDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:se="http://svg-edit.googlecode.com" width="200" height="100"><g class="layer"><title>L</title>)"
    R"(<image id="plain" xlink:href="data:image/png;base64,AAAA" width="10" height="10"/>)"
    R"(<image id="linked" xlink:href="data:image/png;base64,BBBB" se:link-href="/tmp/b.png" se:link-name="b.png" )"
    R"(se:preview-scaled="1" width="10" height="10"/>)"
    R"(</g></svg>)";

TEST_F(LibraryOps, EmbeddingAnImageWithoutLinkMarksMakesNoStep) {
  boot(kImageDoc);
  engine->js_embed_image_a("plain");
  // The picture already lies in the document and has no link to take away, so nothing is
  // committed.
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(commitLines(), 0u);
  engine->js_embed_image_a("linked");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Embed Image");
  // Embedding removes the link mark and leaves the picture in the document.
  EXPECT_EQ(svg().find("se:link-href"), std::string::npos);
}

TEST_F(LibraryOps, AProxyKeepsTheFirstPictureAndAnAbsentPreviewFlagKeepsTheMark) {
  boot(kImageDoc);
  engine->js_update_image_a("linked", "data:proxy1", "/tmp/b.png", "b.png", true, false, std::nullopt, std::nullopt);
  // A second proxy replaces the shown picture. Were the saved one replaced too, the first proxy
  // would pass for the original and the full picture would be lost.
  engine->js_update_image_a("linked", "data:proxy2", "", "", true, false, std::nullopt, std::nullopt);
  EXPECT_EQ(label(), "Update Link");
  EXPECT_EQ(steps(), 2);
  std::vector<NorvLinkItem> items = linkItemsFromSVG(svg());
  // The list follows document order, so index 0 is the plain image and index 1 the linked one.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].href, "data:proxy2");
  EXPECT_EQ(items[1].orig, "data:image/png;base64,BBBB") << "the second proxy keeps the first saved picture";
  EXPECT_TRUE(items[1].preview) << "no flag given: the mark stays";
  // Here the preview flag is given as false, which clears the mark, while the absent flag in the
  // calls above left it alone.
  engine->js_update_image_a("linked", "data:full", "", "", false, true, std::nullopt, false);
  items = linkItemsFromSVG(svg());
  EXPECT_EQ(items[1].orig, "data:full") << "restored: no saved picture any more";
  EXPECT_FALSE(items[1].preview);
  EXPECT_EQ(steps(), 3);
}

TEST_F(LibraryOps, SelectingAnImageByIdSelectsItAndAnUnknownIdSelectsNothing) {
  boot(kImageDoc);
  engine->js_select_image_a("nope");
  // An unknown id leaves the selection alone and does not hand on an empty one.
  EXPECT_TRUE(applied.empty());
  engine->js_select_image_a("plain");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], keys({"plain"}));
  EXPECT_EQ(steps(), 0);
  // Extraction writes the new file's path into the document, which makes it an undoable edit,
  // unlike the selection before it.
  engine->js_extract_image_a("plain", "", "/tmp/out.png", "out.png");
  EXPECT_EQ(label(), "Extract Image");
  EXPECT_NE(svg().find("/tmp/out.png"), std::string::npos);
}

TEST(ImageRows, WidthAndHeightAreWholeNumbersWithinRangeElseZero) {
  // Fractions are cut towards zero, so 10.9 gives 10 and -3.5 gives -3. The value must also fit in
  // 64 bits: 9.2e18 does, while 9.3e18 lies past the limit of about 9.22e18 and gives 0. A unit,
  // an empty text, inf or nan gives 0 too.
  const struct {
    const char* width;
    std::int64_t w;
  } cases[] = {{"100", 100},  {"10.9", 10},         {"-3.5", -3},      {" 12 ", 12}, {"100px", 0},
               {"", 0},       {"abc", 0},           {"inf", 0},        {"nan", 0},   {"1e300", 0},
               {"9.3e18", 0}, {"9.2e18", 9200000000000000000}, {"+7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(imageItemFromAttributes({{"width", c.width}, {"height", c.width}}).w, c.w);
    EXPECT_EQ(imageItemFromAttributes({{"width", c.width}, {"height", c.width}}).h, c.w);
  }
  const NorvLinkItem bare = imageItemFromAttributes({{"href", "a.png"}});
  EXPECT_EQ(bare.w, 0);
  EXPECT_EQ(bare.name, "image");
  EXPECT_FALSE(bare.linked);
  EXPECT_EQ(bare.orig, "a.png");
  EXPECT_FALSE(bare.preview);
  // The presence of the attribute counts, not its text, so even an empty value sets the flag.
  EXPECT_TRUE(imageItemFromAttributes({{"se:preview-scaled", ""}}).preview) << "any value marks it";
}

// ---------------------------------------------------------------------------
// Scripts and page alignment
// ---------------------------------------------------------------------------

TEST_F(LibraryOps, AScriptAnswerDropsEmptyValuesAndErrors) {
  boot(kShapes);
  select({"a"});
  // The log and the caller differ on errors. An empty error leaves the log line ending in nothing
  // and an absent one reads "unknown error", yet the caller gets no error text in both cases.
  const struct {
    NorvSkiaScriptResult host;
    bool ok;
    std::optional<std::string> error, value;
    const char* log;
  } cases[] = {
      {{true, "hi", std::nullopt, "", false}, true, std::nullopt, std::nullopt, "run ok (committed=no)"},
      {{true, "", "", "42", false}, true, std::nullopt, "42", "run ok (committed=no)"},
      {{false, "", "", "", false}, false, std::nullopt, std::nullopt, "script run failed: "},
      {{false, "", std::nullopt, "", false}, false, std::nullopt, std::nullopt, "script run failed: unknown error"},
      {{false, "", "boom", "", false}, false, "boom", std::nullopt, "script run failed: boom"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the last line read below belongs to this run.
    clearDebugLines();
    host->result = c.host;
    NorvScriptResult r;
    engine->js_run_jsx_a("x()", NorvScriptOrigin::user, [&](NorvScriptResult got) { r = std::move(got); });
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.value, c.value);
    ASSERT_FALSE(recentDebugLines().empty());
    EXPECT_EQ(recentDebugLines().back().message, c.log);
  }
  // The trailing 1 is the size of the selection passed to the host, which is the square a.
  EXPECT_EQ(host->runs.back(), "master:x():1");
  EXPECT_EQ(commitLines(), 0u) << "nothing committed when the host says so";
}

TEST_F(LibraryOps, AScriptThatCommittedPostsTheCommitAndTheInterfaceRunsItRestricted) {
  boot(kShapes);
  // The last field tells the engine that the script changed the document, so a commit has to be
  // posted.
  host->result = NorvSkiaScriptResult{true, "", std::nullopt, "", true};
  engine->js_run_jsx_a("edit()", NorvScriptOrigin::user, {});
  EXPECT_EQ(commitLines(), 1u);
  // Called through the interface, whose form takes no origin, so the engine has to supply one
  // itself. It picks service, not user, for such a caller.
  NorvEditorEngine& iface = *engine;
  iface.js_run_jsx_a("edit()", {});
  ASSERT_EQ(host->origins.size(), 2u);
  EXPECT_EQ(host->origins[0], NorvScriptOrigin::user);
  EXPECT_EQ(host->origins[1], NorvScriptOrigin::service);
}

TEST_F(LibraryOps, AScriptWithoutAMasterOrHostAnswersNoWebview) {
  NorvScriptResult r;
  // Nothing has been booted, so there is no master to run on, although a host is set.
  engine->js_run_jsx_a("1", NorvScriptOrigin::user, [&](NorvScriptResult got) { r = std::move(got); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no webview");
  boot(kShapes);
  // Now there is a master but no host, and the caller gets the same message.
  engine->script_host = nullptr;
  engine->js_run_jsx_a("1", NorvScriptOrigin::user, [&](NorvScriptResult got) { r = std::move(got); });
  EXPECT_EQ(r.error, "no webview");
}

TEST_F(LibraryOps, APhotoWindowRunsScriptsOnItsPathsOverlayAndNeverOnTheMaster) {
  boot(kShapes);
  auto photoManager = std::make_shared<PhotoManager>();
  auto photo = std::make_shared<FakePhoto>();
  photoManager->photo = photo;
  // Swapping the manager turns the engine into a photo window. The master stays booted, so a run
  // that wrongly went there would show up in the host's list.
  engine->gui_delegatex_store = photoManager;
  host->result = NorvSkiaScriptResult{true, "", std::nullopt, "", true};
  NorvScriptResult r;
  // No overlay: the fixed message, and the master is left alone.
  engine->js_run_jsx_a("1", NorvScriptOrigin::user, [&](NorvScriptResult got) { r = std::move(got); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "This document has no paths overlay for scripts to draw on.");
  EXPECT_TRUE(host->runs.empty());
  // This model owns the scene that the photo points to, so it has to stay alive through the run
  // below.
  vectormodel::NorvSkiaModel overlay;
  ASSERT_TRUE(overlay.loadMasterSVG(std::string(kShapes)));
  photo->scene = overlay.masterSceneOpaquePtr();
  engine->js_run_jsx_a("1", NorvScriptOrigin::user, [&](NorvScriptResult got) { r = std::move(got); });
  EXPECT_TRUE(r.ok);
  // The "scene:" prefix shows that the other overload ran, and the single entry shows that the
  // master was not run as well.
  EXPECT_EQ(host->runs, std::vector<std::string>{"scene:1"});
  EXPECT_EQ(recentDebugLines().back().message, "run ok on paths scene (committed=yes)");
  EXPECT_EQ(commitLines(), 0u) << "the photo model commits its own scene";
}

TEST_F(LibraryOps, AligningToThePageMovesTheSelectionAndNothingSelectedDoesNothing) {
  boot(kShapes);
  // Nothing is selected yet, so there is nothing to move and no step.
  engine->js_align_page_a("r");
  EXPECT_EQ(steps(), 0);
  select({"a"});
  engine->js_align_page_a("r");
  EXPECT_EQ(steps(), 1);
  // The page is 200 wide and the square 40, so its right edge meets the page at x = 200 - 40 =
  // 160.
  EXPECT_NE(svg().find(R"(id="a" x="160")"), std::string::npos) << svg();
}

// ---------------------------------------------------------------------------
// Swatches
// ---------------------------------------------------------------------------

TEST(SwatchColour, NormalisedForTheCurrentPaint) {
  // The word none is lowered to small letters and gets no sign. Other text gets a leading # unless
  // it has one already, so an empty text turns into a lone #.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"NONE", "none"}, {"None", "none"}, {"ff0000", "#ff0000"}, {"#00ff00", "#00ff00"}, {"", "#"}};
  for (const auto& c : cases) EXPECT_EQ(NorvSkiaEngine::normalisedSwatchColour(c.in), c.out) << c.in;
}

TEST(SwatchGradient, KindStopsAndConicalParameters) {
  const struct {
    const char* type;
    // The type is matched with its case, so "Radial" is not known as radial and falls back to
    // linear, as linearGradient does.
    const char* kind;
  } kinds[] = {{"radialGradient", "radial"}, {"radial", "radial"}, {"conical", "conical"},
               {"sweep", "sweep"},           {"Radial", "linear"}, {"linearGradient", "linear"}};
  for (const auto& k : kinds)
    EXPECT_EQ(NorvSkiaEngine::swatchGradient(Payload{{"type", k.type}}).kind, k.kind) << k.type;
  const auto g = NorvSkiaEngine::swatchGradient(
      Payload{{"type", "radial"}, {"angle", 30}, {"stops", {{{"offset", 0}, {"color", "#fff"}},
                                                            {{"offset", 1}, {"color", "#000"}, {"opacity", 0.5}}}}});
  ASSERT_EQ(g.stops.size(), 2u);
  // A stop without an opacity becomes fully opaque, while the given 0.5 on the next stop is kept.
  EXPECT_EQ(g.stops[0]["opacity"], 1.0);
  EXPECT_EQ(g.stops[1]["opacity"], 0.5);
  EXPECT_EQ(g.angle, 30);
  EXPECT_TRUE(g.params.is_null()) << "only a conical gradient has parameters";
  // Without coordinates the conical parameters take defaults: the start at 0, the end at 0.5 and
  // the focus in the centre.
  const auto conical = NorvSkiaEngine::swatchGradient(Payload{{"type", "conical"}});
  EXPECT_EQ(conical.params["startRadius"], 0.0);
  EXPECT_EQ(conical.params["endRadius"], 0.5);
  EXPECT_EQ(conical.params["focusOffset"], 0.0);
  // The radii are held to a range, so 5 drops to 2 and 0 rises to 0.01. The focus offset is the
  // distance from centre to focus: 0.3 across and 0.4 down give 0.5.
  const auto clamped = NorvSkiaEngine::swatchGradient(
      Payload{{"type", "conical"}, {"coords", {{"r0", 5}, {"r", 0}, {"cx", 0.5}, {"cy", 0.5}, {"fx", 0.8}, {"fy", 0.9}}}});
  EXPECT_EQ(clamped.params["startRadius"], 2.0);
  EXPECT_EQ(clamped.params["endRadius"], 0.01);
  EXPECT_NEAR(clamped.params["focusOffset"].get<double>(), 0.5, 1e-12);
}

// Square a is linked to swatch w1 and square b to none, so an effect on linked paint can be told
// from one on the selection.
constexpr const char* kSwatchDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com" width="200" height="100">)"
    R"(<g class="layer"><title>L</title>)"
    R"(<rect id="a" x="0" y="0" width="40" height="40" fill="#112233" se:fill-swatch="w1"/>)"
    R"(<rect id="b" x="60" y="0" width="40" height="40" fill="#0000ff"/>)"
    R"(</g></svg>)";

TEST_F(LibraryOps, ASwatchWithNothingToPaintBecomesTheCurrentPaint) {
  boot(kSwatchDoc);
  // Nothing is selected, so the colour goes to the manager as the current paint. Just the side
  // that changed is named, which is why the other reads as a dash.
  engine->js_swatch_apply_to_selection_a("fill", "w1", "ff0000");
  engine->js_swatch_apply_to_selection_a("stroke", "w2", "NONE");
  EXPECT_EQ(manager->paintRefreshes, (std::vector<std::string>{"#ff0000/-", "-/none"}));
  EXPECT_EQ(steps(), 0);
  // Painted on the selection: no notice, one step, the swatch linked.
  select({"b"});
  engine->js_swatch_apply_to_selection_a("fill", "w9", "00ff00");
  EXPECT_EQ(steps(), 1);
  // Still the two notices from above, since painting a selected object does not change the current
  // paint by this way.
  EXPECT_EQ(manager->paintRefreshes.size(), 2u);
  EXPECT_NE(svg().find("se:fill-swatch=\"w9\""), std::string::npos) << svg();
}

TEST_F(LibraryOps, TheCharactersBeingTypedTakeAFillSwatchAndNothingElseHappens) {
  boot(kSwatchDoc);
  // An object is selected on purpose, to show that characters being edited come before the
  // selection.
  select({"b"});
  std::vector<StringMap> styles;
  engine->textEditCharStyle = [&](const StringMap& s) {
    styles.push_back(s);
    // True says the text editor took the style, and the engine then stops before it touches the
    // selection.
    return true;
  };
  engine->js_swatch_apply_to_selection_a("fill", "w1", "ff0000");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0], (StringMap{{"fill", "#ff0000"}, {"fsw", "w1"}}));
  EXPECT_EQ(steps(), 0);
  EXPECT_TRUE(manager->paintRefreshes.empty());
  // A stroke swatch does not ask the text editor.
  engine->js_swatch_apply_to_selection_a("stroke", "w1", "ff0000");
  // The hook would have taken the stroke too, but it was not asked, so the stroke went to the
  // selected square and made the one step.
  EXPECT_EQ(styles.size(), 1u);
  EXPECT_EQ(steps(), 1);
}

TEST_F(LibraryOps, ALiveSwatchUpdateRepaintsWithoutAStepAndTheFinalOneIsUndoable) {
  boot(kSwatchDoc);
  int repaints = 0;
  // Counts repaints, which are the one visible sign of a live update, since it leaves neither a
  // step nor a commit line.
  engine->onTransformPreviewRepaint = [&] { ++repaints; };
  engine->js_swatch_update_a("w1", "#abcdef", false);
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(commitLines(), 0u);
  // The colour is the one already shown by the live update, yet the final call must still make a
  // step, or the drag could not be undone.
  engine->js_swatch_update_a("w1", "#abcdef", true);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Update Swatch");
  // Usage counts the linked paint; deleting the references drops it.
  NorvSwatchUsage usage;
  engine->js_swatch_usage_a([&](NorvSwatchUsage u) { usage = std::move(u); });
  // One use is the fill of square a, the single paint in the document linked to w1.
  EXPECT_EQ(usage["w1"], 1);
  engine->js_swatch_delete_refs_a("w1");
  EXPECT_EQ(label(), "Delete Swatch");
  engine->js_swatch_usage_a([&](NorvSwatchUsage u) { usage = std::move(u); });
  // Asks with count because the entry must be gone, and indexing the map would itself insert a
  // zero.
  EXPECT_EQ(usage.count("w1"), 0u);
}

TEST_F(LibraryOps, TheLibraryIsWrittenWithOrWithoutAStepAndNeverWithoutAMaster) {
  std::string library = "x";
  // Not booted yet, so the library comes back as an empty text and, below, no colours are added.
  engine->js_swatch_get_library_a([&](std::string l) { library = std::move(l); });
  EXPECT_EQ(library, "");
  std::int64_t added = -1;
  engine->js_swatch_autocreate_a([&](std::int64_t n) { added = n; });
  EXPECT_EQ(added, 0);
  boot(kSwatchDoc);
  const std::string json = R"([{"id":"w1","name":"Ink","hex":"#112233"}])";
  // The flag decides about undo: false stores the library without a step, while true below makes
  // one.
  engine->js_swatch_set_library_a(json, false);
  EXPECT_EQ(steps(), 0);
  engine->js_swatch_get_library_a([&](std::string l) { library = std::move(l); });
  EXPECT_NE(library.find("Ink"), std::string::npos) << library;
  engine->js_swatch_set_library_a(R"([{"id":"w1","name":"Ink 2","hex":"#112233"}])", true);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Set Swatches");
  engine->js_swatch_autocreate_a([&](std::int64_t n) { added = n; });
  // The fill #0000ff of square b is not in the library, so there is at least one colour to add.
  EXPECT_GE(added, 1);
  EXPECT_EQ(label(), "Add Unused Colors");
}

TEST_F(LibraryOps, AGradientSwatchGoesToTheSelectionOnly) {
  boot(kSwatchDoc);
  const Payload g = {{"type", "radialGradient"},
                     {"stops", {{{"offset", 0}, {"color", "#ffffff"}}, {{"offset", 1}, {"color", "#000000"}}}}};
  // With nothing selected a gradient does nothing here, whereas a plain colour would go to the
  // manager as the current paint.
  engine->js_swatch_apply_gradient_a(g, "fill");
  EXPECT_EQ(steps(), 0);
  select({"b"});
  engine->js_swatch_apply_gradient_a(g, "fill");
  EXPECT_EQ(steps(), 1);
  EXPECT_NE(svg().find("<radialGradient"), std::string::npos) << svg();
}

// ---------------------------------------------------------------------------
// Structure effects and their queries
// ---------------------------------------------------------------------------

TEST_F(LibraryOps, StructureEffectsAndQueriesOnEdgeSelections) {
  boot(kShapes);
  // Every value starts as the opposite of the expected answer, so a callback that was not called
  // would fail the test.
  std::tuple<bool, bool, std::int64_t> caps{true, true, 0};
  engine->js_blend_caps_a([&](bool m, bool r, std::int64_t s) { caps = {m, r, s}; });
  EXPECT_EQ(caps, std::make_tuple(false, false, std::int64_t{-1}));
  // Three objects are one too many for divide, and the single object below is too few for merge.
  select({"a", "b", "c"});
  engine->js_pathfinder_ex_a("divide");
  EXPECT_EQ(steps(), 0) << "divide takes exactly two";
  select({"a"});
  engine->js_pathfinder_ex_a("merge");
  EXPECT_EQ(steps(), 0);
  std::int64_t made = -1;
  engine->js_blend_make_a(5, [&](std::int64_t n) { made = n; });
  EXPECT_EQ(made, 0) << "one object does not blend";
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(commitLines(), 0u);
}

TEST_F(LibraryOps, MeshSeedFillIsTheFirstFillOrBlackAndNoneForAPaintServer) {
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
       R"X(<rect id="u" width="10" height="10" fill="url(#g)"/><rect id="n" width="10" height="10"/>)X"
       R"X(<rect id="s" width="10" height="10" style="stroke:red; fill: #336699 "/></g></svg>)X");
  // A fill that refers to a paint server gives no seed, and a shape without a fill gives black,
  // the SVG default. A fill inside the style attribute is found past the stroke and trimmed of its
  // spaces.
  const struct {
    const char* id;
    const char* seed;
  } cases[] = {{"u", ""}, {"n", "#000000"}, {"s", "#336699"}};
  for (const auto& c : cases) {
    select({c.id});
    std::string seed = "?";
    engine->js_mesh_seed_fill_a([&](std::string s) { seed = std::move(s); });
    EXPECT_EQ(seed, c.seed) << c.id;
  }
  // With nothing selected the answer is empty, not black, so it differs from a shape without a
  // fill.
  model().masterSceneOpaquePtr()->selection_.clear();
  std::string seed = "?";
  engine->js_mesh_seed_fill_a([&](std::string s) { seed = std::move(s); });
  EXPECT_EQ(seed, "");
}

// ---------------------------------------------------------------------------
// Path effects and anchor points
// ---------------------------------------------------------------------------

TEST_F(LibraryOps, DegenerateEffectsMakeNothingAndNoStep) {
  boot(kShapes);
  select({"p"});
  // Each row holds a value that would leave the path as it is or cannot be used. A free distort
  // needs exactly eight offsets, so both seven and nine are refused.
  const struct {
    const char* what;
    std::function<void(NorvSkiaEngine&, NorvSkiaEngine::Count)> run;
  } cases[] = {
      {"free distort, 7 offsets", [](auto& e, auto d) { e.js_free_distort_a({1, 2, 3, 4, 5, 6, 7}, d); }},
      {"free distort, 9 offsets", [](auto& e, auto d) { e.js_free_distort_a({1, 2, 3, 4, 5, 6, 7, 8, 9}, d); }},
      {"free distort, no move", [](auto& e, auto d) { e.js_free_distort_a({0, 0, 0, 0, 0, 0, 0, 0}, d); }},
      {"twirl 0", [](auto& e, auto d) { e.js_twirl_a(0, d); }},
      {"punk & bloat 0", [](auto& e, auto d) { e.js_punk_bloat_a(0, d); }},
      {"trim 0..1", [](auto& e, auto d) { e.js_trim_path_a(0, 1, false, d); }},
      {"roughen, no length", [](auto& e, auto d) { e.js_roughen_a(0, 3, 1, d); }},
      {"zig zag, no size", [](auto& e, auto d) { e.js_zigzag_a(0, 4, false, d); }},
      {"tweak, nothing moves", [](auto& e, auto d) { e.js_tweak_a(5, 5, false, false, false, 1, d); }},
      {"hatch fill, no spacing", [](auto& e, auto d) { e.js_hatch_fill_a(45, 0, 1, d); }},
  };
  for (const auto& c : cases) {
    // The count starts at -1, so a row passes when its callback was called with 0 and not when it
    // was skipped.
    std::int64_t n = -1;
    c.run(*engine, [&](std::int64_t got) { n = got; });
    EXPECT_EQ(n, 0) << c.what;
  }
  EXPECT_EQ(steps(), 0);
  EXPECT_TRUE(applied.empty());
  // Nothing selected: 0 for a sound effect too.
  model().masterSceneOpaquePtr()->selection_.clear();
  std::int64_t n = -1;
  // An angle of 90 would change a path, so the answer of 0 comes from the empty selection.
  engine->js_twirl_a(90, [&](std::int64_t got) { n = got; });
  EXPECT_EQ(n, 0);
}

TEST_F(LibraryOps, EffectsCountAndSelectWhatTheyMade) {
  boot(kShapes);
  select({"p"});
  std::int64_t n = -1;
  // The flag keeps what lies outside the range. From 0 to 1 nothing lies outside, so this makes
  // nothing.
  engine->js_trim_path_a(0, 1, true, [&](std::int64_t got) { n = got; });
  EXPECT_EQ(n, 0) << "the complement of the whole path is nothing";
  // Outside 0.25 to 0.75 lie the first and the last quarter of the path, so something is left to
  // make.
  engine->js_trim_path_a(0.25, 0.75, true, [&](std::int64_t got) { n = got; });
  EXPECT_GT(n, 0);
  EXPECT_EQ(label(), "Trim Path");
  ASSERT_EQ(applied.size(), 1u);
  // The count answered and the selection handed on must agree.
  EXPECT_EQ(static_cast<std::int64_t>(applied.back().size()), n);

  select({"a"});
  // An absurd ridge count is held to the master's range (which bounds the
  // work itself) instead of wrapping round to a negative count.
  engine->js_zigzag_a(4, std::numeric_limits<std::int64_t>::max(), false, [&](std::int64_t got) { n = got; });
  EXPECT_EQ(n, 1);
  // A fresh shape is taken, so the count does not depend on what the first zig zag made.
  select({"b"});
  engine->js_zigzag_a(4, 3, true, [&](std::int64_t got) { n = got; });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(label(), "Zig Zag");
  // The keys handed to the hook have to match the master's own selection, or the canvas and the
  // document would disagree.
  EXPECT_EQ(applied.back(), model().masterSelectionNids());
  // Two offsets belong to each of the four corners, here (5, 0), (0, 5), (-5, 0) and (0, -5).
  std::vector<double> distort{5, 0, 0, 5, -5, 0, 0, -5};
  select({"c"});
  engine->js_free_distort_a(distort, [&](std::int64_t got) { n = got; });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(label(), "Free Distort");
}

TEST_F(LibraryOps, RoughenWithTheSameSeedGivesTheSameShape) {
  auto roughened = [&](std::int64_t seed) {
    // A new engine for each run keeps undo steps and earlier shapes out of the comparison, so the
    // seed is the one thing that differs. The hooks set in SetUp stay with the old engine.
    engine = std::make_shared<NorvSkiaEngine>();
    boot(kShapes);
    select({"a"});
    engine->js_roughen_a(5, 3, seed);
    EXPECT_EQ(label(), "Roughen");
    return svg();
  };
  const std::string first = roughened(42);
  // The whole serialized document is compared, so equal seeds must lead to equal text.
  EXPECT_EQ(roughened(42), first);
  EXPECT_NE(roughened(43), first);
}

TEST_F(LibraryOps, AddAnchorPointsAndSubdivideAreOneStepEachAndSelectNothing) {
  boot(kShapes);
  // Without a selection both calls are harmless and leave no step.
  engine->js_add_anchor_points_a();
  engine->js_subdivide_path_a();
  EXPECT_EQ(steps(), 0);
  select({"p"});
  engine->js_add_anchor_points_a();
  EXPECT_EQ(label(), "Add Anchor Points");
  EXPECT_EQ(steps(), 1);
  engine->js_subdivide_path_a();
  EXPECT_EQ(label(), "Subdivide");
  EXPECT_EQ(steps(), 2);
  // These two edit the path in place, so there is no new object to select and the hook stays
  // silent.
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(commitLines(), 2u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// What the interface's rows turn their values into on the native engine.
TEST_F(LibraryOps, InterfaceRowsConvertTheirValues) {
  boot(kImageDoc);
  // The interface has forms that take looser values, so the calls go through it to test the
  // conversion and not the engine's own forms.
  NorvEditorEngine& iface = *engine;
  // An empty preview text is no flag at all: the mark stays.
  iface.js_update_image_a("linked", "data:x", "", "", false, false, "", "", {});
  EXPECT_TRUE(linkItemsFromSVG(svg())[1].preview);
  // The text "0" is a given flag and means off, so the mark goes, while the empty text above left
  // it.
  iface.js_update_image_a("linked", "data:y", "", "", false, false, "", "0", {});
  EXPECT_FALSE(linkItemsFromSVG(svg())[1].preview);
  EXPECT_EQ(steps(), 2);

  boot(kShapes);
  select({"c"});
  std::int64_t n = -1;
  // A failed result turns into -1, so the zeros below are real answers and not errors.
  auto count = [&](kb::Result<std::int64_t> r) { n = r.value_or(-1); };
  iface.js_free_distort_a(Payload{{"dx0", 5}}, count);
  EXPECT_EQ(n, 0) << "corners not as an array";
  // One bad corner refuses the whole distort; a zero put in its place would move the shape in a
  // way nobody asked for.
  iface.js_free_distort_a(Payload{5, 0, 0, 5, -5, 0, 0, "x"}, count);
  EXPECT_EQ(n, 0) << "a corner that is no number";
  iface.js_free_distort_a(Payload{5, 0, 0, 5, -5, 0, 0, -5}, count);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(label(), "Free Distort");
  bool broke = true;
  // The interface answers yes or no where the engine answers a count. An error would read as true
  // here, so false means that the selected shape had no link to break.
  iface.js_break_link_to_symbol_a([&](kb::Result<bool> r) { broke = r.value_or(true); });
  EXPECT_FALSE(broke);
}

}  // namespace
}  // namespace engine
