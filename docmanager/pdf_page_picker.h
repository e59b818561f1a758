#pragma once
// The page picker of a PDF with several pages: a grid of page thumbnails,
// one selected. What the grid shows and how clicks, double-clicks and arrow
// keys move the selection lives here; the window only draws the cells and
// forwards events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "util/main_queue.h"
#include "util/serial_queue.h"

namespace docmanager {

struct PickerRect {
  double x = 0, y = 0, width = 0, height = 0;
};

class PagePickerModel : public std::enable_shared_from_this<PagePickerModel> {
 public:
  // Geometry of the grid, in points.
  static constexpr double kContainerWidth = 480, kContainerHeight = 360;
  static constexpr double kCellWidth = 140, kCellHeight = 180, kGap = 10, kAllowance = 24, kInset = 8, kMargin = 16;
  static constexpr double kThumbWidth = 120, kThumbHeight = 150;

  // Lays out `pageCount` cells for a container `width` points wide and
  // selects page 0.
  explicit PagePickerModel(std::int64_t pageCount, double width = kContainerWidth);

  std::int64_t page_count() const { return count_; }
  std::int64_t columns() const { return columns_; }
  std::int64_t rows() const { return count_ == 0 ? 0 : (count_ + columns_ - 1) / columns_; }
  // The cell of page i inside the grid; the grid sits at (kInset, kInset)
  // of a document view of document_width() x document_height().
  PickerRect cell_frame(std::int64_t i) const;
  double grid_width() const;
  double grid_height() const;
  double document_width() const;
  double document_height() const;

  std::int64_t selected_index() const { return selected_; }
  bool is_selected(std::int64_t i) const { return i == selected_ && i < count_; }
  // A click: selects the page; the second and every further press of a
  // multi-click also commits.
  void mouse_down(std::int64_t i, int clickCount);
  // Arrow keys: left and right step through the pages across row ends, up
  // and down move a whole row; a move past either end does nothing. True
  // when the selection moved (the view then scrolls to it and focuses it).
  bool move_selection(std::int64_t dx, std::int64_t dy);
  void select_page(std::int64_t i);

  // Called on every commit (double-click); set by the host.
  std::function<void()> on_commit;
  // Called on the main queue when a cell's thumbnail or the selection
  // changed; set by the view.
  std::function<void(std::int64_t)> on_cell_changed;

  gfx::ImagePtr thumbnail(std::int64_t i) const;
  void set_thumbnail(std::int64_t i, gfx::ImagePtr image);
  // Renders the thumbnails of the PDF bytes one page after another on the
  // picker's own serial queue and hands each to the main queue. Jobs that
  // run after the picker is gone do nothing.
  void load_thumbnails(std::string pdfBytes, std::shared_ptr<kb::MainQueue> main);
  // Waits until every thumbnail job has run on the worker (tests).
  void flush_thumbnail_jobs();

 private:
  std::int64_t count_ = 0;
  std::int64_t columns_ = 1;
  double available_ = 0;
  std::int64_t selected_ = 0;
  std::vector<gfx::ImagePtr> thumbs_;
  std::shared_ptr<kb::SerialQueue> thumb_queue_;
};

}  // namespace docmanager
