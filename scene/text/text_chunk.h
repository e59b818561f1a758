#pragma once
// A text chunk: styled spans that start at one anchor point on one baseline.
#include <string>
#include <string_view>
#include <vector>

#include "gfx/paint.h"
#include "scene/text/text_font.h"

namespace svgscene {

struct TextSpan {
  std::string text;  // UTF-8, entities decoded
  TextFont font;
  bool hasFill = false;
  gfx::Paint fill;
  bool hasStroke = false;
  gfx::Paint stroke;
  bool strokeFirst = false;  // paint-order puts the stroke under the fill
  bool preserveSpace = false;
  int decoration = 0;     // 1 underline, 2 overline, 4 line-through
  int textTransform = 0;  // 0 none, 1 upper-case, 2 lower-case
  bool smallCaps = false;
  int baselineShiftMode = 0;  // 0 none, 1 super, 2 sub, 3 by a length
  double baselineShift = 0;   // positive upwards
  double letterSpacing = 0;
  double wordSpacing = 0;
};

struct TextChunk {
  double x = 0;
  double y = 0;
  int anchor = 0;  // 0 start, 1 middle, 2 end
  std::vector<TextSpan> spans;
};

// The span's text after white-space handling. `collapse` says whether the
// last character written or dropped was white space; it runs across the
// spans of one chunk and starts true at each chunk, so a chunk's leading
// white space disappears.
std::string span_display_text(const TextSpan& span, bool preserve, bool& collapse);

}  // namespace svgscene
