#pragma once
// Glyph outlines: the path of one glyph of a font (the SkFont::getPath
// model), read from the face's outline with FreeType at the face's current
// variation position. Outlines are kept per typeface and glyph in font units
// in a process-wide cache, so long texts do not read the same glyph twice.
#include <cstdint>
#include <span>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx {

// The outline of `glyph` at the font's size, with the glyph's origin at
// (0, 0) and y growing downwards. Returns false (and an empty `out`) when the
// font has no typeface or the glyph cannot be loaded as an outline; a glyph
// with an empty outline (a blank) gives true and an empty path.
bool glyph_path(const Font& font, std::uint16_t glyph, Path* out);

// The bounds of the points of glyph_path's outline, without copying it.
// False when glyph_path would give no outline or an empty one.
bool glyph_path_bounds(const Font& font, std::uint16_t glyph, Rect* out);

// Appends the outlines of a run of glyphs, each translated by its position
// plus `origin`, to `out`. Glyphs without outline add nothing.
void append_glyph_run_path(const Font& font, std::span<const std::uint16_t> glyphs,
                           std::span<const Point> positions, Point origin, Path* out);

// Fills glyph outlines with their edges pushed out by `darken` device pixels
// when the target is a raster (stem darkening: anti-aliased stems keep their
// weight instead of washing out grey). Vector targets (PDF and SVG pages,
// layers on them), aliased paints and paints that do not fill get the
// outline as Canvas::drawPath draws it. A recorded picture decides when it
// is replayed, on the target it is replayed onto.
void draw_glyph_outline(Canvas& canvas, const Path& path, const Paint& paint, double darken);

// The outline with every edge moved `distance` outwards, away from the ink
// (holes shrink), by shifting its points along the bisectors of the edges
// of their point polygons: for small distances, the area of the outline
// stroked 2 x distance wide. Which side is outside comes from the whole
// outline's orientation (outline_area), so outer contours and holes must run
// opposite ways, as fonts draw them, and glyphs gathered into one outline
// must share one orientation. A distance that is not a positive number, or
// an outline without area, comes back unchanged.
Path embolden_outline(const Path& path, double distance);

// The signed area of the polygons of a path's points (control points
// included, every contour closed): positive when the contours that dominate
// run from +x towards +y.
double outline_area(const Path& path);

// Number of outlines held by the process-wide cache (for tests).
std::size_t glyph_outline_cache_size();

}  // namespace gfx
