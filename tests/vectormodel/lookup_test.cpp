// Element lookups by id, area-text partners and selectability.
#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "vectormodel/model_lookup.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using svgscene::Node;

struct Doc {
  svgscene::Scene scene;
  explicit Doc(std::string_view markup) : scene(svgscene::parse_document(markup)) {}
  const Node& el(std::string_view id) const {
    const Node* n = norv_element_by_id(scene.root(), id);
    EXPECT_NE(n, nullptr) << id;
    return *n;
  }
  std::uint64_t nid(std::string_view id) const { return el(id).nid; }
};

TEST(ElementById, AnywhereVersusSelectable) {
  Doc d(
      "<svg><defs><linearGradient id=\"grad\"/></defs>"
      "<g id=\"L1\"><title>A</title><rect id=\"r\"/><g id=\"locked\" data-norv-locked=\"true\"><rect id=\"in\"/></g>"
      "</g><g id=\"hidden\" display=\"none\"><title>B</title><rect id=\"h\"/></g>"
      "<rect id=\"dup\"/><rect id=\"dup\"/></svg>");
  const Node& root = d.scene.root();
  const Node& svg = root.children.front();
  // Anywhere: defs, hidden and locked content included; first in pre-order.
  EXPECT_EQ(norv_element_by_id(root, "grad"), &svg.children[0].children[0]);
  EXPECT_EQ(norv_element_by_id(root, "h")->name, "rect");
  EXPECT_EQ(norv_element_by_id(root, "dup"), &svg.children[3]);
  EXPECT_EQ(norv_element_by_id(root, "none"), nullptr);
  EXPECT_EQ(norv_element_by_id(svg.children[3], "dup"), &svg.children[3]);  // the start counts

  // Selectable: unselectable elements hide their whole subtree.
  EXPECT_EQ(norv_find_selectable_by_id(root, "r", true), d.nid("r"));
  EXPECT_EQ(norv_find_selectable_by_id(root, "grad", true), 0u);
  EXPECT_EQ(norv_find_selectable_by_id(root, "in", true), 0u);
  EXPECT_EQ(norv_find_selectable_by_id(root, "h", true), 0u);
  EXPECT_EQ(norv_find_selectable_by_id(root, "dup", true), svg.children[3].nid);
  // The start node is exempt only when the flag says the search began there.
  EXPECT_EQ(norv_find_selectable_by_id(d.el("hidden"), "h", true), d.nid("h"));
  EXPECT_EQ(norv_find_selectable_by_id(d.el("hidden"), "h", false), 0u);
}

// Area text: t1/f1 linked both ways; t2 names f2 that has no back link
// (accepted); t3 names f3 that points to another text; t4 names a circle;
// t5's link has no "#"; t6's link is only "#"; f7 names a text whose own
// link names f1.
constexpr const char* kAreaDoc =
    "<svg><g id=\"L\"><title>L</title>"
    "<rect id=\"f1\" data-norv-area-text=\"#t1\"/><text id=\"t1\" data-norv-area-shape=\"#f1\"/>"
    "<rect id=\"f2\"/><text id=\"t2\" data-norv-area-shape=\"#f2\"/>"
    "<rect id=\"f3\" data-norv-area-text=\"#tx\"/><text id=\"t3\" data-norv-area-shape=\"#f3\"/>"
    "<circle id=\"c4\" data-norv-area-text=\"#t4\"/><text id=\"t4\" data-norv-area-shape=\"#c4\"/>"
    "<text id=\"t5\" data-norv-area-shape=\"f1\"/><text id=\"t6\" data-norv-area-shape=\"#\"/>"
    "<rect id=\"f7\" data-norv-area-text=\"t1\"/><rect id=\"f8\" data-norv-area-text=\"#t1\"/>"
    "<text data-norv-area-shape=\"#f2\"/>"
    "<rect id=\"plain\"/></g></svg>";

TEST(AreaPartner, AcceptsOnlyMatchingLinks) {
  Doc d(kAreaDoc);
  struct Case {
    const char* id;
    const char* partner;  // null: none
  } cases[] = {
      {"t1", "f1"}, {"f1", "t1"},      {"t2", "f2"},    {"f2", nullptr}, {"t3", nullptr}, {"t4", nullptr},
      {"c4", nullptr}, {"t5", nullptr}, {"t6", nullptr}, {"f7", nullptr}, {"f8", nullptr}, {"plain", nullptr},
  };
  for (const Case& c : cases) {
    const Node* p = norvAreaPartnerOf(d.scene, d.el(c.id));
    if (c.partner == nullptr) {
      EXPECT_EQ(p, nullptr) << c.id;
    } else {
      EXPECT_EQ(p, &d.el(c.partner)) << c.id;
    }
  }
  // f8 names t1, but t1 names f1 back: the link is refused from f8's side.
  // The link attribute decides which kind the partner must be.
  EXPECT_EQ(norv_area_partner(d.scene, d.el("f1"), "data-norv-area-shape"), nullptr);
  // A frame without a back link accepts even a text that has no id.
  const Node& anonymous = d.scene.root().children.front().children[0].children[13];
  EXPECT_EQ(anonymous.name, "text");
  EXPECT_EQ(norvAreaPartnerOf(d.scene, anonymous), &d.el("f2"));
}

TEST(AreaPartners, WideningAndUnits) {
  Doc d(kAreaDoc);
  const std::uint64_t t = d.nid("t1"), f = d.nid("f1"), other = d.nid("plain"), t2 = d.nid("t2"),
                      f2 = d.nid("f2");
  const std::uint64_t missing = 999999;
  struct Case {
    NodeIds in;
    NodeIds widened;
  } cases[] = {
      {{t, f}, {f, t}},
      {{f, t}, {f, t}},
      {{t}, {f, t}},
      {{f}, {f, t}},
      {{missing}, {missing}},
      {{other, other}, {other}},
      {{0, other}, {other}},
      {{other, t, f2}, {other, f, t, f2}},
      {{t2}, {f2, t2}},
  };
  for (const Case& c : cases) EXPECT_EQ(norv_with_area_partners(d.scene, c.in), c.widened);

  EXPECT_EQ(norv_area_units(d.scene, {t, f, other}), (std::vector<NodeIds>{{t, f}, {other}}));
  EXPECT_EQ(norv_area_units(d.scene, {f, other, t}), (std::vector<NodeIds>{{f, t}, {other}}));
  // A partner already placed is not repeated; a repeated id opens no unit.
  EXPECT_EQ(norv_area_units(d.scene, {other, t, other, missing}),
            (std::vector<NodeIds>{{other}, {t, f}, {missing}}));
  // f2 names nobody: it is placed alone, and t2 then brings nothing new.
  EXPECT_EQ(norv_area_units(d.scene, {f2, t2}), (std::vector<NodeIds>{{f2}, {t2}}));
}

TEST(Selectable, OwnAttributesDecide) {
  struct Case {
    const char* markup;
    bool selectable;
  } cases[] = {
      {"<rect/>", true},
      {"<rect display=\"none\"/>", false},
      {"<rect display=\"None\"/>", true},
      {"<rect visibility=\"hidden\"/>", false},
      {"<rect visibility=\"collapse\"/>", false},
      {"<rect visibility=\"visible\"/>", true},
      {"<rect data-norv-locked=\"true\"/>", false},
      {"<rect data-locked=\"true\"/>", false},
      {"<rect data-locked=\"false\"/>", true},
      {"<rect sodipodi:locked=\"1\"/>", false},
      {"<rect locked=\"true\"/>", true},
      {"<rect data-norv-guide=\"h\"/>", false},
      {"<rect data-norv-guide=\"\"/>", true},
      {"<g id=\"norv_guides_layer\"/>", false},
      {"<title/>", false},
      {"<svg:defs/>", false},
      {"<metadata/>", false},
      {"<script/>", false},
      {"<style/>", false},
      {"<rect style=\"display:none\"/>", true},
  };
  for (const Case& c : cases) {
    const svgscene::Document doc = svgscene::parse_document(c.markup);
    EXPECT_EQ(norvIsSelectable(doc.root.children.front()), c.selectable) << c.markup;
  }
  const svgscene::Document text = svgscene::parse_document("<g>text</g>");
  EXPECT_FALSE(norvIsSelectable(text.root.children.front().children.front()));
}

}  // namespace
}  // namespace vectormodel
