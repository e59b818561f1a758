// Anchor point editing of the master model: joined outlines read back
// exactly (which end is joined, curves kept forwards and straightened
// backwards, transforms and closes), smoothing and added anchors change
// only paths, subdividing converts shapes; each edit is one labelled step
// that undo reverses to the exact text, and refusals leave no step.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/path_data.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using test::master_attr;

// Document order decides which path is lower, not the keys: s with key 10 comes first and back
// with key 9 last. The group G shifts t, so its 0..10 is drawn at 100..110. Key 10 is the highest,
// which makes 11 the next new one.
constexpr const char* kPaths =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
    "<path id=\"s\" data-norv-nid=\"10\" transform=\"scale(0)\" d=\"M0 0 L1 1\"/>"
    "<path id=\"a\" data-norv-nid=\"1\" d=\"M0 0 L10 0\" stroke=\"#000\" fill=\"none\" class=\"k\"/>"
    "<path id=\"b\" data-norv-nid=\"2\" d=\"M20 0 C25 5 30 5 35 0\"/>"
    "<path id=\"c\" data-norv-nid=\"3\" d=\"M0 0 L10 0 L10 10\"/>"
    "<path id=\"q\" data-norv-nid=\"4\" d=\"M0 0 Q5 5 10 0\"/>"
    "<rect id=\"r\" data-norv-nid=\"5\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#f00\"/>"
    "<g id=\"G\" transform=\"translate(100,0)\"><path id=\"t\" data-norv-nid=\"6\" d=\"M0 0 L10 0\"/></g>"
    "<path id=\"z\" data-norv-nid=\"7\" d=\"M0 0 L10 0 L10 10 Z\"/>"
    "<path id=\"w\" data-norv-nid=\"8\" d=\"M20 0 L30 0\"/>"
    "<path id=\"back\" data-norv-nid=\"9\" d=\"M40 0 L30 0 C25 5 15 5 12 0\"/>"
    "</g></svg>";

TEST(JoinPaths, JoinsAtTheNearerEndInTheLowerPathsCoordinates) {
  struct Case {
    const char* what;
    Keys keys;
    const char* lower;  // the element that receives the joined outline
    const char* upper;  // the element removed
    const char* d;
  };
  // The end of the lower path is measured against both ends of the upper one. From a's end (10,0),
  // b starts 10 away and ends 25 away, so it is appended as it stands; back starts 30 away but
  // ends 2 away, so it is walked from (12,0) to (30,0) to (40,0). The first row names the upper
  // path first, which changes nothing.
  const Case cases[] = {
      {"B's start nearer: forwards, curves kept", {"2", "1"}, "a", "b", "M0,0L10,0L20,0C25,5 30,5 35,0"},
      {"B's end nearer: backwards, curves straightened", {"1", "9"}, "a", "back", "M0,0L10,0L12,0L30,0L40,0"},
      {"B under a translated group lands where it was drawn", {"1", "6"}, "a", "t", "M0,0L10,0L100,0L110,0"},
      {"A ends with a close: the line starts at its subpath's start", {"7", "8"}, "z", "w",
       "M0,0L10,0L10,10zL20,0L30,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kPaths)));
    const std::string before = *m.serializeMaster();
    // Read before the join, because the returned key and the selection must both be the one the
    // lower element already had.
    const std::string key = *master_attr(m, c.lower, "data-norv-nid");
    EXPECT_EQ(m.masterJoinPaths(c.keys), Keys{key});
    EXPECT_EQ(master_attr(m, c.lower, "d"), c.d);
    EXPECT_EQ(master_attr(m, c.upper, "d"), std::nullopt);
    EXPECT_EQ(m.masterSelectionNids(), Keys{key});
    test::expect_undo_step(m, before, "Join paths");
  }
  // A keeps its other attributes.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPaths)));
  ASSERT_EQ(m.masterJoinPaths({"1", "2"}), Keys{"1"});
  EXPECT_EQ(master_attr(m, "a", "class"), "k");
  EXPECT_EQ(master_attr(m, "a", "stroke"), "#000");
}

TEST(JoinPaths, RefusalsLeaveNoStep) {
  NorvSkiaModel m;
  // No document is loaded yet, and the answer is the same empty list.
  EXPECT_EQ(m.masterJoinPaths({"1", "2"}), Keys{});
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPaths)));
  const std::string before = *m.serializeMaster();
  // In the last row s is the lower path despite its higher key. The joined outline would have to
  // be written in its coordinates, and scale(0) has no inverse to bring the other path into them.
  const Keys refused[] = {
      {"1", "5"},       // a rect
      {"1", "2", "3"},  // three paths
      {"1", "1"},       // one element named twice
      {"1"},
      {"1", "404"},
      {"1", "10"},  // the lower path's matrix is singular
  };
  for (const Keys& k : refused) EXPECT_EQ(m.masterJoinPaths(k), Keys{}) << k.size();
  test::expect_undo_step(m, before, nullptr);
}

TEST(AnchorEdits, SmoothAddAnchorsAndSubdivide) {
  struct Case {
    const char* what;
    std::function<replay::Json(NorvSkiaModel&)> op;
    replay::Json result;
    const char* label;  // null: no step
    // Runs after the edit and before the undo check, so it has to read only and leave the history
    // alone.
    std::function<void(NorvSkiaModel&)> check;
  };
  const auto none = [](NorvSkiaModel&) {};
  const Case cases[] = {
      {"smoothing only non-paths", [](NorvSkiaModel& m) { return replay::Json(m.masterSmoothPaths({"5"})); },
       replay::Json(false), nullptr, none},
      {"smoothing selects every given object",
       [](NorvSkiaModel& m) { return replay::Json(m.masterSmoothPaths({"7", "5", "404"})); }, replay::Json(true),
       "Smooth",
       [](NorvSkiaModel& m) {
         EXPECT_NE(master_attr(m, "z", "d"), "M0 0 L10 0 L10 10 Z");
         EXPECT_EQ(master_attr(m, "r", "x"), "0");
         // The rect is selected although smoothing left it alone, and 404, which names nothing, is
         // dropped. The order is the caller's: r stands before z in the document.
         EXPECT_EQ(m.masterSelectionNids(), (Keys{"7", "5"}));
       }},
      {"anchors in the middle of lines",
       [](NorvSkiaModel& m) { return replay::Json(m.masterAddAnchorPoints({"3", "5"})); }, replay::Json(true),
       "Add Anchor Points",
       [](NorvSkiaModel& m) {
         // Each line is cut at its midpoint: (0,0)-(10,0) at (5,0) and (10,0)-(10,10) at (10,5).
         EXPECT_EQ(master_attr(m, "c", "d"), "M0,0L5,0L10,0L10,5L10,10");
         EXPECT_EQ(m.masterSelectionNids(), Keys{});
       }},
      {"anchors on a cubic", [](NorvSkiaModel& m) { return replay::Json(m.masterAddAnchorPoints({"2"})); },
       replay::Json(true), "Add Anchor Points",
       [](NorvSkiaModel& m) { EXPECT_EQ(master_attr(m, "b", "d"), "M20,0C22.5,2.5 25,3.75 27.5,3.75C30,3.75 32.5,2.5 35,0"); }},
      {"quadratics only", [](NorvSkiaModel& m) { return replay::Json(m.masterAddAnchorPoints({"4"})); },
       replay::Json(false), nullptr, none},
      {"no key resolves", [](NorvSkiaModel& m) { return replay::Json(m.masterAddAnchorPoints({"404"})); },
       replay::Json(false), nullptr, none},
      {"subdividing a rect makes a path with a new key",
       [](NorvSkiaModel& m) { return replay::Json(m.masterSubdividePaths({"5"})); }, replay::Json(Keys{"11"}),
       "Subdivide",
       [](NorvSkiaModel& m) {
         EXPECT_EQ(master_attr(m, "r", "fill"), "#f00");
         // The rect's own geometry goes and d takes its place, while paint such as fill is carried
         // over.
         EXPECT_EQ(master_attr(m, "r", "x"), std::nullopt);
         EXPECT_TRUE(master_attr(m, "r", "d").has_value());
       }},
      {"subdividing a path keeps its key",
       [](NorvSkiaModel& m) { return replay::Json(m.masterSubdividePaths({"1"})); }, replay::Json(Keys{"1"}),
       "Subdivide",
       [](NorvSkiaModel& m) {
         const svgscene::PathData pd = svgscene::parse_path_data(master_attr(m, "a", "d").value_or(""));
         // The three segments are the move and the two halves of the line. The assertion guards
         // segs[1] and on failure leaves only this lambda, so the rest of the row still runs.
         ASSERT_EQ(pd.segs.size(), 3u);
         EXPECT_EQ(pd.segs[1].p1, (svgscene::Point{5, 0}));
       }},
      {"subdividing nothing", [](NorvSkiaModel& m) { return replay::Json(m.masterSubdividePaths({})); },
       replay::Json(Keys{}), nullptr, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each row keeps selection, history and new keys independent; otherwise the
    // key 11 would depend on what ran before.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kPaths)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    c.check(m);
    test::expect_undo_step(m, before, c.label);
  }
  NorvSkiaModel empty;
  EXPECT_FALSE(empty.masterSmoothPaths({"1"}));
  EXPECT_FALSE(empty.masterAddAnchorPoints({"1"}));
  EXPECT_EQ(empty.masterSubdividePaths({"1"}), Keys{});
}

TEST(AnchorEdits, ReplayRows) {
  // The third value is true just for the rows that make an edit. The number 2 in place of a string
  // key is a bad argument and answers null, while a well-formed call with nothing to do, such as
  // key 4 with its lone quadratic, answers false.
  test::expect_replay_rows(kPaths, {
                                       {R"({"op":"masterJoinPaths:","args":[["1","2"]]})", R"(["1"])", true},
                                       {R"({"op":"masterJoinPaths:","args":[["1",2]]})", "null", false},
                                       {R"({"op":"masterSmoothPaths:","args":[["7"]]})", "true", true},
                                       {R"({"op":"masterAddAnchorPoints:","args":[["3"]]})", "true", true},
                                       {R"({"op":"masterAddAnchorPoints:","args":[["4"]]})", "false", false},
                                       {R"({"op":"masterSubdividePaths:","args":[["1"]]})", R"(["1"])", true},
                                   });
}

}  // namespace
}  // namespace vectormodel
