#pragma once
// Rewrites one decoded PDF content stream so that RGB and grey colours equal
// to a CMYK swatch are set as that swatch's CMYK colour. The stream is
// tokenised, not interpreted: colour operators are followed with a little
// state per painting side and graphics-state level, and replacement text is
// spliced over the operands and operator of each converted colour.
// Everything else stays byte for byte.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/export/cmyk_swatches.h"

namespace svgexport {

struct ContentToken {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
};

// What a colour-space name of the page's /ColorSpace resources stands for:
// only colours of RGB and grey spaces may be swatch colours.
enum class ColorSpaceFamily { kOther, kRGB, kGray };
using ColorSpaceResources = std::map<std::string, ColorSpaceFamily>;  // "/CS0" -> family

struct ColorSpaceState {
  std::string name;  // operand of the last cs / CS
  bool set_by_operator = false;
  bool converted = false;  // a replacement switched this side to DeviceCMYK
  // The family of the space colours are given in: gray at the start of a
  // stream, RGB after rg, gray after g, other after k or an unknown space.
  ColorSpaceFamily family = ColorSpaceFamily::kGray;
};

std::vector<ContentToken> tokenize_content(std::string_view stream);

// The plain numbers directly before token `op`, in stream order; at most
// limit + 1 are collected, so a longer run shows as too many.
std::vector<double> collect_operands(const std::vector<ContentToken>& tokens, std::size_t op, std::size_t limit);

// Integers as integers; others with four decimals, trailing zeros and a
// trailing "." removed (0.12345 -> 0.1235, -0.00001 -> -0).
std::string format_pdf_number(double v);
std::string format_cmyk(const Cmyk& c);

// True when at least one colour was converted; `out` then holds the new
// stream and `count` the converted operators. False (out unusable) when
// nothing matched or the stream has an inline image. `resources` tells which
// colour-space names set by cs / CS are RGB or grey spaces; sc / scn colours
// in any other space are never converted.
bool rewrite_content_stream(std::string_view stream, const CmykSwatchMap& swatches, std::string& out,
                            std::int32_t& count, const ColorSpaceResources& resources = {});

}  // namespace svgexport
