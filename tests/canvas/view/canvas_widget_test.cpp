// The canvas widget shows exactly the frame the canvas core drew, at a
// device-pixel ratio of 2, also after each zoom action.
#include "canvas/view/canvas_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "canvas/view/qt_main_queue.h"
#include "tests/canvas/view/view_test_app.h"
#include "tests/support/test_fonts.h"

namespace canvas {
namespace {

using test::app_at_ratio_two;
using test::settle;

class CanvasWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_at_ratio_two();
    tavelle::test::test_font_manager();
  }
};

// The widget's painted pixels equal the core's surface, pixel for pixel.
::testing::AssertionResult shows_core_frame(NorvCanvasWidget& w) {
  settle();
  // copy() takes its own pixels, so painting during grab() below cannot change the reference.
  const QImage core = w.frameImage().copy();
  if (core.isNull()) return ::testing::AssertionFailure() << "no frame";
  // grab() renders at the widget's device-pixel ratio, so a 240 x 180 widget gives 480 x 360
  // pixels and both images are measured in device pixels.
  QImage shown = w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Sizes are compared first because the loops read both images with the core's bounds.
  if (shown.size() != core.size())
    return ::testing::AssertionFailure() << "size " << shown.width() << "x" << shown.height() << " vs " << core.width()
                                         << "x" << core.height();
  for (int y = 0; y < core.height(); ++y)
    for (int x = 0; x < core.width(); ++x)
      if (shown.pixel(x, y) != core.pixel(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
  return ::testing::AssertionSuccess();
}

TEST_F(CanvasWidgetTest, ShowsTheCoreFrameAtRatioTwoThroughZoomActions) {
  auto queue = std::make_shared<QtMainQueue>();
  NorvCanvasWidget w(nullptr, queue);
  w.resize(240, 180);
  w.show();
  settle();
  ASSERT_DOUBLE_EQ(w.view().backingScale(), 2);
  w.view().setSceneMode(true);
  w.view().loadSVGString(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 150">
    <rect x="20" y="20" width="90" height="60" fill="#36c"/><circle cx="140" cy="90" r="35" fill="#e33"/></svg>)"));
  w.view().fitPage();
  EXPECT_TRUE(shows_core_frame(w));
  EXPECT_EQ(w.frameImage().width(), 480);
  // The actions run in this order on the same view, so each starts from the zoom the one before
  // left. x_zoom_fit comes last, which is why the final zoom is the fitted one.
  for (auto action :
       {&NorvSkiaView::x_zoom_in, &NorvSkiaView::x_zoom_out, &NorvSkiaView::x_actual_size, &NorvSkiaView::x_zoom_fit}) {
    (w.view().*action)();
    EXPECT_TRUE(shows_core_frame(w));
  }
  // At 0.9 the 200 x 150 page takes 180 x 135 of the 240 x 180 points, leaving 30 points free on
  // the left and right.
  EXPECT_DOUBLE_EQ(w.view().zoom(), 0.9);
}

TEST_F(CanvasWidgetTest, ResizingFollowsWithANewFrame) {
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  w.resize(100, 80);
  w.show();
  w.view().setSceneMode(true);
  w.view().loadSVGString(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"/>)"));
  settle();
  // Resized only after a first frame was drawn, so a stale frame would still be 200 pixels wide
  // instead of 150 x 2 = 300.
  w.resize(150, 90);
  settle();
  EXPECT_EQ(w.frameImage().width(), 300);
  EXPECT_TRUE(shows_core_frame(w));
}

}  // namespace
}  // namespace canvas
