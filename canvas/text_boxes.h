#pragma once
// Text boxes on the canvas: text has no path geometry, so the canvas lays
// out and measures its text elements itself to know where the glyphs lie
// (selection boxes, baselines, edges of text).
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/text/text_engine.h"

namespace canvas {

// One anchored line of a point text: the chunk's start position, its anchor
// (0 start, 1 middle, 2 end) and its measured runs.
struct TextLine {
  double x = 0;
  double y = 0;
  int anchor = 0;
  double width = 0;    // sum of the run advances
  double ascent = 0;   // smallest run ascent (negative, above the baseline)
  double descent = 0;  // largest run descent
  int runs = 0;        // non-empty runs measured
};

// Lays out the point text `text` (a node below `root`) into its lines: the
// element starts the first line at its x and y, every tspan with an x or y
// starts another. False when the text cannot be laid out this way (it holds
// a textPath, tref or altGlyph).
bool text_lines(svgscene::TextEngine& engine, const svgscene::Node& root, const svgscene::Node& text,
                std::vector<TextLine>& lines);

// The box of the glyphs a text on a path places along its path (each glyph's
// advance by the run's ascent to descent, turned with the path); false when
// the text is not on a path or no glyph lands on it.
bool text_path_local_box(svgscene::TextEngine& engine, const svgscene::Node& root, const svgscene::Node& text,
                         svgscene::Rect& box);

// The local box of a text element: the glyph box of a text on a path, the
// area frame of an area text, else the union of its measured lines, else a
// zero-width box at x from y + ascent to y + descent of a space. False for a
// text on a path without placed glyphs or an engine that is not ready.
bool text_local_box(svgscene::TextEngine& engine, const svgscene::Node& root, const svgscene::Node& text,
                    svgscene::Rect& box);

}  // namespace canvas
