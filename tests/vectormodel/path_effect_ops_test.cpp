// Path effects on the objects: each operation reaches its engine command
// (seen through the label of the one step it makes and the keys it
// returns), refusals leave no step, the codes of pattern along a path are
// settled before the command, and the engine's clamps show as equal
// results for values beyond them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/vectormodel/model_test_util.h"
#include "util/klogger.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using test::master_attr;
using PathEffectOpsOp = std::function<Keys(NorvSkiaModel&)>;

// Keys 1 to 4 are in use, so the first element an effect adds gets key 5, which later tests
// expect. The outline of p is also searched for word for word in EachOperationIsOneLabelledStep,
// so the two must be changed together.
constexpr const char* kShapes =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
    "<rect id=\"r\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#f00\" stroke=\"#000\"/>"
    "<circle id=\"c\" data-norv-nid=\"2\" cx=\"50\" cy=\"50\" r=\"20\"/>"
    "<path id=\"p\" data-norv-nid=\"3\" d=\"M0 0 C30 -20 70 -20 100 0 L100 100 L0 100 Z\" fill=\"#00f\""
    " stroke=\"#0f0\"/>"
    "<text id=\"t\" data-norv-nid=\"4\">x</text>"
    "</g></svg>";

// The document after `op` on a fresh model; undo must give the original
// text back, and the step must carry `label` (null: no step at all).
std::string run(const PathEffectOpsOp& op, const Keys& want, const char* label) {
  NorvSkiaModel m;
  // EXPECT and not ASSERT, because the fatal googletest macros only work in functions that return
  // void.
  EXPECT_TRUE(m.loadMasterSVG(std::string(kShapes)));
  const std::string before = *m.serializeMaster();
  EXPECT_EQ(op(m), want);
  // Captured before the undo check, so the caller receives the edited document and not the
  // restored one.
  const std::string after = *m.serializeMaster();
  test::expect_undo_step(m, before, label);
  return after;
}

TEST(PathEffects, EachOperationIsOneLabelledStep) {
  struct Case {
    const char* label;
    PathEffectOpsOp op;
  };
  // Each row uses values that really alter the path. Neutral ones, such as a zero angle or a trim
  // from 0 to 1, are refused and would make no step.
  const Case cases[] = {
      {"Round Corners", [](NorvSkiaModel& m) { return m.masterRoundCorners({"3"}, 5); }},
      {"Roughen", [](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, 3, 7); }},
      {"Trim Path", [](NorvSkiaModel& m) { return m.masterTrimPath({"3"}, 0.25, 0.75, false); }},
      {"Punk & Bloat", [](NorvSkiaModel& m) { return m.masterPunkBloat({"3"}, 40); }},
      {"Twirl", [](NorvSkiaModel& m) { return m.masterTwirl({"3"}, 90); }},
      {"Zig Zag", [](NorvSkiaModel& m) { return m.masterZigZag({"3"}, 4, 5, true); }},
      {"Scribble and Tweak", [](NorvSkiaModel& m) { return m.masterTweak({"3"}, 5, 5, true, true, false, 3); }},
      {"Free Distort", [](NorvSkiaModel& m) { return m.masterFreeDistort({"3"}, 0.1, 0, 0, 0, 0, 0.2, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // These effects rewrite the outline in place, so the path must come back under its own key 3.
    const std::string after = run(c.op, Keys{"3"}, c.label);
    // The original outline must be gone, which catches an operation that records a labelled step
    // without reshaping the path.
    EXPECT_EQ(after.find("M0 0 C30 -20 70 -20 100 0 L100 100 L0 100 Z"), std::string::npos);
  }
}

// The keys are not fixed in advance here, so run() does not fit. It is enough that some come back
// and that each leads to an element.
TEST(PathEffects, EffectsThatAddElementsReturnTheirKeys) {
  struct Case {
    const char* label;
    PathEffectOpsOp op;
  };
  const Case cases[] = {
      {"Hatch Fill", [](NorvSkiaModel& m) { return m.masterHatchFill({"3"}, 45, 10, 1); }},
      {"Pattern Along Path", [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 1, 4, 20, 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kShapes)));
    const std::string before = *m.serializeMaster();
    const Keys keys = c.op(m);
    // Fatal, since an empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(keys.empty());
    // A result of 0 means that the key leads to no element. This has to come before the undo
    // check, because undo takes the added elements away again.
    for (const std::string& k : keys) EXPECT_NE(norv_nid_for_key(detail::ModelFrame::master(m)->root(), k), 0u);
    test::expect_undo_step(m, before, c.label);
  }
}

TEST(PathEffects, RoundCornersOnShapes) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kShapes)));
  const std::string before = *m.serializeMaster();
  // The circle is refused. It goes first so that the canUndo check sees the effect of this call
  // alone, and so that `before` still describes the document when the rectangle is changed.
  EXPECT_EQ(m.masterRoundCorners({"2"}, 10), Keys{});
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.masterRoundCorners({"1"}, 10), Keys{"1"});
  // The rectangle stays a rectangle and takes the radius as its rx attribute.
  EXPECT_EQ(master_attr(m, "r", "rx"), "10");
  test::expect_undo_step(m, before, "Round Corners");
}

// A refusal with a reason (a hatch too dense to draw) leaves no step and its
// reason in the log, with the operation that asked for it.
TEST(PathEffects, ARefusalsReasonIsLoggedWithTheOperation) {
  // With a spacing of 0.0001 over a box of 100 by 50, even the shorter side would need 50 / 0.0001
  // = 500000 lines.
  run([](NorvSkiaModel& m) { return m.masterHatchFill({"1"}, 0, 0.0001, 1); }, {}, nullptr);
  const auto log = ALog().retrieve_log_entries();
  ASSERT_TRUE(log.ok());
  bool told = false;
  // Other entries may be in the log, so all of them are searched. The text looked for stops before
  // the number, which leaves the limit free to change.
  for (const KLogEntry& e : *log)
    told = told || (e.composedMessage.find("masterHatchFill failed: Hatch Fill would draw more than") !=
                    std::string::npos);
  EXPECT_TRUE(told);
}

TEST(PathEffects, RefusedParametersLeaveNoStep) {
  // Most rows hold a value that would change nothing or cannot be drawn: a zero size, angle or
  // spacing, a negative deviation, a start after the stop, or a tweak with all three point kinds
  // switched off. A trim from 0 to 1 is refused with and without the complement.
  const PathEffectOpsOp refused[] = {
      [](NorvSkiaModel& m) { return m.masterRoundCorners({"3"}, 0); },
      [](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 0, 3, 1); },
      [](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, -1, 1); },
      [](NorvSkiaModel& m) { return m.masterTrimPath({"3"}, 0, 1, false); },
      [](NorvSkiaModel& m) { return m.masterTrimPath({"3"}, 0, 1, true); },
      [](NorvSkiaModel& m) { return m.masterTrimPath({"3"}, 0.6, 0.4, false); },
      [](NorvSkiaModel& m) { return m.masterHatchFill({"3"}, 0, 0, 1); },
      [](NorvSkiaModel& m) { return m.masterHatchFill({"3"}, 0, 10, 0); },
      [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 0, 0, 10, 0, 0); },
      [](NorvSkiaModel& m) { return m.masterPunkBloat({"3"}, 0); },
      [](NorvSkiaModel& m) { return m.masterTwirl({"3"}, 0); },
      [](NorvSkiaModel& m) { return m.masterZigZag({"3"}, 0, 5, false); },
      [](NorvSkiaModel& m) { return m.masterZigZag({"3"}, 4, 0, false); },
      [](NorvSkiaModel& m) { return m.masterTweak({"3"}, 0, 0, true, true, true, 1); },
      [](NorvSkiaModel& m) { return m.masterTweak({"3"}, 5, 5, false, false, false, 1); },
      [](NorvSkiaModel& m) { return m.masterFreeDistort({"3"}, 0, 0, 0, 0, 0, 0, 0, 0); },
      [](NorvSkiaModel& m) { return m.masterTwirl({"4"}, 90); },    // a text has no outline
      [](NorvSkiaModel& m) { return m.masterTwirl({"404"}, 90); },  // no key resolves
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    // The rows have no names, so the index tells which one failed.
    SCOPED_TRACE(i);
    run(refused[i], Keys{}, nullptr);
  }
  // With no document loaded the answer is an empty key list as well.
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterTwirl({"3"}, 90), Keys{});
}

TEST(PathEffects, CodesAndClampsShowAsEqualResults) {
  struct Case {
    const char* what;
    PathEffectOpsOp a;
    PathEffectOpsOp b;
    const char* label;
    // Rows that leave this out get key 3, the path changed in place.
    Keys want = {"3"};  // pattern along a path returns the new stamps path
  };
  // Each pair sets a value outside the accepted range beside the one it should be settled to.
  // Without the clamp, for example, a twirl of 7200 would turn twice as far as one of 3600 and the
  // two documents would differ.
  const Case same[] = {
      {"stamp 7 is the dot", [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 7, 4, 20, 0, 0); },
       [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 0, 4, 20, 0, 0); }, "Pattern Along Path", {"5"}},
      {"style 5 is upright", [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 3, 4, 20, 0, 5); },
       [](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 3, 4, 20, 0, 0); }, "Pattern Along Path", {"5"}},
      {"twirl 7200 turns as far as 3600", [](NorvSkiaModel& m) { return m.masterTwirl({"3"}, 7200); },
       [](NorvSkiaModel& m) { return m.masterTwirl({"3"}, 3600); }, "Twirl"},
      {"punk and bloat 500 acts as 200", [](NorvSkiaModel& m) { return m.masterPunkBloat({"3"}, 500); },
       [](NorvSkiaModel& m) { return m.masterPunkBloat({"3"}, 200); }, "Punk & Bloat"},
      {"250 ridges act as 100", [](NorvSkiaModel& m) { return m.masterZigZag({"3"}, 2, 250, false); },
       [](NorvSkiaModel& m) { return m.masterZigZag({"3"}, 2, 100, false); }, "Zig Zag"},
      {"h = -5 acts as 5", [](NorvSkiaModel& m) { return m.masterTweak({"3"}, -5, 2, true, false, false, 9); },
       [](NorvSkiaModel& m) { return m.masterTweak({"3"}, 5, 2, true, false, false, 9); }, "Scribble and Tweak"},
      {"roughen with one seed twice", [](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, 3, 42); },
       [](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, 3, 42); }, "Roughen"},
  };
  for (const Case& c : same) {
    SCOPED_TRACE(c.what);
    // Whole documents are compared, ids and keys included, and run() also checks the keys, label
    // and undo of both sides.
    EXPECT_EQ(run(c.a, c.want, c.label), run(c.b, c.want, c.label));
  }
  // Known codes reach the command: stamp 3 with style 2 differs from the
  // defaults, and so does another seed.
  EXPECT_NE(run([](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 3, 4, 20, 0, 2); }, Keys{"5"},
                "Pattern Along Path"),
            run([](NorvSkiaModel& m) { return m.masterPatternAlongPath({"3"}, 0, 4, 20, 0, 0); }, Keys{"5"},
                "Pattern Along Path"));
  // Shows that the equal pair with seed 42 above is not the result of a seed that is ignored.
  EXPECT_NE(run([](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, 3, 42); }, Keys{"3"}, "Roughen"),
            run([](NorvSkiaModel& m) { return m.masterRoughen({"3"}, 10, 3, 43); }, Keys{"3"}, "Roughen"));
}

TEST(PathEffects, ReplayRows) {
  // Null marks arguments that do not fit, and an empty list marks a call that ran and was refused.
  // The seed accepts 4294967295, the largest unsigned 32-bit value, but not -1. The stamp
  // 4294967296 must give null: cut to 32 bits it would become 0, a valid stamp, and the call would
  // succeed.
  test::expect_replay_rows(
      kShapes,
      {
          {R"({"op":"masterRoundCorners:radius:","args":[["1"],10]})", R"(["1"])", true},
          {R"({"op":"masterRoughen:segLength:deviation:seed:","args":[["3"],10,3,4294967295]})", R"(["3"])", true},
          {R"({"op":"masterRoughen:segLength:deviation:seed:","args":[["3"],10,3,-1]})", "null", false},
          {R"({"op":"masterTrimPath:start:stop:complement:","args":[["3"],0.2,0.6,true]})", R"(["3"])", true},
          {R"({"op":"masterHatchFill:angle:spacing:lineWidth:","args":[["1"],0,20,1]})", R"(["5"])", true},
          {R"({"op":"masterPatternAlongPath:stamp:size:spacing:phase:style:","args":[["3"],1,4,20,0,1]})",
           R"(["5"])", true},
          {R"({"op":"masterPatternAlongPath:stamp:size:spacing:phase:style:","args":[["3"],4294967296,4,20,0,1]})",
           "null", false},
          {R"({"op":"masterPunkBloat:amount:","args":[["3"],50]})", R"(["3"])", true},
          {R"({"op":"masterTwirl:angle:","args":[["3"],0]})", "[]", false},
          {R"({"op":"masterZigZag:size:ridges:smooth:","args":[["3"],3,4,false]})", R"(["3"])", true},
          {R"({"op":"masterTweak:h:v:anchors:inCtrl:outCtrl:seed:","args":[["3"],3,3,true,true,true,0]})",
           R"(["3"])", true},
          {R"({"op":"masterFreeDistort:dx0:dy0:dx1:dy1:dx2:dy2:dx3:dy3:","args":[["3"],0.1,0,0,0,0,0,0,0]})",
           R"(["3"])", true},
      });
}

}  // namespace
}  // namespace vectormodel
