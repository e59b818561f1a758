#pragma once
// Geometry of floating palettes: where a palette without a saved frame goes,
// how a palette is kept on its screen, and the resize grip's arithmetic.
// Coordinates are screen points with the origin at the lower left and y
// growing upwards (the platform layer converts once, at its adapter).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docmanager/palette_table.h"

namespace ui {

struct PSize {
  double w = 0, h = 0;
};

struct PRect {
  double x = 0, y = 0, w = 0, h = 0;
  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + w; }
  double maxY() const { return y + h; }
  double midX() const { return x + w / 2; }
  double midY() const { return y + h / 2; }
  bool operator==(const PRect&) const = default;
  // The overlap; empty (w or h not above 0) when there is none.
  PRect intersect(const PRect& o) const;
  bool empty() const { return !(w > 0 && h > 0); }
  PRect inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

// The platform's rectangle text, "{{x, y}, {w, h}}"; an unreadable text is
// the empty rectangle.
std::string rectToString(const PRect& r);
PRect rectFromString(std::string_view s);

// The docks are a column of the palette table.
using docmanager::NorvPaletteDock;

// The screens, by their visible frames (without menu bar and panels).
class ScreenSet {
 public:
  virtual ~ScreenSet() = default;
  virtual std::vector<PRect> visibleFrames() const = 0;
  // The main screen's visible frame, none without screens.
  virtual std::optional<PRect> mainVisibleFrame() const = 0;
};

// The visible frame of the screen showing most of r, else `windowScreen`,
// else the main screen.
std::optional<PRect> screenVisibleFrame(const ScreenSet& screens, const PRect& r,
                                        std::optional<PRect> windowScreen);

// The area palettes are placed or kept in: the document window's on-screen
// part when it is large enough and holds the panel (with slack), else the
// screen. `docFrame` none: the screen.
PRect paletteArea(const PRect& visible, std::optional<PRect> docFrame, PSize panel, double slack);

// Counts of panels already placed per dock; they only grow.
class DockCascade {
 public:
  int take(NorvPaletteDock dock) { return counts_[static_cast<std::uint8_t>(dock)]++; }
  int count(NorvPaletteDock dock) const {
    auto it = counts_.find(static_cast<std::uint8_t>(dock));
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  std::map<std::uint8_t, int> counts_;
};

// The origin of a palette of `size` placed at `dock` inside `area`, the
// n-th there.
struct PPoint {
  double x = 0, y = 0;
  bool operator==(const PPoint&) const = default;
};
PPoint dockOrigin(const PRect& area, NorvPaletteDock dock, int n, PSize size);
// Keeps a frame's origin inside `area` (left and top aligned when larger).
PPoint keepInside(const PRect& area, PPoint origin, PSize size);

// The clamped origin of `frame` in `area` inset by `margin`, with `overhang`
// allowed left, right and below (never at the top). None when the move would
// be 0.5 points or less in both directions.
std::optional<PPoint> clampOrigin(const PRect& frame, const PRect& area, double overhang, double margin);

// The resize grip: anchors taken at the press, the frame for a pointer.
struct GripAnchors {
  double fixedTop = 0, grabOffsetToBottom = 0, fixedLeft = 0, grabOffsetToRight = 0;
};
struct GripSettings {
  bool horizontal = false, vertical = true;
  double min_height = 280, min_width = 120;
};
GripAnchors gripPress(const PRect& frame, PPoint pointer);
// The new frame, none when nothing changes by more than 0.5 points.
std::optional<PRect> gripDrag(const GripSettings& spec, const GripAnchors& a, const PRect& frame, PPoint pointer,
                              std::optional<PRect> screen, double windowMinWidth);

// Whether `r` covers `o` heavily: their overlap is at least 0.6 of the
// smaller area.
bool coversHeavily(const PRect& r, const PRect& o);

}  // namespace ui
