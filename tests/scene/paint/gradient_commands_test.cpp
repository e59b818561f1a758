/*
 * Exercises painting with gradients on scenes parsed from inline SVG text. A call builds or reuses
 * a linearGradient definition, points the targets' fill or stroke at it, and reports the
 * definition's id and nid or an error text. The tests then read the result back through
 * attributes, the serialized text, the selection and the undo history. GradientPreview does the
 * same painting inside a transaction that stays open between calls, so its tests also follow who
 * holds the scene's transaction: showing opens it, and commit, clear, a failed show or destruction
 * ends it.
 */
#include "scene/paint/gradient_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::elements_of;
using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

using test::attr;

// Both stops are opaque and sit at the ends of the range. The other fields keep their defaults, so
// units and transform are left for the command to decide from the targets.
GradientSpec two_stop_linear(double angle = 0) {
  GradientSpec s;
  s.angle = angle;
  s.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 1}};
  return s;
}

// The rectangles span x 0 to 10 and 20 to 30, both y 0 to 10, so their joint bounds are 30 by 10
// at the origin. Several tests compare this literal directly with the serialized scene after a
// rollback, so it must stay in a form that the writer reproduces character for character.
const char* kTwoRects =
    R"~(<svg xmlns="http://www.w3.org/2000/svg"><rect id="a" x="0" y="0" width="10" height="10"/>)~"
    R"~(<rect id="b" x="20" y="0" width="10" height="10"/><text id="t" x="0" y="50">hi</text></svg>)~";

TEST(SetGradient, TwoRectanglesShareOneUserSpaceGradient) {
  Scene s(parse_document(kTwoRects));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a"), nid_of(s, "b")};
  PaintCommandResult r;
  run_undoable(s, "Fill Color", [&] { r = set_gradient(s, ids, PaintTarget::fill, two_stop_linear(), "svg_1"); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(r.def_id, "svg_1");
  const auto grads = elements_of(s, ElementKind::linearGradient);
  ASSERT_EQ(grads.size(), 1u);
  const Node& g = *grads[0];
  EXPECT_EQ(g.nid, r.def_nid);
  EXPECT_EQ(attr(g, "gradientUnits"), "userSpaceOnUse");
  // The end points stay in unit-square terms and the matrix stretches that square over the joint
  // bounds. The point (0, 0.5) lands on (0, 5) and (1, 0.5) on (30, 5), so one colour run crosses
  // both rectangles instead of restarting in the second.
  EXPECT_EQ(attr(g, "gradientTransform"), "matrix(30 0 0 10 0 0)");
  EXPECT_EQ(attr(g, "x1"), "0");
  EXPECT_EQ(attr(g, "y1"), "0.5");
  EXPECT_EQ(attr(g, "x2"), "1");
  EXPECT_EQ(attr(g, "y2"), "0.5");
  EXPECT_EQ(attr(node_of(s, "a"), "fill"), "url(#svg_1)");
  EXPECT_EQ(attr(node_of(s, "b"), "fill"), "url(#svg_1)");
  // Painting also selects the painted elements; nothing was selected by this test beforehand.
  EXPECT_EQ(s.selection_, ids);
  // The defs came first in the root; the written gradient reads back.
  const GradientInfo info = get_gradient(s.root(), nid_of(s, "b"), PaintTarget::fill);
  ASSERT_TRUE(info.found);
  ASSERT_EQ(info.stops.size(), 2u);
  EXPECT_EQ(info.stops[1].color, "#0000ff");
}

// Decides when a shared user-space gradient is written. It takes at least two measurable shapes,
// counted inside groups too; with fewer, the units are objectBoundingBox and no transform is
// written. Text and an empty path add no shape. In the nested case the scaled rectangle covers 0
// to 20 both ways and the circle spans x 45 to 55, y 0 to 10, so the union is 55 by 20. A group
// selected alone is measured in its own coordinates, so its translate(100,7) does not appear in
// the matrix.
TEST(SetGradient, JointBoundsCases) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<const char*> ids;
    const char* units;
    // The value "<absent>" is what attr returns for an attribute that is not there. The matrix
    // numbers are width, 0, 0, height, left, top, rounded to four decimals: with left 0.33333 and
    // right 3 the width is 2.66667, written 2.6667. A height of zero is replaced by 1, which keeps
    // the matrix invertible for horizontal lines.
    const char* transform;
  } cases[] = {
      {"one rectangle", R"~(<rect id="a" x="5" y="5" width="10" height="10"/>)~", {"a"}, "objectBoundingBox",
       "<absent>"},
      {"group measured inside", R"~(<g id="g" transform="translate(100,7)"><rect x="0" y="0" width="10" height="10"/>)~"
       R"~(<rect x="20" y="0" width="10" height="10"/></g>)~", {"g"}, "userSpaceOnUse", "matrix(30 0 0 10 0 0)"},
      {"nested transform counts", R"~(<g id="g"><g transform="scale(2)"><rect width="10" height="10"/></g>)~"
       R"~(<circle cx="50" cy="5" r="5"/></g>)~", {"g"}, "userSpaceOnUse", "matrix(55 0 0 20 0 0)"},
      {"rectangle and text: one shape", R"~(<rect id="a" width="10" height="10"/><text id="t">x</text>)~",
       {"a", "t"}, "objectBoundingBox", "<absent>"},
      {"horizontal lines: zero height", R"~(<line id="a" x1="0" y1="5" x2="10" y2="5"/>)~"
       R"~(<line id="b" x1="20" y1="5" x2="30" y2="5"/>)~", {"a", "b"}, "userSpaceOnUse", "matrix(30 0 0 1 0 5)"},
      {"document coordinates", R"~(<rect id="a" width="10" height="10"/><g transform="translate(50,0)">)~"
       R"~(<rect id="b" width="10" height="10"/></g>)~", {"a", "b"}, "userSpaceOnUse", "matrix(60 0 0 10 0 0)"},
      {"empty geometry", R"~(<rect id="a" width="10" height="10"/><path id="b" d=""/>)~", {"a", "b"},
       "objectBoundingBox", "<absent>"},
      {"fractional bounds", R"~(<rect id="a" x="0.33333" width="1" height="1"/><rect id="b" x="2" width="1" height="1"/>)~",
       {"a", "b"}, "userSpaceOnUse", "matrix(2.6667 0 0 1 0.3333 0)"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string("<svg>") + c.body + "</svg>"));
    std::vector<std::uint64_t> ids;
    for (const char* id : c.ids) ids.push_back(nid_of(s, id));
    const PaintCommandResult r = set_gradient(s, ids, PaintTarget::fill, two_stop_linear(), "svg_9");
    ASSERT_TRUE(r.ok) << c.name;
    const auto grads = elements_of(s, ElementKind::linearGradient);
    ASSERT_EQ(grads.size(), 1u) << c.name;
    EXPECT_EQ(attr(*grads[0], "gradientUnits"), c.units) << c.name;
    EXPECT_EQ(attr(*grads[0], "gradientTransform"), c.transform) << c.name;
  }
}

// Painting one rectangle at a time gives objectBoundingBox units, so the definition holds nothing
// that depends on the first target's position and fits the second as well. The proposed id "svg_2"
// is then dropped and the result carries the id and nid of the existing definition. Fill and
// stroke can share it.
TEST(SetGradient, ReusesAnEqualDefinitionByItsTexts) {
  Scene s(parse_document(kTwoRects));
  const auto a = nid_of(s, "a");
  const auto b = nid_of(s, "b");
  const PaintCommandResult first = set_gradient(s, {a}, PaintTarget::fill, two_stop_linear(), "svg_1");
  PaintCommandResult second;
  run_undoable(s, "Stroke Color",
               [&] { second = set_gradient(s, {b}, PaintTarget::stroke, two_stop_linear(), "svg_2"); });
  EXPECT_TRUE(second.reused);
  EXPECT_EQ(second.def_id, "svg_1");
  EXPECT_EQ(second.def_nid, first.def_nid);
  EXPECT_EQ(elements_of(s, ElementKind::linearGradient).size(), 1u);
  EXPECT_EQ(attr(node_of(s, "b"), "stroke"), "url(#svg_1)");
}

// Reuse depends on attribute texts, not on numeric equality or on how the gradient would render.
// Attribute order, white space between stops and a spelled-out default opacity do not matter.
TEST(SetGradient, DefinitionsWrittenByOthersAreComparedAsTexts) {
  struct Case {
    const char* def;
    bool reused;
  } cases[] = {
      // Same attributes in another order, stops with defaults spelled out.
      {R"~(<linearGradient y2="0.5" id="old" x2="1" gradientUnits="objectBoundingBox" x1="0" y1="0.5">)~"
       R"~(<stop offset="0" stop-color="#ff0000" stop-opacity="1"/>)~"
       "\n  <stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>",
       true},
      // "0.50" is not "0.5".
      {R"~(<linearGradient id="old" gradientUnits="objectBoundingBox" x1="0" y1="0.50" x2="1" y2="0.5">)~"
       R"~(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient>)~",
       false},
      // Equal but without an id: cannot be referenced.
      {R"~(<linearGradient gradientUnits="objectBoundingBox" x1="0" y1="0.5" x2="1" y2="0.5">)~"
       R"~(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient>)~",
       false},
      // Stops inherited through href are not this definition's stops.
      {R"~(<linearGradient id="base"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/>)~"
       R"~(</linearGradient><linearGradient id="old" gradientUnits="objectBoundingBox" x1="0" y1="0.5" x2="1" )~"
       R"~(y2="0.5" href="#base"/>)~",
       false},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string("<svg><defs>") + c.def + R"~(</defs><rect id="a" width="1" height="1"/></svg>)~"));
    // The href case starts with two definitions, so the expected count is relative: a reuse keeps
    // it, and a miss adds one, here from 2 to 3.
    const std::size_t before = elements_of(s, ElementKind::linearGradient).size();
    const PaintCommandResult r = set_gradient(s, {nid_of(s, "a")}, PaintTarget::fill, two_stop_linear(), "svg_1");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reused, c.reused) << c.def;
    EXPECT_EQ(r.def_id, c.reused ? "old" : "svg_1") << c.def;
    EXPECT_EQ(elements_of(s, ElementKind::linearGradient).size(), before + (c.reused ? 0 : 1)) << c.def;
  }
}

// An unknown nid and a text node are both dropped from the targets. What remains is an empty list,
// which gets the same error as passing no ids and must leave the scene as it was.
TEST(SetGradient, NothingToPaint) {
  Scene s(parse_document(R"~(<svg><rect id="a"/>text</svg>)~"));
  // The first child of the root is the svg element, and its second child is the text that follows
  // the rectangle.
  const std::uint64_t text_nid = s.root().children[0].children[1].nid;
  PaintCommandResult r;
  run_unchanged(s, [&] { r = set_gradient(s, {9999, text_nid}, PaintTarget::fill, two_stop_linear(), "svg_1"); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "empty selection");
  run_unchanged(s, [&] { r = set_gradient(s, {}, PaintTarget::fill, two_stop_linear(), "svg_1"); });
  EXPECT_EQ(r.error, "empty selection");
}

// In SVG a style declaration outranks the presentation attribute of the same name. If fill:red
// stayed, the new fill attribute would have no visible effect. The other declarations survive, but
// the style text is written anew, which is why the spacing and the final semicolon change.
TEST(SetGradient, StyleDeclarationIsRemoved) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="1" height="1" style="fill:red;opacity:0.5"/></svg>)~"));
  run_undoable(s, "Fill Color",
               [&] { (void)set_gradient(s, {nid_of(s, "a")}, PaintTarget::fill, two_stop_linear(), "svg_1"); });
  EXPECT_EQ(attr(node_of(s, "a"), "style"), "opacity: 0.5;");
  EXPECT_EQ(attr(node_of(s, "a"), "fill"), "url(#svg_1)");
}

// This entry point works inside a transaction that the caller opens and ends, and it writes the
// definition without painting an element.
TEST(InsertGradientDef, InsertsReusesAndFails) {
  Scene s(parse_document(R"~(<svg><rect id="a"/></svg>)~"));
  {
    Transaction tx(s, "t");
    const PaintCommandResult r = insert_gradient_def(s.root(), tx, two_stop_linear(), "svg_1");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.reused);
    EXPECT_NE(r.def_nid, 0u);
    // The lookup sees the definition inserted a moment ago, although the transaction has not been
    // committed yet.
    const PaintCommandResult again = insert_gradient_def(s.root(), tx, two_stop_linear(), "svg_2");
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.def_id, "svg_1");
    EXPECT_EQ(attr(node_of(s, "a"), "fill"), "<absent>");
    tx.commit();
  }
  // A document that holds just a comment has no svg element to put a defs into, so the insertion
  // fails.
  Scene empty(parse_document("<!-- nothing -->"));
  Transaction tx(empty, "t");
  const PaintCommandResult r = insert_gradient_def(empty.root(), tx, two_stop_linear(), "svg_1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "insertDef failed");
  // The failed call leaves the transaction open; ending it remains the caller's task.
  tx.rollback();
}

// ---------------------------------------------------------------------------
// Previews

TEST(GradientPreview, EachPreviewReplacesTheLastAndLeavesNoStep) {
  Scene s(parse_document(kTwoRects));
  const std::string original = text_of(s);
  const std::vector<std::uint64_t> ids = {nid_of(s, "a"), nid_of(s, "b")};
  // Selecting an element that is not a preview target makes the later check meaningful: the
  // selection must come back as "t", not stay on the previewed rectangles.
  s.selection_ = {nid_of(s, "t")};
  GradientPreview preview(s);
  for (double angle : {0.0, 45.0, 90.0}) {
    const PaintCommandResult r = preview.show(ids, PaintTarget::fill, two_stop_linear(angle), "svg_1");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(preview.isOpen());
    EXPECT_TRUE(s.inTransaction());
  }
  // Three previews with the same id leave one definition, because the earlier one is rolled back
  // before the next is built.
  EXPECT_EQ(elements_of(s, ElementKind::linearGradient).size(), 1u);
  EXPECT_EQ(attr(*elements_of(s, ElementKind::linearGradient)[0], "y1"), "1");  // the 90 degree one
  EXPECT_EQ(s.history().size(), 0u);
  preview.clear();
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(text_of(s), original);
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "t")});
  // After clear there is no preview left to turn into a step, so commit reports false.
  EXPECT_FALSE(preview.commit(PaintTarget::fill));
}

TEST(GradientPreview, CommitMakesTheLastPreviewTheStep) {
  Scene s(parse_document(kTwoRects));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a")};
  GradientPreview preview(s);
  // The step label follows the paint target: "Stroke Color" here, "Fill Color" for fills. Two
  // previews go in, yet a single step comes out, since the first was undone when the second was
  // shown.
  run_undoable(s, "Stroke Color", [&] {
    (void)preview.show(ids, PaintTarget::stroke, two_stop_linear(0), "svg_1");
    (void)preview.show(ids, PaintTarget::stroke, two_stop_linear(90), "svg_1");
    EXPECT_TRUE(preview.commit(PaintTarget::stroke));
  });
  EXPECT_FALSE(preview.isOpen());
  EXPECT_EQ(attr(node_of(s, "a"), "stroke"), "url(#svg_1)");
  EXPECT_EQ(s.history().size(), 1u);
}

// The open preview is rolled back even though its replacement fails, so a bad target list ends
// with the original text and not with the earlier gradient.
TEST(GradientPreview, FailedPreviewLeavesNothingOpen) {
  Scene s(parse_document(kTwoRects));
  GradientPreview preview(s);
  ASSERT_TRUE(preview.show({nid_of(s, "a")}, PaintTarget::fill, two_stop_linear(), "svg_1").ok);
  const PaintCommandResult r = preview.show({12345}, PaintTarget::fill, two_stop_linear(), "svg_1");
  EXPECT_EQ(r.error, "empty selection");
  EXPECT_FALSE(preview.isOpen());
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(text_of(s), kTwoRects);
}

TEST(GradientPreview, SettingWhilePreviewingClosesThePreviewFirst) {
  Scene s(parse_document(kTwoRects));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a"), nid_of(s, "b")};
  GradientPreview preview(s);
  ASSERT_TRUE(preview.show(ids, PaintTarget::fill, two_stop_linear(45), "svg_1").ok);

  // Straight to the command while the preview is open: refused, preview kept.
  const std::string previewing = text_of(s);
  // A plain command cannot start while the preview holds the scene's transaction. It returns an
  // error and touches neither the previewed state nor the history.
  PaintCommandResult r = set_gradient(s, ids, PaintTarget::fill, two_stop_linear(0), "svg_1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "transaction open");
  EXPECT_EQ(text_of(s), previewing);
  EXPECT_EQ(s.history().size(), 0u);

  // Through the preview holder: the preview is rolled back, then one step.
  preview.clear();
  const std::string original = text_of(s);
  ASSERT_TRUE(preview.show(ids, PaintTarget::fill, two_stop_linear(45), "svg_1").ok);
  // The holder ends its own transaction first, so the command can open a new one. The resulting
  // step therefore starts from the original document, and one undo brings back that text with no
  // remains of the 45 degree preview.
  r = preview.set_gradient(ids, PaintTarget::fill, two_stop_linear(0), "svg_1");
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(preview.isOpen());
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(elements_of(s, ElementKind::linearGradient).size(), 1u);
  // This is the value for angle 0; the rolled-back 45 degree preview would have left 0.8536.
  EXPECT_EQ(attr(*elements_of(s, ElementKind::linearGradient)[0], "y1"), "0.5");
  s.undo();
  EXPECT_EQ(text_of(s), original);
  EXPECT_FALSE(s.canUndo());
}

// A preview may roll back only a transaction that it opened itself. With another one pending it
// refuses, and the other owner's edit stays open until that owner ends it.
TEST(GradientPreview, RefusedWhileAnotherTransactionIsOpen) {
  Scene s(parse_document(kTwoRects));
  Transaction other(s, "Other");
  other.setAttr(nid_of(s, "a"), "opacity", "0.5");
  GradientPreview preview(s);
  const PaintCommandResult r = preview.show({nid_of(s, "a")}, PaintTarget::fill, two_stop_linear(), "svg_1");
  EXPECT_EQ(r.error, "transaction open");
  EXPECT_FALSE(preview.isOpen());
  EXPECT_TRUE(s.inTransaction());
  other.rollback();
  EXPECT_EQ(text_of(s), kTwoRects);
}

// Leaving the scope with a preview still showing counts as abandoning it: the destructor restores
// the text and frees the scene for other transactions.
TEST(GradientPreview, DestroyingRollsBack) {
  Scene s(parse_document(kTwoRects));
  {
    GradientPreview preview(s);
    ASSERT_TRUE(preview.show({nid_of(s, "a")}, PaintTarget::fill, two_stop_linear(), "svg_1").ok);
  }
  EXPECT_FALSE(s.inTransaction());
  EXPECT_EQ(text_of(s), kTwoRects);
}

}  // namespace
}  // namespace svgscene
