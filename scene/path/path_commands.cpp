#include "scene/path/path_commands.h"

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"
#include "scene/path/number_format.h"

#include <cmath>

namespace svgscene {

namespace {

struct CommandInfo {
  char letter;          // letter written
  std::int32_t code;
  int arity;
};

// Indexed by code. Code 0 is a placeholder and never written.
constexpr CommandInfo kCommands[] = {
    {'?', 0, 0},  {'z', 1, 0},  {'M', 2, 2},  {'m', 3, 2},  {'L', 4, 2},
    {'l', 5, 2},  {'C', 6, 6},  {'c', 7, 6},  {'Q', 8, 4},  {'q', 9, 4},
    {'A', 10, 7}, {'a', 11, 7}, {'H', 12, 1}, {'h', 13, 1}, {'V', 14, 1},
    {'v', 15, 1}, {'S', 16, 4}, {'s', 17, 4}, {'T', 18, 2}, {'t', 19, 2},
};
constexpr int kCommandCount = static_cast<int>(sizeof(kCommands) / sizeof(kCommands[0]));

std::int32_t code_for_letter(char c) {
  switch (c) {
    case 'Z': case 'z': return kPathClose;
    case 'M': return kPathMoveAbs;
    case 'm': return kPathMoveRel;
    case 'L': return kPathLineAbs;
    case 'l': return kPathLineRel;
    case 'C': return kPathCubicAbs;
    case 'c': return kPathCubicRel;
    case 'Q': return kPathQuadAbs;
    case 'q': return kPathQuadRel;
    case 'A': return kPathArcAbs;
    case 'a': return kPathArcRel;
    case 'H': return kPathHorizAbs;
    case 'h': return kPathHorizRel;
    case 'V': return kPathVertAbs;
    case 'v': return kPathVertRel;
    case 'S': return kPathSmoothCubicAbs;
    case 's': return kPathSmoothCubicRel;
    case 'T': return kPathSmoothQuadAbs;
    case 't': return kPathSmoothQuadRel;
    default: return kPathNone;
  }
}

void skip_command_separators(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_space_or_comma(s[pos])) ++pos;
}

// Positions of the x and y numbers of a command (see the header's table).
struct AxisSlots {
  int xs[3];
  int nx;
  int ys[3];
  int ny;
};

AxisSlots axis_slots(std::int32_t code) {
  switch (code) {
    case kPathCubicAbs: case kPathCubicRel:
      return {{0, 2, 4}, 3, {1, 3, 5}, 3};
    case kPathQuadAbs: case kPathQuadRel: case kPathSmoothCubicAbs: case kPathSmoothCubicRel:
      return {{0, 2, 0}, 2, {1, 3, 0}, 2};
    case kPathMoveAbs: case kPathMoveRel: case kPathLineAbs: case kPathLineRel:
    case kPathSmoothQuadAbs: case kPathSmoothQuadRel:
      return {{0, 0, 0}, 1, {1, 0, 0}, 1};
    case kPathHorizAbs: case kPathHorizRel:
      return {{0, 0, 0}, 1, {0, 0, 0}, 0};
    case kPathVertAbs: case kPathVertRel:
      return {{0, 0, 0}, 0, {0, 0, 0}, 1};
    case kPathArcAbs: case kPathArcRel:
      return {{5, 0, 0}, 1, {6, 0, 0}, 1};
    default:
      return {{0, 0, 0}, 0, {0, 0, 0}, 0};
  }
}

bool is_absolute_or_first(std::size_t index, std::int32_t code) {
  return index == 0 || code % 2 == 0;
}

void append_pair(std::string& out, double x, double y) {
  append_number(out, x);
  out += ',';
  append_number(out, y);
  out += ' ';
}

void append_single(std::string& out, double v) {
  append_number(out, v);
  out += ' ';
}

}  // namespace

int path_command_arity(std::int32_t code) {
  if (code <= 0 || code >= kCommandCount) return 0;
  return kCommands[code].arity;
}

bool read_plain_number(std::string_view s, std::size_t& pos, double& out) {
  double v = 0;
  bool out_of_range = false;
  const std::size_t used = scan_decimal(s.substr(pos), v, &out_of_range);
  if (used == 0 || out_of_range) return false;
  out = v;
  pos += used;
  return true;
}

bool read_arc_flag(std::string_view s, std::size_t& pos, double& out) {
  skip_command_separators(s, pos);
  if (pos >= s.size()) return false;
  // Only "0" and "1" are flags: any other text is an error in the data, and
  // a rewrite of it would draw an arc where none is drawn.
  if (s[pos] == '0' || s[pos] == '1') {
    out = s[pos] == '1' ? 1.0 : 0.0;
    ++pos;
    return true;
  }
  return false;
}

namespace {

// The widest command (an arc) takes seven numbers.
constexpr int kMaxArity = 7;

// What reading one command at `pos` gave.
enum class CommandRead { command, end, error };

// Reads the next command of `s` from `pos` (after the previous one,
// `current`, kPathNone at the start): its code and numbers. An implicit
// repetition takes the previous command (a moveto's the matching lineto).
CommandRead read_command(std::string_view s, std::size_t& pos, std::int32_t current, std::int32_t& code,
                         double (&v)[kMaxArity]) {
  skip_command_separators(s, pos);
  if (pos >= s.size()) return CommandRead::end;
  if (is_ascii_alpha(s[pos])) {
    code = code_for_letter(s[pos]);
    if (code == kPathNone) return CommandRead::error;
    ++pos;
  } else {
    // Implicit repetition of the previous command.
    if (current == kPathNone || current == kPathClose) return CommandRead::error;
    if (current == kPathMoveAbs) {
      code = kPathLineAbs;
    } else if (current == kPathMoveRel) {
      code = kPathLineRel;
    } else {
      code = current;
    }
  }
  const int arity = kCommands[code].arity;
  const bool arc = code == kPathArcAbs || code == kPathArcRel;
  for (int k = 0; k < arity; ++k) {
    v[k] = 0;
    if (arc && (k == 3 || k == 4)) {
      if (!read_arc_flag(s, pos, v[k])) return CommandRead::error;
    } else {
      skip_command_separators(s, pos);
      if (pos >= s.size() || !read_plain_number(s, pos, v[k])) return CommandRead::error;
    }
  }
  return CommandRead::command;
}

// Appends one command in the form path data is written in: its letter, then
// its `n` numbers `c` (missing ones as 0, so a malformed record is written
// with what it has rather than read out of bounds).
void append_command_text(std::string& out, std::int32_t code, const double* c, std::size_t n) {
  if (code <= 0 || code >= kCommandCount) return;
  out += kCommands[code].letter;
  auto at = [c, n](std::size_t i) { return i < n ? c[i] : 0.0; };
  switch (code) {
    case kPathClose:
      break;
    case kPathMoveAbs: case kPathMoveRel: case kPathLineAbs: case kPathLineRel:
    case kPathSmoothQuadAbs: case kPathSmoothQuadRel:
      append_pair(out, at(0), at(1));
      break;
    case kPathCubicAbs: case kPathCubicRel:
      append_pair(out, at(0), at(1));
      append_pair(out, at(2), at(3));
      append_pair(out, at(4), at(5));
      break;
    case kPathQuadAbs: case kPathQuadRel: case kPathSmoothCubicAbs: case kPathSmoothCubicRel:
      append_pair(out, at(0), at(1));
      append_pair(out, at(2), at(3));
      break;
    case kPathHorizAbs: case kPathHorizRel: case kPathVertAbs: case kPathVertRel:
      append_single(out, at(0));
      break;
    case kPathArcAbs: case kPathArcRel:
      append_pair(out, at(0), at(1));
      append_single(out, at(2));
      out += at(3) != 0.0 ? '1' : '0';
      out += ' ';
      out += at(4) != 0.0 ? '1' : '0';
      out += ' ';
      append_pair(out, at(5), at(6));
      break;
    default:
      break;
  }
}

}  // namespace

PathCommandList parse_path_commands(std::string_view s) {
  PathCommandList result;
  std::size_t pos = 0;
  std::int32_t current = kPathNone;
  std::int32_t code = kPathNone;
  double v[kMaxArity];
  for (;;) {
    const CommandRead r = read_command(s, pos, current, code, v);
    if (r == CommandRead::error) return {};
    if (r == CommandRead::end) break;
    PathCommand cmd;
    cmd.command = code;
    cmd.coords.assign(v, v + kCommands[code].arity);
    result.commands.push_back(std::move(cmd));
    current = code;
  }
  if (result.commands.empty()) return {};
  result.ok = true;
  return result;
}

std::string write_path_commands(const std::vector<PathCommand>& commands) {
  std::string out;
  out.reserve(commands.size() * 16);
  for (const PathCommand& cmd : commands) append_command_text(out, cmd.command, cmd.coords.data(), cmd.coords.size());
  return out;
}

std::string translate_path_d(std::string_view d, double dx, double dy) {
  // One pass: each command is read, moved and written before the next, with
  // no list of commands in between.
  std::string out;
  out.reserve(d.size() + 16);
  std::size_t pos = 0;
  std::int32_t current = kPathNone;
  std::int32_t code = kPathNone;
  double v[kMaxArity];
  for (std::size_t i = 0;; ++i) {
    const CommandRead r = read_command(d, pos, current, code, v);
    if (r == CommandRead::error) return {};
    if (r == CommandRead::end) break;
    if (is_absolute_or_first(i, code)) {
      const AxisSlots slots = axis_slots(code);
      for (int k = 0; k < slots.nx; ++k) v[slots.xs[k]] += dx;
      for (int k = 0; k < slots.ny; ++k) v[slots.ys[k]] += dy;
    }
    append_command_text(out, code, v, static_cast<std::size_t>(kCommands[code].arity));
    current = code;
  }
  return out;
}

std::string scale_path_d(std::string_view d, const Mat3& m) {
  PathCommandList list = parse_path_commands(d);
  if (!list.ok) return {};
  const bool mirrors = m.a * m.d < 0;
  for (std::size_t i = 0; i < list.commands.size(); ++i) {
    PathCommand& cmd = list.commands[i];
    const bool absolute = is_absolute_or_first(i, cmd.command);
    const double ex = absolute ? m.e : 0.0;
    const double fy = absolute ? m.f : 0.0;
    const AxisSlots slots = axis_slots(cmd.command);
    for (int k = 0; k < slots.nx; ++k) {
      double& x = cmd.coords[static_cast<std::size_t>(slots.xs[k])];
      x = m.a * x + ex;
    }
    for (int k = 0; k < slots.ny; ++k) {
      double& y = cmd.coords[static_cast<std::size_t>(slots.ys[k])];
      y = m.d * y + fy;
    }
    if (cmd.command == kPathArcAbs || cmd.command == kPathArcRel) {
      cmd.coords[0] *= m.a;
      cmd.coords[1] *= m.d;
      // A mirror reverses the direction of travel around the ellipse.
      if (mirrors) cmd.coords[4] = cmd.coords[4] != 0.0 ? 0.0 : 1.0;
    }
  }
  return write_path_commands(list.commands);
}

}  // namespace svgscene
