// Text editing through the canvas widget: input-method composition and
// commits (with the replacement range the method names), the caret
// rectangle it asks for, the keys a session takes from the menus, and the
// selection colour from the palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTest>

#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "tests/canvas/view/view_test_app.h"
#include "tests/support/test_fonts.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {
namespace {

// The short colour #0f8 stands for 00FF88, the value the fill test looks for. The view box has the
// widget's size, 300 by 240.
constexpr const char* kTextDoc =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 240">)svg"
    R"svg(<text id="t" data-norv-nid="n1" x="20" y="120" font-size="60" fill="#0f8">ab</text></svg>)svg";

class CanvasTextInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::app_at_ratio_two();
    tavelle::test::test_font_manager();
  }
  // Leaves every test inside an open editing session on "ab" with the caret at 2, the end of the
  // text. The scene has to be bound before the session can be entered on one of its nodes.
  void SetUp() override {
    model = std::make_shared<vectormodel::NorvSkiaModel>();
    ASSERT_TRUE(model->loadMasterSVG(std::string(kTextDoc)));
    w = std::make_unique<NorvCanvasWidget>(nullptr, std::make_shared<QtMainQueue>());
    w->resize(300, 240);
    w->show();
    test::settle();
    v().setSceneMode(true);
    v().setMasterModel(model);
    v().bindMasterScene();
    v().callbacks.onDocumentUndo = [this] { model->undo(); };
    // Fixes the zoom, so tests can name positions and sizes in plain numbers.
    v().zoomActualSize();
    test::settle();
    const svgscene::Node* t = nullptr;
    // The session is entered by nid, so the node is looked up by its id attribute first. Returning
    // true keeps the walk going.
    svgscene::walk_preorder(scene().root(), [&](const svgscene::Node& n, std::size_t) {
      if (svgscene::get_attr(n, "id") == "t") t = &n;
      return true;
    });
    ASSERT_NE(t, nullptr);
    v().enterTextEditNode(t->nid, {}, false);
    ASSERT_TRUE(v().textEditOn());
    v().textEditor()->setCaret(2);
  }
  NorvSkiaView& v() { return w->view(); }
  svgscene::Scene& scene() { return *model->masterSceneOpaquePtr(); }
  // Plays one input-method event. The format attribute covers the whole preedit. A commit is set
  // for an empty string too when replaceLength is above 0, which makes a pure deletion possible.
  // replaceFrom counts from the caret, so -1 is the character before it.
  void send(const QString& preedit, const QString& commit, int replaceFrom = 0, int replaceLength = 0) {
    QList<QInputMethodEvent::Attribute> attrs;
    if (!preedit.isEmpty()) {
      attrs << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, static_cast<int>(preedit.size()),
                                            QVariant());
    }
    QInputMethodEvent e(preedit, attrs);
    if (!commit.isEmpty() || replaceLength > 0) e.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(w.get(), &e);
  }
  std::string content() { return v().textEditor()->content_; }
  // Declared before w, so the widget, whose undo callback uses the model, is destroyed first.
  std::shared_ptr<vectormodel::NorvSkiaModel> model;
  std::unique_ptr<NorvCanvasWidget> w;
};

TEST_F(CanvasTextInputTest, CompositionIsHeldThenCommittedOnce) {
  // Taken before composing starts, so the difference at the end covers the composition and its
  // commit together.
  const std::uint64_t depth = scene().history().index();
  send(QStringLiteral("xyz"), {});
  EXPECT_TRUE(v().hasMarkedText());
  EXPECT_EQ(content(), "ab") << "composition stays out of the document";
  const NorvSkiaView::TextRange sel = v().selectedRange();
  EXPECT_EQ(sel.location, 2 + 3) << "the caret follows the composition";
  EXPECT_EQ(sel.length, 0);
  EXPECT_EQ(v().markedRange().location, 2);
  EXPECT_EQ(v().markedRange().length, 3);
  // Escape belongs to the input method while it composes.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(v().textEditOn());
  // An empty preedit with a commit string ends the composition and puts the final text in its
  // place.
  send({}, QStringLiteral("XYZ"));
  EXPECT_FALSE(v().hasMarkedText());
  EXPECT_EQ(content(), "abXYZ");
  // The history is read after the caret has moved, so anything the session records on that move is
  // counted too.
  v().textEditor()->setCaret(0);
  EXPECT_EQ(scene().history().index(), depth + 1) << "the commit is one step";
}

TEST_F(CanvasTextInputTest, ReplacementBeforeTheCaretIsNotRepeated) {
  // A method that rewrites the "b" before the caret into "B".
  send({}, QStringLiteral("B"), -1, 1);
  // The range (-1, 1) from caret 2 covers index 1, the "b". Inserting without removing it would
  // give "abB"; replacing it gives "aB" with the caret again at 2.
  EXPECT_EQ(content(), "aB");
  EXPECT_EQ(v().caretJSIndex(), 2);
}

TEST_F(CanvasTextInputTest, CaretRectangleAndSurroundingText) {
  const QRectF r = w->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_GT(r.height(), 20) << "a 60-unit font gives a tall caret";
  EXPECT_GT(r.x(), 20) << "after the two characters";
  EXPECT_EQ(w->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
  // The position is an index into the surrounding text, so 2 means after the "b".
  EXPECT_EQ(w->inputMethodQuery(Qt::ImCursorPosition).toLongLong(), 2);
  EXPECT_TRUE(w->inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(CanvasTextInputTest, CompositionIsDrawnInTheTextFill) {
  // The fill as opaque ARGB: alpha FF, then each digit of #0f8 doubled.
  EXPECT_EQ(v().teResolvedFillColor(), 0xFF00FF88u);
  send(QStringLiteral("lll"), {});
  v().renderNow();
  test::settle();
  // Conversion gives a known pixel layout. The mask drops alpha, and the exact match skips blended
  // edge pixels, so only solidly covered ones count.
  const QImage img = w->frameImage().convertToFormat(QImage::Format_ARGB32);
  int matching = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0x00FF88) ++matching;
  EXPECT_GT(matching, 20) << "the composition and its underline are drawn in 00FF88";
}

TEST_F(CanvasTextInputTest, SessionKeysWinOverShortcutsButUndoDoesNot) {
  // Qt events start out accepted. Ignoring the event first means that a true result can only come
  // from its handling.
  auto overridden = [&](Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent e(QEvent::ShortcutOverride, key, mods, text);
    e.ignore();
    QApplication::sendEvent(w.get(), &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(overridden(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"))) << "typing, not the type tool";
  EXPECT_TRUE(overridden(Qt::Key_A, Qt::ControlModifier, {}));
  EXPECT_TRUE(overridden(Qt::Key_Period, Qt::ControlModifier, {}));
  EXPECT_TRUE(overridden(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, {}));
  EXPECT_TRUE(overridden(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, {}));
  EXPECT_TRUE(overridden(Qt::Key_Down, Qt::AltModifier, {}));
  // The view is asked directly here. The widget accepts a Ctrl+Z override to run the document's
  // undo, so an accepted event would not tell whether the session had claimed the key.
  EXPECT_FALSE(v().textEditTakesShortcut(NorvCanvasWidget::keyRecord(
      QKeyEvent(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, {}))));
  // The result "abcd" also shows that the override for "t" only claimed the key and typed nothing.
  QTest::keyClicks(w.get(), QStringLiteral("cd"));
  EXPECT_EQ(content(), "abcd");
}

TEST_F(CanvasTextInputTest, SelectionColourIsThePaletteHighlightAtHalfAlpha) {
  // The colour 51, 102, 255 is 33 66 FF in hex; the expected alpha 80 is 128 of 255, about half.
  QPalette p = w->palette();
  p.setColor(QPalette::Highlight, QColor(51, 102, 255));
  w->setPalette(p);
  test::settle();
  EXPECT_EQ(v().textSelectionColor(), 0x803366FFu);
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// The session from SetUp is closed first, so the double click has to open one itself. Setting the
// caret to 1 then drops any selection the second double click made, so the "ab" at the end can
// only come from the single press that follows it.
TEST_F(CanvasTextInputTest, ATripleClickSelectsTheParagraph) {
  v().exitTextEdit();
  v().setActiveTool("select");
  const QPoint on(40, 100);
  QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, on);
  ASSERT_TRUE(v().textEditOn());
  QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, on);
  v().textEditor()->setCaret(1);
  QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, on);
  QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, on);
  // Without a selection the fallback "" makes the comparison fail plainly.
  EXPECT_EQ(v().teSelectedString().value_or(""), "ab");
}

}  // namespace
}  // namespace canvas
