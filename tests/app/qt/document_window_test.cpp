// The document window in the running shell (offscreen): open, select, move,
// undo, save, and the question on close.
#include <QAction>
#include <QPointer>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QToolButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <cstring>
#include <fstream>
#include <set>

#include "app/qt/app_shell.h"
#include "ui/framework/norv_palette_manager.h"
#include "ui/framework/view/norv_palette_panel.h"
#include "ui/framework/view/qt_palette_host.h"
#include "tests/docmanager/pdf_fixture.h"
#include "gfx/codec.h"
#include <QClipboard>
#include <QTimer>
#include "app/qt/document_window.h"
#include "app/qt/gpu_window.h"
#include "app/qt/shortcuts_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "app/qt/window_chrome.h"
#include "ui/dialogs/qt_floating_dialog_host.h"
#include "ui/framework/view/dialog_controls.h"
#include "app/menu_model.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/scene_queries.h"
#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"
#include "engine/pasteboard.h"
#include "scene/core/geometry.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "tests/app/qt/shell_rig.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavelle::test::read_bytes;
using ui::NorvAuxDialogWindow;

// Types a number into a dialog's number field as one edit.
bool type_number(QWidget* dialog, const char* name, const char* text) {
  auto* f = dialog->findChild<ui::NorvStdNumberField*>(name);
  // A missing field gives false, which the callers' ASSERT_TRUE stops at. setText emits no
  // textEdited in Qt; sending the signal once by hand is what makes this a single edit and not one
  // per key.
  if (!f) return false;
  f->setText(QString::fromUtf8(text));
  Q_EMIT f->textEdited(f->text());
  return true;
}

// Initialising a namespace-scope variable registers the fonts before main starts the tests, which
// is when a global test environment has to be known. The variable is otherwise unused, hence the
// attribute.
[[maybe_unused]] ::testing::Environment* const kFonts = tavelle::test::add_test_fonts_environment();

// Makes a folder refuse new entries while it lives: its write bits go, and
// where that does not stop us (the superuser), it is made immutable. The
// message creating a file there gives is the system's own.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
    ::chmod(dir_.c_str(), 0555);
    // When dropping the write bits is enough, the flag below is left alone and the destructor has
    // just the mode to restore.
    if (refuses()) return;
    if (int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
      // The flags are read first and written back with one bit added, so that the folder's other
      // attributes stay. On a file system without these flags the first call fails and nothing is
      // changed.
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        // True only when the flag was set with success, because the destructor decides by this
        // whether to clear it.
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
    // Called for its side effect: if the folder now refuses, message_ gets the text. If it still
    // accepts the probe, message_ stays empty and the test using this class skips the rest.
    refuses();
  }
  ~ReadOnlyFolder() {
    // The flag has to go before the chmod at the end: an immutable folder refuses a change of mode
    // as well as new entries.
    if (immutable_) {
      if (int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
          flags &= ~FS_IMMUTABLE_FL;
          ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
      }
    }
    ::chmod(dir_.c_str(), 0755);
  }
  // The system's message for a refused write; empty when writes still work.
  const std::string& message() const { return message_; }

 private:
  // Tries the refusal instead of working it out from mode and user. It creates a hidden probe
  // file, with O_EXCL so that an existing file is not reused; success removes the probe again and
  // gives false.
  bool refuses() {
    const fs::path probe = dir_ / ".probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return false;
    }
    // Read straight after the failed open, before another call can change errno.
    message_ = std::strerror(errno);
    return true;
  }
  fs::path dir_;
  bool immutable_ = false;
  std::string message_;
};

// Adds to the rig the steps the document tests share: opening a file with its alerts caught,
// dragging with moves in between, making an edit through the menus, and waiting for the question
// on close. What the opened window wants to tell the user gathers in alerts, which a test checks
// for being empty or for its text.
class ShellDocument : public tavelle::test::ShellRig {
 protected:
  // File ▸ Open… through the start window's menu, the only window, its
  // alerts recorded.
  NorvDocumentWindow* openThroughMenu(const fs::path& file) {
    NorvDocumentWindow* w = ShellRig::openThroughMenu(file);
    EXPECT_EQ(shell->documents().windows().size(), 1u);
    if (!w) return nullptr;
    // Alerts are collected instead of shown, since a message box would wait for a user. The
    // function captures this, so it is good for as long as the fixture lives.
    w->alert_override = [this](const std::string& m, const std::string& i) { alerts.emplace_back(m, i); };
    return w;
  }
  QPoint viewPointOf(NorvDocumentWindow* w, double x, double y) { return canvasPoint(w, x, y); }
  void drag(QWidget* c, QPoint from, QPoint to) {
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
    // Eight moves go out between press and release, so the widget sees a drag and not a jump; 40
    // pixels become steps of 5. The last one, i = 8, lands exactly on to. The events name the left
    // button as held, which a drag needs.
    for (int i = 1; i <= 8; ++i) {
      QPoint p = from + (to - from) * i / 8;
      QMouseEvent move(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(c, &move);
    }
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
  }
  // A copy of the fixture at `file`, opened, past its boot window and
  // edited through the menus.
  NorvDocumentWindow* openEdited(const fs::path& file) {
    // The fixture file itself must stay as it is, so a copy is edited. copy_file throws when the
    // target exists, so a caller needs a name not yet used in tmp.
    fs::copy_file(fixture, file);
    NorvDocumentWindow* w = openThroughMenu(file);
    if (!w) return nullptr;
    clock->advance(2100ms);  // past the boot window
    editThroughMenus(w);
    // An ASSERT inside editThroughMenus leaves just that function. Checking here turns such a
    // failure into a null window, which the caller's own ASSERT_NE stops at.
    return ::testing::Test::HasFatalFailure() ? nullptr : w;
  }
  // Closes the window and waits for its question.
  NorvSaveChangesDialogView* askOnClose(NorvDocumentWindow* w) {
    w->close();
    // The question may come after close has returned, so the event loop turns until it is there.
    // The result is null if it did not come within two seconds, so callers check it.
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->findChild<NorvSaveChangesDialogView*>() != nullptr; }, 2000));
    return w->findChild<NorvSaveChangesDialogView*>();
  }
  // Edit ▸ Select All, then Edit ▸ Delete.
  void editThroughMenus(NorvDocumentWindow* w) {
    w->menus()->action("x_select_all")->trigger();
    // Delete is enabled once the menus know of the new selection. Without the wait the trigger
    // below could find it still disabled and change nothing.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->router().validate("delete").enabled; }, 3000));
    w->menus()->action("delete")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 3000));
    // The Edit menu follows 200 ms after the last change.
    clock->advance(200ms);
    EXPECT_EQ(editTitle(w, "undo"), "Undo Delete Elements");
  }
  QString editTitle(NorvDocumentWindow* w, const char* action) {
    // The title is set when the menus validate, so a refresh comes first. The text holds title and
    // chord with a tab between them: for "Show Rulers", tab, "Ctrl+R" the result is "Show Rulers".
    w->menus()->refresh();
    return w->menus()->action(action)->text().section(QLatin1Char('\t'), 0, 0);  // the title, not the chord
  }

  std::vector<std::pair<std::string, std::string>> alerts;
  // Many numbers below come from this file: a page of 612 by 792 and a rectangle with the id rect,
  // 200 by 150, at x 100 and y 120.
  const fs::path fixture = tavelle::test::data_path("docmanager/two-layers.svg");
};

TEST_F(ShellDocument, OpensTitledCleanAndSavesWithCtrlS) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  ::chmod(file.c_str(), 0640);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(shell->host().start_window() && shell->host().start_window()->isVisible());
  EXPECT_GE(w->minimumWidth(), 320);
  EXPECT_GE(w->minimumHeight(), 240);
  const QString title = w->documentTitle();
  EXPECT_TRUE(QRegularExpression("^two-layers\\.svg @ \\d+% \\(RGB/Preview\\) \u2014 CPU$").match(title).hasMatch())
      << title.toStdString();
  EXPECT_EQ(w->canvasWidget()->view().masterModel(), w->document().manager().current_skia_engine()->native_model)
      << "the canvas shows the master scene";
  clock->advance(2100ms);  // the boot window ends
  EXPECT_FALSE(w->isWindowModified());

  editThroughMenus(w);
  if (HasFatalFailure()) return;
  const std::string before = read_bytes(file);
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isWindowModified(); }, 5000));
  const std::string after = read_bytes(file);
  EXPECT_NE(after, before) << "the file holds the edit";
  EXPECT_EQ(after.find("data-norv-nid"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 0777 takes the file type out of st_mode. The mode was set to 0640 before opening, so
  // a save that makes a new file has to carry it over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(alerts.empty());
}

// The acceptance path with the mouse and the keys: click the rectangle, drag
// it, undo and redo by key, save with Ctrl+S; then a save into a folder that
// refuses it.
TEST_F(ShellDocument, ClickDragUndoRedoAndSaveByKey) {
  // A folder of its own, because the test later counts its entries and then locks it, while tmp
  // has to stay writable.
  const fs::path dir = tmp / "drawings";
  fs::create_directory(dir);
  const fs::path file = dir / "two-layers.svg";
  fs::copy_file(fixture, file);
  ::chmod(file.c_str(), 0640);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  canvas::NorvCanvasWidget* c = w->canvasWidget();
  canvas::NorvSkiaView& view = c->view();
  const QRegularExpressionMatch title =
      QRegularExpression("^two-layers\\.svg @ (\\d+)% \\(RGB/Preview\\) \u2014 CPU$").match(w->documentTitle());
  ASSERT_TRUE(title.hasMatch()) << w->documentTitle().toStdString();

  // The page is fitted: all of it in view, centred, filling one direction.
  const svgscene::Mat3 cam = view.cameraMatrix();
  const QPoint pageTopLeft = viewPointOf(w, 0, 0), pageBottomRight = viewPointOf(w, 612, 792);
  EXPECT_TRUE(c->rect().contains(QRect(pageTopLeft, pageBottomRight))) << "the whole page shows";
  EXPECT_NEAR(pageTopLeft.x(), c->width() - pageBottomRight.x(), 2) << "centred across";
  // The page is fitted by its tighter side, which depends on the shape of the window, so one of
  // the two sides filling 80 per cent is enough.
  EXPECT_TRUE(pageBottomRight.y() - pageTopLeft.y() > 0.8 * c->height() ||
              pageBottomRight.x() - pageTopLeft.x() > 0.8 * c->width());
  // cam is a copy of the camera as fitted, and cam.a its horizontal scale: 0.834 reads as "83%".
  // The title may be updated later than the fit, hence the wait.
  const QString zoomed = QStringLiteral("two-layers.svg @ %1% ").arg(std::lround(cam.a * 100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->documentTitle().startsWith(zoomed); }, 2000))
      << "the title follows the fitted zoom: " << w->documentTitle().toStdString();
  clock->advance(2100ms);  // the boot window ends
  EXPECT_FALSE(w->isWindowModified());

  svgscene::Scene* scene = view.boundScene();
  ASSERT_NE(scene, nullptr);
  const svgscene::Node* rect = canvas::norv_find_by_id(scene->root(), "rect");
  ASSERT_NE(rect, nullptr);
  // The id is kept in place of the node pointer, so each look-up below goes to the scene as it is
  // then, after moves and undo.
  const std::uint64_t rectId = rect->nid;
  // The identity matrix leaves the bounds in page units, independent of zoom and scroll, so
  // positions before and after a step can be compared directly.
  auto rectBox = [&] {
    svgscene::Rect box;
    canvas::norv_selection_shape_bounds(view.boundScene()->root(), svgscene::Mat3{}, {rectId}, box);
    return box;
  };
  const svgscene::Rect home = rectBox();

  // A click selects the rectangle and draws its cage.
  const QImage before = c->frameImage().copy();
  const QPoint corner = viewPointOf(w, home.xmin, home.ymin);
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 200, 195));
  EXPECT_EQ(view.selection(), std::vector<std::uint64_t>{rectId});
  // Looks at the 9 by 9 pixels around the corner and reports the first that differs from the frame
  // taken before the click. That frame is a deep copy, so later drawing does not change it. The
  // grip may come with a later frame, so the test waits on this.
  auto gripDrawn = [&] {
    const QImage now = c->frameImage();
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx)
        if (before.pixel(corner + QPoint(dx, dy)) != now.pixel(corner + QPoint(dx, dy))) return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(gripDrawn, 2000)) << "a grip is drawn at the rectangle's corner";

  // A 40-pixel drag moves it by 40 view pixels.
  const QPoint grab = viewPointOf(w, 200, 195);
  drag(c, grab, grab + QPoint(40, 0));
  const svgscene::Rect moved = rectBox();
  // Page distance times scale gives view pixels: at a scale of 0.8, 50 units are the 40 pixels
  // dragged. The 1.5 leaves room for rounding to whole pixels, while y had no movement and is held
  // to 1e-6.
  EXPECT_NEAR((moved.xmin - home.xmin) * cam.a, 40, 1.5);
  EXPECT_NEAR(moved.ymin, home.ymin, 1e-6);
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 2000));
  // The Edit menu follows the history after a quiet 200 ms.
  clock->advance(199ms);
  // One millisecond short of the 200 the title is still the plain "Undo"; the next advance reaches
  // the limit exactly and the title changes. The hand-driven clock is what makes this edge
  // testable.
  EXPECT_EQ(editTitle(w, "undo"), "Undo");
  clock->advance(1ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Move");

  // Ctrl+Z puts it back; Redo offers the move.
  QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NEAR(rectBox().xmin, home.xmin, 1e-6);
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo");
  // With the move undone there is nothing left to undo, so that title is plain again, while Redo
  // names the step. The edited mark stays on: going back by undo does not clear it here.
  EXPECT_EQ(editTitle(w, "redo"), "Redo Move");
  EXPECT_TRUE(w->isWindowModified());
  // Edit ▸ Redo is the same action as Ctrl+Shift+Z on the canvas.
  w->menus()->action("redo")->trigger();
  EXPECT_NEAR(rectBox().xmin, moved.xmin, 1e-6);
  QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NEAR(rectBox().xmin, moved.xmin, 1e-6);
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Move");

  // Ctrl+S replaces the file with one holding the move.
  struct stat old {};
  // The inode number is noted before the save. A file written in place keeps it; a new file
  // renamed over the old one brings another.
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  QTest::keyClick(c, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isWindowModified(); }, 5000));
  const std::string saved = read_bytes(file);
  EXPECT_EQ(saved.find("data-norv-nid"), std::string::npos);
  EXPECT_NE(saved, read_bytes(fixture));
  {
    // The saved bytes are read back by a fresh document core, so the check covers a file that can
    // be opened again, not just its text. "Zwei Ebenen" is in the fixture and was not touched by
    // the move.
    auto d = docmanager::DocumentCore::make(clock);
    ASSERT_TRUE(d->readFromData(saved, "public.svg-image"));
    EXPECT_NE(d->svg_string().find("Zwei Ebenen"), std::string::npos) << "the rest is kept";
  }
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 0777, 0640u) << "mode kept";
  EXPECT_NE(now.st_ino, old.st_ino) << "replaced whole, by rename";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
  EXPECT_TRUE(alerts.empty());

  // In a folder that refuses the save: an alert with the system's message;
  // the file and the mark stay.
  QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
  // Undoing the saved move makes the document edited again, which gives the next Ctrl+S something
  // to write.
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 2000));
  // Made after the last good save. Its destructor unlocks the folder when the test ends, also when
  // it ends by the skip below.
  ReadOnlyFolder locked(dir);
  if (locked.message().empty()) GTEST_SKIP() << "this system lets us write into any folder";
  QTest::keyClick(c, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 5000));
  EXPECT_EQ(alerts[0].first, "The document \u201Ctwo-layers.svg\u201D could not be saved.");
  // The alert has to carry the reason the system gave for refusing the probe, name the folder, and
  // keep quiet about the temporary file.
  EXPECT_NE(alerts[0].second.find(locked.message()), std::string::npos) << alerts[0].second;
  EXPECT_NE(alerts[0].second.find("in the folder \u201Cdrawings\u201D"), std::string::npos) << "names the folder";
  EXPECT_EQ(alerts[0].second.find(".tmp"), std::string::npos) << "not the temporary file";
  EXPECT_EQ(read_bytes(file), saved);
  EXPECT_TRUE(w->isWindowModified());
}

// The canvas's own chords travel the menus' router: one key, one action.
TEST_F(ShellDocument, CanvasActionsGoThroughTheMenuRouter) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  auto* app = dynamic_cast<NorvActionTable*>(&shell->delegate().responder());
  ASSERT_NE(app, nullptr);
  // The three actions are added to the application's own table and note here that they ran. The
  // list being empty at the end shows that the document answered first and passed nothing on.
  std::vector<std::string> ran;
  app->add("x_toggle_tools_palette", [&] { ran.push_back("tools"); });
  app->add("x_transform_again_copy", [&] { ran.push_back("again"); });
  app->add("x_transform_again", [&] { ran.push_back("again"); });
  // The document manager answers the palette toggle before the
  // application (and greys it while no such palette exists), and Transform
  // Again: nothing goes on to the application.
  std::shared_ptr<engine::NorvSkiaEngine> e = w->document().manager().current_skia_engine();
  e->js_select_all_a();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().manager().svg_info_panel_sui_vm.svg_panel.get().has_value(); },
                              2000))
      << "the menus see the selection";
  engine::NorvLastTransform move;
  // A remembered move of 5 along x is planted in the engine, so Transform Again has something to
  // repeat without a drag before it.
  move.kind = "move";
  move.dx = 5;
  e->last_transform = move;
  // Transform Again (Ctrl+D) repeats the move once; Ctrl+Z takes back only
  // that step. As Copy (Ctrl+Shift+D, also the canvas's own chord) copies.
  QAction* again = w->menus()->action("x_transform_again");
  QAction* copy = w->menus()->action("x_transform_again_copy");
  ASSERT_TRUE(again && copy);
  EXPECT_TRUE(again->text().endsWith("\tCtrl+D"));
  EXPECT_TRUE(copy->text().endsWith("\tCtrl+Shift+D"));
  EXPECT_NE(w->menus()->chord_action("Ctrl+D"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->router().validate("x_transform_again").enabled; }, 3000));
  // Steps are counted from here: the cursor goes up by one when a step is recorded and down by one
  // on undo, so cursor + 1 means one step and not two.
  const std::int64_t cursor = e->native_model->undoCursor();
  again->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->native_model->undoCursor() == cursor + 1; }, 2000));
  EXPECT_EQ(e->native_model->undoLabel(), "Move");
  QTest::keyClick(w->canvasWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return e->native_model->undoCursor() == cursor; }, 2000));
  copy->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return e->native_model->undoLabel() == "Duplicate"; }, 2000))
      << e->native_model->undoLabel();
  QTest::keyClick(w->canvasWidget(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_TRUE(ran.empty());
}

TEST_F(ShellDocument, TypeToolTextIsOneUndoStepAndDoubleClickEditsItWithTheClipboard) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  clock->advance(2100ms);
  canvas::NorvCanvasWidget* c = w->canvasWidget();
  canvas::NorvSkiaView& view = c->view();
  c->setFocus();
  // "t", a click on empty page, "Hello", Escape.
  QTest::keyClick(c, Qt::Key_T);
  EXPECT_EQ(view.activeTool(), "text");
  // Page position 100, 720 is well below the rectangle, which ends at y 270, and still above the
  // page's end at 792.
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 100, 720));
  ASSERT_TRUE(view.textEditOn());
  QTest::keyClicks(c, QStringLiteral("Hello"));
  EXPECT_EQ(view.textEditor()->content_, "Hello");
  QTest::keyClick(c, Qt::Key_Escape);
  EXPECT_FALSE(view.textEditOn());
  ASSERT_EQ(view.selection().size(), 1u) << "the new text is selected";
  // Kept so that the double click can be shown to reopen this text and not to start another.
  const std::uint64_t made = view.selection()[0];
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Text");

  // A double click edits it; a second one selects the word; it is copied
  // and pasted at the end.
  QTest::qWait(600);  // not one double click with the click above
  view.setActiveTool("select");
  // A little to the right of and above the first click, where the letters stand: the text runs
  // rightwards from its start and rises from its baseline.
  const QPoint on = viewPointOf(w, 110, 712);
  QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, on);
  ASSERT_TRUE(view.textEditOn());
  EXPECT_EQ(view.textEditNode(), made);
  // The first double click opened the editor; the same gesture inside an open editor selects a
  // word. Both go to one point, so the state of the view makes the difference.
  QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, on);
  EXPECT_EQ(view.teSelectedString().value_or(""), "Hello");
  QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello"));
  // End drops the selection and puts the caret after the word. Without it the paste would replace
  // "Hello" with itself and the text would not grow.
  QTest::keyClick(c, Qt::Key_End);
  QTest::keyClick(c, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view.textEditor()->content_, "HelloHello");
  // Edit > Undo while the paste is still open typing.
  w->menus()->action("undo")->trigger();
  QTest::qWait(50);
  ASSERT_TRUE(view.textEditOn()) << "the session follows the undo";
  EXPECT_EQ(view.textEditor()->content_, "Hello");
  QTest::keyClick(c, Qt::Key_Escape);
  const svgscene::Node* text = svgscene::find_node(view.boundScene()->root(), made);
  ASSERT_NE(text, nullptr);
  // The text may be spread over several child nodes, so they are joined before the comparison.
  std::string after;
  for (const svgscene::Node& ch : text->children) after += ch.text.str();
  EXPECT_EQ(after, "Hello") << "undo takes back the paste";
}

TEST_F(ShellDocument, PrintingToAPdfFileWritesTheExportedPages) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  const fs::path out = tmp / "printed.pdf";
  // Takes the place of the print dialog: it sets the printer to write a PDF file and returns true,
  // as if the user had accepted.
  w->print_dialog_override = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(out.string()));
    return true;
  };
  w->menus()->action("x_print")->trigger();
  // The pages are made on the long-work worker; the dialog follows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out); }, 20000));
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(read_bytes(out).rfind("%PDF-", 0), 0u);
  std::string info;
  // pdfinfo has to be installed. Its error output is joined in, so a failing check prints why;
  // without the tool, info lacks the lines looked for and the checks fail.
  if (FILE* f = ::popen(("pdfinfo '" + out.string() + "' 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) info.append(buf, n);
    ::pclose(f);
  }
  EXPECT_NE(info.find("Creator:         Norvane (Skia native export)"), std::string::npos)
      << "our export, not Qt's own drawing:\n" << info;
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << "sized from the drawing";
}

TEST_F(ShellDocument, ContentContinuedFromAnotherDeviceOpensAsAnEditedNewDocument) {
  shell->host().open_document_from_content(read_bytes(fixture));
  auto windows = shell->documents().windows();
  ASSERT_EQ(windows.size(), 1u);
  NorvDocumentWindow* w = windows[0];
  // Full opacity is taken as the sign that the new window is ready and shown.
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->windowOpacity() == 1.0; }, 5000));
  EXPECT_TRUE(w->documentTitle().startsWith("Untitled @ ")) << w->documentTitle().toStdString();
  // The content has no file, so it counts as unsaved work, but the mark is kept back during the
  // boot window. It shows after 2100 ms on the test clock.
  EXPECT_FALSE(w->isWindowModified()) << "held back while booting";
  svgscene::Scene* scene = w->canvasWidget()->view().boundScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(canvas::norv_find_by_id(scene->root(), "rect"), nullptr) << "the continued drawing";
  clock->advance(2100ms);
  EXPECT_TRUE(w->isWindowModified());
}

TEST_F(ShellDocument, ClosingAnEditedWindowAsks) {
  // A name with a percent sign, a blank and quotes. The question has to show it as it is; taken as
  // a format string or escaped, it would come out changed.
  const fs::path file = tmp / "50% \"plan\".svg";
  NorvDocumentWindow* w = openEdited(file);
  ASSERT_NE(w, nullptr);
  // Turns null when Qt deletes the window, which a plain pointer cannot tell.
  QPointer<NorvDocumentWindow> alive(w);
  const std::string original = read_bytes(file);

  // Cancel keeps the window.
  NorvSaveChangesDialogView* question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->questionLabel()->text(), "Do you want to save the changes you made to \"50% \"plan\"\"?");
  w->close();  // a second close while asking changes nothing
  QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
  // Carries out pending deleteLater calls now. A question still waiting for its deletion could
  // otherwise be found again by the next askOnClose.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::qWait(50);
  ASSERT_TRUE(alive);
  EXPECT_TRUE(w->isVisible());

  // Save writes, then closes.
  question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
  EXPECT_NE(read_bytes(file), original);
}

// Quit asks right after closing every window, before Qt deletes them: a
// closed window is no open document any more, so the program can end.
TEST_F(ShellDocument, AClosedWindowIsNoOpenDocumentBeforeItIsDeleted) {
  const fs::path file = tmp / "closing.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(shell->documents().has_open_documents());
  // Asked the moment the window closes, as Quit asks, while it still exists.
  std::optional<bool> openAtClose;
  // With w as the context object the connection ends with the window. The answer is taken while
  // documentClosed is being sent, before the window is deleted, and checked afterwards; the empty
  // optional means not asked yet, which a plain bool could not tell from false.
  QObject::connect(w, &NorvDocumentWindow::documentClosed, w,
                   [&](NorvDocumentWindow*) { openAtClose = shell->documents().has_open_documents(); });
  w->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return openAtClose.has_value(); }, 3000));
  EXPECT_FALSE(*openAtClose);
}

TEST_F(ShellDocument, DontSaveClosesUnwrittenAndAFailedSaveKeepsTheWindow) {
  const fs::path file = tmp / "d.svg";
  NorvDocumentWindow* w = openEdited(file);
  ASSERT_NE(w, nullptr);
  QPointer<NorvDocumentWindow> alive(w);

  // The file turned into a folder: saving fails, the window stays.
  fs::remove(file);
  // A folder now has the file's name, so neither writing to it nor renaming a file over it can
  // succeed. This failure needs no change of permissions and holds for the superuser too.
  fs::create_directory(file);
  NorvSaveChangesDialogView* question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 5000));
  // Gives a close that should not have gone on the time to delete the window before alive is
  // checked.
  QTest::qWait(50);
  EXPECT_TRUE(alive);
  EXPECT_EQ(alerts[0].first, "The document \u201Cd.svg\u201D could not be saved.");

  fs::remove(file);
  question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::keyClick(question, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
  EXPECT_FALSE(fs::exists(file)) << "Don't Save writes nothing";
}

// Quit asks the edited documents one after the other. Cancel ends the quit
// with every window as it was, the palettes included; answering each in
// turn ends the program.
TEST_F(ShellDocument, QuitAsksEachDocumentInTurnAndCancelKeepsEveryWindow) {
  // a goes through the helper, which expects a single window. b is therefore opened through the
  // document list and takes the same steps one by one: wait, boot window, edit.
  NorvDocumentWindow* a = openEdited(tmp / "a.svg");
  ASSERT_NE(a, nullptr);
  fs::copy_file(fixture, tmp / "b.svg");
  shell->documents().open_document((tmp / "b.svg").string());
  ASSERT_EQ(shell->documents().windows().size(), 2u);
  NorvDocumentWindow* b = shell->documents().windows().back();
  ASSERT_TRUE(QTest::qWaitFor([b] { return b->windowOpacity() == 1.0; }, 5000));
  clock->advance(2100ms);
  editThroughMenus(b);
  shell->palettes().showPalette("Tools");
  QWidget* tools = ui::QtPaletteHost::panelWidget(shell->palettes().panel("Tools").get());
  ASSERT_NE(tools, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 2000));
  int exits = 0;
  // Replaces the program's exit, which would end the tests as well, and counts how often the end
  // is reached.
  shell->host().exit_override = [&] { ++exits; };
  // Only a visible question counts, because an answered one can still be a child of the window
  // until Qt deletes it. A null window gives null, so this can be called after a window has gone.
  const auto question = [](NorvDocumentWindow* w) -> NorvSaveChangesDialogView* {
    if (!w) return nullptr;
    for (auto* q : w->findChildren<NorvSaveChangesDialogView*>())
      if (q->isVisible()) return q;
    return nullptr;
  };
  QPointer<NorvDocumentWindow> alive_a(a), alive_b(b);

  shell->host().quit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return question(a) != nullptr; }, 2000));
  EXPECT_EQ(question(b), nullptr) << "one question at a time";
  QTest::mouseClick(question(a)->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->host().quitting(); }, 2000));
  QTest::qWait(50);
  EXPECT_TRUE(alive_a && a->isVisible());
  EXPECT_TRUE(alive_b && b->isVisible());
  EXPECT_EQ(question(b), nullptr);
  EXPECT_TRUE(tools->isVisible()) << "Cancel leaves the palettes shown";
  EXPECT_EQ(exits, 0);

  // The second round starts afresh with a, whose earlier Cancel is not remembered. Don't Save
  // there brings up b's question, and exits stays 0 until b is answered as well.
  shell->host().quit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return question(alive_a) != nullptr; }, 2000));
  QTest::mouseClick(question(alive_a)->dontSaveButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return question(alive_b) != nullptr; }, 3000)) << "the next document asks";
  EXPECT_EQ(exits, 0);
  QTest::mouseClick(question(alive_b)->dontSaveButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, 3000));
}

TEST_F(ShellDocument, NewFromTheStartWindowThenSaveAsNamesTheWindow) {
  ASSERT_NE(shell->host().start_window(), nullptr);
  QTest::mouseClick(shell->host().start_window()->findChild<QPushButton*>("norv.start.new"), Qt::LeftButton);
  auto windows = shell->documents().windows();
  ASSERT_EQ(windows.size(), 1u);
  NorvDocumentWindow* w = windows[0];
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->windowOpacity() == 1.0; }, 5000));
  EXPECT_TRUE(w->documentTitle().startsWith("Untitled @ ")) << w->documentTitle().toStdString();
  clock->advance(2100ms);
  EXPECT_FALSE(w->isWindowModified());

  std::vector<fs::path> suggested;
  // Takes the place of the save panel: it notes the suggested path and answers with a fixed one in
  // tmp.
  w->save_panel_override = [&](const fs::path& s) {
    suggested.push_back(s);
    return tmp / "fresh.svg";
  };
  w->alert_override = [this](const std::string& m, const std::string& i) { alerts.emplace_back(m, i); };
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);  // no file yet: Save runs Save As
  // Checked without a wait: the panel is asked for while the key is still being handled. The file
  // may be written later, so that is waited for.
  ASSERT_EQ(suggested.size(), 1u);
  EXPECT_EQ(suggested[0].filename(), "Untitled.svg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "fresh.svg"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->documentTitle().startsWith("fresh.svg @ "); }, 3000))
      << w->documentTitle().toStdString();
  EXPECT_NE(read_bytes(tmp / "fresh.svg").find("<svg"), std::string::npos);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellDocument, ClosingTheLastDocumentBringsTheStartWindowBack) {
  NorvDocumentWindow* first = openThroughMenu(fixture);
  ASSERT_NE(first, nullptr);
  shell->documents().new_document();
  ASSERT_EQ(shell->documents().windows().size(), 2u);
  NorvDocumentWindow* second = shell->documents().windows()[1];
  QPointer<NorvDocumentWindow> alive(first);
  first->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));
  EXPECT_FALSE(shell->host().start_window() && shell->host().start_window()->isVisible()) << "a document is left";
  second->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell->documents().windows().empty(); }, 2000));
  ASSERT_NE(shell->host().start_window(), nullptr);
  EXPECT_TRUE(shell->host().start_window()->isVisible());
}

TEST_F(ShellDocument, ClosingADocumentClosesItsDialogs) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  w->router().dispatch(NorvCommand("x_document_setup"));
  QPointer<NorvAuxDialogWindow> setup;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<NorvAuxDialogWindow*>(top); d && d->isVisible()) setup = d;
  ASSERT_FALSE(setup.isNull());
  EXPECT_EQ(setup->windowTitle(), "Document Setup");
  QPointer<NorvDocumentWindow> alive(w);
  w->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull() && setup.isNull(); }, 2000));
}

TEST_F(ShellDocument, AFileThatCannotBeOpenedLeavesTheStartWindow) {
  // Three bytes are too few for an SVG tag, so the content matches none of the kinds that can be
  // opened.
  tavelle::test::write_bytes(tmp / "tiny.svg", "<sv");
  std::vector<std::pair<std::string, std::string>> host_alerts;
  shell->host().alert_override = [&](const std::string& m, const std::string& i) { host_alerts.emplace_back(m, i); };
  shell->delegate().open_urls({(tmp / "tiny.svg").string()});
  // No wait before this: the alert has been raised by the time open_urls returns.
  ASSERT_EQ(host_alerts.size(), 1u);
  EXPECT_EQ(host_alerts[0].first, "The document \u201Ctiny.svg\u201D could not be opened.");
  EXPECT_EQ(host_alerts[0].second, "This file is neither an image nor an SVG/PDF page.");
  EXPECT_TRUE(shell->documents().windows().empty());
  ASSERT_NE(shell->host().start_window(), nullptr);
  EXPECT_TRUE(shell->host().start_window()->isVisible());
}

// With the rectangle tool, a click on the canvas opens the size dialog and
// its OK makes the rectangle there; a dropped SVG file is imported.
TEST_F(ShellDocument, ShapeClickOpensTheSizeDialogAndADroppedFileReachesTheDocument) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  canvas::NorvCanvasWidget* c = w->canvasWidget();
  canvas::NorvSkiaView& view = c->view();
  c->setFocus();
  QTest::keyClick(c, Qt::Key_R);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.activeTool() == "rect"; }, 2000));
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 100, 100));
  NorvAuxDialogWindow* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<NorvAuxDialogWindow*>(top); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      2000));
  QPointer<NorvAuxDialogWindow> watch = dialog;  // the window goes with its dialog
  EXPECT_EQ(dialog->windowTitle(), "Rectangle");
  EXPECT_EQ(dialog->windowType(), Qt::Tool);
  ASSERT_TRUE(type_number(dialog, "norv.dialog.w", "44"));
  auto* ok = dialog->findChild<QPushButton*>("norv.dialog.button.ok");
  ASSERT_NE(ok, nullptr);
  const std::int64_t before = w->document().manager().current_skia_engine()->native_model->undoCursor();
  ok->click();
  svgscene::Scene* scene = view.boundScene();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene->undoLabel() == "Create rect"; }, 2000)) << scene->undoLabel();
  EXPECT_EQ(w->document().manager().current_skia_engine()->native_model->undoCursor(), before + 1) << "one step";
  EXPECT_TRUE(!watch || !watch->isVisible()) << "OK closes the dialog";
  EXPECT_EQ(w->document().manager().aux_dialog, nullptr);

  // A drag with the rectangle tool makes the shape from the box, one step.
  const std::int64_t beforeDrag = w->document().manager().current_skia_engine()->native_model->undoCursor();
  drag(c, viewPointOf(w, 300, 500), viewPointOf(w, 380, 560));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->document().manager().current_skia_engine()->native_model->undoCursor() == beforeDrag + 1; },
      2000));
  EXPECT_EQ(scene->undoLabel(), "Create rect");

  const fs::path dropped = tmp / "dropped.svg";
  {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before it is dropped.
    std::ofstream(dropped) << R"(<svg xmlns="http://www.w3.org/2000/svg"><circle r="5"/></svg>)";
  }
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string()))});
  // The enter event comes before the drop, in the order Qt sends them; accepting it is how the
  // canvas says that it takes the file.
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &drop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene->undoLabel() == "Import SVG"; }, 2000)) << scene->undoLabel();
}

// The toolbox: its buttons name their tools; a click chooses one, a double
// click on a shape tool opens its size dialog, whose OK makes the shape at
// the centre of the page in one step.
TEST_F(ShellDocument, ToolboxDoubleClickOnAShapeToolMakesItOnThePageCentre) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  shell->palettes().showPalette("Tools");
  QWidget* tools = ui::QtPaletteHost::panelWidget(shell->palettes().panel("Tools").get());
  ASSERT_NE(tools, nullptr);
  auto* star = tools->findChild<QToolButton*>("norv.tools.star");
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->accessibleName(), "Star Tool");
  star->click();
  canvas::NorvSkiaView& view = w->canvasWidget()->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.activeTool() == "star"; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return star->isChecked(); }, 2000)) << "the current tool is marked";

  auto* rect = tools->findChild<QToolButton*>("norv.tools.rect");
  ASSERT_NE(rect, nullptr);
  QTest::mouseDClick(rect, Qt::LeftButton);
  NorvAuxDialogWindow* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<NorvAuxDialogWindow*>(top); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      2000));
  EXPECT_EQ(dialog->windowTitle(), "Rectangle");
  ASSERT_TRUE(type_number(dialog, "norv.dialog.w", "100"));
  ASSERT_TRUE(type_number(dialog, "norv.dialog.h", "50"));
  auto* model = w->document().manager().current_skia_engine()->native_model.get();
  const std::int64_t before = model->undoCursor();
  dialog->findChild<QPushButton*>("norv.dialog.button.ok")->click();
  svgscene::Scene* scene = view.boundScene();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->undoCursor() == before + 1; }, 2000));
  EXPECT_EQ(scene->undoLabel(), "Create rect");
  const auto [pw, ph] = w->document().manager().svg_bottom_panel_sui_vm.svg_canvas_size.get();
  ASSERT_EQ(scene->selection_.size(), 1u);
  const svgscene::Node* made = svgscene::find_node(scene->root(), scene->selection_.front());
  ASSERT_NE(made, nullptr);
  // Centred means half the page less half the shape. For the 612 by 792 page, 306 - 50 gives x 256
  // and 396 - 25 gives y 371.
  EXPECT_DOUBLE_EQ(std::stod(svgscene::get_attr(*made, "x").str()), pw / 2 - 50);
  EXPECT_DOUBLE_EQ(std::stod(svgscene::get_attr(*made, "y").str()), ph / 2 - 25);
}

// Bringing content in through the window: a dropped PNG lands at the drop
// point as "Place Image", Ctrl+V of SVG text from the system clipboard brings
// the artwork, and Import PDF... picks a page in the picker (arrows, then a
// double-click) and opens it as a new window.
TEST_F(ShellDocument, DroppedImagePastedSvgAndImportedPdfPage) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  canvas::NorvCanvasWidget* c = w->canvasWidget();
  svgscene::Scene* scene = c->view().boundScene();
  const fs::path png = tmp / "dropped.png";
  {
    std::vector<std::uint8_t> rgba(50 * 25 * 4, 0xc0);
    // The last argument is the row length in bytes: 50 pixels of 4 bytes are 200. The buffer is
    // filled with one value, as the test looks at size and place, not at colours.
    std::ofstream(png, std::ios::binary) << *gfx::EncodePngRGBA(50, 25, rgba.data(), 200);
  }
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string()))});
  QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &enter);
  QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &drop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene->undoLabel() == "Place Image"; }, 2000)) << scene->undoLabel();
  clock->advance(250ms);  // the Edit menu is retitled 200 ms after the change
  EXPECT_EQ(editTitle(w, "undo"), "Undo Place Image");
  const svgscene::Point at = c->view().contentPointFromViewPoint({300, 200});
  const svgscene::Node* image = nullptr;
  // Walks the whole tree with an explicit stack and no recursion. The image's id is not known to
  // the test, so its node is found by its tag.
  std::vector<const svgscene::Node*> stack{&scene->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->tag == svgscene::ElementKind::image) image = n;
    for (const svgscene::Node& k : n->children) stack.push_back(&k);
  }
  ASSERT_NE(image, nullptr);
  // The image is centred on the drop point: its left edge lies 25 units before it, half of 50, and
  // its top 12.5 above it, half of 25.
  EXPECT_NEAR(svgscene::attr_number(*image, "x", 0) + 25, at.x, 0.01);  // 50 px at 72 per inch: 50 wide
  EXPECT_NEAR(svgscene::attr_number(*image, "y", 0) + 12.5, at.y, 0.01);

  QApplication::clipboard()->setText(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><ellipse id="fromClipboard" rx="9" ry="4"/></svg>)");
  c->setFocus();
  QTest::keyClick(c, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene->undoLabel() != "Place Image"; }, 2000)) << "one paste step";
  EXPECT_EQ(svgscene::count_elements_of_kind(scene->root(), svgscene::ElementKind::ellipse), 1u);

  const fs::path pdf = tmp / "three.pdf";
  // Each page has its own size, so the size of the imported page tells which one was picked: 333
  // by 444 is the third.
  std::ofstream(pdf, std::ios::binary) << pdftest::make_pdf({{612, 792}, {300, 300}, {333, 444}});
  w->open_panel_override = [pdf](const std::string&, const std::vector<std::string>&) {
    return std::optional<std::string>(pdf.string());
  };
  // picked gathers the checks made inside the dialog, to be tested after it has closed. acted
  // keeps the timer from working the dialog twice.
  bool picked = false, acted = false;
  // The page choice runs its own modal loop: a timer of that loop finds the
  // dialog and works it.
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || acted) return;
    auto* first = dialog->findChild<QWidget*>("norv.pdfpicker.cell.1");
    auto* third = dialog->findChild<QWidget*>("norv.pdfpicker.cell.3");
    if (!first || !third) return;
    // Keys go to the focused cell only once the dialog is the active window
    // (on a loaded machine the first polls can come before it is).
    if (!dialog->isActiveWindow() || !first->hasFocus()) {
      dialog->activateWindow();
      first->setFocus();
      return;
    }
    // Set before the first key, because handling the keys or the double click may turn the event
    // loop and let the timer fire again.
    acted = true;
    auto* info = dialog->findChild<QLabel*>("norv.pdfpicker.informative");
    picked = info && info->text() == "This PDF has 3 pages. Choose the page to open.";
    QTest::keyClick(first, Qt::Key_Right);
    // Sent to whatever has the focus after the first arrow, not to the first cell: the focus moves
    // from 1 to 2 and then to 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    picked = picked && QApplication::focusWidget() == third;
    QTest::mouseDClick(third, Qt::LeftButton);
  });
  poll.start();
  // The timer has to be running before this, since the page dialog's own loop can keep trigger
  // from returning.
  w->menus()->action("x_import_pdf")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell->documents().windows().size() == 2; }, 5000));
  EXPECT_TRUE(picked);
  NorvDocumentWindow* imported = shell->documents().windows().back();
  EXPECT_TRUE(imported->documentTitle().startsWith("Untitled")) << imported->documentTitle().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return imported->canvasWidget()->view().boundScene() != nullptr; }, 5000));
  auto [pw, ph] = imported->document().manager().current_skia_engine()->documentPageSize();
  EXPECT_EQ(pw, 333);
  EXPECT_EQ(ph, 444);
  // Clears the edited mark, so that the new window can close at the end without a question.
  imported->document().core().updateChangeCount(docmanager::ChangeKind::cleared);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window's chrome: tabs, zoom field, status row, scrollbars, rulers.

class ShellChrome : public ShellDocument {
 protected:
  static std::string exportedSVG(NorvDocumentWindow* w) {
    std::string svg;
    // svg is returned straight after the call, so this relies on the callback having run by the
    // time the call returns. An export that gives no value becomes an empty string.
    w->document().manager().current_skia_engine()->js_get_svg_string_block(
        [&](std::optional<std::string> v, std::optional<KBGenericError>) { svg = v.value_or(""); });
    return svg;
  }
  static QPoint tabCentre(NorvTabBarWidget* bar, int index) {
    // The middle of a tab in the bar's own coordinates, taken from the strip's layout. at throws
    // for an index without a tab, so a test first waits until the bar has its tabs.
    const NorvTabRect& t = bar->strip().layout().geom.at(static_cast<std::size_t>(index)).tab;
    return QPoint(static_cast<int>(t.x + t.w / 2), static_cast<int>(t.y + t.h / 2));
  }
};

TEST_F(ShellChrome, EveryWindowShowsATabPerDocumentAndATabClickBringsItsWindowForward) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* first = openThroughMenu(file);
  ASSERT_NE(first, nullptr);
  first->menus()->action("newDocument")->trigger();
  auto windows = shell->documents().windows();
  ASSERT_EQ(windows.size(), 2u);
  NorvDocumentWindow* second = windows.back();
  ASSERT_TRUE(QTest::qWaitFor([second] { return second->windowOpacity() == 1.0; }, 5000));
  EXPECT_NE(first->tabId(), second->tabId());

  for (NorvDocumentWindow* w : windows) {
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->tabBar()->tabTitles().size() == 2; }, 3000));
    EXPECT_EQ(w->tabBar()->tabTitles(), (QStringList{"two-layers.svg", "Untitled"}));
    EXPECT_EQ(w->tabBar()->accessibleName(), "Document Tabs");
    const auto& items = w->tabBar()->strip().items();
    EXPECT_EQ(items[0].selected, w == first);
    EXPECT_EQ(items[1].selected, w == second);
  }
  // A click on the first document's tab in the second window.
  second->activateWindow();
  // The second window was made active just before, so the first becoming active is the effect of
  // the click. Tab 0 is the first document in either bar.
  QTest::mouseClick(second->tabBar(), Qt::LeftButton, Qt::NoModifier, tabCentre(second->tabBar(), 0));
  EXPECT_TRUE(QTest::qWaitFor([first] { return QApplication::activeWindow() == first; }, 3000));
  // The second document's edited mark is cleared, so that the middle click can close its window
  // without a question.
  second->document().core().updateChangeCount(docmanager::ChangeKind::cleared);
  // A middle click on a tab closes its window.
  QTest::mouseClick(first->tabBar(), Qt::MiddleButton, Qt::NoModifier, tabCentre(first->tabBar(), 1));
  EXPECT_TRUE(QTest::qWaitFor([this] { return shell->documents().windows().size() == 1; }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([first] { return first->tabBar()->tabTitles() == QStringList{"two-layers.svg"}; }, 3000));
}

TEST_F(ShellChrome, TypedZoomStatusModesAndScrollbarsDriveTheCanvas) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  canvas::NorvSkiaView& view = w->canvasWidget()->view();
  NorvStatusRowWidget* row = w->statusRow();
  EXPECT_EQ(row->height(), 22);
  EXPECT_EQ(w->verticalScrollbar()->width(), 16);
  EXPECT_EQ(row->zoomField()->accessibleName(), "Zoom");
  EXPECT_EQ(row->statusButton()->text(), "Selection");

  // Three ways to write a zoom: a bare number, one with a blank and a percent sign, and one with
  // an exponent, where 1e2 is 100. After Return the field shows its own spelling of the value,
  // whatever was typed.
  for (auto [typed, expected] : {std::pair{"200", 200.0}, std::pair{"150 %", 150.0}, std::pair{"1e2", 100.0}}) {
    row->zoomField()->selectAll();
    QTest::keyClicks(row->zoomField(), typed);
    QTest::keyClick(row->zoomField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(view.zoomPercent() - expected) < 0.01; }, 3000)) << typed;
    EXPECT_EQ(row->zoomField()->text().toStdString(), norv_zoom_field_text(expected)) << typed;
  }
  row->zoomField()->selectAll();
  // A decimal comma is not read. The field goes back to the 100 left by the last pass of the loop.
  QTest::keyClicks(row->zoomField(), "12,5");
  QTest::keyClick(row->zoomField(), Qt::Key_Return);
  EXPECT_EQ(row->zoomField()->text(), "100%") << "unreadable text reverts";

  row->setStatusMode(NorvStatusMode::canvas_size);
  EXPECT_EQ(row->statusButton()->text(), "612 x 792 px");
  row->setStatusMode(NorvStatusMode::zoom_level);
  EXPECT_EQ(row->statusButton()->text(), "Zoom: 100%");

  // At 400 % the page overflows the view both ways: the arrows and the knob pan.
  row->zoomField()->selectAll();
  QTest::keyClicks(row->zoomField(), "400");
  QTest::keyClick(row->zoomField(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(view.zoomPercent() - 400) < 0.01; }, 3000));
  auto scroll = [w] { return w->document().manager().workarea_scroll(); };
  ASSERT_TRUE(scroll());
  const double x0 = scroll()->scroll_x;
  NorvScrollbarWidget* hbar = row->scrollbar();
  QTest::mouseClick(hbar, Qt::LeftButton, Qt::NoModifier, QPoint(hbar->width() - 5, hbar->height() / 2));
  // The step stops at the end of the range, which is content width less view width. If that were
  // 1500 and the start 1480, the arrow would give 1500 and not 1520.
  EXPECT_NEAR(scroll()->scroll_x, std::min(x0 + 40, scroll()->content_w - scroll()->view_w), 1e-6)
      << "the right arrow steps 40 points";
  NorvScrollbarWidget* vbar = w->verticalScrollbar();
  const double y0 = scroll()->scroll_y;
  // The knob moves in the track between the two arrows, so their lengths come off the bar's height
  // first.
  const NorvKnob k = vbar->controller().knob(vbar->height() - 2 * kNorvScrollArrowLength);
  // offset counts from the start of the track, so the arrow's length is added back; half the
  // knob's length more is its middle. The 8 is the middle of the bar's width of 16.
  const QPoint knob(8, static_cast<int>(kNorvScrollArrowLength + k.offset + k.length / 2));
  drag(vbar, knob, knob + QPoint(0, 30));
  EXPECT_GT(scroll()->scroll_y, y0 + 1) << "dragging the knob down scrolls down";
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->document().manager().svg_bottom_panel_sui_vm.svg_workarea_scroll.get() == scroll(); }, 3000));
}

TEST_F(ShellChrome, RulersShowFromTheViewMenuAndADragLeavesAGuide) {
  // The preference is shared by the whole program and decides how the window opens, so it is set
  // before that. The last line of the test sets it to hidden again for the tests that follow.
  LmPrefUIObj::shared().settings.view_rulers = false;
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  NorvRulerContainerWidget* box = w->rulerContainer();
  EXPECT_FALSE(box->model().rulersVisible()) << "the stored preference says hidden";
  EXPECT_EQ(box->canvasWidget()->geometry(), box->rect());

  w->menus()->refresh();
  EXPECT_EQ(w->menus()->action("x_view_rulers")->text(), "Show Rulers\tCtrl+R");
  QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([box] { return box->model().rulersVisible(); }, 3000));
  w->menus()->refresh();
  EXPECT_EQ(w->menus()->action("x_view_rulers")->text(), "Hide Rulers\tCtrl+R");
  // With rulers on, the canvas gives up 16 pixels at the top and at the left; with them hidden it
  // had the whole container.
  EXPECT_EQ(box->canvasWidget()->geometry(), QRect(16, 16, box->width() - 16, box->height() - 16));

  // A click on the top ruler asks for the position; the answer makes a guide.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(200, 8));
  NorvAuxDialogWindow* guide = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<NorvAuxDialogWindow*>(top); d && d->isVisible()) guide = d;
        return guide != nullptr;
      },
      2000));
  EXPECT_EQ(guide->windowTitle(), "Guide");
  ASSERT_TRUE(type_number(guide, "norv.dialog.value", "100"));
  guide->findChild<QPushButton*>("norv.dialog.button.ok")->click();
  // The top ruler gives a horizontal guide, marked h, and the number typed becomes its y: 100 is
  // found as y1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return exportedSVG(w).find("data-norv-guide=\"h\"") != std::string::npos; }, 3000));
  EXPECT_NE(exportedSVG(w).find("y1=\"100\""), std::string::npos);

  // A drag out of the left ruler into the canvas drops a vertical guide
  // where it is released.
  drag(box, QPoint(8, 200), QPoint(300, 220));
  EXPECT_TRUE(QTest::qWaitFor([&] { return exportedSVG(w).find("data-norv-guide=\"v\"") != std::string::npos; }, 3000));
  // Escape during a drag: nothing more.
  const std::string before = exportedSVG(w);
  // Pressed on the ruler and moved over the canvas but not released, so the ghost is active when
  // Escape comes.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(200, 8));
  QMouseEvent move(QEvent::MouseMove, QPointF(200, 300), box->mapToGlobal(QPointF(200, 300)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  EXPECT_TRUE(box->model().ghost().active());
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(box->model().ghost().active());
  // The release still arrives after Escape, as when a user lets go of the button. It must not drop
  // the guide that was given up, so the export has to stay the same text.
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
  QTest::qWait(50);
  EXPECT_EQ(exportedSVG(w), before);
  LmPrefUIObj::shared().settings.view_rulers = false;
}

TEST_F(ShellChrome, TheViewMenuOpensASecondCanvasWindowOnTheSameDrawing) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->canvasWindow(), nullptr);
  w->menus()->action("x_open_gpu_window")->trigger();
  NorvGPUWindow* second = w->canvasWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  canvas::NorvSkiaView& view = second->rulerContainer()->canvasWidget()->view();
  EXPECT_EQ(view.masterModel(), w->document().manager().current_skia_engine()->native_model)
      << "both canvases show the one master scene";
  ASSERT_TRUE(QTest::qWaitFor([second] { return second->windowTitle().startsWith("two-layers.svg @ "); }, 3000));
  view.setZoomPercent(250);
  EXPECT_TRUE(QTest::qWaitFor([second] { return second->windowTitle().startsWith("two-layers.svg @ 250% "); }, 3000))
      << second->windowTitle().toStdString();
  EXPECT_EQ(w->documentTitle().toStdString().find("@ 250%"), std::string::npos) << "the document window keeps its own zoom";

  // It has the menu bar of every document window, answering for this
  // document, and it shows the document window's selection as it changes.
  ASSERT_NE(second->menuBar(), nullptr);
  QStringList bar;
  for (QAction* a : second->menuBar()->actions()) bar << a->text();
  QStringList main;
  for (QAction* a : w->menuBar()->actions()) main << a->text();
  EXPECT_EQ(bar, main);
  w->menus()->action("x_select_all")->trigger();
  QCoreApplication::processEvents();
  const std::size_t all = w->canvasWidget()->view().selection().size();
  ASSERT_GT(all, 0u);
  EXPECT_EQ(view.selection(), w->canvasWidget()->view().selection()) << "the second canvas follows";
  w->menus()->action("x_deselect_all")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.selection().empty());
  view.applySelectionNids(view.masterModel()->masterSelectAllNids(std::nullopt));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->canvasWidget()->view().selection().size(), all) << "and the document window follows it";

  // A guide dragged out of the second window's rulers lands in the drawing.
  w->document().manager().rulers.visible.set(true);
  NorvRulerContainerWidget* box = second->rulerContainer();
  ASSERT_TRUE(box->model().rulersVisible());
  drag(box, QPoint(200, 8), QPoint(220, 200));
  EXPECT_TRUE(QTest::qWaitFor([&] { return exportedSVG(w).find("data-norv-guide=\"h\"") != std::string::npos; }, 3000));

  // Opened again while open: the same window, where it is.
  const QPoint at = second->pos();
  w->menus()->action("x_open_gpu_window")->trigger();
  EXPECT_EQ(w->canvasWindow(), second);
  EXPECT_EQ(second->pos(), at);

  second->close();
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->canvasWindow() == nullptr; }, 3000)) << "a closed window is forgotten";
  EXPECT_EQ(LmPrefUIObj::shared().settings.gpu_window_open, std::optional<bool>(false));
  w->menus()->action("x_open_gpu_window")->trigger();
  ASSERT_NE(w->canvasWindow(), nullptr) << "and made afresh";
  EXPECT_TRUE(w->canvasWindow()->isVisible());
  EXPECT_EQ(LmPrefUIObj::shared().settings.gpu_window_open, std::optional<bool>(true));
}

TEST_F(ShellChrome, AMoveInTheSecondCanvasWindowShowsInTheFirstAsOneUndoStep) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  w->menus()->action("x_open_gpu_window")->trigger();
  NorvGPUWindow* second = w->canvasWindow();
  ASSERT_NE(second, nullptr);
  canvas::NorvCanvasWidget* area = second->rulerContainer()->canvasWidget();
  canvas::NorvSkiaView& view = area->view();
  auto& model = *w->document().manager().current_skia_engine()->native_model;
  const std::int64_t before = model.undoCursor();
  // The rectangle's middle (world 200, 195) on the second canvas.
  const svgscene::Mat3 M = view.cameraMatrix();
  // The camera gives pixels of the drawing surface, while mouse events count in widget units: at a
  // backing scale of 2, surface pixel 300 is at 150 for the mouse. Dividing by the scale goes from
  // one to the other.
  const double s = view.backingScale();
  const QPoint from(static_cast<int>((M.a * 200 + M.c * 195 + M.e) / s), static_cast<int>((M.b * 200 + M.d * 195 + M.f) / s));
  drag(area, from, from + QPoint(60, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.undoCursor() == before + 1; }, 3000));
  // The rectangle starts at x 100 and y 120, so this text gone from the export means that it
  // moved. The same text back at the end means that one undo was enough.
  EXPECT_EQ(exportedSVG(w).find("x=\"100\" y=\"120\""), std::string::npos) << "the rectangle moved";
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 3000)) << "the document shows the edit";
  // The document window's canvas draws the moved rectangle: its old place
  // shows the page.
  canvas::NorvSkiaView& first = w->canvasWidget()->view();
  // Draws now instead of waiting for the next frame, so that the pixels read below are of the
  // moved scene.
  first.renderNow();
  const svgscene::Mat3 F = first.cameraMatrix();
  // 5 units inside the old top left corner, a place the rectangle has left by moving right and
  // down. There is no division by the scale here, because pixel reads the drawing surface itself.
  const int ox = static_cast<int>(F.a * 105 + F.c * 125 + F.e), oy = static_cast<int>(F.b * 105 + F.d * 125 + F.f);
  ASSERT_TRUE(first.cpuLayer() && first.cpuLayer()->contents);
  EXPECT_EQ(first.cpuLayer()->contents->pixel(ox, oy), 0xFFFFFFFFu);
  // One undo step takes it back.
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Move");
  w->menus()->action("undo")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.undoCursor() == before; }, 3000));
  EXPECT_NE(exportedSVG(w).find("x=\"100\" y=\"120\""), std::string::npos);
}

TEST_F(ShellChrome, FileRevertRestoresTheFileAndClearsTheEditedMark) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->router().validate("revertDocumentToSaved").enabled) << "nothing to revert yet";
  w->menus()->action("x_select_all")->trigger();
  QApplication::processEvents();
  w->menus()->action("delete")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 3000));
  ASSERT_EQ(exportedSVG(w).find("Zwei Ebenen"), std::string::npos);
  ASSERT_TRUE(w->router().validate("revertDocumentToSaved").enabled);
  EXPECT_EQ(w->menus()->action("revertDocumentToSaved"), nullptr) << "the platform's revert row is stripped";
  // Our own row, which the strip leaves, reaches the same revert.
  QAction* row = w->menus()->action("x_revert_to_saved");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(), "Revert");
  row->trigger();
  QApplication::processEvents();
  EXPECT_NE(exportedSVG(w).find("Zwei Ebenen"), std::string::npos) << "the file's content is back";
  QTest::qWait(300);
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(w->document().is_edited());
  EXPECT_FALSE(w->router().validate("undo").enabled) << "nothing to undo after a revert";
}

TEST_F(ShellChrome, LutPreviewFromTheViewMenuInvertsThePageColours) {
  const fs::path lut = tavelle::test::data_path("app/invert.cube");
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  // Counts how often the file is asked for: once when the preview is first switched on, and not
  // again when it is switched off.
  int asked = 0;
  w->open_panel_override = [&](const std::string& message, const std::vector<std::string>& ext) -> std::optional<std::string> {
    ++asked;
    EXPECT_EQ(message, "Choose the LUT file (.cube or .3dl) applied to the canvas as the display preview");
    EXPECT_EQ(ext, (std::vector<std::string>{"cube", "3dl"}));
    return lut.string();
  };
  canvas::NorvSkiaView& view = w->canvasWidget()->view();
  // Draws first, then maps the page point through the camera and reads that pixel, so each call
  // shows the present state of the view.
  auto pagePixel = [&view](double wx, double wy) {
    view.renderNow();
    const svgscene::Mat3 M = view.cameraMatrix();
    return view.cpuLayer()->contents->pixel(static_cast<int>(M.a * wx + M.c * wy + M.e),
                                           static_cast<int>(M.b * wx + M.d * wy + M.f));
  };
  ASSERT_EQ(pagePixel(50, 50), 0xFFFFFFFFu);
  w->menus()->action("x_toggle_lut_preview")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pagePixel(50, 50), 0xFF000000u) << "white paper shows black";
  // Inverting takes each channel from FF: the rectangle's 3366CC gives CC9933, as FF - 33 is CC,
  // FF - 66 is 99 and FF - CC is 33.
  EXPECT_EQ(pagePixel(200, 195), 0xFFCC9933u) << "the blue rectangle shows its inverse";
  EXPECT_NE(w->windowTitle().indexOf("LUT Preview"), -1);
  w->menus()->action("x_toggle_lut_preview")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pagePixel(50, 50), 0xFFFFFFFFu);
  // The preview and its path are kept in the shared preferences; left there, they could change the
  // colours in tests that follow.
  LmPrefUIObj::shared().settings.lut_preview.reset();
  LmPrefUIObj::shared().settings.lut_preview_path.reset();
}

TEST_F(ShellChrome, HelpKeyboardShortcutsListsTheMenuBarsShortcuts) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  w->menus()->action("x_keyboard_shortcuts")->trigger();
  NorvShortcutsWindow& sw = NorvShortcutsWindow::shared();
  EXPECT_TRUE(sw.isVisible());
  QStringList rows;
  // Each row becomes title, bar, chord. A menu's header has no chord, so File comes out as
  // "File|"; trimmed takes off blanks around the title.
  for (int i = 0; i < sw.list()->topLevelItemCount(); ++i)
    rows << sw.list()->topLevelItem(i)->text(0).trimmed() + "|" + sw.list()->topLevelItem(i)->text(1);
  EXPECT_TRUE(rows.contains("File|")) << rows.join(", ").toStdString();
  EXPECT_TRUE(rows.contains("Save|Ctrl+S"));
  EXPECT_TRUE(rows.contains("LUT Preview|Ctrl+Alt+Y"));
  EXPECT_TRUE(rows.contains("Keyboard Shortcuts…|Ctrl+Alt+Shift+K"));
  sw.searchField()->setText("redo");
  ASSERT_EQ(sw.list()->topLevelItemCount(), 2) << "the Edit header and Redo";
  EXPECT_EQ(sw.list()->topLevelItem(1)->text(1), "Ctrl+Shift+Z");
  sw.close();
}

namespace {

// The transform tools in the running shell: a corner grip scales, Ctrl+Z
// puts it back; Tools ▸ Rotate shows the ghost while dragging, then rotates.
class ShellTransforms : public ShellDocument {
 protected:
  // Leaves the window past its boot time, with home as the rectangle's place before any tool is
  // used. The ASSERTs leave just this function, so a test has to look at HasFatalFailure before it
  // uses w or c.
  void openFixture() {
    const fs::path file = tmp / "two-layers.svg";
    fs::copy_file(fixture, file);
    w = openThroughMenu(file);
    ASSERT_NE(w, nullptr);
    clock->advance(2100ms);
    c = w->canvasWidget();
    const svgscene::Node* rect = canvas::norv_find_by_id(c->view().boundScene()->root(), "rect");
    ASSERT_NE(rect, nullptr);
    rectId = rect->nid;
    home = rectBox();
  }
  svgscene::Rect rectBox() {
    svgscene::Rect box;
    canvas::norv_selection_shape_bounds(c->view().boundScene()->root(), svgscene::Mat3{}, {rectId}, box);
    return box;
  }
  void move(QPoint p) {
    // A single move with the left button held, for a test that must look at the canvas between
    // press and release; drag goes through to the release.
    QMouseEvent ev(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c, &ev);
  }
  NorvDocumentWindow* w = nullptr;
  canvas::NorvCanvasWidget* c = nullptr;
  std::uint64_t rectId = 0;
  svgscene::Rect home;
};

TEST_F(ShellTransforms, CornerGripDragScalesAndCtrlZRestores) {
  openFixture();
  if (HasFatalFailure()) return;
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 200, 195));
  ASSERT_EQ(c->view().selection(), std::vector<std::uint64_t>{rectId});
  // The south-east grip sits on the corner of the selection box.
  const svgscene::Rect cage = c->view().selectionWorldBBox();
  // The grip is placed from the selection box and not from home, as the box around the selection
  // need not equal the shape's own bounds.
  const QPoint grip = viewPointOf(w, cage.xmax, cage.ymax);
  drag(c, grip, grip + QPoint(40, 30));
  const svgscene::Rect scaled = rectBox();
  EXPECT_GT(scaled.xmax - scaled.xmin, home.xmax - home.xmin + 10);
  EXPECT_NEAR(scaled.xmin, home.xmin, 1.5) << "the opposite corner stays";
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Scale");
  QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
  const svgscene::Rect back = rectBox();
  EXPECT_NEAR(back.xmin, home.xmin, 1e-6);
  EXPECT_NEAR(back.xmax, home.xmax, 1e-6);
  EXPECT_NEAR(back.ymax, home.ymax, 1e-6);
}

TEST_F(ShellTransforms, ToolsRotateShowsTheGhostThenRotates) {
  openFixture();
  if (HasFatalFailure()) return;
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 200, 195));
  ASSERT_EQ(c->view().selection(), std::vector<std::uint64_t>{rectId});
  QAction* rotate = w->menus()->action("x_select_tool_menu:xrotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->text(), "Rotate");
  rotate->trigger();
  EXPECT_EQ(c->view().activeTool(), "xrotate");
  // From 90 units right of the rectangle's middle to 85 below it, about a quarter turn around the
  // middle.
  const QPoint from = viewPointOf(w, 290, 195), to = viewPointOf(w, 200, 280);
  const QImage before = c->frameImage().copy();
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
  // Six of eight steps, so the pointer stops at three quarters of the way with the button still
  // down; the release then happens at to.
  for (int i = 1; i <= 6; ++i) move(from + (to - from) * i / 8);
  EXPECT_TRUE(c->view().xformState().moved);
  EXPECT_TRUE(QTest::qWaitFor([&] { return c->frameImage() != before; }, 2000)) << "the ghost is drawn";
  EXPECT_NEAR(rectBox().xmin, home.xmin, 1e-9) << "the document waits for the release";
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
  const svgscene::Node* rect = canvas::norv_find_by_id(c->view().boundScene()->root(), "rect");
  ASSERT_NE(rect, nullptr);
  // The rotation is kept as a transform on the element beginning with rotate(, which rfind with
  // start 0 tests for.
  EXPECT_EQ(std::string(svgscene::get_attr(*rect, "transform")).rfind("rotate(", 0), 0u);
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo transform");
}

// Object ▸ Transform ▸ Rotate…: the dialog previews live, Cancel leaves
// the drawing as it was, OK makes one step "Rotate".
TEST_F(ShellTransforms, RotateDialogPreviewsCancelsAndCommits) {
  openFixture();
  if (HasFatalFailure()) return;
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, viewPointOf(w, 200, 195));
  ASSERT_EQ(c->view().selection(), std::vector<std::uint64_t>{rectId});
  // The menu follows the published selection.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().manager().panel_has_selection(); }, 2000));
  // Used twice, so it looks the item up anew each time, after a refresh because the item follows
  // the selection. It gives null if the item is missing or no dialog shows within two seconds.
  auto openRotate = [&]() -> NorvAuxDialogWindow* {
    w->menus()->refresh();
    QAction* item = w->menus()->action("x_transform_dialog", std::string("rotate"));
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    EXPECT_EQ(item->text(), "Rotate…");
    item->trigger();
    NorvAuxDialogWindow* d = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<NorvAuxDialogWindow*>(top); a && a->isVisible()) d = a;
          return d != nullptr;
        },
        2000);
    return d;
  };
  // The question mark means that the rectangle is missing, so that this is not mistaken for one
  // without a transform, which gives an empty text.
  auto transformOf = [&] {
    const svgscene::Node* rect = canvas::norv_find_by_id(c->view().boundScene()->root(), "rect");
    return rect ? std::string(svgscene::get_attr(*rect, "transform")) : std::string("?");
  };
  NorvAuxDialogWindow* d = openRotate();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Transform");
  EXPECT_EQ(d->parentWidget(), w) << "above its document window";
  ASSERT_TRUE(type_number(d, "norv.dialog.angle", "45\u00B0"));
  d->findChild<QCheckBox*>("norv.dialog.preview")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !transformOf().empty(); }, 2000)) << "rotates live";
  d->findChild<QPushButton*>("norv.dialog.button.cancel")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return transformOf().empty(); }, 2000)) << "Cancel leaves it unchanged";
  EXPECT_NEAR(rectBox().xmin, home.xmin, 1e-9);

  // The same angle again from an unchanged drawing, this time ended with OK. The preview is on
  // here too, and still the history has to name the step "Rotate".
  d = openRotate();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(type_number(d, "norv.dialog.angle", "45\u00B0"));
  d->findChild<QCheckBox*>("norv.dialog.preview")->click();
  d->findChild<QPushButton*>("norv.dialog.button.ok")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !transformOf().empty(); }, 2000));
  clock->advance(200ms);
  EXPECT_EQ(editTitle(w, "undo"), "Undo Rotate");
}

}  // namespace
TEST_F(ShellChrome, PalettesStayBelowTheMenuBarAndTheTabStrip) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  // The tab bar's lower edge in screen coordinates, to compare with the frames of the palettes,
  // which are placed on the screen as well.
  const int tabsBottom = w->tabBar()->mapToGlobal(QPoint(0, w->tabBar()->height())).y();
  // Placed at their docks and dragged up past the window's top: never over
  // the tabs (without a window manager the Tools palette met the first one).
  for (const char* name : {"Tools", "Swatches", "Layers"}) {
    SCOPED_TRACE(name);
    shell->palettes().showPalette(name);
    auto panel = shell->palettes().panel(name);
    ASSERT_TRUE(panel);
    QWidget* widget = ui::QtPaletteHost::panelWidget(panel.get());
    ASSERT_NE(widget, nullptr);
    QTest::qWait(20);
    EXPECT_GE(widget->frameGeometry().top(), tabsBottom);
    shell->palettes().hidePalette(name);
    // Moved while hidden to 40 pixels above the window's top, so that showing it again is what has
    // to bring it down.
    widget->move(widget->x(), w->frameGeometry().top() - 40);
    shell->palettes().showPalette(name);
    QTest::qWait(20);
    EXPECT_GE(widget->frameGeometry().top(), tabsBottom) << "shown again, it comes back below the tabs";
  }
}

TEST_F(ShellChrome, ShowGridFromTheViewMenuShowsItInEveryWindowAndRetitles) {
  const fs::path a = tmp / "a.svg", b = tmp / "b.svg";
  fs::copy_file(fixture, a);
  fs::copy_file(fixture, b);
  NorvDocumentWindow* first = openThroughMenu(a);
  ASSERT_NE(first, nullptr);
  shell->host().open_panel_override = [b] { return std::vector<std::string>{b.string()}; };
  first->menus()->action("openDocument")->trigger();
  ASSERT_EQ(shell->documents().windows().size(), 2u);
  NorvDocumentWindow* second = shell->documents().windows().back();
  ASSERT_TRUE(QTest::qWaitFor([second] { return second->windowOpacity() == 1.0; }, 5000));
  canvas::NorvSkiaView& v1 = first->canvasWidget()->view();
  canvas::NorvSkiaView& v2 = second->canvasWidget()->view();
  EXPECT_FALSE(v1.gridVisible());
  QMenu* view = first->findChild<QMenu*>("norv.menu.View");
  ASSERT_NE(view, nullptr);
  // Qt sends aboutToShow when a menu opens; sent by hand, it makes the items validate and take
  // their present titles without a menu on screen.
  Q_EMIT view->aboutToShow();
  QAction* grid = first->menus()->action("x_toggle_show_grid");
  EXPECT_EQ(grid->text(), "Show Grid\tCtrl+\"");
  EXPECT_FALSE(grid->isCheckable()) << "the title says what it does; no mark";
  grid->trigger();
  // The switch was thrown in the first window's menu, yet the second follows: the grid is one
  // setting for both documents, not one for each.
  EXPECT_TRUE(v1.gridVisible());
  EXPECT_TRUE(v2.gridVisible());
  for (NorvDocumentWindow* w : {first, second}) {
    Q_EMIT w->findChild<QMenu*>("norv.menu.View")->aboutToShow();
    EXPECT_EQ(w->menus()->action("x_toggle_show_grid")->text().section(QLatin1Char('\t'), 0, 0), "Hide Grid");
  }
  // The chord runs the same item through validation.
  QTest::keyClick(second, Qt::Key_QuoteDbl, Qt::ControlModifier);
  EXPECT_FALSE(v1.gridVisible());
  EXPECT_FALSE(v2.gridVisible());

  // Marks: smart guides on, lock guides off on a fresh installation; a
  // display-performance item per mode, the stored one marked.
  Q_EMIT view->aboutToShow();
  EXPECT_TRUE(first->menus()->action("x_toggle_smart_guides")->isChecked());
  QMenu* guides = first->findChild<QMenu*>("norv.menu.Guides");
  ASSERT_NE(guides, nullptr);
  Q_EMIT guides->aboutToShow();
  EXPECT_FALSE(first->menus()->action("x_toggle_lock_guides")->isChecked());
  first->menus()->action("x_toggle_lock_guides")->trigger();
  EXPECT_TRUE(v1.guidesLocked());
  EXPECT_TRUE(v2.guidesLocked());
  QMenu* perf = first->findChild<QMenu*>("norv.menu.Display Performance");
  ASSERT_NE(perf, nullptr);
  Q_EMIT perf->aboutToShow();
  EXPECT_TRUE(first->menus()->action("x_set_display_performance", "typical")->isChecked());
  first->menus()->action("x_set_display_performance", "fast")->trigger();
  // The menu is opened again because marks are set on validation; typical has to lose its mark as
  // fast gets it.
  Q_EMIT perf->aboutToShow();
  EXPECT_TRUE(first->menus()->action("x_set_display_performance", "fast")->isChecked());
  EXPECT_FALSE(first->menus()->action("x_set_display_performance", "typical")->isChecked());

  // The second canvas window takes the switches when it opens and follows
  // them while it shows.
  first->menus()->action("x_open_gpu_window")->trigger();
  ASSERT_NE(first->canvasWindow(), nullptr);
  canvas::NorvSkiaView& v3 = first->canvasWindow()->rulerContainer()->canvasWidget()->view();
  // Guides were locked and the grid hidden before this window existed, so it has to take both
  // values as it opens and not from a change it saw.
  EXPECT_TRUE(v3.guidesLocked());
  EXPECT_FALSE(v3.gridVisible());
  first->menus()->action("x_toggle_show_grid")->trigger();
  EXPECT_TRUE(v3.gridVisible());
  EXPECT_TRUE(v2.gridVisible());

  // Window ▸ Layers shows and hides its palette.
  QMenu* window = first->findChild<QMenu*>("norv.menu.Window");
  ASSERT_NE(window, nullptr);
  Q_EMIT window->aboutToShow();
  ASSERT_TRUE(first->menus()->action("x_toggle_layers_palette")->isEnabled());
  first->menus()->action("x_toggle_layers_palette")->trigger();
  EXPECT_TRUE(shell->palettes().isPaletteVisible("Layers"));
  first->menus()->action("x_toggle_layers_palette")->trigger();
  EXPECT_FALSE(shell->palettes().isPaletteVisible("Layers"));
}

// Opens a menu and its submenus as the menu bar would (each validates as
// it shows) and gives the enabled state of every row by its object name.
static std::map<QString, bool> open_all(QMenu* menu) {
  // A submenu is entered by recursion and its rows join the same map; the item that opens it is
  // not listed. Object names are the keys, so of two rows with one name the later wins.
  std::map<QString, bool> out;
  Q_EMIT menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) {
      for (auto& [k, v] : open_all(a->menu())) out[k] = v;
      continue;
    }
    out[a->objectName()] = a->isEnabled();
  }
  Q_EMIT menu->aboutToHide();
  return out;
}

// In a drawing's window the photo menus are grey, but for Select ▸ All;
// the palette rows of the Window menu stay on; Ctrl+4 from the canvas
// shows the Layers palette.
TEST_F(ShellDocument, AVectorWindowGreysThePhotoRows) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  for (const char* title : {"Mode", "Image", "Layer"}) {
    QMenu* m = w->findChild<QMenu*>(QStringLiteral("norv.menu.") + title);
    ASSERT_NE(m, nullptr) << title;
    const auto rows = open_all(m);
    // Without this an empty menu would pass the loop below without checking a single row.
    EXPECT_GT(rows.size(), 10u) << title;
    for (const auto& [name, enabled] : rows) EXPECT_FALSE(enabled) << name.toStdString();
    // Its submenus are grey as well.
    Q_EMIT m->aboutToShow();
    // open_all leaves out the items that open submenus, so they are looked at here.
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
      }
    }
  }
  const auto select = open_all(w->findChild<QMenu*>("norv.menu.Select"));
  // One row has to be on and the others off: the comparison fails for a grey Select All as well as
  // for a second row that is enabled.
  for (const auto& [name, enabled] : select)
    EXPECT_EQ(enabled, name == "norv.menu.x_select_all:all") << name.toStdString();
  const auto window = open_all(w->findChild<QMenu*>("norv.menu.Window"));
  // at throws for a name that is not in the menu, so a missing row fails the test instead of
  // counting as off.
  for (const char* on : {"x_toggle_layers_palette", "x_toggle_channels_palette", "x_toggle_paragraph_palette",
                         "x_toggle_scopes_palette", "x_reset_palettes_menu", "x_toggle_tools_palette"})
    EXPECT_TRUE(window.at(QStringLiteral("norv.menu.") + on)) << on;

  // The chord toggles the palette, so it has to be hidden at the start, or the key would hide it.
  ASSERT_FALSE(shell->palettes().isPaletteVisible("Layers"));
  w->canvasWidget()->setFocus();
  QTest::keyClick(w->canvasWidget(), Qt::Key_4, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->palettes().isPaletteVisible("Layers"); }, 2000));
  QTest::keyClick(w->canvasWidget(), Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->palettes().isPaletteVisible("Channels"); }, 2000));
}

namespace {

// Window > Zoom fills the screen's room and goes back; Bring All to Front
// brings a minimised window back. Neither waits for a window manager.
TEST_F(ShellDocument, WindowZoomAndBringAllToFrontShowTheirEffect) {
  NorvDocumentWindow* w = openThroughMenu(fixture);
  ASSERT_NE(w, nullptr);
  const QRect before = w->geometry();
  const QRect room = w->screen()->availableGeometry();
  // If the window already filled the screen, neither the zoom nor the way back could be seen.
  ASSERT_NE(before, room);
  w->menus()->action("performZoom")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == room; }, 2000)) << "zoomed to the screen";
  w->menus()->action("performZoom")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->geometry() == before; }, 2000)) << "and back";

  w->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }, 2000));
  w->menus()->router().dispatch(NorvCommand("arrangeInFront"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMinimized(); }, 2000));
}

}  // namespace

namespace {

// A file cut off before its end opens with what was read, and the user is
// told where reading stopped.
TEST_F(ShellDocument, ATruncatedFileOpensAndSaysItIsDamaged) {
  std::vector<std::pair<std::string, std::string>> told;
  shell->host().alert_override = [&](const std::string& m, const std::string& i) { told.emplace_back(m, i); };
  const fs::path cut = tmp / "cut.svg";
  std::ofstream(cut) << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect width=\"5\" height=\"5\"/>\n<g>";
  // The rig's own helper, without the recording that this fixture adds to the window: the message
  // is expected from the host, whose alerts are collected above.
  NorvDocumentWindow* w = ShellRig::openThroughMenu(cut);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 2000));
  // The literal is split after \x9C because a hex escape takes every hex digit that follows, and
  // the c of cut is one. E2 80 9C and E2 80 9D are the curly quotes in UTF-8.
  EXPECT_EQ(told[0].first, "The document \xE2\x80\x9C" "cut.svg\xE2\x80\x9D is damaged: it was read up to line 3.");
  // Saving in place would replace the damaged file by the part that was read, so such a document
  // must not do it.
  EXPECT_FALSE(w->document().saves_in_place());
}

}  // namespace
