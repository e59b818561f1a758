#pragma once
// The editable path form: the representation every path-editing operation
// works on.
//
// A `d` text is tokenised into one record per command instance (implicit
// repetitions count as instances of their own) and converted to absolute
// coordinates, keeping S, T and A as written, so that segment i of the list is
// anchor i on the canvas and indices stay stable across a write and a re-read.
// After an edit the list is written back in the normal form (absolute, points
// rounded to five decimals); saving writes the compact relative form instead.
//
// This is separate from PathData (scene/core/path_data.h), which resolves the
// shorthand commands for drawing and bounds.
//
// Nothing here reports an error. Malformed text yields the records of its
// well-formed beginning; an empty result text means "nothing usable", and
// callers then leave the attribute as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/path/coord_format.h"

namespace svgscene {

// One command instance. From the tokeniser: the letter as written (either
// case) and its numbers as read. In the edit segment list: an upper-case
// letter with absolute numbers, always exactly as many as the command takes:
//   M, L, T  2   x y
//   Q        4   x1 y1 x y
//   S        4   x2 y2 x y
//   C        6   x1 y1 x2 y2 x y
//   A        7   rx ry rotation(deg) large-arc sweep x y (flags as numbers)
//   Z        0
// H and V become L in the list.
struct EditSeg {
  char cmd = 0;
  std::vector<double> coords;

  friend bool operator==(const EditSeg&, const EditSeg&) = default;
};

using EditSegList = std::vector<EditSeg>;

// The tokens of a `d` text. Separators are tab, line feed, form feed,
// carriage return, blank and comma (vertical tab is not one); the text ends at
// the first zero byte. Numbers are read as strtod reads them in the C locale
// (hexadecimal floats, "inf" and "nan" included). Reading stops at the first
// group that cannot be completed; the tokens before it are the result.
EditSegList tokenize_path_d(std::string_view d);

// The edit segment list: tokenise, then convert every token to one absolute
// upper-case segment.
EditSegList parse_path_segs(std::string_view d);

// The normal form: "M10,20L15,20C1,2 3,4 5,6A5,5 0 1 0 10,0z", points through
// format_point_5, the arc rotation through format_number. Segments with any
// other letter are written as nothing; missing numbers count as 0.
std::string write_path_segs(const EditSegList& segs);

// write_path_segs(parse_path_segs(d)); empty when the list is empty.
std::string normalize_path_d(std::string_view d);

// The compact relative form written when a document is saved:
// "m10,20l20,20z". Offsets are rounded one by one while the running current
// point stays exact. Empty when the text has no token.
std::string compact_path_d(std::string_view d);
// Appends compact_path_d's text to `out`; returns whether it appended any.
bool append_compact_path_d(std::string_view d, std::string& out);

// ---------------------------------------------------------------------------
// Small helpers shared by the editing operations.

// Reads the number at `pos` (after white space) as C's strtod reads it in
// the "C" locale, whatever the process locale: decimal or hexadecimal,
// "inf" and "nan" included. Returns the end of the number, or `pos` itself
// (value untouched) when no number starts there.
std::size_t scan_c_double(std::string_view s, std::size_t pos, double& value);

// Numbers a command of the edit segment list carries (upper case: M L T Q S C
// A Z); -1 for any other letter.
int edit_seg_arity(char cmd);

// Anchor of a segment: its last two numbers, (0, 0) with fewer than two.
Point edit_seg_end(const EditSeg& seg);

// Start point of segment i as the editing operations take it: the end point
// of segment i - 1; (0, 0) for i == 0 or an index past the end.
Point edit_seg_start(const EditSegList& segs, std::size_t i);

}  // namespace svgscene
