// The drawing tools in the running shell (offscreen): each tool's key, the
// gesture, and the one labelled step it leaves: the pencil ("y"), the pen
// ("p"), the line ("\"), the spray ("b") and Tools > Eraser; the engine's
// paint and size commands reaching the text being edited; and a width typed
// for an area text reaching its frame on the canvas.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "app/qt/document_window.h"
#include "app/qt/qt_menus.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/payload.h"
#include "scene/core/geometry.h"
#include "tests/app/qt/shell_rig.h"
#include "util/defaults.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The only shape is a rectangle covering x 100 to 300 and y 100 to 200. There is no path, line or
// circle in the source, so the tests below can count those tags from zero. The viewBox matches the
// width and height, so the coordinates passed to the helpers are plain document units.
constexpr const char* kDrawingDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
    R"(<g class="layer"><title>Layer 1</title>)"
    R"(<rect id="filled" x="100" y="100" width="200" height="100" fill="#3366ff"/>)"
    R"(</g></svg>)";

class ShellDrawingTools : public tavelle::test::ShellRig {
 protected:
  // Returns null when the window does not open, so each test asserts on the result before touching
  // it.
  NorvDocumentWindow* open() {
    const fs::path file = tmp / "drawing.svg";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the menu command reads it.
    std::ofstream(file) << kDrawingDoc;
    NorvDocumentWindow* w = openThroughMenu(file);
    if (!w) return nullptr;
    clock->advance(2100ms);  // past the boot window
    return w;
  }
  QPoint at(NorvDocumentWindow* w, double x, double y) { return canvasPoint(w, x, y); }
  // Keys go to the canvas widget itself, where the single-letter tool keys and typed text are both
  // handled.
  void key(NorvDocumentWindow* w, char c) {
    QTest::keyClicks(w->canvasWidget(), QString(QChar(c)));
    settle();
  }
  void click(NorvDocumentWindow* w, double x, double y) {
    QTest::mouseClick(w->canvasWidget(), Qt::LeftButton, Qt::NoModifier, at(w, x, y));
    settle();
  }
  // A drag in document coordinates through `steps` moves; `hold` waits with
  // the button down before letting go (the spray keeps emitting).
  void drag(NorvDocumentWindow* w, svgscene::Point from, svgscene::Point to, int steps = 10,
            std::chrono::milliseconds hold = 0ms) {
    QWidget* c = w->canvasWidget();
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, at(w, from.x, from.y));
    for (int i = 1; i <= steps; ++i) {
      // Points are evenly spaced and the last one is `to` itself: from (30, 30) to (90, 60) in 10
      // steps, the first move lands on (36, 33) and the tenth on (90, 60).
      const QPoint p = at(w, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      // A move carries no button of its own, but the held left button must be in the button state
      // for this to count as a drag.
      QMouseEvent move(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(c, &move);
      // Runs the event loop between moves, so timers and queued work get their turn during the
      // gesture.
      QTest::qWait(5);
    }
    // This wait is real time, unlike the rig's clock that open() advances by hand.
    if (hold > 0ms) QTest::qWait(static_cast<int>(hold.count()));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, at(w, to.x, to.y));
    settle();
  }
};

TEST_F(ShellDrawingTools, PencilPenAndLineEachLeaveOneStep) {
  NorvDocumentWindow* w = open();
  ASSERT_NE(w, nullptr);

  key(w, 'y');
  EXPECT_EQ(w->document().manager().current_tool, "fhpath");
  drag(w, {30, 30}, {90, 60});
  EXPECT_EQ(undoTitle(w), "Undo Pencil Stroke");
  EXPECT_EQ(occurrences(svg(w), "<path"), 1u) << svg(w);
  shot(w, "1-pencil");

  key(w, 'p');
  EXPECT_EQ(w->document().manager().current_tool, "path");
  // Three clicks place the points and Return finishes the path, so the whole gesture must end as a
  // single "Create path" step.
  click(w, 40, 240);
  click(w, 80, 270);
  click(w, 120, 240);
  QTest::keyClick(w->canvasWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(undoTitle(w), "Undo Create path");
  // Two, because the pencil's path from the first part is still in the document.
  EXPECT_EQ(occurrences(svg(w), "<path"), 2u) << svg(w);
  shot(w, "2-pen");

  key(w, '\\');
  EXPECT_EQ(w->document().manager().current_tool, "line");
  // The line is drawn with two separate clicks, start and end, not with a drag.
  click(w, 320, 30);
  click(w, 380, 80);
  EXPECT_EQ(undoTitle(w), "Undo Create line");
  EXPECT_EQ(occurrences(svg(w), "<line"), 1u) << svg(w);
  shot(w, "3-line");
}

TEST_F(ShellDrawingTools, SprayAndTheEraserFromTheToolsMenu) {
  (void)kb::Defaults::standard()->setDouble("NorvSpraySize", 30);
  NorvDocumentWindow* w = open();
  ASSERT_NE(w, nullptr);

  key(w, 'b');
  EXPECT_EQ(w->document().manager().current_tool, "spray");
  // Stays in the corner above and left of the rectangle, which starts at (100, 100), so the dots
  // do not fall among its edges.
  drag(w, {40, 40}, {60, 50}, 4, 300ms);
  EXPECT_EQ(undoTitle(w), "Undo Spray");
  // Asks for at least one dot, since the number emitted depends on how long the button is really
  // held.
  EXPECT_NE(svg(w).find("<circle"), std::string::npos) << svg(w);
  shot(w, "4-spray");

  QAction* eraser = w->menus()->action("x_select_tool_menu", std::string("eraser"));
  ASSERT_NE(eraser, nullptr);
  EXPECT_EQ(eraser->text(), "Eraser");
  eraser->trigger();
  settle();
  EXPECT_EQ(w->document().manager().current_tool, "eraser");
  // Crosses the rectangle at mid-height (y 150) and overshoots it by 20 units on both sides, so
  // the stroke runs through the full width.
  drag(w, {80, 150}, {320, 150}, 12);
  EXPECT_EQ(undoTitle(w), "Undo Erase");
  // Looks for the id directly followed by x, as in the source rectangle; a cut shape that keeps
  // the id under another form still passes.
  EXPECT_EQ(svg(w).find("id=\"filled\" x="), std::string::npos) << "the rectangle was cut: " << svg(w);
  shot(w, "5-erase");
}

TEST_F(ShellDrawingTools, PaintAndSizeReachTheTextBeingEdited) {
  NorvDocumentWindow* w = open();
  ASSERT_NE(w, nullptr);
  canvas::NorvCanvasWidget* c = w->canvasWidget();
  canvas::NorvSkiaView& view = c->view();
  c->setFocus();
  key(w, 't');
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, at(w, 40, 260));
  ASSERT_TRUE(view.textEditOn());
  QTest::keyClicks(c, QStringLiteral("Hello"));
  // Slightly right of and above the point where the text was started, so that it falls on the
  // typed word.
  const QPoint on = at(w, 48, 255);
  QTest::qWait(600);  // the next clicks are a double click of their own
  QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, on);
  ASSERT_EQ(view.teSelectedString().value_or(""), "Hello");
  // Taken before painting, to show later that the paint command changed the characters and left
  // the object selection alone.
  const std::size_t selectedBefore = engineOf(w).native_model->masterSelectionNids().size();

  engine::NorvSkiaEngine& e = engineOf(w);
  // The hook is tested before it is called: it must be installed and must also name a text being
  // edited.
  ASSERT_TRUE(e.textEditTargetNid && e.textEditTargetNid());
  e.js_set_paint_a("fill", "#112233");
  settle();
  EXPECT_EQ(view.textEditCharStyleReport()["fill"], "#112233");
  EXPECT_EQ(e.native_model->masterSelectionNids().size(), selectedBefore) << "the selection is not touched";

  const std::string size = view.textEditCharStyleReport()["fs"];
  // std::stod below throws on an empty string, so an absent size has to stop the test here.
  ASSERT_FALSE(size.empty());
  EXPECT_TRUE(e.textEditNudgeFontSize(2));
  // The expected size goes through the engine's own number formatting, because the report holds
  // text and the comparison is between strings.
  EXPECT_EQ(view.textEditCharStyleReport()["fs"], engine::formatSVGNumber(std::stod(size) + 2));
  QTest::keyClick(c, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(view.textEditOn());
  // Checked after Escape has closed the editor, so the color must have been kept in the document
  // and not only in the editing session.
  EXPECT_NE(svg(w).find("#112233"), std::string::npos) << svg(w);
}

TEST_F(ShellDrawingTools, AreaTextWidthResizesItsFrameOnTheCanvas) {
  NorvDocumentWindow* w = open();
  ASSERT_NE(w, nullptr);
  engine::NorvSkiaEngine& e = engineOf(w);
  // The frame starts 120 wide, the value that must be gone from the markup at the end.
  const std::optional<std::string> key = e.native_model->masterCreateAreaTextAtX(40, 40, 120, 80, false, std::nullopt);
  ASSERT_TRUE(key);
  e.commitAndSync("commit");
  settle();
  e.js_select_element_ids_a({*key}, false);
  settle();
  ASSERT_EQ(e.native_model->masterSelectionNids().size(), 1u);

  EXPECT_TRUE(e.setSelectionGeometry("width", 200));
  settle();
  const std::string text = svg(w);
  // The trailing comma closes the width, so 2000 would not match. The height after it is not
  // checked.
  EXPECT_NE(text.find("data-norv-area=\"200,"), std::string::npos) << "the frame took the width: " << text;
  EXPECT_EQ(text.find("data-norv-area=\"120,"), std::string::npos) << text;
  // Stretching the text from 120 to 200 would need a factor of about 1.67 in a transform; the
  // frame must change instead.
  EXPECT_EQ(text.find("scale("), std::string::npos) << "resized, not scaled: " << text;
}

}  // namespace
