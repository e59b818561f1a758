// The host callbacks: nothing set means nothing reported and nothing broken;
// live metrics end with an inactive call.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/view_internal.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/canvas/canvas_test_support.h"

namespace canvas {
namespace {

using test::ViewRig;

// The stroke width of 10 on a 20 x 20 rect makes the outline and ink boxes differ by 5 on each
// side.
constexpr char kDoc[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <rect id="r" data-norv-nid="1" x="10" y="10" width="20" height="20" stroke="#000" stroke-width="10"/></svg>)";

TEST(Callbacks, WithoutCallbacksEveryPathStillCompletes) {
  ViewRig rig;
  rig.load(kDoc);
  detail::ViewAccess::setSelection(*rig, {test::nid_of(rig->boundScene()->root(), "r")});
  rig->publishLiveInfoBox({0, 0, 5, 5}, 0, false);
  rig->endLiveInfo();
  rig->emitSelectionChanged();
  rig->fitSelection();
  rig->zoomInStep();
  rig->fireMasterCommit();
  // Sets the drag fields directly, as a move in progress would, so the following frames are drawn
  // with an offset selection and no host attached.
  detail::ViewAccess::dragMoved(*rig) = true;
  detail::ViewAccess::ghostDelta(*rig) = {5, 5};
  rig.queue->runPending();
  rig->presentFromCache();
  EXPECT_GT(rig->framesDrawn(), 0u);
  EXPECT_FALSE(rig->photoPlacementActive());
}

TEST(Callbacks, LiveMetricsEndWithAnInactiveCall) {
  ViewRig rig;
  std::vector<bool> actives;
  // Keeps only the active flag, since the test is about which calls arrive and in what order.
  rig->callbacks.onLiveMetrics = [&](bool active, double, double, double, double, double, bool) {
    actives.push_back(active);
  };
  rig->publishLiveInfoBox({0, 0, 5, 5}, 0, false);
  rig->publishLiveInfoBox({0, 0, 5, 5}, 0, false);  // unchanged: not sent
  rig->publishLiveInfoBox({1, 0, 6, 5}, 0, false);  // within 1/60 s: dropped
  // 20 ms is longer than the 1/60 s limit of about 16.7 ms, so the next changed box is sent.
  rig.queue->clock().advance(std::chrono::milliseconds(20));
  rig->publishLiveInfoBox({2, 0, 7, 5}, 0, false);
  rig->endLiveInfo();
  rig->endLiveInfo();  // nothing active any more
  // Five calls give three reports: the first box, the box after the wait, and one end.
  EXPECT_EQ(actives, (std::vector<bool>{true, true, false}));
}

TEST(SelectionBoxes, InkBoxGrowsByHalfTheStroke) {
  ViewRig rig;
  rig.load(kDoc);
  detail::ViewAccess::setSelection(*rig, {test::nid_of(rig->boundScene()->root(), "r")});
  EXPECT_EQ(rig->selectionWorldBBox(), (svgscene::Rect{10, 10, 30, 30}));
  // Half of the stroke width is added on every side: 10 - 5 = 5 and 30 + 5 = 35.
  EXPECT_EQ(rig->selectionWorldInkBBox(), (svgscene::Rect{5, 5, 35, 35}));
  detail::ViewAccess::setSelection(*rig, {});
  EXPECT_TRUE(rig->selectionWorldBBox().empty());
}

TEST(SelectionBoxes, TextBoxesAreMeasured) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">
    <text id="t" x="20" y="50" font-family="DejaVu Sans" font-size="20" text-anchor="middle">Hello</text></svg>)");
  const auto id = test::nid_of(rig->boundScene()->root(), "t");
  detail::ViewAccess::setSelection(*rig, {id});
  const svgscene::Rect b = rig->selectionWorldBBox();
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR((b.xmin + b.xmax) / 2, 20, 1e-6) << "centred on its anchor";
  // The y attribute of text is its baseline, so 50 has to fall inside the box and not on its top
  // edge.
  EXPECT_LT(b.ymin, 50);
  EXPECT_GT(b.ymax, 50);
}

TEST(TextBBoxProvider, AnswersOnlyFiniteOrderedBoxes) {
  svgscene::Rect out{1, 2, 3, 4};
  // The corners arrive swapped, 10 before 5 and 20 before 8, and are put in order.
  EXPECT_TRUE(normalized_finite_box({10, 20, 5, 8}, out));
  EXPECT_EQ(out, (svgscene::Rect{5, 8, 10, 20}));
  const svgscene::Rect before = out;
  EXPECT_FALSE(normalized_finite_box({0, 0, INFINITY, 1}, out));
  EXPECT_FALSE(normalized_finite_box({NAN, 0, 1, 1}, out));
  // A refused box leaves the output as it was, so the last good value survives.
  EXPECT_EQ(out, before);

  // This scene belongs to no view, so the provider is registered here before the box is asked for.
  registerTextBBoxProvider();
  svgscene::Scene scene(svgscene::parse_document(
      R"(<svg><text id="t" x="5" y="30" font-family="DejaVu Sans" font-size="10">Hi</text></svg>)"));
  const auto* text = svgscene::find_node(scene.root(), test::nid_of(scene.root(), "t"));
  svgscene::Rect box;
  ASSERT_TRUE(svgscene::text_bbox_by_provider(scene.root(), *text, box));
  // Without a text-anchor the text starts at its x, so the left edge is exactly 5.
  EXPECT_DOUBLE_EQ(box.xmin, 5);
  EXPECT_GT(box.xmax, 5);
}

}  // namespace
}  // namespace canvas
