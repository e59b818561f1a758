/*
 * Checks the command that turns a drop shadow filter into real elements, together with its
 * helpers. read_drop_shadow turns the filter primitive into numbers, can_expand_appearance answers
 * whether the command would act, and paint_shadow_copy recolours a subtree for the shadow. The
 * tests run the command through run_undoable or run_unchanged, depending on whether a history step
 * is expected. Ids come from a counter, so the output can be compared with a stored file.
 */
#include "scene/structure/expand_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "tests/scene/paint/paint_command_test_util.h"
#include "tests/scene/structure/structure_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

// Gives n1, n2, n3 and so on. The count is on the heap because the lambda is copied along with the
// generator, and the copies must go on counting together.
IdGenerator counter() {
  auto n = std::make_shared<int>(0);
  return [n] { return kb::concat("n", std::to_string(++*n)); };
}

TEST(ExpandAppearance, MatchesGolden) {
  Scene s(parse_document(test::fixture("expand_appearance_in.svg")));
  CommandResult r;
  const std::string out = run_undoable(s, "Expand Appearance", [&] {
    // r is passed twice but expanded once, which is why changed is 2 further down.
    r = expand_appearance(s, {nid_of(s, "p"), nid_of(s, "r"), nid_of(s, "r")}, counter());
  });
  EXPECT_EQ(out, test::fixture("expand_appearance_out.svg"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 2);
  s.undo();
  s.redo();
  // Checked after an undo and redo, so the node ids reported by the command must still name the
  // same elements once the step is replayed.
  EXPECT_EQ(r.nids, (std::vector<std::uint64_t>{nid_of(s, "n2"), nid_of(s, "n5")}));
  EXPECT_EQ(s.selection_, r.nids);
}

TEST(ExpandAppearance, ReadsDefaultsAndClamps) {
  struct Case {
    const char* prim;
    double dx, dy, dev, op;
    const char* color;
  };
  // Missing or unreadable lengths fall back to 2, the opacity to 1 and the colour to black. A
  // number may have leading space and a unit, so " 3px" reads as 3. Opacity is clamped to 0..1:
  // 1.7 becomes 1 and -0.2 becomes 0, while "50%" gives 1 and not 0.5.
  const Case cases[] = {
      {"<feDropShadow/>", 2, 2, 2, 1, "#000000"},
      {R"~(<feDropShadow dx=" 3px" dy="abc" stdDeviation="" flood-opacity="1.7" flood-color="red"/>)~", 3, 2, 2, 1,
       "red"},
      {R"~(<feDropShadow flood-opacity="-0.2"/>)~", 2, 2, 2, 0, "#000000"},
      {R"~(<feDropShadow flood-opacity="50%"/>)~", 2, 2, 2, 1, "#000000"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string(R"~(<svg><filter id="f">)~") + c.prim + R"~(</filter><rect id="r" filter="url(#f)"/></svg>)~"));
    DropShadowInfo info;
    ASSERT_TRUE(read_drop_shadow(s, node_of(s, "r"), info)) << c.prim;
    EXPECT_EQ(info.dx, c.dx);
    EXPECT_EQ(info.dy, c.dy);
    EXPECT_EQ(info.std_deviation, c.dev);
    EXPECT_EQ(info.flood_opacity, c.op);
    EXPECT_EQ(info.flood_color, c.color);
    EXPECT_EQ(info.filter_id, "f");
  }
}

TEST(ExpandAppearance, NotExpandableFiltersLeaveNoStep) {
  // In turn: a second primitive beside the shadow, a primitive that is no shadow, a filter set
  // through style instead of the attribute, a filter with no primitive, and a reference to an id
  // that does not exist. The query and the command must agree on each.
  for (const char* doc : {
           R"~(<svg><filter id="f"><feDropShadow/><feOffset/></filter><rect id="r" filter="url(#f)"/></svg>)~",
           R"~(<svg><filter id="f"><feGaussianBlur/></filter><rect id="r" filter="url(#f)"/></svg>)~",
           R"~(<svg><filter id="f"><feDropShadow/></filter><rect id="r" style="filter:url(#f)"/></svg>)~",
           R"~(<svg><filter id="f"></filter><rect id="r" filter="url(#f)"/></svg>)~",
           R"~(<svg><rect id="r" filter="url(#missing)"/></svg>)~",
       }) {
    Scene s(parse_document(doc));
    EXPECT_FALSE(can_expand_appearance(s, {nid_of(s, "r")})) << doc;
    run_unchanged(s, [&] { EXPECT_FALSE(expand_appearance(s, {nid_of(s, "r")}, counter()).ok); });
  }
  Scene s(parse_document("<svg/>"));
  EXPECT_FALSE(can_expand_appearance(s, {}));
}

TEST(ExpandAppearance, SharedFilterStaysWhileAnUnselectedElementUsesIt) {
  Scene s(parse_document(
      R"~(<svg><filter id="f"><feDropShadow stdDeviation="0"/></filter><rect id="a" filter="url(#f)"/><rect id="b" filter="url(#f)"/><rect id="c" filter="url(#f)"/></svg>)~"));
  run_undoable(s, "Expand Appearance", [&] { (void)expand_appearance(s, {nid_of(s, "a"), nid_of(s, "b")}, counter()); });
  // Element c still refers to the filter after a and b are expanded, so it has to stay. Only when
  // c is expanded too does the id disappear, and nid_of then gives 0.
  EXPECT_NE(nid_of(s, "f"), 0u);
  run_undoable(s, "Expand Appearance", [&] { (void)expand_appearance(s, {nid_of(s, "c")}, counter()); });
  EXPECT_EQ(nid_of(s, "f"), 0u);
  EXPECT_EQ(test::text_of(s).find("<defs"), std::string::npos) << "no blur, no defs";
}

TEST(ExpandAppearance, RecoloursShapesAndGroups) {
  Node g = parse_document(
               R"~(<g fill="red"><path id="a"/><path id="b" fill="none" stroke="blue"/><g><rect style="stroke:none"/></g></g>)~")
               .root.children.front();
  paint_shadow_copy(g, "navy");
  // A shape without a fill gets one, since it would otherwise paint in an inherited or default
  // colour. Paint set to none stays none, so b gains no filled area. The inner group had no paint
  // of its own and stays bare, while its rect gets a fill beside the style it already had.
  EXPECT_EQ(serialize_node(g),
            R"~(<g fill="navy"><path id="a" fill="navy"/><path id="b" fill="none" stroke="navy"/><g><rect style="stroke:none" fill="navy"/></g></g>)~");
}

}  // namespace
}  // namespace svgscene
