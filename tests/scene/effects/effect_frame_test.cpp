/*
 * Tests the shared frame that runs a path effect as an undoable command. Target collection turns a
 * selection into eligible shapes, `apply_path_effect` replaces each shape with its result, and
 * `add_effect_paths` leaves the shape and puts a new path above it. Small stand-alone effects are
 * passed in, so what is checked is the frame's own work: attributes, order, selection, skip counts
 * and rollback.
 */
#include "scene/effects/effect_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/effects/effects_test_util.h"

namespace svgscene {
namespace {

using test::d_of;
using test::id_gen;
using test::ids_of;
using test::nid_of;
using test::node_of;
using test::text_of;

// Moves every point 1 unit right; counts its calls.
struct ShiftEffect {
  // A pointer lets the const call operator count, and copies of the effect share the caller's
  // tally. The int must outlive the effect.
  int* calls;
  PathData operator()(const PathData& in, const Node&) const {
    ++*calls;
    PathData out = in;
    // Only the fifth entry, the x translation, differs from the identity matrix.
    transform_path(out, Mat3{1, 0, 0, 1, 1, 0});
    return out;
  }
};

TEST(EffectFrame, TargetsInDocumentOrderThroughGroupsOnce) {
  Scene s(parse_document(
      R"svg(<svg><g id="g"><rect id="r" width="1" height="1"/><text id="t">x</text><a id="a"><circle id="c" r="1"/></a></g>)svg"
      R"svg(<path id="p" d="M0 0 L1 1"/><image id="i"/><use id="u"/></svg>)svg"));
  const auto targets = collect_effect_targets(s, {nid_of(s, "p"), 999999, nid_of(s, "g"), nid_of(s, "r"),
                                                  nid_of(s, "i"), nid_of(s, "p")});
  // The selection names p first and twice, and r both directly and through g, yet each comes out
  // once and in document order. The unknown nid 999999, the text and the image are dropped without
  // an error.
  EXPECT_EQ(targets, ids_of(s, {"r", "c", "p"}));
  EXPECT_TRUE(collect_effect_targets(s, ids_of(s, {"t", "i", "u"})).empty());
  EXPECT_TRUE(is_geometry_attr("points"));
  EXPECT_TRUE(is_geometry_attr("data-norv-nid"));
  EXPECT_FALSE(is_geometry_attr("transform"));
}

TEST(EffectFrame, ReplaceTurnsShapeIntoPathInPlaceAndUndoRestoresBytes) {
  Scene s(parse_document(
      R"svg(<svg><g id="g"><title>t</title><rect id="r" x="10" y='20' width="30" height="40" fill='red' )svg"
      R"svg(transform="rotate(5)" data-norv-nid="7"/><text id="t">x</text></g></svg>)svg"));
  const std::string before = text_of(s);
  int calls = 0;
  const EffectResult r = apply_path_effect(s, ids_of(s, {"g"}), "Shift", NodeEffectFn(ShiftEffect{&calls}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 1);
  // The title and the text inside the group are not targets at all, so they do not count as
  // skipped.
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(r.nids.size(), 1u);
  const Node& g = node_of(s, "g");
  // The title is child 0, so index 1 proves the path took the rect's own place.
  const Node& p = g.children[1];
  EXPECT_EQ(p.nid, r.nids[0]);
  EXPECT_EQ(p.name, "path");
  EXPECT_EQ(p.tag, ElementKind::path);
  // The copied nid marker goes together with the rect's size attributes, as `is_geometry_attr`
  // counts it as geometry.
  for (const char* gone : {"x", "y", "width", "height", "data-norv-nid"}) EXPECT_FALSE(find_attr(p, gone)) << gone;
  EXPECT_EQ(get_attr(p, "id"), "r");
  EXPECT_EQ(get_attr(p, "transform"), "rotate(5)");
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Shift");
  // Untouched attributes keep their source text; the new d comes last.
  EXPECT_NE(text_of(s).find(R"svg(<path id="r" fill='red' transform="rotate(5)" d="M 11 20 L 41 20 L 41 60 L 11 60 Z"/>)svg"),
            std::string::npos)
      << text_of(s);
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(EffectFrame, SkippedTargetsAndEmptyResults) {
  Scene s(parse_document(R"svg(<svg><path id="e" d=""/><path id="p" d="M0 0 L5 5"/><rect id="z" width="0" height="3"/></svg>)svg"));
  const std::string before = text_of(s);
  int calls = 0;
  // Only empty geometry: nothing changes, no undo step.
  EffectResult r = apply_path_effect(s, ids_of(s, {"e"}), "Shift", NodeEffectFn(ShiftEffect{&calls}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.changed, 0);
  EXPECT_TRUE(r.nids.empty());
  EXPECT_FALSE(s.canUndo());
  // Empty geometry is dropped before the effect is called.
  EXPECT_EQ(calls, 0);
  // Skipped targets stay in the new selection beside the changed one.
  r = apply_path_effect(s, ids_of(s, {"z", "p", "e"}), "Shift", NodeEffectFn(ShiftEffect{&calls}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.skipped, 2);
  // The order is that of the document, not the z, p, e of the call. The rect with zero width
  // counts as empty geometry, like the path without data.
  EXPECT_EQ(r.nids, ids_of(s, {"e", "p", "z"}));
  // An effect with no output rolls back.
  s.undo();
  // The undo above restored p, so the effect does receive geometry here and the skip comes from
  // its empty output.
  r = apply_path_effect(s, ids_of(s, {"p"}), "None", PlainEffectFn([](const PathData&) { return PathData{}; }));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(text_of(s), before);
  // The earlier step was undone and the failed one rolled back, so nothing is left to name.
  EXPECT_EQ(s.undoLabel(), "");
  // Nothing eligible: failed before any transaction.
  r = apply_path_effect(s, {}, "Shift", NodeEffectFn(ShiftEffect{&calls}));
  EXPECT_FALSE(r.ok);
  // With no targets the count stays 0, unlike the failures above, where a target was found but
  // gave nothing.
  EXPECT_EQ(r.skipped, 0);
}

TEST(EffectFrame, AddAboveMapsThroughTransformAndSkipsEmptyGeometry) {
  Scene s(parse_document(
      R"svg(<svg><g id="g"><path id="p" d="M10 0 L20 0" transform="rotate(30)"/><path id="e" d=""/></g></svg>)svg"));
  const std::string before = text_of(s);
  const EffectResult r = add_effect_paths(
      s, ids_of(s, {"e", "p"}), "Add", [](const PathData& pd, const Node&) { return pd; },
      [](const Node& el) { return std::vector<AttrPair>{{"stroke", get_attr(el, "id")}}; }, id_gen(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.skipped, 1);
  ASSERT_EQ(r.nids.size(), 1u);
  const Node& g = node_of(s, "g");
  // The two sources stay, and the new path sits between them, directly after p and so painted
  // above it.
  ASSERT_EQ(g.children.size(), 3u);
  EXPECT_EQ(g.children[0].nid, nid_of(s, "p"));
  const Node& added = g.children[1];
  EXPECT_EQ(added.nid, r.nids[0]);
  // The source's rotation is worked into the coordinates instead, so a copied transform would
  // apply it twice.
  EXPECT_FALSE(find_attr(added, "transform"));
  std::vector<std::string> names;
  for (const Attr& a : added.attrs) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"d", "id", "stroke", "style"}));
  // The attribute callback receives the source element, here the one with id p.
  EXPECT_EQ(get_attr(added, "stroke"), "p");
  EXPECT_EQ(get_attr(added, "style"), "pointer-events:inherit");
  EXPECT_FALSE(get_attr(added, "id").empty());
  const PathData d = d_of(s, r.nids[0]);
  ASSERT_EQ(d.segs.size(), 2u);
  // Rotating (10, 0) by 30 degrees gives about (8.66, 5). The point is read back from the written
  // d text, so the tolerance leaves room for rounded digits.
  EXPECT_NEAR(d.segs[0].p1.x, 10 * std::cos(kPi / 6), 1e-4);
  EXPECT_NEAR(d.segs[0].p1.y, 10 * std::sin(kPi / 6), 1e-4);
  EXPECT_EQ(s.selection_, r.nids);
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

}  // namespace
}  // namespace svgscene
