// Small helpers shared by the selection sources: a plain rectangle of four
// coordinates for the arithmetic the float code does (overlaps, offsets,
// float-relative rectangles), and its conversion to and from the packed
// point pairs of the interface. Internal to raster/selection.
#pragma once

#include "raster/document/conventions.h"

#include <cstdint>

namespace tessel_selection_detail {

struct Box {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    int32_t height() const { return bottom - top; }
    int32_t width() const { return right - left; }
    bool empty() const { return left >= right || top >= bottom; }
    TesselPoint tl() const { return tessel_point_make(top, left); }
    TesselPoint br() const { return tessel_point_make(bottom, right); }
    bool operator==(const Box&) const = default;
};

inline Box box_of(TesselPoint top_left, TesselPoint bottom_right) {
    return Box{tessel_point_v(top_left), tessel_point_h(top_left), tessel_point_v(bottom_right),
               tessel_point_h(bottom_right)};
}

inline Box box_of(const TesselRect& r) { return box_of(r.top_left, r.bottom_right); }

inline TesselRect rect_of(const Box& b) { return TesselRect{b.tl(), b.br()}; }

// The box moved by (dv, dh).
inline Box offset(const Box& b, int32_t dv, int32_t dh) {
    return Box{b.top + dv, b.left + dh, b.bottom + dv, b.right + dh};
}

// A box of the given size at the origin.
inline Box sized(int32_t height, int32_t width) { return Box{0, 0, height, width}; }

}  // namespace tessel_selection_detail
