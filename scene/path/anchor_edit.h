#pragma once
// Small edits of the path-edit mode at given segment or anchor indices:
// adding anchors mid-segment, switching segments between lines and curves,
// making an anchor a corner, pulling symmetric handles out of an anchor and
// retracting one handle of a curve.
//
// Each operation reads `d` into the edit segment list (edit_path.h) and
// returns the new text in the normal form, or the empty text when nothing
// changed; the caller writes a non-empty result back inside its own
// transaction. Indices are those the canvas shows: anchor k is the end point
// of segment k. Indices outside the list or at segments of the wrong command
// are skipped silently.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// Segment type modes of set_segment_type.
inline constexpr int segment_type_toggle = 0;
inline constexpr int segment_type_line = 4;
inline constexpr int segment_type_curve = 6;

// Splits every listed L at its midpoint and every listed C at t = 0.5 (index
// 0 and indices past the end are skipped). An index given twice splits the
// first half of its first split again. Empty when no anchor was added.
std::string insert_anchor_points(std::string_view d, const std::vector<std::int32_t>& segments);

// Makes the listed L and C segments lines (mode 4) or straight cubics with
// handles at the thirds (mode 6). Mode 0 looks at the first segment handled
// (the list is walked from its end) and turns all of them into the other
// type. Empty when no segment was handled or the mode is none of these.
std::string set_segment_type(std::string_view d, const std::vector<std::int32_t>& segments, int mode);

// Moves the handles next to anchor k onto the anchor: the incoming one of a
// curve ending there and the outgoing one of a curve leaving it (for the
// last anchor before a Z, the subpath's first segment). Empty when no handle
// moved.
std::string make_anchor_corner(std::string_view d, std::int32_t anchor);

// Pen-tool handle drag: the incoming handle of anchor k becomes A - v and the
// outgoing one A + v, turning the adjoining lines into cubics. Empty when v is
// (0, 0) or neither side changed.
std::string drag_anchor_handles(std::string_view d, std::int32_t anchor, double vx, double vy);

// Retracts handle 1 (onto the start) or 2 (onto the end) of the C at segment
// k; when both handles then lie on their anchors the segment becomes a line
// and `turned_into_line` is set. Empty (flag false) when the request does not
// apply.
std::string retract_handle(std::string_view d, std::int32_t segment, int handle, bool& turned_into_line);

}  // namespace svgscene
