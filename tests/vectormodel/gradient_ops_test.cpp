// Gradients of the master model: palette values become the gradient settings
// the commands apply, a set is one labelled step, a preview leaves no step
// until it is committed (1 changed, 2 unchanged, 0 nothing open), clearing
// restores the exact text, and the report reads kinds back; the replay rows
// reach every operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene/paint/gradient_defs.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/gradient_ops.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// r1 and r2 have flat paints; r3 fills with a radial gradient.
constexpr const char* kGradientOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\">"
    "<radialGradient id=\"rg\"><stop offset=\"0\" stop-color=\"#FF0000\"/>"
    "<stop offset=\"1\" stop-color=\"#0000FF\" stop-opacity=\"0.5\"/></radialGradient></defs>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"1\" width=\"10\" height=\"10\" fill=\"#00FF00\" stroke=\"#000\"/>\n"
    "<rect id=\"r2\" data-norv-nid=\"2\" x=\"20\" width=\"10\" height=\"10\" fill=\"#00FF00\"/>\n"
    "<rect id=\"r3\" data-norv-nid=\"3\" width=\"10\" height=\"10\" fill=\"url(#rg)\"/>\n"
    "</g></svg>";

// The second stop is half transparent, so a lost opacity would show. Both stops have the same
// offsets, colours and opacities as the gradient rg in the fixture.
Dict two_stops() {
  return Dict::parse(R"([{"offset":0,"color":"#FF0000","opacity":1},{"offset":1,"color":"#0000FF","opacity":0.5}])");
}

struct ModelFixture : ::testing::Test {
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a model that
    // did not load.
    ASSERT_TRUE(m.loadMasterSVG(std::string(kGradientOpsFixture)));
    // The reference text comes from the loaded model and not from the fixture string, so later
    // comparisons set serializer output against serializer output.
    before = *m.serializeMaster();
  }
  NorvSkiaModel m;
  std::string before;
};

TEST(GradientSpecFromArgs, MapsPaletteValues) {
  // The wanted kind and spread are compared in refused rows too, so those rows also pin what the
  // spec holds after a false result.
  struct Case {
    const char* name;
    OptText kind;
    OptText spread;
    const char* stops;
    const char* params;
    bool ok;
    svgscene::GradientKind want_kind;
    const char* want_spread;
  };
  // Kind and spread match by exact case: "Radial" falls back to linear and "REFLECT" to an empty
  // spread. The value "pad" also becomes empty, just as an absent spread does. Fewer than two
  // stops, or stops that are not a list, are refused, while a radius that is not a number does not
  // refuse the conical row.
  const std::vector<Case> cases = {
      {"one stop", "linear", std::nullopt, R"([{"offset":0}])", "null", false, svgscene::GradientKind::linear, ""},
      {"not a list", "linear", std::nullopt, R"({"offset":0})", "null", false, svgscene::GradientKind::linear, ""},
      {"capital kind is linear", "Radial", "pad", "[{},{}]", "null", true, svgscene::GradientKind::linear, ""},
      {"radial reflect", "radial", "reflect", "[{},{}]", "null", true, svgscene::GradientKind::radial, "reflect"},
      {"sweep repeat", "sweep", "repeat", "[{},{}]", "{}", true, svgscene::GradientKind::sweep, "repeat"},
      {"absent kind", std::nullopt, "REFLECT", "[{},{}]", "null", true, svgscene::GradientKind::linear, ""},
      {"conical", "conical", std::nullopt, "[{},{}]", R"({"startRadius":0.1,"endRadius":"x"})", true,
       svgscene::GradientKind::conical, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new spec for each row keeps values of the previous row from hiding a field that was not
    // written.
    svgscene::GradientSpec spec;
    EXPECT_EQ(norv_gradient_spec_from_args(c.kind, c.spread, Dict::parse(c.stops), Dict::parse(c.params), 30, spec),
              c.ok);
    EXPECT_EQ(spec.kind, c.want_kind);
    EXPECT_EQ(spec.spread, c.want_spread);
    // This holds in the two refused rows as well, so the angle is stored even when the stops are
    // turned down.
    EXPECT_EQ(spec.angle, 30);
  }
  // Missing stop keys take their defaults; offsets are kept as given and
  // only numbers count as extra numbers.
  svgscene::GradientSpec spec;
  ASSERT_TRUE(norv_gradient_spec_from_args("conical", std::nullopt,
                                           Dict::parse(R"([{},{"offset":1.5,"color":7,"opacity":"x"}])"),
                                           Dict::parse(R"({"startRadius":0.1,"endRadius":"x","focusOffset":0.2})"),
                                           0, spec));
  // The indexing below needs two entries, so the test stops here if the list is shorter.
  ASSERT_EQ(spec.stops.size(), 2u);
  EXPECT_EQ(spec.stops[0].offset, 0);
  EXPECT_EQ(spec.stops[0].color, "#000000");
  EXPECT_EQ(spec.stops[0].opacity, 1);
  EXPECT_EQ(spec.stops[1].offset, 1.5);
  // A colour given as the number 7 counts as absent and takes the same black as a missing key; the
  // text opacity "x" below likewise becomes 1.
  EXPECT_EQ(spec.stops[1].color, "#000000");
  EXPECT_EQ(spec.stops[1].opacity, 1);
  EXPECT_EQ(spec.start_radius, 0.1);
  // A parameter of the wrong type leaves the field unset instead of zero, which keeps "not given"
  // apart from a real radius of 0.
  EXPECT_FALSE(spec.end_radius.has_value());
  EXPECT_EQ(spec.focus_offset, 0.2);
  EXPECT_FALSE(spec.r.has_value());
}

using GradientOps = ModelFixture;

TEST_F(GradientOps, SetIsOneFillStep) {
  ASSERT_TRUE(m.masterSetGradient({"1", "2"}, "fill", "linear", 90, "pad", two_stops(), Dict()));
  const OptText fill = test::master_attr(m, "r1", "fill");
  ASSERT_TRUE(fill);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // generated gradient id after the # is left open.
  EXPECT_EQ(fill->rfind("url(#", 0), 0u) << *fill;
  EXPECT_EQ(test::master_attr(m, "r2", "fill"), fill);  // one shared gradient
  // Only the named target is painted; the stroke of the same object keeps its flat colour.
  EXPECT_EQ(test::master_attr(m, "r1", "stroke"), "#000");
  // Two objects were painted, yet a single undo must bring back the starting text, so both changes
  // belong to one step.
  test::expect_undo_step(m, before, "Fill Color");
}

TEST_F(GradientOps, RefusalsLeaveNothing) {
  // Three separate reasons to refuse follow: no target, an id that matches no object, and a single
  // stop where two are needed.
  EXPECT_FALSE(m.masterSetGradient({"1"}, std::nullopt, "linear", 0, std::nullopt, two_stops(), Dict()));
  EXPECT_FALSE(m.masterSetGradient({"99"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  EXPECT_FALSE(m.masterSetGradient({"1"}, "fill", "linear", 0, std::nullopt, Dict::parse("[{}]"), Dict()));
  EXPECT_FALSE(m.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, Dict::parse("[{}]"), Dict()));
  EXPECT_FALSE(m.masterSetGradientPreview({"1"}, std::nullopt, "linear", 0, std::nullopt, two_stops(), Dict()));
  // Neither refused preview was left open, so there is nothing to commit.
  EXPECT_EQ(m.masterCommitGradientPreview("fill"), 0);
  EXPECT_FALSE(m.masterGetGradient({"1"}, std::nullopt));
  // A null label stands for no step: the refusals above must leave both the text and the history
  // alone.
  test::expect_undo_step(m, before, nullptr);

  // Without a loaded document each call gives its plain refusal value, and clearing a preview that
  // was never opened does nothing.
  NorvSkiaModel empty;
  EXPECT_FALSE(empty.masterSetGradient({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  EXPECT_FALSE(empty.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  EXPECT_EQ(empty.masterCommitGradientPreview("fill"), 0);
  EXPECT_FALSE(empty.masterGetGradient({"1"}, "fill"));
  empty.masterClearGradientPreview();
}

TEST_F(GradientOps, FailingPreviewStillEndsTheOpenOne) {
  ASSERT_TRUE(m.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  // The open preview is taken back before the new stops are judged. A refusal therefore does not
  // leave the earlier linear gradient on show, and the commit below finds nothing open.
  EXPECT_FALSE(m.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, Dict::parse("[{}]"), Dict()));
  EXPECT_EQ(m.masterCommitGradientPreview("fill"), 0);
  EXPECT_EQ(*m.serializeMaster(), before);
}

TEST_F(GradientOps, PreviewCommitsOnceUnderTheStrokeLabel) {
  ASSERT_TRUE(m.masterSetGradientPreview({"1"}, "stroke", "linear", 45, std::nullopt, two_stops(), Dict()));
  // The preview is already in the document, as the next line reads, but it is not in the history
  // until it is committed.
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(test::master_attr(m, "r1", "stroke")->rfind("url(#", 0), 0u);
  EXPECT_EQ(m.masterCommitGradientPreview("stroke"), 1);
  // The first commit closed the preview, so repeating it gives 0 and adds no second step.
  EXPECT_EQ(m.masterCommitGradientPreview("stroke"), 0);
  // The label follows the target: the same operation on a fill is called "Fill Color".
  test::expect_undo_step(m, before, "Stroke Color");
}

TEST_F(GradientOps, UnchangedPreviewCommitsWithoutAStep) {
  ASSERT_TRUE(m.masterSetGradient({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  // This text, with the gradient applied, is what the unchanged commit must leave behind.
  const std::string applied = *m.serializeMaster();
  ASSERT_TRUE(m.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  // The preview sets the very gradient that is already there, so the commit reports 2, closing the
  // preview without a step.
  EXPECT_EQ(m.masterCommitGradientPreview("fill"), 2);
  // Comparing the whole text also catches a gradient definition that the preview might leave
  // behind, which a look at the fill alone could miss.
  EXPECT_EQ(*m.serializeMaster(), applied);
  // Only the set is in the history.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
  // A second step here would mean that the unchanged commit had been recorded.
  EXPECT_FALSE(m.canUndo());
}

TEST_F(GradientOps, SecondPreviewReplacesFirstAndClearRestores) {
  ASSERT_TRUE(m.masterSetGradientPreview({"1"}, "fill", "linear", 0, std::nullopt, two_stops(), Dict()));
  ASSERT_TRUE(m.masterSetGradientPreview({"1"}, "fill", "radial", 0, std::nullopt, two_stops(), Dict()));
  // The report reads the document as it stands, with the open preview in it, so a panel can show
  // the values being tried.
  const std::optional<Dict> shown = m.masterGetGradient({"1"}, "fill");
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["type"], "radial");
  m.masterClearGradientPreview();
  // Two previews ran, but one clear returns to the text from before the first. The second preview
  // must therefore start from the original paint and not from the first preview's result.
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
  // Clearing also closes the preview, so a late commit cannot bring the gradient back.
  EXPECT_EQ(m.masterCommitGradientPreview("fill"), 0);
}

TEST_F(GradientOps, ReportReadsEachKind) {
  EXPECT_FALSE(m.masterGetGradient({"1"}, "fill"));  // flat fill
  // The flat fill of r1, which gives no report when asked alone, does not spoil the answer when r3
  // comes before it.
  const std::optional<Dict> radial = m.masterGetGradient({"3", "1"}, "fill");
  ASSERT_TRUE(radial);
  // The whole object is compared, so extra keys would fail: a radial report has no angle. The
  // source gradient names no spread and its first stop no opacity; they are reported as "pad" and
  // 1.
  EXPECT_EQ(*radial, Dict::parse(R"({"target":"fill","type":"radial","spreadMethod":"pad",
      "stops":[{"offset":0,"color":"#FF0000","opacity":1},{"offset":1,"color":"#0000FF","opacity":0.5}]})"));

  // The fixture gives r2 no stroke, so this also covers adding a paint where there was none.
  ASSERT_TRUE(m.masterSetGradient({"2"}, "stroke", "conical", 0, "repeat", two_stops(),
                                  Dict::parse(R"({"startRadius":0.1,"endRadius":0.4,"focusOffset":0.2})")));
  const std::optional<Dict> conical = m.masterGetGradient({"2"}, "stroke");
  ASSERT_TRUE(conical);
  EXPECT_EQ((*conical)["type"], "conical");
  EXPECT_EQ((*conical)["target"], "stroke");
  EXPECT_EQ((*conical)["spreadMethod"], "repeat");
  EXPECT_TRUE(conical->contains("angle"));
  // The numbers may differ in their last bits after being stored and read back, so they are
  // compared with the small tolerance of this macro.
  EXPECT_DOUBLE_EQ((*conical)["startRadius"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ((*conical)["endRadius"].get<double>(), 0.4);
  EXPECT_DOUBLE_EQ((*conical)["focusOffset"].get<double>(), 0.2);

  // Setting a gradient over the flat fill of r1 makes the same query that returned nothing at the
  // start of the test succeed.
  ASSERT_TRUE(m.masterSetGradient({"1"}, "fill", "sweep", 0, std::nullopt, two_stops(), Dict()));
  const std::optional<Dict> sweep = m.masterGetGradient({"1"}, "fill");
  ASSERT_TRUE(sweep);
  EXPECT_EQ((*sweep)["type"], "sweep");
  EXPECT_TRUE(sweep->contains("angle"));
  // The radii belong to the conical report; a sweep is described by its angle without them.
  EXPECT_FALSE(sweep->contains("startRadius"));
}

TEST(GradientReplay, RowsRunAndUndo) {
  // The second and last rows fail differently. One stop is a valid argument that the operation
  // refuses, so it gives false. A text angle cannot be converted, so the result is null, even
  // though the empty stop list in that row would be refused too.
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterSetGradient:target:kind:angle:spread:stops:params:","args":[["1"],"fill","linear",0,null,[{},{"offset":1}],null]})",
       "true", true},
      {R"({"op":"masterSetGradient:target:kind:angle:spread:stops:params:","args":[["1"],"fill","linear",0,null,[{}],null]})",
       "false", false},
      {R"({"op":"masterCommitGradientPreview:","args":["fill"]})", "0", false},
      {R"({"op":"masterSetGradient:target:kind:angle:spread:stops:params:","args":[["1"],"fill","linear","x",null,[],null]})",
       "null", false},
  };
  test::expect_replay_rows(kGradientOpsFixture, rows);
}

// The preview rows only make sense in sequence on one model.
TEST_F(GradientOps, ReplayPreviewSequence) {
  using replay::Json;
  // The two literals join into one call. It is run twice below, once to be cleared and once to be
  // committed.
  const char* preview =
      R"({"op":"masterSetGradientPreview:target:kind:angle:spread:stops:params:",)"
      R"("args":[["1"],"stroke","radial",0,"reflect",[{},{"offset":1}],{}]})";
  EXPECT_EQ(replay::run_call(m, preview)["result"], Json(true));
  EXPECT_EQ(replay::run_call(m, R"({"op":"masterGetGradient:target:","args":[["1"],"stroke"]})")["result"]["type"],
            "radial");
  // Clearing has no result of its own, so the replay reports null for it.
  EXPECT_TRUE(replay::run_call(m, R"({"op":"masterClearGradientPreview","args":[]})")["result"].is_null());
  EXPECT_EQ(*m.serializeMaster(), before);
  // The stroke of r1 is flat again after the clear, and a flat paint gives null instead of an
  // empty object.
  EXPECT_TRUE(replay::run_call(m, R"({"op":"masterGetGradient:target:","args":[["1"],"stroke"]})")["result"].is_null());
  EXPECT_EQ(replay::run_call(m, preview)["result"], Json(true));
  EXPECT_EQ(replay::run_call(m, R"({"op":"masterCommitGradientPreview:","args":["stroke"]})")["result"], Json(1));
  // The same commit gave 1 just before, so the rows share the state of one model and their order
  // matters.
  EXPECT_EQ(replay::run_call(m, R"({"op":"masterCommitGradientPreview:","args":["stroke"]})")["result"], Json(0));
  test::expect_undo_step(m, before, "Stroke Color");
}

}  // namespace
}  // namespace vectormodel
