// The engine's object operations: stacking and reordering, structure, the
// pathfinder, visibility, paste in place, page and colour mode, rasterize
// and the image list.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canvas/export/export_limits.h"
#include "engine/debug_log.h"
#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "gfx/codec.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/klogger.h"
#include "util/manual_queue.h"
#include "util/base64.h"

namespace engine {
namespace {

// Runs engine commands against small SVG documents and checks what they leave behind. A test
// usually boots a document, writes a selection straight into the scene, calls one of the js_
// methods, then looks at the serialised SVG, the undo cursor and label, and any answer passed to a
// callback. Order in the stack is judged by text position, since a later sibling is painted on
// top. The recording manager and the selection hook catch what the engine reports outward, so a
// test can also prove that nothing was reported. A document has to be booted before the fixture's
// model, selection or serialising helpers are used.
struct RecordingManager : testing::QuietDocManager {
  void undo_stack_changed(std::int64_t c) override { cursors.push_back(c); }
  void mark_document_edited() override { ++dirtyMarks; }
  void wire_links_vm(const std::vector<NorvLinkItem>& items) override {
    links = items;
    ++linkRefreshes;
  }
  std::vector<std::int64_t> cursors;
  int dirtyMarks = 0;
  std::vector<NorvLinkItem> links;
  int linkRefreshes = 0;
};

// Title and defs lead the layer, then a, then b, so b starts on top. The rects overlap between 20
// and 40 on both axes and together span 0 to 60, figures the stacking, pathfinder and page tests
// rely on.
constexpr const char* kLayerDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com" width="200" height="100">)"
    R"(<g class="layer"><title>L</title><defs><linearGradient id="g1"/></defs>)"
    R"(<rect id="a" x="0" y="0" width="40" height="40" fill="#ff0000"/>)"
    R"(<rect id="b" x="20" y="20" width="40" height="40" fill="#0000ff"/>)"
    R"(</g></svg>)";

class EngineObjectOps : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    // Must be in place before a test calls the engine. No test drains this queue itself, so
    // answers and counts are checked as soon as each call returns.
    kb::MainQueue::setCurrent(queue);
    // The debug lines are not part of the fixture, and commitLines is compared with an absolute
    // zero, so lines left by an earlier test would break that check.
    clearDebugLines();
    engine->pasteboard = pasteboard;
    engine->gui_delegatex_store = manager;
    // Keeps one entry per call, so a test can tell a canvas that was never asked to select from
    // one asked to select an empty list.
    engine->onApplySelectionNids = [this](const Keys& ids) { applied.push_back(ids); };
  }
  // Drops the test's queue as the current one so that it does not carry over into the next test.
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  void boot(const char* svg = kLayerDoc) { engine->bootMaster(svg); }
  // Dereferences the engine's model without a check, so boot has to come first.
  vectormodel::NorvSkiaModel& model() { return *engine->native_model; }
  Keys keys(std::initializer_list<const char*> ids) {
    return model().masterNidsForElementIds(std::vector<std::string>(ids.begin(), ids.end()));
  }
  // Turns element ids into nids and those into scene node ids, then overwrites the selection
  // directly. No engine command runs, so this adds nothing to applied and makes no undo step.
  void select(std::initializer_list<const char*> ids) {
    model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids(keys(ids));
  }
  // A failed serialisation becomes an empty string, in which at finds nothing.
  std::string svg() { return model().serializeMaster().value_or(""); }
  // Where the element with this id starts in the serialised document.
  std::size_t at(const char* id) { return svg().find(std::string("id=\"") + id + "\""); }
  // Tests expect 0 straight after boot, which is why some compare with absolute values instead of
  // a saved one.
  std::int64_t steps() { return model().undoCursor(); }
  std::size_t commitLines() {
    std::size_t n = 0;
    for (const auto& l : recentDebugLines()) n += l.tag == "commit";
    return n;
  }

  // Declared first and therefore destroyed last, after the fixture has let go of the engine.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>();
  std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
  std::vector<Keys> applied;
};

// ---------------------------------------------------------------------------
// Stacking, reordering, align
// ---------------------------------------------------------------------------

TEST_F(EngineObjectOps, SendToBackLandsAfterTheLeadingTitleAndDefs) {
  boot();
  select({"b"});
  engine->js_move_to_back_a();
  EXPECT_EQ(model().undoLabel(), "Send to Back");
  const std::string text = svg();
  // The back of the layer is the first place after its leading title and defs, not its very first
  // child.
  EXPECT_LT(text.find("</defs>"), at("b"));
  EXPECT_LT(at("b"), at("a"));
}

TEST_F(EngineObjectOps, BringForwardOnTheTopObjectMakesNoStep) {
  boot();
  // b is already the last child, so there is nowhere further forward to go, and neither the undo
  // cursor nor the commit log may change.
  select({"b"});
  const std::int64_t before = steps();
  engine->js_move_up_a();
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(commitLines(), 0u);
}

TEST_F(EngineObjectOps, ReorderMovesFrontOnlyForTheExactWordUp) {
  boot();
  select({"b"});
  engine->js_reorder_a("up", 1);  // not "Up": towards the back
  EXPECT_EQ(model().undoLabel(), "Reorder");
  EXPECT_LT(at("b"), at("a"));
  // "Up" three steps with one sibling element above: one step, one place.
  const std::int64_t before = steps();
  engine->js_reorder_a("Up", 3);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_LT(at("a"), at("b"));
}

// Works on the id passed in, so nothing is selected. Refusals still call back, which is why three
// calls give three answers, and only the last one moves a above b.
TEST_F(EngineObjectOps, ReorderElementRefusesEmptyIdAndNoSteps) {
  boot();
  std::vector<bool> answers;
  engine->js_reorder_element_a("", "Up", 1, [&](bool ok) { answers.push_back(ok); });
  engine->js_reorder_element_a("a", "Up", 0, [&](bool ok) { answers.push_back(ok); });
  engine->js_reorder_element_a("a", "Up", 1, [&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
  EXPECT_LT(at("b"), at("a"));
}

TEST_F(EngineObjectOps, AFrameShapeMovesWithItsAreaText) {
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
       R"(<rect id="fr" x="0" y="0" width="50" height="50" data-norv-area-text="#tx"/>)"
       R"(<text id="tx" x="0" y="10" data-norv-area-shape="#fr">Hi</text>)"
       R"(<rect id="top" x="60" y="0" width="10" height="10"/></g></svg>)");
  // Only the frame is selected. The order starts as fr, tx, top, and both linked elements have to
  // end up after top.
  select({"fr"});
  engine->js_move_up_a();
  EXPECT_LT(at("top"), at("fr"));
  EXPECT_LT(at("top"), at("tx"));
}

TEST_F(EngineObjectOps, AlignWithAnUnknownCodeChangesNothing) {
  boot();
  select({"a", "b"});
  const std::int64_t before = steps();
  engine->js_align_element_a("x");
  EXPECT_EQ(steps(), before);
  // The same selection with a known code does make a step, so the refusal above came from the code
  // alone.
  engine->js_align_element_a("l");
  EXPECT_EQ(steps(), before + 1);
}

// ---------------------------------------------------------------------------
// Structure and the pathfinder
// ---------------------------------------------------------------------------

TEST_F(EngineObjectOps, GroupIsOneStepAndTheCanvasSelectsTheGroup) {
  boot();
  select({"a", "b"});
  std::optional<bool> result;
  engine->js_group_a([&](bool ok) { result = ok; });
  // The optional starts empty, so this also fails if the callback has not run by now.
  ASSERT_EQ(result, true);
  EXPECT_EQ(model().undoLabel(), "Group Elements");
  EXPECT_EQ(steps(), 1);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], model().masterSelectionNids());
  // Without the hook the answer is the same.
  engine->onApplySelectionNids = nullptr;
  // Ungroups the selection that grouping left behind, so no new select is needed.
  engine->js_ungroup_a([&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
}

TEST_F(EngineObjectOps, EditsWithNothingSelectedAnswerNotDoneAndMakeNoStep) {
  boot();
  std::vector<bool> answers;
  auto note = [&](bool ok) { answers.push_back(ok); };
  engine->js_group_a(note);
  engine->js_ungroup_a(note);
  engine->js_convert_to_path_a(note);
  engine->js_outline_stroke_a(note);
  engine->js_offset_path_a(5, "round", note);
  engine->js_smooth_path_a(note);
  engine->js_reset_transform_a(note);
  // Takes no callback, so it adds no answer to the seven expected below and is covered only by the
  // step count and the empty applied list.
  engine->js_pathfinder_a("unite");
  EXPECT_EQ(answers, std::vector<bool>(7, false));
  EXPECT_EQ(steps(), 0);
  EXPECT_TRUE(applied.empty());
}

TEST_F(EngineObjectOps, PathfinderLabelsItsStepWithTheOperation) {
  boot();
  select({"a", "b"});
  // An unknown operation is refused before a step is made, although the selection itself would do.
  engine->js_pathfinder_a("nonsense");
  EXPECT_EQ(steps(), 0);
  engine->js_pathfinder_a("subtract_back");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(model().undoLabel(), "Pathfinder subtract_back");
}

TEST_F(EngineObjectOps, SmoothMirrorsTheSelectionItWasGiven) {
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
       R"(<path id="p" d="M0 0 L50 0 L50 50 L0 50 Z" fill="none" stroke="#000"/></g></svg>)");
  select({"p"});
  const Keys before = model().masterSelectionNids();
  std::optional<bool> result;
  engine->js_smooth_path_a([&](bool ok) { result = ok; });
  ASSERT_EQ(result, true);
  EXPECT_EQ(model().undoLabel(), "Smooth");
  // The path keeps its nid through smoothing, so the selection stays valid and the canvas is not
  // asked to select again.
  EXPECT_EQ(model().masterSelectionNids(), before);
  EXPECT_TRUE(applied.empty());
}

TEST_F(EngineObjectOps, ResetBoundingBoxOfARotatedRectSelectsItsNewPath) {
  // The rect's literal uses the delimiter X because its text contains a closing bracket followed
  // by a quote, which would end a plain raw string early. The rotation centre 30,20 is the rect's
  // own centre: 10 + 40/2 and 10 + 20/2.
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
       R"X(<rect id="r" x="10" y="10" width="40" height="20" transform="rotate(30 30 20)"/></g></svg>)X");
  select({"r"});
  engine->js_reset_bounding_box_a();
  EXPECT_EQ(model().undoLabel(), "Reset Bounding Box");
  EXPECT_EQ(steps(), 1);
  ASSERT_EQ(applied.size(), 1u);
  // The canvas selects what the master answered: the rect's geometry now
  // carries the rotation as a path.
  EXPECT_EQ(applied[0], model().masterSelectionNids());
  EXPECT_NE(svg().find("<path"), std::string::npos) << svg();
  EXPECT_EQ(svg().find("rotate("), std::string::npos);
}

TEST_F(EngineObjectOps, BlendMakeAnswersItsStepsAndSelectsTheBlend) {
  boot();
  select({"a", "b"});
  // Starts at -1 so that a callback that never runs cannot pass for an answer.
  std::int64_t made = -1;
  engine->js_blend_make_a(5, [&](std::int64_t n) { made = n; });
  EXPECT_EQ(made, 5);
  EXPECT_EQ(model().undoLabel(), "Make Blend");
  EXPECT_EQ(applied.size(), 1u);
  // Crop marks are released with nothing selected.
  select({"a"});
  bool marks = false;
  engine->js_crop_marks_make_a([&](bool ok) { marks = ok; });
  ASSERT_TRUE(marks);
  model().masterSceneOpaquePtr()->selection_.clear();
  bool released = false;
  engine->js_crop_marks_release_a([&](bool ok) { released = ok; });
  EXPECT_TRUE(released);
}

// ---------------------------------------------------------------------------
// Visibility, paste in place, page and colour mode
// ---------------------------------------------------------------------------

TEST_F(EngineObjectOps, HideWithNothingSelectedAndShowAllWithNothingHiddenCommitNothing) {
  boot();
  engine->js_hide_selection_a();
  engine->js_show_all_a();
  engine->js_unlock_all_a();
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(commitLines(), 0u);
  // With something to hide the same commands do commit: hiding is one step and showing all is
  // another.
  select({"a"});
  engine->js_hide_selection_a();
  EXPECT_EQ(steps(), 1);
  engine->js_show_all_a();
  EXPECT_EQ(steps(), 2);
}

TEST_F(EngineObjectOps, PasteInFrontWithoutSelectionHasNoAnchorAndPasteInBackGoesBehindIt) {
  boot();
  writeSVGToPasteboard(*pasteboard, R"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="c" r="5"/></svg>)");
  engine->js_paste_in_place_a("front");
  EXPECT_EQ(model().undoLabel(), "Paste in Front");
  // Pasted elements take fresh ids; the circle lands on top of the layer.
  auto circle = [&] { return svg().find("<circle"); };
  ASSERT_NE(circle(), std::string::npos);
  EXPECT_LT(at("b"), circle());
  // Removes the first circle; the lookup returns the first match in the text, so a leftover one
  // could be mistaken for the second paste.
  engine->js_undo();
  select({"b"});
  engine->js_paste_in_place_a("back");
  EXPECT_EQ(model().undoLabel(), "Paste in Back");
  EXPECT_LT(at("a"), circle());
  EXPECT_LT(circle(), at("b"));
}

TEST_F(EngineObjectOps, PasteInPlaceWithAnEmptyPasteboardDoesNothing) {
  boot();
  engine->js_paste_in_place_a("front");
  EXPECT_EQ(steps(), 0);
}

TEST_F(EngineObjectOps, ColourModeChangeIsOneUndoableEditedStep) {
  boot();
  // Taken after boot so that only marks made by the mode changes are counted.
  const int marks = manager->dirtyMarks;
  engine->setDocumentColorMode("cmyk");
  EXPECT_NE(svg().find("data-norv-color-mode=\"cmyk\""), std::string::npos);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(manager->dirtyMarks, marks + 1);
  // The mode the document already has writes nothing and marks nothing.
  engine->setDocumentColorMode("cmyk");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(manager->dirtyMarks, marks + 1);
  // Any other text is "rgb", upper-case CMYK included.
  engine->setDocumentColorMode("CMYK");
  EXPECT_NE(svg().find("data-norv-color-mode=\"rgb\""), std::string::npos);
  EXPECT_EQ(steps(), 2);
  engine->js_undo();
  EXPECT_NE(svg().find("data-norv-color-mode=\"cmyk\""), std::string::npos);
}

TEST_F(EngineObjectOps, PageToSelectionAnswersTheNewPage) {
  boot();
  select({"a", "b"});
  // a spans 0 to 40 and b spans 20 to 60, so their union is 60 by 60.
  EXPECT_EQ(engine->pageToSelection(), "60,60");
  EXPECT_EQ(model().undoLabel(), "Set Page to Selection");
}

TEST_F(EngineObjectOps, RulersAndDeselectWithoutHooksDoNothing) {
  boot();
  // With neither hook set, both calls below have to return quietly.
  engine->onApplySelectionNids = nullptr;
  engine->js_set_native_rulers_a(true);
  engine->js_deselect_all_a();
  bool rulers = false;
  engine->onSetNativeRulers = [&](bool v) { rulers = v; };
  engine->js_set_native_rulers_a(true);
  EXPECT_TRUE(rulers);
}

// ---------------------------------------------------------------------------
// Rasterize and the image list
// ---------------------------------------------------------------------------

struct ResolutionCase {
  // The ppi asked for and the ppi expected to be used.
  double requested, used;
};

TEST_F(EngineObjectOps, RasterizeResolutionFallsBackAndCaps) {
  // Values below 1 and those that are not finite fall back to 144; 0.5 is not rounded up to 1, and
  // infinity takes the fallback, not the cap. From 1 to 2400 the value is kept, and 5000 is cut to
  // 2400.
  const ResolutionCase cases[] = {{0, 144},    {std::nan(""), 144}, {std::numeric_limits<double>::infinity(), 144},
                                  {0.5, 144},  {1, 1},              {300, 300},
                                  {2400, 2400}, {5000, 2400}};
  for (const ResolutionCase& c : cases)
    EXPECT_EQ(NorvSkiaEngine::rasterizeResolution(c.requested), c.used) << c.requested;
}

// The PNG embedded by the last rasterize.
gfx::ImagePtr embedded_png(const std::string& svg) {
  const std::string prefix = "data:image/png;base64,";
  const std::size_t p = svg.find(prefix);
  // No PNG, bad base64 and a failed decode all give null, which the callers assert on before using
  // the image.
  if (p == std::string::npos) return nullptr;
  const std::size_t end = svg.find('"', p);
  auto bytes = kb::base64_decode(std::string_view(svg).substr(p + prefix.size(), end - p - prefix.size()));
  if (!bytes) return nullptr;
  auto image = gfx::DecodeImage(std::string_view(*bytes));
  return image.ok() ? image.value() : nullptr;
}

// Relies on the image's own report of opacity and looks at no pixel itself.
bool has_transparent_pixel(const gfx::Image& image) { return !image.isOpaque(); }

TEST_F(EngineObjectOps, RasterizeEmbedsAPngAtTheUsedResolutionAndListsIt) {
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
       R"(<circle id="c" cx="30" cy="30" r="20" fill="#00ff00" fill-opacity="0.5"/></g></svg>)");
  select({"c"});
  // Read before rasterizing, while the circle is still the selected element, to get the expected
  // size in user units.
  const std::optional<Dict> plan = model().masterRasterizePlan(model().masterSelectionNids());
  ASSERT_TRUE(plan);
  engine->js_rasterize_selection_a(0, false);  // 0 ppi renders at 144
  EXPECT_EQ(model().undoLabel(), "Rasterize");
  gfx::ImagePtr transparent = embedded_png(svg());
  ASSERT_TRUE(transparent);
  // 144 ppi over 72 units per inch is 2 pixels per unit. The circle is 40 units wide, 42 with the
  // plan's margin, so 84 pixels.
  EXPECT_EQ(transparent->width(), std::lround((*plan)["width"].get<double>() * 2));
  EXPECT_TRUE(has_transparent_pixel(*transparent));
  ASSERT_EQ(manager->links.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(manager->links[0].href.rfind("data:image/png;base64,", 0), 0u);

  // Brings the circle back and takes the first PNG out, because embedded_png reads the first match
  // in the text.
  engine->js_undo();
  select({"c"});
  // The second argument asks for a white backing, so the half-transparent fill must still give an
  // opaque image.
  engine->js_rasterize_selection_a(72, true);
  gfx::ImagePtr white = embedded_png(svg());
  ASSERT_TRUE(white);
  EXPECT_FALSE(has_transparent_pixel(*white));
}

TEST_F(EngineObjectOps, RasterizeBeyondTheExportCapIsRefusedNamingTheSize) {
  // 2000 x 2000 units (the plan adds one unit on each side) at 2400 ppi:
  // 66733 pixels a side.
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><g class="layer"><title>L</title>)"
       R"(<rect id="r" x="0" y="0" width="2000" height="2000"/></g></svg>)");
  select({"r"});
  const Keys before = model().masterSelectionNids();
  std::optional<std::string> refusal;
  engine->js_rasterize_selection_a(2400, false, [&](std::optional<std::string> r) { refusal = r; });
  ASSERT_TRUE(refusal);
  // The side is 2002 * 2400 / 72 = 66733.3, rounded to 66733. The escaped bytes are the UTF-8
  // multiplication sign.
  EXPECT_NE(refusal->find("66733 \xC3\x97 66733 pixels"), std::string::npos) << *refusal;
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(model().masterSelectionNids(), before);
  // Counts from the start of the test, so neither boot nor the refused call may have sent an image
  // list.
  EXPECT_EQ(manager->linkRefreshes, 0);
  // Within the cap the same selection rasterizes.
  refusal.reset();
  // At 1 ppi a side is 2002 / 72, about 28 pixels. An empty refusal alone could mean that the
  // callback never ran, so the step count confirms the work was done.
  engine->js_rasterize_selection_a(1, false, [&](std::optional<std::string> r) { refusal = r; });
  EXPECT_FALSE(refusal);
  EXPECT_EQ(steps(), 1);
}

// The imagex element must be skipped, so matching the start of a tag name is not enough.
TEST_F(EngineObjectOps, ImageListReadsEveryImageStartTag) {
  const std::vector<NorvLinkItem> items = linkItemsFromSVG(
      R"(<svg><imagex id="no"/><image id="i1" href="a.png" width="10.7" height="5"/>)"
      R"(<image id="i2" xlink:href="b&amp;c.png" se:link-href="/x/b.png" se:link-name="b" se:orig-href="o.png"/></svg>)");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "i1");
  // With no link attributes the name falls back to "image" and the original to the href. The width
  // 10.7 is cut to 10, not rounded to 11.
  EXPECT_EQ(items[0].name, "image");
  EXPECT_EQ(items[0].orig, "a.png");
  EXPECT_EQ(items[0].w, 10);
  EXPECT_FALSE(items[0].linked);
  // The entity in xlink:href is decoded, and this attribute serves as the href just as the plain
  // one does.
  EXPECT_EQ(items[1].href, "b&c.png");
  EXPECT_TRUE(items[1].linked);
  EXPECT_EQ(items[1].name, "b");
  EXPECT_EQ(items[1].orig, "o.png");
}

}  // namespace
}  // namespace engine
