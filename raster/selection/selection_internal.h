// Small helpers shared by the selection sources: a plain rectangle of four
// coordinates for the arithmetic the float code does (overlaps, offsets,
// float-relative rectangles), its conversion to and from the packed point
// pairs of the interface, and a few document lookups. Internal to
// raster/selection.
#pragma once

#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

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

// The float rectangle of a document.
inline Box float_box(const TesselImageDocument* doc) {
    return box_of(doc->float_top_left, doc->float_bottom_right);
}

// Channel plane `channel`, or null when there is none.
inline TesselVMArray* channel_plane(const TesselImageDocument* doc, int32_t channel) {
    if (channel < 0 || channel >= doc->channels || channel >= TESSEL_MAX_CHANNELS) return nullptr;
    return doc->channel_arrays[channel];
}

// Whether the box is a valid rectangle of the plane (a null plane holds none).
inline bool plane_holds(const TesselVMArray* plane, const Box& b) {
    return plane && tessel_vmarray_rect_is_valid(plane, b.tl(), b.br());
}

// rows x cols, the size of a document coverage handed in as bytes.
inline uint64_t document_area(const TesselImageDocument* doc) {
    return static_cast<uint64_t>(doc->rows) * static_cast<uint64_t>(doc->cols);
}

// The largest coverage the byte interfaces hand in or out.
inline constexpr uint64_t kMaxCoverageBytes = 0x7FFFFFFFu;

}  // namespace tessel_selection_detail
