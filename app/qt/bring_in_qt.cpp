/*
 * Qt side of several toolkit-neutral interfaces: a pasteboard over the system clipboard, a
 * process-wide opener for new untitled documents, a modal PDF page picker and a warning alert. In
 * the picker, the shared model holds the selection and thumbnails; cells pass mouse and key input
 * to it and repaint when it reports a change. The dialog connects its own closing to the model and
 * disconnects it again before reporting the result.
 */
#include "app/qt/bring_in_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/qt/qt_ui_host.h"
#include "docmanager/pdf_page_picker.h"

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

void QtPasteboard::clearAndDeclare(const std::vector<std::string>& types) {
  // Starts a new round of writing: the declared types decide what setString accepts, and values
  // from the previous round are dropped.
  declared_ = types;
  pending_.clear();
  QApplication::clipboard()->clear();
}

void QtPasteboard::setString(const std::string& type, const std::string& text) {
  // A type that was not declared is ignored without an error, so clearAndDeclare has to come
  // first.
  if (std::find(declared_.begin(), declared_.end(), type) == declared_.end()) return;
  pending_.emplace_back(type, text);
  // The clipboard owns the data it is given: every write hands it the whole
  // set again.
  auto* data = new QMimeData;
  // Replays the writes in order. If a type was written twice, the later value replaces the earlier
  // one in the new data object.
  for (const auto& [t, v] : pending_) {
    if (t == engine::plainTextPasteboardType)
      data->setText(QString::fromStdString(v));
    else
      data->setData(QString::fromStdString(t), QByteArray(v.data(), static_cast<qsizetype>(v.size())));
  }
  QApplication::clipboard()->setMimeData(data);
}

std::optional<std::string> QtPasteboard::stringForType(const std::string& type) const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  // Plain text goes through Qt's own text accessors, mirroring setString, so text copied by other
  // applications is found too. Other types are read as raw bytes with an explicit size, so
  // embedded zero bytes survive.
  if (type == engine::plainTextPasteboardType) {
    if (!data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }
  const QString t = QString::fromStdString(type);
  if (!data->hasFormat(t)) return std::nullopt;
  const QByteArray b = data->data(t);
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// ---------------------------------------------------------------------------
// New untitled documents
// ---------------------------------------------------------------------------

namespace {
// Returns a reference to the pointer, so the setter can assign through it. The opener is not
// owned; whoever sets it must clear it before destroying it, as NorvAppShell does.
NorvDocumentOpener*& untitled_opener() {
  static NorvDocumentOpener* opener = nullptr;
  return opener;
}
}  // namespace

void set_untitled_document_opener(NorvDocumentOpener* opener) { untitled_opener() = opener; }

void open_untitled_document_from_svg(const std::string& svg) {
  // Without an opener the request is dropped.
  if (untitled_opener()) untitled_opener()->open_document_from_content(svg);
}

// ---------------------------------------------------------------------------
// Page picker
// ---------------------------------------------------------------------------

namespace {

// One page cell: its thumbnail above the page number, framed; the frame
// shows the selection.
class PdfThumbCell final : public QWidget {
 public:
  PdfThumbCell(std::shared_ptr<docmanager::PagePickerModel> model, std::int64_t index, QWidget* parent)
      : QWidget(parent), model_(std::move(model)), index_(index) {
    // Indexes count from 0 while names and labels count from 1: index 0 is "norv.pdfpicker.cell.1"
    // and "Page 1".
    setObjectName(QStringLiteral("norv.pdfpicker.cell.%1").arg(index + 1));
    setAccessibleName(QStringLiteral("Page %1").arg(index + 1));
    // Strong focus lets a cell take focus by click or Tab, which it needs to receive the arrow
    // keys.
    setFocusPolicy(Qt::StrongFocus);
  }
  std::function<void(PdfThumbCell*)> on_moved;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = model_->is_selected(index_);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (selected) {
      QColor fill = palette().highlight().color();
      fill.setAlphaF(0.25);
      p.setBrush(fill);
      p.setPen(QPen(palette().highlight().color(), 2));
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(palette().mid().color(), 1));
    }
    p.drawRoundedRect(box, 6, 6);
    // Leaves 6 pixels on each side and 24 below for the page number. A 120 by 150 cell gives the
    // thumbnail 108 by 120.
    const QRect imageRect(6, 6, width() - 12, height() - 30);
    if (gfx::ImagePtr thumb = model_->thumbnail(index_)) {
      // This QImage borrows the thumbnail's pixels without copying them, so thumb must stay alive
      // until drawing is done; its scope covers that.
      QImage img(reinterpret_cast<const uchar*>(thumb->row(0)), thumb->width(), thumb->height(),
                 static_cast<qsizetype>(thumb->rowBytes()), QImage::Format_ARGB32_Premultiplied);
      // Keeps the page's proportions: a 200 by 400 thumbnail in a 108 by 120 space becomes 60 by
      // 120, then is centred.
      QSize fit = img.size().scaled(imageRect.size(), Qt::KeepAspectRatio);
      QRect target(QPoint(0, 0), fit);
      target.moveCenter(imageRect.center());
      // A white sheet under the image, so transparent parts of a page do not show the cell's
      // background.
      p.fillRect(target, Qt::white);
      p.drawImage(target, img);
    }
    p.setPen(palette().color(QPalette::PlaceholderText));
    QFont f = font();
    f.setPointSize(11);
    p.setFont(f);
    p.drawText(QRect(4, height() - 20, width() - 8, 16), Qt::AlignCenter, QString::number(index_ + 1));
  }
  void mousePressEvent(QMouseEvent*) override {
    setFocus(Qt::MouseFocusReason);
    model_->mouse_down(index_, 1);
  }
  // Qt delivers the second press of a double click here and not to mousePressEvent, so the model
  // sees a count of 1 and then 2.
  void mouseDoubleClickEvent(QMouseEvent*) override { model_->mouse_down(index_, 2); }
  void keyPressEvent(QKeyEvent* e) override {
    std::int64_t dx = 0, dy = 0;
    switch (e->key()) {
      case Qt::Key_Up: dy = -1; break;
      case Qt::Key_Down: dy = 1; break;
      case Qt::Key_Left: dx = -1; break;
      case Qt::Key_Right: dx = 1; break;
      // Other keys go to the base class, which leaves them unaccepted so that the dialog can still
      // handle Return and Escape.
      default: return QWidget::keyPressEvent(e);
    }
    // The model decides whether the move is possible. The handler runs only after a real change
    // and looks up the newly selected cell itself.
    if (model_->move_selection(dx, dy) && on_moved) on_moved(this);
  }

 private:
  std::shared_ptr<docmanager::PagePickerModel> model_;
  std::int64_t index_;
};

}  // namespace

void run_pdf_page_choice(QWidget* parent, std::shared_ptr<docmanager::PagePickerModel> picker,
                         const std::string& title, const std::string& informative,
                         const std::function<void(std::optional<std::int64_t>)>& done) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("norv.pdfpicker"));
  dialog.setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(&dialog);
  // The title is placed inside markup, so it is escaped first; otherwise a name containing < or &
  // would be read as HTML.
  auto* message = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromStdString(title).toHtmlEscaped()));
  auto* info = new QLabel(QString::fromStdString(informative));
  info->setObjectName(QStringLiteral("norv.pdfpicker.informative"));
  layout->addWidget(message);
  layout->addWidget(info);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("norv.pdfpicker.scroll"));
  scroll->setFixedSize(static_cast<int>(docmanager::PagePickerModel::kContainerWidth),
                       static_cast<int>(docmanager::PagePickerModel::kContainerHeight));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* document = new QWidget;
  document->setFixedSize(static_cast<int>(picker->document_width()), static_cast<int>(picker->document_height()));
  std::vector<PdfThumbCell*> cells;
  for (std::int64_t i = 0; i < picker->page_count(); ++i) {
    auto* cell = new PdfThumbCell(picker, i, document);
    const docmanager::PickerRect r = picker->cell_frame(i);
    const double inset = docmanager::PagePickerModel::kInset;
    // The inset shifts the position only; the cell keeps the size given by the model.
    cell->setGeometry(static_cast<int>(r.x + inset), static_cast<int>(r.y + inset), static_cast<int>(r.width),
                      static_cast<int>(r.height));
    // Capturing cells by reference works because the dialog runs to its end inside this function,
    // while the vector is still alive. Focus follows the selection so the next arrow key goes to
    // the right cell.
    cell->on_moved = [scroll, &cells, picker](PdfThumbCell*) {
      PdfThumbCell* now = cells[static_cast<std::size_t>(picker->selected_index())];
      scroll->ensureWidgetVisible(now, 0, 8);
      now->setFocus(Qt::OtherFocusReason);
    };
    cells.push_back(cell);
  }
  scroll->setWidget(document);
  layout->addWidget(scroll);

  auto* buttons = new QDialogButtonBox;
  QPushButton* openButton = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
  openButton->setObjectName(QStringLiteral("norv.pdfpicker.open"));
  openButton->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("norv.pdfpicker.cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  // The model is shared and may call back at another time, so it gets a guarded pointer that turns
  // null when the dialog is destroyed.
  QPointer<QDialog> guard(&dialog);
  picker->on_commit = [guard] {
    if (guard) guard->accept();
  };
  picker->on_cell_changed = [&cells](std::int64_t i) {
    // Updates for an index without a cell are ignored.
    if (i >= 0 && i < static_cast<std::int64_t>(cells.size())) cells[static_cast<std::size_t>(i)]->update();
  };
  if (!cells.empty()) cells.front()->setFocus(Qt::OtherFocusReason);
  // Blocks in a nested event loop, during which thumbnails can arrive and cells repaint.
  const int result = dialog.exec();
  // The picker outlives the dialog (late thumbnails): forget the views.
  picker->on_commit = nullptr;
  picker->on_cell_changed = nullptr;
  // Called last, when the model no longer refers to this dialog, so the callback may reuse the
  // picker. Cancelling or closing the dialog gives an empty optional, not an index.
  if (done) done(result == QDialog::Accepted ? std::optional<std::int64_t>(picker->selected_index()) : std::nullopt);
}

void show_warning_alert(QWidget* parent, const std::string& message, const std::string& informative) {
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("norv.alert"));
  box->setInformativeText(QString::fromStdString(informative));
  // The box is on the heap because open() returns at once and the alert outlives this function; Qt
  // deletes it on closing.
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (parent) {
    box->setWindowModality(Qt::WindowModal);
    // With a parent the alert blocks only that window and the caller continues. Without one,
    // exec() holds the caller until the alert is dismissed.
    box->open();
  } else {
    box->exec();
  }
}
