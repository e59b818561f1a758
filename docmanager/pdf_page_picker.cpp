/*
 * Backs a PDF page chooser: it lays equal cells out in rows, keeps one selected index and holds
 * one thumbnail slot per page. Clicks and arrow moves both end in select_page, which reports the
 * old and the new cell so a view can redraw just those two. Thumbnails are rendered on a serial
 * worker queue and posted back to the main queue, where set_thumbnail stores them and reports the
 * cell. The worker jobs hold the model weakly and do not write its fields themselves.
 */
#include "docmanager/pdf_page_picker.h"

#include <algorithm>
#include <cmath>

#include "pdfpages/pdf_pages.h"

namespace docmanager {

PagePickerModel::PagePickerModel(std::int64_t pageCount, double width) : count_(std::max<std::int64_t>(0, pageCount)) {
  available_ = width - kAllowance;
  // The last cell needs no gap after it, so one gap is added before dividing: at the default 480,
  // available_ is 456 and 466 / 150 truncates to 3 columns. A narrow container still gets one.
  const auto n = static_cast<std::int64_t>(std::trunc((available_ + kGap) / (kCellWidth + kGap)));
  columns_ = n >= 2 ? n : 1;
  thumbs_.resize(static_cast<std::size_t>(count_));
  select_page(0);
}

PickerRect PagePickerModel::cell_frame(std::int64_t i) const {
  const std::int64_t column = i % columns_, row = i / columns_;
  return {static_cast<double>(column) * (kCellWidth + kGap), static_cast<double>(row) * (kCellHeight + kGap),
          kCellWidth, kCellHeight};
}

double PagePickerModel::grid_width() const {
  return static_cast<double>(columns_) * kCellWidth + static_cast<double>(columns_ - 1) * kGap;
}

double PagePickerModel::grid_height() const {
  const std::int64_t r = rows();
  return static_cast<double>(r) * kCellHeight + static_cast<double>(std::max<std::int64_t>(r - 1, 0)) * kGap;
}

double PagePickerModel::document_width() const { return std::max(available_, grid_width() + kMargin); }
double PagePickerModel::document_height() const { return grid_height() + kMargin; }

void PagePickerModel::select_page(std::int64_t i) {
  if (i < 0 || i >= count_) return;
  const std::int64_t old = selected_;
  selected_ = i;
  if (on_cell_changed) {
    if (old != i && old < count_) on_cell_changed(old);
    on_cell_changed(i);
  }
}

void PagePickerModel::mouse_down(std::int64_t i, int clickCount) {
  if (i < 0 || i >= count_) return;
  select_page(i);
  if (clickCount >= 2 && on_commit) on_commit();
}

bool PagePickerModel::move_selection(std::int64_t dx, std::int64_t dy) {
  const std::int64_t target = selected_ + dx + dy * columns_;
  if (target < 0 || target >= count_) return false;
  select_page(target);
  return true;
}

gfx::ImagePtr PagePickerModel::thumbnail(std::int64_t i) const {
  if (i < 0 || i >= count_) return nullptr;
  return thumbs_[static_cast<std::size_t>(i)];
}

void PagePickerModel::set_thumbnail(std::int64_t i, gfx::ImagePtr image) {
  // A late thumbnail for a cell that does not exist is dropped.
  if (i < 0 || i >= count_) return;
  thumbs_[static_cast<std::size_t>(i)] = std::move(image);
  if (on_cell_changed) on_cell_changed(i);
}

void PagePickerModel::load_thumbnails(std::string pdfBytes, std::shared_ptr<kb::MainQueue> main) {
  if (count_ == 0 || !main) return;
  if (!thumb_queue_) thumb_queue_ = std::make_shared<kb::SerialQueue>("norvane.pdf.thumbs");
  // One reader for all jobs, used only on the worker (poppler documents are
  // not safe to share between threads).
  auto bytes = std::make_shared<std::string>(std::move(pdfBytes));
  auto reader = std::make_shared<std::unique_ptr<pdfpages::PdfDocument>>();
  // The model must be owned by a shared_ptr by now; otherwise this weak pointer is empty and the
  // jobs return at once.
  std::weak_ptr<PagePickerModel> weak = weak_from_this();
  for (std::int64_t i = 0; i < count_; ++i) {
    thumb_queue_->async([weak, bytes, reader, main, i] {
      if (weak.expired()) return;
      // The first job opens the document and later jobs reuse it; if opening failed, the next job
      // tries again.
      if (!*reader) *reader = pdfpages::open_pdf(*bytes);
      if (!*reader) return;
      const auto size = (*reader)->page_size(static_cast<int>(i));
      if (!size) return;  // the cell keeps its number, without an image
      // The smaller ratio fits the whole page into 120 x 150: a 600 x 800 page gets min(0.2,
      // 0.1875) = 0.1875.
      const double scale = std::min(kThumbWidth / size->width, kThumbHeight / size->height);
      gfx::ImagePtr image = (*reader)->render_page(static_cast<int>(i), scale);
      if (!image) return;
      main->post([weak, i, image] {
        if (auto self = weak.lock()) self->set_thumbnail(i, image);
      });
    });
  }
}

void PagePickerModel::flush_thumbnail_jobs() {
  if (thumb_queue_) thumb_queue_->flush();
}

}  // namespace docmanager
