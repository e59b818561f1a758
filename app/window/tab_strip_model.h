#pragma once
// The document tab strip without a toolkit: its items, the one tab order
// every strip of the process shares, the signature that spares refreshes
// that change nothing, and the layout of the tabs (widths, scrolling, the
// parts of each tab, shortened titles and detail texts). Text widths come
// from the caller, so the strip's widget measures with its own fonts and
// tests with a fixed advance.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NorvDocumentTabItem {
  std::string identifier;                // identity of the document for the process's life
  std::string title;
  std::vector<std::string> detailSteps;  // most detailed first
  std::optional<std::string> filePath;
  std::optional<double> fileModified;    // seconds since 1 January 2001 UTC
  bool edited = false;
  bool selected = false;                 // the strip's own window's document
};

// Identifier, title, details, flags, path and date of every item: two item
// arrays with one signature draw the same.
std::string norv_tab_signature(const std::vector<NorvDocumentTabItem>& items);

// Stable sort by position in `order`; identifiers not in it go last, in
// their given order.
std::vector<NorvDocumentTabItem> norv_sort_tab_items(std::vector<NorvDocumentTabItem> items,
                                                     const std::vector<std::string>& order);

// The order all strips share: identifiers still present keep their place,
// new ones follow in the order given. Answers whether the order changed.
bool norv_merge_tab_order(std::vector<std::string>& order, const std::vector<NorvDocumentTabItem>& items);

struct NorvTabRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return !(w > 0) || !(h > 0); }
  friend bool operator==(const NorvTabRect&, const NorvTabRect&) = default;
};

struct NorvTabGeom {
  NorvTabRect tab;
  NorvTabRect thumbnail;  // empty when the tab is narrower than 115
  NorvTabRect label;
  NorvTabRect mark;       // the unsaved-changes mark
  NorvTabRect close;
  std::string labelText;
  bool labelTruncated = false;
  std::string detail;
  NorvTabRect detailRect;
};

enum class NorvTabFont { label, selectedLabel, detail };
// The advance width of UTF-8 text in points (0 for empty text).
using NorvTabMeasure = std::function<double(std::string_view text, NorvTabFont font)>;

inline constexpr double kNorvTabBarHeight = 26;
inline constexpr double kNorvTabMinWidth = 93;
inline constexpr double kNorvTabMaxWidth = 340;
inline constexpr double kNorvTabGap = 2;
inline constexpr double kNorvTabThumbnailMinWidth = 115;

struct NorvTabLayoutInput {
  double width = 0, height = kNorvTabBarHeight;
  double scroll = 0;
  bool revealSelected = false;  // scroll the selected tab into view
  bool dragging = false;        // a tab is being dragged: nothing scrolls by itself
  std::string untitled = "Untitled";
};

struct NorvTabLayout {
  std::vector<NorvTabGeom> geom;
  double scroll = 0, maxScroll = 0, tabsRight = 0;
  bool overflow = false;
};

NorvTabLayout norv_tab_layout(const std::vector<NorvDocumentTabItem>& items, const NorvTabLayoutInput& in,
                              const NorvTabMeasure& measure);

// The title cut to `width` with "…" in its middle at character boundaries
// (composed characters stay whole); the first character and "…" when
// nothing longer fits.
std::string norv_shorten_tab_title(std::string_view title, double width, NorvTabFont font,
                                   const NorvTabMeasure& measure);
