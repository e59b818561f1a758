/*
 * Checks arrowheads and other markers placed on stroked shapes. set_marker builds a marker element
 * in defs under an id made from shape, position and owner, and points the owner's marker attribute
 * at it; given no spec, it removes the attribute. set_marker_scale resizes markers that are
 * already referenced and notes the percentage on the owner. Generated markup is compared as text,
 * so number format and attribute order count.
 */
#include "scene/paint/stroke_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"
#include "tests/support/process_env.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

using test::attr;

// Counts elements carrying an id, which a lookup for a single node cannot do; the replacement
// tests need it to tell a replaced marker from a duplicated one.
std::size_t count_id(const Scene& s, std::string_view id) {
  std::size_t n = 0;
  walk_preorder(s.root(), [&](const Node& m, std::size_t) {
    if (m.is_element() && get_attr(m, "id") == id) ++n;
    return true;
  });
  return n;
}

TEST(StrokeMarkers, NumberFormat) {
  // Numbers keep at most three decimals, lose trailing zeros, and a value that rounds to zero is
  // written without a minus sign.
  const std::pair<double, const char*> cases[] = {{4, "4"}, {2.8, "2.8"}, {0.28, "0.28"}, {1.23456, "1.235"},
                                                  {-0.0001, "0"}, {100, "100"}};
  for (const auto& [x, want] : cases) EXPECT_EQ(format_marker_number(x), want) << x;
}

TEST(StrokeMarkers, NumberFormatIgnoresADecimalCommaLocale) {
  tavelle::test::DecimalCommaLocale comma;
  // The test means something only while such a locale is in force. Writing 2.8 as "2,8" would
  // spoil the marker's size attributes.
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  EXPECT_EQ(format_marker_number(2.8), "2.8");
  EXPECT_EQ(format_marker_number(-1.5), "-1.5");
}

TEST(StrokeMarkers, EndArrowAtDefaultSize) {
  Scene s(parse_document(R"~(<svg><defs></defs><path id="p" d="M0 0L10 0" stroke="red"/></svg>)~"));
  MarkerResult r;
  const std::string out = run_undoable(s, "End Marker", [&] {
    // A scale of -1 asks for the default size, so no scale attribute is written. An empty colour
    // takes the path's stroke, here red. The height follows the 10 by 7 viewBox: 4 * 7 / 10 = 2.8.
    // refX 10 puts the arrow's tip on the end of the path.
    r = set_marker(s, {nid_of(s, "p")}, MarkerPosition::end, MarkerSpec{MarkerShape::arrow, "", -1});
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.markers_set, 1);
  ASSERT_EQ(r.nids.size(), 1u);
  EXPECT_EQ(attr(s, "p", "marker-end"), "url(#norv_marker_arrow_end_p)");
  EXPECT_EQ(attr(s, "p", "data-norv-marker-scale"), "<absent>");
  EXPECT_NE(out.find(R"~(<marker id="norv_marker_arrow_end_p" markerUnits="strokeWidth" orient="auto" )~"
                     R"~(viewBox="0 0 10 7" markerWidth="4" markerHeight="2.8" refY="3.5" refX="10">)~"
                     R"~(<path d="M0,0 L10,3.5 L0,7 Z" fill="red"/></marker>)~"),
            std::string::npos)
      << out;
}

TEST(StrokeMarkers, ScaleLimitsAndNewDefsAndNodeIdNames) {
  Scene s(parse_document(R"~(<svg><rect id="r"/><line x2="5"/></svg>)~"));
  std::uint64_t line = 0;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (n.is_element() && n.tag == ElementKind::line) line = n.nid;
    return true;
  });
  MarkerResult r;
  const std::string out = run_undoable(s, "Start Marker", [&] {
    r = set_marker(s, {nid_of(s, "r"), line}, MarkerPosition::start, MarkerSpec{MarkerShape::arrow, "", 5});
  });
  // The line has no id attribute, so its node id after an "n" takes its place. The rect is passed
  // over without failing the call, and defs is created because the document had none.
  const std::string id = "norv_marker_arrow_start_n" + std::to_string(line);
  EXPECT_NE(out.find("<svg><defs><marker id=\"" + id + "\""), std::string::npos) << out;
  // Scale 5 is raised to the lower limit 10, and 4 * 10 / 100 = 0.4. At the start the arrow is
  // mirrored, with its tip at x = 0, hence refX 0. Without a stroke the colour is black.
  EXPECT_NE(out.find(R"~(markerWidth="0.4")~"), std::string::npos);
  EXPECT_NE(out.find(R"~(refX="0"><path d="M10,0 L0,3.5 L10,7 Z" fill="#000000"/>)~"), std::string::npos) << out;
  EXPECT_NE(out.find(R"~(data-norv-marker-scale="10")~"), std::string::npos);
  run_undoable(s, "Start Marker", [&] {
    (void)set_marker(s, {line}, MarkerPosition::start, MarkerSpec{MarkerShape::arrow, "blue", 5000});
  });
  // The second call makes the same id, so the earlier marker has to be replaced, not joined by
  // another. Its scale of 5000 is cut to 1000.
  EXPECT_EQ(count_id(s, id), 1u);
  EXPECT_NE(text_of(s).find(R"~(data-norv-marker-scale="1000")~"), std::string::npos);
}

TEST(StrokeMarkers, ReplacingKeepsOtherElementsThatShareTheId) {
  // A non-marker element that happens to carry the generated id must survive.
  Scene s(parse_document(R"~(<svg><defs><marker id="norv_marker_circle_mid_p"/></defs>)~"
                         R"~(<path id="p" d="M0 0L1 1"/><g id="norv_marker_circle_mid_p"><rect id="keep"/></g></svg>)~"));
  run_undoable(s, "Mid Marker", [&] {
    (void)set_marker(s, {nid_of(s, "p")}, MarkerPosition::mid, MarkerSpec{MarkerShape::circle, "", -1});
  });
  EXPECT_NE(nid_of(s, "keep"), 0u);
  // The two are the new marker and the untouched group; the old empty marker is gone, otherwise
  // there would be three.
  EXPECT_EQ(count_id(s, "norv_marker_circle_mid_p"), 2u);
  EXPECT_NE(text_of(s).find(R"~(<circle cx="5" cy="5" r="4" fill="#000000"/></marker></defs>)~"), std::string::npos);
}

TEST(StrokeMarkers, RemovingAndRefusals) {
  Scene s(parse_document(R"~(<svg><path id="p" d="M0 0" marker-end="url(#m)"/><rect id="r"/></svg>)~"));
  MarkerResult r;
  run_undoable(s, "End Marker", [&] { r = set_marker(s, {nid_of(s, "p")}, MarkerPosition::end, std::nullopt); });
  EXPECT_EQ(r.markers_removed, 1);
  run_unchanged(s, [&] {
    // Removing a marker that is already gone succeeds without a step, whereas a selection with no
    // suitable shape is an error.
    EXPECT_TRUE(set_marker(s, {nid_of(s, "p")}, MarkerPosition::end, std::nullopt).ok);
    const auto bad = set_marker(s, {nid_of(s, "r")}, MarkerPosition::end, MarkerSpec{});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "no eligible element (need path/line/polyline/polygon)");
    EXPECT_FALSE(set_marker_scale(s, {nid_of(s, "r")}, 50).ok);
  });
}

TEST(StrokeMarkers, ResizeUsesCircleFactorsAndListsSharedMarkersTwice) {
  Scene s(parse_document(R"~(<svg><defs><marker id="m" viewBox="0 0 1 1"><circle r="1"/></marker></defs>)~"
                         R"~(<path id="a" d="M0 0" marker-start="url(#m)"/><path id="b" d="M0 0" marker-end="url(#m)"/>)~"
                         R"~(<path id="c" d="M0 0" marker-mid="url(#c)"/></svg>)~"));
  MarkerResult r;
  run_undoable(s, "Marker Scale", [&] {
    r = set_marker_scale(s, {nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")}, 50);
  });
  // Marker m is reached from a and from b and counts for each, so its id is listed twice. The
  // reference on c names a path rather than a marker and is passed over.
  EXPECT_EQ(r.markers_set, 2);
  EXPECT_EQ(r.nids, (std::vector<std::uint64_t>{nid_of(s, "m"), nid_of(s, "m")}));
  // A circle is 3 wide and high at full scale, so 50 percent gives 1.5 for both. The viewBox
  // stays, since only the outer size is meant to change.
  EXPECT_EQ(attr(s, "m", "markerWidth"), "1.5");
  EXPECT_EQ(attr(s, "m", "markerHeight"), "1.5");
  EXPECT_EQ(attr(s, "m", "viewBox"), "0 0 1 1");
  EXPECT_EQ(attr(s, "a", "data-norv-marker-scale"), "50");
  run_undoable(s, "Marker Scale", [&] { (void)set_marker_scale(s, {nid_of(s, "a")}, std::nan("")); });
  // A NaN scale ends at the upper limit instead of being written out or refused.
  EXPECT_EQ(attr(s, "a", "data-norv-marker-scale"), "1000");
}

}  // namespace
}  // namespace svgscene
