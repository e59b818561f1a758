/*
 * Exercises blur and drop shadow, which are kept as filter elements inside defs and reached
 * through an element's filter attribute, plus the number and reference helpers for that markup.
 * The blur command takes one element and a proposed filter id; the shadow command takes a
 * selection and one id per element. Removal clears the attribute and deletes the filter only when
 * no other element still uses it, so many tests look at who refers to a filter before and after.
 * Several results are compared as serialized text, where attribute order counts.
 */
#include "scene/paint/blur_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/render/filter_effects.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

// The filter commands' result and the drawing pass's per-primitive result
// are two types of one library: one translation unit sees both without a clash.
TEST(FilterResults, CommandResultNamedApartFromThePrimitiveResult) {
  // A result that nobody filled in reads as a failure, and the primitive result starts without a
  // filter to point at.
  const CommandResult command;
  const FilterResult primitive;
  EXPECT_FALSE(command.ok);
  EXPECT_EQ(primitive.filter, nullptr);
}

TEST(FilterNumber, Formats) {
  struct Case {
    double in;
    const char* out;
  };
  // Fractions keep eight digits, so a third is cut to 0.33333333, and large values switch to
  // exponent form. NaN and infinity become 0, as neither is a valid number in an SVG attribute.
  for (const Case& c : {Case{2, "2"}, Case{2.5, "2.5"}, Case{1.0 / 3, "0.33333333"}, Case{1e15, "1e+15"},
                        Case{-3, "-3"}, Case{0.5, "0.5"}, Case{std::nan(""), "0"}, Case{HUGE_VAL, "0"}})
    EXPECT_EQ(format_filter_number(c.in), c.out) << c.in;
}

TEST(FilterMarkup, UrlRefId) {
  EXPECT_EQ(url_ref_id("url(#a_b)"), "a_b");
  // The id runs from after the # to the closing parenthesis, or to the end of the text when there
  // is none. A space before the # is skipped, but one before the parenthesis stays part of the id.
  EXPECT_EQ(url_ref_id("url(#open"), "open");
  EXPECT_EQ(url_ref_id("none"), "");
  EXPECT_EQ(url_ref_id("url( #x )"), "x ");
}

TEST(Blur, CreatesDefsAndFilter) {
  Scene s(parse_document(R"~(<svg><rect id="r"/></svg>)~"));
  BlurResult r;
  // The document has no defs, so the command also creates one, placed ahead of the rect. Both
  // insertions and the attribute belong to one undo step.
  const std::string out = run_undoable(s, "Blur", [&] { r = set_blur(s, nid_of(s, "r"), "r_blur", 2); });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(out,
            R"~(<svg><defs><filter id="r_blur"><feGaussianBlur in="SourceGraphic" stdDeviation="2"/></filter></defs>)~"
            R"~(<rect id="r" filter="url(#r_blur)"/></svg>)~");
  EXPECT_EQ(r.filter_nid, nid_of(s, "r_blur"));
  // Node id 0 stands for no node, so this proves that a blur primitive was reported.
  EXPECT_NE(r.blur_nid, 0u);
}

TEST(Blur, LargeDeviationRegionThenSmallerUpdatesInPlace) {
  Scene s(parse_document(R"~(<svg><defs/><rect id="r"/></svg>)~"));
  // A deviation of 5 gets an enlarged filter region, because a wide blur would be cut off at SVG's
  // default margin of 10%. The later deviation of 2 is written without one.
  ASSERT_TRUE(set_blur(s, nid_of(s, "r"), "f", 5).ok);
  EXPECT_EQ(serialize_node(node_of(s, "f")),
            R"~(<filter id="f" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur in="SourceGraphic" stdDeviation="5"/></filter>)~");
  const std::uint64_t f = nid_of(s, "f");
  BlurResult r;
  // The element already has a blur filter, so that node is updated and the id "other" goes unused.
  // The region attributes must go as well, or they would outlive the large blur they were meant
  // for.
  run_undoable(s, "Blur", [&] { r = set_blur(s, nid_of(s, "r"), "other", 2); });
  EXPECT_EQ(r.filter_nid, f);
  EXPECT_EQ(serialize_node(node_of(s, "f")),
            R"~(<filter id="f"><feGaussianBlur in="SourceGraphic" stdDeviation="2"/></filter>)~");
  EXPECT_EQ(nid_of(s, "other"), 0u);
}

TEST(Blur, RemovalAndNothingToRemove) {
  Scene s(parse_document(R"~(<svg><defs><filter id="f"><feGaussianBlur stdDeviation="2"/></filter></defs><rect id="r" filter="url(#f)"/><rect id="q"/></svg>)~"));
  BlurResult r;
  // A deviation of 0 means removal. The filter and the reference go, while the emptied defs stays
  // in place.
  const std::string out = run_undoable(s, "Blur", [&] { r = set_blur(s, nid_of(s, "r"), "f", 0); });
  EXPECT_TRUE(r.ok && r.removed);
  EXPECT_EQ(out, R"~(<svg><defs></defs><rect id="r"/><rect id="q"/></svg>)~");
  // Having no blur to take off still reports removed, but leaves no undo step.
  run_unchanged(s, [&] { EXPECT_TRUE(set_blur(s, nid_of(s, "q"), "q_blur", 0).removed); });
  run_unchanged(s, [&] { EXPECT_EQ(set_blur(s, 9999, "x", 2).error, "element gone / not an element"); });
}

TEST(Blur, RemovalKeepsFilterSharedWithAnotherElement) {
  // However the other element names the filter, it keeps it.
  const char* others[] = {
      R"~(filter="url(#f)")~",
      R"~(style="opacity:1; filter: url(#f)")~",
      R"~(filter="url( '#f' )")~",
  };
  for (const char* other : others) {
    Scene s(parse_document(
        std::string(R"~(<svg><defs><filter id="f"><feGaussianBlur stdDeviation="2"/></filter></defs><rect id="r" filter="url(#f)"/><rect id="q" )~") +
        other + "/></svg>"));
    const std::string out = run_undoable(s, "Blur", [&] { (void)set_blur(s, nid_of(s, "r"), "f", 0); });
    EXPECT_NE(nid_of(s, "f"), 0u) << other;
    EXPECT_EQ(find_attr(node_of(s, "r"), "filter"), nullptr) << out;
  }
  // A style declaration that overrides the attribute is what counts.
  Scene s(parse_document(
      R"~(<svg><defs><filter id="f"><feGaussianBlur stdDeviation="2"/></filter></defs><rect id="r" filter="url(#f)"/><rect id="q" filter="url(#f)" style="filter:none"/></svg>)~"));
  run_undoable(s, "Blur", [&] { (void)set_blur(s, nid_of(s, "r"), "f", 0); });
  // The second rect's attribute still spells out the reference, yet filter:none wins in CSS, so
  // the filter has no user left and is deleted.
  EXPECT_EQ(nid_of(s, "f"), 0u);
}

TEST(Blur, OnDropShadowMakesSecondFilter) {
  Scene s(parse_document(R"~(<svg><defs><filter id="d"><feDropShadow/></filter></defs><rect id="r" filter="url(#d)"/></svg>)~"));
  // The current filter holds a shadow and no blur to update, so a new filter is made and the
  // attribute repointed. The shadow filter stays in the document although this rect no longer
  // names it.
  run_undoable(s, "Blur", [&] { (void)set_blur(s, nid_of(s, "r"), "r_blur", 2); });
  EXPECT_NE(nid_of(s, "d"), 0u);
  EXPECT_EQ(get_attr(node_of(s, "r"), "filter"), "url(#r_blur)");
}

TEST(DropShadow, WritesFilterPerElementAndReplacesOnReapply) {
  Scene s(parse_document(R"~(<svg><rect id="a"/><rect id="b"/></svg>)~"));
  // In order: horizontal offset, vertical offset, deviation, colour, opacity in percent, and the
  // remove flag. The 50 is written as flood-opacity 0.5.
  DropShadowParams p{3, 4.5, 2, "", 50, false};
  const std::vector<std::uint64_t> els{nid_of(s, "a"), nid_of(s, "b")};
  CommandResult r;
  // Ids pair with elements by position, so the first rect gets sa and the second sb.
  run_undoable(s, "Drop Shadow", [&] { r = set_drop_shadow(s, els, p, {"sa", "sb"}); });
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.nids.size(), 2u);
  EXPECT_EQ(serialize_node(node_of(s, "sa")),
            R"~(<filter id="sa" x="-50%" y="-50%" width="200%" height="200%"><feDropShadow dx="3" dy="4.5" stdDeviation="2" flood-color="#000000" flood-opacity="0.5"/></filter>)~");
  p.color = "red";
  run_undoable(s, "Drop Shadow", [&] { (void)set_drop_shadow(s, els, p, {"sa", "sb"}); });
  const std::string t = text_of(s);
  // The first and last occurrence are at the same place only if the id appears once, so the second
  // run replaced the filter instead of adding a twin.
  EXPECT_EQ(t.find("id=\"sa\""), t.rfind("id=\"sa\"")) << "one filter per id";
  EXPECT_NE(t.find("flood-color=\"red\""), std::string::npos);
}

TEST(DropShadow, Refusals) {
  Scene s(parse_document(R"~(<svg><rect id="a"/><rect id="b"/><rect id="c"/></svg>)~"));
  const std::vector<std::uint64_t> els{nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")};
  // Three elements with two ids are refused as a whole; the first two do not get a shadow either.
  run_unchanged(s, [&] { EXPECT_EQ(set_drop_shadow(s, els, {}, {"x", "y"}).error, "not enough filter ids"); });
  // An id without a node is dropped first, which leaves nothing selected.
  run_unchanged(s, [&] { EXPECT_EQ(set_drop_shadow(s, {999}, {}, {"x"}).error, "empty selection"); });
  DropShadowParams rm;
  rm.remove = true;
  // Removal creates no filters, so it needs no ids, and it succeeds even with no shadow present.
  run_unchanged(s, [&] { EXPECT_TRUE(set_drop_shadow(s, els, rm, {}).ok); });
}

TEST(DropShadow, RemovalKeepsFilterUsedByUnselectedElement) {
  Scene s(parse_document(
      R"~(<svg><defs><filter id="s"><feDropShadow/></filter><filter id="t"><feDropShadow/></filter></defs>)~"
      R"~(<rect id="a" filter="url(#s)"/><rect id="b" filter="url(#s)"/><rect id="c" filter="url(#t)"/></svg>)~"));
  DropShadowParams rm;
  rm.remove = true;
  // Two filters with different fates in one step: s is shared with an unselected rect, while t
  // loses its only user.
  run_undoable(s, "Drop Shadow", [&] { (void)set_drop_shadow(s, {nid_of(s, "a"), nid_of(s, "c")}, rm, {}); });
  EXPECT_NE(nid_of(s, "s"), 0u) << "b still uses it";
  EXPECT_EQ(nid_of(s, "t"), 0u);
  EXPECT_EQ(get_attr(node_of(s, "b"), "filter"), "url(#s)");
  // Once its last user lets go, the shared filter goes too.
  run_undoable(s, "Drop Shadow", [&] { (void)set_drop_shadow(s, {nid_of(s, "b")}, rm, {}); });
  EXPECT_EQ(nid_of(s, "s"), 0u);
}

TEST(DropShadow, RemovalFromEveryUserAtOnceTakesTheSharedFilter) {
  Scene s(parse_document(
      R"~(<svg><defs><filter id="s"><feDropShadow/></filter></defs>)~"
      R"~(<rect id="a" filter="url(#s)"/><rect id="b" style="filter: url(#s)" filter="url(#s)"/></svg>)~"));
  DropShadowParams rm;
  rm.remove = true;
  // b's style declaration still names the filter after its attribute goes.
  run_undoable(s, "Drop Shadow", [&] { (void)set_drop_shadow(s, {nid_of(s, "a"), nid_of(s, "b")}, rm, {}); });
  EXPECT_NE(nid_of(s, "s"), 0u);
  // Here both users refer by attribute alone and are released in the same command. Neither may
  // count as a remaining user of the other's filter, or the filter would be left behind.
  Scene t(parse_document(
      R"~(<svg><defs><filter id="s"><feDropShadow/></filter></defs>)~"
      R"~(<rect id="a" filter="url(#s)"/><rect id="b" filter="url(#s)"/></svg>)~"));
  run_undoable(t, "Drop Shadow", [&] { (void)set_drop_shadow(t, {nid_of(t, "a"), nid_of(t, "b")}, rm, {}); });
  EXPECT_EQ(nid_of(t, "s"), 0u);
}

}  // namespace
}  // namespace svgscene
