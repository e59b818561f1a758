// Linked image attributes: embedding forgets the link, updating shows a new
// reference while keeping the full-size one of a proxy, extracting records
// the written file; each is one labelled step (none when nothing changed)
// and undo returns the exact text.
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

// "plain" shows a.png without links; "linked" carries a link and a name; the
// second element with id "dup" comes after the first in document order. The
// root does not declare the se: prefix yet.
constexpr const char* kLinkedImageOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\""
    " height=\"100\"><g id=\"L\"><title>L</title>"
    "<image id=\"plain\" data-norv-nid=\"1\" width=\"10\" height=\"10\" xlink:href=\"a.png\"/>"
    "<image id=\"linked\" data-norv-nid=\"2\" width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64,AA==\""
    " se:link-href=\"file:///x/b.png\" se:link-name=\"b.png\" xmlns:se=\"http://svg-edit.googlecode.com\"/>"
    "<image id=\"dup\" data-norv-nid=\"3\" xlink:href=\"c.png\"/><rect id=\"dup\" data-norv-nid=\"4\"/>"
    "</g></svg>";

// One attribute to check after an operation. The name goes to test::master_attr without its
// prefix, so "link-href" finds se:link-href and "href" finds the fixture's xlink:href.
struct LinkedImageOpsExpect {
  const char* id;
  const char* name;   // local name
  const char* value;  // null: absent
};

// One row of the table. Each row runs on its own freshly loaded model, so rows don't build on each
// other and can be reordered. Refused operations leave the attribute list empty, because the
// comparison of the whole text already covers them.
struct LinkedImageOpsCase {
  const char* what;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  // In this table a null label goes with a false result in every row: an operation that reports no
  // change must not leave an undo step either.
  const char* label;  // null: no step
  std::vector<LinkedImageOpsExpect> after;
};

TEST(LinkedImageOps, ResultsAttributesAndUndo) {
  // Stands for an omitted link, name or orig argument. The lambdas capture it by reference, so it
  // has to outlive the table.
  const OptText none;
  const LinkedImageOpsCase cases[] = {
      {"embed drops link and name", [&](NorvSkiaModel& m) { return m.masterEmbedImageWithElementId("linked"); },
       true, "Embed Image",
       {{"linked", "link-href", nullptr}, {"linked", "link-name", nullptr},
        {"linked", "href", "data:image/png;base64,AA=="}}},
      {"embed of an image without links",
       [&](NorvSkiaModel& m) { return m.masterEmbedImageWithElementId("plain"); }, false, nullptr, {}},
      {"embed of an unknown id", [&](NorvSkiaModel& m) { return m.masterEmbedImageWithElementId("zz"); }, false,
       nullptr, {}},
      {"embed of an empty id", [&](NorvSkiaModel& m) { return m.masterEmbedImageWithElementId(""); }, false,
       nullptr, {}},
      {"proxy keeps the reference shown until now",
       [&](NorvSkiaModel& m) {
         // The arguments after the id are href, link, name, proxy, restore, orig and preview. With
         // proxy set and no orig given, the a.png shown so far moves to orig-href before small.png
         // takes its place, and preview true is stored as "1".
         return m.masterUpdateImageWithElementId("plain", "small.png", none, none, true, false, none, true);
       },
       true, "Update Link",
       {{"plain", "href", "small.png"}, {"plain", "orig-href", "a.png"}, {"plain", "preview-scaled", "1"}}},
      {"restore with orig: orig is written after the removal",
       [&](NorvSkiaModel& m) {
         // Here restore is set and an orig is passed as well. Restore removes orig-href, so
         // big.png survives only because it is written afterwards; in the reverse order the
         // attribute would end up absent and this row would fail.
         return m.masterUpdateImageWithElementId("plain", "a.png", std::string("file:///a.png"), std::string("a"),
                                                 false, true, std::string("big.png"), false);
       },
       true, "Update Link",
       {{"plain", "orig-href", "big.png"}, {"plain", "link-href", "file:///a.png"}, {"plain", "link-name", "a"},
        {"plain", "preview-scaled", nullptr}}},
      {"the same reference again changes nothing",
       [&](NorvSkiaModel& m) {
         // The image already shows a.png and has neither an orig-href nor a preview mark to
         // remove, so even with restore set there is nothing to write and the call returns false.
         return m.masterUpdateImageWithElementId("plain", "a.png", none, none, false, true, none, false);
       },
       false, nullptr, {}},
      {"update without href",
       [&](NorvSkiaModel& m) { return m.masterUpdateImageWithElementId("plain", "", none, none, true, false, none, true); },
       false, nullptr, {}},
      {"a shared id addresses the first element",
       [&](NorvSkiaModel& m) { return m.masterExtractImageWithElementId("dup", "file:///d.png", none); }, true,
       "Extract Image", {{"dup", "link-href", "file:///d.png"}, {"dup", "href", "c.png"}}},
      {"extract with an empty name records only the link",
       [&](NorvSkiaModel& m) { return m.masterExtractImageWithElementId("plain", "file:///p.png", ""); }, true,
       "Extract Image",
       {{"plain", "link-href", "file:///p.png"}, {"plain", "link-name", nullptr}, {"plain", "href", "a.png"}}},
      {"extract without a link",
       [&](NorvSkiaModel& m) { return m.masterExtractImageWithElementId("plain", none, std::string("n")); }, false,
       nullptr, {}},
  };
  for (const LinkedImageOpsCase& c : cases) {
    // Names the row in every failure below, including those raised inside the shared undo helper.
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kLinkedImageOpsFixture)));
    // Taken from the serializer after loading rather than from the fixture string, so differences
    // in formatting between the two can't disturb the undo comparison.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // The attributes are read before the undo check, while the edit is still in place.
    for (const LinkedImageOpsExpect& e : c.after)
      EXPECT_EQ(test::master_attr(m, e.id, e.name), e.value ? OptText(e.value) : OptText()) << e.id << " " << e.name;
    test::expect_undo_step(m, before, c.label);
  }
}

// The first se: attribute written on a document declares the prefix on the
// root inside the same step, so undo takes both away.
TEST(LinkedImageOps, PrefixDeclaredWithTheFirstAttribute) {
  // Has neither the xlink nor the se prefix, and the image uses a plain href, so both the
  // declaration and the saved reference start from the simplest document.
  constexpr const char* kBare =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
      "<image id=\"i\" data-norv-nid=\"1\" href=\"a.png\"/></g></svg>";
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kBare)));
  const std::string before = *m.serializeMaster();
  ASSERT_TRUE(m.masterExtractImageWithElementId("i", "file:///a.png", "a.png"));
  const std::string after = *m.serializeMaster();
  // The serialized text is searched because the declaration sits on the root and is not an
  // attribute of the image that was edited.
  EXPECT_NE(after.find("xmlns:se=\"http://svg-edit.googlecode.com\""), std::string::npos) << after;
  EXPECT_NE(after.find("se:link-href=\"file:///a.png\""), std::string::npos) << after;
  test::expect_undo_step(m, before, "Extract Image");
  // A proxy of an image shown through a plain href saves that href.
  ASSERT_TRUE(m.masterUpdateImageWithElementId("i", "s.png", std::nullopt, std::nullopt, true, false, std::nullopt,
                                               std::nullopt));
  EXPECT_EQ(test::master_attr(m, "i", "orig-href"), OptText("a.png"));
  // A second proxy keeps the first full-size reference.
  ASSERT_TRUE(m.masterUpdateImageWithElementId("i", "t.png", std::nullopt, std::nullopt, true, false, std::nullopt,
                                               std::nullopt));
  // At this point href was s.png and orig-href a.png. Saving the shown href again, as the first
  // proxy did, would replace the full-size reference with the small s.png.
  EXPECT_EQ(test::master_attr(m, "i", "orig-href"), OptText("a.png"));
  EXPECT_EQ(test::master_attr(m, "i", "href"), OptText("t.png"));
}

// Each row holds a call as JSON, its expected result as JSON text and whether the document
// changes. The arguments follow the order of the C++ call. A null id reaches the model's ordinary
// refusal and gives false, while "yes" for the boolean preview gives null; a null preview is
// accepted.
TEST(LinkedImageOps, ReplayRows) {
  test::expect_replay_rows(
      kLinkedImageOpsFixture,
      {
          {R"({"op":"masterEmbedImageWithElementId:","args":["linked"]})", "true", true},
          {R"({"op":"masterEmbedImageWithElementId:","args":[null]})", "false", false},
          {R"({"op":"masterUpdateImageWithElementId:href:link:name:proxy:restore:orig:preview:",)"
           R"("args":["plain","b.png",null,null,true,false,null,null]})",
           "true", true},
          {R"({"op":"masterUpdateImageWithElementId:href:link:name:proxy:restore:orig:preview:",)"
           R"("args":["plain","b.png",null,null,true,false,null,"yes"]})",
           "null", false},
          {R"({"op":"masterExtractImageWithElementId:link:name:","args":["plain","file:///a.png",null]})", "true",
           true},
      });
}

}  // namespace
}  // namespace vectormodel
