// Text and paint reports of the master model: the text attributes
// dictionary (its base keys, every entry read from a text, the flags for
// texts that differ), the sample text cut, the character report across
// texts, the area-text frame box and the current paint. None of them edits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// t1, t2: point texts that differ in family and weight but not size; t3
// reads every private paragraph and character attribute and runs along p1;
// t4 area text linked to its frame fr; t5 area text inside a moved group;
// t6 area text with an identity transform written out.
constexpr const char* kTextReportOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<text id=\"t1\" data-norv-nid=\"1\" x=\"10\" y=\"20\" font-family=\"Inter\" font-size=\"10\""
    " font-weight=\"bold\" fill=\"#f00\">Hello &amp; bye</text>\n"
    "<text id=\"t2\" data-norv-nid=\"2\" font-family=\"DejaVu Sans\" font-size=\"10px\" fill=\"#00f\""
    " text-anchor=\"middle\" data-norv-hscale=\"-5\">World</text>\n"
    "<text id=\"t3\" data-norv-nid=\"3\" font-size=\"0\" data-norv-align=\"j\" data-norv-leading=\"14\""
    " data-norv-tracking=\"25\" data-norv-kerning=\"off\" data-norv-baseline=\"-2\" data-norv-vscale=\"80\""
    " data-norv-indent-left=\"4\" data-norv-indent-right=\"5\" data-norv-indent-first=\"6\""
    " data-norv-space-before=\"7\" data-norv-space-after=\"8.5\" data-norv-hyphenate=\"1.9\" font-style=\"italic\""
    " style=\"font-variation-settings: 'wght' 500\"><textPath href=\"#p1\">On path</textPath></text>\n"
    "<text id=\"t4\" data-norv-nid=\"4\" x=\"10\" y=\"20\" font-size=\"10\" data-norv-area=\"200\""
    " data-norv-area-shape=\"#fr\" data-norv-leading=\"auto\">Area</text>\n"
    "<rect id=\"fr\" data-norv-nid=\"5\" x=\"10\" y=\"20\" width=\"200\" height=\"1\" data-norv-area-text=\"#t4\"/>\n"
    "<g id=\"g2\" transform=\"translate(5,5)\"><text id=\"t5\" data-norv-nid=\"6\" x=\"1\" y=\"2\""
    " data-norv-area=\"10,20\" transform=\"scale(2)\">A</text></g>\n"
    "<text id=\"t6\" data-norv-nid=\"7\" x=\"0\" y=\"0\" data-norv-area=\"30,40\" transform=\"matrix(1,0,0,1,0,0)\">B"
    "</text>\n"
    "<text id=\"t7\" data-norv-nid=\"8\" x=\"0\" y=\"0\" data-norv-area=\"\">C</text>\n"
    "<path id=\"p1\" data-norv-nid=\"9\" d=\"M0 0 L200 0\"/>\n"
    "</g></svg>";

// The base is what a selection without text gets: an empty key list with no document, and a
// rectangle, a path and an unknown key in a loaded one, must give the same 37 entries. Flags are
// the numbers 0 and 1. Defaults such as size 24 and "Helvetica" are also what a text falls back to
// when its own attribute is missing or unusable, as t3 shows below.
TEST(TextReportOps, BaseDictionary) {
  NorvSkiaModel m;
  const Dict base = m.masterTextAttrs({});
  EXPECT_EQ(base.size(), 37u);
  EXPECT_EQ(base["isText"], 0);
  EXPECT_EQ(base["family"], "Helvetica");
  EXPECT_EQ(base["size"], 24);
  EXPECT_EQ(base["align"], "l");
  EXPECT_EQ(base["leading"], "auto");
  EXPECT_EQ(base["leadingComputed"], 0);
  EXPECT_EQ(base["hscale"], 100);
  EXPECT_EQ(base["kerning"], "auto");
  EXPECT_EQ(base["variations"], "");
  EXPECT_EQ(base["caps"], "none");
  // The key is left out when there is no text to show, so a caller has to test for it before
  // reading.
  EXPECT_FALSE(base.contains("sampleText"));
  for (const char* key : {"familyMixed", "sizeMixed", "boldMixed", "italicMixed", "variationsMixed", "baselineMixed",
                          "capsMixed", "scriptMixed", "strike", "strikeMixed", "subscript", "superscript",
                          "underline", "underlineMixed"})
    EXPECT_EQ(base[key], 0) << key;

  NorvSkiaModel loadedModel;
  ASSERT_TRUE(loadedModel.loadMasterSVG(std::string(kTextReportOpsFixture)));
  EXPECT_EQ(loadedModel.masterTextAttrs({"5", "9", "99"}), base);  // a rectangle and a path are no text
}

// Entries come from the first text among the keys; the rectangle "5" in front of "1" is passed
// over. Automatic leading is worked out from the size: 1.2 * 10 = 12.
TEST(TextReportOps, EntriesFromTheFirstText) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
  const std::string before = *m.serializeMaster();

  Dict d = m.masterTextAttrs({"5", "1"});
  // The 37 base entries plus sampleText.
  EXPECT_EQ(d.size(), 38u);
  EXPECT_EQ(d["isText"], 1);
  // The sample is the parsed text, so the entity in the fixture comes back as a plain ampersand.
  EXPECT_EQ(d["sampleText"], "Hello & bye");
  EXPECT_EQ(d["family"], "Inter");
  EXPECT_EQ(d["size"], 10);
  EXPECT_EQ(d["leading"], "auto");
  EXPECT_EQ(d["leadingComputed"], 12);
  EXPECT_EQ(d["bold"], 1);
  EXPECT_EQ(d["align"], "l");
  EXPECT_EQ(d["isArea"], 0);

  d = m.masterTextAttrs({"2"});
  // t2 has no data-norv-align, so its text-anchor "middle" gives "c". Its hscale of -5 is not
  // accepted and reads as the default 100.
  EXPECT_EQ(d["align"], "c");
  EXPECT_EQ(d["hscale"], 100);
  EXPECT_EQ(d["size"], 10);

  d = m.masterTextAttrs({"3"});
  // A font size of 0 reads as the base size 24, a hyphenate of 1.9 is cut to 1, and the variations
  // come from the inline style. A written leading of 14 is also the computed one, with no factor
  // applied.
  const Json expected = Json::parse(R"({"isText":1,"sampleText":"On path","size":24,"isTextPath":1,"align":"j",
      "leading":14,"leadingComputed":14,"tracking":25,"kerning":"off","baseline":-2,"vscale":80,"hscale":100,
      "indentLeft":4,"indentRight":5,"indentFirst":6,"spaceBefore":7,"spaceAfter":8.5,"hyphenate":1,"italic":1,
      "bold":0,"variations":"'wght' 500","family":"Helvetica","isArea":0})");
  // Only the listed entries are compared; a new key in the dictionary passes here but changes the
  // counts checked above.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(d[key], value) << key;

  d = m.masterTextAttrs({"4"});
  EXPECT_EQ(d["isArea"], 1);
  // A written "auto" gives the same two answers as t1's missing leading.
  EXPECT_EQ(d["leading"], "auto");
  EXPECT_EQ(d["leadingComputed"], 12);
  EXPECT_EQ(m.masterTextAttrs({"8"})["isArea"], 1);  // an empty frame attribute still marks area text

  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

// Values come from the first text, and each Mixed flag tells whether another text differs, so t1
// and t2 give "Inter" with familyMixed 1. A missing weight differs from t1's bold, while italic
// and variations are missing from both and count as equal.
TEST(TextReportOps, MixedFlags) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
  Dict d = m.masterTextAttrs({"1", "2"});
  EXPECT_EQ(d["family"], "Inter");
  EXPECT_EQ(d["familyMixed"], 1);
  EXPECT_EQ(d["sizeMixed"], 0);  // "10" and "10px" read as one size
  EXPECT_EQ(d["boldMixed"], 1);
  EXPECT_EQ(d["italicMixed"], 0);
  EXPECT_EQ(d["variationsMixed"], 0);
  d = m.masterTextAttrs({"2", "3"});
  EXPECT_EQ(d["sizeMixed"], 1);  // 10 against 0: the fallback for comparing is 0, not 24
  EXPECT_EQ(d["italicMixed"], 1);
  EXPECT_EQ(d["variationsMixed"], 1);
  // The same text named twice is compared with itself and sets no flag.
  d = m.masterTextAttrs({"1", "1"});
  EXPECT_EQ(d["familyMixed"], 0);
}

// The limit is 512 bytes, not characters. In the second row the 2-byte character fills bytes 511
// and 512, counted from 0, so a cut after 512 bytes would keep half of it and leave invalid UTF-8;
// the cut moves back to 511. The third row is exactly 512 bytes long and is kept whole.
TEST(TextReportOps, SampleTextIsCutOnACharacterBoundary) {
  const std::string a600(600, 'a');
  const std::string a511(511, 'a');
  struct Case {
    std::string text;
    std::optional<std::size_t> bytes;  // none: no sample
  } cases[] = {
      {a600, 512},
      {a511 + "\xC3\xA9" + a600, 511},  // a 2-byte character starting at byte 511
      {a511 + "b", 512},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    NorvSkiaModel m;
    // The text goes into the document unescaped, so a row must not contain an ampersand or an
    // opening angle bracket.
    ASSERT_TRUE(m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"><text data-norv-nid=\"1\">" + c.text +
                                "</text></svg>"));
    const Dict d = m.masterTextAttrs({"1"});
    if (!c.bytes) {
      EXPECT_FALSE(d.contains("sampleText"));
      continue;
    }
    ASSERT_TRUE(d.contains("sampleText"));
    EXPECT_EQ(d["sampleText"].get<std::string>(), c.text.substr(0, *c.bytes));
  }
}

// The box is reported after the transforms, the text's own first and its group's second. t5 at 1,2
// and 10 by 20 becomes 2,4 and 20 by 40 through scale(2), then moves to 7,9 through
// translate(5,5).
TEST(TextReportOps, AreaTextBox) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
  struct Case {
    const char* key;
    const char* box;  // null: absent
  } cases[] = {
      {"4", R"({"x":10,"y":20,"w":200,"h":1,"identity":1})"},
      {"6", R"({"x":7,"y":9,"w":20,"h":40,"identity":0})"},  // translate(5,5) then scale(2)
      {"7", R"({"x":0,"y":0,"w":30,"h":40,"identity":0})"},  // an identity matrix written out still counts
      {"8", nullptr},                                         // empty frame attribute
      {"1", nullptr},                                         // point text
      {"5", nullptr},                                         // the frame itself
      {"99", nullptr},
      {"", nullptr},
  };
  // Key "8" counts as area text in masterTextAttrs and still has no box, since its empty frame
  // attribute gives no size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const OptText box = m.masterAreaTextBox(std::string(c.key));
    if (c.box == nullptr) {
      // The message is built only when the check fails, which is when the box holds a value, so
      // the dereference is valid.
      EXPECT_FALSE(box.has_value()) << *box;
    } else {
      ASSERT_TRUE(box.has_value());
      // Both sides are parsed, so spacing and the way a number is written do not matter.
      EXPECT_EQ(Json::parse(*box), Json::parse(c.box));
    }
  }
  EXPECT_FALSE(m.masterAreaTextBox(std::nullopt).has_value());
  EXPECT_FALSE(NorvSkiaModel().masterAreaTextBox(std::string("4")).has_value());
}

// t4 and its frame name each other, but only the key of the text answers true. t5 is area text too
// and is refused because it names no frame.
TEST(TextReportOps, AreaTextWithFrame) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
  EXPECT_TRUE(m.masterIsAreaTextWithFrame(std::string("4")));
  EXPECT_FALSE(m.masterIsAreaTextWithFrame(std::string("6")));  // no link
  EXPECT_FALSE(m.masterIsAreaTextWithFrame(std::string("5")));  // the frame, not the text
  EXPECT_FALSE(m.masterIsAreaTextWithFrame(std::string("")));
  EXPECT_FALSE(m.masterIsAreaTextWithFrame(std::nullopt));
  EXPECT_FALSE(NorvSkiaModel().masterIsAreaTextWithFrame(std::string("4")));
}

// A value that differs between the texts is replaced by " mixed", with its leading space. The size
// stays "10", since t1's "10" and t2's "10px" are taken as equal.
TEST(TextReportOps, CharacterReportAcrossTexts) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
  const Dict one = m.masterTextCharReport({"1"});
  EXPECT_EQ(one["fill"], "#f00");
  EXPECT_EQ(one["fs"], "10");
  const Dict two = m.masterTextCharReport({"1", "2"});
  EXPECT_EQ(two.size(), one.size());
  EXPECT_EQ(two["fill"], " mixed");
  EXPECT_EQ(two["ff"], " mixed");
  EXPECT_EQ(two["fs"], "10");
  // Without a text the report is an empty object, unlike masterTextAttrs, which answers with its
  // base dictionary.
  EXPECT_EQ(m.masterTextCharReport({"5", "9"}), Dict::object());
  // A key that matches nothing is passed over and does not count as a difference.
  EXPECT_EQ(m.masterTextCharReport({"1", "99"}), one);
  EXPECT_EQ(NorvSkiaModel().masterTextCharReport({"1"}), Dict::object());
}

// Text and shapes keep separate paints, and neither needs a document. The family is matched by
// exact case: "Text" gets the shape paint, as does a missing family.
TEST(TextReportOps, CurrentPaint) {
  NorvSkiaModel m;
  m.setCurrentTextPaintFill(std::string("#123456"), std::string("none"));
  m.setCurrentShapePaintFill(std::string("#abcdef"), std::string("#000"));
  EXPECT_EQ(m.currentPaintForFamily(std::string("text")), Json::parse(R"({"fill":"#123456","stroke":"none"})"));
  EXPECT_EQ(m.currentPaintForFamily(std::string("Text")), Json::parse(R"({"fill":"#abcdef","stroke":"#000"})"));
  EXPECT_EQ(m.currentPaintForFamily(std::nullopt), Json::parse(R"({"fill":"#abcdef","stroke":"#000"})"));
}

// The paint row shows the values of a model on which no paint was set. masterTextAttrs takes a
// list of keys, so a bare "1" is answered with null.
TEST(TextReportOps, ReplayRows) {
  test::expect_replay_rows(kTextReportOpsFixture, {
                                         {R"({"op":"masterIsAreaTextWithFrame:","args":["4"]})", "true", false},
                                         {R"({"op":"currentPaintForFamily:","args":["text"]})",
                                          R"({"fill":"#000000","stroke":"#000"})", false},
                                         {R"({"op":"masterTextAttrs:","args":["1"]})", "null", false},
                                     });
  // Answers that are compared as parsed JSON; none of them edits.
  struct Row {
    const char* line;
    // The whole value for a box or null, but just one entry, align or fill, for a dictionary.
    Json result;
  } rows[] = {
      {R"({"op":"masterAreaTextBox:","args":["4"]})", Json::parse(R"({"x":10,"y":20,"w":200,"h":1,"identity":1})")},
      {R"({"op":"masterAreaTextBox:","args":["1"]})", Json()},
      {R"({"op":"masterTextAttrs:","args":[["2"]]})", Json("c")},
      {R"({"op":"masterTextCharReport:","args":[["1","2"]]})", Json(" mixed")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kTextReportOpsFixture)));
    const std::string before = *m.serializeMaster();
    const Json line = replay::run_call(m, r.line);
    ASSERT_TRUE(line.contains("result"));
    const Json& result = line["result"];
    // masterAreaTextBox answers with JSON inside a string, which is parsed once more. From a
    // dictionary align is taken if present: t2's attributes give "c", while the character report
    // is expected to give its fill, " mixed".
    if (result.is_string())
      EXPECT_EQ(Json::parse(result.get<std::string>()), r.result);
    else if (result.is_object())
      EXPECT_EQ(result.contains("align") ? result["align"] : result["fill"], r.result);
    else
      EXPECT_EQ(result, r.result);
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace
}  // namespace vectormodel
