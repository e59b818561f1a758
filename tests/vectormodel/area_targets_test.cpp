// Which keys receive paint when an area text or its frame is selected.
#include <gtest/gtest.h>

#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

// t1/f1 linked both ways; t2 names f2, which has no back link; t3 names f3,
// which points to another text; t4 names a circle (no frame), though the
// circle's own link to t4 is accepted from its side; t5 names f5, which has
// no key; `plain` is an ordinary rect.
constexpr const char* kAreaTargetsDoc =
    "<svg><g><title>L</title>"
    "<rect id=\"f1\" data-norv-area-text=\"#t1\"/><text id=\"t1\" data-norv-area-shape=\"#f1\">a</text>"
    "<rect id=\"f2\"/><text id=\"t2\" data-norv-area-shape=\"#f2\">b</text>"
    "<rect id=\"f3\" data-norv-area-text=\"#tx\"/><text id=\"t3\" data-norv-area-shape=\"#f3\">c</text>"
    "<circle id=\"c4\" data-norv-area-text=\"#t4\"/><text id=\"t4\" data-norv-area-shape=\"#c4\">d</text>"
    "<text id=\"t5\" data-norv-area-shape=\"#f5\">e</text><rect id=\"plain\"/>"
    "</g><defs><rect id=\"f5\"/></defs></svg>";

class AreaTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(model.loadMasterSVG(std::string(kAreaTargetsDoc)));
    model.masterSeedUnmarkedNids();
    // The frame in defs gets a key from the seeding because it has an id:
    // take it away so that this partner has none.
    svgscene::Node* f5 = const_cast<svgscene::Node*>(norv_element_by_id(master().root(), "f5"));
    std::erase_if(f5->attrs, [](const svgscene::Attr& a) { return a.name == kNidAttr; });
  }
  svgscene::Scene& master() { return *detail::ModelFrame::master(model); }
  std::string key(std::string_view id) {
    return svgscene::get_attr(*norv_element_by_id(master().root(), id), kNidAttr);
  }
  NorvSkiaModel model;
};

TEST_F(AreaTargets, TextPaintGoesToTextShapePaintToFrame) {
  struct Case {
    const char* id;
    const char* family;  // null: absent
    const char* target;
  } cases[] = {
      {"t1", "fill", "f1"},    {"t1", nullptr, "f1"},  {"t1", "text", "t1"},     {"f1", "text", "t1"},
      {"f1", "shape", "f1"},   {"t2", "stroke", "f2"}, {"f2", "text", "f2"},     {"t3", "fill", "t3"},
      {"t4", "fill", "t4"},    {"c4", "text", "t4"},   {"t5", "fill", "t5"},     {"plain", "text", "plain"},
      {"t1", "Text", "f1"},
  };
  const std::string before = *model.serializeMaster();
  for (const Case& c : cases) {
    const std::optional<std::string> family = c.family ? std::optional<std::string>(c.family) : std::nullopt;
    EXPECT_EQ(model.masterPaintTargetNids({key(c.id)}, family), Keys{key(c.target)}) << c.id << " " << c.family;
  }
  // A query: nothing written, nothing to undo.
  EXPECT_EQ(*model.serializeMaster(), before);
  EXPECT_FALSE(model.canUndo());
}

TEST_F(AreaTargets, KeysKeepTheirPlacesAndCount) {
  const Keys in = {key("t1"), "", "no-such-key", key("f1"), key("plain")};
  EXPECT_EQ(model.masterPaintTargetNids(in, std::string("fill")),
            (Keys{key("f1"), "", "no-such-key", key("f1"), key("plain")}));
  EXPECT_EQ(model.masterPaintTargetNids(in, std::string("text")),
            (Keys{key("t1"), "", "no-such-key", key("t1"), key("plain")}));
  EXPECT_EQ(model.masterPaintTargetNids({}, std::string("text")), Keys{});
}

TEST_F(AreaTargets, ReplayRowPassesKeysAndFamily) {
  const replay::Op* op = replay::find_op("masterPaintTargetNids:family:");
  ASSERT_NE(op, nullptr);
  const replay::Json args = {replay::Json::array({key("t1"), key("plain")}), nullptr};
  EXPECT_EQ(op->call(model, args), replay::Json::array({key("f1"), key("plain")}));
  EXPECT_EQ(op->call(model, replay::Json::array({nullptr, "text"})), replay::Json::array());
  EXPECT_THROW(op->call(model, replay::Json::array({"t1"})), replay::ArgError);
}

TEST(AreaTargetsWithoutMaster, InputComesBack) {
  NorvSkiaModel model;
  EXPECT_EQ(model.masterPaintTargetNids({"1", "2"}, std::string("text")), (Keys{"1", "2"}));
}

}  // namespace
}  // namespace vectormodel
