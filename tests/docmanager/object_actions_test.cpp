// The document manager's object, arrange, path, selection and type
// commands: what each runs, what it refuses with, and the flags it leaves
// for menu validation.
#include <fstream>

#include <gtest/gtest.h>

#include "docmanager/object_dialogs.h"
#include "engine/lm_settings.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/fake_dialog_host.h"
#include "util/klogger.h"

namespace docmanager {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Answers the capability questions from a table; none: the query fails.
class TableQueries final : public NorvEngineQueries {
 public:
  // Completes inside the call, so nothing that waits on the colour sync can stay pending in a
  // headless test.
  void sync_selection_color(std::function<void()> done) override { done(); }
  // The count goes up before the lookup, so a query that fails is counted too. The answer is
  // delivered inside the call; nothing is left for the queue to deliver.
  void ask(NorvCapQuery q, Answer done) override {
    ++asked[q];
    auto it = answers.find(q);
    done(it == answers.end() ? std::nullopt : std::optional<Json>(it->second));
  }
  std::string selection_key() const override { return "k"; }
  std::map<NorvCapQuery, Json> answers;
  std::map<NorvCapQuery, int> asked;
};

// The canvas's text commands, answering what the test sets.
class FakeTextCommands final : public NorvCanvasTextCommands {
 public:
  bool canFitAreaTextToContent() const override { return canFit; }
  // The comma expression counts the call and then reports success, so tests can tell a command
  // that ran from one that was skipped.
  bool fitAreaTextToContent() override { return ++fits, true; }
  bool canFitHeadline() const override { return canHeadline; }
  bool fitHeadline() override { return ++headlines, true; }
  Caps textWrapCaps() const override { return wrap; }
  // Running the command swaps the two capabilities. A manager that kept the flags it read
  // beforehand would therefore show the opposite of what the canvas now says.
  void textWrapMake() override {
    ++wrapMakes;
    wrap = {{"make", 0}, {"release", 1}};
  }
  void textWrapRelease() override { wrap = {{"make", 1}, {"release", 0}}; }
  Caps textThreadCaps() const override { return thread; }
  // The new answer leaves one key out on purpose, to check that a missing capability is read as
  // off.
  void textThreadCreate() override {
    ++threadCreates;
    thread = {{"create", 0}, {"release", 1}};  // no "remove"
  }
  void textThreadRelease() override {}
  void textThreadRemove() override {}

  bool canFit = false, canHeadline = false;
  Caps wrap, thread;
  int fits = 0, headlines = 0, wrapMakes = 0, threadCreates = 0;
};

// ---------------------------------------------------------------------------
// Without a document: the operand record, the enable rule, the dialogs'
// answers and the Type commands over a fake canvas
// ---------------------------------------------------------------------------

class ObjectCommandsHeadless : public ::testing::Test {
 protected:
  // Each test gets its own Defaults object, so a blend step count stored by one test cannot reach
  // the next. The manual queue becomes the main queue, and posted work waits until the test runs
  // it.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
  }
  // Takes the fixture's queue out of its global place, so later code does not post to a queue that
  // belongs to a finished test.
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }
  // Validates one pathfinder item the way the menu would, with the operation name as the command's
  // payload.
  bool enabled(const char* op) { return m->validate_menu_item(NorvCommand("x_pathfinder", std::string(op))).enabled; }

  // Must stay declared before the manager: members are initialised in declaration order, and the
  // manager is built from this queue.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvDocManager> m = std::make_shared<NorvDocManager>(queue);
  std::shared_ptr<TableQueries> fake = std::make_shared<TableQueries>();
};

// The rule comes from two counts. The five combining operations need at least two operands, all of
// them boolable, while divide needs exactly two. So 3/3 allows unite but not divide, and 2/1
// allows neither because one operand cannot be combined.
TEST_F(ObjectCommandsHeadless, PathfinderItemsFollowTheOperandRecord) {
  struct Case {
    int total, boolable;
    bool unite, divide;
  };
  const Case cases[] = {{2, 2, true, true}, {3, 3, true, false}, {2, 1, false, false}, {1, 1, false, false}};
  m->capability_port = fake;
  for (const Case& c : cases) {
    // The answer has no "expanded" key, so each case also covers an incomplete record, which must
    // still be accepted for its two counts.
    fake->answers[NorvCapQuery::pathfinder_operands] = {{"total", c.total}, {"boolable", c.boolable}};
    m->refresh_pathfinder_operands();
    // Drains whatever the refresh posted, so that the flags are read after the record has been
    // taken in.
    queue->runPending();
    EXPECT_EQ(m->pathfinder_operand_total, c.total);
    EXPECT_FALSE(m->pathfinder_operand_expanded);  // missing "expanded"
    for (const char* op : {"unite", "subtract", "intersect", "exclude", "subtract_back"})
      EXPECT_EQ(enabled(op), c.unite) << c.total << "/" << c.boolable << " " << op;
    EXPECT_EQ(enabled("divide"), c.divide) << c.total << "/" << c.boolable;
    // An item without an operation name is validated with an empty one.
    EXPECT_EQ(m->validate_menu_item(NorvCommand("x_pathfinder")).enabled, c.unite);
  }
}

TEST_F(ObjectCommandsHeadless, WithoutAnEngineTheRecordIsEmpty) {
  // Plants values that would enable the menu items, so the zeros below show that the refresh
  // cleared the record and did not just leave it untouched.
  m->pathfinder_operand_total = m->pathfinder_operand_boolable = 2;
  m->pathfinder_operand_expanded = true;
  m->refresh_pathfinder_operands();
  queue->runPending();
  EXPECT_EQ(m->pathfinder_operand_total, 0);
  EXPECT_EQ(m->pathfinder_operand_boolable, 0);
  EXPECT_FALSE(m->pathfinder_operand_expanded);
  EXPECT_FALSE(enabled("unite"));
}

TEST_F(ObjectCommandsHeadless, AThrowingOperationStillRefreshesAndCompletes) {
  m->capability_port = fake;
  m->current_skia_engine();
  fake->answers[NorvCapQuery::pathfinder_operands] = {{"total", 2}, {"boolable", 2}, {"expanded", 1}};
  int completions = 0;
  // The task throws without ever calling the callback it was handed. The completion and the second
  // reading of the operands must therefore come from the runner's own handling of the exception,
  // and each must happen exactly once.
  m->run_pathfinder_task([](engine::NorvSkiaEngine&, std::function<void()>) { throw std::runtime_error("boom"); },
                         [&] { ++completions; });
  queue->runPending();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(fake->asked[NorvCapQuery::pathfinder_operands], 1);
  // The record was never refreshed before the task, so these values can only come from the reading
  // that follows the failure.
  EXPECT_EQ(m->pathfinder_operand_total, 2);
  EXPECT_TRUE(m->pathfinder_operand_expanded);
}

TEST_F(ObjectCommandsHeadless, APathfinderItemWithoutAnOperationDoesNothing) {
  m->capability_port = fake;
  m->current_skia_engine();
  m->perform(NorvCommand("x_pathfinder"));
  queue->runPending();
  // A pathfinder task ends by asking for the operands again, even when it fails. No question at
  // all therefore means that no task was started.
  EXPECT_EQ(fake->asked[NorvCapQuery::pathfinder_operands], 0);
}

// The commands post their work and the manager goes away before the queue runs. The posted blocks
// must notice that and return, not touch a manager that no longer exists.
TEST_F(ObjectCommandsHeadless, ACommandChosenWhileTheDocumentClosesDoesNothing) {
  m->current_skia_engine();
  for (const char* action : {"x_group", "x_blend_make", "x_crop_marks_release", "x_outline_stroke", "x_hide_selection"})
    m->perform(NorvCommand(action));
  m->run_pathfinder("unite", [] {});
  // Gives up the fixture's reference while the work is still queued; draining the queue first
  // would test nothing.
  m.reset();
  // A count above zero proves that work really was pending when the manager was released. Without
  // it the test would also pass if nothing had been posted.
  EXPECT_GT(queue->runPending(), 0u);
}

// Zero and negative values count as unset and give the default of 8; they are not raised to 1.
// Values above the range are capped, so 300 becomes 256, while both ends, 1 and 256, are kept.
TEST_F(ObjectCommandsHeadless, StoredBlendStepsDefaultAndClamp) {
  struct Case {
    std::optional<std::int64_t> stored;
    std::int64_t steps;
  };
  const Case cases[] = {{std::nullopt, 8}, {0, 8}, {-5, 8}, {1, 1}, {256, 256}, {300, 256}};
  for (const Case& c : cases) {
    // A new store for each case keeps the previous case's number from showing up where nothing is
    // meant to be stored.
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    if (c.stored) {
      ASSERT_TRUE(kb::Defaults::standard()->setInt("norv_blend_steps", *c.stored).ok());
    }
    EXPECT_EQ(stored_blend_steps(), c.steps) << c.stored.value_or(-999);
  }
}

// The selected blend's steps win only while a blend can be released and its count is above zero.
// In the other two cases the stored number is used, and 300 arrives as 256 because it passes
// through the same clamp.
TEST_F(ObjectCommandsHeadless, BlendOptionsOpensWithTheSelectedBlendsSteps) {
  ASSERT_TRUE(kb::Defaults::standard()->setInt("norv_blend_steps", 300).ok());
  m->blend_release_available = true;
  m->blend_selected_steps = 12;
  EXPECT_EQ(m->blend_options_initial_steps(), 12);
  m->blend_selected_steps = 0;
  EXPECT_EQ(m->blend_options_initial_steps(), 256);
  m->blend_release_available = false;
  m->blend_selected_steps = 12;
  EXPECT_EQ(m->blend_options_initial_steps(), 256);
}

TEST_F(ObjectCommandsHeadless, DialogAnswers) {
  NorvRasterizeDialogModel raster;
  EXPECT_EQ(raster.effectivePPI(), 300);
  EXPECT_FALSE(raster.whiteBackground);
  raster.resolution = NorvRasterizeDialogModel::Resolution::other;
  // A custom resolution below 1 is not usable and falls back to 300, so 0.5 is not rounded up to
  // 1. From 1 to 2400 the number is kept, and 5000 is cut to 2400.
  for (auto [custom, used] : {std::pair{0.0, 300.0}, {0.5, 300.0}, {1.0, 1.0}, {2400.0, 2400.0}, {5000.0, 2400.0}}) {
    raster.customPPI = custom;
    EXPECT_EQ(raster.effectivePPI(), used) << custom;
  }
  raster.resolution = NorvRasterizeDialogModel::Resolution::screen;
  EXPECT_EQ(raster.effectivePPI(), 72);

  NorvOffsetPathDialogModel offset;
  offset.offset = 2;
  offset.unit = "mm";
  // Millimetres become points at 72 points to 25.4 mm, so 2 mm is about 5.67 points. A length
  // already in points passes through unchanged.
  EXPECT_DOUBLE_EQ(offset.offsetPoints(), 2 * 72 / 25.4);
  offset.unit = "points";
  EXPECT_EQ(offset.offsetPoints(), 2);
  EXPECT_EQ(offset.join, "miter");

  NorvAverageAxisDialogModel average;
  EXPECT_EQ(average.code(), "both");
  average.axis = NorvAverageAxisDialogModel::Axis::horizontal;
  // The code names the coordinate that gets averaged, not the direction of the line: anchors lined
  // up horizontally share one y value.
  EXPECT_EQ(average.code(), "y");

  NorvObjectMosaicDialogModel mosaic;
  // Out-of-range entries are pulled to the nearest limit and not refused: 0 tiles become 1, 250
  // become 100, and a spacing of -2 becomes 0. The spacing of 1.5 is in range and keeps its
  // fraction.
  mosaic.tilesWide = 0;
  mosaic.tilesHigh = 250;
  mosaic.spacingX = -2;
  mosaic.spacingY = 1.5;
  const auto r = mosaic.result();
  EXPECT_EQ(r.tilesWide, 1);
  EXPECT_EQ(r.tilesHigh, 100);
  EXPECT_EQ(r.spacingX, 0);
  EXPECT_EQ(r.spacingY, 1.5);
  EXPECT_TRUE(r.deleteRaster);

  NorvCreateGradientMeshDialogModel mesh;
  // The percentage is turned into a fraction and capped, so 150 gives 1.0 and not 1.5. The 35
  // columns are cut to 20.
  mesh.highlightPercent = 150;
  mesh.cols = 35;
  EXPECT_EQ(mesh.result().highlight, 1.0);
  EXPECT_EQ(mesh.result().cols, 20);
  EXPECT_EQ(mesh_seed_hex("red"), "#FF0000");
  // A paint that refers to a gradient has no single colour to start from, so the seed falls back
  // to black.
  EXPECT_EQ(mesh_seed_hex("url(#g)"), "#000000");
  // The centre of a 2 x 2 grid is lifted all the way to white, the corners
  // keep the seed.
  const auto grid = mesh_color_grid("#204060", 2, 2, NorvCreateGradientMeshDialogModel::Appearance::toCenter, 1.0);
  EXPECT_EQ(grid[1][1]["color"], "#FFFFFF");
  EXPECT_EQ(grid[0][0]["color"], "#204060");

  NorvBlendOptionsDialogModel blend;
  // Here zero is raised to 1, unlike the stored setting, where zero means the default of 8.
  blend.steps = 0;
  EXPECT_EQ(blend.result(), 1);
  blend.steps = 400;
  EXPECT_EQ(blend.result(), 256);
  EXPECT_EQ(NorvFlattenTransparencyDialogModel{}.colorText(), "#FFFFFF");
}

TEST_F(ObjectCommandsHeadless, TypeFlagsEqualTheCanvasAnswerRightAfterTheCommand) {
  auto text = std::make_shared<FakeTextCommands>();
  bool gone = false;
  // The source is asked through a lambda that reads the flag on each call, so the test can take
  // the canvas away later without touching the manager.
  m->canvas_text_source = [&]() -> std::shared_ptr<NorvCanvasTextCommands> { return gone ? nullptr : text; };
  // The starting answer is the reverse of what the fake gives after the command, so flags taken
  // from the earlier answer would fail both checks below.
  text->wrap = {{"make", 1}};
  m->x_type_wrap_make();
  EXPECT_EQ(text->wrapMakes, 1);
  EXPECT_FALSE(m->text_wrap_make_available);
  EXPECT_TRUE(m->text_wrap_release_available);
  m->x_text_thread_create();
  EXPECT_FALSE(m->text_thread_create_available);
  EXPECT_TRUE(m->text_thread_release_available);
  EXPECT_FALSE(m->text_thread_remove_available);  // no "remove" key
  text->canHeadline = true;
  m->x_type_fit_headline();
  EXPECT_EQ(text->headlines, 1);
  EXPECT_TRUE(m->fit_headline_available);
  // With the canvas gone, Fit Headline turns its flag off; wrap leaves both.
  gone = true;
  m->x_type_fit_headline();
  EXPECT_FALSE(m->fit_headline_available);
  // With no canvas there is no new answer, so both wrap flags keep what the earlier make command
  // left: make off, release on.
  m->x_type_wrap_release();
  EXPECT_FALSE(m->text_wrap_make_available);
  EXPECT_TRUE(m->text_wrap_release_available);
}

// ---------------------------------------------------------------------------
// In a booted document
// ---------------------------------------------------------------------------

class ObjectCommands : public DocRig {
 protected:
  // The stream is a temporary that is destroyed at the end of its statement. The text is thus
  // flushed and the file closed before the document is opened from it.
  void openText(const std::string& name, const std::string& svg) {
    const fs::path file = tmp / name;
    std::ofstream(file) << svg;
    open(file);
  }
  // Translates the SVG ids of the test document into the model's own keys, applies them through
  // the view, and drains the queue so that work triggered by the selection is done before the next
  // command.
  void select(std::initializer_list<const char*> ids) {
    const engine::Keys keys =
        e().native_model->masterNidsForElementIds(std::vector<std::string>(ids.begin(), ids.end()));
    view->applySelectionNids(keys);
    queue->runPending();
  }
  // Commands may post their real work, so the queue is drained before the caller looks at labels,
  // flags or errors. Tests that must see the moment before that call perform directly.
  void run(NorvCommand cmd) {
    m().perform(cmd);
    queue->runPending();
  }
  std::string label() { return e().native_model->undoLabel(); }
  // Tests compare this number to count undo steps. It is 0 in a freshly opened document, and a
  // refused command must leave it where it was.
  std::int64_t cursor() { return e().native_model->undoCursor(); }
  // Searches the whole log, which may already hold matching entries, so callers compare the count
  // before and after a command. A log that cannot be read counts as zero.
  std::size_t warnings_with(const std::string& needle) {
    auto entries = ALog().retrieve_log_entries(std::nullopt, [&](const KLogEntry& l) {
      return l.composedMessage.find(needle) != std::string::npos;
    });
    return entries.ok() ? entries.value().size() : 0;
  }
};

// Three rectangles in one layer. The first two share a red fill and overlap in the square from 60
// to 110 on both axes, which gives pathfinder and Select Same something to work on. The third is
// green and stands apart, and only the second has a stroke.
constexpr const char* kTwoRects =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>L</title>)"
    R"(<rect id="a" x="10" y="10" width="100" height="100" fill="#ff0000"/>)"
    R"(<rect id="b" x="60" y="60" width="100" height="100" fill="#ff0000" stroke="#000000"/>)"
    R"(<rect id="c" x="200" y="10" width="50" height="50" fill="#00ff00"/></g></svg>)";

TEST_F(ObjectCommands, PathfinderUniteIsOneLabelledStepAndUnknownMakesNone) {
  openText("rects.svg", kTwoRects);
  select({"a", "b"});
  // An unknown operation name passes through the same command path, and must not leave an empty
  // undo step behind.
  run(NorvCommand("x_pathfinder", std::string("nonsense")));
  EXPECT_EQ(cursor(), 0);
  run(NorvCommand("x_pathfinder", std::string("subtract_back")));
  EXPECT_EQ(label(), "Pathfinder subtract_back");
  EXPECT_EQ(cursor(), 1);
  // The record is read again after the operation.
  EXPECT_EQ(m().pathfinder_operand_total, static_cast<std::int64_t>(e().native_model->masterSelectionNids().size()));
}

// Drives the command from its recorded session form instead of the menu. The two rectangles end up
// as one selected key, and the panel data for that key must name a group element.
TEST_F(ObjectCommands, GroupFromSessionReplayIsOneStepAndSelectsTheGroup) {
  openText("rects.svg", kTwoRects);
  select({"a", "b"});
  play(R"({"command":"group"})");
  EXPECT_EQ(label(), "Group Elements");
  EXPECT_EQ(cursor(), 1);
  const engine::Keys sel = e().native_model->masterSelectionNids();
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_NE(e().native_model->selectedPanelJSONForNids(sel, false).value_or("").find("\"g\""), std::string::npos);
}

TEST_F(ObjectCommands, SelectAgainRemembersTheLastCriterionThatRan) {
  openText("rects.svg", kTwoRects);
  // Off before any criterion, and choosing it does nothing.
  EXPECT_FALSE(m().validate_menu_item(NorvCommand("x_select_advanced", std::string("again"))).enabled);
  run(NorvCommand("x_select_advanced", std::string("again")));
  EXPECT_FALSE(m().select_again_available);

  select({"a"});
  run(NorvCommand("x_select_advanced", std::string("fill")));
  // Starting from one red rectangle, the selection grows to both red ones; the green one stays
  // out.
  EXPECT_EQ(e().native_model->masterSelectionNids().size(), 2u);  // a and b share the red fill
  EXPECT_EQ(m().last_select_kind, "fill");
  EXPECT_TRUE(m().validate_menu_item(NorvCommand("x_select_advanced", std::string("again"))).enabled);

  // A criterion that finds no reference logs once and keeps "fill".
  view->deselectAllSelection();
  const std::string warning = "Select \xE2\x96\xB8 stroke: no reference element";
  // Taken as a baseline, so the check below measures only what this one command adds to the log.
  const std::size_t before = warnings_with(warning);
  run(NorvCommand("x_select_advanced", std::string("stroke")));
  EXPECT_EQ(warnings_with(warning), before + 1);
  EXPECT_EQ(m().last_select_kind, "fill");

  // Select Again runs "fill" from the new reference.
  select({"c"});
  // If the command merely restored the earlier result, two elements would be selected. One shows
  // that the remembered criterion was run anew from the green rectangle, which nothing else
  // matches.
  run(NorvCommand("x_select_advanced", std::string("again")));
  EXPECT_EQ(e().native_model->masterSelectionNids().size(), 1u);
  EXPECT_EQ(m().last_select_kind, "fill");
}

// This criterion needs no reference element, so it runs even with nothing selected. Finding no
// match is still a run and is remembered, unlike a criterion that stops for lack of a reference.
TEST_F(ObjectCommands, ACriterionThatSelectsNothingStillCounts) {
  openText("rects.svg", kTwoRects);
  run(NorvCommand("x_select_advanced", std::string("masks")));
  EXPECT_TRUE(e().native_model->masterSelectionNids().empty());
  EXPECT_TRUE(m().select_again_available);
  EXPECT_EQ(m().last_select_kind, "masks");
}

TEST_F(ObjectCommands, RefusalsAreShownAndCropMarkFlagsReadAgain) {
  openText("rects.svg", kTwoRects);
  run("x_outline_stroke");
  EXPECT_EQ(host->lastError,
            "Outline Stroke: only straight-segment strokes (lines, polylines, polygons, un-rounded rectangles) are "
            "supported in this version.");
  // Both flags are forced to a wrong value first. Seeing them off afterwards shows that they are
  // read again even though the command was refused.
  m().crop_marks_make_available = m().crop_marks_release_available = true;
  run("x_crop_marks_release");
  EXPECT_EQ(host->lastError, "Release Crop Marks: this document has no crop marks.");
  EXPECT_FALSE(m().crop_marks_make_available);
  EXPECT_FALSE(m().crop_marks_release_available);
  run("x_blend_make");
  EXPECT_EQ(host->lastError, "Blend: select at least two shapes or paths to blend between.");
  select({"c"});
  m().expand_appearance_available = true;
  run("x_expand_appearance");
  EXPECT_EQ(host->lastError,
            "Expand Appearance: the selection has no expandable appearance. Apply Filter \xE2\x96\xB8 Stylize "
            "\xE2\x96\xB8 Drop Shadow first.");
  EXPECT_FALSE(m().expand_appearance_available);
  // None of the refusals above may have left an undo step.
  EXPECT_EQ(cursor(), 0);
  // The host keeps the text of the last refusal, so success is checked by the number of errors not
  // going up, not by an empty message.
  const int errors = host->errors;
  select({"a", "b"});
  run("x_blend_make");
  EXPECT_EQ(host->errors, errors);
  EXPECT_EQ(label(), "Make Blend");
}

TEST_F(ObjectCommands, PasteInFrontWithNothingSelectedPastesOnTop) {
  openText("rects.svg", kTwoRects);
  select({"c"});
  play(R"({"key":"C","mods":["ctrl"]})");
  // Drops the selection after copying, so the paste has content but no element to be placed in
  // front of. The command must stay enabled all the same.
  view->deselectAllSelection();
  queue->runPending();
  EXPECT_TRUE(m().validate_menu_item(NorvCommand("x_paste_in_front")).enabled);
  run("x_paste_in_front");
  EXPECT_EQ(label(), "Paste in Front");
  // Copying and deselecting are not undo steps, so the paste is the first and only one.
  EXPECT_EQ(cursor(), 1);
}

TEST_F(ObjectCommands, HideAndShowRefreshTheLayersPalette) {
  openText("rects.svg", kTwoRects);
  select({"a"});
  // The counter is compared before and after and not with a fixed number, since other work may ask
  // for refreshes too.
  const std::int64_t refreshes = m().svg_layers_vm.refreshRequests;
  run("x_hide_selection");
  EXPECT_EQ(label(), "Hide");
  EXPECT_GT(m().svg_layers_vm.refreshRequests, refreshes);
  const std::int64_t after_hide = m().svg_layers_vm.refreshRequests;
  run("x_show_all");
  EXPECT_GT(m().svg_layers_vm.refreshRequests, after_hide);
}

TEST_F(ObjectCommands, RasterizeListsTheNewImageAndRefusesPastTheCap) {
  openText("rects.svg", kTwoRects);
  select({"c"});
  // A resolution that is not a number must not stop the command: the step is still made and an
  // image still appears in the links list.
  m().apply_rasterize(std::nan(""), true);
  queue->runPending();
  EXPECT_EQ(label(), "Rasterize");
  ASSERT_EQ(m().svg_links_vm.links.get().size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix: the image is embedded in the document, not linked as a file.
  EXPECT_EQ(m().svg_links_vm.links.get()[0].href.rfind("data:image/png;base64,", 0), 0u);

  openText("big.svg",
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><g class="layer"><title>L</title>)"
           R"(<rect id="r" width="1000" height="1000"/></g></svg>)");
  select({"r"});
  m().apply_rasterize(2400, false);  // 1002 units at 2400 ppi: 33400 pixels a side
  queue->runPending();
  // At 72 units to the inch, 1002 / 72 x 2400 gives 33400, so finding that number shows that the
  // message reports the pixel size that was refused.
  EXPECT_NE(host->lastError.find("33400"), std::string::npos) << host->lastError;
  EXPECT_EQ(cursor(), 0);
}

// The dialog commands show their form in the one auxiliary dialog.
class ObjectDialogs : public ObjectCommands {
 protected:
  // The fake host is put in place after the document has opened, so the dialogs it records are
  // those shown by the commands under test.
  void openRects() {
    openText("rects.svg", kTwoRects);
    m().dialog_host = dialogs;
  }
  // Refers to the form of the dialog shown last, so a dialog must have been opened before this is
  // used.
  NorvDialogForm& form() { return dialogs->last_form(); }
  std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
};

TEST_F(ObjectDialogs, RasterizeOpensAtHighResolutionAndAppliesWhatOKHandsBack) {
  openRects();
  select({"c"});
  run("x_rasterize");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Rasterize");
  // The choices are numbered from zero. The custom resolution field is locked for this one and
  // opens up at choice 3.
  EXPECT_EQ(form().chosen("resolution"), 2);
  EXPECT_FALSE(form().field("customPPI")->enabled);
  form().edit("resolution", 3);
  EXPECT_TRUE(form().field("customPPI")->enabled);
  form().edit("customPPI", 0);  // not usable: 300
  form().edit("background", 1);
  form().press("ok");
  EXPECT_EQ(m().aux_dialog, nullptr) << "closed before the step runs";
  // OK only posts the work. The dialog is already gone here while the document is unchanged, and
  // the step appears once the queue runs.
  EXPECT_EQ(cursor(), 0);
  queue->runPending();
  EXPECT_EQ(label(), "Rasterize");
  ASSERT_EQ(m().svg_links_vm.links.get().size(), 1u);
}

TEST_F(ObjectDialogs, CancelChangesNothingAndASecondCommandRaisesTheOpenDialog) {
  openRects();
  select({"a"});
  run("x_offset_path");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Offset Path");
  EXPECT_EQ(form().value("offset"), 10);
  // The manager holds a single auxiliary dialog. A different command therefore brings the open one
  // to the front and shows no form of its own, and the Cancel below still belongs to Offset Path.
  run("x_expand");
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_window().raises, 1);
  form().press("cancel");
  queue->runPending();
  EXPECT_EQ(cursor(), 0);
  EXPECT_EQ(m().aux_dialog, nullptr);
  // OK applies the offset in points of the preferred unit.
  LmPrefUIObj::shared().settings.units = "mm";
  run("x_offset_path");
  EXPECT_EQ(form().field("offset")->suffix, " mm");
  form().edit("join", 1);
  form().press("ok");
  queue->runPending();
  EXPECT_EQ(label(), "Offset Path");
  // The settings object is shared by the whole process, so the unit is put back for the tests that
  // follow.
  LmPrefUIObj::shared().settings.units = "points";
}

TEST_F(ObjectDialogs, BlendOptionsRebuildsTheSelectedBlendAndMeshNeedsASeed) {
  openRects();
  select({"a", "b"});
  run("x_blend_make");
  ASSERT_EQ(label(), "Make Blend");
  // Set by hand so that the dialog opens with the selected blend's count of 12 and not the stored
  // default.
  m().blend_release_available = true;
  m().blend_selected_steps = 12;
  run("x_blend_options");
  EXPECT_EQ(form().value("steps"), 12);
  form().edit("steps", 3);
  form().press("ok");
  queue->runPending();
  EXPECT_EQ(label(), "Blend Options");
  // OK does two things: it rebuilds the selected blend and stores the new count, which becomes the
  // starting value when no blend is selected.
  EXPECT_EQ(stored_blend_steps(), 3);
  // No seed colour: Create Gradient Mesh opens nothing.
  m().create_gradient_mesh_seed.clear();
  const std::size_t shown = dialogs->dialogs.size();
  run("x_create_gradient_mesh");
  EXPECT_EQ(dialogs->dialogs.size(), shown);
  EXPECT_EQ(m().aux_dialog, nullptr);
}

TEST_F(ObjectCommands, UndoingTheColourModeGivesTheManagerItsModeBack) {
  openText("rects.svg", kTwoRects);
  m().document_color_mode = NorvColorMode::rgb;
  // The change starts in the engine and reaches the manager through the queue. Undo and redo must
  // take the manager along as well, or its mode would no longer match the document.
  e().setDocumentColorMode("cmyk");
  queue->runPending();
  EXPECT_EQ(m().document_color_mode, NorvColorMode::cmyk);
  // Taken just before the undo, to show that the undo itself makes the host update its title.
  const int syncs = host->titleSyncs;
  play(R"({"key":"Z","mods":["ctrl"]})");
  EXPECT_EQ(m().document_color_mode, NorvColorMode::rgb);
  EXPECT_GT(host->titleSyncs, syncs);
  play(R"({"key":"Z","mods":["ctrl","shift"]})");
  EXPECT_EQ(m().document_color_mode, NorvColorMode::cmyk);
}

TEST_F(ObjectCommands, TextWrapRunsOnTheCanvasAndItsFlagsFollowAtOnce) {
  openText("wrap.svg",
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>L</title>)"
           R"(<text id="tx" x="10" y="30" font-family="DejaVu Sans" font-size="12" data-norv-area="200,120">)"
           R"(Words that flow around the square beside them</text>)"
           R"(<rect id="sq" x="60" y="40" width="50" height="50" fill="#00f"/></g></svg>)");
  // Wrapping needs both parts selected: the area text that flows and the shape it flows around.
  select({"tx", "sq"});
  queue->advance(std::chrono::milliseconds(100));  // the capability refresh asks the canvas
  ASSERT_TRUE(m().text_wrap_make_available);
  EXPECT_FALSE(m().text_wrap_release_available);
  run("x_type_wrap_make");
  EXPECT_EQ(label(), "Make Text Wrap");
  EXPECT_TRUE(m().text_wrap_release_available) << "read again right after the command";
  run("x_type_wrap_release");
  EXPECT_EQ(label(), "Release Text Wrap");
  EXPECT_FALSE(m().text_wrap_release_available);
}

TEST_F(ObjectCommands, SmoothAndJoinOfSelectedAnchorsStayOnTheCanvas) {
  openText("path.svg",
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>L</title>)"
           R"(<path id="sq" d="M 0 0 L 100 0 L 100 100 L 0 100 Z" fill="none" stroke="#000"/>)"
           R"(<path id="open" d="M 150 0 L 250 0 L 250 100" fill="none" stroke="#000"/></g></svg>)");
  view->setActiveTool("directselect");
  auto edit = [&](const char* id, std::initializer_list<std::int32_t> anchors) {
    view->enterPathEditNode(view->findMasterElementById(id));
    // A rectangle of no size at (1, 1) touches no anchor of either path, so this empties the
    // anchor selection. The presses that follow then add exactly the anchors listed.
    view->peSelectAnchorsInWorldRect(svgscene::Rect{1, 1, 0, 0}, false);
    for (std::int32_t a : anchors) view->peAnchorPressSelect(a, true);
  };
  // The canvas smooths the two anchors at once; the engine adds no step.
  edit("sq", {1, 2});
  // Performed without draining the queue, so the label below proves that the canvas did the work
  // within the call. Running the queue afterwards must not add a second step from the engine.
  m().perform("x_smooth_path");
  EXPECT_EQ(label(), "Smooth");
  const std::int64_t after_smooth = cursor();
  queue->runPending();
  EXPECT_EQ(cursor(), after_smooth);
  view->exitPathEdit();
  // Anchors 0 and 2 are the two ends of the open path, the pair that a join can connect.
  edit("open", {0, 2});
  m().perform("x_object_join");
  EXPECT_EQ(label(), "Join Paths");
  queue->runPending();
  // Measured from the count after smoothing: the join adds one step on the canvas, and the drained
  // queue adds none.
  EXPECT_EQ(cursor(), after_smooth + 1);
}

}  // namespace
}  // namespace docmanager
