#pragma once
// Path data as a list of commands exactly as written (letter, relative or
// absolute form, raw numbers). Moves and resizes rewrite only the numbers of a
// `d` attribute through this list, so every command keeps its letter and kind:
// an `h` stays an `h`, an arc stays an arc.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"

namespace svgscene {

// Command codes; odd codes from 3 up are the relative forms.
enum PathCommandCode : std::int32_t {
  kPathNone = 0,  // nothing read yet; never stored in a list
  kPathClose = 1,
  kPathMoveAbs = 2,
  kPathMoveRel = 3,
  kPathLineAbs = 4,
  kPathLineRel = 5,
  kPathCubicAbs = 6,
  kPathCubicRel = 7,
  kPathQuadAbs = 8,
  kPathQuadRel = 9,
  kPathArcAbs = 10,
  kPathArcRel = 11,
  kPathHorizAbs = 12,
  kPathHorizRel = 13,
  kPathVertAbs = 14,
  kPathVertRel = 15,
  kPathSmoothCubicAbs = 16,
  kPathSmoothCubicRel = 17,
  kPathSmoothQuadAbs = 18,
  kPathSmoothQuadRel = 19,
};

struct PathCommand {
  std::int32_t command = kPathNone;
  std::vector<double> coords;  // the command's numbers in the order written
};

struct PathCommandList {
  bool ok = false;
  std::vector<PathCommand> commands;
};

// Reads path data text. Any error discards everything: `ok` false, no commands.
PathCommandList parse_path_commands(std::string_view d);

// Writes the list back: letters from the table, numbers through format_number.
std::string write_path_commands(const std::vector<PathCommand>& commands);

// Shifts absolute commands (and the first command) by (dx, dy). Empty text when
// the data does not read.
std::string translate_path_d(std::string_view d, double dx, double dy);

// Maps the numbers with x' = a·x + e, y' = d·y + f (relative commands without the
// translation). `m.b` and `m.c` are expected to be 0. Empty text when the data
// does not read.
std::string scale_path_d(std::string_view d, const Mat3& m);

// One arc flag at `pos` (separators skipped first). A lone "0" or "1" consumes a
// single character, so flags may be written without separators. False for
// anything else: another number is an error in the data, not a flag.
bool read_arc_flag(std::string_view text, std::size_t& pos, double& out);

// Reads one number with the C conversion's decimal grammar (sign, digits,
// fraction, exponent) at `pos`, without skipping anything first. Hexadecimal,
// infinities, NaN and values out of the double range are refused. On success
// `pos` moves past the number.
bool read_plain_number(std::string_view text, std::size_t& pos, double& out);

// Number of numbers a command code takes (0 for unknown codes).
int path_command_arity(std::int32_t code);

}  // namespace svgscene
