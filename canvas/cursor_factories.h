#pragma once
// The canvas's cursor factories: cursors made from the images of the
// program's resource folder ("pallum", cursor images below
// "images/ai-cursors/") and cached for the whole process, the drawn
// duplicate and brush-ring cursors, and the resize cursors by grip name.
// Every factory answers a cursor: a missing image gives the caller's
// fallback or a system cursor. Main thread only.
#include <cstddef>
#include <string_view>

#include "canvas/canvas_ports.h"

namespace canvas::cursors {

CursorRef system(SystemCursor which);

// The cursor of an image below the "pallum" folder with its hot spot; the
// fallback (the arrow when none) when the image cannot be used. Cached by
// the path and the hot spot printed without decimals, failures included.
CursorRef bundle(std::string_view relativePath, const CursorRef& fallback, double hotX, double hotY);
// bundle("images/ai-cursors/" + name, ...).
CursorRef named(std::string_view name, const CursorRef& fallback, double hotX, double hotY);
CursorRef snapToArrow();
// The duplicate cursor: its image, else a drawn 22 x 22 double arrow with
// hot spot (1, 1), else the drag-copy cursor. Made once.
CursorRef duplicate();
CursorRef handleResize(std::string_view handle);
// A ring of the brush diameter in view points (rounded; an image two
// points larger on every side, hot spot at its centre); the fallback (the
// crosshair when none) below 1 or for a diameter that is not finite.
CursorRef brushRing(const CursorRef& fallback, double diameter);

// How many image files the bundle cache has tried to read (tests).
std::size_t bundleImageReads();
// Empties every cache (tests only: the program never empties them).
void resetCachesForTests();

}  // namespace canvas::cursors
