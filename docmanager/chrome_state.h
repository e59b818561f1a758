#pragma once
// Plain records the window's chrome reads from the document manager: the
// work area's scroll state and a photo document's status texts.
#include <string>

// The work area's scroll state in view points: the visible area's distance
// from the start of the scrollable extent, that extent (at least the view)
// and the view's size.
struct NorvWorkareaScroll {
  double scroll_x = 0, scroll_y = 0;
  double content_w = 0, content_h = 0;
  double view_w = 0, view_h = 0;
  friend bool operator==(const NorvWorkareaScroll&, const NorvWorkareaScroll&) = default;
};

// The texts the status row shows for a photo document.
struct NorvPhotoStatus {
  std::string sizes;
  std::string dimensions;
  friend bool operator==(const NorvPhotoStatus&, const NorvPhotoStatus&) = default;
};
