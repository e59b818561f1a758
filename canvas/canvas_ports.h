#pragma once
// What the canvas asks of the toolkit around it beyond drawing: the mouse
// cursor, the clipboard, the context menu and menu actions sent to the
// responder chain. Each is a plain record or a small interface with a
// do-nothing default, so the core runs (and tests run) without a toolkit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/image.h"
#include "scene/core/geometry.h"
#include "scene/core/clipboard_types.h"

namespace canvas {

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------

// The system cursors the canvas falls back on. The diagonal resize cursors
// are ordinary cursors here (the platform offers them openly).
enum class SystemCursor {
  arrow,
  openHand,
  closedHand,
  crosshair,
  iBeam,
  dragCopy,
  resizeUpDown,
  resizeLeftRight,
  resizeNorthWestSouthEast,
  resizeNorthEastSouthWest,
};

// One cursor as the toolkit should show it: an image with its hot spot in
// image points, or a system cursor when there is no image. `name` says where
// the cursor came from (the image path, "ring 11", "duplicate"), for logs
// and tests.
struct Cursor {
  SystemCursor system = SystemCursor::arrow;
  gfx::ImagePtr image;  // premultiplied ARGB32, one pixel per point
  double hotX = 0;
  double hotY = 0;
  std::string name;
  bool isImage() const { return image != nullptr; }
};
using CursorRef = std::shared_ptr<const Cursor>;

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

// MIME types the canvas asks the clipboard about.
using svgscene::kMimeSvgElements;
using svgscene::kMimeSvgImage;
using svgscene::kMimeText;
inline constexpr std::string_view kMimePdf = "application/pdf";
inline constexpr std::string_view kMimePng = "image/png";
inline constexpr std::string_view kMimeTiff = "image/tiff";

// The general clipboard, read only.
class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  // The clipboard's data of that type as text; none when absent.
  virtual std::optional<std::string> text(std::string_view mime) const = 0;
  virtual bool hasType(std::string_view mime) const = 0;
};

// ---------------------------------------------------------------------------
// Context menu
// ---------------------------------------------------------------------------

struct MenuItemModel {
  std::string title;          // empty for a separator
  std::string command;        // the command id, empty when the item has no action
  std::string keyEquivalent;  // a character, empty when none
  std::uint64_t keyModifiers = 0;
  bool enabled = false;
  bool separator = false;
  std::vector<MenuItemModel> submenu;
  std::string submenuTitle;
};

struct MenuModel {
  std::string title;
  std::vector<MenuItemModel> items;
};

}  // namespace canvas
