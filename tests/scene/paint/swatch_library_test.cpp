/*
 * Checks how a swatch list and a tomb list are kept as JSON text in attributes of the root
 * element, from decoding and field lookup to undoable writes. Reading takes base64 or plain JSON,
 * and writing a library gives base64. The scene tests splice attribute text into a one-rect
 * document and read it back through the library calls, while the parser tests hand JSON straight
 * to the string functions.
 */
#include "scene/paint/swatch_library.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::run_undoable;
using test::run_unchanged;
using test::text_of;

// The text is spliced in verbatim, so a non-empty one has to start with a space and be valid
// inside an XML tag.
std::string doc_with(const std::string& attrs) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attrs + "><rect id=\"r\"/></svg>";
}

// Upper-case version-4 UUID: 8-4-4-4-12 hex digits, "4" opening the third
// group and 8, 9, A or B the fourth.
bool has_uuid_form(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  // With dashes at 8, 13, 18 and 23, the third group starts at index 14 and the fourth at 19.
  return id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'A' || id[19] == 'B');
}

TEST(SwatchLibrary, RoundTripKeepsUnknownMembersByteForByte) {
  // The uneven spacing, the cmyk array and the nested "id" would be lost or confused if records
  // were rebuilt from their known fields.
  const std::string obj1 = R"({"id":"A","name":"Red", "hex":"#ff0000","cmyk":[0,1,1,0],"x":{"id":"inner"}})";
  const std::string obj2 = R"({ "gradient" : {"stops":[]}, "id":"G" })";
  const std::string json = "[ " + obj1 + " ,\n" + obj2 + " ]";
  Scene s(parse_document(doc_with(" xmlns:se=\"x\" se:swatches=\"" + base64_encode(json) + "\"")));
  const auto lib = read_swatch_library(s);
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib[0].id, "A");
  EXPECT_EQ(lib[0].hex, "#ff0000");
  EXPECT_FALSE(lib[0].gradient);
  EXPECT_TRUE(lib[1].gradient);
  EXPECT_EQ(lib[1].id, "G");
  // The text of both objects survives untouched, but the blanks and the newline between them do
  // not: records are joined by a bare comma.
  EXPECT_EQ(base64_decode_lenient(write_swatch_library(lib)), "[" + obj1 + "," + obj2 + "]");
  // An engine-made record is written with exactly three keys.
  std::vector<SwatchRecord> made{{"I\"D", "#00FF00", "#00FF00", false, ""}};
  // With the last member empty the text is built from the fields, so the quote inside the id has
  // to be escaped.
  EXPECT_EQ(base64_decode_lenient(write_swatch_library(made)), R"([{"id":"I\"D","name":"#00FF00","hex":"#00FF00"}])");
}

TEST(SwatchLibrary, PlainJsonAndLeadingBlankBase64) {
  // The se prefix is not declared in this document, and the attribute is found all the same.
  Scene plain(parse_document(doc_with(R"( se:swatches='[{"id":"p"}]')")));
  ASSERT_EQ(read_swatch_library(plain).size(), 1u);
  EXPECT_EQ(swatch_get_library(plain), R"([{"id":"p"}])");
  // The blank before the base64 text must not make it unreadable or pass for plain JSON.
  Scene blank(parse_document(doc_with(" se:swatches=\" " + base64_encode(R"([{"id":"q"}])") + "\"")));
  ASSERT_EQ(read_swatch_library(blank).size(), 1u);
  EXPECT_EQ(read_swatch_library(blank)[0].id, "q");
  Scene none(parse_document(doc_with("")));
  // A missing attribute reads as an empty JSON array, so callers can parse the answer without a
  // special case.
  EXPECT_EQ(swatch_get_library(none), "[]");
  EXPECT_EQ(swatch_get_tombs(none), "[]");
}

TEST(SwatchLibrary, StringFieldRules) {
  struct Case {
    const char* obj;
    const char* key;
    const char* want;
  } cases[] = {
      {R"({"id":"a\"b"})", "id", "a\"b"},
      {R"({"name":"x\ny"})", "name", "xny"},
      {R"({"name":"x\\ny"})", "name", "x\\ny"},
      {R"({"hex":12})", "hex", ""},
      {R"({"id":"first","id":"second"})", "id", "first"},
      {R"({"x":{"id":"deep"}})", "id", ""},
      {R"({"note":"id","id" : "k"})", "id", "k"},
      {R"({"id"})", "id", ""},
  };
  // The escape \n yields the letter n, not a line break, while a doubled backslash yields one. Of
  // two equal keys the first wins. A number, a key without a value and a key inside a nested
  // object all give an empty string, and "id" standing as a value is not taken for the key.
  for (const auto& c : cases) EXPECT_EQ(json_string_field(c.obj, c.key), c.want) << c.obj;
  // The word counts as a gradient mark when it is a key, not when it is a value.
  EXPECT_EQ(parse_swatch_library(R"([{"a":"gradient"}])")[0].gradient, false);
}

TEST(SwatchLibrary, UnicodeEscapesAndInvalidUtf8) {
  const std::string lib = R"([{"id":"\ud83d\ude00","name":"caf\u00e9","hex":"#\u0041BCDEF"},{"id":"x\udc00y"}])";
  const auto records = parse_swatch_library(lib);
  ASSERT_EQ(records.size(), 2u);
  // The surrogates D83D and DE00 join into U+1F600, which is these four bytes in UTF-8.
  EXPECT_EQ(records[0].id, "\xF0\x9F\x98\x80");
  EXPECT_EQ(records[0].name, "caf\xC3\xA9");
  EXPECT_EQ(records[0].hex, "#ABCDEF");
  EXPECT_EQ(records[1].id, "x\xEF\xBF\xBDy");  // a lone surrogate
  EXPECT_EQ(parse_swatch_tombs(R"(["\u0023ff0000"])"), (std::set<std::string>{"#FF0000"}));
  // An engine-made record whose texts are not UTF-8 still gives JSON that a
  // strict reader takes, with U+FFFD for the bad bytes; read records stay raw.
  std::vector<SwatchRecord> made{{"id\xFF", "n\xC3", "#00FF00", false, ""}, records[0]};
  const std::string json = base64_decode_lenient(write_swatch_library(made));
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed[0]["id"], "id\xEF\xBF\xBD");
  EXPECT_EQ(parsed[0]["name"], "n\xEF\xBF\xBD");
  EXPECT_EQ(parsed[1]["name"], "caf\xC3\xA9");
  // Comparing raw text shows that the escapes of a read record are written back as they stood, not
  // as decoded characters.
  EXPECT_EQ(parse_swatch_library(json)[1].raw, records[0].raw);
}

TEST(SwatchLibrary, TombsReadUpperCasedSkippingEmpty) {
  const std::string tombs = R"(["#ff0000", "#00FF00", "", 5, "#ff0000"])";
  Scene s(parse_document(doc_with(" se:swatch-tombs=\"" + base64_encode(tombs) + "\"")));
  // The number and the empty string are skipped, and the repeated colour collapses in the set, so
  // five entries leave two.
  EXPECT_EQ(read_swatch_tombs(s), (std::set<std::string>{"#FF0000", "#00FF00"}));
}

TEST(SwatchLibrary, SetLibraryIsOneUndoStepAndRepeatAddsNone) {
  Scene s(parse_document(doc_with("")));
  const std::string json = R"([{"id":"A","hex":"#FF0000","extra":true}])";
  run_undoable(s, "Set Swatches", [&] { EXPECT_TRUE(swatch_set_library(s, json, true)); });
  EXPECT_EQ(swatch_get_library(s), json);
  // The first write also declares the se prefix, which this document lacked.
  EXPECT_NE(text_of(s).find("xmlns:se="), std::string::npos);
  // Storing identical text returns false and must leave the scene as it was, which keeps empty
  // steps out of the undo history.
  run_unchanged(s, [&] { EXPECT_FALSE(swatch_set_library(s, json, true)); });
  run_undoable(s, "Set Swatch Tombs", [&] { EXPECT_TRUE(swatch_set_tombs(s, R"(["#00ff00"])")); });
}

TEST(SwatchLibrary, SetLibraryWithoutUndoKeepsTheEditButNoStep) {
  Scene s(parse_document(doc_with("")));
  const auto cursor = s.undoCursor();
  EXPECT_TRUE(swatch_set_library(s, "[]", false));
  EXPECT_EQ(s.undoCursor(), cursor);
  EXPECT_EQ(swatch_get_library(s), "[]");
  // A document holding just a comment has no root element to carry the attribute, so the call
  // reports no change.
  Scene empty(parse_document("<!-- nothing -->"));
  EXPECT_FALSE(swatch_set_library(empty, "[]", true));
}

TEST(SwatchLibrary, RandomIdsHaveUuidV4Form) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = random_uuid();
    EXPECT_TRUE(has_uuid_form(id)) << id;
    seen.insert(id);
  }
  // A repeated id would leave the set below 200. With 122 random bits a chance repeat is
  // negligible.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SwatchLibrary, Base64) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  // The line break and the padding are skipped: Zm9v gives foo and Yg== gives b.
  EXPECT_EQ(base64_decode_lenient("Zm9v\nYg=="), "foob");
  EXPECT_EQ(swatch_json_escape("a\"\\\n\x01\x7f"), "a\\\"\\\\\\n\\u0001\x7f");
}

}  // namespace
}  // namespace svgscene
