// Menu validation, the capability cache behind it, the view preference
// readers and switches, the named command dispatcher and window activation.
#include <map>

#include <gtest/gtest.h>

#include "docmanager/command_table.h"
#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"
#include "tests/docmanager/doc_rig.h"

namespace docmanager {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The sample document for tests that need a real engine and canvas.
std::filesystem::path two_layers() { return tavelle::test::data_path("docmanager/two-layers.svg"); }

// An engine that counts every question and answers from a table (none: the
// query fails). Answers can be held back to show what a late answer does.
class CountingEngine final : public NorvEngineQueries {
 public:
  // The hook runs before the answer is given, so a report made from it arrives in the middle of
  // the refresh.
  void sync_selection_color(std::function<void()> done) override {
    ++syncs;
    if (on_sync) on_sync();
    done();
  }
  // A query without a table entry answers with no value, which stands for a failure. The answer is
  // copied when the question is put, so changing the table later does not alter an answer that is
  // being held.
  void ask(NorvCapQuery q, Answer done) override {
    ++questions;
    auto it = answers.find(q);
    std::optional<Json> a = it == answers.end() ? std::nullopt : std::optional<Json>(it->second);
    if (hold)
      held.push_back([done, a] { done(a); });
    else
      done(a);
  }
  std::string selection_key() const override { return key; }
  bool supports_feature(int code) const override { return !unsupported.count(code); }

  int calls() const { return questions + syncs; }
  void release_held() {
    // The list is moved out first because giving one answer can lead to the next question, which
    // appends to held again and would upset a loop over it.
    auto h = std::move(held);
    held.clear();
    for (auto& f : h) f();
  }

  int questions = 0, syncs = 0;
  // Identifies the undo step and selection that the answers belong to. A test changes it to make
  // the next report count as new.
  std::string key = "1,a";
  std::map<NorvCapQuery, Json> answers;
  std::function<void()> on_sync;
  std::set<int> unsupported;
  bool hold = false;
  std::vector<std::function<void()>> held;
};

// Builds a report for one element or several. The multi-selection count comes from the tags, so it
// is 0 for a single element, and it can be above 0 even where selected is false.
engine::SVGSelectedPanel panel(bool selected, std::optional<std::string> tag = std::nullopt,
                               std::vector<std::string> multi_tags = {}) {
  engine::SVGSelectedPanel p;
  p.has_selection = selected;
  p.tagName = std::move(tag);
  for (std::string& t : multi_tags) {
    engine::SVGElement e;
    e.tag = std::move(t);
    p.svgMultiElements.push_back(std::move(e));
  }
  p.multiselected = static_cast<std::int64_t>(p.svgMultiElements.size());
  return p;
}

// A manager without a window or engine: what validation and the cache do
// from stored state alone.
class Headless : public ::testing::Test {
 protected:
  // Defaults, settings and the text editing state are shared by the whole process, so each test
  // starts by replacing what an earlier one may have left.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    LmPrefUIObj::shared().settings = LmSettings{};
    view_prefs::set_bounding_box_hidden(false);
    NorvTextEditState::shared().is_text_editing.set(false);
    NorvTextEditState::shared().text_length.set(0);
    m->capability_port = fake;
  }
  // Cleared here as well, since a failed assertion can leave a test before its own cleanup, and a
  // set flag would change Select All for the tests that follow.
  void TearDown() override { NorvTextEditState::shared().is_text_editing.set(false); }

  NorvMenuValidation v(std::string action, std::optional<std::string> rep = std::nullopt) {
    return m->validate_menu_item(NorvCommand(std::move(action), std::move(rep)));
  }
  // Goes the way of a real selection report, so it also starts the timer of the capability
  // refresh.
  void report(std::optional<engine::SVGSelectedPanel> p) { m->update_selected_panel(p); }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvDocManager> m = std::make_shared<NorvDocManager>(queue);
  std::shared_ptr<CountingEngine> fake = std::make_shared<CountingEngine>();
};

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

TEST_F(Headless, NothingSelectedDisablesSelectionCommandsWithoutAskingTheEngine) {
  report(panel(false));
  // Lets the work started by the report finish, so a later change in the call count could only
  // come from validation itself.
  queue->advance(1s);
  const int before = fake->calls();
  // Each of these acts on selected objects, so the stored report alone is enough to refuse it.
  for (const char* a : {"x_bring_to_front", "x_bring_forward", "x_send_backward", "x_send_to_back", "x_group",
                        "x_ungroup", "x_transform_again", "x_transform_each", "x_transform_dialog", "x_convert_to_path",
                        "x_offset_path", "x_add_anchor_points", "x_outline_stroke", "x_roughen_path",
                        "x_filter_drop_shadow", "x_filter_round_corners", "x_object_join", "x_hide_selection",
                        "x_create_outlines", "x_mask_make", "x_pathfinder"}) {
    EXPECT_FALSE(v(a).enabled) << a;
  }
  for (const char* a : {"x_select_all", "x_trace_image", "x_blend_options"}) EXPECT_TRUE(v(a).enabled) << a;
  // Select Advanced depends on its represented value: "inverse" makes sense with nothing selected,
  // but without a value there is nothing to carry out.
  EXPECT_TRUE(v("x_select_advanced", "inverse").enabled);
  EXPECT_FALSE(v("x_select_advanced").enabled);
  // Validation reads stored state only.
  EXPECT_EQ(fake->calls(), before);
}

TEST_F(Headless, SelectionRulesFollowTheReportAndTheCanvas) {
  // The probe returns this variable by reference to the test's scope, so each case can change what
  // the canvas reports.
  NorvPathEditState pe;
  m->path_edit_probe = [&] { return pe; };
  // While a path is being edited, the canvas state outranks the report: Join needs exactly two
  // anchors, so three refuse it although something is selected. Outside path editing the selection
  // decides. For mixed selections one fitting element is enough, such as a link beside a rectangle
  // for Ungroup.
  struct Case {
    const char* what;
    std::optional<engine::SVGSelectedPanel> report;
    NorvPathEditState path_edit;
    const char* action;
    std::optional<std::string> rep;
    bool enabled;
  } cases[] = {
      {"join, two anchors", std::nullopt, {true, 2, -1}, "x_object_join", {}, true},
      {"join, three anchors", panel(true), {true, 3, -1}, "x_object_join", {}, false},
      {"join outside path editing follows the selection", panel(true, "rect"), {}, "x_object_join", {}, true},
      {"average needs two points", std::nullopt, {true, 1, -1}, "x_object_average", {}, false},
      {"smooth on a path", panel(true, "path"), {}, "x_smooth_path", {}, true},
      {"smooth on a rect", panel(true, "rect"), {}, "x_smooth_path", {}, false},
      {"ungroup a single group", panel(true, "g"), {}, "x_ungroup", {}, true},
      {"ungroup a rect and a link", panel(true, std::nullopt, {"rect", "a"}), {}, "x_ungroup", {}, true},
      {"ungroup two rects", panel(true, std::nullopt, {"rect", "rect"}), {}, "x_ungroup", {}, false},
      {"make guides from a multi-selection", panel(false, std::nullopt, {"rect", "rect"}), {}, "x_make_guides", {}, true},
      {"font menu on text among others", panel(true, std::nullopt, {"rect", "text"}), {}, "x_set_font_menu", {}, true},
      {"font menu on a rect", panel(true, "rect"), {}, "x_set_font_menu", {}, false},
      {"convert an image", panel(true, "image"), {}, "x_convert_to_vector", {}, true},
      {"select again without a last criterion", panel(true), {}, "x_select_advanced", "again", false},
      {"select same with path editing", std::nullopt, {true, 0, -1}, "x_select_advanced", "fill", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Report and canvas state are both set anew for each case, since either one left over could
    // decide the next result.
    report(c.report);
    pe = c.path_edit;
    EXPECT_EQ(v(c.action, c.rep).enabled, c.enabled);
  }
}

TEST_F(Headless, CapabilityFieldsDecideObjectAndTypeCommands) {
  // All operands have to be usable, so total and boolable must agree: 2 of 2 passes and 1 of 2
  // does not. Unite and Minus Front take two or more, while Divide takes exactly two, so 3 of 3
  // allows the first two and refuses Divide.
  struct Case {
    std::int64_t total, boolable;
    const char* op;
    bool enabled;
  } pathfinder[] = {{3, 3, "unite", true}, {3, 3, "minus_front", true}, {3, 3, "divide", false},
                    {2, 2, "divide", true}, {2, 1, "unite", false},      {2, 1, "divide", false},
                    {1, 1, "unite", false}};
  for (const Case& c : pathfinder) {
    SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.boolable) + " " + c.op);
    // The fields are written directly. No report is made up to here, so no refresh is pending that
    // could overwrite them.
    m->pathfinder_operand_total = c.total;
    m->pathfinder_operand_boolable = c.boolable;
    EXPECT_EQ(v("x_pathfinder", c.op).enabled, c.enabled);
    EXPECT_EQ(v("x_pathfinder_ex", c.op).enabled, c.enabled);
  }
  m->blend_colors_front_back_available = true;
  EXPECT_TRUE(v("x_filter_blend_colors", "diagonal").enabled);  // anything else follows front to back
  EXPECT_TRUE(v("x_filter_blend_colors").enabled);
  // Horizontal has a flag of its own, which is still false. Only values without their own flag
  // fall back to front to back.
  EXPECT_FALSE(v("x_filter_blend_colors", "horizontal").enabled);
  m->create_gradient_mesh_seed = "";
  EXPECT_FALSE(v("x_create_gradient_mesh").enabled);
  // Having a size is what enables the mosaic, since it needs a target to divide into tiles.
  m->object_mosaic_size = std::make_pair(10.0, 20.0);
  EXPECT_TRUE(v("x_filter_object_mosaic").enabled);
  // The engine gate: an engine without a feature disables all its actions.
  fake->unsupported = {37};
  report(panel(true, "g"));
  // A group is selected, so Ungroup would pass the selection rule. Both commands fail on the
  // engine gate alone, while Bring to Front uses another code and stays available.
  EXPECT_FALSE(v("x_group").enabled);
  EXPECT_FALSE(v("x_ungroup").enabled);
  EXPECT_TRUE(v("x_bring_to_front").enabled);
}

// During typing Select All means the text, so it needs a length above 0. Outside typing the length
// is ignored, which the last check shows with a length of 0.
TEST_F(Headless, SelectAllWhileTypingNeedsText) {
  NorvTextEditState& t = NorvTextEditState::shared();
  t.is_text_editing.set(true);
  t.text_length.set(0);
  EXPECT_FALSE(v("x_select_all").enabled);
  t.text_length.set(4);
  EXPECT_TRUE(v("x_select_all").enabled);
  t.is_text_editing.set(false);
  t.text_length.set(0);
  EXPECT_TRUE(v("x_select_all").enabled);
}

TEST_F(Headless, ViewItemsMarksAndTitlesFollowTheStoredSwitches) {
  // Validation reads these defaults at each call, so the values written below take effect without
  // any notification.
  auto& d = *kb::Defaults::standard();
  // A fresh installation.
  EXPECT_EQ(v("x_toggle_show_grid").title, "Show Grid");
  // Smart guides and point snapping are on when nothing is stored. A reader that took a missing
  // value for false would turn both off on a fresh installation.
  EXPECT_EQ(v("x_toggle_smart_guides").checked, true);
  EXPECT_EQ(v("x_toggle_snap_point").checked, true);
  EXPECT_EQ(v("x_toggle_lock_guides").checked, false);
  EXPECT_EQ(v("x_toggle_snap_grid").checked, false);
  EXPECT_EQ(v("x_set_display_performance", "typical").checked, true);
  EXPECT_EQ(v("x_set_display_performance", "fast").checked, false);
  // Without a represented value the item stands for no mode, so it is not marked even though one
  // is in effect.
  EXPECT_EQ(v("x_set_display_performance").checked, false);
  EXPECT_EQ(v("x_toggle_bounding_box").title, "Hide Bounding Box");
  EXPECT_EQ(v("x_view_rulers").title, "Show Rulers");
  EXPECT_EQ(v("x_toggle_outline").title, "Outline");
  EXPECT_EQ(v("x_view_preview").checked, true);

  ASSERT_TRUE(d.setBool("norv_show_grid", true).ok());
  ASSERT_TRUE(d.setBool("norv_show_transparency", true).ok());
  ASSERT_TRUE(d.setBool("norv_smart_guides", false).ok());
  ASSERT_TRUE(d.setBool("norv_lock_guides", true).ok());
  ASSERT_TRUE(d.setBool("norv_hide_guides", true).ok());
  ASSERT_TRUE(d.setString("NorvDisplayPerformance", "high").ok());
  // There are two ways to show a state. The grid item changes its title and stays unmarked, while
  // Lock Guides below keeps its title and carries the mark. An item that did both would read as
  // its own opposite.
  const NorvMenuValidation grid = v("x_toggle_show_grid");
  EXPECT_EQ(grid.title, "Hide Grid");
  EXPECT_EQ(grid.checked, false);
  EXPECT_EQ(v("x_toggle_show_transparency").title, "Hide Transparency Grid");
  EXPECT_EQ(v("x_toggle_smart_guides").checked, false);
  EXPECT_EQ(v("x_toggle_lock_guides").checked, true);
  EXPECT_EQ(v("x_toggle_lock_guides").title, "Lock Guides");
  // The stored switch means hidden, so when it is true the item offers to show the guides.
  EXPECT_EQ(v("x_toggle_hide_guides").title, "Show Guides");
  EXPECT_EQ(v("x_set_display_performance", "high").checked, true);
  EXPECT_EQ(v("x_set_display_performance", "typical").checked, false);

  // Live pixel preview is shown but cannot be chosen; pixel perfect neither
  // and never marked.
  ASSERT_TRUE(d.setBool("norv_pixel_preview_live", true).ok());
  EXPECT_EQ(v("x_toggle_pixel_preview_live").checked, true);
  EXPECT_FALSE(v("x_toggle_pixel_preview_live").enabled);
  // The setting is on, yet the item stays unmarked, unlike live pixel preview, which shows its
  // stored state although it cannot be chosen.
  LmPrefUIObj::shared().settings.pixel_perfect = true;
  EXPECT_EQ(v("x_toggle_pixel_perfect").checked, false);
  EXPECT_FALSE(v("x_toggle_pixel_perfect").enabled);
}

// ---------------------------------------------------------------------------
// Capability cache
// ---------------------------------------------------------------------------

TEST_F(Headless, RefreshStoresEachAnswerAndDefaultsForMissingParts) {
  // A table with gaps on purpose: some queries are missing and so fail, and some answers lack a
  // part. Both have to end in defaults and not in values left over from before.
  fake->answers = {
      {NorvCapQuery::outline_stroke, true},
      {NorvCapQuery::pathfinder_operands, {{"total", 3}, {"boolable", 3}, {"expanded", true}}},
      {NorvCapQuery::clip_caps, {{"make", true}}},
      {NorvCapQuery::blend_caps, {{"make", true}, {"release", false}}},  // no "steps"
      {NorvCapQuery::blend_colors_caps, {{"frontback", true}, {"horizontal", false}, {"vertical", true}}},
      {NorvCapQuery::mesh_seed_fill, "#ff0000"},
      {NorvCapQuery::mosaic_target, {{"width", 40}}},  // no height
      {NorvCapQuery::area_text, 1},
  };
  // Stale values, planted so that the defaults for the missing parts are seen to overwrite them.
  m->blend_selected_steps = 7;
  m->object_mosaic_size = std::make_pair(1.0, 1.0);
  report(panel(true, "rect"));
  // The refresh waits 100 ms after the report, so nothing has been asked at 99 and everything by
  // 100.
  queue->advance(99ms);
  EXPECT_EQ(fake->questions, 0);
  queue->advance(1ms);
  // Colours are synchronised once per refresh, and then each query is put once.
  EXPECT_EQ(fake->syncs, 1);
  EXPECT_EQ(fake->questions, kNorvCapQueryCount);
  EXPECT_TRUE(m->outline_stroke_available);
  EXPECT_FALSE(m->reset_bounding_box_available);  // failed query: default
  EXPECT_EQ(m->pathfinder_operand_total, 3);
  EXPECT_TRUE(m->pathfinder_operand_expanded);
  EXPECT_TRUE(m->clip_make_available);
  EXPECT_FALSE(m->clip_release_available);
  EXPECT_TRUE(m->blend_make_available);
  // The answer had no step count, so the 7 planted above gives way to -1 and does not survive as a
  // value of the new selection.
  EXPECT_EQ(m->blend_selected_steps, -1);
  EXPECT_TRUE(m->blend_colors_front_back_available);
  EXPECT_TRUE(m->blend_colors_vertical_available);
  EXPECT_EQ(m->create_gradient_mesh_seed, "#ff0000");
  // A width without a height is no usable size, so the whole value is cleared and the mosaic
  // command goes off with it.
  EXPECT_FALSE(m->object_mosaic_size.has_value());
  EXPECT_FALSE(v("x_filter_object_mosaic").enabled);
  // The answer was the number 1 and not a boolean, and it still counts as yes.
  EXPECT_TRUE(m->area_type_options_available);
  EXPECT_EQ(m->capability_refreshes, 1);
}

TEST_F(Headless, WithoutAnEngineEveryEngineFieldTakesItsDefault) {
  // Without a port there is nobody to ask, but the refresh still runs and counts. Skipping it
  // would leave the menu enabled for an engine that is gone.
  m->capability_port = nullptr;
  // Each field starts away from its default, so a field that the reset forgets is noticed.
  m->outline_stroke_available = m->clip_make_available = m->expand_appearance_available = true;
  m->pathfinder_operand_total = m->pathfinder_operand_boolable = 4;
  m->blend_selected_steps = 9;
  m->create_gradient_mesh_seed = "#000";
  m->object_mosaic_size = std::make_pair(2.0, 2.0);
  report(panel(true, "rect"));
  queue->advance(100ms);
  EXPECT_EQ(m->capability_refreshes, 1);
  EXPECT_FALSE(m->outline_stroke_available);
  EXPECT_FALSE(m->clip_make_available);
  EXPECT_FALSE(m->expand_appearance_available);
  EXPECT_EQ(m->pathfinder_operand_total, 0);
  EXPECT_EQ(m->pathfinder_operand_boolable, 0);
  EXPECT_EQ(m->blend_selected_steps, -1);
  EXPECT_EQ(m->create_gradient_mesh_seed, "");
  EXPECT_FALSE(m->object_mosaic_size.has_value());
}

// Each report restarts the wait. The first, at 0 ms, would be due at 100 and the second, made at
// 60, is due at 160, so a quick series of selections costs one refresh.
TEST_F(Headless, AReportWithin100msVoidsTheEarlierRefresh) {
  fake->answers[NorvCapQuery::outline_stroke] = true;
  report(panel(true, "rect"));
  queue->advance(60ms);
  fake->key = "2,b";
  fake->answers[NorvCapQuery::outline_stroke] = false;
  report(panel(true, "circle"));
  // This is 120 ms after the first report, past its due time, so the missing questions show that
  // it was cancelled and not merely late.
  queue->advance(60ms);
  EXPECT_EQ(fake->questions, 0) << "the first refresh never asked";
  // Now at 160 ms the second report comes due, and the values stored are those for the new key.
  queue->advance(40ms);
  EXPECT_EQ(fake->syncs, 1);
  EXPECT_EQ(fake->questions, kNorvCapQueryCount);
  EXPECT_FALSE(m->outline_stroke_available);
  EXPECT_EQ(m->capability_refreshes, 1);
}

TEST_F(Headless, ASteadySelectionAsksOnceOverTenSeconds) {
  // As the engine does, the refresh's first question reports the selection
  // again; that report must not start the next refresh.
  fake->on_sync = [this] { report(panel(true, "rect")); };
  // The report from the hook carries the same key as the refresh that caused it and is ignored for
  // that reason. Without the comparison each refresh would start another after 100 ms, about a
  // hundred within these ten seconds.
  report(panel(true, "rect"));
  queue->advance(10s);
  EXPECT_EQ(fake->syncs, 1);
  EXPECT_EQ(fake->questions, kNorvCapQueryCount);
  EXPECT_EQ(m->capability_refreshes, 1);
  // A new undo step (or selection) asks once more.
  fake->key = "2,a";
  report(panel(true, "rect"));
  queue->advance(10s);
  // The new key brings one full round more and no repeat beyond it, although the hook still
  // reports during the refresh.
  EXPECT_EQ(fake->questions, 2 * kNorvCapQueryCount);
  EXPECT_EQ(m->capability_refreshes, 2);
}

TEST_F(Headless, ALateAnswerForAnOlderSelectionStoresNothing) {
  // Answers are held from here on, so a refresh stays open at its first question until the test
  // releases it.
  fake->hold = true;
  fake->answers[NorvCapQuery::outline_stroke] = true;
  report(panel(true, "rect"));
  queue->advance(100ms);
  // One question is open, not the full set: the next is put only after the previous one has been
  // answered. That gives the refresh a point between questions at which it can stop.
  ASSERT_EQ(fake->held.size(), 1u);
  // The selection goes away while the engine is still answering.
  report(panel(false));
  // The answer is true but belongs to a selection that has been replaced. Storing it would enable
  // Outline Stroke with nothing selected.
  fake->release_held();
  EXPECT_FALSE(m->outline_stroke_available);
  EXPECT_EQ(fake->questions, 1) << "the replaced refresh asks nothing more";
  // The manager goes while a question is open: the answer lands nowhere.
  // (Deselecting asked the crop-mark question again on its own.)
  fake->key = "3,c";
  report(panel(true, "rect"));
  queue->advance(100ms);
  // Three in all: the first question of the replaced refresh, the one that follows the
  // deselection, and the first of the new refresh.
  EXPECT_EQ(fake->questions, 3);
  // The open question outlives the manager, so its callback must not assume that the manager is
  // still there.
  m.reset();
  fake->release_held();
  // The count stays at 3, so the answer did not carry the chain on to a next question.
  EXPECT_EQ(fake->questions, 3);
}

// Runs against the real engine and not the counting one, so the answer comes from an actual
// document with two filled rectangles.
TEST_F(DocRig, TwoSelectedObjectsCannotBlendColours) {
  tavelle::test::write_bytes(tmp / "two.svg",
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
                             "<g class=\"layer\"><title>L</title>"
                             "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#f00\"/>"
                             "<rect x=\"50\" y=\"10\" width=\"20\" height=\"20\" fill=\"#00f\"/></g></svg>");
  open(tmp / "two.svg");
  // Set to true beforehand, so a refresh that never ran would leave them on and fail the test.
  m().blend_colors_front_back_available = m().blend_colors_horizontal_available = true;
  play(R"({"command":"selectAll"})");
  // The case only means something with both rectangles selected, so this is a precondition and
  // stops the test if it fails.
  ASSERT_EQ(e().native_model->masterSelectionNids().size(), 2u);
  // The time the refresh waits after the selection report.
  queue->advance(100ms);
  EXPECT_FALSE(m().blend_colors_front_back_available);
  EXPECT_FALSE(m().blend_colors_horizontal_available);
  EXPECT_FALSE(m().blend_colors_vertical_available);
  EXPECT_FALSE(m().validate_menu_item(NorvCommand("x_filter_blend_colors", "horizontal")).enabled);
}

// ---------------------------------------------------------------------------
// Readers and scroll maths
// ---------------------------------------------------------------------------

TEST_F(Headless, ReadersReplaceUnusableValuesByDefaults) {
  auto& d = *kb::Defaults::standard();
  // Nothing stored.
  EXPECT_EQ(view_prefs::grid_step(), 10);
  EXPECT_EQ(view_prefs::grid_subdiv_x(), 1);
  EXPECT_EQ(view_prefs::page_margin(), 36);
  EXPECT_EQ(view_prefs::snap_step(), 10);
  EXPECT_EQ(view_prefs::display_quality(), 1);
  EXPECT_EQ(view_prefs::snap_origin(), 0);
  EXPECT_TRUE(view_prefs::smart_guides());
  EXPECT_TRUE(view_prefs::snap_point());
  EXPECT_FALSE(view_prefs::lock_guides());

  // Subdivisions are limited to 1 through 100, so 250 reads as 100 and both 0 and -3 read as 1.
  // They are never 0, which keeps a division by them valid.
  struct IntCase {
    std::int64_t stored, read;
  } subdivs[] = {{0, 1}, {1, 1}, {2, 2}, {100, 100}, {250, 100}, {-3, 1}};
  for (const IntCase& c : subdivs) {
    ASSERT_TRUE(d.setInt("norv_grid_subdiv_y", c.stored).ok());
    EXPECT_EQ(view_prefs::grid_subdiv_y(), c.read) << c.stored;
  }
  // Real values are not limited but replaced: a grid step of 0.001 is too small and reads as the
  // default 10, not as the smallest allowed 0.01. A margin of 0 is a real choice and is kept,
  // while -5 falls back to 36.
  struct RealCase {
    const char* key;
    Json stored;
    double read;
  } reals[] = {
      {"norv_grid_step", 0.001, 10},  {"norv_grid_step", 0.01, 0.01}, {"norv_grid_step", "wide", 10},
      {"norv_page_margin", -5, 36},   {"norv_page_margin", 0, 0},     {"norv_snap_step", 0, 10},
      {"norv_snap_step", 2.5, 2.5},
  };
  for (const RealCase& c : reals) {
    // Stored as an untyped object so that text can stand where a number belongs, as a damaged or
    // hand-edited preference would have it.
    ASSERT_TRUE(d.setObject(c.key, c.stored).ok());
    // Chooses the reader by key. Keys other than the two named here go to the snap step, so a new
    // key in the table needs a branch of its own.
    const double got = std::string(c.key) == "norv_grid_step" ? view_prefs::grid_step()
                       : std::string(c.key) == "norv_page_margin" ? view_prefs::page_margin()
                                                                   : view_prefs::snap_step();
    EXPECT_EQ(got, c.read) << c.key << " " << c.stored.dump();
  }
  // The names are compared exactly, so "High" is unknown and reads as typical, like any other
  // unknown word.
  struct ModeCase {
    const char* stored;
    std::int64_t quality;
  } modes[] = {{"fast", 0}, {"typical", 1}, {"high", 2}, {"High", 1}, {"medium", 1}};
  for (const ModeCase& c : modes) {
    ASSERT_TRUE(d.setString("NorvDisplayPerformance", c.stored).ok());
    EXPECT_EQ(view_prefs::display_quality(), c.quality) << c.stored;
  }
  ASSERT_TRUE(d.setDouble("norv_page_margin", 20).ok());
  // The margin of 20 is stored but has no effect until the grid origin is switched to the margin.
  EXPECT_EQ(view_prefs::snap_origin(), 0);
  view_prefs::set_grid_origin_margin(true);
  EXPECT_EQ(d.stringValue("norv_grid_origin"), "margin");
  // The origin now follows the page margin. Switching back returns it to 0 without touching the
  // stored margin.
  EXPECT_EQ(view_prefs::snap_origin(), 20);
  view_prefs::set_grid_origin_margin(false);
  EXPECT_EQ(view_prefs::snap_origin(), 0);
}

TEST(WorkareaScroll, ContentAndOffsetsFromZoomAndOrigin) {
  // A width of 100 at zoom 2 is 200, which is raised to the view's 300. Centred, the drawing would
  // start at 50, and its origin at 40 leaves a scroll of 10. The height of 50 * 2 = 100 exceeds
  // the view's 80 and is kept.
  auto s = view_prefs::workarea_scroll(100, 50, 2, 40, 0, 300, 80);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->content_w, 300);
  EXPECT_EQ(s->scroll_x, 10);
  EXPECT_EQ(s->content_h, 100);
  EXPECT_EQ(s->view_w, 300);
  // A zoom, a document width or a view height of 0 gives no result, so callers have to test for
  // one before reading offsets.
  for (auto bad : {view_prefs::workarea_scroll(100, 50, 0, 0, 0, 300, 80),
                   view_prefs::workarea_scroll(0, 50, 1, 0, 0, 300, 80),
                   view_prefs::workarea_scroll(100, 50, 1, 0, 0, 300, 0)})
    EXPECT_FALSE(bad);

  NorvWorkareaScroll from{10, 0, 300, 100, 200, 80};  // slack 100 across, 20 down
  // The pan is the current offset minus the wished one, after the wish has been limited to 0
  // through the slack. From 10 a wish of 500 becomes 100, hence 10 - 100 = -90.
  struct Case {
    double x, y;
    std::optional<std::pair<double, double>> pan;
  } cases[] = {
      {-50, 0, std::make_pair(10.0, 0.0)},      // clamped to 0
      {500, 0, std::make_pair(-90.0, 0.0)},     // clamped to the slack
      {10, 0, std::nullopt},                    // where it is: no pan
      {10, 30, std::make_pair(0.0, -20.0)},
  };
  for (const Case& c : cases) EXPECT_EQ(view_prefs::workarea_pan(from, c.x, c.y), c.pan) << c.x << "," << c.y;
  // Content as wide as the view has a slack of 0, so a wish of 70 ends where it already is and
  // gives no pan.
  NorvWorkareaScroll exact{0, 0, 300, 80, 300, 80};
  EXPECT_EQ(view_prefs::workarea_pan(exact, 70, 0), std::nullopt);
  // The slack of 200 - 300 is negative and counts as 0. The offset of 5 is thus brought back to 0,
  // which is a pan of 5.
  NorvWorkareaScroll narrow{5, 0, 200, 80, 300, 80};  // content narrower: always 0
  EXPECT_EQ(view_prefs::workarea_pan(narrow, 70, 0), std::make_pair(5.0, 0.0));
}

// ---------------------------------------------------------------------------
// Named commands
// ---------------------------------------------------------------------------

TEST_F(DocRig, NamedCommandsKnownExactlyOnce) {
  open(two_layers());
  // One leading "tool_" is removed and no more, so "tool_tool_copy" is unknown. Names are
  // case-sensitive, and "opacity_" needs a number after it.
  struct Case {
    const char* name;
    bool known;
  } cases[] = {
      {"copy", true},       {"tool_copy", true},    {"tool_tool_copy", false}, {"Copy", false},
      {"opacity_50", true}, {"opacity_", false},    {"opacity_x", false},      {"move_up", true},
      {"move_top", true},   {"topath", true},       {"wireframe", true},       {"group", true},
      {"ungroup", true},    {"paste_in_place", true}, {"frobnicate", false},
  };
  // The result tells whether the name is known, which lets a caller tell a misspelling from a
  // command that found nothing to do.
  for (const Case& c : cases) EXPECT_EQ(m().exec_command(c.name), c.known) << c.name;
}

TEST_F(DocRig, GroupUngroupAndStackingRunThroughTheRouter) {
  open(two_layers());
  play(R"({"command":"selectAll"})");
  const auto before = e().native_model->masterSelectionNids();
  // Group needs something to act on, so an empty selection stops the test here and does not
  // surface as a wrong undo label.
  ASSERT_GE(before.size(), 1u);
  play(R"({"command":"group"})");
  EXPECT_EQ(e().native_model->undoLabel(), "Group Elements");
  play(R"({"command":"ungroup"})");
  EXPECT_EQ(e().native_model->undoLabel(), "Ungroup Elements");
  // Actions of the menu table go through the same script entry as the short names, and this one
  // writes the stored switch.
  play(R"({"command":"x_toggle_show_grid"})");
  EXPECT_TRUE(kb::Defaults::standard()->boolOr("norv_show_grid", false));
  // A disabled menu action does not run; an unknown one says so.
  SessionInput input(m(), *view, window);
  // The session input is called directly here because its result is the message itself: text for a
  // refusal, nothing for success.
  EXPECT_EQ(input.replay(Json::parse(R"({"command":"x_toggle_pixel_preview_live"})")),
            "command \"x_toggle_pixel_preview_live\" is disabled");
  // Refusing must happen before the action runs, so the stored switch is checked and not only the
  // message.
  EXPECT_FALSE(kb::Defaults::standard()->boolOr("norv_pixel_preview_live", false));
  EXPECT_EQ(input.replay(Json::parse(R"({"command":"x_frobnicate"})")), "unknown command \"x_frobnicate\"");
  // The represented value travels beside the command name and selects the mode that is stored.
  EXPECT_EQ(input.replay(Json::parse(R"({"command":"x_set_display_performance","represented":"fast"})")), "");
  EXPECT_EQ(kb::Defaults::standard()->stringValue("NorvDisplayPerformance"), "fast");
}

// ---------------------------------------------------------------------------
// View switches across documents, guide lock at boot, activation
// ---------------------------------------------------------------------------

class TwoDocuments : public DocRig {
 protected:
  // Brings up a second document with a view and window of its own, on the same queue and clock as
  // the first, so one run of the queue serves both.
  void open_second() {
    doc2 = DocumentCore::make(queue);
    ASSERT_TRUE(doc2->readFromURL(two_layers()).ok());
    view2 = std::make_shared<canvas::NorvSkiaView>(800, 600, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    // The view needs its platform and render backend before the document boots into it, since
    // booting already uses the view.
    view2->setPlatform(&window2);
    view2->setupRenderBackend();
    view2->setSceneMode(true);
    doc2->doc_gui()->boot_native_document(view2);
    queue->runPending();
  }
  void TearDown() override {
    // The view refers to window2 by a plain pointer, so it is detached before the fixture's
    // members go. It is null where a test never opened the second document.
    if (view2) view2->setPlatform(nullptr);
    DocRig::TearDown();
  }
  SessionWindow window2;
  std::shared_ptr<DocumentCore> doc2;
  std::shared_ptr<canvas::NorvSkiaView> view2;
};

TEST_F(TwoDocuments, ShowGridFromOneWindowShowsItInEveryWindow) {
  open(two_layers());
  open_second();
  EXPECT_FALSE(view->gridVisible());
  EXPECT_EQ(m().validate(NorvCommand("x_toggle_show_grid")).title, "Show Grid");
  // The chain holds only the first document's manager, so a change in the second view has to come
  // through the shared switch and not through the dispatch.
  NorvMenuRouter router([this] { return std::vector<NorvResponder*>{&m()}; });
  ASSERT_TRUE(router.dispatch(NorvCommand("x_toggle_show_grid")));
  EXPECT_TRUE(view->gridVisible());
  EXPECT_TRUE(view2->gridVisible());
  // The second manager answers with the new title although it never received the command.
  EXPECT_EQ(doc2->doc_gui()->validate(NorvCommand("x_toggle_show_grid")).title, "Hide Grid");
  // The outline mode is the document's own.
  ASSERT_TRUE(router.dispatch(NorvCommand("x_view_wire_frame")));
  // Outline mode is kept in the manager, unlike the grid, so the other document stays in preview.
  EXPECT_TRUE(m().is_wireframe);
  EXPECT_FALSE(doc2->doc_gui()->is_wireframe);
  EXPECT_EQ(m().validate(NorvCommand("x_toggle_outline")).title, "Preview");
}

TEST_F(TwoDocuments, LockedGuidesAreLockedFromTheStart) {
  // Stored before either document opens, because the test is about the lock being applied at boot
  // and not about a later toggle.
  ASSERT_TRUE(kb::Defaults::standard()->setBool("norv_lock_guides", true).ok());
  open(two_layers());
  EXPECT_TRUE(view->guidesLocked());
  open_second();
  // The toggle comes from the second document this time, and the first view has to unlock as well.
  NorvMenuRouter router([this] { return std::vector<NorvResponder*>{doc2->doc_gui().get()}; });
  ASSERT_TRUE(router.dispatch(NorvCommand("x_toggle_lock_guides")));
  EXPECT_FALSE(view->guidesLocked());
  EXPECT_FALSE(view2->guidesLocked());
}

TEST_F(TwoDocuments, BecomingMainMakesTheDocumentActiveForThePalettes) {
  NullPaletteRegistry reg;
  open(two_layers());
  open_second();
  m().palettes = &reg;
  doc2->doc_gui()->palettes = &reg;
  // Becoming main is the only thing that happens here, so the registry's active document has to be
  // set by that call itself.
  m().window_became_main();
  EXPECT_EQ(reg.activeDoc(), &m());
  doc2->doc_gui()->window_became_main();
  EXPECT_EQ(reg.activeDoc(), doc2->doc_gui().get());
  // Toggling a palette from the first window binds it to the first document
  // before its visibility is tested.
  NorvMenuRouter router([this] { return std::vector<NorvResponder*>{&m()}; });
  // The registry has no such palette, so the row is off. Toggling it directly still binds the
  // registry to the first document, as the last check shows.
  EXPECT_FALSE(router.validate(NorvCommand("x_toggle_layers_palette")).enabled) << "no such palette yet";
  m().toggle_palette("Layers");
  EXPECT_EQ(reg.activeDoc(), &m());
}

}  // namespace
}  // namespace docmanager

namespace docmanager {
namespace {

// A registry whose palettes can be shown, for the hand-off tests.
class ShowingRegistry final : public PaletteRegistry {
 public:
  // The registry only records: the active document and the set of visible names are the whole
  // state, and a test can read both directly.
  void setActiveDoc(NorvDocManager* doc) override { active = doc; }
  NorvDocManager* activeDoc() const override { return active; }
  void beginOpenPanelHide() override {}
  void endOpenPanelHide() override {}
  void restoreLayout() override { ++resets; }
  bool isPaletteVisible(const std::string& name) const override { return visible.count(name) > 0; }
  void showPalette(const std::string& name) override { visible.insert(name); }
  void hidePalette(const std::string& name) override { visible.erase(name); }
  // Each palette counts as existing, which is what enables the rows of the Window menu.
  bool hasPalette(const std::string&) const override { return true; }
  NorvDocManager* active = nullptr;
  std::set<std::string> visible;
  int resets = 0;
};

TEST_F(Headless, PaintHandOffKeepsReferencePreviewsAndLayersRefreshOnlyWhenShownHere) {
  SVGInfoPanelVM& vm = m->svg_info_panel_sui_vm;
  // Both paints start with a preview, so the test can tell a preview that is kept from one that is
  // cleared.
  vm.fillPaint.set(nlohmann::ordered_json{{"kind", "linear"}});
  vm.strokePaint.set(nlohmann::ordered_json{{"kind", "pattern"}});
  // A reference such as url(#g1) points to a gradient or pattern, so its preview still applies. A
  // plain colour makes the preview wrong, and the next call clears it.
  m->refreshPaintPanels(std::string("url(#g1)"), std::nullopt);
  EXPECT_EQ(vm.fillHex.get(), "url(#g1)");
  EXPECT_TRUE(vm.fillPaint.get().has_value()) << "a reference keeps its preview";
  EXPECT_TRUE(vm.strokePaint.get().has_value()) << "no stroke: untouched";
  m->refreshPaintPanels(std::string("#ff0000"), std::string(""));
  EXPECT_EQ(vm.fillHex.get(), "#ff0000");
  EXPECT_FALSE(vm.fillPaint.get().has_value());
  EXPECT_TRUE(vm.strokePaint.get().has_value()) << "an empty stroke: untouched";

  ShowingRegistry reg;
  auto other = std::make_shared<NorvDocManager>(queue);
  m->palettes = other->palettes = &reg;
  // A refresh is requested only when the Layers palette is visible and bound to this manager. The
  // checks below take away one condition at a time.
  m->refresh_links_and_layers();
  EXPECT_EQ(m->svg_layers_vm.refreshRequests, 0) << "Layers palette closed";
  // Window ▸ Layers from the other document: shown for it, not for m.
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{other.get()}; });
  ASSERT_TRUE(router.dispatch(NorvCommand("x_toggle_layers_palette")));
  EXPECT_TRUE(reg.isPaletteVisible("Layers"));
  // The palette is visible now but bound to the other manager, so visibility alone is not enough.
  m->refresh_links_and_layers();
  EXPECT_EQ(m->svg_layers_vm.refreshRequests, 0) << "shown for another document";
  // Toggled from m: it binds to m first and hides (it was visible); toggled
  // again it shows for m.
  m->toggle_palette("Layers");
  EXPECT_EQ(reg.active, m.get());
  EXPECT_FALSE(reg.isPaletteVisible("Layers"));
  m->toggle_palette("Layers");
  m->refresh_links_and_layers();
  // Both conditions hold for the first time, so exactly one request is counted.
  EXPECT_EQ(m->svg_layers_vm.refreshRequests, 1);
  EXPECT_TRUE(m->validate(NorvCommand("x_toggle_layers_palette")).enabled);
  // Palette rows show their state by the mark, which follows the registry at each validation.
  EXPECT_EQ(m->validate(NorvCommand("x_toggle_tools_palette")).checked, false);
  reg.showPalette("Tools");
  EXPECT_EQ(m->validate(NorvCommand("x_toggle_tools_palette")).checked, true);
}

TEST_F(Headless, EveryPaletteRowOfTheWindowMenuTogglesItsOwnPalette) {
  ShowingRegistry reg;
  m->palettes = &reg;
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{m.get()}; });
  // Action and palette names are paired by hand, so a row wired to its neighbour's palette fails
  // under its own trace.
  const std::pair<const char*, const char*> rows[] = {
      {"x_toggle_paragraph_palette", "Paragraph"}, {"x_toggle_scopes_palette", "Scopes"},
      {"x_toggle_actions_palette", "Actions"},     {"x_toggle_navigator_palette", "Navigator"},
      {"x_toggle_pathfinder_palette", "Pathfinder"}, {"x_toggle_spray_palette", "Spray"},
      {"x_toggle_sample_palette", "Sample"},       {"x_toggle_feedback_palette", "Feedback"},
      {"x_toggle_layers_palette", "Layers"},
  };
  for (const auto& [action, palette] : rows) {
    SCOPED_TRACE(action);
    EXPECT_TRUE(router.validate(NorvCommand(action)).enabled);
    ASSERT_TRUE(router.dispatch(NorvCommand(action)));
    // The complete set is compared, so a row that opened a second palette would fail too.
    EXPECT_EQ(reg.visible, std::set<std::string>{palette}) << "its palette only";
    EXPECT_EQ(reg.active, m.get());
    // The same action hides the palette again, which also leaves the set empty for the next row.
    ASSERT_TRUE(router.dispatch(NorvCommand(action)));
    EXPECT_TRUE(reg.visible.empty());
  }
}

TEST_F(DocRig, EditCommandsReachTheCanvasOrSayThereIsNoRoute) {
  open(two_layers());
  std::vector<std::string> cases;
  // Stands in for the text editor: it records the mode it is given and accepts only "upper", so
  // both outcomes can be seen.
  e().textEditChangeCase = [&](const std::string& mode) {
    cases.push_back(mode);
    return mode == "upper";
  };
  EXPECT_EQ(m().perform_canvas_edit_command("case_upper"), true);
  // Whatever follows "case_" is handed on unchecked, even when nothing does. The refusal is the
  // editor's, and its result is returned as it is.
  EXPECT_EQ(m().perform_canvas_edit_command("case_"), false);
  EXPECT_EQ(cases, (std::vector<std::string>{"upper", ""}));
  EXPECT_EQ(m().perform_canvas_edit_command("select_all"), true);
  EXPECT_FALSE(e().native_model->masterSelectionNids().empty()) << "the current layer's objects";
  // There are three outcomes: true for done, false for a known command that did nothing, and no
  // value for a command without a route, which the caller can offer elsewhere.
  EXPECT_EQ(m().perform_canvas_edit_command("frobnicate"), std::nullopt);
  EXPECT_EQ(m().perform_canvas_edit_command("copy"), false) << "a host without a canvas route";
  // The platform is detached before the fixture lets go of the view. After that even select_all,
  // which worked above, has no route and gives no value.
  view->setPlatform(nullptr);
  view.reset();
  EXPECT_EQ(m().perform_canvas_edit_command("select_all"), std::nullopt);
}

}  // namespace
}  // namespace docmanager
