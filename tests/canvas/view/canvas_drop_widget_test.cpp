// The canvas widget's drop side: Qt's dragged data becomes the core's drag
// record (local files only, as file URLs, and the plain text), and a dropped
// file reaches the host's callback with the drop point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "tests/canvas/view/view_test_app.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {
namespace {

// The suite calls app_at_ratio_two() once before its tests, because a QApplication has to exist
// before any widget is built.
class CanvasDropTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::app_at_ratio_two(); }
};

TEST_F(CanvasDropTest, DragRecordKeepsLocalFilesAndText) {
  QMimeData mime;
  // The web URL sits between two local files, so the expected list shows both that it is left out
  // and that the others keep their order. The space in "a b.png" comes out as %20.
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl(QStringLiteral("https://example.com/x.png")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/c.svg"))});
  mime.setText(QStringLiteral("swatch-1"));
  const DragInfo d = NorvCanvasWidget::dragRecord(&mime, QPointF(12, 34));
  EXPECT_EQ(d.fileUrls, (std::vector<std::string>{"file:///tmp/a%20b.png", "file:///tmp/c.svg"}));
  EXPECT_EQ(d.texts, std::vector<std::string>{"swatch-1"});
  EXPECT_EQ(d.location.x, 12);
  // A null mime pointer is accepted and gives a record without file URLs.
  EXPECT_TRUE(NorvCanvasWidget::dragRecord(nullptr, QPointF()).fileUrls.empty());
}

TEST_F(CanvasDropTest, DroppedFileReachesTheHost) {
  auto model = std::make_shared<vectormodel::NorvSkiaModel>();
  ASSERT_TRUE(model->loadMasterSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"/>)"));
  NorvCanvasWidget w(nullptr, std::make_shared<QtMainQueue>());
  w.resize(300, 240);
  w.show();
  test::settle();
  w.view().setSceneMode(true);
  w.view().setMasterModel(model);
  w.view().bindMasterScene();
  test::settle();
  std::vector<std::string> got;
  // Starting at -1 keeps a callback that never ran from looking like a drop at a real point.
  double gx = -1, gy = -1;
  w.view().callbacks.onDropFiles = [&](const std::vector<std::string>& urls, double x, double y) {
    got = urls;
    gx = x;
    gy = y;
  };
  QMimeData mime;
  // One refused and one usable file travel together: photo.JPG is enough to get the drag accepted,
  // and only its URL is handed on. Its upper-case extension has to match too.
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/photo.JPG"))});
  // Drag events keep only a pointer to the mime data, so mime must outlive both events.
  QDragEnterEvent enter(QPoint(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPointF(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(got, std::vector<std::string>{"file:///tmp/photo.JPG"}) << "the text file is left out";
  EXPECT_EQ(gx, 50);
  EXPECT_EQ(gy, 60);

  // With nothing but a .txt file in the drag there is nothing to take, so the enter must stay
  // unaccepted.
  QMimeData textOnly;
  textOnly.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
  QDragEnterEvent refused(QPoint(50, 60), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace canvas
