/*
 * Drives dialog windows and their controls with key, click and signal events and checks what
 * reaches the model behind them. Several cases share a rig that presents a form dialog over a
 * parent widget: an edit travels from a field to the form, the form's handler answers with another
 * value, and the window shows it. Closing by button, key or close box has to end in one onClose
 * call. Other cases build a single popup or number field and link it to local variables through
 * get and set functions.
 */
#include <QAccessible>
#include <QComboBox>
#include "ui/framework/view/accessible_roles.h"
#include <QCheckBox>
#include <QPushButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "docmanager/floating_dialog.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "ui/dialogs/form_dialog_view.h"
#include "ui/dialogs/qt_floating_dialog_host.h"
#include "ui/framework/dialog_host.h"
#include "ui/framework/view/dialog_controls.h"
#include "ui/framework/view/norv_floating_dialog.h"

namespace {

using AuxDialogWindowTest = tavelle::test::ShellWidgetTest;
using docmanager::NorvDialogForm;
using docmanager::NorvFloatingDialog;
using docmanager::NorvFormButton;

// Members are destroyed in reverse order, so the queue, declared first, outlives the dialog, the
// host and the parent widget. The handlers capture this, so a rig is built in place and must not
// be copied or moved.
struct Rig {
  Rig() {
    kb::MainQueue::setCurrent(queue);
    parent.resize(600, 400);
    parent.show();
    form->view = "NorvMoveDialogView";
    form->number("horizontal", "Horizontal:", 0, " pt");
    form->number("distance", "Distance:", 0, " pt");
    form->check("preview", "Preview", false);
    form->button("cancel", "Cancel", NorvFormButton::Role::reject);
    form->button("ok", "OK", NorvFormButton::Role::accept);
    // Horizontal 10 makes distance 20. refresh is called after set so that the open window shows
    // the new number.
    form->on_edit = [this](NorvDialogForm& f, const std::string& key) {
      edits.push_back(key);
      // The model answers an edit with a value the view shows.
      if (key == "horizontal") {
        f.set("distance", f.value("horizontal") * 2);
        f.refresh();
      }
    };
    form->on_button = [this](NorvDialogForm&, const std::string& b) {
      pressed.push_back(b);
      // closeWeakClosure returns a function; here it is called on the spot, while onCancel below
      // keeps it for later.
      if (b == "ok" || b == "cancel") NorvFloatingDialog::closeWeakClosure(dialog)();
    };
    dialog->title = "Move";
    dialog->content = form;
    dialog->onClose = [this] { ++closes; };
    dialog->onCancel = NorvFloatingDialog::closeWeakClosure(dialog);
    dialog->window = host.present(dialog);
    // Advancing by zero turns the event loop and runs delayed posts already due without moving the
    // clock, so work posted by present is done before a test looks.
    queue->advance(std::chrono::milliseconds(0));
  }
  ~Rig() {
    // Our reference to the dialog goes while the queue is still the current one; the queue is
    // taken out after that.
    dialog.reset();
    kb::MainQueue::setCurrent(nullptr);
  }
  std::shared_ptr<tavelle::test::ShellTestQueue> queue = std::make_shared<tavelle::test::ShellTestQueue>();
  QWidget parent;
  QtFloatingDialogHost host{&parent};
  std::shared_ptr<NorvDialogForm> form = std::make_shared<NorvDialogForm>();
  std::shared_ptr<NorvFloatingDialog> dialog = std::make_shared<NorvFloatingDialog>();
  std::vector<std::string> edits, pressed;
  int closes = 0;
};

TEST_F(AuxDialogWindowTest, ToolWindowAboveTheDocumentDeliversEditsAndButtons) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowType(), Qt::Tool);
  EXPECT_EQ(w->parentWidget(), &r.parent);
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->windowTitle(), "Move");
  auto* h = w->findChild<ui::NorvStdNumberField*>("norv.dialog.horizontal");
  auto* d = w->findChild<ui::NorvStdNumberField*>("norv.dialog.distance");
  ASSERT_TRUE(h && d);
  // setText alone emits no textEdited in Qt, so the signal is sent by hand to act as typing.
  // U+2212 is the typographic minus sign.
  h->setText(QString::fromUtf8("\u221210 pt"));
  Q_EMIT h->textEdited(h->text());
  EXPECT_EQ(r.form->value("horizontal"), 0) << "a unit other than % and \u00B0 is no number";
  h->setText("10");
  Q_EMIT h->textEdited(h->text());
  EXPECT_EQ(r.form->value("horizontal"), 10);
  EXPECT_EQ(d->text(), "20.00") << "a value the model set is shown";
  EXPECT_EQ(r.edits, (std::vector<std::string>{"horizontal"})) << "showing it is no edit";
  w->findChild<QCheckBox*>("norv.dialog.preview")->click();
  EXPECT_TRUE(r.form->checked("preview"));
  w->findChild<QPushButton*>("norv.dialog.button.ok")->click();
  EXPECT_EQ(r.pressed, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(r.closes, 1);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(AuxDialogWindowTest, EscapeAndTheCloseBoxCloseOnce) {
  // A new rig for each way of closing, since its count of closes starts at 0.
  for (bool escape : {true, false}) {
    Rig r;
    ui::NorvAuxDialogWindow* w = r.host.last_window();
    if (escape)
      QTest::keyClick(w, Qt::Key_Escape);
    else
      w->close();
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(r.dialog->didClose);
    // Both late calls meet a dialog that has already closed; the count staying at 1 shows that
    // onClose is not repeated.
    r.dialog->window->close();  // a late close
    NorvFloatingDialog::closeWeakClosure(r.dialog)();
    EXPECT_EQ(r.closes, 1);
  }
}

TEST_F(AuxDialogWindowTest, DarkCentredFirstFieldSelectedAndKeysDecidedByTheWindow) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  EXPECT_LT(w->palette().color(QPalette::Window).lightness(), 60) << "dark whatever the system look";
  const QRect screen = w->screen()->availableGeometry();
  EXPECT_NEAR(w->frameGeometry().center().x(), screen.center().x(), 2);
  auto* h = w->findChild<ui::NorvStdNumberField*>("norv.dialog.horizontal");
  // Offscreen the window may not be active, and then the application reports no focus widget, so
  // the window's own focus widget is accepted as well.
  EXPECT_EQ(QApplication::focusWidget() == h || w->focusWidget() == h, true) << "the top field has the keyboard";
  // Ctrl-Return passes; Return in a focused field still confirms (OK).
  QTest::keyClick(h, Qt::Key_Return, Qt::ControlModifier);
  // The same key with Ctrl must not confirm, so nothing is pressed yet; the plain Enter below
  // presses OK once.
  EXPECT_TRUE(r.pressed.empty());
  QTest::keyClick(h, Qt::Key_Enter);
  EXPECT_EQ(r.pressed, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(r.closes, 1);
}

TEST_F(AuxDialogWindowTest, AltEscapeInAFocusedFieldCancelsTheDialog) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  EXPECT_EQ(ui::NorvFloatingDialog::liveDialogs().size(), 1u);
  auto* h = w->findChild<ui::NorvStdNumberField*>("norv.dialog.horizontal");
  QTest::keyClick(h, Qt::Key_Escape, Qt::AltModifier);
  EXPECT_EQ(r.closes, 1);
  EXPECT_TRUE(ui::NorvFloatingDialog::liveDialogs().empty());
}

TEST_F(AuxDialogWindowTest, UndoWhileTheDialogIsKeyGoesToItsRouter) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  int undos = 0;
  // The responder asks this function again for later calls, so a router given to the window
  // afterwards is picked up without building a new responder.
  ui::NorvDialogUndoResponder responder([&] {
    ui::NorvDialogUndoResponder::KeyDialog k;
    k.dialogIsKey = true;
    k.router = w->undoRouter;
    return k;
  });
  EXPECT_FALSE(responder.validate("undo").enabled) << "no router: disabled";
  w->undoRouter = std::make_shared<ui::NorvDialogUndoRouter>();
  w->undoRouter->canUndo = [] { return true; };
  w->undoRouter->performUndo = [&] { ++undos; };
  EXPECT_TRUE(responder.validate("undo").enabled);
  responder.perform("undo");
  EXPECT_EQ(undos, 1);
  // Ctrl+Z in the dialog window itself (a field with nothing typed).
  auto* h = w->findChild<ui::NorvStdNumberField*>("norv.dialog.horizontal");
  QTest::keyClick(h, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 2);
  w->undoRouter->canUndo = [] { return false; };
  QTest::keyClick(h, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 2) << "disabled";
}

TEST_F(AuxDialogWindowTest, TheWindowFollowsItsContentCentredUntilTheUserMovesIt) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  const int centre = w->screen()->availableGeometry().center().x();
  const int before = w->width();
  // The model gives a field a much longer label: the content grows.
  r.form->fields[0].label = "A much longer label for the horizontal distance:";
  QLabel* label = nullptr;
  // The label is found by its text, before that text is changed.
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == "Horizontal:") label = l;
  ASSERT_NE(label, nullptr);
  label->setText(QString::fromStdString(r.form->fields[0].label));
  r.queue->advance(std::chrono::milliseconds(0));
  // The resize arrives through the event loop in real time, which the hand-driven clock does not
  // move, hence a wait of up to two seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() > before; }, 2000));
  EXPECT_NEAR(w->frameGeometry().center().x(), centre, 2);
  // The user moves it: growing content no longer moves it.
  w->move(40, 50);
  const int grown = w->width();
  label->setText("An even longer label, so that the dialog grows once more:");
  r.queue->advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->width() > grown; }, 2000));
  EXPECT_EQ(w->pos(), QPoint(40, 50));
  EXPECT_TRUE(w->dialog()->core().placementLocked());
}

TEST_F(AuxDialogWindowTest, BlendPopupPreviewsTheHoveredRowAndClearsWhenItCloses) {
  std::string mode = "normal";
  std::vector<std::optional<std::string>> seen;
  ui::NorvBlendModePopup popup;
  popup.model().get = [&] { return mode; };
  popup.model().set = [&](const std::string& k) { mode = k; };
  popup.model().isGroup = true;
  popup.model().photoshopModes = true;
  popup.model().onHighlight = [&](const std::optional<std::string>& k) { seen.push_back(k); };
  popup.refresh();
  // With isGroup set, Pass Through is row 0, which puts normal in row 1 and multiply in row 2.
  ASSERT_EQ(popup.count(), 23);
  EXPECT_EQ(popup.itemText(0), "Pass Through");
  EXPECT_EQ(popup.currentIndex(), 1);
  Q_EMIT popup.view()->entered(popup.view()->model()->index(2, 0));
  popup.hidePopup();
  // Hovering reports the row's key and closing reports nullopt, so a listener knows when to drop
  // its preview. The mode is written by activated below.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"multiply", std::nullopt}));
  Q_EMIT popup.activated(2);
  EXPECT_EQ(mode, "multiply");
}

TEST_F(AuxDialogWindowTest, ChannelPopupSwatchesShareOneCachedImagePerNormalisedTitle) {
  int channel = 0;
  ui::NorvChannelPopup popup;
  popup.get = [&] { return channel; };
  popup.set = [&](int i) { channel = i; };
  // The cache is shared by the popups and may already hold entries, so its growth is measured, not
  // its size. Trimmed and with case ignored, " Red " and "RED" are one key, so five titles give
  // three images.
  const std::size_t before = ui::NorvChannelPopup::cachedSwatchCount();
  popup.setTitles({"RGB", " Red ", "RED", "Reds", "Alpha 1"});
  EXPECT_EQ(ui::NorvChannelPopup::cachedSwatchCount() - before, 3u) << "rgb, red, reds";
  EXPECT_FALSE(popup.itemIcon(0).isNull());
  EXPECT_TRUE(popup.itemIcon(4).isNull()) << "an alpha channel shows text only";
  Q_EMIT popup.activated(3);
  EXPECT_EQ(channel, 3);
}

TEST_F(AuxDialogWindowTest, NumberFieldReadsLenientlyAndEscapeRestores) {
  double value = 10;
  int commits = 0;
  ui::NorvStdNumberField field("Angle");
  field.model().get = [&] { return value; };
  field.model().set = [&](double v) { value = v; };
  field.model().lower = -360;
  field.model().upper = 360;
  field.model().onCommit = [&] { ++commits; };
  field.start();
  EXPECT_EQ(field.text(), "10");
  EXPECT_EQ(field.alignment() & Qt::AlignRight, Qt::AlignRight);
  // Focus is reported by hand, since the field is not shown. The value at this moment, 10, is what
  // Escape brings back at the end.
  field.model().focusChanged(true);
  field.setText(QString::fromUtf8("\u221245\u00B0"));
  Q_EMIT field.textEdited(field.text());
  EXPECT_EQ(value, -45);
  QTest::keyClick(&field, Qt::Key_Up);
  EXPECT_EQ(value, -44);
  QTest::keyClick(&field, Qt::Key_Escape);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(field.text(), "10");
  // Three changes of value, the typed one, the Up step and the return by Escape, and three
  // commits.
  EXPECT_EQ(commits, 3);
}

}  // namespace

namespace {

// Assistive technology hears a dialog as a dialog named by its title, and a
// drop-down list by its label, its choice as the value.
TEST_F(AuxDialogWindowTest, DialogRoleAndDropDownLabelsForAccessibility) {
  Rig r;
  ui::NorvAuxDialogWindow* w = r.host.last_window();
  ASSERT_NE(w, nullptr);
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(w);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Move"));

  // A stack object with a parent widget has to go before that parent, or the parent would delete
  // it. Declared after the rig, it is destroyed first.
  ui::NorvLabelledComboBox join(w);
  join.addItems({QStringLiteral("Miter"), QStringLiteral("Round")});
  join.setCurrentIndex(1);
  join.setAccessibleName(QStringLiteral("Join"));
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&join);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::ComboBox);
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Join"));
  EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("Round"));
}

}  // namespace
