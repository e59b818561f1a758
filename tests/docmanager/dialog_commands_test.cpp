// The document dialogs driven headless: each command opens its form on the
// fake dialog host, the test fills it in and presses its buttons.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "docmanager/dialog_models.h"
#include "docmanager/last_filter.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"
#include "scene/core/number_text.h"
#include "tests/docmanager/doc_rig.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {
namespace {

// The numbers in the tests below come from this drawing: "rect" sits at 100, 120, measures 200 x
// 150 and has a stroke 2 wide, so its page box is 202 x 152 and starts at x = 99.
const std::filesystem::path kDialogFixture = tavelle::test::data_path("docmanager/two-layers.svg");

// Drives one document's dialogs through the fake host. A test runs a command, edits the form that
// came up last, presses a button and then drains the queue, because the press may leave its commit
// waiting there.
class DialogCommandsTest : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    open(kDialogFixture);
    // The remembered filter is reached through free functions and not through the document, so one
    // left by an earlier test would still be there.
    forget_last_filter();
  }
  void TearDown() override {
    // The unit setting is shared by the whole process and outlives the rig. Tests that switch to
    // millimetres or confirm Document Setup would otherwise change what later tests read in their
    // fields.
    LmPrefUIObj::shared().settings.units = "points";
    DocRig::TearDown();
  }
  // Refers to the dialog opened last, even if that one is already closed. Call it again after each
  // command instead of keeping the reference.
  NorvDialogForm& form() { return dialogs->last_form(); }
  // Runs a command through the manager's responder side.
  void run(const NorvCommand& c) {
    m().perform(c);
    // Finishes what the command itself queued. Work queued later by a button press is not covered
    // and needs its own runPending.
    queue->runPending();
  }
  std::string attr(const char* id, const char* name) {
    const svgscene::Node* n = e().native_model->masterSceneOpaquePtr()->findById(id);
    // "?" marks a node that was not found, so a wrong id is not mistaken for an attribute that is
    // absent or empty.
    return n ? svgscene::get_attr(*n, name).str() : "?";
  }
  // NAN is the fallback because it equals no number, so a missing node or attribute fails the
  // comparison instead of passing as 0.
  double num(const char* id, const char* name) { return svgscene::leading_decimal(attr(id, name), NAN); }
  // The position in the undo history. Tests compare it before and after an action: equal means
  // nothing was committed, one more means a single step.
  std::int64_t steps() { return e().native_model->undoCursor(); }
};

TEST_F(DialogCommandsTest, MoveDialogRemembersTheLastMove) {
  select_ids({"rect"});
  run("x_move");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Move");
  EXPECT_EQ(form().value("horizontal"), 0);
  form().edit("horizontal", 10);
  form().edit("vertical", -5);
  // The distance follows from the offsets: the square root of 10 * 10 + 5 * 5 is 11.18.
  EXPECT_NEAR(form().value("distance"), 11.18, 0.005);
  form().press("ok");
  EXPECT_EQ(m().aux_dialog, nullptr) << "OK closes the dialog at once";
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Move");
  // The rectangle goes from 100, 120 to 110, 115; a negative vertical offset moves up, since y
  // grows downwards.
  EXPECT_EQ(num("rect", "x"), 110);
  EXPECT_EQ(num("rect", "y"), 115);

  run("x_move");
  EXPECT_EQ(form().value("horizontal"), 10);
  EXPECT_EQ(form().value("vertical"), -5);
  EXPECT_NEAR(form().value("distance"), 11.18, 0.005);
  // Angles count upwards from the x axis, against the direction of y: 10 across and 5 up gives
  // atan(5 / 10) = 26.57 degrees, positive although the vertical offset is -5.
  EXPECT_NEAR(form().value("angle"), 26.57, 0.005);
  dialogs->last_window().press_escape();

  // After a transform record, the dialog opens with zeros.
  e().last_transform->kind = "rotate";
  run("x_move");
  EXPECT_EQ(form().value("horizontal"), 0);
  EXPECT_EQ(form().value("distance"), 0);
  // Distance and angle give the offsets back.
  form().edit("distance", 10);
  // With distance 10, turning to 90 degrees gives 10 * cos 90 = 0 across and -10 * sin 90 = -10
  // down, that is, 10 straight up.
  form().edit("angle", 90);
  EXPECT_NEAR(form().value("horizontal"), 0, 1e-9);
  EXPECT_NEAR(form().value("vertical"), -10, 1e-9);
  dialogs->last_window().click_close_box();
}

TEST_F(DialogCommandsTest, MoveWithPathPointsSelectedMovesOnlyThem) {
  select_ids({"rect"});
  std::vector<std::pair<double, double>> pointMoves;
  // The two hooks stand in for a path editor with two points selected. Returning true from the
  // second reports the move as handled, so the command leaves the objects alone.
  e().pathEditSelectedCount = [] { return std::int64_t{2}; };
  e().pathEditMovePoints = [&](double dx, double dy) {
    pointMoves.emplace_back(dx, dy);
    return true;
  };
  const std::int64_t before = steps();
  run("x_move");
  form().edit("horizontal", 4);
  form().press("ok");
  queue->runPending();
  ASSERT_EQ(pointMoves.size(), 1u);
  EXPECT_EQ(pointMoves[0], (std::pair<double, double>{4, 0}));
  EXPECT_EQ(steps(), before) << "the objects did not move";
  // Copy duplicates the selected objects instead.
  run("x_move");
  form().edit("horizontal", 4);
  form().press("copy");
  queue->runPending();
  // The count is still one: Copy went past the point hook and worked on the whole object.
  EXPECT_EQ(pointMoves.size(), 1u);
  EXPECT_EQ(e().native_model->undoLabel(), "Duplicate");
}

TEST(TransformSpecTest, DefaultsOfAMissingOrIllTypedEntry) {
  // One JSON text and the spec that reading it must give. The expected values are in the order
  // kind, sx, sy, angle, axis.
  struct Case {
    const char* json;
    NorvTransformSpec want;
  };
  // A missing sy takes the value of sx, as 50 does in the second case. A value of the wrong type
  // counts as missing: the text "x" for sy ends at 100, and the number 3 for kind ends at "scale".
  // JSON that is not an object gives the defaults throughout.
  for (const Case& c : {Case{"{}", {"scale", 100, 100, 0, "vertical"}},
                        Case{R"({"sx":50})", {"scale", 50, 50, 0, "vertical"}},
                        Case{R"({"kind":"rotate","angle":45,"sy":"x"})", {"rotate", 100, 100, 45, "vertical"}},
                        Case{R"({"kind":3,"sx":20,"sy":80,"axis":"horizontal"})", {"scale", 20, 80, 0, "horizontal"}},
                        Case{"[1]", {"scale", 100, 100, 0, "vertical"}}}) {
    SCOPED_TRACE(c.json);
    const NorvTransformSpec s = read_transform_spec(nlohmann::ordered_json::parse(c.json));
    EXPECT_EQ(s.kind, c.want.kind);
    EXPECT_EQ(s.sx, c.want.sx);
    EXPECT_EQ(s.sy, c.want.sy);
    EXPECT_EQ(s.angle, c.want.angle);
    EXPECT_EQ(s.axis, c.want.axis);
  }
}

TEST_F(DialogCommandsTest, RotateDialogPreviewsLiveCancelLeavesNothingOkIsOneStep) {
  select_ids({"rect"});
  const std::string before = *e().native_model->serializeMaster();
  const std::int64_t start = steps();
  run({"x_transform_dialog", "rotate"});
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Transform");
  form().edit("angle", 45);
  form().edit("preview", 1);
  queue->runPending();
  EXPECT_NE(attr("rect", "transform"), "") << "the preview shows on the canvas";
  EXPECT_EQ(steps(), start);
  form().press("cancel");
  queue->runPending();
  // Comparing the whole serialized document also catches a leftover the single attribute would not
  // show, such as an empty transform or a stray node.
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
  EXPECT_EQ(steps(), start);

  run({"x_transform_dialog", "rotate"});
  form().edit("angle", 45);
  form().edit("preview", 1);
  form().press("copy");
  queue->runPending();
  EXPECT_EQ(steps(), start + 1);
  EXPECT_EQ(e().native_model->undoLabel(), "Rotate");
  // The preview had turned the original itself, so Copy must first take that back and then rotate
  // a duplicate, all within one step.
  EXPECT_EQ(attr("rect", "transform"), "") << "a copy was rotated, the original stays";
  ASSERT_TRUE(e().last_transform);
  EXPECT_EQ(e().last_transform->kind, "rotate");
  EXPECT_TRUE(e().last_transform->copy);
  EXPECT_EQ(e().last_transform->dx, 0);
  EXPECT_EQ(e().last_transform->pfx, 0.5);
  EXPECT_EQ(e().last_transform->pfy, 0.5);
}

TEST_F(DialogCommandsTest, ScaleWithoutSyIsUniformAndNothingSelectedDoesNothing) {
  select_ids({"rect"});
  run({"x_transform_dialog", "scale"});
  EXPECT_TRUE(form().checked("uniform"));
  form().edit("sx", 50);
  // While "uniform" is checked, editing one factor carries the other along.
  EXPECT_EQ(form().value("sy"), 50);
  form().press("ok");
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Scale");
  auto box = nlohmann::json::parse(*e().native_model->masterSelectionPageBox(e().native_model->masterSelectionNids()));
  // The stroke is scaled with the shape. Were it kept at 2, the height would be 150 / 2 + 2 = 77
  // instead of 76.
  EXPECT_NEAR(box["h"].get<double>(), 76, 1e-6) << "(150 + 2) / 2";

  e().native_model->masterSceneOpaquePtr()->selection_.clear();
  const std::int64_t before = steps();
  e().last_transform.reset();
  // Calls the commit directly, without a dialog, on an empty selection. The record was cleared
  // just before so that the last check can tell that a refused transform leaves none behind.
  m().transform_commit_task({"rotate", 100, 100, 45, "vertical"}, -1, false);
  queue->runPending();
  EXPECT_EQ(steps(), before);
  EXPECT_FALSE(e().last_transform);
}

TEST_F(DialogCommandsTest, TransformEachAppliesOnceAndCancelCommitsNothing) {
  select_ids({"rect", "group"});
  const std::int64_t before = steps();
  run("x_transform_each");
  EXPECT_EQ(dialogs->last_title(), "Transform Each");
  EXPECT_EQ(form().value("scaleH"), 100);
  dialogs->last_window().press_escape();
  queue->runPending();
  EXPECT_EQ(steps(), before);
  run("x_transform_each");
  form().edit("angle", 30);
  form().press("copy");
  queue->runPending();
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(e().native_model->undoLabel(), "Transform Each");
}

TEST_F(DialogCommandsTest, ShapesAtAPointAndOnThePage) {
  m().create_shape_at_point("rect", {{"w", 100}, {"h", 50}, {"rx", 8}}, 10, 20);
  queue->runPending();
  // The corner radius of 8 decides the label; the same rectangle without "rx" is called "Create
  // rect" further down.
  EXPECT_EQ(e().native_model->undoLabel(), "Create rounded rect");
  const engine::Keys made = e().native_model->masterSelectionNids();
  ASSERT_EQ(made.size(), 1u);
  auto box = nlohmann::json::parse(*e().native_model->masterSelectionPageBox(made));
  // The tolerance leaves room for a stroke, which makes the page box start a little outside the
  // requested point.
  EXPECT_NEAR(box["x"].get<double>(), 10, 1.5);
  EXPECT_NEAR(box["y"].get<double>(), 20, 1.5);

  // A page size of 0 x 0 falls back to 612 x 792, and the shape is centred on it: x = (612 - 100)
  // / 2 = 256 and y = (792 - 50) / 2 = 371. The queue is not run here, so the commit has to be
  // done when the call returns.
  m().create_shape_on_page("rect", {{"w", 100}, {"h", 50}}, 0, 0);
  EXPECT_EQ(e().native_model->undoLabel(), "Create rect");
  const svgscene::Node* r = e().native_model->masterSceneOpaquePtr()->findByKey(e().native_model->masterSelectionNids()[0]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(svgscene::get_attr(*r, "x").str(), "256");
  EXPECT_EQ(svgscene::get_attr(*r, "y").str(), "371");

  // A star from the page variant is centred on the page.
  m().create_shape_on_page("star", {{"r", 40}}, 612, 792);
  box = nlohmann::json::parse(*e().native_model->masterSelectionPageBox(e().native_model->masterSelectionNids()));
  // The page centre is at 792 / 2 = 396 and the star's top point lies one radius above it, at 356;
  // the tolerance covers the stroke.
  EXPECT_NEAR(box["y"].get<double>() + 0, 396 - 40, 2);
  const std::int64_t before = steps();
  // A width of zero makes no shape and no undo step.
  m().create_shape_on_page("ellipse", {{"w", 0}, {"h", 10}}, 612, 792);
  EXPECT_EQ(steps(), before);
}

TEST_F(DialogCommandsTest, ShapeDialogFromAClickWhileAnotherDialogIsOpen) {
  run("x_filter_arrowheads");
  m().open_shape_dialog("rect", 5, 5);
  // The shape dialog uses the same auxiliary slot as the filter dialogs, so the click raises the
  // open one and adds none.
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_window().raises, 1);
}

TEST_F(DialogCommandsTest, DocumentSetupPreviewClampsCancelRestoresOkAppliesEverywhere) {
  auto d = kb::Defaults::standard();
  run("x_document_setup");
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Document Setup");
  EXPECT_EQ(m().aux_dialog, nullptr) << "not the auxiliary dialog";
  EXPECT_EQ(form().value("width"), 612);
  // Values outside the limits, to be corrected on preview: the grid step is raised to 0.01, the
  // margin to 0, and the subdivisions are held between 1 and 100, so 0 becomes 1 and 250 becomes
  // 100.
  form().edit("gridSize", 0);
  form().edit("pageMargin", -1);
  form().edit("subdivX", 0);
  form().edit("subdivY", 250);
  form().edit("showGrid", 1);
  form().press("preview");
  // The fallback of -1 is a value the clamping can't produce, so a key that was never written
  // fails the check. The boolean checks below likewise use the opposite of the expected value as
  // their fallback.
  EXPECT_EQ(d->doubleOr(view_prefs::kGridStep, -1), 0.01);
  EXPECT_EQ(d->doubleOr(view_prefs::kPageMargin, -1), 0);
  EXPECT_EQ(d->intOr(view_prefs::kGridSubdivX, -1), 1);
  EXPECT_EQ(d->intOr(view_prefs::kGridSubdivY, -1), 100);
  EXPECT_TRUE(view->gridVisible());
  // A second Document Setup (or Grid Setup) only raises it.
  run("x_grid_setup");
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  form().press("cancel");
  EXPECT_EQ(m().document_setup_dialog, nullptr);
  EXPECT_FALSE(view->gridVisible());
  // Preview had already written to the preferences, so Cancel has to put the earlier values back
  // there and not just close the form.
  EXPECT_EQ(d->doubleOr(view_prefs::kGridStep, -1), 10);
  EXPECT_EQ(d->doubleOr(view_prefs::kPageMargin, -1), 36);
  EXPECT_EQ(d->intOr(view_prefs::kGridSubdivY, -1), 1);
  EXPECT_FALSE(d->boolOr(view_prefs::kShowGrid, true));

  // Units change what the fields show; the preference waits for OK.
  run("x_document_setup");
  form().edit("units", 2);  // inches
  // 612 points at 72 to the inch are 8.5 inches. Only the display is converted; the page keeps its
  // size.
  EXPECT_EQ(form().value("width"), 8.5);
  EXPECT_EQ(form().field("width")->suffix, " in");
  form().press("cancel");
  EXPECT_EQ(LmPrefUIObj::shared().settings.units, "points");

  // OK: the page, the colour mode and the grid.
  const std::int64_t before = steps();
  // Starts from CMYK so that choosing RGB below is a real change and earns a step of its own.
  m().document_color_mode = NorvColorMode::cmyk;
  run("x_document_setup");
  form().edit("width", 500);
  form().edit("colorMode", 0);  // RGB
  form().edit("showGrid", 1);
  form().press("ok");
  queue->runPending();
  EXPECT_EQ(m().document_setup_dialog, nullptr);
  EXPECT_TRUE(view->gridVisible());
  EXPECT_TRUE(d->boolOr(view_prefs::kShowGrid, false));
  EXPECT_EQ(m().document_color_mode, NorvColorMode::rgb);
  // The label belongs to the newest step, so the page size was committed after the colour mode.
  EXPECT_EQ(e().native_model->undoLabel(), "Change Image Dimensions");
  EXPECT_EQ(steps(), before + 2) << "the colour mode and the page size, one step each";
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_canvas_size.get(), (std::pair<double, double>{500, 792}));
  EXPECT_TRUE(doc->isDocumentEdited());
  // OK stores the unit as "pt" even though the field was not touched; TearDown sets it back to
  // "points".
  EXPECT_EQ(LmPrefUIObj::shared().settings.units, "pt");
}

TEST(PageSizeTextTest, ExactlyTwoPositiveNumbers) {
  EXPECT_EQ(page_size_from_text("300,200"), (std::pair<double, double>{300, 200}));
  // Empty pieces are dropped before counting, so "," leaves nothing and is refused, while three
  // numbers are too many even if two of them would do. Zero, negative and non-numeric pieces are
  // refused as well.
  for (const char* bad : {"300", "300,0", "300,0,5", "abc,200", "", ",", "-3,4"})
    EXPECT_FALSE(page_size_from_text(bad)) << bad;
  EXPECT_EQ(page_size_from_text("300,,200"), (std::pair<double, double>{300, 200})) << "empty pieces are left out";
}

TEST_F(DialogCommandsTest, SetPageToSelectionPublishesTheNewSize) {
  run("x_set_page_to_selection");
  // With nothing selected the command does nothing, so the undo label is still empty.
  EXPECT_EQ(e().native_model->undoLabel(), "");
  select_ids({"rect"});
  e().fetchSelectedPanel(e().native_model->masterSelectionNids());
  run("x_set_page_to_selection");
  EXPECT_EQ(e().native_model->undoLabel(), "Set Page to Selection");
  // The page takes the box with its stroke: 200 + 2 by 150 + 2.
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_canvas_size.get(), (std::pair<double, double>{202, 152}));
}

TEST_F(DialogCommandsTest, GuideDialogInMillimetresFromTheRulerOrigin) {
  LmPrefUIObj::shared().settings.units = "mm";
  m().palette_registry().setActiveDoc(&m());
  // Puts the zero of the vertical ruler 36 points down the page. The dialog then shows positions
  // relative to it, while the document keeps page coordinates.
  m().set_ruler_origin(0, 36);
  queue->runPending();
  m().open_guide_dialog("guide:new-h", 100, 0);
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Guide");
  EXPECT_EQ(form().fields[0].label, "Y:");
  // The guide at 100 is 64 points below the origin, and 64 * 25.4 / 72 = 22.58 mm.
  EXPECT_NEAR(form().value("value"), 22.58, 0.005);
  form().edit("value", 10);
  form().press("ok");
  queue->runPending();
  const std::string svg = *e().native_model->serializeMaster();
  EXPECT_NE(svg.find("data-norv-guide=\"h\""), std::string::npos);
  // The way back: 10 mm are 10 * 72 / 25.4 = 28.346 points, plus the origin at 36 gives 64.346.
  EXPECT_NE(svg.find("y1=\"64.346"), std::string::npos) << "10 mm from the origin at 36 pt: 64.35 pt";

  // An existing vertical guide whose id holds a colon: axis X.
  m().open_guide_dialog("guide:v:a:b", 50, 0);
  // The axis is read from the part right after "guide:"; the colon inside the remaining "a:b" must
  // not upset that.
  EXPECT_EQ(form().fields[0].label, "X:");
  form().press("cancel");
  const std::size_t opened = dialogs->dialogs.size();
  m().open_guide_dialog("guide:word", 50, 0);
  m().open_guide_dialog("areatext", 50, 0);
  // Neither text names a guide with an axis, one having an unknown word after the prefix and the
  // other no prefix, so no dialog opens.
  EXPECT_EQ(dialogs->dialogs.size(), opened);
  // The registry was handed a pointer to this document's manager; it is cleared before the rig
  // takes the manager down.
  m().palette_registry().setActiveDoc(nullptr);
}

TEST_F(DialogCommandsTest, FiltersRememberWhatTheyApplied) {
  // Blend Colors needs three objects.
  select_ids({"rect", "dot"});
  run({"x_filter_blend_colors", "horizontal"});
  EXPECT_EQ(host->lastError, "Blend Colors: select at least three objects with a solid fill or stroke colour.");
  // A blend refused for too few objects is not remembered, so it can't be offered for repeating.
  EXPECT_FALSE(last_filter());

  // Add Arrowheads confirmed as it opens.
  select_ids({"wedge"});
  run("x_filter_arrowheads");
  EXPECT_EQ(dialogs->last_title(), "Add Arrowheads");
  // A second filter dialog only raises it.
  run("x_filter_image_effects");
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  form().press("ok");
  // Checked before the queue runs: the filter is recorded by the press itself, not by the commit
  // that follows.
  ASSERT_TRUE(last_filter());
  EXPECT_EQ(last_filter()->kind, NorvLastFilter::Kind::arrowheads);
  EXPECT_EQ(last_filter()->values["start"], "none");
  EXPECT_EQ(last_filter()->values["end"], "arrow");
  queue->runPending();

  // Drop Shadow with nothing selected records but changes nothing; Remove
  // records nothing.
  e().native_model->masterSceneOpaquePtr()->selection_.clear();
  const std::int64_t before = steps();
  run("x_filter_drop_shadow");
  EXPECT_EQ(dialogs->last_title(), "Drop Shadow");
  form().press("ok");
  queue->runPending();
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(last_filter()->kind, NorvLastFilter::Kind::dropShadow);
  // Drop Shadow keeps its opacity as the percentage shown in the form, unlike Image Effects, which
  // keeps fractions.
  EXPECT_EQ(last_filter()->values["opacity"], 50);
  run("x_filter_image_effects");
  EXPECT_EQ(dialogs->last_title(), "Image Effects");
  form().press("remove");
  queue->runPending();
  EXPECT_EQ(last_filter()->kind, NorvLastFilter::Kind::dropShadow);

  // Invert is direct and recorded at once; Adjust Colors opens its dialog.
  select_ids({"rect"});
  run({"x_filter_colors", "invert"});
  EXPECT_EQ(e().native_model->undoLabel(), "Invert Colors");
  EXPECT_EQ(last_filter()->title(), "Invert Colors");
  run({"x_filter_colors", "saturate"});
  EXPECT_EQ(dialogs->last_title(), "Saturate");
  // The form holds just the fields its variant uses, so the lookup of a hue field gives null here.
  EXPECT_FALSE(form().field("hue"));
  form().edit("saturation", -50);
  form().press("ok");
  queue->runPending();
  // The undo step carries the general name, while the remembered filter keeps the variant's title
  // for the menu.
  EXPECT_EQ(e().native_model->undoLabel(), "Adjust Colors");
  EXPECT_EQ(last_filter()->title(), "Saturate");
}

TEST_F(DialogCommandsTest, ImageEffectsOpenWithTheEnginesValuesInPercent) {
  const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==";
  e().js_place_image_a(png, 10, 10, std::nullopt, std::nullopt, std::nullopt, false, 50, 50, false);
  e().js_set_image_filter_a({{"brightness", 0.5}});
  run("x_filter_image_effects");
  // The engine's 0.5 is shown as 50, and OK turns it back into 0.5 for the record.
  EXPECT_EQ(form().value("brightness"), 50);
  form().press("ok");
  queue->runPending();
  ASSERT_TRUE(last_filter());
  EXPECT_EQ(last_filter()->values["brightness"], 0.5);
  EXPECT_EQ(last_filter()->values["remove"], false);
}

TEST_F(DialogCommandsTest, NumericSizeFollowsTheActiveDocumentsReferencePoint) {
  select_ids({"rect"});
  EXPECT_EQ(e().referenceAnchorIndex(), 0) << "no active document: the top-left corner";
  m().palette_registry().setActiveDoc(&m());
  m().svg_info_panel_sui_vm.reference_anchor_index = 4;
  EXPECT_EQ(e().referenceAnchorIndex(), 4);
  m().svg_info_panel_sui_vm.reference_anchor_index = 12;
  // An index beyond the last of the nine reference points is held at 8, so 12 gives 8; 4 is the
  // centre.
  EXPECT_EQ(e().referenceAnchorIndex(), 8);
  m().svg_info_panel_sui_vm.reference_anchor_index = 4;
  e().js_change_attribute_a("width", 402, true);
  auto box = nlohmann::json::parse(*e().native_model->masterSelectionPageBox(e().native_model->masterSelectionNids()));
  EXPECT_NEAR(box["w"].get<double>(), 402, 1e-6);
  // The box grows from 202 to 402, by 200, and half of that goes to each side of the centre: 99 -
  // 100 = -1. With the top-left corner as reference, x would have stayed at 99.
  EXPECT_NEAR(box["x"].get<double>(), 99 - 100, 1e-6) << "the centre stayed at 200";
  m().palette_registry().setActiveDoc(nullptr);
}

TEST_F(DialogCommandsTest, RowsFollowTheSelection) {
  const std::vector<NorvCommand> rows = {
      "x_move", {"x_transform_dialog", "rotate"}, "x_transform_each", {"x_filter_colors", "adjust"},
      "x_filter_drop_shadow", "x_filter_arrowheads", "x_filter_image_effects", "x_set_page_to_selection"};
  for (const NorvCommand& c : rows) EXPECT_FALSE(m().validate(c).enabled) << c.action;
  // These two act on the document and not on objects, so they stay enabled with an empty
  // selection.
  EXPECT_TRUE(m().validate("x_document_setup").enabled);
  EXPECT_TRUE(m().validate("x_grid_setup").enabled);
  select_ids({"rect"});
  // The rows are checked again after both selecting and fetching the panel for that selection;
  // keep the two together when adding rows here.
  e().fetchSelectedPanel(e().native_model->masterSelectionNids());
  for (const NorvCommand& c : rows) EXPECT_TRUE(m().validate(c).enabled) << c.action;
  for (const NorvCommand& c : rows) EXPECT_TRUE(m().responds_to(c)) << c.action;
}

TEST_F(DialogCommandsTest, ApplyLastFilterRepeatsWithoutADialog) {
  NorvMenuValidation v = m().validate("x_last_filter");
  // Nothing has been remembered yet, because SetUp cleared it, so the row is disabled and shows
  // its neutral title.
  EXPECT_FALSE(v.enabled);
  EXPECT_EQ(v.title, "Last Filter");
  select_ids({"rect"});
  e().fetchSelectedPanel(e().native_model->masterSelectionNids());
  run({"x_filter_colors", "invert"});
  v = m().validate("x_last_filter");
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ(v.title, "Apply Invert Colors");
  const std::string fill = attr("rect", "fill");
  const std::int64_t before = steps();
  run("x_last_filter");
  EXPECT_EQ(steps(), before + 1);
  // Inverting a second time must change the fill again, which proves that the repeat really ran
  // and did not just add a step.
  EXPECT_NE(attr("rect", "fill"), fill);
  EXPECT_EQ(dialogs->dialogs.size(), 0u) << "no dialog";
  // A blend remembered and repeated on too few objects shows the alert.
  record_last_filter({NorvLastFilter::Kind::blendColors, {{"axis", "vertical"}}});
  // The title is built from the remembered values too: the axis "vertical" gives "Blend
  // Vertically".
  EXPECT_EQ(m().validate("x_last_filter").title, "Apply Blend Vertically");
  m().x_last_filter();
  queue->runPending();
  // Just the one rectangle is selected, so the repeated blend meets the same three-object rule as
  // the menu command.
  EXPECT_EQ(host->lastError, "Blend Colors: select at least three objects with a solid fill or stroke colour.");
  EXPECT_EQ(last_filter()->kind, NorvLastFilter::Kind::blendColors) << "repeating records nothing";
}

}  // namespace
}  // namespace docmanager
