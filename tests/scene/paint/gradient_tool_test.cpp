/*
 * Tests the functions behind dragging out and adjusting a gradient by explicit end points. The
 * apply functions add a linearGradient with the given coordinates and point one or several
 * elements at it, while gradient_tool_edit changes an existing definition in place. Successful
 * changes are expected as one undoable step named "Gradient Tool", and refused calls must leave
 * the scene unchanged.
 */
#include "scene/paint/gradient_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::elements_of;
using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;

using test::attr;

const char* kGradientToolDoc =
    R"~(<svg><defs/><rect id="a" width="10" height="10" fill="#ff0000"/><rect id="b" x="20" width="10" height="10"/>)~"
    R"~(<circle id="c" r="3"/></svg>)~";

// The first stop takes the colour passed in and the second is white. A single target gets
// objectBoundingBox units, so the coordinates are fractions of its box.
TEST(GradientToolApply, OneObjectGetsANewBoundingBoxGradient) {
  Scene s(parse_document(kGradientToolDoc));
  PaintCommandResult r;
  run_undoable(s, "Gradient Tool",
               [&] { r = gradient_tool_apply(s, nid_of(s, "a"), PaintTarget::fill, "#ff0000", "svg_1", 0, 0.5, 1, 0.5); });
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(r.def_id, "svg_1");
  const auto grads = elements_of(s, ElementKind::linearGradient);
  ASSERT_EQ(grads.size(), 1u);
  EXPECT_EQ(grads[0]->nid, r.def_nid);
  EXPECT_EQ(serialize_node(*grads[0]),
            R"~(<linearGradient gradientUnits="objectBoundingBox" x1="0" y1="0.5" x2="1" y2="0.5" id="svg_1">)~"
            R"~(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#ffffff"/></linearGradient>)~");
  EXPECT_EQ(attr(node_of(s, "a"), "fill"), "url(#svg_1)");
}

TEST(GradientToolApply, NumbersColourAndRepeats) {
  Scene s(parse_document(kGradientToolDoc));
  const auto a = nid_of(s, "a");
  (void)gradient_tool_apply(s, a, PaintTarget::stroke, "", "g1", 1.0 / 3, 12.5, 0.000004, -0.015625);
  const Node& g = *elements_of(s, ElementKind::linearGradient)[0];
  // Coordinates are rounded to five decimals, with halves going towards positive infinity:
  // -0.015625 becomes -0.01562 here, while the edit test below turns 0.015625 into 0.01563. A
  // value that rounds to nothing is written "0".
  EXPECT_EQ(attr(g, "x1"), "0.33333");
  EXPECT_EQ(attr(g, "y1"), "12.5");
  EXPECT_EQ(attr(g, "x2"), "0");
  EXPECT_EQ(attr(g, "y2"), "-0.01562");
  // An empty colour argument falls back to this grey for the first stop.
  EXPECT_EQ(attr(g.children[0], "stop-color"), "#808080");
  EXPECT_EQ(attr(node_of(s, "a"), "stroke"), "url(#g1)");
  // The same drag again: a second definition, never a reused one.
  const PaintCommandResult again = gradient_tool_apply(s, a, PaintTarget::stroke, "", "g2", 1.0 / 3, 12.5, 0, 0);
  EXPECT_FALSE(again.reused);
  EXPECT_EQ(elements_of(s, ElementKind::linearGradient).size(), 2u);
}

TEST(GradientToolApply, BadElement) {
  Scene s(parse_document(kGradientToolDoc));
  PaintCommandResult r;
  run_unchanged(s, [&] { r = gradient_tool_apply(s, 4242, PaintTarget::fill, "#000", "g", 0, 0, 1, 1); });
  EXPECT_EQ(r.error, "bad element");
  EXPECT_FALSE(r.ok);
}

// The unknown id 777 is skipped and does not make the call fail. The coordinates are document
// units from the caller, written as they are and without a transform.
TEST(GradientToolApplyMulti, OneUserSpaceDefinitionForAll) {
  Scene s(parse_document(kGradientToolDoc));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a"), 777, nid_of(s, "b"), nid_of(s, "c")};
  PaintCommandResult r;
  run_undoable(s, "Gradient Tool", [&] {
    r = gradient_tool_apply_multi(s, ids, PaintTarget::fill, "#123456", "svg_4", 0, 5, 30, 5);
  });
  ASSERT_TRUE(r.ok);
  const auto grads = elements_of(s, ElementKind::linearGradient);
  ASSERT_EQ(grads.size(), 1u);
  EXPECT_EQ(attr(*grads[0], "gradientUnits"), "userSpaceOnUse");
  EXPECT_EQ(attr(*grads[0], "x2"), "30");
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(attr(node_of(s, id), "fill"), "url(#svg_4)") << id;
}

// The minimum is counted after unknown ids have been dropped, so the last list, with one real
// element and one unknown id, is refused as well.
TEST(GradientToolApplyMulti, NeedsTwoElements) {
  Scene s(parse_document(kGradientToolDoc));
  for (const std::vector<std::uint64_t>& ids :
       {std::vector<std::uint64_t>{}, {nid_of(s, "a")}, {nid_of(s, "a"), 999}}) {
    PaintCommandResult r;
    run_unchanged(s, [&] { r = gradient_tool_apply_multi(s, ids, PaintTarget::fill, "", "g", 0, 0, 1, 1); });
    EXPECT_EQ(r.error, "multi gradient needs >= 2 elements");
  }
}

// The linear gradient quotes x1 with single quotes and the rest with double quotes, so the edit
// test can see which quote is kept. It has no transform, unlike the radial one, and the pattern
// serves as an element that is not a gradient.
const char* kDefs =
    R"~(<svg><defs><radialGradient id="r" cx="0.5" cy="0.5" r="0.5" gradientTransform="rotate(3)"/>)~"
    R"~(<linearGradient id="l" x1='0' gradientUnits="objectBoundingBox"/><pattern id="p"/></defs></svg>)~";

// Fields left unset in GradientEdit leave their attributes alone: changing r keeps the centre and
// the rotation exactly as written.
TEST(GradientToolEdit, ChangesOnlyThePresentValues) {
  Scene s(parse_document(kDefs));
  GradientEdit e;
  e.r = 0.25;
  const std::string after = run_undoable(s, "Gradient Tool", [&] { EXPECT_TRUE(gradient_tool_edit(s, nid_of(s, "r"), e)); });
  EXPECT_NE(after.find(R"~(<radialGradient id="r" cx="0.5" cy="0.5" r="0.25" gradientTransform="rotate(3)"/>)~"),
            std::string::npos)
      << after;

  GradientEdit axis;
  axis.x1 = 1.0 / 3;
  axis.y1 = 0;
  axis.x2 = 100;
  axis.y2 = 0.015625;
  axis.units = "userSpaceOnUse";
  // This element has no gradientTransform, so clearing it has no effect next to the other changes.
  axis.clear_transform = true;
  const std::string edited = run_undoable(s, "Gradient Tool", [&] { EXPECT_TRUE(gradient_tool_edit(s, nid_of(s, "l"), axis)); });
  // A changed attribute keeps its quote; new ones take the quote of the
  // element's first quoted attribute.
  EXPECT_NE(edited.find(R"~(<linearGradient id="l" x1='0.33333' gradientUnits="userSpaceOnUse" y1="0" x2="100" y2="0.01563"/>)~"),
            std::string::npos)
      << edited;
}

TEST(GradientToolEdit, UnitsAloneStillCommits) {
  Scene s(parse_document(kDefs));
  GradientEdit e;
  e.units = "objectBoundingBox";  // already the value: nothing to record, still true
  EXPECT_TRUE(gradient_tool_edit(s, nid_of(s, "l"), e));
  // The transaction is closed even though the edit recorded nothing.
  EXPECT_FALSE(s.inTransaction());
  e.units = "userSpaceOnUse";
  run_undoable(s, "Gradient Tool", [&] { EXPECT_TRUE(gradient_tool_edit(s, nid_of(s, "l"), e)); });
}

// The result is false when there is nothing to do: an empty edit, or clearing a transform that is
// not there. It is also false when the nid names a pattern or no element at all. Callers therefore
// cannot tell these cases apart from the result.
TEST(GradientToolEdit, RefusesNothingAndNonGradients) {
  Scene s(parse_document(kDefs));
  GradientEdit clear_only;
  clear_only.clear_transform = true;
  run_unchanged(s, [&] { EXPECT_FALSE(gradient_tool_edit(s, nid_of(s, "l"), clear_only)); });
  run_unchanged(s, [&] { EXPECT_FALSE(gradient_tool_edit(s, nid_of(s, "l"), GradientEdit{})); });
  GradientEdit r;
  r.r = 1;
  run_unchanged(s, [&] { EXPECT_FALSE(gradient_tool_edit(s, nid_of(s, "p"), r)); });
  run_unchanged(s, [&] { EXPECT_FALSE(gradient_tool_edit(s, 31337, r)); });
  // The transform exists on the radial one: clearing it alone is an edit.
  run_undoable(s, "Gradient Tool", [&] { EXPECT_TRUE(gradient_tool_edit(s, nid_of(s, "r"), clear_only)); });
  EXPECT_EQ(attr(node_of(s, "r"), "gradientTransform"), "<absent>");
}

}  // namespace
}  // namespace svgscene
