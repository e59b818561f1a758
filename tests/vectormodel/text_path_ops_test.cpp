// Text on a path and the text queries of the master model: the options read
// back (percentages resolved against the path length, alignment read from
// the baseline), the options written (offsets clamped to the path and
// rounded to hundredths, flip only with a path), labels and exact undo.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// t1 runs along p1 (215 long) from 25 % to 150; t2's reference has no "#"
// (no path: length 0) and carries every other option; t3 area text with a
// negative size; t4 plain text; t5 runs around r1 (perimeter 100). Whole
// numbers with one significant digit are avoided in written values: the
// shortest round-trip writer gives them in exponent form ("5e+01").
constexpr const char* kTextPathOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<g id=\"L\"><title>L</title>\n"
    "<path id=\"p1\" data-norv-nid=\"1\" d=\"M0 0 L215 0\"/>\n"
    "<text id=\"t1\" data-norv-nid=\"2\" font-size=\"12px\"><textPath id=\"tp1\" data-norv-nid=\"8\" href=\"#p1\""
    " startOffset=\"25%\" data-norv-tp-end=\"150\">On path</textPath></text>\n"
    "<text id=\"t2\" data-norv-nid=\"3\"><textPath id=\"tp2\" xlink:href=\"p1\" dominant-baseline=\"hanging\""
    " data-norv-tp-end=\"50\" letter-spacing=\"1.5\" data-norv-tp-flip=\"1\" data-norv-tp-effect=\"skew\">No hash"
    "</textPath></text>\n"
    "<text id=\"t3\" data-norv-nid=\"4\" x=\"0\" y=\"0\" data-norv-area=\"100,50\" font-size=\"-3\">Area</text>\n"
    "<text id=\"t4\" data-norv-nid=\"5\">Plain</text>\n"
    "<rect id=\"r1\" data-norv-nid=\"6\" width=\"30\" height=\"20\"/>\n"
    "<text id=\"t5\" data-norv-nid=\"7\"><textPath href=\"#r1\" startOffset=\"10\">Around</textPath></text>\n"
    "</g></svg>";

// The rows share one model, so no query may disturb the next. A percentage is resolved against the
// path: 25 % of 215 is 53.75. t5 has no end, which reads as -1, and its length is the outline of
// the rectangle, 2 * (30 + 20) = 100. An effect that is not written reads as "rainbow".
TEST(TextPathOps, OptionsReadBack) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextPathOpsFixture)));
  struct Case {
    // Keys are data-norv-nid values, not ids: "2" is t1, "3" is t2 and "8" is the textPath inside
    // t1.
    Keys keys;
    const char* options;  // null: absent
  } cases[] = {
      {{"2"},
       R"({"isTextPath":1,"align":"baseline","flip":0,"startOffset":53.75,"endOffset":150,"pathLength":215,
           "spacing":0,"effect":"rainbow","canFlip":1})"},
      {{"3"},
       R"({"isTextPath":1,"align":"ascender","flip":1,"startOffset":0,"endOffset":50,"pathLength":0,
           "spacing":1.5,"effect":"skew","canFlip":0})"},
      {{"7"},
       R"({"isTextPath":1,"align":"baseline","flip":0,"startOffset":10,"endOffset":-1,"pathLength":100,
           "spacing":0,"effect":"rainbow","canFlip":1})"},
      {{"2", "3"}, nullptr},  // two texts
      {{"8"}, nullptr},       // the textPath element itself
      {{"5"}, nullptr},       // no textPath
      {{"1"}, nullptr},
  };
  for (const Case& c : cases) {
    // The trace names only the first key, so a failure in the {"2", "3"} row is reported under
    // "2", like the first row. front() needs a non-empty list.
    SCOPED_TRACE(c.keys.front());
    const std::optional<Dict> opts = m.masterTextOnPathOptions(c.keys);
    if (c.options == nullptr) {
      EXPECT_FALSE(opts.has_value());
      continue;
    }
    ASSERT_TRUE(opts.has_value());
    // Nine entries are expected whether or not the path is found: t2 still reports pathLength 0
    // and canFlip 0, next to the flip of 1 read from its attribute.
    EXPECT_EQ(opts->size(), 9u);
    EXPECT_EQ(*opts, Json::parse(c.options));
  }
  EXPECT_FALSE(NorvSkiaModel().masterTextOnPathOptions({"2"}).has_value());
}

// Each row loads a fresh model and makes one call. Start and end treat their limits differently: a
// start of 250 becomes 215 and one of -10 leaves no attribute, while an end of 215 or -1 leaves no
// attribute and an end of 0 is written. Halves round away from zero: 0.125 is 12.5 hundredths,
// becomes 13 and is written "0.13", where rounding to even would give "0.12".
TEST(TextPathOps, OptionsWritten) {
  struct Expect {
    const char* name;
    const char* value;  // null: absent
  };
  struct Case {
    const char* what;
    Keys keys;
    // The value types count: a number for startOffset and true for flip are taken, while the
    // strings "60" and "1" and a numeric align are passed over.
    const char* opts;
    // True does not mean that something changed: the flip row without a path and the row of wrong
    // types return true with no undo step. False is expected for an empty dictionary, a text
    // without a textPath and two texts.
    bool result;
    const char* label;  // null: no undo step
    // Id of the element whose attributes are checked. For text on a path this is the textPath,
    // since the options are written there and not on the text.
    const char* element;
    std::vector<Expect> after;
  } cases[] = {
      {"start 55", {"2"}, R"({"startOffset":55})", true, "Type on a Path Options", "tp1", {{"startOffset", "55"}}},
      {"start beyond the path is clamped", {"2"}, R"({"startOffset":250})", true, "Type on a Path Options", "tp1",
       {{"startOffset", "215"}}},
      {"negative start removed", {"2"}, R"({"startOffset":-10})", true, "Type on a Path Options", "tp1",
       {{"startOffset", nullptr}}},
      {"negative start kept with overhang", {"2"}, R"({"startOffset":-12,"allowOverhang":true})", true,
       "Type on a Path Options", "tp1", {{"startOffset", "-12"}}},
      {"12.345 rounds up", {"2"}, R"({"startOffset":12.345})", true, "Type on a Path Options", "tp1",
       {{"startOffset", "12.35"}}},
      {"12.344 rounds down", {"2"}, R"({"startOffset":12.344})", true, "Type on a Path Options", "tp1",
       {{"startOffset", "12.34"}}},
      {"0.125 rounds half away from zero", {"2"}, R"({"startOffset":0.125})", true, "Type on a Path Options", "tp1",
       {{"startOffset", "0.13"}}},
      {"end at the path length removed", {"2"}, R"({"endOffset":215})", true, "Type on a Path Options", "tp1",
       {{"data-norv-tp-end", nullptr}}},
      {"end 0 written", {"2"}, R"({"endOffset":0})", true, "Type on a Path Options", "tp1",
       {{"data-norv-tp-end", "0"}}},
      {"negative end removed", {"2"}, R"({"endOffset":-1})", true, "Type on a Path Options", "tp1",
       {{"data-norv-tp-end", nullptr}}},
      {"without a path nothing is clamped", {"3"}, R"({"startOffset":321,"endOffset":321})", true,
       "Type on a Path Options", "tp2", {{"startOffset", "321"}, {"data-norv-tp-end", "321"}}},
      {"flip on", {"2"}, R"({"flip":true})", true, "Type on a Path Options", "tp1", {{"data-norv-tp-flip", "1"}}},
      {"flip without a path writes nothing", {"3"}, R"({"flip":false})", true, nullptr, "tp2",
       {{"data-norv-tp-flip", "1"}}},
      {"align center", {"2"}, R"({"align":"center"})", true, "Type on a Path Options", "tp1",
       {{"dominant-baseline", "central"}, {"data-norv-tp-align", "center"}}},
      {"align descender", {"2"}, R"({"align":"descender"})", true, "Type on a Path Options", "tp1",
       {{"dominant-baseline", "text-after-edge"}, {"data-norv-tp-align", "descender"}}},
      {"align baseline removes both", {"3"}, R"({"align":"baseline"})", true, "Type on a Path Options", "tp2",
       {{"dominant-baseline", nullptr}, {"data-norv-tp-align", nullptr}}},
      {"spacing", {"2"}, R"({"spacing":2.5})", true, "Type on a Path Options", "tp1", {{"letter-spacing", "2.5"}}},
      {"spacing 0 removes", {"3"}, R"({"spacing":0})", true, "Type on a Path Options", "tp2",
       {{"letter-spacing", nullptr}}},
      {"effect", {"2"}, R"({"effect":"wave"})", true, "Type on a Path Options", "tp1",
       {{"data-norv-tp-effect", "wave"}}},
      {"effect rainbow removes", {"3"}, R"({"effect":"rainbow"})", true, "Type on a Path Options", "tp2",
       {{"data-norv-tp-effect", nullptr}}},
      {"the caller's label", {"2"}, R"({"startOffset":61,"label":"Move Start"})", true, "Move Start", "tp1",
       {{"startOffset", "61"}}},
      {"wrong types ignored", {"2"}, R"({"startOffset":"60","flip":"1","align":3})", true, nullptr, "tp1", {}},
      {"an empty dictionary", {"2"}, R"({})", false, nullptr, "tp1", {}},
      {"plain text", {"5"}, R"({"startOffset":1})", false, nullptr, "t4", {}},
      {"two texts", {"2", "3"}, R"({"startOffset":1})", false, nullptr, "tp1", {{"startOffset", "25%"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kTextPathOpsFixture)));
    // Taken from the loaded model and not from the fixture string, so the comparison does not
    // depend on how the serializer lays out the document.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(m.masterSetTextOnPathOptions(c.keys, Json::parse(c.opts)), c.result);
    for (const Expect& e : c.after) {
      const OptText v = test::master_attr(m, c.element, e.name);
      if (e.value == nullptr) {
        EXPECT_FALSE(v.has_value()) << e.name << "=" << v.value_or("");
      } else {
        EXPECT_EQ(v, OptText(e.value)) << e.name;
      }
    }
    // Runs for refused rows too: with a null label it checks that no step was left behind.
    test::expect_undo_step(m, before, c.label);
  }
}

// Written options read back as written.
TEST(TextPathOps, WriteThenRead) {
  // Writer and reader must agree on the stored form. By the note at the fixture, 20 has one
  // significant digit and is stored in exponent form, "2e+01", which the reader has to turn back
  // into 20.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextPathOpsFixture)));
  // Both offsets lie between 0 and 215, so neither clamping nor removal at the ends alters them.
  // flip is passed as the number 1, which counts as on just like true in the table above.
  ASSERT_TRUE(m.masterSetTextOnPathOptions(
      {"2"}, Json::parse(R"({"startOffset":20,"endOffset":120,"align":"ascender","flip":1,"spacing":3})")));
  const std::optional<Dict> opts = m.masterTextOnPathOptions({"2"});
  ASSERT_TRUE(opts.has_value());
  EXPECT_EQ((*opts)["startOffset"], 20);
  EXPECT_EQ((*opts)["endOffset"], 120);
  EXPECT_EQ((*opts)["align"], "ascender");
  EXPECT_EQ((*opts)["flip"], 1);
  EXPECT_EQ((*opts)["spacing"], 3);
}

// The font size comes from the first text in key order, and the search stops there: {"6", "2",
// "4"} passes over the rectangle and gives t1's 12, while {"4", "2"} stops at t3's -3 and gives 0,
// not t1's 12. The unit in "12px" is dropped.
TEST(TextPathOps, Queries) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextPathOpsFixture)));
  EXPECT_EQ(m.masterFirstTextFontSize({"2"}), 12);
  EXPECT_EQ(m.masterFirstTextFontSize({"6", "2", "4"}), 12);
  EXPECT_EQ(m.masterFirstTextFontSize({"4", "2"}), 0);  // negative size
  EXPECT_EQ(m.masterFirstTextFontSize({"5"}), 0);       // none
  EXPECT_EQ(m.masterFirstTextFontSize({"6"}), 0);

  EXPECT_TRUE(m.masterSelectionIsAreaText({"4"}));
  EXPECT_FALSE(m.masterSelectionIsAreaText({"4", "5"}));
  EXPECT_FALSE(m.masterSelectionIsAreaText({"2"}));
  EXPECT_TRUE(m.masterSelectionIsTextOnPath({"2"}));
  // t2 counts as text on a path although its reference leads to no path; having the textPath is
  // enough. The key must be that of the text, so the textPath's own key is refused.
  EXPECT_TRUE(m.masterSelectionIsTextOnPath({"3"}));
  EXPECT_FALSE(m.masterSelectionIsTextOnPath({"8"}));
  EXPECT_FALSE(m.masterSelectionIsTextOnPath({"2", "3"}));
  EXPECT_FALSE(m.masterSelectionIsTextOnPath({"4"}));

  // A model with no document answers 0 or false to each of these calls, the write included.
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterFirstTextFontSize({"2"}), 0);
  EXPECT_FALSE(empty.masterSelectionIsAreaText({"4"}));
  EXPECT_FALSE(empty.masterSelectionIsTextOnPath({"2"}));
  EXPECT_FALSE(empty.masterSetTextOnPathOptions({"2"}, Json::parse(R"({"flip":1})")));
}

// Makes the same calls through JSON lines. Each row holds the call, its expected answer and a flag
// that is true only for the row that writes. The last row passes a string where the options
// dictionary belongs and is answered with false.
TEST(TextPathOps, ReplayRows) {
  test::expect_replay_rows(
      kTextPathOpsFixture, {
                    {R"({"op":"masterFirstTextFontSize:","args":[["2"]]})", "12", false},
                    {R"({"op":"masterSelectionIsAreaText:","args":[["4"]]})", "true", false},
                    {R"({"op":"masterSelectionIsTextOnPath:","args":[["2"]]})", "true", false},
                    {R"({"op":"masterTextOnPathOptions:","args":[["3"]]})",
                     R"({"isTextPath":1,"align":"ascender","flip":1,"startOffset":0,"endOffset":50,"pathLength":0,
                         "spacing":1.5,"effect":"skew","canFlip":0})",
                     false},
                    {R"({"op":"masterSetTextOnPathOptions:opts:","args":[["2"],{"startOffset":12.345}]})", "true",
                     true},
                    {R"({"op":"masterSetTextOnPathOptions:opts:","args":[["2"],"x"]})", "false", false},
                });
}

}  // namespace
}  // namespace vectormodel
