// The canvas widget turns Qt's input into the core's records: a drag made
// with QTest changes the scene exactly as the same script sent to the core
// does, and a right click pops the "Canvas" menu with the core's enabling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "tests/canvas/view/view_test_app.h"
#include "tests/support/test_fonts.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {
namespace {

// The rectangles lie well apart: a ends at x 80 and y 60, b starts at x 120 and y 80. A press on
// one therefore never touches the other.
constexpr const char* kDoc = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 150">)svg"
                             R"svg(<rect id="a" x="20" y="20" width="60" height="40" fill="#36c"/>)svg"
                             R"svg(<rect id="b" x="120" y="80" width="50" height="50" fill="#e33"/></svg>)svg";

// The same window questions as the widget, for a core view without Qt.
class RatioTwoWindow final : public CanvasPlatform {
 public:
  // Matches the widget's device-pixel ratio, so both cores in the drag test work at the same
  // backing scale.
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return true; }
  double windowBackingScale() const override { return 2; }
  // Nothing displays this core's frames; the test compares documents, so a changed layer needs no
  // answer.
  void layerContentsChanged() override {}
};

// Each call parses kDoc into a new model, so the widget and the bare core edit separate documents
// that start out equal. The check is EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::shared_ptr<vectormodel::NorvSkiaModel> load_model() {
  auto model = std::make_shared<vectormodel::NorvSkiaModel>();
  EXPECT_TRUE(model->loadMasterSVG(std::string(kDoc)));
  return model;
}

// Shows the widget at 300 x 240 points bound to the model's scene.
void show_bound(NorvCanvasWidget& w, const std::shared_ptr<vectormodel::NorvSkiaModel>& model) {
  w.resize(300, 240);
  w.show();
  // Lets Qt deliver the show and resize events before the scene is bound; the second settle() then
  // draws the bound scene.
  test::settle();
  w.view().setSceneMode(true);
  w.view().setMasterModel(model);
  w.view().bindMasterScene();
  test::settle();
}

class CanvasInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::app_at_ratio_two();
    tavelle::test::test_font_manager();
  }
};

TEST_F(CanvasInputTest, AQTestDragChangesTheSceneLikeTheCoreScript) {
  // The widget, driven through Qt.
  auto widgetModel = load_model();
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  show_bound(w, widgetModel);
  ASSERT_DOUBLE_EQ(w.view().backingScale(), 2);
  const QPoint from(100, 70), to(140, 110);
  QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
  // Four steps of 10 points each: (110, 80), (120, 90), (130, 100), (140, 110). The last one
  // already reaches the end point, so the release adds no movement.
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = from + (to - from) * i / 4;
    // A move changes no button, hence NoButton, but it lists the left button as held, which is
    // what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
  }
  QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, to);
  test::settle();

  // The core, sent the same records.
  auto coreModel = load_model();
  RatioTwoWindow window;
  auto queue = std::make_shared<kb::ManualQueue>();
  // The second shared_ptr points at the queue's clock but shares ownership of the queue, so the
  // clock cannot go away while the core holds it.
  NorvSkiaView core(300, 240, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  core.setPlatform(&window);
  // No Qt window announces a backing scale here, so the test sends the notification itself once
  // the platform is set.
  core.viewDidChangeBackingProperties();
  core.setSceneMode(true);
  core.setMasterModel(coreModel);
  core.bindMasterScene();
  // Does for the bare core what settle() does for the widget: the queued work runs at this point.
  queue->runPending();
  MouseEvent e;
  // The record is reused through the whole gesture, so mouseUp below goes out with the last drag
  // position, (140, 110), just like the widget's release.
  e.location = {double(from.x()), double(from.y())};
  core.mouseDown(e);
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = from + (to - from) * i / 4;
    e.location = {double(p.x()), double(p.y())};
    core.mouseDragged(e);
  }
  core.mouseUp(e);
  queue->runPending();

  const std::string widgetSvg = *widgetModel->serializeMaster();
  // Two untouched documents would also be equal, so this and the undo label first establish that a
  // move really happened before the two results are compared.
  EXPECT_NE(widgetSvg, std::string(kDoc)) << "the drag moved something";
  EXPECT_EQ(widgetModel->masterSceneOpaquePtr()->undoLabel(), "Move");
  EXPECT_EQ(widgetSvg, *coreModel->serializeMaster());
  // The platform is a plain pointer to a local, so it is taken away before the locals are
  // destroyed.
  core.setPlatform(nullptr);
}

TEST_F(CanvasInputTest, ARightClickPopsTheCanvasMenuWithTheCoreEnabling) {
  auto model = load_model();
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  show_bound(w, model);
  // The menu's enabling depends on the selection; with a selected, Copy has to be on.
  QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 70));  // selects a
  ASSERT_EQ(w.view().selection().size(), 1u);
  QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(100, 70));
  test::settle();
  QMenu* menu = w.contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "Canvas");
  const MenuModel model2 = w.view().contextMenuModel();
  std::vector<std::pair<std::string, bool>> shown, core;
  // Separators and submenu entries are skipped on both sides. What remains is compared in order as
  // pairs of title and enabled state.
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->menu()) shown.push_back({a->text().toStdString(), a->isEnabled()});
  for (const MenuItemModel& m : model2.items)
    if (!m.separator && m.submenu.empty()) core.push_back({m.title, m.enabled});
  EXPECT_EQ(shown, core);
  // Starts false, so a menu with no Copy item fails the check as well.
  bool copyEnabled = false;
  for (const auto& [title, on] : shown)
    if (title == "Copy") copyEnabled = on;
  EXPECT_TRUE(copyEnabled);
  menu->close();
  test::settle();
}

TEST_F(CanvasInputTest, CtrlIsCommandAndChordsComeBeforeTheMenus) {
  EXPECT_EQ(NorvCanvasWidget::modifierFlags(Qt::ControlModifier), kModCommand);
  EXPECT_EQ(NorvCanvasWidget::modifierFlags(Qt::AltModifier), kModOption);
  EXPECT_EQ(NorvCanvasWidget::modifierFlags(Qt::MetaModifier), kModControl);
  // For Ctrl+Z the event's text is the control character 0x1a, not a letter. The record must still
  // name the key as "z", or the core could not match the chord.
  QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(QChar(0x1a)));
  const KeyEvent k = NorvCanvasWidget::keyRecord(ctrlZ);
  EXPECT_EQ(k.charactersIgnoringModifiers, "z");
  EXPECT_EQ(k.modifiers, kModCommand);

  auto model = load_model();
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  show_bound(w, model);
  int undos = 0;
  w.view().callbacks.onDocumentUndo = [&] { ++undos; };
  // Qt sends ShortcutOverride ahead of its shortcut handling. The widget already runs the undo
  // here, and accepting the event keeps a menu shortcut for the same chord from running it a
  // second time.
  QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, QString(QChar(0x1a)));
  QApplication::sendEvent(&w, &over);
  EXPECT_TRUE(over.isAccepted());
  EXPECT_EQ(undos, 1);
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);  // the press after an override does nothing more
  EXPECT_EQ(undos, 2) << "QTest sends its own override first";
}

// The one point serves as both local and global position. Empty pixels stand for a wheel that
// reports angles only.
QWheelEvent wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods, QPointF at = {150, 120}) {
  return QWheelEvent(at, at, pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
}

TEST_F(CanvasInputTest, WheelNotchesAndTouchpadsBecomeViewPoints) {
  struct Case {
    const char* what;
    QPoint pixels, angle;
    Qt::KeyboardModifiers mods;
    double dx, dy;
  };
  // A notch is 120 angle units and becomes 40 points, so an angle is divided by 3: 60 gives 20.
  // Pixel deltas win when present, since {24, -56} would otherwise give 8 and about -18.7 instead
  // of 3 and -7. Shift moves a vertical delta to x, leaves a horizontal one alone, and does
  // nothing while Ctrl is down.
  const Case cases[] = {
      {"a notch down", {}, {0, -120}, Qt::NoModifier, 0, -40},
      {"half a notch of a fine wheel", {}, {0, 60}, Qt::NoModifier, 0, 20},
      {"a tilt wheel", {}, {120, 0}, Qt::NoModifier, 40, 0},
      {"touchpad pixels pass through", {3, -7}, {24, -56}, Qt::NoModifier, 3, -7},
      {"Shift turns a notch sideways", {}, {0, 120}, Qt::ShiftModifier, 40, 0},
      {"Shift keeps a sideways scroll", {}, {-120, 0}, Qt::ShiftModifier, -40, 0},
      {"Ctrl+Shift stays vertical for the zoom", {}, {0, 120}, Qt::ShiftModifier | Qt::ControlModifier, 0, 40},
  };
  for (const Case& c : cases) {
    const WheelEvent w = NorvCanvasWidget::wheelRecord(wheel(c.pixels, c.angle, c.mods));
    EXPECT_TRUE(w.hasPreciseDeltas) << c.what;
    EXPECT_DOUBLE_EQ(w.deltaX, c.dx) << c.what;
    EXPECT_DOUBLE_EQ(w.deltaY, c.dy) << c.what;
  }
}

TEST_F(CanvasInputTest, WheelPansFortyPointsAndCtrlWheelZoomsAboutThePointer) {
  auto model = load_model();
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  show_bound(w, model);
  NorvSkiaView& v = w.view();
  auto send = [&](QPoint angle, Qt::KeyboardModifiers mods, QPointF at) {
    QWheelEvent e = wheel({}, angle, mods, at);
    QApplication::sendEvent(&w, &e);
  };
  const svgscene::Point pan0 = v.pan();
  // The pan follows the delta one to one at this step. The Shift notch after it must change x
  // alone, so y is checked again at -40 from the start.
  send({0, -120}, Qt::NoModifier, {150, 120});
  EXPECT_DOUBLE_EQ(v.pan().y - pan0.y, -40);
  send({0, 120}, Qt::ShiftModifier, {150, 120});
  EXPECT_DOUBLE_EQ(v.pan().x - pan0.x, 40);
  EXPECT_DOUBLE_EQ(v.pan().y - pan0.y, -40);

  const QPointF at(80, 60);
  // The document point under the pointer is noted before zooming; it must map back to the same
  // place afterwards, which is what zooming about the pointer means.
  const svgscene::Point under = v.worldFromView({at.x(), at.y()});
  const double z0 = v.zoom();
  // Five notches of 40 points add up to 200, and the expected total factor is e. Each notch thus
  // multiplies the zoom by e to the power 0.2, about 1.22.
  for (int i = 0; i < 5; ++i) send({0, 120}, Qt::ControlModifier, at);
  EXPECT_NEAR(v.zoom() / z0, std::exp(1.0), 1e-9) << "five notches zoom by about 2.7";
  const svgscene::Point still = v.worldFromView({at.x(), at.y()});
  EXPECT_NEAR(still.x, under.x, 1e-6);
  EXPECT_NEAR(still.y, under.y, 1e-6);
}

}  // namespace
}  // namespace canvas
