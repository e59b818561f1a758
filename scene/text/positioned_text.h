#pragma once
// Text laid out character by character, as SVG text is: the whole content of
// a text element (after white-space handling) with, per character, the
// absolute and relative positions and rotations its elements give, split
// into anchored chunks wherever an absolute position starts one; shaped per
// chunk with bidirectional reordering and contextual shaping across styled
// runs; adjusted by textLength, placed along text paths, shifted to the
// chosen baselines and drawn glyph by glyph with the runs' own paints and
// decorations.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path.h"
#include "gfx/typeface.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_on_path.h"

namespace svgscene {

class TextEngine;

// Baselines a run can be aligned on (dominant-baseline / alignment-baseline).
enum class TextBaseline : std::uint8_t {
  alphabetic = 0,
  middle,
  central,
  hanging,
  mathematical,
  text_before_edge,  // also text-top
  text_after_edge,   // also text-bottom
  ideographic,
};

// The offset (y down, user units) that moves glyphs of `font` from their
// alphabetic baseline onto baseline `b`: the font's BASE table where it
// names the baseline (hanging, mathematical, ideographic, and central as
// the middle of the ideographic em box), else the font's metrics: middle
// at half the x-height, central halfway between ascent and descent,
// hanging at 0.8 and mathematical at 0.5 of the ascent, the text edges at
// the ascent and descent. `known` are the font's metrics when the caller
// has them.
double text_baseline_offset(TextBaseline b, const gfx::Font& font, const gfx::FontMetrics* known = nullptr);

// One run of characters with one style. `span.text` is unused: the run's
// characters are text[begin, end) of the owning PositionedText.
struct PositionedRun {
  TextSpan span;  // font, paints, spacing, small-caps/transform already applied
  std::size_t begin = 0;
  std::size_t end = 0;
  int anchor = 0;  // text-anchor of the run's element
  TextBaseline baseline = TextBaseline::alphabetic;
  double shift = 0;  // total baseline shift of the run, positive upwards, user units
  bool small_caps_feature = false;  // shaped with the font's small capitals
  // In a vertical column: 0 as the character asks (mixed), 1 every
  // character upright, 2 every character sideways.
  std::uint8_t orientation = 0;
};

// A length adjustment (textLength) over characters [begin, end).
struct LengthAdjust {
  std::size_t begin = 0;
  std::size_t end = 0;
  double length = 0;
  bool glyphs = false;  // lengthAdjust="spacingAndGlyphs"
  int depth = 0;        // nesting depth: inner adjustments apply first
};

// Text decoration declared by one element over characters [begin, end),
// painted with that element's paints and placed by its font.
struct DecorationRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  int bits = 0;       // 1 underline, 2 overline, 4 line-through
  TextSpan paint;     // font and paints of the declaring element
  double shift = 0;   // the declaring element's baseline shift
};

// Characters [begin, end) laid along a path.
struct PathRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  TextPathGeom geom;
  double start_offset = 0;
  bool flip = false;  // side="right"
  int anchor = 0;
};

// Per-character positioning; NaN means "not given".
struct CharPlacement {
  double x = std::numeric_limits<double>::quiet_NaN();
  double y = std::numeric_limits<double>::quiet_NaN();
  double dx = 0;
  double dy = 0;
  double rotate = std::numeric_limits<double>::quiet_NaN();
};

// Characters [begin, end) of a tspan with effects of its own (filter, clip
// path, mask): drawn as one group that those effects act on.
struct EffectRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  const Node* element = nullptr;
};

struct PositionedText {
  std::string text;                   // UTF-8 after white-space handling
  std::vector<PositionedRun> runs;    // cover `text` in order, no gaps
  std::vector<CharPlacement> chars;   // one per code point of `text`
  std::vector<LengthAdjust> lengths;
  std::vector<DecorationRange> decorations;
  std::vector<PathRange> paths;
  std::vector<EffectRange> effects;  // outermost ones only, in document order
  bool rtl = false;       // direction: rtl (paragraph direction of every chunk)
  bool bidi_override = false;  // unicode-bidi: bidi-override: every character runs in `rtl`'s direction
  bool vertical = false;  // a vertical writing mode
  // Written tb or tb-rl: sideways glyphs turn about the middle baseline
  // (half the x-height) instead of the central one, as viewers draw it.
  bool legacy_vertical = false;
};

// One glyph placed in user space: its outline comes from `font` and `glyph`
// mapped by `matrix`.
struct PlacedGlyph {
  std::size_t run = 0;
  gfx::Font font;
  std::uint16_t glyph = 0;
  gfx::Matrix matrix;
};

// The decoration areas of one DecorationRange: underlines and overlines are
// painted under the glyphs, line-throughs over them.
struct DecorationPaths {
  gfx::Path under;
  gfx::Path through;
};

// The laid-out text: glyphs in logical order, the box of the glyph cells
// (advance by ascent and descent) and the decoration areas per range.
struct PositionedLayout {
  std::vector<PlacedGlyph> glyphs;
  Rect box;
  std::vector<DecorationPaths> decorations;  // parallel to PositionedText::decorations
};

PositionedLayout layout_positioned_text(TextEngine& engine, const PositionedText& text);

// Draws the layout: underlines and overlines, then per run its glyph
// outlines filled, then stroked, then line-throughs. Returns the number of
// glyphs drawn.
// With `include`, only runs and decorations whose first byte it accepts.
int draw_positioned_text(gfx::Canvas& canvas, const PositionedText& text, const PositionedLayout& layout,
                         const std::function<bool(std::size_t)>* include = nullptr);

}  // namespace svgscene
