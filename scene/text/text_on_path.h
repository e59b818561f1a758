#pragma once
// Text on a path: the arc-length measure of the referenced shape, the
// layout options of a textPath element, and the placement of every glyph of
// a chunk so that the middle of its advance sits on the path, turned to the
// path's tangent. The renderer draws the placed glyphs, the outline
// collector turns them into pieces, and the canvas uses the placements and
// the three bracket handles (start, middle, end) of the text.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/text/outline_pieces.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

class TextEngine;

// The contour measures of a path with the start distance of each contour
// (defined with the measuring code; shared by copies of a TextPathGeom).
struct TextPathMeasures;

// One straight piece of a path measured as a polyline.
struct TextPathSegment {
  double x = 0, y = 0;    // start
  double dx = 0, dy = 0;  // end minus start
  double length = 0;
  double start = 0;  // sum of the lengths of the earlier segments
};

// The arc-length measure of one path. Copies are cheap.
struct TextPathGeom {
  std::vector<TextPathSegment> segments;  // only when contours could not be measured
  double total_length = 0;                // 0 for an empty or unmeasurable path
  std::shared_ptr<const TextPathMeasures> measures;  // null in polyline mode
};

// Layout options read from a textPath element.
struct TextPathOpts {
  double start_offset = 0;  // user units along the path
  std::int32_t anchor = 0;  // copied from the caller; the layout uses the chunk's anchor
  std::int32_t align = 0;   // 0 baseline on the path, 1 ascender, 2 descender, 3 centre
  bool flip = false;        // runs the other way along the path, on its other side
  double end_limit = -1;    // user units along the path; -1 when not set
};

// The placement of one glyph.
struct TextPathGlyph {
  std::int32_t span_index = 0;
  double x = 0;        // position on the straight line of laid-out text
  double next_x = 0;   // the next glyph's x, or the total advance for the last
  double arc_pos = 0;  // distance along the path of the glyph's middle, after flipping
  double path_x = 0, path_y = 0, angle = 0;  // 0 when not placed
  bool placed = false;
  bool drawn = false;  // painted with at least one paint
};

// The three handles drawn on a text on a path.
struct TextPathBrackets {
  bool valid = false;
  double path_length = 0;
  double advance = 0;
  double start_offset = 0;
  double anchor_shift = 0;  // text start minus start offset
  double end_limit = -1;
  double half_visible = 0;
  double start_arc = 0, middle_arc = 0, end_arc = 0;
  double start_x = 0, start_y = 0, start_angle = 0;
  double middle_x = 0, middle_y = 0, middle_angle = 0;
  double end_x = 0, end_y = 0, end_angle = 0;
  bool flip = false;
};

struct TextPathPoint {
  bool ok = false;
  double x = 0, y = 0;
  double angle = 0;  // radians
};

struct TextPathNearest {
  bool ok = false;
  double length = 0;  // arc length of the nearest point
  double x = 0, y = 0;
  double angle = 0;
};

struct TextPathLength {
  double value = 0;
  bool present = false;
};

// The measure of the element a textPath refers to (any shape), with the
// element's own transform applied; ancestors' transforms are not. An element
// without geometry gives total length 0.
TextPathGeom text_path_geometry(const Node& path_element);
// The measure of raw path data; a tolerance that is not positive means 0.05.
TextPathGeom build_text_path_geom(const PathData& pd, double tolerance);

// Point and tangent angle at arc length s; fails outside [0, total length].
TextPathPoint text_path_point_at(const TextPathGeom& geom, double s);
// The arc length of the path point nearest to (x, y).
TextPathNearest text_path_nearest_length(const TextPathGeom& geom, double x, double y);

TextPathOpts text_path_opts(const Node& text_path, std::int32_t anchor, double path_length);
// A length along the path: a number with an optional unit (%, pt, pc, mm, cm,
// in, px); absent for an empty text or one without a finite number.
TextPathLength parse_text_path_length(std::string_view text, double path_length);
// The vertical offset of an alignment mode (ascent negative, descent
// positive) and minus the descent.
std::pair<double, double> text_path_baseline_offset(std::int32_t mode, double ascent, double descent);

// Lays the chunk out along the path. The canvas, placements and pieces are
// each optional; the two vectors are cleared first. Returns the number of
// glyphs drawn on the canvas. Nothing happens without the engine's font
// manager and shaper, or on a path of zero length.
int layout_on_path(TextEngine& engine, gfx::Canvas* canvas, const TextChunk& chunk, const TextPathGeom& geom,
                   const TextPathOpts& opts, std::vector<TextPathGlyph>* placements,
                   std::vector<GlyphPiece>* pieces);
// The outline pieces of the chunk on the path (chunk index 0).
std::vector<GlyphPiece> text_on_path_pieces(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                            const TextPathOpts& opts);
TextPathBrackets text_path_brackets(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                    const TextPathOpts& opts);

// A gfx path as PathData: moves, lines, quadratics, cubics and closes as they
// are; conics as up to eight quadratics.
PathData path_data_from_sk_path(const gfx::Path& path);

}  // namespace svgscene
