#pragma once
// Plain input records of the canvas: what the toolkit layer hands the view
// for every mouse, key, wheel and pinch event. No toolkit types appear here,
// so tests and replay tools build the same records by hand.
//
// Modifier flags use one table for the whole canvas (the bit values of the
// platform the gestures were designed on): Shift, Control, Option, Command.
// On Linux the toolkit layer maps Ctrl to Command, Alt to Option and Meta
// (the Super key) to Control, so a chord such as Command+Z is Ctrl+Z.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/geometry.h"

namespace canvas {

// What a drag carries, as the toolkit layer reads it from the drag's data:
// its file URLs ("file://" URLs of local files only, in the drag's order),
// its plain texts (the plain string first) and the pointer in view points.
struct DragInfo {
  std::vector<std::string> fileUrls;
  std::vector<std::string> texts;
  svgscene::Point location{};
};

enum class DragOperation { none, copy };

using ModifierFlags = std::uint64_t;

inline constexpr ModifierFlags kModShift = 0x20000;
inline constexpr ModifierFlags kModControl = 0x40000;
inline constexpr ModifierFlags kModOption = 0x80000;
inline constexpr ModifierFlags kModCommand = 0x100000;
// The modifiers that turn the scroll wheel into zoom.
inline constexpr ModifierFlags kModZoomWheelMask = kModControl | kModOption | kModCommand;

// Key codes of the canvas's own key table. Keys the canvas does not name get
// kKeyOther and are told apart by their characters.
namespace keys {
inline constexpr int kKeyOther = -1;
inline constexpr int kKeyT = 17;
inline constexpr int kKeyEquals = 24;
inline constexpr int kKeyMinus = 27;
inline constexpr int kKeyU = 32;
inline constexpr int kKeyReturn = 36;
inline constexpr int kKeyTab = 48;
inline constexpr int kKeySpace = 49;
inline constexpr int kKeyDelete = 51;  // Backspace
inline constexpr int kKeyEscape = 53;
inline constexpr int kKeypadPlus = 69;
inline constexpr int kKeyEnter = 76;  // keypad Enter
inline constexpr int kKeypadMinus = 78;
inline constexpr int kKeyHome = 115;
inline constexpr int kKeyForwardDelete = 117;
inline constexpr int kKeyEnd = 119;
inline constexpr int kKeyLeft = 123;
inline constexpr int kKeyRight = 124;
inline constexpr int kKeyDown = 125;
inline constexpr int kKeyUp = 126;
}  // namespace keys

// A mouse press, drag, release or hover. `location` is in view points
// (y grows downwards). Button 0 is the left button, 1 the right, 2 the middle.
struct MouseEvent {
  svgscene::Point location;
  ModifierFlags modifiers = 0;
  int clickCount = 1;
  int button = 0;
  // When the event happened, in seconds on the monotonic clock (the free-hand
  // tools record it with every point).
  double timestamp = 0;
};

// A key press or release. `characters` is the text the key types with the
// modifiers applied; `charactersIgnoringModifiers` the text without them
// (Shift still applies), as typed.
struct KeyEvent {
  int keyCode = keys::kKeyOther;
  std::string characters;
  std::string charactersIgnoringModifiers;
  ModifierFlags modifiers = 0;
  bool isRepeat = false;
};

// A scroll-wheel or trackpad scroll. With precise deltas the deltas are in
// view points; without them they are wheel lines (angle delta / 120).
struct WheelEvent {
  svgscene::Point location;
  double deltaX = 0;
  double deltaY = 0;
  bool hasPreciseDeltas = false;
  ModifierFlags modifiers = 0;
};

// A pinch: the magnification of this step (0 = none, 0.1 = 10 % larger).
struct MagnifyEvent {
  svgscene::Point location;
  double magnification = 0;
};

inline bool has_mod(ModifierFlags flags, ModifierFlags mod) { return (flags & mod) != 0; }

}  // namespace canvas
